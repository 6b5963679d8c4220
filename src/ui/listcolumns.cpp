/*
 * Lets the user choose, order and size the columns of the results list. Menu actions and Apply go
 * through Show, header drags through SectionMoved; both change the shown-columns model, then call
 * Arrived to restore the width and the row selection. FOrder holds the hidden columns too, and
 * FWidths is indexed by source column, so a column that was hidden returns to its place and width.
 * Rearranged follows changes of layout, while Changed is emitted just for menu choices.
 */
#include "ui/listcolumns.h"

#include "ui/resultsmodel.h"
#include "ui/rowselection.h"
#include "ui/showncolumns.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <utility>

namespace {

// The same names as the scanner's --columns.
const char* const Names[TResultsModel::ColumnCount] = {
    "name",   "bits",         "extension",       "date",    "size",        "machine", "subsystem",
    "dotnet", "file_version", "product_version", "company", "description", "sha256",  "signature",
    "signer"};

}  // namespace

TListColumns::TListColumns(QTableView* List, TShownColumns* Columns, QMenu* View)
    : QObject(List), FList(List), FColumns(Columns), FHeaderMenu(new QMenu(List))
{
  QHeaderView* header = List->horizontalHeader();
  const QAbstractItemModel* model = Columns->sourceModel();
  for (int c = 0; c < TResultsModel::ColumnCount; ++c) {
    if (c == TResultsModel::FirstDetailsColumn || c == TResultsModel::FirstFactsColumn ||
        c == TResultsModel::FirstSignatureColumn) {
      View->addSeparator();
      FHeaderMenu->addSeparator();
    }
    // One action serves both menus, so their check marks cannot differ.
    auto* action = new QAction(model->headerData(c, Qt::Horizontal).toString(), this);
    action->setCheckable(true);
    // Connected to triggered, which setChecked does not emit, so Show can set the check mark
    // without running this again.
    connect(action, &QAction::triggered, this, [this, c](bool Checked) {
      Show(c, Checked);
      emit Rearranged();
      emit Changed();
    });
    FActions << action;
    View->addAction(action);
    FHeaderMenu->addAction(action);
    FOrder << c;
    // A hidden column has no section to measure and starts with the default size.
    const int at = Columns->FromSource(c);
    FWidths << (at < 0 ? header->defaultSectionSize() : header->sectionSize(at));
  }
  connect(header, &QHeaderView::sectionResized, this, [this](int Section, int, int NewSize) {
    // Section numbers shift as columns come and go, so the width is stored under the source
    // column.
    if (const int c = FColumns->ToSource(Section); c >= 0 && c < FWidths.size()) FWidths[c] = NewSize;
  });
  connect(header, &QHeaderView::sectionMoved, this, [this](int, int From, int To) { SectionMoved(From, To); });
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QWidget::customContextMenuRequested, this,
          [this, header](const QPoint& Pos) { FHeaderMenu->popup(header->mapToGlobal(Pos)); });
  Apply(QString());
}

QString TListColumns::ColumnName(int Column)
{
  return Column >= 0 && Column < TResultsModel::ColumnCount ? QString::fromLatin1(Names[Column]) : QString();
}

void TListColumns::Apply(const QString& Value)
{
  const QStringList named = Value.split(u',', Qt::SkipEmptyParts);
  bool any = false;
  // Unknown names are ignored. When no name matches, the columns before the first details column
  // are shown, so the list is not left without columns.
  for (int c = 0; c < TResultsModel::ColumnCount; ++c) any |= named.contains(ColumnName(c));
  for (int c = 0; c < TResultsModel::ColumnCount; ++c)
    Show(c, any ? named.contains(ColumnName(c)) : c < TResultsModel::FirstDetailsColumn);
  emit Rearranged();
}

QString TListColumns::Value() const
{
  // Names come out in the fixed column order, so Value keeps which columns are shown but not how
  // the user arranged them.
  QStringList shown;
  for (int c = 0; c < TResultsModel::ColumnCount; ++c)
    if (Shown(c)) shown << ColumnName(c);
  return shown.join(u',');
}

bool TListColumns::Shown(int Column) const
{
  return FColumns->FromSource(Column) >= 0;
}

bool TListColumns::DetailsShown() const
{
  for (int c = TResultsModel::FirstDetailsColumn; c < TResultsModel::DetailsColumnEnd; ++c)
    if (Shown(c)) return true;
  return false;
}

bool TListColumns::SignaturesShown() const
{
  for (int c = TResultsModel::FirstSignatureColumn; c < TResultsModel::ColumnCount; ++c)
    if (Shown(c)) return true;
  return false;
}

