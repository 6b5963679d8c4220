#pragma once
// An item delegate that shows a cell's whole text as its tooltip when the
// cell is too narrow for it (the view cuts the text), and no tooltip otherwise.

#include <QStyledItemDelegate>

class TCutTextToolTipDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // True when the view cuts the display text of Index drawn with Option.
  bool IsCut(const QStyleOptionViewItem& Option, const QModelIndex& Index) const;

  bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                 const QModelIndex& Index) override;
};
