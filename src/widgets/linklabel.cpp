/*
 * Turns a left click or a press key into Clicked by way of Press, and paints the focus frame over
 * the finished label.
 */
#include "widgets/linklabel.h"

#include "widgets/accessiblepress.h"
#include "widgets/pressable.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

TLinkLabel::TLinkLabel(QWidget* Parent) : QLabel(Parent)
{
  RegisterAccessiblePressables();
  setFocusPolicy(Qt::StrongFocus);
  // Text that looks like markup is shown as it stands.
  setTextFormat(Qt::PlainText);
}

void TLinkLabel::Press()
{
  emit Clicked();
}

void TLinkLabel::keyPressEvent(QKeyEvent* Event)
{
  bool press = false;
  if (!IsPressKey(Event, press)) return QLabel::keyPressEvent(Event);
  if (press) Press();
}

void TLinkLabel::mousePressEvent(QMouseEvent* Event)
{
  // Taken here, so that a press on the link starts no drag of its window.
  Event->accept();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event)
{
  Event->accept();
  // The label still gets the release when the pointer has left it, so letting go outside cancels
  // the click.
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) Press();
}

void TLinkLabel::paintEvent(QPaintEvent* Event)
{
  QLabel::paintEvent(Event);
  PaintFocusFrame(this, rect());
}
