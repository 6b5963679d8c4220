#include "ui/rowselection.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QTableView>

namespace {

constexpr QItemSelectionModel::SelectionFlags RowFlags(QItemSelectionModel::SelectionFlag f)
{
  return f | QItemSelectionModel::Rows;
}

QItemSelectionRange RowRange(const QAbstractItemModel* Model, int First, int Last)
{
  const int lastColumn = qMax(0, Model->columnCount() - 1);
  return QItemSelectionRange(Model->index(First, 0), Model->index(Last, lastColumn));
}

inline char16_t FoldAZ(char16_t c)
{
  return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

}  // namespace

QItemSelection AllRows(const QAbstractItemModel* Model, int RowCount)
{
  QItemSelection all;
  if (RowCount > 0) all.append(RowRange(Model, 0, RowCount - 1));
  return all;
}

std::vector<bool> SelectedRowFlags(const QItemSelectionModel* Selection, int RowCount)
{
  std::vector<bool> selected(size_t(qMax(0, RowCount)), false);
  for (const QItemSelectionRange& r : Selection->selection())
    for (int row = qMax(0, r.top()); row <= r.bottom() && row < RowCount; ++row) selected[size_t(row)] = true;
  return selected;
}

void ReplaceRowSelection(QItemSelectionModel* Selection, const QItemSelection& Rows)
{
  // Two of Qt's selection steps are quadratic in the number of ranges: the
  // Rows flag widens the ranges by merging them one at a time, and the change
  // signal compares the old and the new selection range by range when both are
  // non-empty. Replacing one scattered selection by another (Find, Invert)
  // would take minutes. The ranges already span every column, so no widening
  // is asked for, and clearing first makes each step compare against nothing.
  Selection->clearSelection();
  Selection->select(Rows, QItemSelectionModel::Select);
}

void SelectAllRows(QItemSelectionModel* Selection, int RowCount)
{
  Selection->select(AllRows(Selection->model(), RowCount), RowFlags(QItemSelectionModel::ClearAndSelect));
}

void SelectNoRows(QItemSelectionModel* Selection)
{
  Selection->clearSelection();
}

void InvertRows(QItemSelectionModel* Selection, int RowCount)
{
  const QAbstractItemModel* model = Selection->model();
  // Build the complement of the selected rows as ranges, then replace the selection with it.
  const std::vector<bool> selected = SelectedRowFlags(Selection, RowCount);

  QItemSelection inverted;
  int row = 0;
  while (row < RowCount) {
    if (selected[size_t(row)]) { ++row; continue; }
    const int first = row;
    while (row < RowCount && !selected[size_t(row)]) ++row;
    inverted.append(RowRange(model, first, row - 1));
  }
  ReplaceRowSelection(Selection, inverted);
}

bool ContainsFoldingAZ(QStringView Text, QStringView Needle)
{
  const qsizetype n = Needle.size();
  if (n == 0) return true;
  const char16_t* t = Text.utf16();
  const char16_t* s = Needle.utf16();
  const char16_t first = FoldAZ(s[0]);
  for (qsizetype i = 0; i + n <= Text.size(); ++i) {
    if (FoldAZ(t[i]) != first) continue;
    qsizetype k = 1;
    while (k < n && FoldAZ(t[i + k]) == FoldAZ(s[k])) ++k;
    if (k == n) return true;
  }
  return false;
}

QItemSelection RowsContaining(const QAbstractItemModel* Model, const TFileRecords& Store, int RowCount,
                              const QString& Needle)
{
  QItemSelection found;
  const int count = qMin<qsizetype>(RowCount, qsizetype(Store.size()));
  int row = 0;
  while (row < count) {
    if (!ContainsFoldingAZ(Store[size_t(row)].FFullName, Needle)) { ++row; continue; }
    const int first = row;
    while (row < count && ContainsFoldingAZ(Store[size_t(row)].FFullName, Needle)) ++row;
    found.append(RowRange(Model, first, row - 1));
  }
  return found;
}

QPoint RowMenuPosition(const QTableView* List)
{
  const QRect visible = List->viewport()->rect();
  const QModelIndex current = List->currentIndex();
  if (!current.isValid()) return QPoint(0, 0);
  const QRect row = List->visualRect(current);
  if (!row.intersects(visible)) return QPoint(0, 0);
  return QPoint(qBound(0, row.left(), visible.right()), qBound(0, row.bottom(), visible.bottom()));
}
