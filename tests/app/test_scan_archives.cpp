// dravinel-scan --archives on archives made at test time from real modules
// with Debian's tools, each member's row checked against the row of the same
// file scanned after extracting it with an independent tool; and hostile
// archives, each of which ends with its limit or reason and writes nothing.

#include "support/processrun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// The 64-bit modules are required: initTestCase skips the whole class when notepad.exe is not
// here. The same folder also supplies the program that the self-extracting archive starts with.
const char* const Wine64 = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";
// The 32-bit folder is optional. Without it FModules lacks zlib1.dll, and the comparisons still
// hold because both sides are read from the same archive.
const char* const Wine32 = "/usr/lib/x86_64-linux-gnu/wine/i386-windows";

// With an empty Cwd the child inherits the test's own working folder; tools that must store bare
// member names or extract in place are given a folder.
TRun Run(const QString& Program, const QStringList& Args, const QString& Cwd = QString())
{
  QProcess p;
  if (!Cwd.isEmpty()) p.setWorkingDirectory(Cwd);
  return RunProcess(p, Program, Args, -1);
}

// Tests that check that nothing is written pass FCwd, so a file the scanner created under a
// relative name would land where they look.
TRun Scan(const QStringList& Args, const QString& Cwd = QString())
{
  return Run(QStringLiteral(DRAVINEL_SCAN_PATH), Args, Cwd);
}

// Looks the tool up in PATH. A missing tool is not a failure: its archive is not made, and the
// test rows that need it skip themselves.
bool Have(const char* Tool)
{
  return !QStandardPaths::findExecutable(QString::fromLatin1(Tool)).isEmpty();
}

// Every file and folder under Dir with its size and time: what a scan must leave as it was.
QStringList Snapshot(const QString& Dir)
{
  // Dir itself is not in the list, only what lies under it. A folder's modification time changes
  // when an entry is added or removed, so even a temporary file that came and went in a subfolder
  // leaves a trace.
  QStringList out;
  // Hidden brings in dot files, and System brings in FIFOs, sockets and broken links, which QDir
  // otherwise leaves out.
  QDirIterator it(Dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo f = it.fileInfo();
    // The time is taken in milliseconds, so a file rewritten with the same size still gives a
    // different entry.
    out << f.filePath() + u' ' + QString::number(f.size()) + u' ' +
               QString::number(f.lastModified().toMSecsSinceEpoch());
  }
  // QDirIterator promises no order, so two snapshots can be compared only after sorting.
  out.sort();
  return out;
}

// The rows of a tsv scan as "name kind size machine subsystem dotnet", the
// name being the last path component (or left out), sorted.
QStringList Rows(const QByteArray& Tsv, bool WithName, const QByteArray& Within = QByteArray())
{
  QStringList rows;
  for (const QByteArray& line : Lines(Tsv)) {
    const QList<QByteArray> f = line.split('\t');
    // The fields past the fifth come with --details; shorter rows are dropped. An empty kind drops
    // readme.txt and the row of the archive itself, neither of which is a module.
    if (f.size() < 8 || f[1].isEmpty()) continue;  // modules only
    // Within is matched against the whole path, before it is cut to the name, so it can select the
    // members of one inner archive.
    if (!Within.isEmpty() && !f[0].contains(Within)) continue;
    // From "/t/tools.zip!/notepad.exe" this leaves "notepad.exe". Without a slash lastIndexOf
    // gives -1, and mid(0) keeps the whole name.
    QByteArray name = f[0].mid(f[0].lastIndexOf('/') + 1);
    // Fields 2 and 3, the extension and the date, are left out. The extension follows the file
    // name, which the msi row does not compare.
    QStringList row{QString::fromUtf8(f[1]), QString::fromUtf8(f[4]), QString::fromUtf8(f[5]),
                    QString::fromUtf8(f[6]), QString::fromUtf8(f[7])};
    if (WithName) row.prepend(QString::fromUtf8(name));
    rows << row.join(u' ');
  }
  rows.sort();
  return rows;
}

