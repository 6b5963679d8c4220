#pragma once
// The columns of a table model that a list shows, in the order it shows them:
// the model seen without its other columns. A screen reader counts a table's
// columns, and reads their headers, from the model its view shows, so a column
// the view merely hid would still be read out, empty. Row r here is row r of
// the model; only column numbers are mapped, and nothing of the rows is copied
// or kept. Every change of the rows is the model's own, passed on to the views.

#include <QAbstractProxyModel>
#include <QList>

#include <utility>

class TShownColumns : public QAbstractProxyModel {
  Q_OBJECT
public:
  // Shows every column of Source, in its order.
  explicit TShownColumns(QAbstractItemModel* Source, QObject* parent = nullptr);

  // The model's columns shown, in their order.
  const QList<int>& Columns() const { return FColumns; }
  // The model's column shown at Column; -1 when there is none.
  int ToSource(int Column) const { return Column >= 0 && Column < FColumns.size() ? FColumns[Column] : -1; }
  // Where the model's column Column is shown; -1 when it is not.
  int FromSource(int Column) const { return int(FColumns.indexOf(Column)); }

  // Shows the model's column Column at position At (bounded to the shown
  // columns); nothing when it is shown already or out of range.
  void Show(int Column, int At);
  // Leaves the model's column Column out; nothing when it is not shown.
  void Hide(int Column);
  // Moves the column shown at From to position To. Views are told of its
  // removal and of its insertion at To: a move of columns would make the
  // selection keep every selected cell one by one, and a list holds many rows.
  void Move(int From, int To);

  void setSourceModel(QAbstractItemModel* Source) override;
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
  QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
  QItemSelection mapSelectionToSource(const QItemSelection& selection) const override;
  QItemSelection mapSelectionFromSource(const QItemSelection& selection) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  void AllColumns();
  void SourceDataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight, const QList<int>& Roles);
  void SourceHeaderChanged(Qt::Orientation Orientation, int First, int Last);
  void SourceLayoutAboutToChange(QAbstractItemModel::LayoutChangeHint Hint);
  void SourceLayoutChanged(QAbstractItemModel::LayoutChangeHint Hint);
  // The first and last shown positions of the model's columns First to Last; -1, -1 when none is shown.
  std::pair<int, int> ShownSpan(int First, int Last) const;

  QList<int> FColumns;
  // Across a layout change of the model: this model's persistent indexes and
  // the model's indexes they stand for.
  QModelIndexList FLayoutProxy;
  QList<QPersistentModelIndex> FLayoutSource;
};
