#include "scan/readerpool.h"

#include "scan/treewalk.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include <sched.h>

namespace {

// Entries one folder may hold read ahead of the walk.
constexpr size_t JobEntryCap = WalkBufferedEntries / 8;

// The processors this process may run on.
int UsableProcessors()
{
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, int(std::thread::hardware_concurrency()));
}

}  // namespace

TReaderPool::TReaderPool(const TScanInputs& Inputs)
    : FCancelRequested(*Inputs.CancelRequested), FPaced(Inputs.Jobs <= 0),
      FCap(FPaced ? DefaultScanJobs() : std::min(Inputs.Jobs, MaxScanJobs)), FThreaded(FCap > 1),
      FSetup{Inputs, FThreaded, FStop, *Inputs.CancelRequested}, FPacer(FCap, UsableProcessors())
{
  // A number given is kept from the start; the paced walk starts on the walking thread alone.
  if (!FPaced && FThreaded) {
    std::lock_guard lock(FMutex);
    SetHelpers(FCap - 1);
  }
}

TReaderPool::~TReaderPool()
{
  {
    std::lock_guard lock(FMutex);
    FStop = true;
  }
  FWalkCond.notify_all();
  FHelperCond.notify_all();
  FParkCond.notify_all();
  for (std::thread& t : FHelpers) t.join();
}

// ---------------------------------------------------------------- reading (owner)

// One turn on a taken job: opens it when it is not yet, then reads.
void TReaderPool::Turn(TJob& J, TListingReader& R, size_t MaxEntries, std::vector<TEntry>& Out,
                       std::vector<TJobPtr>& Children)
{
  if (!J.Opened) {
    R.Open(J);
    if (J.Done) return;
    J.Unchecked = true;  // whether another route entered its folder first is seen when it is given back
  }
  if (!J.Done && MaxEntries > 0) R.Read(J, MaxEntries, Out, Children);
}

void TReaderPool::OwnTurn(std::unique_lock<std::mutex>& Lock, const TJobPtr& J, TListingReader& R,
                          size_t MaxEntries, std::vector<TEntry>& Out, std::vector<TJobPtr>& Children)
{
  Dequeue(J);
  J->Busy = true;
  const int threads = FActive + 1;
  Lock.unlock();
  const TTurnClock clock(FPaced, R.Waits(), threads);
  if (MaxEntries == ToEnd) {
    while (!J->Done && !R.Halted()) Turn(*J, R, MaxEntries, Out, Children);
  } else {
    Turn(*J, R, MaxEntries, Out, Children);
  }
  const TReadTurn took = clock.Stop();
  Lock.lock();
  GiveBack(J, Out, Children, took);
}

// ---------------------------------------------------------------- hand-back (lock held)

void TReaderPool::Enqueue(const TJobPtr& J)
{
  if (!FThreaded || J->InQueue || J->Dropped) return;
  FQueue.insert(J);
  J->InQueue = true;
}

void TReaderPool::Dequeue(const TJobPtr& J)
{
  if (!J->InQueue) return;
  FQueue.erase(J);
  J->InQueue = false;
}

// Gives a job back after a turn: its entries, its new subfolders, and how
// long the turn took.
void TReaderPool::GiveBack(const TJobPtr& J, std::vector<TEntry>& Out, std::vector<TJobPtr>& Children,
                           const TReadTurn& Took)
{
  J->Busy = false;
  if (FPaced) Pace(Took);
  if (J->Unchecked) {
    J->Unchecked = false;
    if (FEntered.count(J->Id)) {  // entered by another route already: the walk skips it and what was read of it
      Out.clear();
      Children.clear();
      J->Finish();
    }
  }
  if (J->Dropped) {
    Out.clear();
    Children.clear();
    Release(J);
    return;
  }
  for (TEntry& e : Out) J->Entries.push_back(std::move(e));
  FBuffered += Out.size();
  Out.clear();
  const size_t queued = FQueue.size();
  for (const TJobPtr& c : Children) Enqueue(c);
  Children.clear();
  if (!J->Done) {
    if (J->Entries.size() >= JobEntryCap) J->Full = true;
    else Enqueue(J);
  }
  if (FAwaited == J.get()) FWalkCond.notify_one();
  if (FQueue.size() > queued + 1) FHelperCond.notify_all();
  else if (FQueue.size() > queued) FHelperCond.notify_one();
}

