/*
 * Presents a flat table through FColumns, a list of source column numbers: a position in the list
 * is a column here, and the value held there is the column in the source. Calls from views are
 * translated by ToSource and FromSource on their way through the mapping methods, while the
 * source's signals come back through the connections made in setSourceModel, with columns
 * translated and row numbers untouched. FColumns changes only between a begin call and its
 * matching end call, as Qt's views require. The two layout handlers work as a pair and share
 * FLayoutProxy and FLayoutSource.
 */
#include "ui/showncolumns.h"

#include <QItemSelection>

#include <algorithm>

TShownColumns::TShownColumns(QAbstractItemModel* Source, QObject* parent) : QAbstractProxyModel(parent)
{
  setSourceModel(Source);
}

// Fills FColumns with 0, 1, 2 and so on up to the source's column count, or leaves it empty
// without a source. It announces nothing itself, so callers run it inside a model reset.
void TShownColumns::AllColumns()
{
  FColumns.clear();
  for (int c = 0; sourceModel() && c < sourceModel()->columnCount(); ++c) FColumns << c;
}

void TShownColumns::setSourceModel(QAbstractItemModel* Source)
{
  beginResetModel();
  // Without this, a replaced model would go on driving row changes and resets here.
  if (QAbstractItemModel* old = sourceModel()) disconnect(old, nullptr, this, nullptr);
  QAbstractProxyModel::setSourceModel(Source);
  AllColumns();
  if (Source) {
    connect(Source, &QAbstractItemModel::dataChanged, this, &TShownColumns::SourceDataChanged);
    connect(Source, &QAbstractItemModel::headerDataChanged, this, &TShownColumns::SourceHeaderChanged);
    // Rows pass through as they are; only top-level rows exist in a table.
    connect(Source, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex& P, int First, int Last) {
      // The handler for the finished insertion makes the same test on the parent, so each begin
      // call gets its end call.
      if (!P.isValid()) beginInsertRows(QModelIndex(), First, Last);
    });
    connect(Source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& P) {
      if (!P.isValid()) endInsertRows();
    });
    connect(Source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex& P, int First, int Last) {
      if (!P.isValid()) beginRemoveRows(QModelIndex(), First, Last);
    });
    connect(Source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& P) {
      if (!P.isValid()) endRemoveRows();
    });
    connect(Source, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex& From, int First, int Last, const QModelIndex& To, int Row) {
              if (!From.isValid() && !To.isValid()) beginMoveRows(QModelIndex(), First, Last, QModelIndex(), Row);
            });
    connect(Source, &QAbstractItemModel::rowsMoved, this, [this](const QModelIndex& From, int, int, const QModelIndex& To) {
      if (!From.isValid() && !To.isValid()) endMoveRows();
    });
    // A reset of the source leaves FColumns alone, so the choice of columns outlives a refill of
    // the rows.
    connect(Source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(Source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(Source, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this](const QList<QPersistentModelIndex>&, LayoutChangeHint Hint) { SourceLayoutAboutToChange(Hint); });
    connect(Source, &QAbstractItemModel::layoutChanged, this,
            [this](const QList<QPersistentModelIndex>&, LayoutChangeHint Hint) { SourceLayoutChanged(Hint); });
    // The model's own columns changing starts the choice over: every column shown.
    for (auto about : {&QAbstractItemModel::columnsAboutToBeInserted, &QAbstractItemModel::columnsAboutToBeRemoved})
      connect(Source, about, this, [this] { beginResetModel(); });
    // Connected on its own because this signal has other parameters than the two above and cannot
    // share their list.
    connect(Source, &QAbstractItemModel::columnsAboutToBeMoved, this, [this] { beginResetModel(); });
    for (auto done : {&QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
      connect(Source, done, this, [this] {
        // Runs only now, when the source already reports its new column count, and before the
        // reset ends, when views read the columns again.
        AllColumns();
        endResetModel();
      });
    connect(Source, &QAbstractItemModel::columnsMoved, this, [this] {
      AllColumns();
      endResetModel();
    });
  }
  endResetModel();
}

void TShownColumns::Show(int Column, int At)
{
  if (!sourceModel() || Column < 0 || Column >= sourceModel()->columnCount() || FColumns.contains(Column)) return;
  // With columns 0, 2, 3 shown, Show(1, 9) is bounded to position 3 and gives 0, 2, 3, 1.
  At = std::clamp(At, 0, int(FColumns.size()));
  beginInsertColumns(QModelIndex(), At, At);
  FColumns.insert(At, Column);
  endInsertColumns();
}

void TShownColumns::Hide(int Column)
{
  const int at = FromSource(Column);
  if (at < 0) return;
  beginRemoveColumns(QModelIndex(), at, at);
  FColumns.removeAt(at);
  endRemoveColumns();
}

void TShownColumns::Move(int From, int To)
{
  // The source column is looked up first, since Hide shifts the positions after it. To counts in
  // the list as it is after the removal: with 0, 1, 2, 3 shown, Move(0, 2) leaves 1, 2, 3 and then
  // gives 1, 2, 0, 3.
  const int column = ToSource(From);
  if (column < 0 || From == To) return;
  Hide(column);
  Show(column, To);
}

QModelIndex TShownColumns::index(int row, int column, const QModelIndex& parent) const
{
  // Cells have no children, so a valid parent gives no index, just as a row or column out of range
  // does.
  if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= FColumns.size()) return QModelIndex();
  return createIndex(row, column);
}

