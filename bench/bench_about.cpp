// The about box's rain: the time of one tick (the drops' step, their cells
// written into the kept image, the repaint asked for) and of the repaint that
// follows it, on a shown box at 96 DPI and at twice that scale. The goal is a
// tick well under a millisecond.
//
//   bench_about [--ticks N]            runs itself once per scale
//   bench_about --scale S [--ticks N]  one scale, in this process

#include "about/about.h"
#include "about/versioninfo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <time.h>

namespace {

double CpuMicroseconds()
{
  struct timespec T;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) * 1e6 + double(T.tv_nsec) / 1e3;
}

struct TFigures {
  double Median = 0;
  double P99 = 0;
  double Max = 0;
};

TFigures Summarise(std::vector<double> Samples)
{
  std::sort(Samples.begin(), Samples.end());
  const size_t n = Samples.size();
  return {Samples[n / 2], Samples[std::min(n - 1, n * 99 / 100)], Samples[n - 1]};
}

int RunOneScale(int argc, char** argv, int Ticks)
{
  QApplication app(argc, argv);
  TAppIdentity identity;
  identity.AppName = QStringLiteral("Dravinel");
  identity.AppVersion = QStringLiteral("1.0");
  TAboutBox box(identity, nullptr, 2026);
  box.tmTimer.stop();  // ticks are driven here
  box.show();
  if (!QTest::qWaitForWindowExposed(&box)) {
    std::fprintf(stderr, "bench_about: the box was not shown\n");
    return 1;
  }
  for (int i = 0; i < 200; ++i) {  // fill the glyph cache and the screen
    box.tmTimerTimer();
    QApplication::processEvents();
  }

  std::vector<double> tick, tickCpu, repaint;
  tick.reserve(size_t(Ticks));
  tickCpu.reserve(size_t(Ticks));
  repaint.reserve(size_t(Ticks));
  QElapsedTimer clock;
  for (int i = 0; i < Ticks; ++i) {
    const double cpu = CpuMicroseconds();
    clock.start();
    box.tmTimerTimer();
    tick.push_back(double(clock.nsecsElapsed()) / 1e3);
    tickCpu.push_back(CpuMicroseconds() - cpu);
    clock.start();
    QApplication::processEvents();
    repaint.push_back(double(clock.nsecsElapsed()) / 1e3);
  }

  const TFigures t = Summarise(tick), c = Summarise(tickCpu), r = Summarise(repaint);
  std::printf("scale %.2f: %dx%d cells, %zu drops, image %dx%d px, %d ticks\n", box.devicePixelRatioF(),
              box.Rain().matrixWidth(), box.Rain().matrixHeight(), box.Rain().Drops().size(),
              box.RainImage().Image().width(), box.RainImage().Image().height(), Ticks);
  std::printf("  tick:               median %7.1f us  p99 %7.1f us  max %7.1f us (goal: well under 1000 us)\n",
              t.Median, t.P99, t.Max);
  std::printf("  tick, processor:    median %7.1f us  p99 %7.1f us\n", c.Median, c.P99);
  std::printf("  repaint after tick: median %7.1f us  p99 %7.1f us  max %7.1f us\n", r.Median, r.P99, r.Max);
  return t.Median < 1000 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
  int ticks = 2000;
  const char* scale = nullptr;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--ticks") == 0) ticks = std::max(10, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--scale") == 0) scale = argv[++i];
  }
  if (scale) return RunOneScale(argc, argv, ticks);

  // One process per scale: Qt reads the scale factor once, at start.
  int status = 0;
  for (const char* s : {"1", "2"}) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(s));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QString::fromLocal8Bit(argv[0]),
                {QStringLiteral("--scale"), QString::fromLatin1(s), QStringLiteral("--ticks"), QString::number(ticks)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) status = 1;
  }
  return status;
}
