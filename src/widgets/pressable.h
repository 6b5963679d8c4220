#pragma once
// Keyboard and focus behaviour shared by the widgets of this folder that act
// like a push button without being one (TLinkLabel, TChoicePanel).

#include <QRect>

class QKeyEvent;
class QWidget;

// Enter, keypad Enter and Space press the widget: true (and the event taken)
// for those keys, Press telling whether to act (not on auto-repeat).
bool IsPressKey(QKeyEvent* Event, bool& Press);

// Draws the style's focus frame in Rect of Widget while it has the focus.
void PaintFocusFrame(QWidget* Widget, const QRect& Rect);
