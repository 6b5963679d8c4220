#pragma once
// The about box's falling-letter rain as a state machine without any drawing:
// each tick reports the cells it erases and writes, the window draws them.

#include <QRandomGenerator>

#include <cstdint>
#include <vector>

// One falling letter.
struct TRainDrop {
  int Column = 0;
  int Row = 0;         // 0 at the top
  int Speed = 1;       // 1..3: the drop moves one row every Speed ticks
  int Brightness = 0;  // 0..99
  char16_t LastChar = 0;
};

// One cell a tick touches. Char 0 means the cell is filled black; otherwise
// Char is written in the colour of Level (0..255) on a black cell.
struct TRainCell {
  int Column = 0;
  int Row = 0;
  char16_t Char = 0;
  int Level = 0;

  bool operator==(const TRainCell&) const = default;
};

struct TRainColor {
  int Red = 0;
  int Green = 0;
  int Blue = 0;

  bool operator==(const TRainColor&) const = default;
};

// The letters the rain draws.
inline constexpr char16_t RainAlphabet[] = u"orm";

class TRain {
public:
  static constexpr int charWidth = 8;
  static constexpr int charHeight = 12;
  static constexpr int MaxDrops = 5000;
  static constexpr int EraseDistance = 40;  // rows between a drop and the cell it erases
  static constexpr int TickInterval = 50;   // milliseconds

  explicit TRain(quint32 Seed = QRandomGenerator::global()->generate());

  // Sets the grid for a surface of the given size in pixels and lays out two
  // drops per column (at most MaxDrops), each at a random row with a random
  // speed and brightness. The tick counter is kept.
  void Reset(int bitmapWidth, int bitmapHeight);

  // Draws every drop, then moves those whose speed divides the tick counter;
  // a drop past matrixHeight + 1 starts again at row 0 with a new speed and
  // brightness. Returns the cells touched, in drawing order.
  const std::vector<TRainCell>& Tick();

  int matrixWidth() const { return FMatrixWidth; }
  int matrixHeight() const { return FMatrixHeight; }
  quint64 TickCount() const { return FTicks; }
  const std::vector<TRainDrop>& Drops() const { return FDrops; }
  std::vector<TRainDrop>& Drops() { return FDrops; }

  // The row whose cell a drop at Row erases: EraseDistance rows up, wrapping
  // past the top by matrixHeight + 1 rows.
  int EraseRow(int Row) const;

  // Head brightness of a drop (0..255) and the trail's, a third of it.
  static int HeadLevel(int Brightness) { return Brightness * 255 / 100; }
  static int TrailLevel(int Brightness) { return HeadLevel(Brightness) / 3; }
  // The green-tinted colour of a level.
  static TRainColor Color(int Level) { return {Level * 150 / 255, Level, Level * 100 / 255}; }

private:
  void Restart(TRainDrop& Drop);
  void Draw(TRainDrop& Drop, char16_t c);

  QRandomGenerator FRandom;
  int FMatrixWidth = 0;
  int FMatrixHeight = 0;
  quint64 FTicks = 0;
  std::vector<TRainDrop> FDrops;
  std::vector<TRainCell> FCells;
};
