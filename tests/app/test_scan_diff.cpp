// dravinel-scan --versions, --hash and --diff: two trees that differ in a
// known set of ways, compared as folders and as saved JSON Lines; versions,
// hashes and import hashes of real modules against independent tools.

#include "about/versionblock.h"
#include "support/jsonschema.h"
#include "support/processrun.h"
#include "support/pefixture.h"
#include "support/removetree.h"
#include "support/resourcefixture.h"
#include "support/signfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <utility>

namespace {

// RunScanner() appends and cleanup() takes the text, so a schema error fails the row that caused
// it. Scans run inside diffJson_data() are judged by the cleanup after that test's first row.
QByteArray SchemaFindings;  // what the schema said of the JSON written during one test function

// Output is checked against the schema only when it starts with a brace, which picks out JSON
// Lines and passes over the txt, html and column forms. A finding does not stop the caller; it is
// kept until cleanup().
TRun RunScanner(const QStringList& Args)
{
  QProcess p;
  const TRun r = RunProcess(p, QStringLiteral(DRAVINEL_SCAN_PATH), Args);
  if (r.Out.startsWith('{')) SchemaFindings += SchemaErrors(r.Out, QStringLiteral(DRAVINEL_SCHEMA_PATH));
  return r;
}

// Makes comparisons independent of the order in which the scanner reports files. The expected list
// must be in the same byte order.
QList<QByteArray> SortedLines(const QByteArray& Out)
{
  QList<QByteArray> l = Lines(Out);
  std::sort(l.begin(), l.end());
  return l;
}

QByteArray Sha(const QByteArray& Data)
{
  return QCryptographicHash::hash(Data, QCryptographicHash::Sha256).toHex();
}

// A file's own marker after its image, so no two fixtures share a hash.
QByteArray Marked(QByteArray Data, char Marker)
{
  // The bytes go after the image, so the headers stay as built. Equal image and equal marker still
  // give equal hashes, which is how a moved file is recognised in both trees.
  return Data + QByteArray(16, Marker);
}

// A PE32 DLL whose version resource has the fixed file version Major.Minor
// (product version 2.1 on every one).
QByteArray VersionedDll(quint32 Major, quint32 Minor)
{
  using namespace versionblock;
  FixedInfo fixed;
  // Major goes in the high 16 bits and Minor in the low ones: 2 and 1 give 0x00020001, shown as
  // 2.1.0.0. Minor must stay below 65536 or it would spill into Major.
  fixed.FileVersionMS = (Major << 16) | Minor;
  fixed.ProductVersionMS = 0x00020001;
  const Bytes block = Serialize(VersionInfo(
      FixedFileInfo(fixed),
      {StringFileInfo({StringTable(u"040904B0", {{u"CompanyName", u"Example Company"},
                                                 {u"FileDescription", u"Example library"},
                                                 {u"ProductName", u"Example"}})}),
       VarFileInfo({{0x0409, 0x04B0}})}));
  // Resource type 16 is RT_VERSION, the type under which Windows looks up version information.
  QByteArray b = PeWithResources({{16, 1, QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size()))}});
  // The offset relies on the PE signature lying at 0x80: 4 bytes of signature and 18 bytes into
  // the COFF header give 0x96. If PeWithResources() lays the image out differently, this patch
  // hits another field. Read little-endian, the two bytes are 0x2102: DLL (0x2000), 32-bit machine
  // (0x0100) and executable image (0x0002).
  b[0x96] = char(0x02);  // IMAGE_FILE_DLL in the high byte of the characteristics
  b[0x97] = char(0x21);
  return b;
}

// Only the CLR flags vary between two results, so a pair built with 0x1 and 0x3 differs in dotnet
// (anycpu, then x86) and in the hash, but not in kind or machine.
TPeSpec Net(quint32 Flags)
{
  TPeSpec s;
  s.Clr = true;
  s.ClrFlags = Flags;
  return s;
}

}  // namespace

