/*
 * Keeps the rain as a bitmap in device pixels and reports changes in logical ones. Resize must
 * come first: it makes the image, the letter masks and an empty cache for the current scale. Draw
 * then copies each cell through Blit, with Glyph colouring a letter at a level the first time it
 * is needed, and merges the touched cells into a region.
 */
#include "about/rainimage.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int AlphabetLength = int(std::size(RainAlphabet)) - 1;
constexpr int Levels = 256;

int LetterIndex(char16_t c)
{
  for (int i = 0; i < AlphabetLength; ++i)
    if (RainAlphabet[i] == c) return i;
  return -1;
}

}  // namespace

void TRainImage::Resize(int Width, int Height, qreal Scale)
{
  FScale = Scale > 0 ? Scale : 1;
  FRect = QRect(0, 0, std::max(0, Width), std::max(0, Height));
  // Rounded up so the last logical pixel is fully covered: 446 at scale 1.25 is 557.5, so 558.
  FImage = QImage(int(std::ceil(FRect.width() * FScale)), int(std::ceil(FRect.height() * FScale)),
                  QImage::Format_RGB32);
  FImage.setDevicePixelRatio(FScale);
  FImage.fill(Qt::black);
  FCellW = int(std::ceil(TRain::charWidth * FScale));
  FCellH = int(std::ceil(TRain::charHeight * FScale));
  // Counts a partly visible last column too: 446 pixels give 56 columns, where TRain's own grid
  // has 55.
  FColumns = (FRect.width() + TRain::charWidth - 1) / TRain::charWidth;
  FRows = (FRect.height() + TRain::charHeight - 1) / TRain::charHeight;
  FTouched.assign(size_t(FColumns) * size_t(FRows), false);

  // The letters in white on black, 12 pixels high, one cell each.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(TRain::charHeight);
  font.setStyleStrategy(QFont::PreferAntialias);
  FMasks.clear();
  for (int i = 0; i < AlphabetLength; ++i) {
    QImage mask(FCellW, FCellH, QImage::Format_RGB32);
    mask.setDevicePixelRatio(FScale);
    mask.fill(Qt::black);
    QPainter p(&mask);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, TRain::charWidth, TRain::charHeight), Qt::AlignCenter,
               QString(QChar(RainAlphabet[i])));
    p.end();
    FMasks.push_back(mask);
  }
  // An empty entry means not coloured yet; entries of the old scale have the wrong size and must
  // go.
  FGlyphs.assign(size_t(AlphabetLength) * Levels, {});
}

const quint32* TRainImage::Glyph(char16_t c, int Level)
{
  const int letter = LetterIndex(c);
  // Blit takes the null pointer as a black cell.
  if (letter < 0) return nullptr;
  Level = std::clamp(Level, 0, Levels - 1);
  std::vector<quint32>& cell = FGlyphs[size_t(letter) * Levels + size_t(Level)];
  if (cell.empty()) {
    const TRainColor color = TRain::Color(Level);
    const QImage& mask = FMasks[size_t(letter)];
    cell.resize(size_t(FCellW) * size_t(FCellH));
    for (int y = 0; y < FCellH; ++y) {
      const auto* in = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
      for (int x = 0; x < FCellW; ++x) {
        // The mask is white on black, so green serves as coverage. Level 255 with coverage 128
        // gives (75, 128, 50).
        const int cover = qGreen(in[x]);
        cell[size_t(y) * size_t(FCellW) + size_t(x)] =
            qRgb(color.Red * cover / 255, color.Green * cover / 255, color.Blue * cover / 255);
      }
    }
  }
  return cell.data();
}

void TRainImage::Blit(int Column, int Row, const quint32* Cell)
{
  // At scale 1.1 cells are 9 pixels wide and columns 2 and 3 start at 18 and 26: neighbours may
  // overlap by a pixel but leave no gap.
  const int left = int(std::lround(Column * TRain::charWidth * FScale));
  const int top = int(std::lround(Row * TRain::charHeight * FScale));
  const int x0 = std::max(left, 0), x1 = std::min(left + FCellW, FImage.width());
  const int y0 = std::max(top, 0), y1 = std::min(top + FCellH, FImage.height());
  if (x0 >= x1 || y0 >= y1) return;
  const size_t bytes = size_t(x1 - x0) * sizeof(quint32);
  uchar* bits = FImage.bits();
  const qsizetype stride = FImage.bytesPerLine();
  for (int y = y0; y < y1; ++y) {
    auto* out = reinterpret_cast<quint32*>(bits + y * stride) + x0;
    if (Cell)
      std::memcpy(out, Cell + size_t(y - top) * size_t(FCellW) + size_t(x0 - left), bytes);
    else
      std::fill_n(out, x1 - x0, quint32(0xFF000000));
  }
}

QRegion TRainImage::Draw(const std::vector<TRainCell>& Cells)
{
  // The image is null before the first Resize and when the area is empty.
  if (FImage.isNull()) return QRegion();
  for (const TRainCell& cell : Cells) {
    // Drops run on below the grid: with 31 grid rows they reach row 32, while the image takes rows
    // 0 to 31.
    if (cell.Column < 0 || cell.Column >= FColumns || cell.Row < 0 || cell.Row >= FRows) continue;
    Blit(cell.Column, cell.Row, cell.Char ? Glyph(cell.Char, cell.Level) : nullptr);
    FTouched[size_t(cell.Row) * size_t(FColumns) + size_t(cell.Column)] = true;
  }

  // Runs of touched cells, row by row from the top and left to right: the
  // sorted, non-overlapping bands a region is made of.
  FRuns.clear();
  for (int row = 0; row < FRows; ++row) {
    std::vector<bool>::iterator touched = FTouched.begin() + std::ptrdiff_t(row) * FColumns;
    for (int column = 0; column < FColumns;) {
      if (!touched[column]) {
        ++column;
        continue;
      }
      // Clears the marks for the next tick while measuring the run. Columns 4 to 6 of row 2 give a
      // rectangle at (32, 24), 24 wide and 12 high.
      const int first = column;
      while (column < FColumns && touched[column]) touched[column++] = false;
      FRuns.push_back(QRect(first * TRain::charWidth, row * TRain::charHeight, (column - first) * TRain::charWidth,
                            TRain::charHeight) & FRect);
    }
  }
  QRegion region;
  region.setRects(FRuns.data(), int(FRuns.size()));
  return region;
}
