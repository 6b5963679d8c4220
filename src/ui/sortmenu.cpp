#include "ui/sortmenu.h"

#include "ui/showncolumns.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

namespace {

// The access keys of the two directions; the columns take other letters.
const QString AscendingText = QStringLiteral("&Ascending");
const QString DescendingText = QStringLiteral("Des&cending");

}  // namespace

TSortMenu::TSortMenu(QTableView* List, TShownColumns* Shown, QMenu* Parent)
    : QObject(List), FList(List), FShown(Shown), FMenu(Parent->addMenu(QStringLiteral("&Sort By"))),
      FColumns(new QActionGroup(this)), FAscending(new QAction(AscendingText, this)),
      FDescending(new QAction(DescendingText, this))
{
  FColumns->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  auto* directions = new QActionGroup(this);
  for (QAction* a : {FAscending, FDescending}) {
    a->setCheckable(true);
    directions->addAction(a);
  }
  connect(FAscending, &QAction::triggered, this, [this] { ChooseDirection(false); });
  connect(FDescending, &QAction::triggered, this, [this] { ChooseDirection(true); });
  connect(FMenu, &QMenu::aboutToShow, this, &TSortMenu::Update);
  Update();
}

QString TSortMenu::EntryText(const QStringList& Headers, int Column)
{
  // Letters are handed out in the model's column order, each column taking
  // the first letter of its text that no earlier column and no direction has.
  QString taken = QStringLiteral("ac");
  QString text;
  for (int c = 0; c <= Column && c < Headers.size(); ++c) {
    text = Headers[c];
    text.replace(u'&', QStringLiteral("&&"));
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar letter = text.at(i).toLower();
      if (text.at(i) == u'&') {
        ++i;  // a doubled "&" stands for itself
      } else if (letter.isLetter() && !taken.contains(letter)) {
        taken += letter;
        text.insert(i, u'&');
        break;
      }
    }
  }
  return text;
}

bool TSortMenu::Sorted() const
{
  return FList->horizontalHeader()->isSortIndicatorShown();
}

void TSortMenu::Update()
{
  const QHeaderView* header = FList->horizontalHeader();
  // Every column's header, shown or not: the access keys do not change with the choice of columns.
  const QAbstractItemModel* model = FShown->sourceModel();
  QStringList headers;
  for (int c = 0; c < model->columnCount(); ++c) headers << model->headerData(c, Qt::Horizontal).toString();

  for (QAction* a : FColumns->actions()) delete a;
  FMenu->clear();
  for (int v = 0; v < header->count(); ++v) {
    const int section = header->logicalIndex(v);
    if (header->isSectionHidden(section)) continue;
    auto* a = new QAction(EntryText(headers, FShown->ToSource(section)), FColumns);
    a->setCheckable(true);
    a->setData(section);
    connect(a, &QAction::triggered, this, [this, section] {
      // The column the list is sorted by stays as it is: the directions reverse it.
      if (!(Sorted() && FList->horizontalHeader()->sortIndicatorSection() == section)) emit HeaderClicked(section);
      Mark();
    });
    FMenu->addAction(a);
  }
  FMenu->addSeparator();
  FMenu->addAction(FAscending);
  FMenu->addAction(FDescending);
  Mark();
}

void TSortMenu::Mark()
{
  const QHeaderView* header = FList->horizontalHeader();
  for (QAction* a : FColumns->actions())
    a->setChecked(Sorted() && header->sortIndicatorSection() == a->data().toInt());
  // The directions reverse a sort; rows in walk order have none to reverse.
  const bool descending = header->sortIndicatorOrder() == Qt::DescendingOrder;
  FAscending->setChecked(Sorted() && !descending);
  FDescending->setChecked(Sorted() && descending);
  FAscending->setEnabled(Sorted());
  FDescending->setEnabled(Sorted());
}

void TSortMenu::ChooseDirection(bool Descending)
{
  const QHeaderView* header = FList->horizontalHeader();
  if (Sorted() && (header->sortIndicatorOrder() == Qt::DescendingOrder) != Descending)
    emit HeaderClicked(header->sortIndicatorSection());
  Mark();
}
