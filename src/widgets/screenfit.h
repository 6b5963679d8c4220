#pragma once
// Windows open fully inside the screen's available area at any scale: a
// window larger than the area is shrunk to it, never below what its controls
// need, and centred.

#include <QSize>

class QWidget;

// Wanted bounded by the available area of Window's screen (less room for a
// title bar when Window has one), and at least Window's minimum size hint.
QSize FittedSize(const QWidget* Window, QSize Wanted);

// Moves Window so that it is centred in its screen's available area, its
// top-left corner never outside it.
void CentreOnScreen(QWidget* Window);
