#include "scan/walkpacer.h"

#include <algorithm>

TWalkPacer::TWalkPacer(int Cap, int Processors) : FCap(std::max(1, Cap)), FProcessors(std::max(1, Processors)) {}

int TWalkPacer::MemoryThreads(int Work) const
{
  // One processor, or one folder to read at a time (a chain of folders, one
  // wide folder): the walking thread reads alone, without hand-overs.
  if (FProcessors < 2 || Work < 2) return 1;
  return std::max(1, std::min({FCap, MemoryThreadsMost, FProcessors + 2, 1 + std::max(0, Work)}));
}

void TWalkPacer::Add(const TReadTurn& Turn)
{
  if (Turn.WallNs <= 0) return;
  ++FTurns;
  FWall += Turn.WallNs;
  // A turn in which the thread only ran or waited for a processor (preempted
  // on a busy machine), or slept without fetching from the device, was not
  // waiting on the device.
  if (Turn.Sleeps > 0 && Turn.Device) FAsleep += std::clamp<std::int64_t>(Turn.WallNs - Turn.CpuNs, 0, Turn.WallNs);
}

int TWalkPacer::Decide(std::int64_t NowNs, int Work)
{
  if (!FStarted) {
    FStarted = true;
    FSince = NowNs;
    return FThreads;
  }
  if (NowNs - FSince < PeriodNs) return FThreads;
  if (FTurns >= MinimumTurns || FWall >= MinimumWallNs) {
    const double asleep = double(FAsleep) / double(FWall);
    const int memory = MemoryThreads(Work);
    if (asleep >= GrowShare)
      FThreads = std::max({FThreads, memory, std::min({FCap, FThreads * 2, 1 + std::max(0, Work)})});
    else if (asleep < ShrinkShare)
      FThreads = FThreads > memory ? std::max(memory, FThreads / 2) : memory;
  }
  FSince = NowNs;
  FWall = FAsleep = 0;
  FTurns = 0;
  return FThreads;
}
