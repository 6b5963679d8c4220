#pragma once
// How many threads a walk keeps reading: while the file system answers from
// memory, a helper for each processor and one more (so that a helper waiting
// for the walk's lock or for room leaves no processor idle), beside the
// walking thread, which mostly hands the entries on, and no more than a few;
// more while the answers wait on the device, up to a cap. The threads that read report each turn of
// reading (wall-clock time, processor time, whether the thread slept in it
// and whether it had to fetch from the device); now and then the pacer weighs
// the share of the reading time spent asleep on the device and sets a new
// number. Sleeping on a lock (threads that contend) or waiting for a
// processor (a busy machine) is not waiting on the device, and more threads
// would only make it worse.

#include <cstdint>

// One turn of reading on one thread.
struct TReadTurn {
  std::int64_t WallNs = 0;  // wall-clock time of the turn
  std::int64_t CpuNs = 0;   // the thread's processor time in it (0 when not measured)
  long Sleeps = 0;          // times the thread gave up the processor to wait (voluntary switches)
  bool Device = true;       // it fetched from the device (true when that cannot be told)
};

class TWalkPacer {
public:
  // Cap: the most threads (at least 1). Processors: those the walk may run
  // on. The walk starts on one thread.
  explicit TWalkPacer(int Cap, int Processors = 1);

  // A turn of reading by any of the threads.
  void Add(const TReadTurn& Turn);
  // Weighs the turns reported since the last decision once a period has
  // passed (NowNs on a monotonic clock); returns the number of threads to read
  // with. Work: the folders that helpers could read now (waiting or being
  // read): more helpers than that would only wait, so growth stops there (a
  // chain of folders or one wide folder gives one at a time).
  int Decide(std::int64_t NowNs, int Work);
  int Threads() const { return FThreads; }
  int Cap() const { return FCap; }
  // Threads that read from memory with Work folders to read.
  int MemoryThreads(int Work) const;

  // Turns are weighed over this period at least.
  static constexpr std::int64_t PeriodNs = 10'000'000;
  // Asleep for this share of the reading time or more: twice the threads.
  static constexpr double GrowShare = 0.5;
  // Asleep for less: the answers come from memory; half the threads, down to
  // the number that reads from memory.
  static constexpr double ShrinkShare = 0.15;
  // The most threads that read from memory: past a few, they contend for the
  // walk's lock more than they read.
  static constexpr int MemoryThreadsMost = 5;
  // Fewer turns and less reading time than these in a period tell nothing:
  // the number stays.
  static constexpr int MinimumTurns = 4;
  static constexpr std::int64_t MinimumWallNs = 1'000'000;

private:
  const int FCap;
  const int FProcessors;
  int FThreads = 1;
  bool FStarted = false;
  std::int64_t FSince = 0;
  std::int64_t FWall = 0, FAsleep = 0;
  int FTurns = 0;
};