unsigned TListColumns::FactsShown() const
{
  // The bits of the shown facts columns are joined; 0 means that none of them is shown.
  unsigned wanted = 0;
  for (int c = TResultsModel::FirstFactsColumn; c < TResultsModel::FactsColumnEnd; ++c)
    if (Shown(c)) wanted |= TResultsModel::FactsOf(c);
  return wanted;
}

void TListColumns::Show(int Column, bool Visible)
{
  if (Visible && !Shown(Column)) {
    // At its place in the user's order, after the shown columns before it there.
    int at = 0;
    // With the order 0, 2, 1, 3 and column 1 hidden, columns 0 and 2 are counted and column 1 goes
    // in at 2.
    for (int c : std::as_const(FOrder)) {
      if (c == Column) break;
      at += Shown(c);
    }
    // Read before the column is inserted, because a resize signal during the insertion would
    // overwrite the stored width.
    const int width = FWidths[Column];
    FColumns->Show(Column, at);
    Arrived(Column, width);
  } else if (!Visible) {
    FColumns->Hide(Column);
  }
  FActions[Column]->setChecked(Visible);
  KeepOneShown();
}

void TListColumns::SectionMoved(int From, int To)
{
  // The header only shows the move; the column moves in the shown columns,
  // so that the header's sections stay in the order of the columns.
  if (FUndoingMove) return;
  // Moving the section back emits sectionMoved again; the flag makes that nested call return at
  // once.
  FUndoingMove = true;
  FList->horizontalHeader()->moveSection(To, From);
  FUndoingMove = false;

  const int column = FColumns->ToSource(From);
  if (column < 0 || From == To) return;
  QList<int> shown = FColumns->Columns();
  shown.move(From, To);
  FOrder.removeOne(column);
  // The column goes next to its new shown neighbour, which leaves the hidden ones in place. With
  // the order 0, 1, 2, 3 and column 1 hidden, dragging 3 before 2 gives 0, 1, 3, 2. At the right
  // end there is no next column, so the previous one is used; it exists because From and To
  // differ.
  if (To + 1 < shown.size())
    FOrder.insert(FOrder.indexOf(shown[To + 1]), column);
  else
    FOrder.insert(FOrder.indexOf(shown[To - 1]) + 1, column);

  const int width = FWidths[column];
  FColumns->Move(From, To);
  Arrived(column, width);
  emit Rearranged();
}

void TListColumns::Arrived(int Column, int Width)
{
  FList->horizontalHeader()->resizeSection(FColumns->FromSource(Column), Width);
  // A selected row stays selected across the new column.
  QItemSelectionModel* selection = FList->selectionModel();
  if (!selection || !selection->hasSelection()) return;
  std::vector<std::pair<int, int>> rows;
  for (const QItemSelectionRange& r : selection->selection()) rows.emplace_back(r.top(), r.bottom());
  // Sorted so that one pass can join ranges that overlap or touch: rows 0-2, 0-2, 3-5 and 8-8
  // become 0-5 and 8-8, each then widened to all columns.
  std::sort(rows.begin(), rows.end());
  const int last = FColumns->columnCount() - 1;
  QItemSelection wide;
  for (size_t i = 0; i < rows.size();) {
    const int top = rows[i].first;
    int bottom = rows[i].second;
    while (++i < rows.size() && rows[i].first <= bottom + 1) bottom = std::max(bottom, rows[i].second);
    wide.append(QItemSelectionRange(FColumns->index(top, 0), FColumns->index(bottom, last)));
  }
  ReplaceRowSelection(selection, wide);
}

void TListColumns::FitToTexts(int Column, const QStringList& Texts)
{
  if (Column < 0 || Column >= FWidths.size()) return;
  const QFontMetrics metrics(FList->font());
  int widest = 0;
  for (const QString& t : Texts) widest = std::max(widest, metrics.horizontalAdvance(t));
  // The style's margin on each side of the text, the cell's grid line, and a
  // little room against rounding at fractional scales.
  const int margin = FList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FList) + 1;
  // A text of 70 pixels and a style margin of 2 give 70 + 2 * 3 + 1 + 4 = 81.
  const int width = widest + 2 * margin + 1 + 4;
  // Stored for a hidden column as well, so that Show uses it later.
  FWidths[Column] = width;
  if (const int at = FColumns->FromSource(Column); at >= 0) FList->horizontalHeader()->resizeSection(at, width);
  emit Rearranged();
}

void TListColumns::KeepOneShown()
{
  int shown = 0;
  for (int c = 0; c < TResultsModel::ColumnCount; ++c) shown += Shown(c);
  // The action of the last shown column is disabled so that the user cannot hide it; hidden
  // columns stay available. Show calls this each time, so the action is enabled again once a
  // second column is shown.
  for (int c = 0; c < TResultsModel::ColumnCount; ++c) FActions[c]->setEnabled(shown > 1 || !Shown(c));
}
