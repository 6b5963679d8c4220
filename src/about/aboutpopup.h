#pragma once
// Drop-down menus under buttons.

#include <QMenu>
#include <QPointer>
#include <QWidget>

// The drop-down last shown by ShowPopupUnder, kept by the window that shows it.
struct TLastPopup {
  quint32 Tick = 0;  // when its menu closed
  QPointer<QWidget> Button;
  QPointer<QMenu> Menu;
};

// Shows Menu with its top-left corner at Button's bottom-left corner and waits
// until it closes. The click that closes the menu by pressing Button again
// reaches Button after the menu has gone: when the same button and menu as in
// Last are asked for within 100 ms of the menu's closing, nothing is shown and
// Last is forgotten, so the next click opens the menu again.
void ShowPopupUnder(QWidget* Button, QMenu* Menu, TLastPopup& Last);
