/*
 * Runs signature reading over a set of signed DLLs and checks the status, signer, notes and
 * signing time it reports. The setup makes the fixtures once, derives damaged copies by patching
 * single fields of the good sha256.dll, and loads the trust files that the tests then share
 * read-only. If the fixtures cannot be made, the reason is kept and the tests that need them skip
 * with it. Verdicts are compared with a table of expected results and, for a subset, with what the
 * osslsigncode tool says of the same file. The last test covers loading of the trust files
 * themselves.
 */
#include "platform/error.h"
#include "signature/modulesignature.h"
#include "signature/trustanchors.h"
#include "support/signfixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

struct TTool {
  // Stays -1 when the tool did not finish normally, so a check for 0 fails then as well.
  int ExitCode = -1;
  QByteArray Out;
};

// Runs a tool to its end and collects stdout and stderr as one text, so that error messages show
// up in a failed test. A tool that cannot start, crashes or runs longer than two minutes gives the
// default result: -1 and no output.
TTool RunTool(const QString& Program, const QStringList& Args)
{
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(Program, Args);
  TTool t;
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) return t;
  t.ExitCode = p.exitCode();
  t.Out = p.readAll();
  return t;
}

}  // namespace

class TestSignature : public QObject {
  Q_OBJECT

  QTemporaryDir FTmp;
  QString FDir;
  // Empty means the fixtures are there. Otherwise the tests that read them pass this text to
  // QSKIP.
  QString FSkip;  // why the fixtures could not be made
  std::shared_ptr<const TTrustAnchors> FCa, FOtherCa, FGrub;

  QString P(const QString& Name) const { return FDir + u'/' + Name; }

  // A copy of From named To, changed by Change.
  void Derive(const QString& From, const QString& To, const std::function<void(QByteArray&)>& Change)
  {
    QByteArray b = FileBytes(P(From));
    QVERIFY(!b.isEmpty());
    Change(b);
    QVERIFY(PutFileBytes(P(To), b));
  }

