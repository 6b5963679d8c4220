#pragma once
// The program's style: the platform's own, with a focus frame that is always
// plain to see. The frame is two pixels wide in the palette's highlight colour,
// drawn whether the focus came from the keyboard or the mouse, around the
// focused push button, check box, link or panel. The cells of item views keep
// the style's own focus frame.

#include <QProxyStyle>

class TFocusStyle : public QProxyStyle {
  Q_OBJECT
public:
  TFocusStyle();

  void drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget = nullptr) const override;
  void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                   const QWidget* Widget = nullptr) const override;
};

// Makes TFocusStyle the style of the running application.
void InstallFocusStyle();

// Draws the focus frame of TFocusStyle in Rect with Painter, in the highlight
// colour of Palette.
void DrawFocusMark(QPainter* Painter, const QRect& Rect, const QPalette& Palette);
