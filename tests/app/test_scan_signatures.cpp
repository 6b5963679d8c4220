// dravinel-scan --signatures: the keys and columns it writes, the trust file
// and the signature rule of the gate, over fixtures signed at test time.
#include "support/processrun.h"
#include "support/signfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

TRun RunScanner(const QStringList& Args)
{
  QProcess p;
  return RunProcess(p, QStringLiteral(DRAVINEL_SCAN_PATH), Args);
}

}  // namespace

// The tests share one temporary folder, filled once by initTestCase. When FSkip holds a reason the
// tree was left empty, so each test that runs the scanner checks it first.
class TestScanSignatures : public QObject {
  Q_OBJECT

  QTemporaryDir FTmp;
  QString FFixtures, FTree, FSkip;

  QString F(const QString& Name) const { return FFixtures + u'/' + Name; }

private slots:
  void initTestCase()
  {
    LeaveNetwork();
    FFixtures = FTmp.filePath("fixtures");
    FTree = FTmp.filePath("tree");
    QVERIFY(QDir().mkpath(FFixtures));
    QVERIFY(QDir().mkpath(FTree + "/sub"));
    FSkip = MakeSignatureFixtures(FFixtures, QStringLiteral(SIGN_FIXTURES_SCRIPT));
    if (!FSkip.isEmpty()) return;
    QVERIFY(QFile::copy(F("unsigned.dll"), FTree + "/unsigned.dll"));
    QVERIFY(QFile::copy(F("sha256.dll"), FTree + "/good.dll"));
    QVERIFY(QFile::copy(F("expired-ts.dll"), FTree + "/sub/stamped.dll"));
    QVERIFY(QFile::copy(F("stranger.dll"), FTree + "/sub/stranger.dll"));
    QByteArray changed = FileBytes(F("sha256.dll"));
    // Flipping one bit 0x20 bytes into the first section alters signed content but leaves the
    // signature in place, so the expected status is bad-digest, not unsigned.
    const int at = SignatureFields(changed).FirstSection + 0x20;
    changed[at] = char(changed[at] ^ 0x40);
    QVERIFY(PutFileBytes(FTree + "/changed.dll", changed));
    QVERIFY(PutFileBytes(FTree + "/readme.txt", "not a module"));
    // Lies beside the tree, not in it, so scans of FTree do not meet it and jsonKeys still counts
    // six rows.
    QVERIFY(PutFileBytes(FTmp.filePath("empty.pem"), QByteArray()));
  }

