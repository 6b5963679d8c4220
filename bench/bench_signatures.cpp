// Signature throughput: dravinel-scan --signatures over a tree of signed
// modules against sha256sum over the same files, both with a warm page cache
// (each runs once before it is timed). The ratio is the scanner's throughput
// over sha256sum's, from one timed run of each.
//
//   bench_signatures --scanner PATH [--copies N (default 40)]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Signed modules of Debian's packages, whichever are installed.
const char* const SignedModules[] = {
    "/usr/lib/shim/shimx64.efi.signed",
    "/usr/lib/grub/x86_64-efi-signed/grubx64.efi.signed",
    "/usr/lib/grub/x86_64-efi-signed/gcdx64.efi.signed",
    "/usr/lib/grub/x86_64-efi-signed/grubnetx64.efi.signed",
};

// Runs Program with Args to its end, output dropped; the seconds it took, or -1.
double Timed(const QString& Program, const QStringList& Args)
{
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  p.start(Program, Args);
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
  return double(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  QString scanner;
  int copies = 40;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == u"--scanner") scanner = args[++i];
    else if (args[i] == u"--copies") copies = args[++i].toInt();
  }
  if (scanner.isEmpty() || copies < 1) {
    std::fprintf(stderr, "usage: bench_signatures --scanner PATH [--copies N]\n");
    return 2;
  }
  QTemporaryDir tmp;
  QStringList files;
  qint64 bytes = 0;
  for (int c = 0; c < copies; ++c) {
    const QString folder = tmp.filePath(QStringLiteral("d%1").arg(c % 8));
    QDir().mkpath(folder);
    for (const char* m : SignedModules) {
      if (!QFile::exists(QString::fromLatin1(m))) continue;
      const QString to = folder + QStringLiteral("/m%1-%2.efi").arg(c).arg(files.size());
      if (!QFile::copy(QString::fromLatin1(m), to)) return 1;
      files << to;
      bytes += QFile(to).size();
    }
  }
  if (files.isEmpty()) {
    std::printf("  no signed module is installed: skipped\n");
    return 0;
  }
  const QStringList scanArgs{"--signatures", "--format", "json", "--filter", "*.efi", tmp.path()};
  Timed("sha256sum", files);
  Timed(scanner, scanArgs);
  const double hash = Timed("sha256sum", files);
  const double scan = Timed(scanner, scanArgs);
  if (hash <= 0 || scan <= 0) {
    std::fprintf(stderr, "bench_signatures: a run failed\n");
    return 1;
  }
  const double mb = double(bytes) / 1e6;
  std::printf("  %lld signed modules, %.1f MB\n", qlonglong(files.size()), mb);
  std::printf("  sha256sum                    %7.3f s  %8.1f MB/s\n", hash, mb / hash);
  std::printf("  dravinel-scan --signatures   %7.3f s  %8.1f MB/s\n", scan, mb / scan);
  std::printf("  throughput ratio: %.2f (goal >= 0.80)\n", hash / scan);
  return 0;
}
