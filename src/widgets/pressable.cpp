/*
 * Sorts press keys from other keys, and paints the focus frame through the widget's style, so the
 * style in use decides its look.
 */
#include "widgets/pressable.h"

#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QWidget>

bool IsPressKey(QKeyEvent* Event, bool& Press)
{
  switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // A held key presses once; its repeats are still accepted, so they don't travel on to the
      // parent.
      Press = !Event->isAutoRepeat();
      Event->accept();
      return true;
    default:
      Press = false;
      return false;
  }
}

void PaintFocusFrame(QWidget* Widget, const QRect& Rect)
{
  if (!Widget->hasFocus()) return;
  // Painting on a widget works only during its paint event, so call this from there.
  QStylePainter p(Widget);
  QStyleOptionFocusRect option;
  option.initFrom(Widget);
  option.rect = Rect;
  option.backgroundColor = Widget->palette().color(Widget->backgroundRole());
  p.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