QModelIndex TShownColumns::parent(const QModelIndex&) const
{
  return QModelIndex();
}

// All cells share the invalid parent, so idx serves only to show that there is a cell to start
// from.
QModelIndex TShownColumns::sibling(int row, int column, const QModelIndex& idx) const
{
  return idx.isValid() ? index(row, column) : QModelIndex();
}

int TShownColumns::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() || !sourceModel() ? 0 : sourceModel()->rowCount();
}

int TShownColumns::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : int(FColumns.size());
}

// Answers from the shown columns: when all are hidden there are no children, even if the source
// still has rows.
bool TShownColumns::hasChildren(const QModelIndex& parent) const
{
  return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QModelIndex TShownColumns::mapToSource(const QModelIndex& proxyIndex) const
{
  // An index of another model would have its column number read as a position in FColumns, so it
  // is turned away.
  if (!proxyIndex.isValid() || proxyIndex.model() != this || !sourceModel()) return QModelIndex();
  return sourceModel()->index(proxyIndex.row(), ToSource(proxyIndex.column()));
}

QModelIndex TShownColumns::mapFromSource(const QModelIndex& sourceIndex) const
{
  if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel() || sourceIndex.parent().isValid())
    return QModelIndex();
  const int column = FromSource(sourceIndex.column());
  // A source column that is not shown has no cell here and maps to an invalid index.
  return column < 0 ? QModelIndex() : createIndex(sourceIndex.row(), column);
}

QItemSelection TShownColumns::mapSelectionToSource(const QItemSelection& selection) const
{
  // Shown columns side by side need not be so in the model: one range per
  // column, merged where the model's columns meet.
  QItemSelection out;
  if (!sourceModel()) return out;
  for (const QItemSelectionRange& r : selection) {
    if (r.model() != this || !r.isValid()) continue;
    QList<int> columns;
    for (int c = r.left(); c <= r.right(); ++c) columns << ToSource(c);
    std::sort(columns.begin(), columns.end());
    // Each pass takes one run of consecutive numbers, i to j. With 2, 0, 1, 5 shown and all four
    // selected, the sorted source columns 0, 1, 2, 5 give two ranges, 0 to 2 and 5 alone.
    for (qsizetype i = 0; i < columns.size();) {
      qsizetype j = i;
      while (j + 1 < columns.size() && columns[j + 1] == columns[j] + 1) ++j;
      out.append(QItemSelectionRange(sourceModel()->index(r.top(), columns[i]), sourceModel()->index(r.bottom(), columns[j])));
      i = j + 1;
    }
  }
  return out;
}

