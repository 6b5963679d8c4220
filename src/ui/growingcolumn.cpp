#include "ui/growingcolumn.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include <utility>

TGrowingColumn::TGrowingColumn(QTableView* View, std::function<int()> Column, int Width, int ReferenceWidth)
    : QObject(View), FView(View), FColumn(std::move(Column)), FWidth(Width), FReference(ReferenceWidth)
{
  View->installEventFilter(this);
  connect(View->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int Section, int, int NewSize) { UserResized(Section, NewSize); });
}

int TGrowingColumn::Extra() const
{
  return qMax(0, FView->width() - FReference);
}

void TGrowingColumn::Fit()
{
  const int section = FColumn();
  if (section < 0) return;
  FFitting = true;
  QHeaderView* header = FView->horizontalHeader();
  header->resizeSection(section, qMax(header->minimumSectionSize(), FWidth + Extra()));
  FFitting = false;
}

void TGrowingColumn::UserResized(int Section, int NewSize)
{
  if (FFitting || Section != FColumn()) return;
  // Kept as the width at the reference, so that the column has the user's
  // width at the table's present size.
  FWidth = NewSize - Extra();
}

bool TGrowingColumn::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == FView && Event->type() == QEvent::Resize) Fit();
  return QObject::eventFilter(Watched, Event);
}
