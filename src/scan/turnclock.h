#pragma once
// The measure of turns of reading for the paced walk (scan/walkpacer.h): how
// long one took, and whether the thread slept on the device in it.

#include "scan/walkpacer.h"

#include <cstdint>

// What one thread has slept and fetched from the storage device so far: its
// voluntary context switches and the kernel's count of the bytes it read below
// the page cache. Made on the thread it counts for.
class TThreadWaits {
public:
  TThreadWaits();
  ~TThreadWaits();
  TThreadWaits(const TThreadWaits&) = delete;
  TThreadWaits& operator=(const TThreadWaits&) = delete;

  // Times the thread slept since the last call.
  long Slept();
  // True when bytes were fetched since the last call (and when that cannot be told).
  bool Fetched();
  // True, once every LookEveryNs at most, when a turn starting at NowNs is to be looked at.
  bool Due(std::int64_t NowNs, std::int64_t LookEveryNs);

private:
  long long Bytes() const;

  const int FIo;
  long FSleeps = 0;
  long long FBytes = -1;
  std::int64_t FLastLook = 0;
  bool FLooked = false;
};

// The wall-clock time of one turn of reading, and whether the thread slept
// on the device in it. Looking costs system calls, so the threads of a walk
// look at a turn now and then, about one in every LookEveryNs between them
// (each of Threads threads once in Threads times that): at both ends of the
// turn, so what it counts is what happened in it. The other turns cost
// nothing and report nothing (a WallNs of 0).
class TTurnClock {
public:
  TTurnClock(bool On, TThreadWaits& Waits, int Threads);

  TReadTurn Stop() const;

  static std::int64_t Now();

  // The time between two turns the walk's threads look at, on average.
  static constexpr std::int64_t LookEveryNs = 1'000'000;

private:
  TThreadWaits& FWaits;
  const std::int64_t FStart;
  const bool FLooking;
};