QItemSelection TShownColumns::mapSelectionFromSource(const QItemSelection& selection) const
{
  QItemSelection out;
  for (const QItemSelectionRange& r : selection) {
    if (r.model() != sourceModel() || !r.isValid() || r.parent().isValid()) continue;
    QList<int> columns;
    // Hidden columns drop out, and the rest may land in any order. With 2, 5, 0 shown, source
    // columns 0 to 2 give positions 2 and 0, which become two ranges once sorted, as position 1
    // lies between them.
    for (int c = r.left(); c <= r.right(); ++c)
      if (const int shown = FromSource(c); shown >= 0) columns << shown;
    std::sort(columns.begin(), columns.end());
    for (qsizetype i = 0; i < columns.size();) {
      qsizetype j = i;
      while (j + 1 < columns.size() && columns[j + 1] == columns[j] + 1) ++j;
      out.append(QItemSelectionRange(index(r.top(), columns[i]), index(r.bottom(), columns[j])));
      i = j + 1;
    }
  }
  return out;
}

QVariant TShownColumns::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (!sourceModel()) return QVariant();
  // Row numbers are the same on both sides, so a vertical section needs no mapping.
  if (orientation == Qt::Vertical) return sourceModel()->headerData(section, orientation, role);
  const int column = ToSource(section);
  return column < 0 ? QVariant() : sourceModel()->headerData(column, orientation, role);
}

// Scans the shown columns in order, so the first match is the lowest position and the last match
// the highest. The span can take in columns outside First to Last: with 1, 4, 3 shown, source
// columns 1 to 3 give positions 0 to 2, and column 4 is reported along with them.
std::pair<int, int> TShownColumns::ShownSpan(int First, int Last) const
{
  int first = -1, last = -1;
  for (int at = 0; at < FColumns.size(); ++at) {
    if (FColumns[at] < First || FColumns[at] > Last) continue;
    if (first < 0) first = at;
    last = at;
  }
  return {first, last};
}

void TShownColumns::SourceDataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight, const QList<int>& Roles)
{
  if (!TopLeft.isValid() || !BottomRight.isValid() || TopLeft.parent().isValid()) return;
  // A change in columns not shown is no change here; one cell stays one cell.
  const auto [first, last] = ShownSpan(TopLeft.column(), BottomRight.column());
  if (first < 0) return;
  emit dataChanged(index(TopLeft.row(), first), index(BottomRight.row(), last), Roles);
}

void TShownColumns::SourceHeaderChanged(Qt::Orientation Orientation, int First, int Last)
{
  if (Orientation == Qt::Vertical) {
    emit headerDataChanged(Orientation, First, Last);
    return;
  }
  const auto [first, last] = ShownSpan(First, Last);
  if (first >= 0) emit headerDataChanged(Orientation, first, last);
}

void TShownColumns::SourceLayoutAboutToChange(QAbstractItemModel::LayoutChangeHint Hint)
{
  // Sent before the persistent indexes are listed, because views and selection models may create
  // more of them while handling this signal, and those have to be followed too.
  emit layoutAboutToBeChanged({}, Hint);
  // Our persistent indexes follow the model's: each is kept as the model's
  // index it stands for, and put where that one went.
  FLayoutProxy = persistentIndexList();
  FLayoutSource.clear();
  FLayoutSource.reserve(FLayoutProxy.size());
  // Entry i here belongs to entry i of FLayoutProxy. The source updates its own persistent indexes
  // while it rearranges, so these end up pointing at the new places.
  for (const QModelIndex& i : std::as_const(FLayoutProxy)) FLayoutSource << QPersistentModelIndex(mapToSource(i));
}

void TShownColumns::SourceLayoutChanged(QAbstractItemModel::LayoutChangeHint Hint)
{
  QModelIndexList to;
  to.reserve(FLayoutSource.size());
  // Keeps the order of FLayoutSource, since changePersistentIndexList pairs the two lists by
  // position. A cell that is gone from the source maps to an invalid index.
  for (const QPersistentModelIndex& s : std::as_const(FLayoutSource)) to << mapFromSource(s);
  changePersistentIndexList(FLayoutProxy, to);
  FLayoutProxy.clear();
  FLayoutSource.clear();
  emit layoutChanged({}, Hint);
}
