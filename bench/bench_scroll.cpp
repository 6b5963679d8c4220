// bench_scroll <folder> [rows]
//
// Scrolls the main window's list, one page per frame, through a result list
// of real modules with "Show Icons" on (default 100,000 rows, the modules of
// <folder> repeated), and times each frame: the scroll, the icon requests of
// the rows that come into view, the icons that arrive from the reader and the
// repaint. Prints the frame count, the median, the 99th percentile and the
// longest frame, and how many took over 16 ms; twice, the second time after
// the reads still in flight were answered (rows scrolled past before their
// read began are asked for again then).

#include "benchclock.h"
#include "ui/application.h"
#include "ui/appformaccess.h"
#include "ui/main.h"
#include "ui/resultsmodel.h"

#include <QCheckBox>
#include <QDir>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <time.h>

namespace {

double ThreadCpuSeconds()
{
  struct timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void Scroll(TAppForm& Form, const char* Label)
{
  QTableView* view = Ui(&Form).ListView1;
  QScrollBar* bar = view->verticalScrollBar();
  bar->setValue(0);
  QCoreApplication::processEvents();
  std::vector<double> frames, frameCpu;
  const double cpu = CpuSeconds();
  QElapsedTimer total;
  total.start();
  while (true) {
    QElapsedTimer clock;
    clock.start();
    const double threadCpu = ThreadCpuSeconds();
    bar->setValue(bar->value() + bar->pageStep());
    view->viewport()->repaint();
    QCoreApplication::processEvents();
    frames.push_back(double(clock.nsecsElapsed()) / 1e6);
    frameCpu.push_back((ThreadCpuSeconds() - threadCpu) * 1e3);
    if (bar->value() >= bar->maximum()) break;
  }
  const double seconds = double(total.nsecsElapsed()) / 1e9;
  std::vector<double> sorted = frames;
  std::sort(sorted.begin(), sorted.end());
  const auto over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16.0; });
  std::printf("  %-24s %zu frames in %.2f s (cpu %.2f s): median %.2f ms, p99 %.2f ms, max %.2f ms, over 16 ms: %ld\n",
              Label, frames.size(), seconds, CpuSeconds() - cpu, sorted[sorted.size() / 2],
              sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)], sorted.back(), long(over));
  // The window thread's own processor time per frame: what the frame costs,
  // without the waits of a shared machine.
  sorted = frameCpu;
  std::sort(sorted.begin(), sorted.end());
  const auto overCpu = std::count_if(frameCpu.begin(), frameCpu.end(), [](double ms) { return ms > 16.0; });
  std::printf("  %-24s processor time per frame: median %.2f ms, p99 %.2f ms, max %.2f ms, over 16 ms: %ld\n", "",
              sorted[sorted.size() / 2], sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)], sorted.back(),
              long(overCpu));
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_scroll <folder> [rows]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir settings;
  qputenv("DRAVINEL_SETTINGS_DIR", settings.path().toUtf8());
  TDravinelApp app(argc, argv);
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  const long rows = argc > 2 ? std::max(1L, std::atol(argv[2])) : 100000L;
  const QStringList names = folder.entryList({QStringLiteral("*.exe"), QStringLiteral("*.dll")}, QDir::Files, QDir::Name);
  if (names.isEmpty()) {
    std::fprintf(stderr, "bench_scroll: no modules in %s\n", argv[1]);
    return 1;
  }

  TAppContext ctx;
  TAppForm form(ctx);
  form.resize(1200, 900);  // about 40 rows a page
  form.show();
  Ui(&form).CheckBox4->setChecked(true);
  std::vector<TMyRecord> batch;
  batch.reserve(size_t(rows));
  for (long i = 0; i < rows; ++i) {
    TMyRecord r;
    r.FName = names[i % names.size()];
    r.FFullName = folder.filePath(r.FName);
    r.FBits = QStringLiteral("EXE64");
    r.FExtension = r.FName.section(u'.', -1).toUpper();
    r.FDate = QStringLiteral("2024-01-01 00:00");
    r.FSize = 1000 + i;
    batch.push_back(std::move(r));
  }
  Ui(&form).ListModel->AppendBatch(batch);
  QCoreApplication::processEvents();

  std::printf("scrolling %ld rows of %lld modules of %s, %d rows a page, icons on, scale %.1f:\n", rows,
              static_cast<long long>(names.size()), argv[1], Ui(&form).ListView1->verticalScrollBar()->pageStep(),
              form.devicePixelRatioF());
  Scroll(form, "icons fetched in view");
  while (Ui(&form).ListModel->IconsInFlight() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  Scroll(form, "second pass");
  long withIcon = 0;
  for (const TMyRecord& r : Ui(&form).ListModel->Store()) withIcon += r.FImageIndex >= 0;
  std::printf("  rows with their icon:    %ld\n", withIcon);
  std::printf("  row icons held: %lld\n", static_cast<long long>(Ui(&form).ListModel->ImageList16Temp().size()));
  return 0;
}