// initTestCase() writes the old and new trees once, and the tests after it only read them.
// Expected() lists the differences by hand and takes the hashes from what Put() recorded, so the
// scanner's own output never feeds the expected values. A file added to one tree, or made to
// differ, also needs a change in Expected(), in the header counts and paths of diffJson(), and
// perhaps in the failOn() rows.
class TestScanDiff : public QObject {
  Q_OBJECT

  QTemporaryDir FTmp;
  // Kept as encoded bytes because one fixture name holds the byte 0xFF, which is not valid UTF-8.
  // They are decoded with QFile::decodeName() when passed as arguments.
  QByteArray FOld, FNew;
  QHash<QByteArray, QByteArray> FHash;  // "old:name" / "new:name" -> sha256 of what was written

  // Any Side other than "old" writes to the new tree. A failed QVERIFY here records the failure
  // but returns from Put() only, so initTestCase() carries on.
  void Put(const QByteArray& Side, const QByteArray& Name, const QByteArray& Data)
  {
    const QByteArray dir = Side == "old" ? FOld : FNew;
    // A name may hold folders: for "a/moved.dll" the part before the last slash is created under
    // the tree first. A plain name only needs the tree itself.
    const qsizetype slash = Name.lastIndexOf('/');
    QVERIFY(QDir().mkpath(QFile::decodeName(slash > 0 ? dir + '/' + Name.left(slash) : dir)));
    WriteBytes(dir + '/' + Name, Data);
    FHash.insert(Side + ':' + Name, Sha(Data));
  }

  // The quotes are included so the result can be pasted into a JSON record. A name never written
  // with Put() gives an empty pair of quotes, which then fails the comparison.
  QByteArray H(const QByteArray& Side, const QByteArray& Name) const { return '"' + FHash.value(Side + ':' + Name) + '"'; }

  // The change records the two trees differ by, without the signature
  // (the scanner reads none here); with it, the records faked into saved scans.
  QList<QByteArray> Expected(bool WithSignature) const
  {
    QList<QByteArray> e = {
        R"({"change":"added","relpath":"added.dll"})",
        R"({"change":"removed","relpath":"removed.exe"})",
        R"({"change":"changed","relpath":"tool.exe","fields":{"kind":["EXE64","EXE32"],"machine":["x64","x86"],"sha256":[)" +
            H("old", "tool.exe") + ',' + H("new", "tool.exe") + "]}}",
        R"({"change":"changed","relpath":"net.exe","fields":{"dotnet":["anycpu","x86"],"sha256":[)" +
            H("old", "net.exe") + ',' + H("new", "net.exe") + "]}}",
        R"({"change":"changed","relpath":"ver.dll","fields":{"file_version":["2.1.0.0","2.0.0.0"],"sha256":[)" +
            H("old", "ver.dll") + ',' + H("new", "ver.dll") + R"(]},"version":"down"})",
        R"({"change":"moved","relpath":"b/moved.dll","old_relpath":"a/moved.dll"})",
        R"({"change":"moved","relpath":"README.EXE","old_relpath":"Readme.exe","case_only":true})",
        R"({"change":"changed","relpath":"n\udcff.exe","fields":{"subsystem":["gui","console"],"sha256":[)" +
            H("old", "n\xff.exe") + ',' + H("new", "n\xff.exe") + "]}}",
    };
    // No sha256 here: signed.dll has the same bytes on both sides, and only the keys that
    // SavedScan() inserts differ.
    if (WithSignature)
      e << R"({"change":"changed","relpath":"signed.dll","fields":{"signature":["signed","unsigned"],"signer":["Example Signer",null]}})";
    std::sort(e.begin(), e.end());
    return e;
  }

