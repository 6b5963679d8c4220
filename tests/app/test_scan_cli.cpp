/*
 * Runs the scanner as a child process on small folders of generated PE images and checks its exit
 * code, standard output and standard error. RunScanner starts it, and whatever it prints as JSON
 * is also checked against the schema, with the findings collected in a shared buffer that cleanup
 * empties and judges after each test. The folder FDir, made by initTestCase, serves the plain
 * listing tests; other tests build their own folders under FTmp, and some of these are reused by
 * later data rows. Expected dates come from stat and the same locale settings that the scanner
 * uses. Where possible, python3 serves as an independent reader of the results.
 */
#include "common/formatsettings.h"
#include "scan/datetext.h"
#include "common/filerecords.h"
#include "support/jsonschema.h"
#include "support/processrun.h"
#include "support/pefixture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

#include <algorithm>
#include <utility>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// The format settings the program keeps in its context; each test sets the locale it needs.
TFormatSettings AppFormatSettings = TFormatSettings::FromLocale(QLocale::c());

namespace {

// What the published schema said of the JSON Lines the scanner wrote during
// the current test function (checked after each one).
QByteArray SchemaFindings;

// Tz sets the child's time zone. AsNobody matters only when the tests run as root; an ordinary
// user already meets the permission errors these tests need.
TRun RunScanner(const QStringList& Args, const QString& Tz = QString(), bool AsNobody = false)
{
  QProcess p;
  // The superuser reads every folder: an unreadable one needs an ordinary user.
  if (AsNobody && ::geteuid() == 0)
    p.setChildProcessModifier([] {
      // The group is dropped first, since after giving up user 0 the process could no longer
      // change it. If either call fails, the child exits with 99 rather than scanning as root and
      // seeing everything.
      if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(99);
    });
  if (!Tz.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is kept, so the locale stays the one the expected dates are
    // written in.
    env.insert(QStringLiteral("TZ"), Tz);
    p.setProcessEnvironment(env);
  }
  const TRun r = RunProcess(p, QStringLiteral(DRAVINEL_SCAN_PATH), Args);
  // Output that starts with a brace is taken for JSON Lines. Findings are appended, so a test that
  // runs the scanner several times loses none of them. Output sent to a file with -o is not seen
  // here.
  if (r.Out.startsWith('{')) SchemaFindings += SchemaErrors(r.Out, QStringLiteral(DRAVINEL_SCHEMA_PATH));
  return r;
}

}  // namespace

// Qt Test runs initTestCase first, then the slots in the order of their declaration, with cleanup
// after each test and each data row.
class TestScanCli : public QObject {
  Q_OBJECT

  QTemporaryDir FTmp;
  // Kept as raw bytes because one name in it is not valid UTF-8. It is decoded only where it
  // becomes a process argument.
  QByteArray FDir;

private slots:
  // Every JSON line a test had the scanner write keeps to the published schema.
  void cleanup()
  {
    // The buffer is emptied before the check, because a failing QVERIFY2 returns at once and would
    // leave the findings to be blamed on the next test.
    const QByteArray findings = std::exchange(SchemaFindings, QByteArray());
    QVERIFY2(findings.isEmpty(), findings.constData());
  }

  void initTestCase()
  {
    // The scanner writes dates in the system locale, so the expected texts must be made with the
    // same settings. The global starts out with the C locale.
    AppFormatSettings = TFormatSettings::FromLocale(QLocale::system());
    FDir = QFile::encodeName(FTmp.filePath("cli"));
    QVERIFY(QDir().mkpath(QFile::decodeName(FDir) + "/sub"));
    WriteBytes(FDir + "/a.exe", Pe32Image(false));
    WriteBytes(FDir + "/b.txt", "text");
    WriteBytes(FDir + "/sub/c.dll", Pe32Image(true));
    // An empty file: it passes the default filter by its extension, but has no kind.
    WriteBytes(FDir + "/n\xff.exe", "");  // a name that is not UTF-8
  }

  void cleanupTestCase()  // names the temporary folder cannot remove
  {
    ::unlink(FDir + "/n\xff.exe");
    ::unlink(QFile::encodeName(FTmp.filePath("json")) + "/q\"\x01\xff.txt");
  }

