#pragma once
// The threads that read ahead of a walk: a queue of the routes a helper may
// read, in walk order; helpers that take a route for a turn of reading and
// give it back with the entries and subfolders read; the window of folders
// opened and of entries read ahead of the walk; and, when the scan is not
// told a number of threads, the pacer that sets how many helpers read.
//
// One lock guards the queue, the counts and the fields of the jobs marked
// "under the lock" (scan/walkjob.h). The walking thread takes the same lock
// for its own turns and hand-overs (Mutex()).

#include "scan/listingreader.h"
#include "scan/walkpacer.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

class TReaderPool {
public:
  // Threads for Inputs.Jobs (see WalkTree); a number given starts them all now.
  explicit TReaderPool(const TScanInputs& Inputs);
  // Ends and joins every helper.
  ~TReaderPool();
  TReaderPool(const TReaderPool&) = delete;
  TReaderPool& operator=(const TReaderPool&) = delete;

  // What the walking thread's own reader shares with the helpers'.
  const TListingSetup& Setup() const { return FSetup; }
  std::mutex& Mutex() { return FMutex; }

  // The rest is called with the lock held.

  // Takes J (neither busy nor in a helper's hands) for a turn on the calling
  // thread, reading up to MaxEntries entries (ToEnd: the whole listing), with
  // the lock let go of while it reads; gives it back as a helper would.
  static constexpr size_t ToEnd = SIZE_MAX;
  void OwnTurn(std::unique_lock<std::mutex>& Lock, const TJobPtr& J, TListingReader& R, size_t MaxEntries,
               std::vector<TEntry>& Out, std::vector<TJobPtr>& Children);
  // Moves J's read entries, of which there are some, to Local.
  void TakeEntries(const TJobPtr& J, std::deque<TEntry>& Local);
  // Waits a moment for a helper to give J back (STOP is a flag outside the
  // lock: the caller looks again). Only J's hand-back wakes this thread.
  void Await(std::unique_lock<std::mutex>& Lock, const TJob& J);
  // The walk has reached J: false when another route entered its folder first.
  bool MarkEntered(TJob& J);
  // Lets go of a job and of every route found below it.
  void Release(const TJobPtr& J);
  // Helpers that read now.
  int Active() const { return FActive; }
  // The number of threads follows the pacer.
  bool Paced() const { return FPaced; }

private:
  void Turn(TJob& J, TListingReader& R, size_t MaxEntries, std::vector<TEntry>& Out, std::vector<TJobPtr>& Children);
  void Enqueue(const TJobPtr& J);
  void Dequeue(const TJobPtr& J);
  void GiveBack(const TJobPtr& J, std::vector<TEntry>& Out, std::vector<TJobPtr>& Children, const TReadTurn& Took);
  void WakeOnRoom(int StartedBefore, size_t BufferedBefore);
  void Pace(const TReadTurn& Took);
  void SetHelpers(int Count);
  void HelperLoop(int Index);

  const std::atomic<bool>& FCancelRequested;  // STOP of this scan
  const bool FPaced;     // the number of threads follows the pacer
  const int FCap;        // threads at most, the walking one included
  const bool FThreaded;  // helpers may read (the queue and the walk-order keys are kept)
  std::atomic<bool> FStop{false};
  const TListingSetup FSetup;

  std::mutex FMutex;
  std::condition_variable FWalkCond;    // the job the walking thread waits for was given back or let go of
  const TJob* FAwaited = nullptr;       // that job, while it waits
  std::condition_variable FHelperCond;  // work for a helper, or room for it
  std::condition_variable FParkCond;    // the number of helpers wanted changed
  TWalkPacer FPacer;
  int FActive = 0;   // helpers wanted now (those with a lower index)
  int FReading = 0;  // helpers reading a job now
  std::set<TJobPtr, TJobOrder> FQueue;  // jobs a helper may take, in walk order
  std::unordered_set<TFolderId, TFolderIdHash> FEntered;
  size_t FBuffered = 0;  // entries read and not yet taken by the walk
  int FStarted = 0;      // jobs opened ahead of the walk and not yet reached
  std::vector<std::thread> FHelpers;
};
