/*
 * Checks the falling letters in two halves, the model and the picture. For TRain the tests call
 * Reset, often overwrite drops to place them at chosen rows, then call Tick and compare the
 * returned cells and the drops' new state. TRainImage is given hand-made cells instead and its
 * pixels are examined. Cells measure 8 by 12 logical pixels throughout, and fixed seeds make the
 * runs repeat.
 */
#include "about/rain.h"
#include "about/rainimage.h"

#include <QTest>

#include <map>
#include <set>

// QTest keeps row values by their meta type, so the TRainColor columns of colors_data need this,
// declared ahead of their use.
Q_DECLARE_METATYPE(TRainColor)

class TestRain : public QObject {
  Q_OBJECT
private slots:
  void gridAndDrops_data();
  void gridAndDrops();
  void sameSeedSameRain();
  void tickDrawsBeforeMoving();
  void dropsMoveEverySpeedTicks();
  void restartPastBottom();
  void eraseRow_data();
  void eraseRow();
  void colors_data();
  void colors();
  void imageTouchesOnlyDrawnCells_data();
  void imageTouchesOnlyDrawnCells();
};

void TestRain::gridAndDrops_data()
{
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("columns");
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("drops");
  // Only whole cells count: 446 / 8 = 55 columns and 374 / 12 = 31 rows, with two drops per column
  // making 110.
  QTest::newRow("about box") << 446 << 374 << 55 << 31 << 110;
  QTest::newRow("partial cells dropped") << 15 << 23 << 1 << 1 << 2;
  QTest::newRow("narrower than a cell") << 7 << 374 << 0 << 31 << 0;
  // 3000 columns would take 6000 drops, so the cap applies here; the 2500 columns of the next row
  // reach 5000 without being cut.
  QTest::newRow("capped at 5000") << 8 * 3000 << 120 << 3000 << 10 << 5000;
  QTest::newRow("exactly at the cap") << 8 * 2500 << 120 << 2500 << 10 << 5000;
}

void TestRain::gridAndDrops()
{
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(int, columns);
  QFETCH(int, rows);
  QFETCH(int, drops);
  TRain rain(7);
  rain.Reset(width, height);
  QCOMPARE(rain.matrixWidth(), columns);
  QCOMPARE(rain.matrixHeight(), rows);
  QCOMPARE(int(rain.Drops().size()), drops);
  std::map<int, int> perColumn;
  for (size_t k = 0; k < rain.Drops().size(); ++k) {
    const TRainDrop& d = rain.Drops()[k];
    // Drops are dealt to the columns in turn: with 55 columns, drops 0 and 55 share column 0. With
    // no columns there are no drops, so the loop never divides by zero.
    QCOMPARE(d.Column, int(k) % columns);
    QVERIFY(d.Row >= 0 && d.Row < rows);
    QVERIFY(d.Speed >= 1 && d.Speed <= 3);
    QVERIFY(d.Brightness >= 0 && d.Brightness <= 99);
    ++perColumn[d.Column];
  }
  // Two drops per column while the cap allows; past it the first columns keep two, the rest one.
  if (drops < 5000 || 2 * columns == 5000) {
    for (const auto& [column, count] : perColumn) QCOMPARE(count, 2);
  } else {
    // With 3000 columns the first round gives each column a drop, and the 2000 left over go to
    // columns 0 to 1999. Column 2000 is thus the first with a single one.
    QCOMPARE(perColumn[0], 2);
    QCOMPARE(perColumn[5000 - columns - 1], 2);
    QCOMPARE(perColumn[5000 - columns], 1);
    QCOMPARE(perColumn[columns - 1], 1);
  }

  // A second reset starts over rather than adding drops.
  rain.Reset(width, height);
  QCOMPARE(int(rain.Drops().size()), drops);
}

