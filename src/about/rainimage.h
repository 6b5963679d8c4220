#pragma once
// The picture the rain is drawn into: an image of the window's size at the
// window's scale, kept between paint events, into which each tick writes its
// cells. Letters come from a small cache of ready-coloured cells, so a tick
// costs a few row copies per cell.

#include "about/rain.h"

#include <QImage>
#include <QRect>
#include <QRegion>

#include <vector>

class TRainImage {
public:
  // A black image of Width by Height logical pixels at the given scale.
  void Resize(int Width, int Height, qreal Scale);

  // Draws the cells (clipped to the image) and returns the logical area they
  // cover: one rectangle per run of touched cells along a row.
  QRegion Draw(const std::vector<TRainCell>& Cells);

  const QImage& Image() const { return FImage; }
  qreal Scale() const { return FScale; }
  QRect Rect() const { return FRect; }

private:
  const quint32* Glyph(char16_t c, int Level);
  void Blit(int Column, int Row, const quint32* Cell);

  QImage FImage;
  QRect FRect;
  qreal FScale = 1;
  int FCellW = TRain::charWidth;   // device pixels
  int FCellH = TRain::charHeight;
  std::vector<QImage> FMasks;      // letter coverage, one per alphabet letter
  std::vector<std::vector<quint32>> FGlyphs;  // coloured cells, by letter and level
  int FColumns = 0;                // cells across and down that reach into the image
  int FRows = 0;
  std::vector<bool> FTouched;      // by row, then column
  std::vector<QRect> FRuns;
};
