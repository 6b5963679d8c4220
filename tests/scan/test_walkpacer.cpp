// The number of threads a walk reads with, decided from synthetic turns of
// reading: the pacer is fed timings, never a clock.

#include "scan/walkpacer.h"

#include <QTest>

#include <vector>

namespace {

// How the reads answer during one period of the pacer.
enum class TAnswers {
  Memory,     // the thread runs all the time
  Preempted,  // a busy machine: the thread waits for a processor, never sleeps
  Device,     // the thread sleeps most of the time, fetching from the device
  Contended,  // the thread sleeps most of the time on locks, fetching nothing
  Mixed,      // asleep for a third of the time: between growing and shrinking
  Nothing,    // (almost) no reading in the period
};

// Reports one period of turns of the kind given (from every thread the pacer
// asked for) and returns its decision at the end of the period. Decisions are
// asked for after every turn too: Early counts those that changed the number.
int Period(TWalkPacer& Pacer, std::int64_t& Now, TAnswers Answers, int Work, int& Early)
{
  constexpr std::int64_t turn = 500'000;  // half a millisecond
  const int turns = Answers == TAnswers::Nothing ? 1 : 40 * Pacer.Threads();
  for (int i = 0; i < turns; ++i) {
    TReadTurn t;
    t.WallNs = Answers == TAnswers::Nothing ? 10'000 : turn;
    switch (Answers) {
      case TAnswers::Memory: t.CpuNs = t.WallNs - 1'000; break;
      case TAnswers::Preempted: t.CpuNs = t.WallNs / 5; t.Sleeps = 0; break;
      case TAnswers::Device: t.CpuNs = t.WallNs / 20; t.Sleeps = 3; break;
      case TAnswers::Contended: t.CpuNs = t.WallNs / 20; t.Sleeps = 3; t.Device = false; break;
      case TAnswers::Mixed: t.CpuNs = t.WallNs * 2 / 3; t.Sleeps = 1; break;
      case TAnswers::Nothing: t.CpuNs = t.WallNs / 20; t.Sleeps = 1; break;
    }
    Pacer.Add(t);
    const int before = Pacer.Threads();
    if (i + 1 < turns && Pacer.Decide(Now, Work) != before) ++Early;
  }
  Now += TWalkPacer::PeriodNs;
  return Pacer.Decide(Now, Work);
}

}  // namespace

class TestWalkPacer : public QObject {
  Q_OBJECT
private slots:
  void decisions_data()
  {
    QTest::addColumn<int>("cap");
    QTest::addColumn<std::vector<TAnswers>>("periods");
    QTest::addColumn<std::vector<int>>("threads");  // after each period
    QTest::addColumn<int>("work");                  // folders helpers could read
    using A = TAnswers;
    QTest::newRow("warm answers stay on one thread")
        << 32 << std::vector{A::Memory, A::Memory, A::Memory, A::Memory} << std::vector{1, 1, 1, 1} << 1000;
    QTest::newRow("a busy machine is not a slow disk")
        << 32 << std::vector{A::Preempted, A::Preempted, A::Preempted} << std::vector{1, 1, 1} << 1000;
    QTest::newRow("threads that sleep on locks are not a slow disk")
        << 32 << std::vector{A::Device, A::Device, A::Contended, A::Contended, A::Contended}
        << std::vector{2, 4, 2, 1, 1} << 1000;
    QTest::newRow("slow answers grow up to the cap and stay there")
        << 32 << std::vector{A::Device, A::Device, A::Device, A::Device, A::Device, A::Device, A::Device}
        << std::vector{2, 4, 8, 16, 32, 32, 32} << 1000;
    QTest::newRow("a cap that is not a power of two")
        << 5 << std::vector{A::Device, A::Device, A::Device, A::Device} << std::vector{2, 4, 5, 5} << 1000;
    QTest::newRow("no more threads than folders to read")
        << 32 << std::vector{A::Device, A::Device, A::Device, A::Device} << std::vector{2, 3, 3, 3} << 2;
    QTest::newRow("no folder to read: the walking thread alone")
        << 32 << std::vector{A::Device, A::Device} << std::vector{1, 1} << 0;
    QTest::newRow("a cap of one never grows") << 1 << std::vector{A::Device, A::Device} << std::vector{1, 1} << 1000;
    QTest::newRow("back to fast answers shrinks to one")
        << 32 << std::vector{A::Device, A::Device, A::Device, A::Memory, A::Memory, A::Memory, A::Memory}
        << std::vector{2, 4, 8, 4, 2, 1, 1} << 1000;
    QTest::newRow("between the two shares the number holds")
        << 32 << std::vector{A::Device, A::Device, A::Mixed, A::Mixed, A::Preempted}
        << std::vector{2, 4, 4, 4, 2} << 1000;
    QTest::newRow("a period with too little reading tells nothing")
        << 32 << std::vector{A::Device, A::Nothing, A::Nothing, A::Memory} << std::vector{2, 2, 2, 1} << 1000;
  }

  void decisions()
  {
    QFETCH(int, cap);
    QFETCH(std::vector<TAnswers>, periods);
    QFETCH(std::vector<int>, threads);
    QFETCH(int, work);
    TWalkPacer pacer(cap);
    std::int64_t now = 1'000'000'000;
    QCOMPARE(pacer.Decide(now, work), 1);  // the first decision starts the clock
    std::vector<int> got;
    int early = 0;
    for (TAnswers a : periods) got.push_back(Period(pacer, now, a, work, early));
    QCOMPARE(got, threads);
    QCOMPARE(early, 0);  // only the end of a period changes the number
  }
};

QTEST_GUILESS_MAIN(TestWalkPacer)
#include "test_walkpacer.moc"
