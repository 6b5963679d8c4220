#pragma once
// Drop-down menus under buttons.

class QMenu;
class QWidget;

// Shows Menu with its top-left corner at Button's bottom-left corner and waits
// until it closes. The click that closes the menu by pressing Button again
// reaches Button after the menu has gone: when the same button and menu are
// asked for within 100 ms of the menu's closing, nothing is shown and the
// remembered use is forgotten, so the next click opens the menu again.
void ShowPopupUnder(QWidget* Button, QMenu* Menu);
