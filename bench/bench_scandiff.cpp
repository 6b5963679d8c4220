// bench_scandiff: dravinel-scan --diff of two saved scans of 100,000 records
// each (goal: under 2 s and under 100 MB), and --hash over a tree of real
// modules against sha256sum on the same files (goal: at least 0.8 of its
// throughput).
//
//   bench_scandiff --scanner PATH --folder WORK [--records N] [--modules DIR]

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Status stays -1 when the child could not be started or waited for, or was ended by a signal; 127
// means that the program could not be executed.
struct TRunResult {
  int Status = -1;
  double Seconds = 0;
  long MaxRssKb = 0;
};

// Runs Program with Args, its standard output to OutPath; wall time and peak memory.
TRunResult Run(const QByteArray& Program, const QList<QByteArray>& Args, const char* OutPath)
{
  // The pointers lead into the buffers of Program and Args, which outlive the call. The list is
  // built before the fork, so the child has nothing left to allocate.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(Program.constData()));
  for (const QByteArray& a : Args) argv.push_back(const_cast<char*>(a.constData()));
  argv.push_back(nullptr);
  QElapsedTimer clock;
  clock.start();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(OutPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Only standard output is redirected; error messages of the child still reach the terminal.
    if (fd >= 0) ::dup2(fd, 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  TRunResult r;
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child. getrusage for children would give the largest peak
  // of those waited for so far, so an earlier run could hide a later, smaller one.
  if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux counts this in KiB, so main divides by 1024.
    r.MaxRssKb = usage.ru_maxrss;
  }
  // The time includes starting the process as well as its work.
  r.Seconds = double(clock.nsecsElapsed()) / 1e9;
  return r;
}

// Hashes the decimal text of I, so equal numbers give equal digests and no module content is
// needed.
QByteArray Hex(int I, QCryptographicHash::Algorithm A)
{
  return QCryptographicHash::hash(QByteArray::number(I), A).toHex();
}

// One record as --format json --details --versions --hash writes it.
QByteArray Record(int I, bool NewSide)
{
  int content = I;
  QByteArray rel = "folder" + QByteArray::number(I % 500) + "/module" + QByteArray::number(I) + ".dll";
  QByteArray machine = "x64", version = "10.0." + QByteArray::number(I % 7000) + ".1";
  // The remainders differ, so a record gets at most one kind of change, and each kind touches one
  // record in a hundred: 1,000 of 100,000. Remainder 6 is taken by WriteSide for removals; a new
  // kind needs a free one.
  if (NewSide) {
    if (I % 100 == 1) machine = "x86";           // rebuilt
    if (I % 100 == 2) version = "9.0.0.0";       // went down
    // Lower than the old side's versions, which all begin with 10.
    if (I % 100 == 3) content = -I;              // changed bytes
    if (I % 100 == 4) rel = "moved/" + rel;      // moved, same bytes
    // content keeps its value here, so the digest still matches the old record while the path does
    // not.
    if (I % 100 == 5) rel = rel.toUpper();       // case-only rename
  }
  return "{\"path\":\"/srv/release/" + rel + "\",\"relpath\":\"" + rel +
         "\",\"kind\":\"DLL64\",\"extension\":\"DLL\",\"modified\":\"2026-05-01T13:45:10+02:00\",\"size\":" +
         QByteArray::number(100000 + I) + ",\"machine\":\"" + machine +
         "\",\"subsystem\":\"gui\",\"dotnet\":null,\"file_version\":\"" + version + "\",\"product_version\":\"" +
         version + "\",\"company\":\"Example Company\",\"description\":\"Module number " + QByteArray::number(I) +
         "\",\"product\":\"Example\",\"sha256\":\"" + Hex(content, QCryptographicHash::Sha256) + "\",\"imphash\":\"" +
         Hex(I % 300, QCryptographicHash::Md5) + "\"}\n";
}

// The new side leaves out one record in a hundred and appends as many new ones, so 100,000 records
// stay 100,000.
bool WriteSide(const QString& Path, int Records, bool NewSide)
{
  QFile f(Path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray block;
  for (int i = 0; i < Records; ++i) {
    if (NewSide && i % 100 == 6) continue;  // removed
    block += Record(i, NewSide);
    // Written out in pieces of about 1 MiB, so the whole scan is never held in memory.
    if (block.size() > (1 << 20)) {
      f.write(block);
      block.clear();
    }
  }
  // Numbering goes on from Records, so these paths do not occur on the old side. With fewer than
  // 100 records the division gives 0 and nothing is added.
  if (NewSide)
    for (int i = 0; i < Records / 100; ++i) block += Record(Records + i, true);  // added
  return f.write(block) == block.size() && f.flush();
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  // Gives the word after Name, or Default when Name is absent or is the last argument.
  auto value = [&args](const char* Name, const QString& Default) {
    const qsizetype i = args.indexOf(QString::fromLatin1(Name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : Default;
  };
  const QByteArray scanner = value("--scanner", QString()).toLocal8Bit();
  const QString work = value("--folder", QString());
  const int records = value("--records", QStringLiteral("100000")).toInt();
  const QString modules = value("--modules", QStringLiteral("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"));
  if (scanner.isEmpty() || work.isEmpty()) {
    std::fprintf(stderr, "usage: bench_scandiff --scanner PATH --folder WORK [--records N] [--modules DIR]\n");
    return 2;
  }
  // Becomes 1 when a scanner run fails; a missed goal is only printed.
  int status = 0;

  const QString oldPath = work + "/old.jsonl", newPath = work + "/new.jsonl";
  if (!WriteSide(oldPath, records, false) || !WriteSide(newPath, records, true)) {
    std::fprintf(stderr, "cannot write the saved scans in %s\n", qPrintable(work));
    return 2;
  }
  const QByteArray out = (work + "/changes.jsonl").toLocal8Bit();
  const TRunResult diff = Run(scanner, {"--diff", oldPath.toLocal8Bit(), newPath.toLocal8Bit(), "--format", "json"},
                              out.constData());
  std::printf("  --diff of two %d-record scans: %.3f s, peak %.1f MB (goals: < 2 s, < 100 MB)%s\n", records,
              diff.Seconds, double(diff.MaxRssKb) / 1024.0, diff.Status == 0 ? "" : "  FAILED");
  if (diff.Status != 0) status = 1;

  // Without modules the hash half is left out, and the result of the diff still decides the exit
  // status.
  if (!QFile::exists(modules)) {
    std::printf("  --hash: skipped, %s is missing (Debian package libwine)\n", qPrintable(modules));
    return status;
  }
  QList<QByteArray> files;
  qint64 bytes = 0;
  for (QDirIterator it(modules, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    it.next();
    files << QFile::encodeName(it.filePath());
    bytes += it.fileInfo().size();
  }
  // Both read the files once beforehand, so both run on a warm cache.
  Run("/usr/bin/sha256sum", files, "/dev/null");
  const TRunResult sums = Run("/usr/bin/sha256sum", files, "/dev/null");
  // One job, because sha256sum also works through its files one after another; with more, the
  // ratio would measure parallelism rather than hashing speed.
  const TRunResult hash = Run(scanner, {"--hash", "--jobs", "1", "--filter", "*", "--format", "json",
                                        QFile::encodeName(modules)}, "/dev/null");
  const double mb = double(bytes) / 1e6;
  // Both runs cover the same bytes, so the ratio of throughputs is the inverse ratio of times: 8 s
  // for sha256sum against 10 s for the scanner gives 0.80.
  std::printf("  --hash over %lld files, %.1f MB: %.3f s (%.0f MB/s); sha256sum %.3f s (%.0f MB/s); "
              "ratio %.2f (goal >= 0.80)%s\n",
              static_cast<long long>(files.size()), mb, hash.Seconds, mb / hash.Seconds, sums.Seconds,
              mb / sums.Seconds, sums.Seconds / hash.Seconds, hash.Status == 0 ? "" : "  FAILED");
  if (hash.Status != 0) status = 1;
  return status;
}
