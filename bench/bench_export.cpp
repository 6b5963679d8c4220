// Exporting the result store: 1,000,000 generated records written as TXT,
// CSV and HTML (output rate), as XLSX (time and the export's peak memory),
// and 65,535 records plus the header line as XLS, the format's row limit.
//
//   bench_export [--records N] [--folder DIR]

#include "benchclock.h"
#include "common/formatsettings.h"
#include "export/exportwriters.h"
#include "export/spreadsheet.h"
#include "scan/datetext.h"
#include "common/filerecords.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include <time.h>

// The format settings the program keeps in its context; main sets the locale it measures with.
TFormatSettings AppFormatSettings = TFormatSettings::FromLocale(QLocale::c());

namespace {

// The empty first entry gives about one record in ten no kind text, so the writers also meet an
// empty cell.
const char* const Kinds[] = {"", "DOS", "EXE16", "EXE32", "EXE64", "DLL16", "DLL32", "DLL64", "VXD", "ROM"};
const char* const Exts[] = {"exe", "dll", "sys", "ocx", "cpl", "scr", "drv", "efi", "acm", "ax"};
// Names with spaces, and one with an ampersand and angle brackets, make the HTML writer meet
// characters that are special in its markup.
const char* const Folders[] = {"usr", "lib", "opt", "share", "wine", "drive_c", "Program Files", "system32",
                               "SysWOW64", "plugins", "Common Files", "bin", "Tools", "R&D <old>"};

// The seed is fixed and numbers are taken with a plain modulo, not a library distribution, so the
// same Count draws the same numbers on each run and timings can be compared. Adding, removing or
// reordering an rng() call changes the records that follow.
TFileRecords Generate(size_t Count)
{
  std::mt19937_64 rng(20240301);
  TFileRecords store;
  store.reserve(Count);
  const std::time_t from = 946684800;  // 2000-01-01
  for (size_t i = 0; i < Count; ++i) {
    QString folder = QStringLiteral("/home/user");
    // One to five folders below /home/user, so the tree exports get branches of uneven depth.
    const int depth = 1 + int(rng() % 5);
    for (int d = 0; d < depth; ++d) folder += u'/' + QString::fromUtf8(Folders[rng() % std::size(Folders)]);
    const QString ext = QString::fromLatin1(Exts[rng() % std::size(Exts)]);
    TMyRecord r;
    r.FName = QStringLiteral("module%1.").arg(i) + ext;
    r.FFullName = folder + u'/' + r.FName;
    r.FExtension = ext.toUpper();
    r.FBits = QString::fromLatin1(Kinds[rng() % std::size(Kinds)]);
    // The span is 25 years of 365 days, 788,400,000 seconds, so the latest date falls just before
    // 2024-12-25 UTC.
    r.FDate = DateTextOf(from + std::time_t(rng() % (25LL * 365 * 86400)), AppFormatSettings);
    // About one record in twenty gets -1 in place of a size; the others lie between 0 and
    // 99,999,999.
    r.FSize = (rng() % 20 == 0) ? -1 : qint64(rng() % 100000000);
    store.push_back(std::move(r));
  }
  return store;
}

// Kibibytes of a field of /proc/self/status ("VmRSS", "VmHWM").
long StatusKiB(const char* Field)
{
  std::ifstream status("/proc/self/status");
  // The one character skipped after Field is the colon, or the tab behind it when the caller's
  // text ends in the colon, as in "VmRSS:". strtol then passes over the padding and stops at the
  // unit.
  for (std::string line; std::getline(status, line);)
    if (line.rfind(Field, 0) == 0) return std::strtol(line.c_str() + std::strlen(Field) + 1, nullptr, 10);
  return -1;
}

// Starts a new peak-memory period: the high-water mark falls back to the current size.
void ResetPeak()
{
  // The temporary stream is destroyed at the end of this statement, which flushes and closes it,
  // so the kernel has the request before the function returns.
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Turns on the optional columns so that the formats are timed on the same content; Treeview is
// left for the caller to set.
TExportOptions AllColumns(TExportFormat Format)
{
  TExportOptions o;
  o.Format = Format;
  o.Bits = o.Extension = o.Date = o.Size = true;
  o.Title = QStringLiteral("ORMVALE - Dravinel");
  return o;
}

// Only words the result: a missed goal is printed and leaves the exit status at 0.
const char* Verdict(bool Met)
{
  return Met ? "met" : "MISSED";
}

}  // namespace

int main(int argc, char** argv)
{
  size_t count = 1000000;
  QString folder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
      count = size_t(std::strtoull(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
      folder = QString::fromLocal8Bit(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: bench_export [--records N] [--folder DIR]\n");
      return 2;
    }
  }
  // Must come before Generate, which formats the date texts with these settings.
  AppFormatSettings = TFormatSettings::FromLocale(QLocale(QStringLiteral("en_US")));
  // The folder and what is left in it go away when scratch is destroyed, which is why the XLS file
  // at the end is not removed by hand.
  QTemporaryDir scratch(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_export.XXXXXX")
                                         : folder + QStringLiteral("/bench_export.XXXXXX"));
  const TFileRecords store = Generate(count);
  QElapsedTimer timer;

  for (const auto& [format, name] : {std::pair{TExportFormat::Txt, "TXT"}, std::pair{TExportFormat::Csv, "CSV"},
                                     std::pair{TExportFormat::Html, "HTML"}}) {
    for (const bool tree : {false, true}) {
      TExportOptions options = AllColumns(format);
      options.Treeview = tree;
      const QString path = scratch.filePath(QStringLiteral("out"));
      timer.start();
      const double cpu = CpuSeconds();
      ExportToFile(store, options, path);
      const double seconds = double(timer.nsecsElapsed()) / 1e9;
      const double cpuSeconds = CpuSeconds() - cpu;
      // Megabytes here are millions of bytes: 250 MB written in 2 s is 125 MB/s and meets the
      // goal.
      const double mb = double(QFileInfo(path).size()) / 1e6;
      std::printf("%-4s %-4s %zu records: %6.1f MB in %6.3f s = %6.1f MB/s (goal >= 100 MB/s: %s); "
                  "cpu %6.3f s = %6.1f MB/s\n",
                  name, tree ? "tree" : "flat", count, mb, seconds, mb / seconds, Verdict(mb / seconds >= 100),
                  cpuSeconds, mb / cpuSeconds);
      // The next pass uses the same name, so it starts without an old file and the outputs do not
      // pile up on the disk.
      QFile::remove(path);
    }
  }

  {
    const QString path = scratch.filePath(QStringLiteral("out.xlsx"));
    const TExportOptions options = AllColumns(TExportFormat::Spreadsheet);
    // The store is already resident at this point. Subtracting this figure from the later peak
    // leaves the growth during the export, and the reset that follows keeps an earlier peak, such
    // as one from generating the records, out of it.
    const long before = StatusKiB("VmRSS:");
    ResetPeak();
    timer.start();
    const double cpu = CpuSeconds();
    ExportToFile(store, options, path);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double cpuSeconds = CpuSeconds() - cpu;
    const double peakMb = double(StatusKiB("VmHWM:") - before) / 1024;
    // The peak is in MiB and the goal in MB, hence the factor 1.048576: 190 MiB is 199.2 MB and
    // passes, 191 MiB is 200.3 MB and does not.
    std::printf("XLSX %zu records: %6.3f s (goal <= 20 s: %s; cpu %.3f s), peak memory of the export %.1f MiB "
                "(goal < 200 MB: %s), file %.1f MB\n",
                count, seconds, Verdict(seconds <= 20), cpuSeconds, peakMb, Verdict(peakMb * 1.048576 < 200),
                double(QFileInfo(path).size()) / 1e6);
    QFile::remove(path);
  }

  {
    const QString path = scratch.filePath(QStringLiteral("out.xls"));
    // An XLS sheet holds 65,536 rows and the header takes one. A smaller store is copied whole,
    // and the copy is made before the clock starts.
    const TFileRecords rows(store.begin(), store.begin() + std::min<size_t>(count, 65535));
    timer.start();
    const double cpu = CpuSeconds();
    ExportToFile(rows, AllColumns(TExportFormat::Spreadsheet), path);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("XLS  %zu records + header = %zu rows: %6.3f s (goal <= 2 s: %s; cpu %.3f s), file %.1f MB\n",
                rows.size(), rows.size() + 1, seconds, Verdict(seconds <= 2), CpuSeconds() - cpu,
                double(QFileInfo(path).size()) / 1e6);
  }
  return 0;
}
