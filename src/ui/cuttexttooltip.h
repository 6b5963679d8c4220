#pragma once
// An item delegate that shows a cell's whole text as its tooltip when the
// cell is too narrow for it (the view cuts the text), and no tooltip otherwise.
// It draws a cell's one line of text itself, cut once to the cell's width: the
// style lays the text out for each rectangle it places and again to cut it,
// which for a list scrolled page by page is most of a frame's work.

#include <QStyledItemDelegate>

class TCutTextToolTipDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // True when the view cuts the display text of Index drawn with Option.
  bool IsCut(const QStyleOptionViewItem& Option, const QModelIndex& Index) const;

  bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                 const QModelIndex& Index) override;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};
