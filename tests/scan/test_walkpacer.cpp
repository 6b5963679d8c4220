// The number of threads a walk reads with, decided from synthetic turns of
// reading: the pacer is fed timings, never a clock. And the order in which
// helpers take the routes they read.

#include "scan/turnclock.h"
#include "scan/walkjob.h"
#include "scan/walkpacer.h"

#include <QTest>

#include <random>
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

// The walk order of the next entries of two routes, from the whole lists of
// entry indexes that lead to them.
bool ReferenceOrder(const std::vector<std::uint32_t>& KeyA, std::uint32_t NextA,
                    const std::vector<std::uint32_t>& KeyB, std::uint32_t NextB)
{
  const size_t n = std::min(KeyA.size(), KeyB.size());
  for (size_t i = 0; i < n; ++i)
    if (KeyA[i] != KeyB[i]) return KeyA[i] < KeyB[i];
  if (KeyA.size() == KeyB.size()) return NextA < NextB;
  if (KeyA.size() < KeyB.size()) return NextA <= KeyB[n];
  return KeyA[n] < NextB;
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
    QTest::addColumn<int>("processors");
    using A = TAnswers;
    QTest::newRow("warm answers stay on one thread")
        << 32 << std::vector{A::Memory, A::Memory, A::Memory, A::Memory} << std::vector{1, 1, 1, 1} << 1000 << 1;
    QTest::newRow("a busy machine is not a slow disk")
        << 32 << std::vector{A::Preempted, A::Preempted, A::Preempted} << std::vector{1, 1, 1} << 1000 << 1;
    QTest::newRow("threads that sleep on locks are not a slow disk")
        << 32 << std::vector{A::Device, A::Device, A::Contended, A::Contended, A::Contended}
        << std::vector{2, 4, 2, 1, 1} << 1000 << 1;
    QTest::newRow("slow answers grow up to the cap and stay there")
        << 32 << std::vector{A::Device, A::Device, A::Device, A::Device, A::Device, A::Device, A::Device}
        << std::vector{2, 4, 8, 16, 32, 32, 32} << 1000 << 1;
    QTest::newRow("a cap that is not a power of two")
        << 5 << std::vector{A::Device, A::Device, A::Device, A::Device} << std::vector{2, 4, 5, 5} << 1000 << 1;
    QTest::newRow("no more threads than folders to read")
        << 32 << std::vector{A::Device, A::Device, A::Device, A::Device} << std::vector{2, 3, 3, 3} << 2 << 1;
    QTest::newRow("no folder to read: the walking thread alone")
        << 32 << std::vector{A::Device, A::Device} << std::vector{1, 1} << 0 << 1;
    QTest::newRow("a cap of one never grows") << 1 << std::vector{A::Device, A::Device} << std::vector{1, 1} << 1000 << 1;
    QTest::newRow("back to fast answers shrinks to one")
        << 32 << std::vector{A::Device, A::Device, A::Device, A::Memory, A::Memory, A::Memory, A::Memory}
        << std::vector{2, 4, 8, 4, 2, 1, 1} << 1000 << 1;
    QTest::newRow("between the two shares the number holds")
        << 32 << std::vector{A::Device, A::Device, A::Mixed, A::Mixed, A::Preempted}
        << std::vector{2, 4, 4, 4, 2} << 1000 << 1;
    QTest::newRow("a period with too little reading tells nothing")
        << 32 << std::vector{A::Device, A::Nothing, A::Nothing, A::Memory} << std::vector{2, 2, 2, 1} << 1000 << 1;
    QTest::newRow("warm answers on two processors: a reader for each and one more, and the walking thread")
        << 32 << std::vector{A::Memory, A::Memory, A::Memory} << std::vector{4, 4, 4} << 1000 << 2;
    QTest::newRow("warm answers on many processors: a few threads only")
        << 32 << std::vector{A::Memory, A::Memory} << std::vector{5, 5} << 1000 << 64;
    QTest::newRow("warm answers with one folder at a time stay on one thread")
        << 32 << std::vector{A::Memory, A::Memory} << std::vector{1, 1} << 0 << 8;
    QTest::newRow("warm answers on two processors with one folder to read")
        << 32 << std::vector{A::Memory, A::Memory} << std::vector{1, 1} << 1 << 2;
    QTest::newRow("warm answers on two processors with two folders to read")
        << 32 << std::vector{A::Memory, A::Memory} << std::vector{3, 3} << 2 << 2;
    QTest::newRow("back from the device to memory keeps the processors' number")
        << 32 << std::vector{A::Device, A::Device, A::Device, A::Device, A::Memory, A::Memory, A::Memory}
        << std::vector{4, 8, 16, 32, 16, 8, 4} << 1000 << 2;
    QTest::newRow("a cap below the processors' number holds")
        << 2 << std::vector{A::Memory, A::Device} << std::vector{2, 2} << 1000 << 8;
  }

  void decisions()
  {
    QFETCH(int, cap);
    QFETCH(std::vector<TAnswers>, periods);
    QFETCH(std::vector<int>, threads);
    QFETCH(int, work);
    QFETCH(int, processors);
    TWalkPacer pacer(cap, processors);
    std::int64_t now = 1'000'000'000;
    QCOMPARE(pacer.Decide(now, work), 1);  // the first decision starts the clock
    std::vector<int> got;
    int early = 0;
    for (TAnswers a : periods) got.push_back(Period(pacer, now, a, work, early));
    QCOMPARE(got, threads);
    QCOMPARE(early, 0);  // only the end of a period changes the number
  }

  // A thread looks at its first turn, then at most once in each interval.
  void threadsLookAtTurnsNowAndThen()
  {
    TThreadWaits waits;
    constexpr std::int64_t every = 4'000'000;
    const std::int64_t start = 1'000'000'000;
    std::vector<bool> looked;
    const std::int64_t turns[] = {0, 1, every - 1, every, every + 1, 3 * every, 3 * every + every / 2};
    for (const std::int64_t at : turns) looked.push_back(waits.Due(start + at, every));
    QCOMPARE(looked, (std::vector<bool>{true, false, false, true, false, true, false}));
  }

  // Routes met in a random tree, deep chains among them: every pair is
  // ordered as their whole index lists order them.
  void helpersReadInWalkOrder()
  {
    std::mt19937 random(20261218);
    std::vector<TJobPtr> jobs{std::make_shared<TJob>()};
    std::vector<std::vector<std::uint32_t>> keys{{}};
    std::vector<std::uint32_t> children{0};
    for (int i = 0; i < 400; ++i) {
      // Half the time below the route made last: chains as deep as a few hundred.
      const size_t parent = random() % 2 ? jobs.size() - 1 : random() % jobs.size();
      const std::uint32_t met = children[parent] += 1 + random() % 3;
      auto job = std::make_shared<TJob>();
      const TJob& up = *jobs[parent];
      job->Key = std::make_shared<const TOrderLink>(TOrderLink{up.Key, met, up.Key ? up.Key->Depth + 1 : 1});
      keys.push_back(keys[parent]);
      keys.back().push_back(met);
      jobs.push_back(std::move(job));
      children.push_back(0);
    }
    for (size_t i = 0; i < jobs.size(); ++i) jobs[i]->Next = std::uint32_t(random() % (children[i] + 2));
    const TJobOrder order;
    for (size_t a = 0; a < jobs.size(); ++a) {
      for (size_t b = 0; b < jobs.size(); ++b) {
        const bool want = ReferenceOrder(keys[a], jobs[a]->Next, keys[b], jobs[b]->Next);
        if (order(jobs[a], jobs[b]) != want)
          QFAIL(qPrintable(QStringLiteral("routes %1 and %2 are out of order").arg(a).arg(b)));
      }
    }
  }
};

QTEST_GUILESS_MAIN(TestWalkPacer)
#include "test_walkpacer.moc"