// The versions, hashes and signature of each JSON Lines record, by the last
// name of its path (a member's last member name), sorted.
QStringList ModuleFacts(const QByteArray& Json)
{
  QStringList rows;
  for (const QByteArray& line : Lines(Json)) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    // A loose file's record has no member array, so toArray gives an empty one and the name is
    // taken from path instead.
    const QJsonArray member = o.value(QStringLiteral("member")).toArray();
    QString name = member.isEmpty() ? o.value(QStringLiteral("path")).toString() : member.last().toString();
    QStringList row{name.mid(name.lastIndexOf(u'/') + 1)};
    for (const char* key : {"file_version", "product_version", "company", "description", "product", "sha256",
                            "imphash", "signature", "signer"}) {
      const QJsonValue v = o.value(QLatin1StringView(key));
      // JSON null becomes "-", while a key missing from the record is undefined, not null, and
      // becomes an empty text. A record that lost a key therefore differs from one whose value is
      // unknown.
      row << (v.isNull() ? QStringLiteral("-") : v.toString());
    }
    rows << row.join(u'|');
  }
  rows.sort();
  return rows;
}

}  // namespace

// Archives are built once by initTestCase, and each data row copies the one it needs into a folder
// of its own before scanning it. A missing archive means that its tool is not installed, and the
// row skips. FTmp holds all the folders, so one Snapshot of it covers sources, archives and the
// scanner's working folder together.
class TestScanArchives : public QObject {
  Q_OBJECT

  QTemporaryDir FTmp;
  QString FSrc;      // the modules
  QString FArch;     // one archive per form
  QString FHostile;  // hostile archives
  QString FCwd;      // the scanner's working folder, which must stay empty
  // Bare file names relative to FSrc. Make runs the tools in FSrc, so the members carry no folder
  // part.
  QStringList FModules;

