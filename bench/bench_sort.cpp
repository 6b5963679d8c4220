// Sorting the result store: 1,000,000 generated records, the time of an
// ascending sort by each column (from a shuffled order each time), and the
// time of writing the date texts.
//
//   bench_sort [--records N]

#include "common/formatsettings.h"
#include "scan/datetext.h"
#include "common/filerecords.h"
#include "scan/recordsort.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <time.h>

// The format settings the program keeps in its context; main sets the locale it measures with.
TFormatSettings AppFormatSettings = TFormatSettings::FromLocale(QLocale::c());

namespace {

// Processor time of this thread: the figure to trust when other work shares the machine.
double CpuSeconds()
{
  struct timespec T;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}

const char* const Kinds[] = {"", "DOS", "EXE16", "EXE32", "EXE64", "DLL16", "DLL32", "DLL64", "VXD", "ROM"};
const char* const Exts[] = {"exe", "dll", "sys", "ocx", "cpl", "scr", "drv", "efi", "acm", "ax", "EXE", "DLL"};
const char* const Folders[] = {"usr", "lib", "opt", "share", "wine", "drive_c", "Program Files", "system32",
                               "SysWOW64", "x86_64-linux-gnu", "plugins", "Common Files", "bin", "Tools"};
const char* const Stems[] = {"setup", "kernel", "msvcr", "qt6core", "libfoo", "Update", "helper", "install",
                             "driver", "codec", "filter", "shell", "d3d", "vcruntime", "zlib", "App"};

TFileRecords Generate(size_t Count, std::mt19937_64& Rng)
{
  TFileRecords Store;
  Store.reserve(Count);
  const std::time_t From = 946684800;  // 2000-01-01
  const std::time_t Span = 25LL * 365 * 86400;
  for (size_t i = 0; i < Count; ++i) {
    QString Folder = QStringLiteral("/home/user");
    const int Depth = 1 + int(Rng() % 5);
    for (int d = 0; d < Depth; ++d)
      Folder += u'/' + QString::fromUtf8(Folders[Rng() % std::size(Folders)]);
    const QString Ext = QString::fromLatin1(Exts[Rng() % std::size(Exts)]);
    const QString Name = QString::fromLatin1(Stems[Rng() % std::size(Stems)]) + QString::number(Rng() % 1000) +
                         u'.' + Ext;
    TMyRecord R;
    R.FName = Name;
    R.FFullName = Folder + u'/' + Name;
    R.FExtension = Ext.toUpper();
    R.FBits = QString::fromLatin1(Kinds[Rng() % std::size(Kinds)]);
    // Files of one folder often share a day; most times differ.
    R.FDate = DateTextOf(From + std::time_t(Rng() % Span), AppFormatSettings);
    R.FSize = (Rng() % 20 == 0) ? -1 : qint64(Rng() % 100000000);
    Store.push_back(std::move(R));
  }
  return Store;
}

}  // namespace

int main(int argc, char** argv)
{
  size_t Count = 1000000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
      Count = size_t(std::strtoull(argv[++i], nullptr, 10));
    } else {
      std::fprintf(stderr, "usage: bench_sort [--records N]\n");
      return 2;
    }
  }

  AppFormatSettings = TFormatSettings::FromLocale(QLocale(QStringLiteral("en_US")));
  std::mt19937_64 Rng(20240229);

  QElapsedTimer Timer;
  Timer.start();
  TFileRecords Store = Generate(Count, Rng);
  std::printf("generate   %zu records                 %8.3f s\n", Count, double(Timer.nsecsElapsed()) / 1e9);

  // The scanner's cost per file: writing a date text.
  {
    const size_t Writes = std::min<size_t>(Count, 100000);
    std::vector<std::time_t> Times(Writes);
    for (std::time_t& T : Times)
      T = 946684800 + std::time_t(Rng() % (25LL * 365 * 86400));
    Timer.start();
    size_t Length = 0;
    for (std::time_t T : Times)
      Length += size_t(DateTextOf(T, AppFormatSettings).size());
    std::printf("DateTextOf x %zu (distinct minutes)  %8.3f s  (%zu chars)\n", Writes,
                double(Timer.nsecsElapsed()) / 1e9, Length);
  }

  const char* const Columns[] = {"0 Filename", "1 Bits", "2 Extension", "3 Date Modified", "4 Size (bytes)"};
  for (int Column = 0; Column < 5; ++Column) {
    std::shuffle(Store.begin(), Store.end(), Rng);
    Timer.start();
    const double Cpu = CpuSeconds();
    SortRecords(Store, Column, false, AppFormatSettings);
    std::printf("sort       %-16s ascending   %8.3f s  (cpu %.3f s)\n", Columns[Column],
                double(Timer.nsecsElapsed()) / 1e9, CpuSeconds() - Cpu);
  }
  return 0;
}