void TestRain::sameSeedSameRain()
{
  TRain a(42), b(42), c(43);
  for (TRain* r : {&a, &b, &c}) r->Reset(446, 374);
  bool differs = false;
  for (int i = 0; i < 20; ++i) {
    const std::vector<TRainCell> cellsA = a.Tick();
    QCOMPARE(cellsA, b.Tick());
    // Once a difference is found, || skips c.Tick() and c falls behind, which does no harm as the
    // flag stays set.
    differs = differs || cellsA != c.Tick();
  }
  QVERIFY(differs);
}

void TestRain::tickDrawsBeforeMoving()
{
  TRain rain(1);
  rain.Reset(8 * 2, 12 * 50);  // 2 columns, 50 rows
  // A reference into the rain: the values set here steer the next Tick, and its results are read
  // back through the same name.
  auto& drops = rain.Drops();
  drops[0].Row = 0;
  drops[0].Brightness = 99;
  drops[1].Row = 45;
  drops[1].Brightness = 50;
  drops[2].Row = 10;
  drops[2].Brightness = 0;
  drops[3].Row = 51;  // past the bottom once it moves
  drops[3].Brightness = 30;

  const std::vector<TRainCell> cells = rain.Tick();
  // Drop 0 at row 0: the eraser and the head only, no trail.
  // Others: eraser, trail one row up, head; trail and head share the letter.
  QCOMPARE(int(cells.size()), 2 + 3 + 3 + 3);
  const int head0 = TRain::HeadLevel(99);
  // An eraser is a cell with letter 0 and level 0, and it comes before the drop's letters.
  QCOMPARE(cells[0], (TRainCell{0, rain.EraseRow(0), 0, 0}));
  QCOMPARE(cells[1].Column, 0);
  QCOMPARE(cells[1].Row, 0);
  QCOMPARE(cells[1].Level, head0);

  // Drop 0 took two cells, so the groups of three start at index 2.
  const TRainCell* c = &cells[2];
  for (int k = 1; k < 4; ++k, c += 3) {
    const TRainDrop& d = drops[size_t(k)];
    // Tick has already moved the drops, so the rows they were drawn at are given again here.
    const int rowBefore = k == 1 ? 45 : k == 2 ? 10 : 51;
    QCOMPARE(c[0], (TRainCell{d.Column, rain.EraseRow(rowBefore), 0, 0}));
    QCOMPARE(c[1].Row, rowBefore - 1);
    QCOMPARE(c[2].Row, rowBefore);
    QCOMPARE(c[1].Column, d.Column);
    QCOMPARE(c[2].Column, d.Column);
    QCOMPARE(c[1].Char, c[2].Char);
    QCOMPARE(d.LastChar, c[2].Char);
    QCOMPARE(c[1].Level, TRain::TrailLevel(k == 1 ? 50 : k == 2 ? 0 : 30));
  }
  for (const TRainCell& cell : cells)
    if (cell.Char) QVERIFY(cell.Char == u'o' || cell.Char == u'r' || cell.Char == u'm');

  // Tick 0 moves every drop; the one that passed matrixHeight + 1 starts over.
  QCOMPARE(drops[0].Row, 1);
  QCOMPARE(drops[1].Row, 46);
  QCOMPARE(drops[2].Row, 11);
  // With 50 rows the limit is 51. Row 51 moves to 52, which is past it, so the drop restarts at 0
  // in its own column.
  QCOMPARE(drops[3].Row, 0);
  QCOMPARE(drops[3].Column, 1);
  QCOMPARE(rain.TickCount(), quint64(1));
}

