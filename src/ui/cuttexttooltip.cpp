#include "ui/cuttexttooltip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

QStyleOptionViewItem TCutTextToolTipDelegate::CellOption(const QStyleOptionViewItem& Option,
                                                         const QModelIndex& Index) const
{
  QStyleOptionViewItem opt = Option;
  if (FGrid) opt.rect.adjust(0, 0, -1, -1);
  initStyleOption(&opt, Index);
  return opt;
}

bool TCutTextToolTipDelegate::IsCut(const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
  const QStyleOptionViewItem opt = CellOption(Option, Index);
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
  QStyleOptionViewItem opt = CellOption(Option, Index);
  const QWidget* widget = opt.widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  if (FGrid) {
    const int rgb = style->styleHint(QStyle::SH_Table_GridLineColor, &Option, widget);
    const QRect r = Option.rect;
    Painter->save();
    Painter->setPen(QPen(QColor::fromRgba(static_cast<QRgb>(rgb)), 1));
    Painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    Painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
    Painter->restore();
  }
  // The text's rectangle is the whole cell beside the icon only when the
  // decoration is drawn as selected; otherwise it hugs the text, and the
  // style places it.
  if (!opt.showDecorationSelected || (opt.features & QStyleOptionViewItem::WrapText) || opt.text.contains(u'\n')) {
    QStyleOptionViewItem cell = Option;
    cell.rect = opt.rect;
    QStyledItemDelegate::paint(Painter, cell, Index);
    return;
  }
  // The style draws the panel and the icon; the text is left out, so that it
  // is not laid out for them. The focus frame goes over the text, as the
  // style itself draws it: some styles fill the frame with a translucent tint.
  const QString text = opt.text;
  const bool focus = opt.state & QStyle::State_HasFocus;
  opt.text.clear();
  opt.state &= ~QStyle::State_HasFocus;
  style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, widget);
  if (!text.isEmpty()) DrawText(Painter, opt, text, style);
  if (focus) {
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(opt);
    frame.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
    frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item | QStyle::State_HasFocus;
    const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    frame.backgroundColor = opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, Painter, widget);
  }
}

void TCutTextToolTipDelegate::DrawText(QPainter* Painter, const QStyleOptionViewItem& Opt, const QString& Text,
                                       const QStyle* Style)
{
  // The style keeps a margin on both sides of the text.
  const int margin = Style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Opt.widget) + 1;
  const QRect textRect =
      Style->subElementRect(QStyle::SE_ItemViewItemText, &Opt, Opt.widget).adjusted(margin, 0, -margin, 0);
  QPalette::ColorGroup group = Opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  if (group == QPalette::Normal && !(Opt.state & QStyle::State_Active)) group = QPalette::Inactive;
  Painter->save();
  Painter->setFont(Opt.font);
  Painter->setPen(Opt.palette.color(group, Opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
  Painter->setClipRect(textRect, Qt::IntersectClip);
  const Qt::Alignment alignment = QStyle::visualAlignment(Opt.direction, Opt.displayAlignment);
  Painter->drawText(textRect, int(alignment | Qt::TextSingleLine),
                    Opt.fontMetrics.elidedText(Text, Opt.textElideMode, textRect.width()));
  Painter->restore();
}