  // A saved scan of Dir, with the signature keys of signed.dll set as Signature and Signer (JSON texts).
  QString SavedScan(const QByteArray& Dir, const QByteArray& Name, const QByteArray& Signature, const QByteArray& Signer)
  {
    // Run without --signatures, so the inserted signature keys do not meet ones already in the
    // record.
    const TRun r = RunScanner({"--format", "json", "--details", "--versions", "--hash", QFile::decodeName(Dir)});
    if (r.ExitCode != 0) return QString();
    QByteArray lines;
    for (QByteArray line : r.Out.split('\n')) {
      if (line.isEmpty()) continue;
      // Inserts just before the closing brace, the last byte of the line. Both values go in as
      // they are, so the caller supplies the quotes for a string and can pass a bare null.
      if (line.contains(R"("relpath":"signed.dll")")) line.insert(line.size() - 1, ",\"signature\":" + Signature + ",\"signer\":" + Signer);
      lines += line + '\n';
    }
    const QString path = FTmp.filePath(QString::fromLatin1(Name));
    QFile f(path);
    // An empty path means failure, since QVERIFY cannot be used in a function that returns a
    // value; diffJson_data() checks for it. The file is closed on return, so it is complete before
    // the scanner opens it.
    if (!f.open(QIODevice::WriteOnly) || f.write(lines) != lines.size()) return QString();
    return path;
  }

private slots:
  void cleanup()
  {
    // Emptied before the check, because QVERIFY2 returns on failure and old findings would
    // otherwise fail the next test as well.
    const QByteArray findings = std::exchange(SchemaFindings, QByteArray());
    QVERIFY2(findings.isEmpty(), findings.constData());
  }

  void cleanupTestCase()  // names the temporary folder cannot remove
  {
    RemoveTree(FOld);
    RemoveTree(FNew);
  }

  void initTestCase()
  {
    // Both paths must be set before the first Put(), which builds every file name from them.
    FOld = QFile::encodeName(FTmp.filePath("old"));
    FNew = QFile::encodeName(FTmp.filePath("new"));
    // The same on both sides.
    for (const char* side : {"old", "new"}) {
      Put(side, "keep.exe", Marked(Pe32Image(false), 'k'));
      Put(side, "signed.dll", Marked(Pe32Image(true), 's'));
      Put(side, "notes.txt", "not a module");
    }
    // Several fixtures share one image, so their markers keep them apart. The old removed.exe and
    // the new tool.exe are built from the same spec; with the same marker they would have equal
    // hashes and could no longer stand for unrelated files.
    Put("new", "added.dll", Marked(Pe32Image(true), 'a'));
    Put("old", "removed.exe", Marked(PeImage(PeSpecFor(0x14C, false, 3)), 'r'));
    // Machine 0x8664 on the old side and 0x14C on the new one give the x64 to x86 change, and with
    // it EXE64 to EXE32. The subsystem stays 3, so it is not reported.
    Put("old", "tool.exe", Marked(PeImage(PeSpecFor(0x8664, true, 3)), 't'));
    Put("new", "tool.exe", Marked(PeImage(PeSpecFor(0x14C, false, 3)), 't'));
    Put("old", "net.exe", Marked(PeImage(Net(0x1)), 'n'));
    Put("new", "net.exe", Marked(PeImage(Net(0x3)), 'n'));
    Put("old", "ver.dll", Marked(VersionedDll(2, 1), 'v'));
    Put("new", "ver.dll", Marked(VersionedDll(2, 0), 'v'));
    // Same image and marker under two folders: only the path differs, which makes this a move when
    // hashes are read.
    Put("old", "a/moved.dll", Marked(Pe32Image(true), 'm'));
    Put("new", "b/moved.dll", Marked(Pe32Image(true), 'm'));
    Put("old", "Readme.exe", Marked(Pe32Image(false), 'c'));
    Put("new", "README.EXE", Marked(Pe32Image(false), 'c'));
    // Only the subsystem differs, 2 (gui) against 3 (console).
    Put("old", "n\xff.exe", Marked(PeImage(PeSpecFor(0x14C, false, 2)), 'u'));
    Put("new", "n\xff.exe", Marked(PeImage(PeSpecFor(0x14C, false, 3)), 'u'));
  }