void TestRain::dropsMoveEverySpeedTicks()
{
  TRain rain(3);
  // The grid is 1000 rows tall so that no drop under test reaches the bottom, where a restart
  // would change its speed and row.
  rain.Reset(8 * 3, 12 * 1000);
  for (int k = 0; k < 3; ++k) {
    rain.Drops()[size_t(k)].Speed = k + 1;
    rain.Drops()[size_t(k)].Row = 0;
  }
  // Ticks 0..5 are divisible by 1 six times, by 2 three times (0, 2, 4), by 3 twice (0, 3).
  for (int t = 0; t < 6; ++t) rain.Tick();
  QCOMPARE(rain.Drops()[0].Row, 6);
  QCOMPARE(rain.Drops()[1].Row, 3);
  QCOMPARE(rain.Drops()[2].Row, 2);
}

void TestRain::restartPastBottom()
{
  TRain rain(5);
  rain.Reset(8 * 4, 12 * 20);
  const int h = rain.matrixHeight();
  std::set<int> speeds, brightness;
  // Restart values are random, hence the many rounds: of 8 drops the 4 odd ones restart in each,
  // giving 800 draws for the checks on the spread at the end.
  for (int round = 0; round < 200; ++round) {
    for (size_t k = 0; k < rain.Drops().size(); ++k) {
      // Speed 1 moves a drop at every tick. It has to be set again each round, because a restart
      // draws a new speed.
      rain.Drops()[k].Speed = 1;
      rain.Drops()[k].Row = k % 2 ? h + 1 : h;  // odd drops pass h + 1 when they move
    }
    const std::vector<TRainCell> cells = rain.Tick();
    for (size_t k = 0; k < rain.Drops().size(); ++k) {
      const TRainDrop& d = rain.Drops()[k];
      QCOMPARE(d.Column, int(k) % 4);
      if (k % 2) {
        QCOMPARE(d.Row, 0);
        QVERIFY(d.Speed >= 1 && d.Speed <= 3);
        QVERIFY(d.Brightness >= 0 && d.Brightness <= 99);
        speeds.insert(d.Speed);
        brightness.insert(d.Brightness);
      } else {
        QCOMPARE(d.Row, h + 1);  // reaching h + 1 is still on the grid
      }
    }
    // The restarted drop drew its last cells at h + 1 before it restarted.
    QCOMPARE(cells[5].Row, h + 1);
  }
  QCOMPARE(speeds, (std::set<int>{1, 2, 3}));
  QVERIFY(brightness.size() > 50);
}

void TestRain::eraseRow_data()
{
  QTest::addColumn<int>("height");  // matrixHeight
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("erased");
  QTest::newRow("40 rows up") << 31 << 45 << 5;
  QTest::newRow("exactly 40 up") << 31 << 40 << 0;
  // 39 - 40 = -1, and one turn of 31 + 1 = 32 brings it to 31.
  QTest::newRow("wraps by height + 1") << 31 << 39 << 31;
  QTest::newRow("from the top row") << 31 << 0 << 24;
  QTest::newRow("from the last drawn row") << 31 << 32 << 24;
  // 0 - 40 = -40 needs four turns of 11 to reach 4; a single turn would leave it negative.
  QTest::newRow("wraps several times") << 10 << 0 << 4;
  QTest::newRow("lands on 0 after wrapping") << 10 << 7 << 0;
  // Without rows a turn is still 1 long, so -40 comes up to 0.
  QTest::newRow("no rows") << 0 << 0 << 0;
}

void TestRain::eraseRow()
{
  QFETCH(int, height);
  QFETCH(int, row);
  QFETCH(int, erased);
  TRain rain(1);
  // Reset takes pixels, so the wanted number of rows is multiplied by the cell height.
  rain.Reset(80, height * 12);
  QCOMPARE(rain.EraseRow(row), erased);
}

