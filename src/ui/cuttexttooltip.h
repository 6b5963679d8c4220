#pragma once
// An item delegate that shows a cell's whole text as its tooltip when the
// cell is too narrow for it (the view cuts the text), and no tooltip otherwise.
// It draws a cell's one line of text itself, cut once to the cell's width: the
// style lays the text out for each rectangle it places and again to cut it,
// which for a list scrolled page by page is most of a frame's work. It can
// draw the table's grid too, cell by cell, in place of the view's lines that
// run the viewport's whole height: the raster engine shares a fill that tall
// out among threads and waits for them, a wait a busy machine makes long.

#include <QStyledItemDelegate>

class TCutTextToolTipDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Whether each cell draws its right and bottom grid lines, in the style's
  // grid colour, in the last column and row of pixels of its rectangle (the
  // view's own grid turned off).
  void SetDrawsGrid(bool Draws) { FGrid = Draws; }

  // True when the view cuts the display text of Index drawn with Option.
  bool IsCut(const QStyleOptionViewItem& Option, const QModelIndex& Index) const;

  bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                 const QModelIndex& Index) override;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
  // The cell's own rectangle: without the grid's pixels when it draws them.
  QStyleOptionViewItem CellOption(const QStyleOptionViewItem& Option, const QModelIndex& Index) const;

  // Opt's text, Text, in the cell's text rectangle, cut to its width.
  static void DrawText(QPainter* Painter, const QStyleOptionViewItem& Opt, const QString& Text, const QStyle* Style);

  bool FGrid = false;
};
