#include "ui/cuttexttooltip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

bool TCutTextToolTipDelegate::IsCut(const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
  QStyleOptionViewItem opt = Option;
  initStyleOption(&opt, Index);
  if (opt.text.isEmpty()) return false;
  const QWidget* widget = opt.widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
  // The style keeps a margin on both sides of the text.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  return opt.fontMetrics.horizontalAdvance(opt.text) > textRect.width() - 2 * margin;
}

bool TCutTextToolTipDelegate::helpEvent(QHelpEvent* Event, QAbstractItemView* View,
                                        const QStyleOptionViewItem& Option, const QModelIndex& Index)
{
  if (!Event || !View || Event->type() != QEvent::ToolTip) return false;
  if (!Index.isValid() || !IsCut(Option, Index)) {
    QToolTip::hideText();
    Event->ignore();
    return true;
  }
  QToolTip::showText(Event->globalPos(), Index.data(Qt::DisplayRole).toString(), View, View->visualRect(Index));
  return true;
}
