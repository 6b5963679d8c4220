#include "ui/cuttexttooltip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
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

void TCutTextToolTipDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
  QStyleOptionViewItem opt = Option;
  initStyleOption(&opt, Index);
  // The text's rectangle is the whole cell beside the icon only when the
  // decoration is drawn as selected; otherwise it hugs the text, and the
  // style places it.
  if (!opt.showDecorationSelected || (opt.features & QStyleOptionViewItem::WrapText) || opt.text.contains(u'\n')) {
    QStyledItemDelegate::paint(Painter, Option, Index);
    return;
  }
  const QWidget* widget = opt.widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  // The style draws the panel, the icon and the focus frame; the text is left
  // out, so that it is not laid out for them.
  const QString text = opt.text;
  opt.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, widget);
  if (text.isEmpty()) return;

  // The style keeps a margin on both sides of the text.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
  QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
  Painter->save();
  Painter->setFont(opt.font);
  Painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
  Painter->setClipRect(textRect, Qt::IntersectClip);
  const Qt::Alignment alignment = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
  Painter->drawText(textRect, int(alignment | Qt::TextSingleLine),
                    opt.fontMetrics.elidedText(text, opt.textElideMode, textRect.width()));
  Painter->restore();
}