  // Maps the trust column of the status table to loaded anchors. The empty name gives null, which
  // means judging without a trust file: a good signature is then reported as signed, neither
  // trusted nor untrusted. The pointer stays owned by the fields, which live as long as the test
  // object.
  const TTrustAnchors* Anchors(const QString& Name) const
  {
    if (Name == u"ca") return FCa.get();
    if (Name == u"other-ca") return FOtherCa.get();
    if (Name == u"grub") return FGrub.get();
    return nullptr;
  }

private slots:
  void initTestCase()
  {
    LeaveNetwork();
    FDir = FTmp.path();
    FSkip = MakeSignatureFixtures(FDir, QStringLiteral(SIGN_FIXTURES_SCRIPT));
    // The anchors stay null on this path, which is why each test using them looks at FSkip first.
    if (!FSkip.isEmpty()) return;
    // The offsets are taken once from sha256.dll and hold for each copy derived from it below,
    // since none of the changes moves the headers or the start of the table.
    const TPeSignatureFields f = SignatureFields(FileBytes(P("sha256.dll")));
    // The certificate entry of a PE header is a pair: the table's file offset, then its size four
    // bytes later. Unlike other directory entries, its first half is an offset in the file and not
    // a memory address.
    const int tableAt = int(Le32At(FileBytes(P("sha256.dll")), f.CertEntry));
    // One flipped bit in section data changes the computed digest while the signature itself stays
    // readable, so the signer is still expected in the result.
    Derive("sha256.dll", "bad-digest.dll", [&](QByteArray& b) { b[f.FirstSection + 0x10] = char(b[f.FirstSection + 0x10] ^ 1); });
    // The PE checksum field is left out of the signed digest, so this copy must remain trusted
    // although its bytes differ.
    Derive("sha256.dll", "checksum.dll", [&](QByteArray& b) { PutLe32(b, f.Checksum, Le32At(b, f.Checksum) ^ 0x5A5A); });
    Derive("sha256.dll", "after.dll", [](QByteArray& b) { b += QByteArray("bytes after the table"); });
    // Sixteen bytes inside the signature's entry, then sixteen past it inside the table.
    Derive("sha256.dll", "hidden-entry.dll", [&](QByteArray& b) {
      // Both lengths grow by 16, the table's in the header and the entry's own at its start, so
      // the appended bytes count as part of the entry. This works because the table is the last
      // thing in the file.
      PutLe32(b, f.CertEntry + 4, Le32At(b, f.CertEntry + 4) + 16);
      PutLe32(b, tableAt, Le32At(b, tableAt) + 16);
      b += QByteArray(16, 'H');
    });
    // Only the table's size grows here. The entry keeps its length, which leaves the 16 new bytes
    // inside the table but outside the entry.
    Derive("sha256.dll", "hidden-table.dll", [&](QByteArray& b) {
      PutLe32(b, f.CertEntry + 4, Le32At(b, f.CertEntry + 4) + 16);
      b += QByteArray(16, 'H');
    });
    // The header still states the old size, so the table now reaches 100 bytes past the end of the
    // file.
    Derive("sha256.dll", "truncated.dll", [](QByteArray& b) { b.chop(100); });
    // The entry's own length is untouched and now exceeds the 64 bytes the header grants the
    // table.
    Derive("sha256.dll", "short-table.dll", [&](QByteArray& b) { PutLe32(b, f.CertEntry + 4, 64); });
    Derive("sha256.dll", "past-end.dll", [&](QByteArray& b) { PutLe32(b, f.CertEntry, quint32(b.size() + 0x100)); });
    // The entry starts with an 8-byte header of length, revision and type. Skipping it keeps the
    // lengths valid, so the failure comes from parsing the signature and not from the table
    // checks.
    Derive("sha256.dll", "not-pkcs7.dll", [&](QByteArray& b) { b.replace(tableAt + 8, 32, QByteArray(32, '\x30')); });
    // A size of zero means there is no table, whatever the offset says: the expected status is
    // unsigned, not malformed.
    Derive("sha256.dll", "empty-table.dll", [&](QByteArray& b) { PutLe32(b, f.CertEntry + 4, 0); });

    // Real signed firmware images and a copy with one byte of a section changed.
    for (const char* efi : {"/usr/lib/shim/shimx64.efi.signed", "/usr/lib/grub/x86_64-efi-signed/grubx64.efi.signed"})
      if (QFile::exists(QString::fromLatin1(efi)))
        QVERIFY(QFile::copy(QString::fromLatin1(efi), P(QFileInfo(QString::fromLatin1(efi)).fileName())));
    if (QFile::exists(P("grubx64.efi.signed"))) {
      const TPeSignatureFields g = SignatureFields(FileBytes(P("grubx64.efi.signed")));
      Derive("grubx64.efi.signed", "grub-changed.efi", [&](QByteArray& b) { b[g.FirstSection + 0x100] = char(b[g.FirstSection + 0x100] ^ 0x80); });
      // The trust file holds the certificates grub's own signature carries.
      const TTool sig = RunTool("osslsigncode", {"extract-signature", "-pem", "-in", P("grubx64.efi.signed"), "-out", P("grub-sig.pem")});
      QCOMPARE(sig.ExitCode, 0);
      const TTool certs = RunTool("openssl", {"pkcs7", "-in", P("grub-sig.pem"), "-print_certs", "-out", P("grub-trust.pem")});
      QCOMPARE(certs.ExitCode, 0);
      // Stays null when grub's image is not installed, and the rows that trust "grub" skip on
      // that.
      FGrub = TTrustAnchors::Load(P("grub-trust.pem"));
    }
    FCa = TTrustAnchors::Load(P("ca.pem"));
    FOtherCa = TTrustAnchors::Load(P("other-ca.pem"));
  }

