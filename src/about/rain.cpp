/*
 * Moves drops down a grid and lists the cells each tick erases and writes. Reset creates the
 * drops, so Tick reports nothing before it. Both overwrite the one cell list that Tick returns by
 * reference.
 */
#include "about/rain.h"

#include <algorithm>

namespace {
constexpr int AlphabetLength = int(std::size(RainAlphabet)) - 1;
}

TRain::TRain(quint32 Seed) : FRandom(Seed) {}

void TRain::Reset(int bitmapWidth, int bitmapHeight)
{
  FMatrixWidth = std::max(0, bitmapWidth / charWidth);
  FMatrixHeight = std::max(0, bitmapHeight / charHeight);
  FDrops.clear();
  const int count = std::min(2 * FMatrixWidth, MaxDrops);
  FDrops.reserve(size_t(count));
  for (int k = 0; k < count; ++k) {
    TRainDrop drop;
    // With no columns count is 0, so this never divides by zero. With 55 columns, drops 0 and 55
    // share column 0.
    drop.Column = k % FMatrixWidth;
    drop.Row = FMatrixHeight > 0 ? int(FRandom.bounded(FMatrixHeight)) : 0;
    drop.Speed = 1 + int(FRandom.bounded(3));
    drop.Brightness = int(FRandom.bounded(100));
    FDrops.push_back(drop);
  }
  FCells.clear();
  FCells.reserve(size_t(count) * 3);
}

int TRain::EraseRow(int Row) const
{
  int row = Row - EraseDistance;
  if (row < 0) {
    // With 31 rows, row 5 gives 5 - 40 = -35; % 32 leaves -3, and adding 32 gives row 29.
    const int span = FMatrixHeight + 1;
    row %= span;
    if (row < 0) row += span;
  }
  return row;
}

void TRain::Restart(TRainDrop& Drop)
{
  Drop.Row = 0;
  Drop.Speed = 1 + int(FRandom.bounded(3));
  Drop.Brightness = int(FRandom.bounded(100));
}

void TRain::Draw(TRainDrop& Drop, char16_t c)
{
  FCells.push_back({Drop.Column, EraseRow(Drop.Row), 0, 0});
  const int head = HeadLevel(Drop.Brightness);
  Drop.LastChar = c;
  if (Drop.Row > 0) FCells.push_back({Drop.Column, Drop.Row - 1, Drop.LastChar, head / 3});
  FCells.push_back({Drop.Column, Drop.Row, c, head});
}

const std::vector<TRainCell>& TRain::Tick()
{
  FCells.clear();
  for (TRainDrop& drop : FDrops) {
    Draw(drop, RainAlphabet[FRandom.bounded(AlphabetLength)]);
    // Speed must be at least 1; speed 3 moves on ticks 0, 3 and 6.
    if (FTicks % quint64(drop.Speed) == 0) {
      ++drop.Row;
      if (drop.Row > FMatrixHeight + 1) Restart(drop);
    }
  }
  ++FTicks;
  return FCells;
}