  // The versions and hashes of one module as the records carry them.
  void versionsAndHashes()
  {
    const TRun r = RunScanner({"--format", "json", "--versions", "--hash", "--filter", "ver.dll", QFile::decodeName(FOld)});
    QCOMPARE(r.ExitCode, 0);
    // Matching the end of the output fixes the order of these keys and shows that imphash closes
    // the record. The product version comes from 0x00020001.
    const QByteArray expected = R"(,"file_version":"2.1.0.0","product_version":"2.1.0.0","company":"Example Company",)"
                                R"("description":"Example library","product":"Example","sha256":)" +
                                H("old", "ver.dll") + R"(,"imphash":null})" + '\n';
    QVERIFY2(r.Out.endsWith(expected), r.Out.constData());
    QVERIFY(r.Out.contains(R"("relpath":"ver.dll",)"));

    // The same as columns, in their fixed order.
    const TRun t = RunScanner({"--columns", "sha256,file_version,name", "--filter", "ver.dll", QFile::decodeName(FOld)});
    QCOMPARE(t.ExitCode, 0);
    // The columns were asked for as sha256, file_version, name but come out as name, version,
    // hash. The name column holds the whole path.
    QCOMPARE(t.Out, FOld + "/ver.dll\t2.1.0.0\t" + FHash.value("old:ver.dll") + '\n');
  }

  // The nine differences, from folders and from saved scans alike.
  void diffJson_data()
  {
    QTest::addColumn<QString>("oldSide");
    QTest::addColumn<QString>("newSide");
    QTest::addColumn<bool>("signature");
    const QString oldDir = QFile::decodeName(FOld), newDir = QFile::decodeName(FNew);
    const QString oldSaved = SavedScan(FOld, "old.jsonl", R"("signed")", R"("Example Signer")");
    const QString newSaved = SavedScan(FNew, "new.jsonl", R"("unsigned")", "null");
    QVERIFY(!oldSaved.isEmpty() && !newSaved.isEmpty());
    // A signature change is expected only when both sides carry the keys. In the mixed rows the
    // saved side has them and the folder scan does not, and that must not count as a change.
    QTest::newRow("folders") << oldDir << newDir << false;
    QTest::newRow("saved scans") << oldSaved << newSaved << true;
    QTest::newRow("saved old, folder new") << oldSaved << newDir << false;
    QTest::newRow("folder old, saved new") << oldDir << newSaved << false;
  }
  void diffJson()
  {
    QFETCH(QString, oldSide);
    QFETCH(QString, newSide);
    QFETCH(bool, signature);
    // With no --format, --diff writes JSON Lines. Differences alone leave the exit code at 0; the
    // failOn() rows cover when it becomes 1.
    const TRun r = RunScanner({"--details", "--versions", "--hash", "--diff", oldSide, newSide});
    QCOMPARE(r.ExitCode, 0);
    QCOMPARE(r.Err, QByteArray());
    QCOMPARE(SortedLines(r.Out), Expected(signature));

    // The readable form: one group per change, each path once.
    const TRun t = RunScanner({"--details", "--versions", "--hash", "--format", "txt", "--diff", oldSide, newSide});
    QCOMPARE(t.ExitCode, 0);
    const QList<QByteArray> lines = t.Out.split('\n');
    // Four files change in content: tool.exe, net.exe, ver.dll and the one with byte 0xFF. The
    // edited signed.dll makes five. The headers are compared unsorted, so the order of the groups
    // is fixed as well.
    const QList<QByteArray> headers = {"Added (1)", "Removed (1)", "Moved (2)",
                                       signature ? "Changed (5)" : "Changed (4)"};
    QList<QByteArray> seenHeaders, paths;
    // Indentation tells the lines apart: none is a group header, one to three spaces a path, four
    // or more a changed field. Field lines are left out here and two of them are checked below.
    for (const QByteArray& l : lines) {
      if (l.isEmpty()) continue;
      if (!l.startsWith(' ')) seenHeaders << l;
      else if (!l.startsWith("    ")) paths << l.trimmed();
    }
    QCOMPARE(seenHeaders, headers);
    std::sort(paths.begin(), paths.end());
    QList<QByteArray> expectedPaths = {"README.EXE (was Readme.exe, case only)", "added.dll", "b/moved.dll (was a/moved.dll)",
                                       "n\xff.exe", "net.exe", "removed.exe", "tool.exe", "ver.dll"};
    if (signature) expectedPaths << "signed.dll";
    std::sort(expectedPaths.begin(), expectedPaths.end());
    QCOMPARE(paths, expectedPaths);
    QVERIFY(lines.contains("    file_version 2.1.0.0 -> 2.0.0.0 (down)"));
    QVERIFY(lines.contains("    machine x64 -> x86"));
  }