  void status_data()
  {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("trust");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("signer");
    // The comparison is of whole lists, so an extra, missing or reordered note fails the row.
    QTest::addColumn<QStringList>("notes");  // exactly these, in this order
    QTest::addColumn<QString>("signedAt");   // "*": any time

    const QString signer = QStringLiteral("Test Code Signer");
    const QStringList sha256{"sha256"};
    QTest::newRow("unsigned") << "unsigned.dll" << "ca" << "unsigned" << "" << QStringList() << "";
    QTest::newRow("empty table") << "empty-table.dll" << "" << "unsigned" << "" << QStringList() << "";
    QTest::newRow("sha256") << "sha256.dll" << "" << "signed" << signer << sha256 << "";
    QTest::newRow("sha256 trusted") << "sha256.dll" << "ca" << "trusted" << signer << sha256 << "";
    QTest::newRow("sha1 trusted") << "sha1.dll" << "ca" << "trusted" << signer << QStringList{"sha1"} << "";
    QTest::newRow("nested") << "nested.dll" << "ca" << "trusted" << signer << QStringList{"sha1", "sha256", "nested:1"} << "";
    QTest::newRow("timestamped") << "timestamped.dll" << "ca" << "trusted" << signer << sha256 << "*";
    QTest::newRow("expired, timestamped") << "expired-ts.dll" << "ca" << "trusted" << "Expired Code Signer" << sha256
                                          << "2020-06-01T00:00:00Z";
    // The same signature with the older counter-signature added, and with one
    // that belongs to other bytes; expired.dll is it without any.
    QTest::newRow("expired, counter-signed") << "legacy-ts.dll" << "ca" << "trusted" << "Expired Code Signer" << sha256
                                             << "2020-06-01T00:00:00Z";
    // The counter-signature's time is reported without a trust file too, and it keeps the expired
    // note away: compare the row for expired.dll below, which has no timestamp and gets the note.
    QTest::newRow("expired, counter-signed, no trust") << "legacy-ts.dll" << "" << "signed" << "Expired Code Signer"
                                                       << sha256 << "2020-06-01T00:00:00Z";
    // A timestamp that does not match gives no signing time. The certificate is then judged as if
    // there were none, so its expiry counts and the notes say both.
    QTest::newRow("expired, counter-signature of other bytes")
        << "mismatched-ts.dll" << "ca" << "untrusted" << "Expired Code Signer"
        << QStringList{"sha256", "bad-timestamp", "expired", "untrusted:expired"} << "";
    QTest::newRow("expired, no trust") << "expired.dll" << "" << "signed" << "Expired Code Signer"
                                       << QStringList{"sha256", "expired"} << "";
    QTest::newRow("expired") << "expired.dll" << "ca" << "untrusted" << "Expired Code Signer"
                             << QStringList{"sha256", "expired", "untrusted:expired"} << "";
    QTest::newRow("other CA") << "stranger.dll" << "ca" << "untrusted" << "Stranger Code Signer"
                              << QStringList{"sha256", "untrusted:no-anchor"} << "";
    // The reverse of the row before: the file is the good one and the trust file is the wrong one,
    // with the same verdict.
    QTest::newRow("anchor of another CA") << "sha256.dll" << "other-ca" << "untrusted" << signer
                                          << QStringList{"sha256", "untrusted:no-anchor"} << "";
    QTest::newRow("not for code signing") << "server.dll" << "ca" << "untrusted" << "Not A Code Signer"
                                          << QStringList{"sha256", "untrusted:wrong-usage"} << "";
    // A wrong digest decides the status even though the signer leads to a trusted anchor, and no
    // untrusted note is added.
    QTest::newRow("section byte changed") << "bad-digest.dll" << "ca" << "bad-digest" << signer << sha256 << "";
    QTest::newRow("checksum changed") << "checksum.dll" << "ca" << "trusted" << signer << sha256 << "";
    QTest::newRow("bytes after the table") << "after.dll" << "" << "signed" << signer
                                           << QStringList{"sha256", "data-after-signature"} << "";
    QTest::newRow("bytes inside the entry") << "hidden-entry.dll" << "" << "signed" << signer
                                            << QStringList{"sha256", "padding-in-certificate-table"} << "";
    QTest::newRow("bytes after the entry") << "hidden-table.dll" << "" << "signed" << signer
                                           << QStringList{"sha256", "padding-in-certificate-table"} << "";
    QTest::newRow("truncated file") << "truncated.dll" << "" << "malformed" << "" << QStringList() << "";
    QTest::newRow("table shorter than its entry") << "short-table.dll" << "" << "malformed" << "" << QStringList() << "";
    QTest::newRow("table past the end") << "past-end.dll" << "" << "malformed" << "" << QStringList() << "";
    QTest::newRow("not PKCS#7") << "not-pkcs7.dll" << "" << "malformed" << "" << QStringList() << "";
    QTest::newRow("grub") << "grubx64.efi.signed" << "" << "signed" << "Debian Secure Boot Signer 2022 - grub2" << sha256 << "";
    QTest::newRow("grub trusted") << "grubx64.efi.signed" << "grub" << "trusted" << "Debian Secure Boot Signer 2022 - grub2"
                                  << sha256 << "";
    QTest::newRow("grub changed") << "grub-changed.efi" << "grub" << "bad-digest" << "Debian Secure Boot Signer 2022 - grub2"
                                  << sha256 << "";
    QTest::newRow("shim") << "shimx64.efi.signed" << "" << "signed" << "Microsoft Windows UEFI Driver Publisher"
                          << QStringList{"sha256", "extra-signatures:1"} << "*";
  }

  void status()
  {
    if (!FSkip.isEmpty()) QSKIP(qPrintable(FSkip));
    QFETCH(QString, file);
    QFETCH(QString, trust);
    QFETCH(QString, status);
    QFETCH(QString, signer);
    QFETCH(QStringList, notes);
    QFETCH(QString, signedAt);
    // The firmware images come from the system and may be absent, which skips the row instead of
    // failing it.
    if (!QFile::exists(P(file)) || (trust == u"grub" && !FGrub)) QSKIP("the image is not installed");
    const TSignatureInfo info = ReadModuleSignature(P(file), Anchors(trust));
    QCOMPARE(SignatureStatusText(info.Status), status);
    QCOMPARE(info.Signer, signer);
    QCOMPARE(info.Notes, notes);
    // For "*" the time depends on when the file was signed, so only its presence is checked. An
    // empty expected text is compared like any other.
    if (signedAt == u"*") QVERIFY(info.HaveSignedAt);
    else QCOMPARE(SignedAtText(info), signedAt);
  }

