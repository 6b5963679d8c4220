/*
 * Measures turns of reading from two kernel counters of the calling thread, its voluntary context
 * switches and its read_bytes. When a turn is due for a look, the TTurnClock constructor moves
 * both baselines up to now and Stop takes what was added since. The baselines live in the
 * TThreadWaits, so a clock has to start and stop on the thread that made it.
 */
#include "scan/turnclock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

TThreadWaits::TThreadWaits() : FIo(::open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC))
{
  Slept();
  Fetched();
}

TThreadWaits::~TThreadWaits()
{
  if (FIo >= 0) ::close(FIo);
}

long TThreadWaits::Slept()
{
  struct rusage u {};
  if (::getrusage(RUSAGE_THREAD, &u) != 0) return 0;
  const long more = u.ru_nvcsw - FSleeps;
  FSleeps = u.ru_nvcsw;
  return more;
}

bool TThreadWaits::Fetched()
{
  const long long now = Bytes();
  if (now < 0) return true;
  const bool more = now != FBytes;
  FBytes = now;
  return more;
}

long long TThreadWaits::Bytes() const
{
  if (FIo < 0) return -1;
  char text[512];
  const ssize_t n = ::pread(FIo, text, sizeof text - 1, 0);
  if (n <= 0) return -1;
  text[n] = 0;
  const char* at = std::strstr(text, "\nread_bytes: ");
  // 13 is the length of the text searched for, its newline and final space included, so parsing
  // starts at the number.
  return at ? std::strtoll(at + 13, nullptr, 10) : -1;
}

bool TThreadWaits::Due(std::int64_t NowNs, std::int64_t LookEveryNs)
{
  if (FLooked && NowNs - FLastLook < LookEveryNs) return false;
  FLooked = true;
  FLastLook = NowNs;
  return true;
}

// With 4 threads, each looks at one turn per 4 ms at most.
TTurnClock::TTurnClock(bool On, TThreadWaits& Waits, int Threads)
    : FWaits(Waits), FStart(On ? Now() : 0), FLooking(On && Waits.Due(FStart, LookEveryNs * std::max(1, Threads)))
{
  if (!FLooking) return;
  // What the thread slept and fetched before the turn is not the turn's.
  FWaits.Slept();
  FWaits.Fetched();
}

TReadTurn TTurnClock::Stop() const
{
  TReadTurn t;
  if (!FLooking) return t;  // not looked at: reports nothing
  t.WallNs = std::max<std::int64_t>(1, Now() - FStart);
  t.CpuNs = t.WallNs;  // taken as running, unless it slept
  t.Sleeps = FWaits.Slept();
  if (t.Sleeps > 0) {
    t.Device = FWaits.Fetched();
    // TWalkPacer::Add counts WallNs - CpuNs as asleep, so 0 makes that the whole turn.
    t.CpuNs = 0;  // not measured: the whole turn counts as waiting
  }
  return t;
}

std::int64_t TTurnClock::Now()
{
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