  // Name must be the file that Args tells the program to write in FArch, because the result is
  // judged by whether that file exists. A failing tool only warns here; the tests find out by
  // looking for the archive.
  QString Make(const QString& Name, const QString& Program, const QStringList& Args)
  {
    const TRun r = Run(Program, Args, FSrc);
    if (r.ExitCode != 0) qWarning("%s failed: %s", qPrintable(Program), r.Err.constData());
    return QFile::exists(FArch + u'/' + Name) ? FArch + u'/' + Name : QString();
  }

private slots:
  void initTestCase()
  {
    const QString notepad = QString::fromLatin1(Wine64) + QStringLiteral("/notepad.exe");
    // A skip in initTestCase keeps Qt Test from running any test function of the class.
    if (!QFile::exists(notepad)) QSKIP("Wine's modules are not installed");
    FSrc = FTmp.filePath("src");
    FArch = FTmp.filePath("arch");
    FHostile = FTmp.filePath("hostile");
    FCwd = FTmp.filePath("cwd");
    for (const QString& d : {FSrc, FArch, FHostile, FCwd}) QVERIFY(QDir().mkpath(d));
    for (const char* m : {"notepad.exe", "version.dll", "sfc.dll"})
      QVERIFY(QFile::copy(QString::fromLatin1(Wine64) + u'/' + QLatin1StringView(m), FSrc + u'/' + QLatin1StringView(m)));
    FModules = QStringList{"notepad.exe", "version.dll", "sfc.dll"};
    // QFile::copy returns false when the source is absent, so the name joins FModules only when
    // the file is really in FSrc. Otherwise the archiving tools would be asked for a file that is
    // not there.
    if (QFile::copy(QString::fromLatin1(Wine32) + QStringLiteral("/zlib1.dll"), FSrc + QStringLiteral("/zlib1.dll")))
      FModules << QStringLiteral("zlib1.dll");
    // A .NET-free helper text beside the modules, so archives hold more than modules.
    QFile note(FSrc + QStringLiteral("/readme.txt"));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("not a module\n");
    // Closing flushes the buffered text, so the archiving processes started below read the whole
    // file.
    note.close();

    if (Have("zip")) {
      Make("tools.zip", "zip", QStringList{"-q", FArch + "/tools.zip"} + FModules + QStringList{"readme.txt"});
      // A NuGet package is a zip under another extension, so the same bytes serve to test that the
      // scanner opens it under this name.
      QFile::copy(FArch + "/tools.zip", FArch + "/Tools.1.0.nupkg");
    }
    if (Have("7z")) Make("tools.7z", "7z", QStringList{"a", "-bd", "-bso0", FArch + "/tools.7z"} + FModules);
    if (Have("tar")) {
      Make("tools.tgz", "tar", QStringList{"czf", FArch + "/tools.tgz"} + FModules);
      Make("tools.tar.xz", "tar", QStringList{"cJf", FArch + "/tools.tar.xz"} + FModules);
      Make("tools.tar.bz2", "tar", QStringList{"cjf", FArch + "/tools.tar.bz2"} + FModules);
      // GNU tar starts a separate zstd program for this form, hence the second check.
      if (Have("zstd")) Make("tools.tar.zst", "tar", QStringList{"--zstd", "-cf", FArch + "/tools.tar.zst"} + FModules);
    }
    if (Have("gcab")) Make("tools.cab", "gcab", QStringList{"-c", "-z", FArch + "/tools.cab"} + FModules);
    // The "." packs all of FSrc, readme.txt included, and -J adds Joliet names, which keep their
    // lower case. This has to run before filler.bin is written to FSrc further down.
    if (Have("xorriso"))
      Make("tools.iso", "xorriso", {"-as", "mkisofs", "-J", "-quiet", "-o", FArch + "/tools.iso", "."});
    if (Have("wixl")) {
      // The first pass embeds the cabinet in setup.msi for the comparison test. The second leaves
      // it outside, for an installer whose cabinet cannot be found.
      for (const bool embed : {true, false}) {
        QFile wxs(FTmp.filePath(embed ? "p.wxs" : "q.wxs"));
        QVERIFY(wxs.open(QIODevice::WriteOnly));
        QFile tmpl(QStringLiteral(WXS_TEMPLATE));
        QVERIFY(tmpl.open(QIODevice::ReadOnly));
        // The template goes through QString::arg, so its placeholder receives "yes" or "no"; a
        // literal percent sign followed by a digit in it would be replaced as well.
        wxs.write(QString::fromUtf8(tmpl.readAll()).arg(embed ? "yes" : "no").toUtf8());
        wxs.close();
        const QString msi = embed ? FArch + "/setup.msi" : FHostile + "/external.msi";
        Run("wixl", {"-o", msi, wxs.fileName()}, FSrc);
        // wixl writes the external cabinet beside the installer: it goes missing.
        QFile::remove(FHostile + "/data.cab");
      }
    }

    // A zip inside a 7z inside a zip.
    if (Have("zip") && Have("7z")) {
      // The layers are made from the inside out, in a folder of their own with relative names, so
      // each archive holds exactly one member without a folder part. The result, outer.zip, lies
      // directly in FTmp, where nested() looks for it.
      const QString n = FTmp.filePath("nest");
      QVERIFY(QDir().mkpath(n));
      QVERIFY(QFile::copy(FArch + "/tools.zip", n + "/tools.zip"));
      Run("7z", {"a", "-bd", "-bso0", "mid.7z", "tools.zip"}, n);
      Run("zip", {"-q", FTmp.filePath("outer.zip"), "mid.7z"}, n);
      QVERIFY(QDir(n).removeRecursively());
    }

    // The script gets the target folder and one real module. If it fails, the run goes on with a
    // warning, and the rows whose archives are missing skip.
    const TRun gen = Run("python3", {QStringLiteral(HOSTILE_SCRIPT), FHostile, FSrc + "/sfc.dll"});
    if (gen.ExitCode != 0) qWarning("hostile archives not made: %s", gen.Err.constData());
    // Zip encryption covers the member's data but not its name, which is why the expected reason
    // can still name sfc.dll.
    if (Have("zip")) Run("zip", {"-q", "-P", "secret", FHostile + "/encrypted.zip", "sfc.dll"}, FSrc);
    if (Have("7z")) {
      // A solid block whose module comes last, behind a member that takes most of it.
      QFile filler(FSrc + "/filler.bin");
      QVERIFY(filler.open(QIODevice::WriteOnly));
      QByteArray bytes(1 << 20, '\0');
      // Gives varied bytes instead of zeros: i = 1 gives 7919 >> 5 = 247, and i = 2 gives 494, cut
      // to 238 by the cast. The index is 64 bits wide, so the product does not overflow.
      for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919) >> 5);
      // Four copies of the 1 MiB pattern make a member of 4 MiB.
      for (int i = 0; i < 4; ++i) filler.write(bytes);
      filler.close();
      // With -ms=on both files share one compressed stream, so sfc.dll cannot be reached without
      // first decoding the filler.
      Run("7z", {"a", "-bd", "-bso0", "-ms=on", FHostile + "/solid.7z", "filler.bin", "sfc.dll"}, FSrc);
      // FSrc goes back to holding the modules and the text alone.
      QFile::remove(filler.fileName());
    }
    // A self-extracting 7z: a program with the archive appended, where
    // libarchive looks for one (a program of 156 to 384 KiB).
    if (QFile::exists(FArch + "/tools.7z")) {
      QDirIterator it(QString::fromLatin1(Wine64), {"*.exe"}, QDir::Files);
      while (it.hasNext()) {
        it.next();
        // The bounds are 159,744 bytes (156 KiB) and 389,120 bytes (380 KiB), both accepted. If no
        // program fits, setup.exe is not made and its row skips.
        if (it.fileInfo().size() < 0x27000 || it.fileInfo().size() > 0x5F000) continue;
        QFile stub(it.filePath()), arc(FArch + "/tools.7z"), sfx(FHostile + "/setup.exe");
        QVERIFY(stub.open(QIODevice::ReadOnly) && arc.open(QIODevice::ReadOnly) && sfx.open(QIODevice::WriteOnly));
        // The archive's bytes start right where the program ends, with nothing changed in either.
        sfx.write(stub.readAll() + arc.readAll());
        break;
      }
    }
    if (QFile::exists(FArch + "/tools.cab")) {
      QFile cab(FArch + "/tools.cab");
      QVERIFY(cab.open(QIODevice::ReadOnly));
      QFile cut(FHostile + "/truncated.cab");
      QVERIFY(cut.open(QIODevice::WriteOnly));
      // The first third keeps the cabinet's header but loses data that the header describes.
      cut.write(cab.read(cab.size() / 3));
      // A header of a few bytes that claims 65535 folders and files.
      QVERIFY(cab.seek(0));
      QByteArray head = cab.read(36);
      // In a cabinet header bytes 26 and 27 hold the folder count and bytes 28 and 29 the file
      // count, both 16 bits wide, so four FF bytes make each 65535. The 36 bytes are the fixed
      // part of the header, with nothing behind it.
      head[26] = head[27] = head[28] = head[29] = char(0xFF);
      QFile claims(FHostile + "/claims.cab");
      QVERIFY(claims.open(QIODevice::WriteOnly));
      claims.write(head);
    }
  }

  // Each member's row equals the row of the same file extracted by another tool.
  void membersEqualExtracted_data()
  {
    QTest::addColumn<QString>("Archive");
    QTest::addColumn<QString>("Tool");
    QTest::addColumn<QStringList>("Args");  // "{}" stands for the archive
    QTest::addColumn<bool>("Names");        // whether the extracted files keep the members' names
    QTest::addColumn<QByteArray>("Within"); // member rows compared: those whose path holds this
    const QStringList bsdtar{"-xf", "{}"};
    QTest::newRow("zip") << "tools.zip" << "bsdtar" << bsdtar << true << QByteArray();
    QTest::newRow("nupkg") << "Tools.1.0.nupkg" << "bsdtar" << bsdtar << true << QByteArray();
    QTest::newRow("7z") << "tools.7z" << "7z" << QStringList{"x", "-bd", "-bso0", "{}"} << true << QByteArray();
    QTest::newRow("tar.gz") << "tools.tgz" << "bsdtar" << bsdtar << true << QByteArray();
    QTest::newRow("tar.xz") << "tools.tar.xz" << "bsdtar" << bsdtar << true << QByteArray();
    QTest::newRow("tar.bz2") << "tools.tar.bz2" << "bsdtar" << bsdtar << true << QByteArray();
    QTest::newRow("tar.zst") << "tools.tar.zst" << "bsdtar" << bsdtar << true << QByteArray();
    QTest::newRow("cab") << "tools.cab" << "cabextract" << QStringList{"-q", "{}"} << true << QByteArray();
    QTest::newRow("iso") << "tools.iso" << "bsdtar" << bsdtar << true << QByteArray();
    // The installer's files are extracted under their File table names: only
    // the cabinet's members are compared, without names.
    QTest::newRow("msi") << "setup.msi" << "msiextract" << QStringList{"-C", ".", "{}"} << false
                         << QByteArray("data.cab!/");
  }

  // The same archive goes two ways: unpacked by the tool and scanned as loose files, and scanned
  // whole with --archives. Rows reduces both outputs to comparable lines, so dates and folders do
  // not matter.
  void membersEqualExtracted()
  {
    QFETCH(QString, Archive);
    QFETCH(QString, Tool);
    QFETCH(QStringList, Args);
    QFETCH(bool, Names);
    QFETCH(QByteArray, Within);
    const QString archive = FArch + u'/' + Archive;
    if (!QFile::exists(archive)) QSKIP("the tool that makes this archive is not installed");
    if (!Have(Tool.toLatin1().constData())) QSKIP("the extracting tool is not installed");

    // A temporary folder outside FTmp, so the extracted files take no part in the snapshots.
    QTemporaryDir out;
    // Args is this row's own fetched copy, so replacing the placeholder in it does not affect
    // other rows.
    for (QString& a : Args) a.replace(QStringLiteral("{}"), archive);
    QCOMPARE(Run(Tool, Args, out.path()).ExitCode, 0);
    const TRun extracted = Scan({"--details", "--filter", "*", out.path()});
    QCOMPARE(extracted.ExitCode, 0);

    // The archive gets a folder of its own, or the scan would also list the members of the other
    // forms in FArch.
    const QString alone = FTmp.filePath("alone-" + Archive);
    QVERIFY(QDir().mkpath(alone));
    QVERIFY(QFile::copy(archive, alone + u'/' + Archive));
    // Taken after the copy is in place, so the scan is the only thing that can change FTmp between
    // the two snapshots. FCwd lies in FTmp and is covered too.
    const QStringList before = Snapshot(FTmp.path());
    const TRun inside = Scan({"--archives", "--details", "--filter", "*", alone}, FCwd);
    QCOMPARE(inside.ExitCode, 0);
    QCOMPARE(inside.Err, QByteArray());
    QCOMPARE(Snapshot(FTmp.path()), before);

    const QStringList want = Rows(extracted.Out, Names);
    // Guards against two empty lists comparing equal, for example when the tool extracted nothing
    // the scanner takes for a module.
    QVERIFY2(want.size() >= 2, extracted.Out.constData());
    QCOMPARE(Rows(inside.Out, Names, Within), want);
  }

  // A member's versions, hashes and signature, read from its bytes in memory,
  // are those of the same file extracted and scanned loose, and its sha256
  // is the one sha256sum gives.
  void memberFactsEqualExtracted_data()
  {
    QTest::addColumn<QString>("Archive");
    QTest::newRow("zip") << "tools.zip";
    QTest::newRow("7z") << "tools.7z";
    QTest::newRow("tar.xz") << "tools.tar.xz";
  }

  // Here the JSON form is compared, since it carries the versions, hashes and signatures. Unlike
  // Rows, ModuleFacts keeps files that are no modules, so readme.txt is compared as well.
  void memberFactsEqualExtracted()
  {
    QFETCH(QString, Archive);
    const QString archive = FArch + u'/' + Archive;
    if (!QFile::exists(archive)) QSKIP("the tool that makes this archive is not installed");
    if (!Have("bsdtar") || !Have("sha256sum")) QSKIP("bsdtar or sha256sum is not installed");

    QTemporaryDir out;
    QCOMPARE(Run("bsdtar", {"-xf", archive}, out.path()).ExitCode, 0);
    const QStringList facts{"--format", "json", "--versions", "--hash", "--signatures", "--filter", "*"};
    const TRun loose = Scan(facts + QStringList{out.path()});
    QCOMPARE(loose.ExitCode, 0);

    const QString alone = FTmp.filePath("facts-" + Archive);
    QVERIFY(QDir().mkpath(alone));
    QVERIFY(QFile::copy(archive, alone + u'/' + Archive));
    const TRun inside = Scan(QStringList{"--archives"} + facts + QStringList{alone});
    QCOMPARE(inside.ExitCode, 0);
    QCOMPARE(inside.Err, QByteArray());
    QList<QByteArray> members = Lines(inside.Out);
    // The archive's record comes before its members and has no counterpart among the loose files.
    members.removeFirst();  // the archive's own record
    const QStringList want = ModuleFacts(loose.Out);
    // Without this the test could pass with "-" in every version field on both sides.
    QVERIFY2(want.join(u'\n').contains(QStringLiteral("|Wine|")), qPrintable(want.join(u'\n')));  // a version was read
    QCOMPARE(ModuleFacts(members.join('\n')), want);

    QStringList files = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    const TRun sums = Run("sha256sum", files, out.path());
    QCOMPARE(sums.ExitCode, 0);
    for (const QByteArray& line : Lines(sums.Out)) {
      // A line of sha256sum is 64 hex digits, two separator characters and the name, so the name
      // starts at 66.
      const QByteArray name = line.mid(66);
      // The name is matched as the last element of a member array. Name and hash are searched for
      // separately; the comparison above has already tied each name to its hash.
      QVERIFY2(inside.Out.contains("\"" + name + "\"],") && inside.Out.contains("\"sha256\":\"" + line.left(64) + '"'),
               line.constData());
    }
  }

  // The entry cap cuts an archive with more entries, reports it and keeps what came before.
  void entryCap()
  {
    // The zip holds e00 to e19 in that order, so a cap of 10 must keep e00 to e09.
    const QString dir = FTmp.filePath("cap");
    QVERIFY(QDir().mkpath(dir));
    const TRun made = Run("python3", {"-c",
                                      "import sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    for i in range(20): z.writestr('e%02d' % i, 'entry %d' % i)\n",
                                      dir + "/twenty.zip"});
    QCOMPARE(made.ExitCode, 0);

    const TRun r = Scan({"--archives", "--archive-entries", "10", "--columns", "name", "--filter", "*", dir});
    QCOMPARE(r.ExitCode, 0);
    QCOMPARE(r.Err, (dir + "/twenty.zip: archive cut short (more than 10 entries)\n").toUtf8());
    QByteArray want = (dir + "/twenty.zip\n").toUtf8();
    // The number is padded to two digits: i = 3 gives "e03". The archive's own row comes first and
    // does not count towards the cap.
    for (int i = 0; i < 10; ++i) want += (dir + QStringLiteral("/twenty.zip!/e%1\n").arg(i, 2, 10, QLatin1Char('0'))).toUtf8();
    QCOMPARE(r.Out, want);

    // At the cap exactly nothing is cut; a gate fails on an archive cut short.
    const TRun whole = Scan({"--archives", "--archive-entries", "20", "--columns", "name", "--filter", "*", dir});
    QCOMPARE(whole.Err, QByteArray());
    // 21 lines: the archive and its 20 entries.
    QCOMPARE(Lines(whole.Out).size(), 21);
    // Exit code 2 means that something was not seen whole, as opposed to 1 for a broken rule.
    QCOMPARE(Scan({"--archives", "--archive-entries", "10", "--expect", "kind=EXE64", dir}).ExitCode, 2);
  }

  // A zip inside a 7z inside a zip: each level is named, in text and in JSON.
  void nested()
  {
    const QString outer = FTmp.filePath("outer.zip");
    if (!QFile::exists(outer)) QSKIP("zip or 7z is not installed");
    const QString dir = FTmp.filePath("nested");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QFile::copy(outer, dir + "/outer.zip"));

    // Neither the outer nor the inner archives pass *.exe, yet they are still opened: the filter
    // decides what is listed, not what is looked into.
    const TRun text = Scan({"--archives", "--columns", "name,bits", "--filter", "*.exe", dir});
    QCOMPARE(text.ExitCode, 0);
    QCOMPARE(text.Out, (dir + "/outer.zip!/mid.7z!/tools.zip!/notepad.exe\tEXE64\n").toUtf8());

    const TRun json = Scan({"--archives", "--format", "json", "--filter", "notepad.exe", dir});
    // In JSON, path stays the file on disk and member lists one name per level. Only relpath joins
    // them with "!/", as the text form does.
    QVERIFY2(json.Out.startsWith("{\"path\":\"" + (dir + "/outer.zip").toUtf8() +
                                 "\",\"member\":[\"mid.7z\",\"tools.zip\",\"notepad.exe\"],"
                                 "\"relpath\":\"outer.zip!/mid.7z!/tools.zip!/notepad.exe\",\"kind\":\"EXE64\","
                                 "\"extension\":\"EXE\","),
             json.Out.constData());

    // The archive itself is listed when its name passes the filter, its members when theirs do.
    const TRun all = Scan({"--archives", "--columns", "name", "--filter", "*.zip;*.7z", dir});
    QCOMPARE(all.Out, (dir + "/outer.zip\n" + dir + "/outer.zip!/mid.7z\n" + dir + "/outer.zip!/mid.7z!/tools.zip\n")
                          .toUtf8());

    // The depth counts nested archives below the file on disk. At 1, outer.zip and mid.7z are
    // opened and tools.zip is not, which is the one archive the message counts.
    const TRun shallow = Scan({"--archives", "--archive-depth", "1", "--filter", "*.exe", dir});
    QCOMPARE(shallow.Out, QByteArray());
    QCOMPARE(shallow.Err, (dir + "/outer.zip: archive cut short (1 archives nested deeper than 1 levels not read)\n").toUtf8());
    QCOMPARE(Scan({"--archives", "--archive-depth", "1", "--expect", "kind=EXE64", dir}).ExitCode, 2);

    // Without --archives nothing is looked inside.
    const TRun plain = Scan({"--filter", "*", "--columns", "name", dir});
    QCOMPARE(plain.Out, (dir + "/outer.zip\n").toUtf8());
    QCOMPARE(plain.Err, QByteArray());
  }

  // Each hostile archive ends with its limit or reason, keeps what it found
  // and writes nothing; under --expect an archive not seen whole fails the check.
  void hostile_data()
  {
    QTest::addColumn<QString>("Archive");
    QTest::addColumn<QStringList>("Args");
    QTest::addColumn<QByteArray>("Err");     // the one line on standard error, after "path: "
    QTest::addColumn<QByteArray>("Found");   // a row that must be listed ("" for none)
    QTest::addColumn<QByteArray>("Absent");  // a text no row may hold
    // The default depth is 3: the file and three nested levels are opened, and the fourth level is
    // listed but not opened. With 16 zips in each, that level has 16 * 16 * 16 * 16 = 65536 of
    // them.
    QTest::newRow("nested zip bomb") << "nested-bomb.zip" << QStringList()
                                     << QByteArray("archive cut short (65536 archives nested deeper than 3 levels not read)")
                                     << QByteArray("nested-bomb.zip!/0.zip!/0.zip!/0.zip!/15.zip\t") << QByteArray();
    // The member that uses up the budget is not listed at all; the next row shows the same archive
    // read whole under the default budget.
    QTest::newRow("ratio bomb") << "ratio-bomb.zip" << QStringList{"--archive-budget", "64M"}
                                << QByteArray("archive cut short (the decompression budget of 64 MiB is used up)")
                                << QByteArray() << QByteArray("bomb.exe");
    QTest::newRow("ratio bomb within the budget") << "ratio-bomb.zip" << QStringList() << QByteArray()
                                                  << QByteArray("ratio-bomb.zip!/bomb.exe\tEXE16\t") << QByteArray();
    // Names count from e0, so the 100000th entry is e99999 and e100000 is the first one past the
    // cap. The closing tab keeps a longer name from matching.
    QTest::newRow("200000 entries") << "many.zip" << QStringList()
                                    << QByteArray("archive cut short (more than 100000 entries)")
                                    << QByteArray("many.zip!/e99999\t") << QByteArray("many.zip!/e100000\t");
    QTest::newRow("overlapping entries") << "overlap.zip" << QStringList() << QByteArray()
                                         << QByteArray("overlap.zip!/a.dll\tDLL64\t") << QByteArray();
    QTest::newRow("solid 7z, module last") << "solid.7z" << QStringList() << QByteArray()
                                           << QByteArray("solid.7z!/sfc.dll\tDLL64\t") << QByteArray();
    // An Absent text of "!/" means that no member row may appear, only the archive's own.
    QTest::newRow("encrypted zip") << "encrypted.zip" << QStringList()
                                   << QByteArray("archive not read (an encrypted member (sfc.dll))") << QByteArray()
                                   << QByteArray("!/");
    // Only the start of the message is given, so the reason inside the brackets is left open.
    QTest::newRow("truncated cab") << "truncated.cab" << QStringList() << QByteArray("archive not read (") << QByteArray()
                                   << QByteArray();
    QTest::newRow("cab header claiming 65535 files") << "claims.cab" << QStringList()
                                                     << QByteArray("archive not read (the file is truncated)")
                                                     << QByteArray() << QByteArray("!/");
    // A module stored in the installer itself must still be listed when the cabinet beside it is
    // gone.
    QTest::newRow("missing external cabinet") << "external.msi" << QStringList()
                                              << QByteArray("external cabinet data.cab (not found)")
                                              << QByteArray("external.msi!/Binary.helper\tDLL64\t") << QByteArray();
    // Member names are shown as stored and not resolved: "../../evil.dll" simply follows "!/". The
    // next row does the same with a leading slash, which gives "!//abs/x.dll".
    QTest::newRow("names that are not paths") << "names.zip" << QStringList() << QByteArray()
                                              << QByteArray("names.zip!/../../evil.dll\tDLL64\t")
                                              << QByteArray();
    QTest::newRow("absolute name") << "names.zip" << QStringList() << QByteArray()
                                   << QByteArray("names.zip!//abs/x.dll\tDLL64\t") << QByteArray();
    // The bytes FF and FE reach the output unchanged rather than as replacement characters.
    QTest::newRow("name not UTF-8") << "badname.zip" << QStringList() << QByteArray()
                                    << QByteArray("badname.zip!/bad_\xff\xfe.dll\tDLL64\t") << QByteArray();
    QTest::newRow("self-extracting 7z") << "setup.exe" << QStringList() << QByteArray()
                                        << QByteArray("setup.exe!/sfc.dll\tDLL64\t") << QByteArray();
    // An SZDD file holds a single file, listed under the name with its final underscore replaced
    // by the missing letter.
    QTest::newRow("SZDD") << "MODULE.DL_" << QStringList() << QByteArray()
                          << QByteArray("MODULE.DL_!/MODULE.DLL\tDLL64\t") << QByteArray();
  }

  void hostile()
  {
    QFETCH(QString, Archive);
    QFETCH(QStringList, Args);
    QFETCH(QByteArray, Err);
    QFETCH(QByteArray, Found);
    QFETCH(QByteArray, Absent);
    const QString source = FHostile + u'/' + Archive;
    if (!QFile::exists(source)) QSKIP("the tool that makes this archive is not installed");
    // Named after the row and not the archive, because ratio-bomb.zip and names.zip each serve two
    // rows.
    const QString dir = FTmp.filePath("h-" + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QFile::copy(source, dir + u'/' + Archive));

    const QStringList before = Snapshot(FTmp.path());
    const TRun r = Scan(QStringList{"--archives", "--filter", "*"} + Args + QStringList{dir}, FCwd);
    // Without --expect an archive cut short or not read is reported on standard error only, and
    // the exit code stays 0.
    QCOMPARE(r.ExitCode, 0);
    QCOMPARE(Snapshot(FTmp.path()), before);
    // Checked apart from the snapshots, which would also match if FCwd had held something before
    // the scan.
    QVERIFY(QDir(FCwd).isEmpty());

    if (Err.isEmpty()) {
      QCOMPARE(r.Err, QByteArray());
    } else {
      const QByteArray prefix = (dir + u'/' + Archive).toUtf8() + ": " + Err;
      // The scanner must give one line per archive, however many members were affected.
      QVERIFY2(r.Err.startsWith(prefix) && Lines(r.Err).size() == 1, r.Err.constData());
    }
    // The archive's own row, then what was found.
    QVERIFY2(r.Out.startsWith((dir + u'/' + Archive).toUtf8() + '\t'), r.Out.left(300).constData());
    if (!Found.isEmpty()) QVERIFY2(r.Out.contains(Found), r.Out.right(300).constData());
    if (!Absent.isEmpty()) QVERIFY2(!r.Out.contains(Absent), r.Out.right(300).constData());

    // A gate does not pass what it did not see.
    if (!Err.isEmpty())
      QCOMPARE(Scan(QStringList{"--archives", "--expect", "kind=EXE64,DLL64,EXE16"} + Args + QStringList{dir}, FCwd)
                   .ExitCode,
               2);
  }

  void usage_data()
  {
    QTest::addColumn<QStringList>("Args");
    QTest::addColumn<QByteArray>("Err");
    QTest::newRow("depth without --archives") << QStringList{"--archive-depth", "2"} << QByteArray("apply with --archives");
    QTest::newRow("negative depth") << QStringList{"--archives", "--archive-depth", "-1"} << QByteArray("from 0 to 32");
    // For a bad budget the expected text is the sample value that the message offers.
    QTest::newRow("budget unit") << QStringList{"--archives", "--archive-budget", "12X"} << QByteArray("512M");
    QTest::newRow("budget zero") << QStringList{"--archives", "--archive-budget", "0"} << QByteArray("512M");
    QTest::newRow("entries without --archives") << QStringList{"--archive-entries", "10"}
                                                << QByteArray("apply with --archives");
    QTest::newRow("entries zero") << QStringList{"--archives", "--archive-entries", "0"} << QByteArray("1 or more");
    QTest::newRow("entries not a number") << QStringList{"--archives", "--archive-entries", "ten"}
                                          << QByteArray("1 or more");
  }

  void usage()
  {
    QFETCH(QStringList, Args);
    QFETCH(QByteArray, Err);
    // The folder exists, so the error can come only from the options.
    const TRun r = Scan(Args + QStringList{FTmp.path()});
    QCOMPARE(r.ExitCode, 2);
    QVERIFY2(r.Err.contains(Err), r.Err.constData());
  }
};

// Runs the tests under QCoreApplication, which needs no display. The moc file is included because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestScanArchives)
#include "test_scan_archives.moc"
