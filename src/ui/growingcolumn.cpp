#include "ui/growingcolumn.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include <utility>

TGrowingColumn::TGrowingColumn(QTableView* View, std::function<int()> Column, int Width, int ReferenceWidth)
    : QObject(View), FView(View), FWatch(View, this), FColumn(std::move(Column)), FWidth(Width),
      FReference(ReferenceWidth)
{
  connect(View->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int Section, int, int NewSize) { UserResized(Section, NewSize); });
}

int TGrowingColumn::Extra() const
{
  return qMax(0, FView->width() - FReference);
}

int TGrowingColumn::Narrowest() const
{
  // About twenty characters of the list's font, or less when the column is narrower.
  return qMin(FWidth, 20 * FView->fontMetrics().averageCharWidth());
}

void TGrowingColumn::Fit()
{
  const int section = FColumn();
  if (section < 0) return;
  FFitting = true;
  QHeaderView* header = FView->horizontalHeader();
  int others = 0;
  for (int s = 0; s < header->count(); ++s)
    if (s != section && !header->isSectionHidden(s)) others += header->sectionSize(s);
  const int room = FView->viewport()->width() - others;
  const int width = qMax(Narrowest(), qMin(FWidth + Extra(), room));
  header->resizeSection(section, qMax(header->minimumSectionSize(), width));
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
  // The room the columns have is known once the viewport has its new size.
  if (FWatch.OnView(Watched, Event, {QEvent::Resize}) || FWatch.OnViewport(Watched, Event, {QEvent::Resize})) Fit();
  return QObject::eventFilter(Watched, Event);
}