void TestRain::colors_data()
{
  QTest::addColumn<int>("brightness");
  QTest::addColumn<int>("head");
  QTest::addColumn<int>("trail");
  QTest::addColumn<TRainColor>("headColor");
  QTest::addColumn<TRainColor>("trailColor");
  QTest::newRow("dark") << 0 << 0 << 0 << TRainColor{0, 0, 0} << TRainColor{0, 0, 0};
  // The expected levels agree with 50 * 255 / 100 = 127 and a trail at a third of it, 42, both cut
  // to whole numbers.
  QTest::newRow("half") << 50 << 127 << 42 << TRainColor{74, 127, 49} << TRainColor{24, 42, 16};
  QTest::newRow("brightest") << 99 << 252 << 84 << TRainColor{148, 252, 98} << TRainColor{49, 84, 32};
  QTest::newRow("dim") << 1 << 2 << 0 << TRainColor{1, 2, 0} << TRainColor{0, 0, 0};
}

void TestRain::colors()
{
  QFETCH(int, brightness);
  QFETCH(int, head);
  QFETCH(int, trail);
  QFETCH(TRainColor, headColor);
  QFETCH(TRainColor, trailColor);
  QCOMPARE(TRain::HeadLevel(brightness), head);
  QCOMPARE(TRain::TrailLevel(brightness), trail);
  QCOMPARE(TRain::Color(head), headColor);
  QCOMPARE(TRain::Color(trail), trailColor);
}

void TestRain::imageTouchesOnlyDrawnCells_data()
{
  QTest::addColumn<qreal>("scale");
  QTest::newRow("96 dpi") << 1.0;
  QTest::newRow("twice") << 2.0;
  QTest::newRow("one and a half") << 1.5;
}

void TestRain::imageTouchesOnlyDrawnCells()
{
  QFETCH(qreal, scale);
  TRainImage image;
  image.Resize(40, 30, scale);  // 5 columns, 2 full rows and a partial one
  QCOMPARE(image.Image().deviceIndependentSize(), QSizeF(40, 30));

  // Paint a marker everywhere, then draw: a trail and head pair, an erased
  // cell, and a head that lies partly below the image.
  QImage& bits = const_cast<QImage&>(image.Image());
  // The marker's strongest part is blue, so it can't pass for a letter's colour, where green
  // leads.
  bits.fill(QColor(1, 2, 3));
  // Cells wholly outside the image are skipped.
  const QRegion touched = QRegion(8, 0, 8, 24) + QRegion(24, 12, 8, 12) + QRegion(32, 24, 8, 6);
  // Cell (4, 2) starts at y = 24 and has 6 of its 12 pixel rows inside the height of 30. Column 5
  // starts at x = 40 and row 3 at y = 36, both outside, so those two cells add nothing to the
  // region.
  QCOMPARE(image.Draw({{1, 0, u'o', 84}, {1, 1, u'o', 252}, {3, 1, 0, 0}, {4, 2, u'm', 252}, {5, 0, u'r', 252},
                       {0, 3, u'r', 252}}),
           touched);
  int headGreen = 0;
  const QImage& out = image.Image();
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      const QRgb px = out.pixel(x, y);
      // Brings a device pixel back to logical coordinates: at scale 2, pixel (17, 5) becomes (8,
      // 2), inside the cell at column 1, row 0.
      const QPoint logical(int(x / scale), int(y / scale));
      if (!touched.contains(logical)) {
        QCOMPARE(px, qRgb(1, 2, 3));
        continue;
      }
      QVERIFY(qRed(px) <= qGreen(px) && qBlue(px) <= qGreen(px));  // black or green-tinted
      if (QRect(24, 12, 8, 12).contains(logical)) QCOMPARE(px, qRgb(0, 0, 0));
      // The brightest pixel is kept, since the soft edges of a letter are darker than its level of
      // 252.
      if (QRect(8, 12, 8, 12).contains(logical)) headGreen = std::max(headGreen, qGreen(px));
      // The trail's level of 84 is the most green that its cell may hold.
      if (QRect(8, 0, 8, 12).contains(logical)) QVERIFY(qGreen(px) <= 84);
    }
  }
  QVERIFY(headGreen > 150);  // the letter was written
}

QTEST_MAIN(TestRain)
#include "test_rain.moc"
