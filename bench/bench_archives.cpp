// Looking inside archives against the tools that read them whole:
//   (a) dravinel-scan --archives --details on a zip of about a gigabyte of
//       real modules, against bsdtar -xOf of the same zip to /dev/null: only
//       the members' headers are decompressed (goal: under 0.2 of its time);
//   (b) the same on a solid 7z of modules, against 7z t, which decompresses
//       every block once as the scan must (goal: at most 1.1 of its time).
// The inputs are made here from Wine's modules with zip and 7z.
//
//   bench_archives --scanner PATH --work DIR [--modules DIR] [--megabytes N]

#include "benchclock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {

// Runs Program to its end with its output dropped; the wall-clock seconds, or -1 when it failed.
double TimedRun(const QString& Program, const QStringList& Args, const QString& Cwd = QString())
{
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  if (!Cwd.isEmpty()) p.setWorkingDirectory(Cwd);
  QElapsedTimer clock;
  clock.start();
  p.start(Program, Args);
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
  return double(clock.nsecsElapsed()) / 1e9;
}

// The best of Runs runs (the machine may be busy with other work).
double Best(int Runs, const QString& Program, const QStringList& Args)
{
  double best = -1;
  for (int i = 0; i < Runs; ++i) {
    const double t = TimedRun(Program, Args);
    if (t < 0) return -1;
    if (best < 0 || t < best) best = t;
  }
  return best;
}

// Fills Dir with hard links to the modules of Modules, in as many numbered
// copies as make up Bytes; returns the bytes linked.
qint64 LinkModules(const QString& Modules, const QString& Dir, qint64 Bytes)
{
  QStringList files;
  qint64 setBytes = 0;
  QDirIterator it(Modules, {"*.dll", "*.exe"}, QDir::Files);
  while (it.hasNext()) {
    it.next();
    files << it.filePath();
    setBytes += it.fileInfo().size();
  }
  if (files.isEmpty()) return 0;
  qint64 total = 0;
  for (int copy = 0; total < Bytes; ++copy) {
    const QString sub = Dir + QStringLiteral("/%1").arg(copy);
    QDir().mkpath(sub);
    for (const QString& f : files) {
      const QString to = sub + u'/' + QFileInfo(f).fileName();
      if (::link(QFile::encodeName(f).constData(), QFile::encodeName(to).constData()) != 0) QFile::copy(f, to);
      total += QFileInfo(f).size();
      if (total >= Bytes) break;
    }
  }
  return total;
}

void Compare(const char* Label, double Scan, double Tool, const char* ToolName, double Goal, const char* GoalText)
{
  if (Scan < 0 || Tool < 0) {
    std::printf("  %-44s failed\n", Label);
    return;
  }
  std::printf("  %-44s %7.3f s   %s %7.3f s   ratio %.3f (goal %s %.2f)\n", Label, Scan, ToolName, Tool, Scan / Tool,
              GoalText, Goal);
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption scannerOpt("scanner", "dravinel-scan", "PATH");
  const QCommandLineOption workOpt("work", "a folder for the inputs", "DIR");
  const QCommandLineOption modulesOpt("modules", "modules to pack", "DIR",
                                      "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows");
  const QCommandLineOption sizeOpt("megabytes", "bytes of modules in the zip, in MB", "N", "1000");
  parser.addOptions({scannerOpt, workOpt, modulesOpt, sizeOpt});
  parser.process(app);
  const QString scanner = parser.value(scannerOpt);
  const QString work = parser.value(workOpt);
  if (scanner.isEmpty() || work.isEmpty()) parser.showHelp(2);
  for (const char* tool : {"zip", "bsdtar", "7z"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      std::printf("  skipped: %s is not installed\n", tool);
      return 0;
    }
  if (!QDir(parser.value(modulesOpt)).exists()) {
    std::printf("  skipped: %s is missing (Debian package libwine)\n", qPrintable(parser.value(modulesOpt)));
    return 0;
  }

  // (a) A zip of about N MB of modules.
  const QString zipTree = work + "/zip-tree";
  const qint64 zipBytes = LinkModules(parser.value(modulesOpt), zipTree, parser.value(sizeOpt).toLongLong() * 1000000);
  const QString zipDir = work + "/zip";
  QDir().mkpath(zipDir);
  std::printf("  making a zip of %.0f MB of modules...\n", double(zipBytes) / 1e6);
  std::fflush(stdout);
  if (TimedRun("zip", {"-q", "-r", "-1", zipDir + "/modules.zip", "."}, zipTree) < 0) {
    std::printf("  zip failed\n");
    return 1;
  }
  QDir(zipTree).removeRecursively();
  const QStringList scanArgs{"--archives", "--details", "--filter", "*", "--no-subfolders"};
  Compare("(a) scan of a zip vs bsdtar -xOf", Best(3, scanner, scanArgs + QStringList{zipDir}),
          Best(3, "sh", {"-c", "bsdtar -xOf \"$0\" > /dev/null", zipDir + "/modules.zip"}), "bsdtar", 0.2, "<");

  // (b) A solid 7z of a fifth of that.
  const QString solidTree = work + "/7z-tree";
  LinkModules(parser.value(modulesOpt), solidTree, parser.value(sizeOpt).toLongLong() * 200000);
  const QString solidDir = work + "/7z";
  QDir().mkpath(solidDir);
  std::printf("  making a solid 7z...\n");
  std::fflush(stdout);
  if (TimedRun("7z", {"a", "-bd", "-ms=on", "-mx=3", solidDir + "/modules.7z", "."}, solidTree) < 0) {
    std::printf("  7z failed\n");
    return 1;
  }
  QDir(solidTree).removeRecursively();
  Compare("(b) scan of a solid 7z vs 7z t", Best(3, scanner, scanArgs + QStringList{solidDir}),
          Best(3, "7z", {"t", "-bd", solidDir + "/modules.7z"}), "7z t", 1.1, "<=");
  return 0;
}
