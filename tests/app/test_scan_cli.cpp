#include "scan/filerecords.h"
#include "support/pefixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TRun {
  int ExitCode = -1;
  QByteArray Out;
  QByteArray Err;
};

TRun RunScanner(const QStringList& Args)
{
  QProcess p;
  p.start(QStringLiteral(DRAVINEL_SCAN_PATH), Args);
  TRun r;
  if (!p.waitForFinished(120000)) return r;
  r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.Out = p.readAllStandardOutput();
  r.Err = p.readAllStandardError();
  return r;
}

QList<QByteArray> Lines(const QByteArray& Out)
{
  QList<QByteArray> l = Out.split('\n');
  if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return l;
}

}  // namespace

class TestScanCli : public QObject {
  Q_OBJECT

  QTemporaryDir FTmp;
  QByteArray FDir;

private slots:
  void initTestCase()
  {
    AppFormatSettings = TFormatSettings::FromLocale(QLocale::system());
    FDir = QFile::encodeName(FTmp.filePath("cli"));
    QVERIFY(QDir().mkpath(QFile::decodeName(FDir) + "/sub"));
    WriteBytes(FDir + "/a.exe", Pe32Image(false));
    WriteBytes(FDir + "/b.txt", "text");
    WriteBytes(FDir + "/sub/c.dll", Pe32Image(true));
    WriteBytes(FDir + "/n\xff.exe", "");  // a name that is not UTF-8
  }

  void cleanupTestCase() { ::unlink(FDir + "/n\xff.exe"); }  // a name the temporary folder cannot remove

  void listsRecords_data()
  {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<QByteArray>>("expected");  // relative path, kind, extension, size
    QTest::newRow("defaults") << QStringList{}
                              << QList<QByteArray>{"a.exe\tEXE32\tEXE\t512", "n\xff.exe\t\tEXE\t0",
                                                   "sub/c.dll\tDLL32\tDLL\t512"};
    QTest::newRow("no sizes") << QStringList{"--no-size"}
                              << QList<QByteArray>{"a.exe\tEXE32\tEXE\t-1", "n\xff.exe\t\tEXE\t-1",
                                                   "sub/c.dll\tDLL32\tDLL\t-1"};
    QTest::newRow("no subfolders") << QStringList{"--no-subfolders"}
                                   << QList<QByteArray>{"a.exe\tEXE32\tEXE\t512", "n\xff.exe\t\tEXE\t0"};
    QTest::newRow("mask in any case") << QStringList{"--filter", "*.DLL"}
                                      << QList<QByteArray>{"sub/c.dll\tDLL32\tDLL\t512"};
    QTest::newRow("case-sensitive substring") << QStringList{"--case-sensitive", "--filter", ".txt"}
                                              << QList<QByteArray>{"b.txt\t\tTXT\t4"};
    QTest::newRow("case-sensitive, other case") << QStringList{"--case-sensitive", "--filter", ".EXE"}
                                                << QList<QByteArray>{};
  }

  void listsRecords()
  {
    QFETCH(QStringList, options);
    QFETCH(QList<QByteArray>, expected);
    const TRun r = RunScanner(options << QFile::decodeName(FDir));
    QCOMPARE(r.ExitCode, 0);
    QCOMPARE(r.Err, QByteArray());

    QList<QByteArray> got;
    for (const QByteArray& line : Lines(r.Out)) {
      const QList<QByteArray> f = line.split('\t');
      QCOMPARE(f.size(), 5);
      QVERIFY2(f[0].startsWith(FDir + "/"), line.constData());
      struct stat st;
      QCOMPARE(::stat(f[0].constData(), &st), 0);
      QCOMPARE(QString::fromUtf8(f[3]), DateTextOf(st.st_mtime));
      got << f[0].mid(FDir.size() + 1) + "\t" + f[1] + "\t" + f[2] + "\t" + f[4];
    }
    std::sort(got.begin(), got.end());
    QCOMPARE(got, expected);
  }

  void missingFolder()
  {
    const TRun r = RunScanner({QFile::decodeName(FDir) + "/absent"});
    QCOMPARE(r.ExitCode, 2);
    QVERIFY2(r.Err.contains("Directory not found") && r.Err.contains("/absent"), r.Err.constData());
    QCOMPARE(r.Out, QByteArray());
  }

  void invalidMaskPrintsEarlierRecords()
  {
    const QByteArray dir = QFile::encodeName(FTmp.filePath("mask"));
    QVERIFY(QDir().mkpath(QFile::decodeName(dir)));
    for (const char* n : {"1.exe", "x.dat", "2.exe", "3.exe"}) WriteBytes(dir + "/" + n, "");

    QList<QByteArray> before;
    DIR* d = ::opendir(dir.constData());
    QVERIFY(d);
    while (const dirent* e = ::readdir(d)) {
      const QByteArray n(e->d_name);
      if (n == "x.dat") break;
      if (n != "." && n != "..") before << dir + "/" + n;
    }
    ::closedir(d);

    const TRun r = RunScanner({"--filter", "*.exe;[abc", QFile::decodeName(dir)});
    QCOMPARE(r.ExitCode, 2);
    QVERIFY2(r.Err.startsWith("'[abc' is an invalid mask at ("), r.Err.constData());
    QList<QByteArray> printed;
    for (const QByteArray& line : Lines(r.Out)) printed << line.split('\t').first();
    QCOMPARE(printed, before);
  }

  void helpExplains()
  {
    const TRun r = RunScanner({"--help"});
    QCOMPARE(r.ExitCode, 0);
    for (const char* word : {"--filter", "--case-sensitive", "--no-subfolders", "--no-size", "FOLDER"})
      QVERIFY2(r.Out.contains(word), word);
  }
};

QTEST_GUILESS_MAIN(TestScanCli)
#include "test_scan_cli.moc"
