/*
 * Turns Enter and Space into Clicked and reports changes of the chosen state to screen readers; a
 * press does not change that state, which the owner sets through SetChecked.
 */
#include "widgets/choicepanel.h"

#include "widgets/accessiblepress.h"
#include "widgets/pressable.h"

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
  // Setting the same state again announces nothing.
  if (FChecked == Checked) return;
  FChecked = Checked;
  QAccessible::State changed;
  // Marks which state changed, not its new value.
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
  bool press = false;
  if (!IsPressKey(Event, press)) return QFrame::keyPressEvent(Event);
  // A key can be taken without a press, and then it is swallowed.
  if (press) Press();
}

void TChoicePanel::paintEvent(QPaintEvent* Event)
{
  QFrame::paintEvent(Event);
  PaintFocusFrame(this, contentsRect().adjusted(1, 1, -1, -1));
}