  // Without hashes a move is an added and a removed file; a case-only rename stays a move.
  void withoutHashes()
  {
    // Neither --hash nor --details is given, so b/moved.dll has nothing to link it to a/moved.dll.
    const TRun r = RunScanner({"--diff", QFile::decodeName(FOld), QFile::decodeName(FNew)});
    QCOMPARE(r.ExitCode, 0);
    const QList<QByteArray> lines = SortedLines(r.Out);
    QVERIFY(lines.contains(R"({"change":"moved","relpath":"README.EXE","old_relpath":"Readme.exe","case_only":true})"));
    QVERIFY(lines.contains(R"({"change":"added","relpath":"b/moved.dll"})"));
    QVERIFY(lines.contains(R"({"change":"removed","relpath":"a/moved.dll"})"));
    // The kind is known without --details, but the machine is not, so the record holds one field
    // where diffJson() expects three.
    QVERIFY(lines.contains(R"({"change":"changed","relpath":"tool.exe","fields":{"kind":["EXE64","EXE32"]}})"));
  }

  void failOn_data()
  {
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("same");  // compare the old tree with itself
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QList<QByteArray>>("errors");
    const QString all = QStringLiteral("added,removed,moved,kind,machine,subsystem,dotnet,signature,version-down,hash");
    // Names every condition at once on identical trees, so one that fires without a change shows
    // up here.
    QTest::newRow("no change") << all << true << 0 << QList<QByteArray>();
    QTest::newRow("version-down") << "version-down" << false << 1
                                  << QList<QByteArray>{"ver.dll: file_version 2.1.0.0 -> 2.0.0.0 (down)"};
    // The space after the comma is deliberate: the list must be accepted with it.
    QTest::newRow("machine and dotnet")
        << "dotnet, machine" << false << 1
        << QList<QByteArray>{"net.exe: dotnet anycpu -> x86", "tool.exe: machine x64 -> x86"};
    // Only stderr is sorted, so these lists must be written in byte order. Capitals come before
    // small letters, which puts README.EXE first.
    QTest::newRow("added, removed, moved")
        << "added,removed,moved" << false << 1
        << QList<QByteArray>{"README.EXE: moved from Readme.exe (case only)", "added.dll: added",
                             "b/moved.dll: moved from a/moved.dll", "removed.exe: removed"};
    // The tool gets no --signatures, so the condition finds nothing to compare and must not fail
    // the run.
    QTest::newRow("signature: none read") << "signature" << false << 0 << QList<QByteArray>();
  }
  void failOn()
  {
    QFETCH(QString, list);
    QFETCH(bool, same);
    QFETCH(int, exitCode);
    QFETCH(QList<QByteArray>, errors);
    const TRun r = RunScanner({"--details", "--versions", "--hash", "--fail-on", list, "-o", FTmp.filePath("out.jsonl"),
                               "--diff", QFile::decodeName(FOld), QFile::decodeName(same ? FOld : FNew)});
    QCOMPARE(r.ExitCode, exitCode);
    QCOMPARE(SortedLines(r.Err), errors);
  }