  void listsRecords_data()
  {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<QByteArray>>("expected");  // relative path, kind, extension, size
    // The default filter takes programs and libraries and leaves out b.txt. The empty field after
    // the name with FF is its missing kind.
    QTest::newRow("defaults") << QStringList{}
                              << QList<QByteArray>{"a.exe\tEXE32\tEXE\t512", "n\xff.exe\t\tEXE\t0",
                                                   "sub/c.dll\tDLL32\tDLL\t512"};
    // Without sizes the column stays in place and holds -1, so the number of fields does not
    // change.
    QTest::newRow("no sizes") << QStringList{"--no-size"}
                              << QList<QByteArray>{"a.exe\tEXE32\tEXE\t-1", "n\xff.exe\t\tEXE\t-1",
                                                   "sub/c.dll\tDLL32\tDLL\t-1"};
    QTest::newRow("no subfolders") << QStringList{"--no-subfolders"}
                                   << QList<QByteArray>{"a.exe\tEXE32\tEXE\t512", "n\xff.exe\t\tEXE\t0"};
    QTest::newRow("mask in any case") << QStringList{"--filter", "*.DLL"}
                                      << QList<QByteArray>{"sub/c.dll\tDLL32\tDLL\t512"};
    // With --case-sensitive the filter is a plain piece of the name and not a mask: ".txt" matches
    // without a star, and ".EXE" in the next row does not match a.exe.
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
      // The default form has five fields: path, kind, extension, date and size.
      QCOMPARE(f.size(), 5);
      QVERIFY2(f[0].startsWith(FDir + "/"), line.constData());
      struct stat st;
      QCOMPARE(::stat(f[0].constData(), &st), 0);
      // The date depends on when the test ran, so it is checked here against the file's own time
      // and left out of the compared text below.
      QCOMPARE(QString::fromUtf8(f[3]), DateTextOf(st.st_mtime, AppFormatSettings));
      got << f[0].mid(FDir.size() + 1) + "\t" + f[1] + "\t" + f[2] + "\t" + f[4];
    }
    // The scanner's order follows the folder's, which differs between file systems.
    std::sort(got.begin(), got.end());
    QCOMPARE(got, expected);
  }

  void missingFolder()
  {
    const TRun r = RunScanner({QFile::decodeName(FDir) + "/absent"});
    // A folder that does not exist is an error even without --expect, with nothing on standard
    // output.
    QCOMPARE(r.ExitCode, 2);
    QVERIFY2(r.Err.contains("Directory not found") && r.Err.contains("/absent"), r.Err.constData());
    QCOMPARE(r.Out, QByteArray());
  }

  void invalidMaskPrintsEarlierRecords()
  {
    const QByteArray dir = QFile::encodeName(FTmp.filePath("mask"));
    QVERIFY(QDir().mkpath(QFile::decodeName(dir)));
    // Each .exe name is accepted by the first mask, so the broken second mask is tried only when
    // x.dat comes up.
    for (const char* n : {"1.exe", "x.dat", "2.exe", "3.exe"}) WriteBytes(dir + "/" + n, "");

    QList<QByteArray> before;
    // The test reads the folder itself to learn the order in which the scanner will meet the
    // files, which the file system decides. If x.dat happens to be first, the expected list is
    // empty.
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
    // Compared without sorting: the records printed before the error must be exactly those, in
    // that order.
    QCOMPARE(printed, before);
  }

  void helpExplains()
  {
    const TRun r = RunScanner({"--help"});
    QCOMPARE(r.ExitCode, 0);
    // Each word must appear literally in the help, including the escapes used in the output and
    // the machine names that cannot be guessed.
    for (const char* word : {"--filter", "--case-sensitive", "--no-subfolders", "--no-size", "FOLDER", "--format",
                             "--columns", "--no-headers", "--tree", "--output", "--details", "--kind", "--machine",
                             "--expect", "\\udcXX", "\\t, \\r and \\n", "Exit codes", "x86-chpe",
                             "readytorun-linux", "readytorun-macos", "readytorun-freebsd", "readytorun-netbsd",
                             "readytorun-sunos"})
      QVERIFY2(r.Out.contains(word), word);
  }

  // The default form writes one line per file, whatever the name holds.
  void defaultFormEscapesPaths()
  {
    const QByteArray dir = QFile::encodeName(FTmp.filePath("esc"));
    QVERIFY(QDir().mkpath(QFile::decodeName(dir)));
    // The names hold the tab, line feed, carriage return and backslash, each of which would break
    // a line or make an escape ambiguous.
    const QList<QByteArray> names{"t\tab.exe", "n\nl.exe", "b\\s.exe", "c\rr.exe", "plain.exe"};
    for (const QByteArray& n : names) WriteBytes(dir + "/" + n, "");
    const TRun r = RunScanner({"--columns", "name", QFile::decodeName(dir)});
    QCOMPARE(r.ExitCode, 0);
    QList<QByteArray> got = Lines(r.Out);
    std::sort(got.begin(), got.end());
    // In the output itself a tab becomes the two characters \t, and a single backslash is doubled,
    // so the original name can be recovered.
    QList<QByteArray> expected{dir + "/b\\\\s.exe", dir + "/c\\rr.exe", dir + "/n\\nl.exe", dir + "/plain.exe",
                               dir + "/t\\tab.exe"};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(got, expected);
  }

  void usageErrors_data()
  {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("unknown format") << QStringList{"--format", "pdf"} << QByteArray("Unknown format 'pdf'");
    QTest::newRow("unknown column") << QStringList{"--columns", "name,owner"} << QByteArray("Unknown column 'owner'");
    QTest::newRow("unknown kind") << QStringList{"--kind", "EXE128"} << QByteArray("Unknown kind 'EXE128'");
    QTest::newRow("unknown machine") << QStringList{"--machine", "sparc"} << QByteArray("Unknown machine 'sparc'");
    QTest::newRow("unknown rule") << QStringList{"--expect", "size=1"} << QByteArray("Unknown rule 'size=1'");
    QTest::newRow("rule without list") << QStringList{"--expect", "kind="} << QByteArray("An empty kind list");
    // A workbook is binary and is refused on standard output before anything is scanned.
    QTest::newRow("workbook to stdout") << QStringList{"--format", "xlsx"} << QByteArray("The xlsx form needs -o FILE.");
    QTest::newRow("columns in json") << QStringList{"--format", "json", "--columns", "name"}
                                     << QByteArray("--columns does not apply to json");
    QTest::newRow("tree in tsv") << QStringList{"--tree"} << QByteArray("--tree applies to");
  }

  void usageErrors()
  {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, message);
    const TRun r = RunScanner(options << QFile::decodeName(FDir));
    // Each case must fail with the usage code and print no record, so a script cannot take partial
    // output for a result.
    QCOMPARE(r.ExitCode, 2);
    QVERIFY2(r.Err.startsWith(message), r.Err.constData());
    QCOMPARE(r.Out, QByteArray());
  }

  // The export forms through the shared writers, columns in their fixed order.
  void forms_data()
  {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");  // %P stands for the path, %D for the date text
    // The export forms begin with a UTF-8 byte order mark, end lines with CR LF and have a header
    // row. The tab-separated default form further down has none of these.
    QTest::newRow("txt, default columns")
        << QStringList{"--format", "txt"}
        << QByteArray("\xEF\xBB\xBFName\tBits\tExtension\tDate\tSize\r\n%P\tEXE32\tEXE\t%D\t1536\r\n");
    // The columns are asked for as size,name but come out as name,size: the option chooses the
    // columns and does not order them.
    QTest::newRow("csv, columns in any order, no headers")
        << QStringList{"--format", "csv", "--columns", "size,name", "--no-headers"} << QByteArray("\xEF\xBB\xBF%P,1536\r\n");
    // The form's name is accepted in upper case too, and columns that need --details can be named
    // without it.
    QTest::newRow("txt, details columns")
        << QStringList{"--format", "TXT", "--columns", "dotnet,name,machine"}
        << QByteArray("\xEF\xBB\xBFName\tMachine\tDotnet\r\n%P\tx86\tanycpu\r\n");
    QTest::newRow("csv, --details adds its columns")
        << QStringList{"--format", "csv", "--details"}
        << QByteArray("\xEF\xBB\xBFName,Bits,Extension,Date,Size,Machine,Subsystem,Dotnet\r\n"
                      "%P,EXE32,EXE,%D,1536,x86,console,anycpu\r\n");
    QTest::newRow("html, one column")
        << QStringList{"--format", "html", "--columns", "bits", "--no-headers"}
        << QByteArray("<table>\r\n<tr><td>EXE32</td></tr>\r\n</table>\r\n");
    QTest::newRow("tsv, chosen columns") << QStringList{"--columns", "size,bits,subsystem"}
                                         << QByteArray("EXE32\t1536\tconsole\n");
    // --details appends its three columns after the size, which is -1 here because of --no-size.
    QTest::newRow("tsv with details") << QStringList{"--details", "--no-size"}
                                      << QByteArray("%P\tEXE32\tEXE\t%D\t-1\tx86\tconsole\tanycpu\n");
  }

  void forms()
  {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    const QByteArray dir = QFile::encodeName(FTmp.filePath("one"));
    // The comma forces the csv form to quote the path, which the replacement of %P below allows
    // for.
    const QByteArray path = dir + "/a,b.exe";
    // The first row creates the file and later rows reuse it, so its modification time stays the
    // same throughout.
    if (!QFile::exists(QFile::decodeName(path))) {
      QVERIFY(QDir().mkpath(QFile::decodeName(dir)));
      WriteBytes(path, PeImage(NetAnyCpu()));
    }
    struct stat st;
    QCOMPARE(::stat(path.constData(), &st), 0);
    const bool csv = options.contains("csv");
    expected.replace("%P", csv ? "\"" + path + "\"" : path);
    expected.replace("%D", DateTextOf(st.st_mtime, AppFormatSettings).toUtf8());

    // A copy of the options is extended, because the second run below needs them again without the
    // folder.
    const TRun r = RunScanner(QStringList(options) << QFile::decodeName(dir));
    QCOMPARE(r.ExitCode, 0);
    QCOMPARE(r.Err, QByteArray());
    // For html only the table is given, and the page around it is not compared. The file written
    // with -o must still match the whole output.
    if (options.contains("html")) QVERIFY2(r.Out.contains(expected), r.Out.constData());
    else QCOMPARE(r.Out, expected);

    // -o writes the same bytes to the file.
    const QString file = FTmp.filePath("out.form");
    const TRun toFile = RunScanner(QStringList(options) << "-o" << file << QFile::decodeName(dir));
    QCOMPARE(toFile.ExitCode, 0);
    QCOMPARE(toFile.Out, QByteArray());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), r.Out);
  }

  void outputFailures()
  {
    for (const char* form : {"tsv", "csv", "json", "xlsx"}) {
      // The folder "absent" is never made, so the file cannot be opened in any form; the message
      // must name it.
      const QString file = FTmp.filePath("absent/out.x");
      const TRun r = RunScanner({"--format", form, "-o", file, QFile::decodeName(FDir)});
      QCOMPARE(r.ExitCode, 2);
      QVERIFY2(r.Err.contains(QFile::encodeName(file)), r.Err.constData());
    }
  }

  // The scanner's own forms replace their file as the export forms do:
  // through a symbolic link, keeping the mode of the file replaced.
  void outputReplacesThroughLinks()
  {
    for (const char* form : {"tsv", "json"}) {
      const QString real = FTmp.filePath(QStringLiteral("real.") + form);
      const QString link = FTmp.filePath(QStringLiteral("link.") + form);
      // Clears what an earlier run of the loop could have left, so that making the link cannot
      // fail on an existing name.
      QFile::remove(real);
      QFile::remove(link);
      {
        // The inner block closes the file before the scanner runs, so the old text is on disk and
        // cannot be flushed over the new one.
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier");
      }
      // 0640 differs from the usual mode of a new file, so the check at the end shows that the
      // mode was carried over.
      QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0640), 0);
      QVERIFY(QFile::link(real, link));
      // Standard output gives the expected bytes; the second run writes the same listing through
      // the link.
      const TRun r = RunScanner({"--format", form, QFile::decodeName(FDir)});
      QCOMPARE(RunScanner({"--format", form, "-o", link, QFile::decodeName(FDir)}).ExitCode, 0);
      // Had the scanner replaced the link itself, it would now be a regular file and real would
      // still hold the old text.
      QVERIFY(QFileInfo(link).isSymLink());
      QFile f(real);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), r.Out);
      struct stat st {};
      QCOMPARE(::stat(QFile::encodeName(real).constData(), &st), 0);
      // The mask keeps the permission bits, with the set-id and sticky bits, and drops the file
      // type.
      QCOMPARE(st.st_mode & 07777, mode_t(0640));
    }
  }

  // --tree indents each name by its depth below the first record's.
  void treeIndents()
  {
    // A plain run first gives the order of the records, which the expected text must follow.
    const TRun order = RunScanner({"--columns", "name", QFile::decodeName(FDir)});
    const TRun r = RunScanner({"--format", "txt", "--columns", "name", "--no-headers", "--tree", QFile::decodeName(FDir)});
    QCOMPARE(r.ExitCode, 0);
    const QList<QByteArray> paths = Lines(order.Out);
    QByteArray expected("\xEF\xBB\xBF");
    const int base = int(paths.first().count('/'));
    // Each level below the first record adds four spaces: if a.exe comes first, sub/c.dll has one
    // slash more and gets four. If c.dll comes first, a.exe would get -4, which max raises to 0.
    for (const QByteArray& p : paths)
      expected += QByteArray(4 * std::max(0, int(p.count('/')) - base), ' ') + p + "\r\n";
    QCOMPARE(r.Out, expected);
    // The indent must really be seen, except when c.dll came first and set the base itself.
    QVERIFY(r.Out.contains("    " + FDir + "/sub/c.dll") || paths.first().endsWith("c.dll"));
  }

  void workbooks()
  {
    for (const char* name : {"w.xlsx", "w.xls"}) {
      const QString file = FTmp.filePath(name);
      // Cutting "w." from the file name leaves the name of the form, "xlsx" or "xls".
      const TRun r = RunScanner({"--format", QString::fromLatin1(name).mid(2), "-o", file, "--columns",
                                 "name,machine", QFile::decodeName(FDir)});
      QCOMPARE(r.ExitCode, 0);
      QFile f(file);
      QVERIFY(f.open(QIODevice::ReadOnly));
      const QByteArray magic = f.read(4);
      // An xlsx file is a zip archive and an old xls file a compound document, each known by its
      // first four bytes.
      QVERIFY2(magic == (QByteArray(name).endsWith("xlsx") ? QByteArray("PK\x03\x04") : QByteArray("\xD0\xCF\x11\xE0")),
               name);
    }
    // The header row as an independent reader sees it.
    const QByteArray row = Python("import openpyxl,sys\n"
                                  "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                  "print('|'.join(c.value for c in next(ws.iter_rows())))\n",
                                  {FTmp.filePath("w.xlsx")});
    // Python returns a null array when the script fails too, as it does when openpyxl cannot be
    // imported.
    if (row.isNull()) QSKIP("python3-openpyxl is not installed");
    QCOMPARE(row, QByteArray("Name|Machine\n"));
  }

  // JSON Lines: fixed keys in a fixed order, nulls, times with their offset,
  // and paths (full and relative) an independent reader turns back into the
  // original bytes.
  void jsonLines()
  {
    const QByteArray dir = QFile::encodeName(FTmp.filePath("json"));
    QVERIFY(QDir().mkpath(QFile::decodeName(dir)));
    WriteBytes(dir + "/a.exe", PeImage(NetAnyCpu()));
    // The name holds a quote, a control character and a byte that is not UTF-8, the three cases
    // that JSON must escape in different ways.
    WriteBytes(dir + "/q\"\x01\xff.txt", "x");
    const QString dirText = QFile::decodeName(dir);

    // Python's json module reads each line; os.fsencode must give back a path that exists.
    const char* reader =
        "import json,os,sys\n"
        "for line in sys.stdin:\n"
        "    pairs = json.loads(line, object_pairs_hook=list)\n"
        "    o = dict(pairs)\n"
        "    p = os.fsencode(o['path'])\n"
        "    rel = os.fsencode(o['relpath'])\n"
        "    print(','.join(k for k, v in pairs), rel.hex(), os.path.exists(p) and p.endswith(b'/' + rel),\n"
        "          *[json.dumps(o.get(k)) for k in ('kind', 'extension', 'size', 'modified', 'machine', 'subsystem', 'dotnet')])\n";
    // In a TZ text the sign is reversed: minus means east of Greenwich, so -5:30 is an offset of
    // +05:30.
    const QString tz = QStringLiteral("XYZ-5:30");  // local time is UTC+05:30
    auto modified = [&dir, &tz](const char* Name) {
      struct stat st;
      ::stat(dir + "/" + Name, &st);
      // 19800 seconds are 5 * 3600 + 30 * 60, the same offset as the child's TZ, so both write the
      // same local time.
      return "\"" + QDateTime::fromSecsSinceEpoch(st.st_mtime, QTimeZone(19800)).toString("yyyy-MM-ddTHH:mm:ss").toUtf8() +
             "+05:30\"";
    };

    const TRun plain = RunScanner({"--format", "json", "--filter", "*", "--no-size", dirText}, tz);
    QCOMPARE(plain.ExitCode, 0);
    const QByteArray read = Python(reader, {}, plain.Out);
    if (read.isNull()) QSKIP("python3 is not installed");
    QList<QByteArray> got = Lines(read);
    std::sort(got.begin(), got.end());
    const QByteArray keys = "path,relpath,kind,extension,modified,size";
    // The relative path is printed in hex, so "a.exe" shows as 612e657865 and the odd bytes stay
    // visible. Size is null because of --no-size. The last three nulls come from the reader, as
    // the key list shows that those keys are not in the record.
    QCOMPARE(got, (QList<QByteArray>{keys + " 612e657865 True \"EXE32\" \"EXE\" null " + modified("a.exe") + " null null null",
                                     keys + " 712201ff2e747874 True null \"TXT\" null " + modified("q\"\x01\xff.txt") +
                                         " null null null"}));
    QVERIFY2(plain.Out.contains("q\\\"\\u0001\\udcff.txt"), plain.Out.constData());

    // Without --filter the default leaves out the .txt file, so a single line is expected.
    const TRun details = RunScanner({"--format", "json", "--details", dirText}, tz);
    QCOMPARE(details.ExitCode, 0);
    QCOMPARE(Python(reader, {}, details.Out),
             keys + ",machine,subsystem,dotnet 612e657865 True \"EXE32\" \"EXE\" 1536 " + modified("a.exe") +
                 " \"x86\" \"console\" \"anycpu\"\n");
  }

  // --kind and --machine keep the records they name; --expect reports the others.
  void filtersAndPolicy_data()
  {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QList<QByteArray>>("listed");      // names, sorted
    QTest::addColumn<QList<QByteArray>>("violations");  // stderr lines without the folder, sorted
    QTest::addColumn<QByteArray>("summary");             // the last stderr line with --expect

    using L = QList<QByteArray>;
    // The files that PolicyFolder makes, in sorted order.
    const L all{"arm.efi", "bad.exe", "dos.exe", "net.exe", "note.txt", "x64.exe"};
    // Kinds are matched in any case, and the EFI program counts as EXE64 because the kind does not
    // depend on the machine or the extension.
    QTest::newRow("kind filter") << QStringList{"--kind", "exe64"} << 0 << L{"arm.efi", "x64.exe"} << L{} << QByteArray();
    // "none" selects files without a kind, here note.txt.
    QTest::newRow("empty kind filter") << QStringList{"--kind", "none,DOS"} << 0 << L{"dos.exe", "note.txt"} << L{} << QByteArray();
    QTest::newRow("machine filter") << QStringList{"--machine", "x86"} << 0 << L{"net.exe"} << L{} << QByteArray();
    QTest::newRow("no machine") << QStringList{"--machine", "none"} << 0 << L{"bad.exe", "dos.exe", "note.txt"} << L{} << QByteArray();
    QTest::newRow("both filters") << QStringList{"--kind", "EXE32", "--machine", "none"} << 0 << L{"bad.exe"} << L{} << QByteArray();
    // note.txt has no kind and is counted under none, but does not break a rule about kinds.
    QTest::newRow("kinds held") << QStringList{"--expect", "kind=EXE64,EXE32,DOS"} << 0 << all << L{} << QByteArray("6 files (DOS 1, EXE32 2, EXE64 2, none 1), 0 breaking the rules");
    QTest::newRow("kinds broken")
        << QStringList{"--expect", "kind=DLL64,EXE64"} << 1 << all
        << L{"/bad.exe: kind EXE32, expected DLL64|EXE64", "/dos.exe: kind DOS, expected DLL64|EXE64",
             "/net.exe: kind EXE32, expected DLL64|EXE64"}
        << QByteArray("6 files (DOS 1, EXE32 2, EXE64 2, none 1), 3 breaking the rules");
    // Here dos.exe and note.txt do not break the rule although they have no machine. bad.exe does,
    // because it is a PE image whose details could not be read.
    QTest::newRow("machines broken")
        << QStringList{"--expect", "machine=x64,arm64"} << 1 << all
        << L{"/bad.exe: machine none, expected x64|arm64", "/net.exe: machine x86, expected x64|arm64"}
        << QByteArray("6 files (DOS 1, EXE32 2, EXE64 2, none 1), 2 breaking the rules");
    QTest::newRow("machines held") << QStringList{"--expect", "machine=x64,arm64,x86,none"} << 0 << all << L{} << QByteArray("6 files (DOS 1, EXE32 2, EXE64 2, none 1), 0 breaking the rules");
    // A file has to meet each rule given. All kinds are allowed here, so the three violations come
    // from the machine rule alone.
    QTest::newRow("every rule must hold")
        << QStringList{"--expect", "kind=EXE64,EXE32,DOS", "--expect", "machine=x86"} << 1 << all
        << L{"/arm.efi: machine arm64, expected x86", "/bad.exe: machine none, expected x86",
             "/x64.exe: machine x64, expected x86"}
        << QByteArray("6 files (DOS 1, EXE32 2, EXE64 2, none 1), 3 breaking the rules");
    // The files that --kind drops are not counted or judged: the summary speaks of 2 files and not
    // 6.
    QTest::newRow("rules see the filtered records")
        << QStringList{"--kind", "EXE64", "--expect", "machine=x64"} << 1 << L{"arm.efi", "x64.exe"}
        << L{"/arm.efi: machine arm64, expected x64"}
        << QByteArray("2 files (EXE64 2), 1 breaking the rules");
  }

  void filtersAndPolicy()
  {
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QList<QByteArray>, listed);
    QFETCH(QList<QByteArray>, violations);
    QFETCH(QByteArray, summary);
    const QByteArray dir = PolicyFolder();
    // The filter "*" is needed because the default would leave out note.txt.
    const TRun r = RunScanner(QStringList(options) << "--filter" << "*" << "--columns" << "name" << QFile::decodeName(dir));
    QCOMPARE(r.ExitCode, exitCode);

    QList<QByteArray> names;
    for (const QByteArray& l : Lines(r.Out)) names << l.mid(dir.size() + 1);
    std::sort(names.begin(), names.end());
    QCOMPARE(names, listed);

    QList<QByteArray> err = Lines(r.Err);
    const bool expecting = options.contains("--expect");
    // Without --expect nothing at all may go to standard error, and there is no summary to check.
    QCOMPARE(err.isEmpty(), !expecting);
    if (!expecting) return;
    // The summary is the last line; it is taken off so that the lines left are violations, which
    // can be sorted.
    const QByteArray lastLine = err.takeLast();
    QList<QByteArray> lines;
    for (const QByteArray& l : err) {
      QVERIFY2(l.startsWith(dir + "/"), l.constData());
      lines << l.mid(dir.size());
    }
    std::sort(lines.begin(), lines.end());
    QCOMPARE(lines, violations);
    QCOMPARE(lastLine, summary);
  }

  // A hybrid image is told from the machine its COFF header names: an
  // ARM64EC image does not pass for x64 code, and arm64ec matches it.
  void hybridMachineRules()
  {
    const QByteArray dir = QFile::encodeName(FTmp.filePath("hybrid"));
    QVERIFY(QDir().mkpath(QFile::decodeName(dir)));
    TPeSpec spec;
    spec.Machine = 0x8664;
    spec.Pe64 = true;
    spec.LoadConfigSize = 0x140;
    // The pointer is an address in memory, not an offset, so the image base is added. It has to
    // fall inside the image to count, and LoadConfigSize must be large enough to reach the field
    // that holds it.
    spec.ChpeMetadataPointer = spec.ImageBase + 0x1010;
    WriteBytes(dir + "/ec.dll", PeImage(spec));
    const TRun x64 = RunScanner({"--expect", "machine=x64", QFile::decodeName(dir)});
    // Exit code 1: the file was read and breaks the rule, as opposed to 2 for something that could
    // not be read.
    QCOMPARE(x64.ExitCode, 1);
    QVERIFY2(x64.Err.startsWith(dir + "/ec.dll: machine arm64ec, expected x64\n"), x64.Err.constData());
    const TRun ec = RunScanner({"--expect", "machine=arm64ec", "--details", "--columns", "machine", QFile::decodeName(dir)});
    QCOMPARE(ec.ExitCode, 0);
    QCOMPARE(ec.Out, QByteArray("arm64ec\n"));
  }

  // With --expect, every folder that could not be read is named on standard
  // error and the exit code is 2; without it such folders are skipped quietly.
  void unreadableFolders_data()
  {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("jobs");
    QTest::newRow("no rules") << QStringList{} << "1";
    QTest::newRow("no rules, threads") << QStringList{} << "4";
    QTest::newRow("rules") << QStringList{"--expect", "kind=EXE32"} << "1";
    QTest::newRow("rules, threads") << QStringList{"--expect", "kind=EXE32"} << "4";
  }

  void unreadableFolders()
  {
    QFETCH(QStringList, options);
    QFETCH(QString, jobs);
    const QByteArray dir = QFile::encodeName(FTmp.filePath("locked"));
    QVERIFY(QDir().mkpath(QFile::decodeName(dir + "/deep/no")));
    QVERIFY(QDir().mkpath(QFile::decodeName(dir + "/no")));
    // The rows share this folder, so files are written again into folders that the previous row
    // had locked. That works only because the guard below opened them.
    WriteBytes(dir + "/a.exe", Pe32Image(false));
    WriteBytes(dir + "/deep/b.exe", Pe32Image(false));
    // A DLL in a locked folder: were it ever read, it would be listed and would break the
    // kind=EXE32 rule.
    WriteBytes(dir + "/no/hidden.exe", Pe32Image(true));
    // QTemporaryDir makes its folder for the owner alone. The unprivileged child must be able to
    // pass through it, or it would fail above the folders meant to be locked.
    for (const QByteArray& d : {QFile::encodeName(FTmp.path()), dir, dir + "/deep"}) QCOMPARE(::chmod(d, 0755), 0);
    for (const QByteArray& d : {dir + "/no", dir + "/deep/no"}) QCOMPARE(::chmod(d, 0), 0);
    // Runs on a failed check as well, since QCOMPARE returns early. Otherwise the next row could
    // not write its files, and FTmp could not be removed.
    auto reopen = qScopeGuard([&] {
      for (const QByteArray& d : {dir + "/no", dir + "/deep/no"}) ::chmod(d, 0755);
    });

    // Must be read before the next line, which appends to options and would make it non-empty for
    // each row.
    const bool rules = !options.isEmpty();
    const TRun r = RunScanner(options << "--jobs" << jobs << "--columns" << "name" << QFile::decodeName(dir), QString(), true);
    QList<QByteArray> listed = Lines(r.Out);
    // With several jobs the order of the records may vary.
    std::sort(listed.begin(), listed.end());
    QCOMPARE(listed, (QList<QByteArray>{dir + "/a.exe", dir + "/deep/b.exe"}));
    if (!rules) {
      QCOMPARE(r.Err, QByteArray());
      QCOMPARE(r.ExitCode, 0);
      return;
    }
    QCOMPARE(r.ExitCode, 2);
    QList<QByteArray> err = Lines(r.Err);
    // One line for each locked folder and the summary; hidden.exe appears in none of them.
    QCOMPARE(err.size(), 3);
    QCOMPARE(err.takeLast(), QByteArray("2 files (EXE32 2), 0 breaking the rules"));
    std::sort(err.begin(), err.end());
    QCOMPARE(err, (QList<QByteArray>{dir + "/deep/no: folder not read (Permission denied)",
                                     dir + "/no: folder not read (Permission denied)"}));

    // The folder given itself.
    QCOMPARE(::chmod(dir, 0), 0);
    const TRun top = RunScanner({"--expect", "kind=EXE32", QFile::decodeName(dir)}, QString(), true);
    // Opened again before the checks, because a failing check would return with the folder locked,
    // and the guard could not reach the folders inside it.
    QCOMPARE(::chmod(dir, 0755), 0);
    QCOMPARE(top.ExitCode, 2);
    QCOMPARE(top.Out, QByteArray());
    QCOMPARE(Lines(top.Err), (QList<QByteArray>{dir + ": folder not read (Permission denied)",
                                                "0 files, 0 breaking the rules"}));
  }

  // A module whose path is 4,167 bytes long (its folder's 3,918) is read
  // relative to its folder and classified like any other; a regular file that
  // cannot be read fails the gate as an unread folder does.
  void longPathsAndUnreadFilesMeetTheGate()
  {
    const QByteArray top = QFile::encodeName(FTmp.filePath("long"));
    QCOMPARE(::mkdir(top, 0755), 0);
    QByteArray folder = top;
    // Each level is made relative to the descriptor of the one above, since Linux refuses a path
    // of 4096 bytes or more in one call.
    int fd = ::open(top, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    while (folder.size() < 3918) {
      // Takes 200 bytes, or what is left minus one for the slash: with 50 bytes to go the name has
      // 49 and the folder reaches 3918 exactly. 200 is below the limit of 255 bytes for one name.
      const QByteArray name(qMin<qsizetype>(200, 3918 - folder.size() - 1), 'd');
      QCOMPARE(::mkdirat(fd, name, 0755), 0);
      const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      // The parent is closed as soon as its child is open, so one descriptor is held however deep
      // the tree is.
      fd = next;
      QVERIFY(fd >= 0);
      folder += "/" + name;
    }
    QCOMPARE(folder.size(), 3918);
    const QByteArray name = QByteArray(244, 'm') + ".exe";
    const QByteArray pe = Pe32Image(false);
    int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(file >= 0);
    QCOMPARE(::write(file, pe.constData(), size_t(pe.size())), ssize_t(pe.size()));
    ::close(file);
    ::close(fd);
    const QByteArray path = folder + "/" + name;
    // 3918 for the folder, 1 for the slash and 248 for the name.
    QCOMPARE(path.size(), 4167);

    TRun r = RunScanner({"--expect", "kind=EXE32", "--format", "tsv", "--columns", "name,bits,size", QFile::decodeName(top)});
    QCOMPARE(r.ExitCode, 0);
    // The kind and size show that the module was really opened and read, not merely listed.
    QCOMPARE(Lines(r.Out), QList<QByteArray>{path + "\tEXE32\t" + QByteArray::number(pe.size())});
    QCOMPARE(Lines(r.Err), QList<QByteArray>{"1 files (EXE32 1), 0 breaking the rules"});

    // The same module, not readable by the user: listed, and the gate fails.
    const QByteArray unread = top + "/locked.exe";
    WriteBytes(unread, pe);
    QCOMPARE(::chmod(unread, 0), 0);
    // As in unreadableFolders, the ordinary user must be able to enter both folders, so that only
    // the file itself is refused.
    for (const QByteArray& d : {QFile::encodeName(FTmp.path()), top}) QCOMPARE(::chmod(d, 0755), 0);
    // --no-subfolders keeps the long tree out, which leaves the locked file as the only record.
    r = RunScanner({"--expect", "kind=EXE32", "--no-subfolders", "--columns", "name", QFile::decodeName(top)}, QString(), true);
    QCOMPARE(r.ExitCode, 2);
    QCOMPARE(Lines(r.Out), QList<QByteArray>{unread});
    // The unread file is counted under none and breaks no rule, so the exit code 2 comes from the
    // failed read alone.
    QCOMPARE(Lines(r.Err), (QList<QByteArray>{unread + ": file not read (Permission denied)",
                                              "1 files (none 1), 0 breaking the rules"}));
    // Without a gate it passes quietly, as a folder does.
    r = RunScanner({"--no-subfolders", "--columns", "name", QFile::decodeName(top)}, QString(), true);
    QCOMPARE(r.ExitCode, 0);
    QCOMPARE(r.Err, QByteArray());
  }

  // -o into what is not a regular file writes into it and leaves it as it
  // is: a FIFO (its reader gets the rows), /dev/stdout on a pipe, and for the
  // superuser a character device made with mknod.
  void outputIntoSpecialFiles()
  {
    const QByteArray dir = QFile::encodeName(FTmp.filePath("special-out"));
    QVERIFY(QDir().mkpath(QFile::decodeName(dir)));
    const QStringList args{"--columns", "name", "--no-subfolders", QFile::decodeName(FDir)};
    // The same listing on standard output is the reference for each special target.
    const TRun plain = RunScanner(args);
    QCOMPARE(plain.ExitCode, 0);

    const QByteArray fifo = dir + "/fifo";
    QCOMPARE(::mkfifo(fifo, 0644), 0);
    QByteArray read;
    // Opening a FIFO blocks until the other end is open too, so the reader needs its own thread
    // while the scanner runs.
    std::thread reader([&] {
      const int fd = ::open(fifo, O_RDONLY | O_CLOEXEC);
      char buf[4096];
      // Reading ends when read gives 0, once the scanner has closed its end, or a negative value
      // on an error.
      for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) read.append(buf, n);
      if (fd >= 0) ::close(fd);
    });
    TRun r = RunScanner(QStringList{"-o", QFile::decodeName(fifo)} + args);
    // The buffer belongs to the reader until it ends, so it must not be compared before the join.
    reader.join();
    QCOMPARE(r.ExitCode, 0);
    QCOMPARE(read, plain.Out);
    struct stat st;
    // A scanner that replaced the target through a temporary file would have left a regular file
    // here.
    QCOMPARE(::lstat(fifo, &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));

    r = RunScanner(QStringList{"-o", "/dev/stdout"} + args);  // standard output is a pipe here
    QCOMPARE(r.Err, QByteArray());
    QCOMPARE(r.ExitCode, 0);
    QCOMPARE(r.Out, plain.Out);

    // Only the superuser may make device nodes, so for others the test ends here.
    if (::geteuid() != 0) return;
    const QByteArray null = dir + "/null";
    // Major 1, minor 3 is the null device on Linux. A node of the test's own is used so that a
    // mistake cannot replace the system's /dev/null.
    QCOMPARE(::mknod(null, S_IFCHR | 0666, makedev(1, 3)), 0);
    r = RunScanner(QStringList{"-o", QFile::decodeName(null)} + args);
    QCOMPARE(r.ExitCode, 0);
    QCOMPARE(::lstat(null, &st), 0);
    QVERIFY(S_ISCHR(st.st_mode));
    ::unlink(null);
  }

  // Real modules: every detail as python3-pefile reads the headers (the
  // machine with the load configuration's CHPE metadata pointer, the runtime
  // header's flags through pefile's own address map), and a real .NET assembly.
  void realModules()
  {
    // The script works out machine, subsystem and dotnet for each PE record from the file itself
    // and prints a line for each difference, then the number checked. Bit 0 of the runtime flags
    // marks pure IL; without it the code is tied to the machine. With bit 1 it is x86, or 32-bit
    // preferred if 0x20000 is set as well. A machine value unknown by itself is tried against each
    // system's XOR constant, which is how ReadyToRun images for other systems are marked.
    const char* check =
        "import json,struct,sys,pefile\n"
        "M = {0x14c: 'x86', 0x8664: 'x64', 0xaa64: 'arm64', 0xa641: 'arm64ec', 0xa64e: 'arm64x', 0x1c0: 'arm',\n"
        "     0x1c4: 'arm', 0x200: 'ia64'}\n"
        "HYBRID = {0x14c: 'x86-chpe', 0x8664: 'arm64ec', 0xaa64: 'arm64x'}\n"
        "S = {1: 'native', 2: 'gui', 3: 'console', 5: 'os2', 7: 'posix', 9: 'windows-ce', 10: 'efi-application',\n"
        "     11: 'efi-boot-driver', 12: 'efi-runtime-driver', 13: 'efi-rom', 14: 'xbox', 16: 'boot-application'}\n"
        "OS = {0x7b79: 'linux', 0x4644: 'macos', 0xadc4: 'freebsd', 0x1993: 'netbsd', 0x1992: 'sunos'}\n"
        "R2R = {0x14c, 0x8664, 0xaa64, 0x1c4, 0x6264, 0x5064}\n"
        "n = 0\n"
        "for line in sys.stdin:\n"
        "    o = json.loads(line)\n"
        "    if o['kind'] not in ('EXE32', 'DLL32', 'EXE64', 'DLL64'): continue\n"
        "    pe = pefile.PE(o['path'], fast_load=True)\n"
        "    oh = pe.OPTIONAL_HEADER\n"
        "    d = oh.DATA_DIRECTORY\n"
        "    m = pe.FILE_HEADER.Machine\n"
        "    flags = system = None\n"
        "    if len(d) > 14 and d[14].VirtualAddress:\n"
        "        flags = struct.unpack_from('<I', pe.get_data(d[14].VirtualAddress, 20), 16)[0]\n"
        "        if m not in R2R:\n"
        "            for v, name in OS.items():\n"
        "                if m ^ v in R2R: m, system = m ^ v, name; break\n"
        "    hybrid = False\n"
        "    if m in HYBRID and len(d) > 10 and d[10].VirtualAddress:\n"
        "        pe.parse_data_directories(directories=[10])\n"
        "        lc = getattr(pe, 'DIRECTORY_ENTRY_LOAD_CONFIG', None)\n"
        "        p = getattr(lc.struct, 'CHPEMetadataPointer', 0) if lc else 0\n"
        "        hybrid = bool(p) and oh.ImageBase <= p < oh.ImageBase + oh.SizeOfImage\n"
        "    machine = HYBRID[m] if hybrid else M.get(m, '0x%04x' % m)\n"
        "    subsystem = S.get(oh.Subsystem, str(oh.Subsystem))\n"
        "    if flags is None: dotnet = None\n"
        "    elif system: dotnet = 'readytorun-' + system\n"
        "    elif not flags & 1: dotnet = machine\n"
        "    elif flags & 2: dotnet = 'anycpu-32bit-preferred' if flags & 0x20000 else 'x86'\n"
        "    elif m != 0x14c: dotnet = machine\n"
        "    else: dotnet = 'anycpu'\n"
        "    if (o['machine'], o['subsystem'], o['dotnet']) != (machine, subsystem, dotnet):\n"
        "        print('mismatch', o['path'], o['machine'], o['subsystem'], o['dotnet'], machine, subsystem, dotnet)\n"
        "    n += 1\n"
        "print('checked', n)\n";
    // A script that prints nothing gives an empty array, not a null one, so only a failed import
    // skips the test.
    if (Python("import pefile", {}).isNull()) QSKIP("python3-pefile is not installed");
    int folders = 0;
    for (const char* folder : {"/usr/lib/systemd/boot/efi", "/usr/share/nsis/Plugins", "/usr/share/nsis/Contrib/UIs",
                               "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows",
                               "/usr/lib/x86_64-linux-gnu/wine/i386-windows", "/usr/lib/mono/4.5"}) {
      // Each folder belongs to some package and may be absent; the test skips only when none of
      // them exists.
      if (!QDir(QString::fromLatin1(folder)).exists()) continue;
      ++folders;
      const TRun r = RunScanner({"--format", "json", "--details", "--filter", "*", QString::fromLatin1(folder)});
      QCOMPARE(r.ExitCode, 0);
      const QByteArray verdict = Python(check, {}, r.Out);
      // A mismatch is printed before the count, so the output would no longer start with
      // "checked". A count of 0 means that nothing was compared.
      QVERIFY2(verdict.startsWith("checked ") && verdict != "checked 0\n", verdict.constData());
    }
    if (folders == 0) QSKIP("no EFI or installer modules are installed");

    const QString corlib = QStringLiteral("/usr/lib/mono/4.5");
    if (!QFile::exists(corlib + "/mscorlib.dll")) QSKIP("libmono-corlib4.5-dll is not installed");
    const TRun net = RunScanner({"--filter", "mscorlib.dll", "--no-subfolders", "--details", "--columns",
                                 "bits,machine,subsystem,dotnet", corlib});
    QCOMPARE(net.Out, QByteArray("DLL32\tx86\tconsole\tanycpu\n"));
  }

