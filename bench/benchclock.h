#pragma once
// Clocks shared by the benchmarks. The machine may be shared with other work,
// so processor time is printed beside wall-clock time as the steadier figure.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

#include <time.h>

// Processor time of the whole process, in seconds.
inline double CpuSeconds()
{
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs Fn and the events it queued (the repaint it asked for); prints Label
// with the wall-clock and the processor time.
inline void Timed(const char* Label, const std::function<void()>& Fn)
{
  QElapsedTimer clock;
  const double cpu = CpuSeconds();
  clock.start();
  Fn();
  QCoreApplication::processEvents();
  std::printf("  %-40s %7.3f s  (cpu %.3f s)\n", Label, double(clock.nsecsElapsed()) / 1e9, CpuSeconds() - cpu);
}
