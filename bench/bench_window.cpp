// bench_window <folder> [runs]
//
// Times the main window's scan of <folder> from "Start" to the finished text,
// with the window shown on the headless platform (the rows in view are drawn,
// with their icons), and prints one line per run and the median. Then times
// STOP: how long the window takes from a press of STOP in the middle of a scan
// to the end of the scan, with the page cache dropped first when allowed (the
// walk's threads are then waiting on the disk, the slow case).

#include "ui/appcontext.h"
#include "dropcaches.h"
#include "common/filerecords.h"
#include "ui/application.h"
#include "ui/main.h"

#include <QLabel>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <malloc.h>

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_window <folder> [runs]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Keep the settings of the benchmark away from the build folder and the user's.
  QTemporaryDir settings;
  qputenv("DRAVINEL_SETTINGS_DIR", settings.path().toUtf8());

  TDravinelApp app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;

  TAppContext ctx;
  TAppForm form(ctx);
  form.show();
  ctx.SelectedDir = folder;
  form.AddMyFolder(folder);

  // The heap in use before the first scan, with an empty store: what the last
  // scan's records add to it is, at most, the store's cost.
  const size_t heapBefore = mallinfo2().uordblks;
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    QEventLoop loop;
    QObject::connect(&form, &TAppForm::ScanEnded, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    form.Button1Click();
    if (form.ScanRunning()) loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!form.StatusText(0).startsWith(QStringLiteral("Finished"))) {
      std::fprintf(stderr, "bench_window: the scan did not finish: %s\n", qPrintable(form.StatusText(0)));
      return 1;
    }
    times.push_back(seconds);
    std::printf("bench_window run %d: %zu files in %.3f s (%.0f files/s)\n", run + 1, ctx.FileRecords.size(), seconds,
                double(ctx.FileRecords.size()) / seconds);
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("bench_window median: %zu files in %.3f s (%.0f files/s)\n", ctx.FileRecords.size(), median,
              double(ctx.FileRecords.size()) / median);
  const double records = double(std::max<size_t>(1, ctx.FileRecords.size()));
  double pathBytes = 0;
  for (const TMyRecord& r : ctx.FileRecords) pathBytes += 2.0 * double(r.FFullName.size());
  const double added = double(mallinfo2().uordblks) - double(heapBefore);
  std::printf("bench_window memory: heap grew %.1f MB for %zu records: %.0f bytes per record, %.0f beyond the path "
              "text (goal <= 300)\n",
              added / 1048576.0, ctx.FileRecords.size(), added / records, (added - pathBytes) / records);

  // STOP pressed a third of a scan's time after Start.
  std::vector<double> stops;
  bool cold = true;
  for (int run = 0; run < 5; ++run) {
    cold = DropCaches() && cold;
    QEventLoop loop;
    QObject::connect(&form, &TAppForm::ScanEnded, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    QTimer::singleShot(std::max(1, int(median * 1000 / 3)), &form, [&] {
      if (!form.ScanRunning()) return;
      clock.start();
      form.Button1Click();
    });
    form.Button1Click();
    if (form.ScanRunning()) loop.exec();
    if (clock.isValid()) stops.push_back(double(clock.nsecsElapsed()) / 1e6);
  }
  if (stops.empty()) {
    std::printf("bench_window stop: every scan ended before STOP was pressed\n");
  } else {
    std::sort(stops.begin(), stops.end());
    std::printf("bench_window stop (%s cache): STOP to the scan's end in %.1f ms median, %.1f ms at most (%zu runs)\n",
                cold ? "cold" : "warm", stops[stops.size() / 2], stops.back(), stops.size());
  }
  return 0;
}
