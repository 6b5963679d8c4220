#include "scan/walkpacer.h"

#include <algorithm>

TWalkPacer::TWalkPacer(int Cap) : FCap(std::max(1, Cap)) {}

void TWalkPacer::Add(const TReadTurn& Turn)
{
  if (Turn.WallNs <= 0) return;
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
  if (FWall >= MinimumWallNs) {
    const double asleep = double(FAsleep) / double(FWall);
    if (asleep >= GrowShare) FThreads = std::max(FThreads, std::min({FCap, FThreads * 2, 1 + std::max(0, Work)}));
    else if (asleep < ShrinkShare) FThreads = std::max(1, FThreads / 2);
  }
  FSince = NowNs;
  FWall = FAsleep = 0;
  return FThreads;
}