void TReaderPool::TakeEntries(const TJobPtr& J, std::deque<TEntry>& Local)
{
  const size_t buffered = FBuffered;
  FBuffered -= J->Entries.size();
  Local.swap(J->Entries);
  if (J->Full) {
    J->Full = false;
    if (!J->Busy && !J->Done) {
      Enqueue(J);
      FHelperCond.notify_one();
    }
  }
  WakeOnRoom(FStarted, buffered);
}

// Helpers that wait for room in the window of folders opened ahead, or of
// entries read ahead, are woken once it has drained to half: each wake then
// reads a batch, not a folder or a turn.
void TReaderPool::WakeOnRoom(int StartedBefore, size_t BufferedBefore)
{
  const bool folders = StartedBefore > WalkWindowFolders / 2 && FStarted <= WalkWindowFolders / 2;
  const bool entries = BufferedBefore >= WalkBufferedEntries / 2 && FBuffered < WalkBufferedEntries / 2;
  if (folders || entries) FHelperCond.notify_all();
}

void TReaderPool::Await(std::unique_lock<std::mutex>& Lock, const TJob& J)
{
  FAwaited = &J;
  FWalkCond.wait_for(Lock, std::chrono::milliseconds(20));
  FAwaited = nullptr;
}

bool TReaderPool::MarkEntered(TJob& J)
{
  if (!FEntered.insert(J.Id).second) return false;
  if (J.Ahead) {
    J.Ahead = false;
    --FStarted;
    WakeOnRoom(FStarted + 1, FBuffered);
  }
  return true;
}

// Weighs a turn of reading; the helpers that read follow the pacer's number.
void TReaderPool::Pace(const TReadTurn& Took)
{
  if (Took.WallNs <= 0) return;
  FPacer.Add(Took);
  SetHelpers(FPacer.Decide(TTurnClock::Now(), int(FQueue.size()) + FReading) - 1);
}

// Helpers with an index below Count read; the others wait parked. Threads
// are started the first time they are wanted.
void TReaderPool::SetHelpers(int Count)
{
  if (Count == FActive || FStop) return;
  try {
    FHelpers.reserve(size_t(FCap));
    while (int(FHelpers.size()) < Count) {
      const int index = int(FHelpers.size());
      FHelpers.emplace_back([this, index] { HelperLoop(index); });
    }
  } catch (const std::system_error&) {
    Count = int(FHelpers.size());  // no more threads to be had: the walk goes on with those it has
  }
  FActive = Count;
  FParkCond.notify_all();
  FHelperCond.notify_all();
}

void TReaderPool::Release(const TJobPtr& J)
{
  const int started = FStarted;
  const size_t buffered = FBuffered;
  J->Dropped = true;
  Dequeue(J);
  if (J->Ahead) {
    J->Ahead = false;
    --FStarted;
  }
  if (!J->Busy) {  // else its owner lets go of the rest
    for (TEntry& e : J->Entries)
      if (e.Child) Release(e.Child);
    FBuffered -= J->Entries.size();
    J->Entries.clear();
    J->Dir.reset();
    J->ParentDir.reset();
    if (FAwaited == J.get()) FWalkCond.notify_one();
  }
  WakeOnRoom(started, buffered);
}

// ---------------------------------------------------------------- helpers

void TReaderPool::HelperLoop(int Index)
{
  TListingReader reader(FSetup);
  std::vector<TEntry> out;
  std::vector<TJobPtr> children;
  std::unique_lock lock(FMutex);
  for (;;) {
    TJobPtr job;
    while (!FStop) {
      if (Index >= FActive) {  // not wanted now
        FParkCond.wait(lock);
        continue;
      }
      if (!FQueue.empty() && FBuffered < WalkBufferedEntries && !FCancelRequested.load(std::memory_order_relaxed)) {
        const TJobPtr& front = *FQueue.begin();
        if (front->Opened || FStarted < WalkWindowFolders) {
          job = front;
          break;
        }
      }
      // STOP is a flag outside this lock: look again now and then.
      FHelperCond.wait_for(lock, std::chrono::milliseconds(20));
    }
    if (!job) return;
    Dequeue(job);
    job->Busy = true;
    ++FReading;
    if (!job->Opened) {
      job->Ahead = true;
      ++FStarted;
    }
    const int threads = FActive + 1;
    lock.unlock();
    const TTurnClock clock(FPaced, reader.Waits(), threads);
    Turn(*job, reader, WalkTurnEntries, out, children);
    const TReadTurn took = clock.Stop();
    lock.lock();
    --FReading;
    GiveBack(job, out, children, took);
  }
}
