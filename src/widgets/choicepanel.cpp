#include "widgets/choicepanel.h"

#include "widgets/accessiblepress.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

TChoicePanel::TChoicePanel(QWidget* Parent) : QFrame(Parent)
{
  RegisterAccessiblePressables();
  setFocusPolicy(Qt::StrongFocus);
}

void TChoicePanel::SetChecked(bool Checked)
{
  if (FChecked == Checked) return;
  FChecked = Checked;
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

void TChoicePanel::Press()
{
  emit Clicked();
}

void TChoicePanel::keyPressEvent(QKeyEvent* Event)
{
  switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (!Event->isAutoRepeat()) Press();
      Event->accept();
      return;
    default:
      QFrame::keyPressEvent(Event);
  }
}

void TChoicePanel::paintEvent(QPaintEvent* Event)
{
  QFrame::paintEvent(Event);
  if (!hasFocus()) return;
  QStylePainter p(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.rect = contentsRect().adjusted(1, 1, -1, -1);
  option.backgroundColor = palette().color(backgroundRole());
  p.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
