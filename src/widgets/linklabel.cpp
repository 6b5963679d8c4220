#include "widgets/linklabel.h"

#include "widgets/accessiblepress.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

TLinkLabel::TLinkLabel(QWidget* Parent) : QLabel(Parent)
{
  RegisterAccessiblePressables();
  setFocusPolicy(Qt::StrongFocus);
  setTextFormat(Qt::PlainText);
}

void TLinkLabel::Press()
{
  emit Clicked();
}

void TLinkLabel::keyPressEvent(QKeyEvent* Event)
{
  switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (!Event->isAutoRepeat()) Press();
      Event->accept();
      return;
    default:
      QLabel::keyPressEvent(Event);
  }
}

void TLinkLabel::mousePressEvent(QMouseEvent* Event)
{
  // Taken here, so that a press on the link starts no drag of its window.
  Event->accept();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event)
{
  Event->accept();
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) Press();
}

void TLinkLabel::paintEvent(QPaintEvent* Event)
{
  QLabel::paintEvent(Event);
  if (!hasFocus()) return;
  QStylePainter p(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.backgroundColor = palette().color(backgroundRole());
  p.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