  // Where the two tools speak of the same thing, a chain to the test CA that
  // verifies, they agree.
  void agreesWithOsslsigncode_data()
  {
    QTest::addColumn<QString>("file");
    for (const char* f : {"sha256.dll", "sha1.dll", "nested.dll", "timestamped.dll", "expired.dll", "expired-ts.dll", "legacy-ts.dll", "mismatched-ts.dll",
                          "stranger.dll", "server.dll", "bad-digest.dll", "checksum.dll", "hidden-entry.dll"})
      QTest::newRow(f) << QString::fromLatin1(f);
  }

  void agreesWithOsslsigncode()
  {
    if (!FSkip.isEmpty()) QSKIP(qPrintable(FSkip));
    QFETCH(QString, file);
    const TTool oracle = RunTool("osslsigncode", {"verify", "-CAfile", P("ca.pem"), "-TSA-CAfile", P("ca.pem"), "-in", P(file)});
    const TSignatureInfo info = ReadModuleSignature(P(file), FCa.get());
    // Only trusted or not is compared, since the tool's exit code does not tell the reasons apart:
    // bad-digest and untrusted both have to match a non-zero exit. The end of the tool's output is
    // shown on a mismatch.
    QVERIFY2((oracle.ExitCode == 0) == (info.Status == TSignatureStatus::Trusted),
             qPrintable(SignatureStatusText(info.Status) + u' ' + QString::fromLocal8Bit(oracle.Out.right(400))));
  }

  // The signature is judged at the time asked for when no timestamp tells it.
  void judgedAtTheTimeGiven()
  {
    if (!FSkip.isEmpty()) QSKIP(qPrintable(FSkip));
    // 2020-06-01T00:00:00Z in seconds since 1970, the same moment the timestamped fixtures of the
    // expired signer carry.
    const std::int64_t mid2020 = 1590969600;
    const TSignatureInfo then = ReadModuleSignature(P("expired.dll"), FCa.get(), mid2020);
    QCOMPARE(then.Status, TSignatureStatus::Trusted);
    // Without the expired note: the time given replaces the present for the notes as well as for
    // the status.
    QCOMPARE(then.Notes, QStringList{"sha256"});
    // Before the CA existed.
    const TSignatureInfo before = ReadModuleSignature(P("sha256.dll"), FCa.get(), 1400000000);
    // 1400000000 falls in May 2014. An early time must be refused just as a late one is, with a
    // note of its own.
    QCOMPARE(before.Status, TSignatureStatus::Untrusted);
    QVERIFY(before.Notes.contains("untrusted:not-yet-valid"));
  }

  void trustFile_data()
  {
    QTest::addColumn<QByteArray>("content");  // "@NAME": the fixture NAME as DER
    QTest::addColumn<int>("certificates");    // 0: refused
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("not certificates") << QByteArray("hello\n") << 0;
    QTest::newRow("PEM without a certificate") << QByteArray("-----BEGIN FOO-----\nAAAA\n-----END FOO-----\n") << 0;
    QTest::newRow("two PEM") << QByteArray("@ca.pem+other-ca.pem") << 2;
    QTest::newRow("DER") << QByteArray("@ca.der") << 1;
  }

  void trustFile()
  {
    if (!FSkip.isEmpty()) QSKIP(qPrintable(FSkip));
    QFETCH(QByteArray, content);
    QFETCH(int, certificates);
    // The two names starting with "@" are replaced by real content here. Joining the PEM files
    // checks that each certificate in a file is loaded, not just the first.
    if (content == "@ca.pem+other-ca.pem") content = FileBytes(P("ca.pem")) + FileBytes(P("other-ca.pem"));
    if (content == "@ca.der") {
      QCOMPARE(RunTool("openssl", {"x509", "-in", P("ca.pem"), "-outform", "DER", "-out", P("ca.der")}).ExitCode, 0);
      content = FileBytes(P("ca.der"));
    }
    QVERIFY(PutFileBytes(P("trust-file"), content));
    try {
      const auto anchors = TTrustAnchors::Load(P("trust-file"));
      QCOMPARE(anchors->Count(), certificates);
    } catch (const EError& e) {
      // An error is right only in rows that expect 0 certificates. In the others its message
      // becomes the failure text.
      QVERIFY2(certificates == 0, qPrintable(e.Message()));
      // The message has to name the file, so that a user can tell which one was refused.
      QVERIFY(e.Message().contains(P("trust-file")));
    }
    // A missing file must raise the error too, not yield an empty set of anchors.
    QVERIFY_THROWS_EXCEPTION(EError, TTrustAnchors::Load(P("no-such-file")));
  }
};

QTEST_GUILESS_MAIN(TestSignature)
#include "test_signature.moc"