  // A module signed in the old folder and stripped of its signature in the
  // new one, both scanned now: a signature change, without and with anchors.
  void strippedSignature_data()
  {
    QTest::addColumn<bool>("trust");
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("signed -> unsigned") << false << QByteArray("signed");
    QTest::newRow("trusted -> unsigned") << true << QByteArray("trusted");
  }
  void strippedSignature()
  {
    QFETCH(bool, trust);
    QFETCH(QByteArray, before);
    const QString fixtures = FTmp.filePath(QStringLiteral("signing"));
    const QString oldDir = FTmp.filePath(QStringLiteral("signed-old")), newDir = FTmp.filePath(QStringLiteral("signed-new"));
    // Shared by both rows so the fixtures are made once. "unmade" means not tried yet, empty means
    // ready, and any other text is the reason to skip.
    static QString skip = QStringLiteral("unmade");
    if (skip == u"unmade") {
      LeaveNetwork();
      QVERIFY(QDir().mkpath(fixtures) && QDir().mkpath(oldDir) && QDir().mkpath(newDir));
      skip = MakeSignatureFixtures(fixtures, QStringLiteral(SIGN_FIXTURES_SCRIPT));
      if (skip.isEmpty()) {
        QVERIFY(QFile::copy(fixtures + "/sha256.dll", oldDir + "/app.dll"));
        QProcess strip;
        // The new app.dll is made from the same signed file as the old one, so the signature is
        // what sets the two apart.
        strip.start(QStringLiteral("osslsigncode"),
                    {"remove-signature", "-in", fixtures + "/sha256.dll", "-out", newDir + "/app.dll"});
        QVERIFY(strip.waitForFinished(60000) && strip.exitCode() == 0);
      }
    }
    if (!skip.isEmpty()) QSKIP(qPrintable(skip));
    QStringList args{"--details", "--signatures", "--fail-on", "signature"};
    // With the fixture CA as an anchor the same file is reported as trusted instead of signed; the
    // unsigned side stays the same.
    if (trust) args << "--trust" << fixtures + "/ca.pem";
    const TRun r = RunScanner(args << "--diff" << oldDir << newDir);
    QCOMPARE(r.ExitCode, 1);
    QCOMPARE(r.Err, "app.dll: signature " + before + " -> unsigned\n");
    // Only the start of the record is fixed; what follows signer is left open. The newline count
    // makes sure that app.dll is the single record.
    const QByteArray record = "{\"change\":\"changed\",\"relpath\":\"app.dll\",\"fields\":{\"signature\":[\"" + before +
                              "\",\"unsigned\"],\"signer\":[\"Test Code Signer\",null],";
    QVERIFY2(r.Out.startsWith(record) && r.Out.count('\n') == 1, r.Out.constData());
  }

