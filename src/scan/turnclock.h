#pragma once
// The measure of one turn of reading for the paced walk (scan/walkpacer.h):
// how long it took, and whether the thread slept on the device in it.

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

private:
  long long Bytes() const;

  const int FIo;
  long FSleeps = 0;
  long long FBytes = -1;
};

// The wall-clock time of one turn of reading, and whether the thread slept
// on the device in it. A turn shorter than any wait on a device costs one
// look at the clock at either end; only a longer one asks the kernel whether
// the thread slept, and only a turn that slept whether it fetched.
class TTurnClock {
public:
  TTurnClock(bool On, TThreadWaits& Waits) : FOn(On), FWaits(Waits), FStart(On ? Now() : 0) {}

  TReadTurn Stop() const;

  static std::int64_t Now();

  // Shorter than a read that waits on a device.
  static constexpr std::int64_t QuickNs = 50'000;

private:
  const bool FOn;
  TThreadWaits& FWaits;
  const std::int64_t FStart;
};