private:
  // A small .NET program that the scanner reports as EXE32, x86, console and anycpu. The cut to
  // 1536 bytes is the size that forms and jsonLines expect.
  static TPeSpec NetAnyCpu()
  {
    TPeSpec s;
    s.Clr = true;
    s.TruncateTo = 1536;
    return s;
  }

  // A folder of one file of each case the filters and rules tell apart.
  QByteArray PolicyFolder()
  {
    const QByteArray dir = QFile::encodeName(FTmp.filePath("policy"));
    // Made once for all rows of filtersAndPolicy, which only read it.
    if (QDir(QFile::decodeName(dir)).exists()) return dir;
    QDir().mkpath(QFile::decodeName(dir));
    TPeSpec x64;
    x64.Machine = 0x8664;
    x64.Pe64 = true;
    x64.Subsystem = 2;
    // Copied from the x64 spec, so it stays a 64-bit image and differs only in machine and
    // subsystem.
    TPeSpec arm = x64;
    arm.Machine = 0xAA64;
    arm.Subsystem = 10;
    TPeSpec bad = NetAnyCpu();
    bad.ClrRva = 0x9000;  // points at no section: no details
    QByteArray dos = Pe32Image(false);
    // Overwrites a byte of the PE signature, which leaves a file that the scanner reports as plain
    // DOS.
    dos[0x80] = 'X';
    WriteBytes(dir + "/x64.exe", PeImage(x64));
    WriteBytes(dir + "/arm.efi", PeImage(arm));
    WriteBytes(dir + "/net.exe", PeImage(NetAnyCpu()));
    WriteBytes(dir + "/bad.exe", PeImage(bad));
    WriteBytes(dir + "/dos.exe", dos);
    WriteBytes(dir + "/note.txt", "text");
    return dir;
  }

  // Runs python3 with Script; its standard output, or a null array when python3 cannot run.
  static QByteArray Python(const char* Script, const QStringList& Args, const QByteArray& Input = QByteArray())
  {
    QProcess p;
    // A fixed path, so a python3 earlier in PATH that lacks the distribution's modules is not
    // picked up.
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{"-c", QString::fromUtf8(Script)} + Args);
    if (!p.waitForStarted()) return QByteArray();
    p.write(Input);
    // Ends the script's standard input; without it the scripts that loop over sys.stdin would wait
    // for more lines until the timeout.
    p.closeWriteChannel();
    // A script that fails or takes longer than 120 seconds gives a null array, the same as a
    // missing python3.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return QByteArray();
    QByteArray out = p.readAllStandardOutput();
    // Keeps null for "could not run": a script that succeeded without printing anything returns an
    // empty array that is not null.
    if (out.isNull()) out = QByteArray("");
    return out;
  }
};

QTEST_GUILESS_MAIN(TestScanCli)
#include "test_scan_cli.moc"