  // A baseline that cannot be used ends with 2 and says which line.
  void badBaseline_data()
  {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("not a record") << QByteArray("{\"path\":\"a\",\"relpath\":\"a\"}\n[1,2]\n") << QByteArray(": line 2 is not a record");
    QTest::newRow("not JSON") << QByteArray("{\"path\":\"a\",\"relpath\":\"a\"}\n\n{\"path\n") << QByteArray(": line 3 is not a record");
    QTest::newRow("no relpath") << QByteArray("{\"path\":\"a\",\"kind\":null}\n")
                                << QByteArray(": line 1 has no relpath (written by an earlier version: scan the folder again)");
    QTest::newRow("missing") << QByteArray() << QByteArray(": No such file or directory");
  }
  void badBaseline()
  {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, error);
    // The row's name is part of the file name, so the "missing" row cannot find a file left by
    // another row. Its empty content means that no file is written.
    const QString path = FTmp.filePath(QStringLiteral("baseline-%1.jsonl").arg(QTest::currentDataTag()));
    if (!content.isEmpty()) WriteBytes(QFile::encodeName(path), content);
    const TRun r = RunScanner({"--diff", path, QFile::decodeName(FNew)});
    QCOMPARE(r.ExitCode, 2);
    QCOMPARE(r.Out, QByteArray());
    QCOMPARE(r.Err, QFile::encodeName(path) + error + '\n');
  }

  // The HTML form: one table, the changed fields marked.
  void diffHtml()
  {
    const TRun r = RunScanner({"--details", "--format", "html", "--diff", QFile::decodeName(FOld), QFile::decodeName(FNew)});
    QCOMPARE(r.ExitCode, 0);
    QCOMPARE(r.Out.count("<table>"), 1);
    // The arrow's greater-than sign must arrive escaped in HTML, unlike in the txt form.
    QVERIFY(r.Out.contains(R"(<td class="changed">x64 -&gt; x86</td>)"));
    QVERIFY(r.Out.contains(R"(<td class="changed">anycpu -&gt; x86</td>)"));
  }

  // sha256 as sha256sum computes it; imphash and both fixed versions as
  // python3-pefile reads them, on every PE module of the real-module fixtures.
  void realModules()
  {
    // Reads the records from stdin and hashes the files in batches of 500 to keep each command
    // line short. The surrogateescape decoding makes sha256sum's names match JSON paths that hold
    // non-UTF-8 bytes. The hash is checked for every record, the rest only for the four PE kinds.
    // Directories 1 and 2 are imports and resources, all that the import hash and versions need.
    // An empty import hash becomes None to equal the JSON null. Differences do not change the exit
    // code; they show in the last line.
    static const char* const Check = R"(
import json, subprocess, sys, pefile
records = [json.loads(l) for l in sys.stdin if l.strip()]
sums = {}
paths = [r["path"] for r in records]
for i in range(0, len(paths), 500):
    out = subprocess.run(["sha256sum", "--"] + paths[i:i + 500], capture_output=True, check=True).stdout
    for line in out.decode("utf-8", "surrogateescape").splitlines():
        digest, name = line.split("  ", 1)
        sums[name] = digest
bad = pe_count = 0
def version(ms, ls):
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
for r in records:
    if sums.get(r["path"]) != r["sha256"]:
        bad += 1; print("sha256", r["path"])
    if r["kind"] not in ("EXE32", "DLL32", "EXE64", "DLL64"):
        continue
    pe_count += 1
    pe = pefile.PE(r["path"], fast_load=True)
    pe.parse_data_directories(directories=[1, 2])
    fv = pv = None
    if hasattr(pe, "VS_FIXEDFILEINFO"):
        f = pe.VS_FIXEDFILEINFO[0]
        fv, pv = version(f.FileVersionMS, f.FileVersionLS), version(f.ProductVersionMS, f.ProductVersionLS)
    got = (r["imphash"], r["file_version"], r["product_version"])
    want = (pe.get_imphash() or None, fv, pv)
    if got != want:
        bad += 1; print("mismatch", r["path"], got, want)
print("checked %d modules, %d differences" % (pe_count, bad))
)";
    int folders = 0;
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", "/usr/lib/x86_64-linux-gnu/wine/i386-windows",
                               "/usr/share/nsis/Stubs", "/usr/share/nsis/Plugins", "/usr/lib/systemd/boot/efi",
                               "/usr/lib/shim"}) {
      // Which of these folders exist depends on the installed packages, so absent ones are passed
      // over and counted below.
      if (!QDir(QString::fromLatin1(folder)).exists()) continue;
      ++folders;
      const TRun r = RunScanner({"--format", "json", "--versions", "--hash", "--filter", "*", QString::fromLatin1(folder)});
      QCOMPARE(r.ExitCode, 0);
      QProcess p;
      p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(Check)});
      QVERIFY(p.waitForStarted());
      p.write(r.Out);
      // The script reads stdin to its end, so without closing the channel it would wait until the
      // timeout.
      p.closeWriteChannel();
      QVERIFY(p.waitForFinished(600000));
      const QByteArray verdict = p.readAllStandardOutput();
      // The import fails before any record is read, so a missing pefile skips the test instead of
      // failing it.
      if (p.exitCode() != 0 && p.readAllStandardError().contains("No module named 'pefile'"))
        QSKIP("python3-pefile is not installed");
      QCOMPARE(p.exitCode(), 0);
      // The space before the 0 matters: "10 differences" would otherwise pass. The second
      // condition rejects a run that compared no PE module at all.
      QVERIFY2(verdict.endsWith(" 0 differences\n") && !verdict.startsWith("checked 0 "), (folder + (": " + verdict)).constData());
    }
    // Without this the test would pass having checked nothing.
    if (folders == 0) QSKIP("no Wine, installer or EFI modules are installed");
  }
};

// Runs on QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestScanDiff)
#include "test_scan_diff.moc"