  void jsonKeys()
  {
    if (!FSkip.isEmpty()) QSKIP(qPrintable(FSkip));
    // No --signatures here: --trust alone must bring the signature keys.
    const TRun r = RunScanner({"--format", "json", "--filter", "*", "--trust", F("ca.pem"), "--jobs", "1", FTree});
    QCOMPARE(r.ExitCode, 0);
    QMap<QString, QJsonObject> rows;
    for (const QByteArray& line : r.Out.split('\n')) {
      if (line.isEmpty()) continue;
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      // Keyed by bare file name, so names must stay unique across the tree and its subfolder; a
      // duplicate would replace the earlier row.
      rows.insert(QFileInfo(o["path"].toString()).fileName(), o);
    }
    // Four copied modules, changed.dll and readme.txt make six. The count comes before the lookups
    // because operator[] on this non-const map inserts an empty object for a missing name.
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows["good.dll"]["signature"].toString(), "trusted");
    QCOMPARE(rows["good.dll"]["signer"].toString(), "Test Code Signer");
    QVERIFY(rows["good.dll"]["signed_at"].isNull());
    QCOMPARE(rows["good.dll"]["signature_notes"].toArray(), QJsonArray{"sha256"});
    QCOMPARE(rows["stamped.dll"]["signature"].toString(), "trusted");
    QCOMPARE(rows["stamped.dll"]["signed_at"].toString(), "2020-06-01T00:00:00Z");
    QCOMPARE(rows["stranger.dll"]["signature"].toString(), "untrusted");
    QCOMPARE(rows["stranger.dll"]["signature_notes"].toArray(), (QJsonArray{"sha256", "untrusted:no-anchor"}));
    QCOMPARE(rows["changed.dll"]["signature"].toString(), "bad-digest");
    QCOMPARE(rows["unsigned.dll"]["signature"].toString(), "unsigned");
    QVERIFY(rows["unsigned.dll"]["signer"].isNull());
    QCOMPARE(rows["unsigned.dll"]["signature_notes"].toArray(), QJsonArray());
    for (const char* key : {"signature", "signer", "signed_at", "signature_notes"}) {
      // Must come before the isNull check: the non-const operator[] of QJsonObject creates a null
      // value for a missing key, so isNull alone would also pass for a key that was not written.
      QVERIFY(rows["readme.txt"].contains(key));
      QVERIFY(rows["readme.txt"][key].isNull());
    }
    // Without --signatures the keys are not written.
    const TRun plain = RunScanner({"--format", "json", FTree});
    QCOMPARE(plain.ExitCode, 0);
    QVERIFY(!plain.Out.contains("\"signature\""));
  }

  void columns()
  {
    if (!FSkip.isEmpty()) QSKIP(qPrintable(FSkip));
    // The columns are asked for as signer, name, signature but expected as path, signature,
    // signer: the request selects columns and does not order them.
    const TRun r = RunScanner({"--columns", "signer,name,signature", "--filter", "good.dll;unsigned.dll;readme.txt",
                               "--no-subfolders", "--jobs", "1", FTree});
    QCOMPARE(r.ExitCode, 0);
    QList<QByteArray> lines = r.Out.split('\n');
    lines.removeAll(QByteArray());
    // Sorting keeps the comparison independent of the order in which the scanner reports files.
    std::sort(lines.begin(), lines.end());
    const QByteArray tree = QFile::encodeName(FTree);
    // A file that is no module leaves both fields empty, hence two tabs; an unsigned module has a
    // status but an empty signer.
    QCOMPARE(lines, (QList<QByteArray>{tree + "/good.dll\tsigned\tTest Code Signer", tree + "/readme.txt\t\t",
                                       tree + "/unsigned.dll\tunsigned\t"}));
    const TRun csv = RunScanner({"--format", "csv", "--columns", "name,signature,signer", "--filter", "good.dll",
                                 "--no-subfolders", FTree});
    QCOMPARE(csv.ExitCode, 0);
    QVERIFY2(csv.Out.contains("Signature") && csv.Out.contains("Signer") && csv.Out.contains("Test Code Signer"),
             csv.Out.constData());
  }

  void gate_data()
  {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("named");  // files named on standard error
    // Exit code 1 means that files broke a rule, 2 that the arguments or the trust file were
    // refused. A leading @ marks a fixture name, which gate() turns into a path.
    QTest::newRow("signed or trusted") << QStringList{"--trust", "@ca.pem", "--expect", "signature=signed,trusted"} << 1
                                       << QStringList{"unsigned.dll: signature unsigned", "changed.dll: signature bad-digest",
                                                      "stranger.dll: signature untrusted"};
    // Without a trust file stranger.dll counts as signed, so only changed.dll is named.
    QTest::newRow("no trust: signed passes") << QStringList{"--expect", "signature=signed,unsigned"} << 1
                                             << QStringList{"changed.dll: signature bad-digest, expected signed|unsigned"};
    // Leaves out signed on purpose: with a trust file, an intact signature is reported as trusted
    // or untrusted instead.
    QTest::newRow("every status allowed")
        << QStringList{"--trust", "@ca.pem", "--expect", "signature=unsigned,trusted,untrusted,bad-digest"} << 0
        << QStringList();
    // No file in the tree is malformed, so good.dll has to be named by the signature rule even
    // with a kind rule beside it.
    QTest::newRow("with a kind rule") << QStringList{"--expect", "kind=DLL64", "--expect", "signature=malformed"} << 1
                                      << QStringList{"good.dll: signature signed"};
    QTest::newRow("trusted without --trust") << QStringList{"--expect", "signature=trusted"} << 2
                                             << QStringList{"--trust"};
    QTest::newRow("unknown status") << QStringList{"--expect", "signature=valid"} << 2 << QStringList{"valid"};
    QTest::newRow("unreadable trust file") << QStringList{"--trust", "@no-such.pem"} << 2 << QStringList{"no-such.pem"};
    QTest::newRow("empty trust file") << QStringList{"--trust", "@../empty.pem"} << 2
                                      << QStringList{"empty.pem holds no certificate"};
  }

  void gate()
  {
    if (!FSkip.isEmpty()) QSKIP(qPrintable(FSkip));
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, named);
    // For example, @../empty.pem becomes fixtures/../empty.pem, the empty file beside the fixtures
    // folder.
    for (QString& a : args)
      if (a.startsWith(u'@')) a = F(a.mid(1));
    // The listing is written outside FTree, so one row's output cannot become input for the next.
    const TRun r = RunScanner(args + QStringList{"-o", FTmp.filePath("out.tsv"), FTree});
    QCOMPARE(r.ExitCode, exitCode);
    for (const QString& n : named) QVERIFY2(r.Err.contains(n.toUtf8()), r.Err.constData());
    // Guards against reporting a file whose status is in the allowed list; the text matches lists
    // that begin with signed, as in the first two rows.
    if (exitCode == 1) QVERIFY(!r.Err.contains("good.dll: signature signed, expected signed"));
  }
};

QTEST_GUILESS_MAIN(TestScanSignatures)
#include "test_scan_signatures.moc"
