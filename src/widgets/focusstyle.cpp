/*
 * Replaces the base style's focus rectangle with four filled strips in the highlight colour.
 * drawPrimitive catches the general focus primitive, while drawControl deals with push buttons,
 * which it has drawn as if unfocused first. Both end in DrawFocusMark, and what they don't handle
 * goes on to QProxyStyle.
 */
#include "widgets/focusstyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPen>
#include <QStyleOption>

namespace {
constexpr int MarkWidth = 2;
}

TFocusStyle::TFocusStyle() = default;

void TFocusStyle::drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                                const QWidget* Widget) const
{
  // qobject_cast gives null for a null Widget too, so a focus rectangle drawn without a widget
  // gets the mark.
  if (Element != PE_FrameFocusRect || qobject_cast<const QAbstractItemView*>(Widget) != nullptr)
    return QProxyStyle::drawPrimitive(Element, Option, Painter, Widget);
  DrawFocusMark(Painter, Option->rect, Option->palette);
}

void TFocusStyle::drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                              const QWidget* Widget) const
{
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(Option);
  if (Element != CE_PushButton || button == nullptr || !(button->state & State_HasFocus))
    return QProxyStyle::drawControl(Element, Option, Painter, Widget);
  // The button as the style draws it without the focus, then the frame.
  QStyleOptionButton plain = *button;
  plain.state &= ~State_HasFocus;
  QProxyStyle::drawControl(Element, &plain, Painter, Widget);
  DrawFocusMark(Painter, proxy()->subElementRect(SE_PushButtonFocusRect, button, Widget), button->palette);
}

void InstallFocusStyle()
{
  // The application takes ownership of the style, so nothing here deletes it.
  QApplication::setStyle(new TFocusStyle);
}

void DrawFocusMark(QPainter* Painter, const QRect& Rect, const QPalette& Palette)
{
  // Under 4 pixels two opposite strips would overlap and the side strips' height could turn
  // negative.
  if (Rect.width() < 2 * MarkWidth || Rect.height() < 2 * MarkWidth) return;
  Painter->save();
  Painter->setRenderHint(QPainter::Antialiasing, false);
  Painter->setPen(Qt::NoPen);
  Painter->setBrush(Palette.color(QPalette::Highlight));
  const QRect r = Rect;
  const int w = MarkWidth;
  Painter->drawRect(QRect(r.left(), r.top(), r.width(), w));
  // bottom() is top + height - 1, hence the + 1: with top 0 and height 20 the strip fills rows 18
  // and 19.
  Painter->drawRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w));
  // The side strips leave out the corners, so a translucent colour isn't laid on twice there.
  Painter->drawRect(QRect(r.left(), r.top() + w, w, r.height() - 2 * w));
  Painter->drawRect(QRect(r.right() - w + 1, r.top() + w, w, r.height() - 2 * w));
  Painter->restore();
}
