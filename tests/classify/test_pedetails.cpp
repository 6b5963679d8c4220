/*
 * Checks the texts that name a PE image's machine, subsystem and .NET kind. Most cases start from
 * a TPeSpec, change single fields through With or Net, let PeImage turn it into bytes, and compare
 * the one string Texts makes of the three names. An image refused as malformed must give "- - -"
 * even where its machine field is readable. Two further tests cut an image at every length and
 * read details through ClassifyFile from files on disk.
 */
#include "classify/UExeType.h"
#include "classify/pedetails.h"
#include "support/pefixture.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The reader gets a pointer and a size, so the zero that QByteArray keeps after its data is not
// part of the image.
TPeDetails DetailsOf(const QByteArray& Image)
{
  return ReadPeDetailsBuffer(reinterpret_cast<const unsigned char*>(Image.constData()), size_t(Image.size()));
}

// "machine subsystem dotnet", "-" for an empty text.
QString Texts(const TPeDetails& D)
{
  // The "-" keeps the three places apart: without it "arm - -" would be "arm" and loose blanks.
  auto t = [](const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; };
  return t(MachineName(D)) + u' ' + t(SubsystemName(D)) + u' ' + t(DotnetName(D));
}

// Subsystem 3 is console, hence the middle word of the .NET rows that can be read.
TPeSpec Net(quint16 Machine, bool Pe64, quint32 Flags)
{
  TPeSpec s = PeSpecFor(Machine, Pe64, 3);
  s.Clr = true;
  s.ClrFlags = Flags;
  return s;
}

// S is a copy, so many rows can start from the one const anycpu without changing it for each
// other.
template <typename F>
TPeSpec With(TPeSpec S, F Change)
{
  Change(S);
  return S;
}

}  // namespace

class TestPeDetails : public QObject {
  Q_OBJECT

private slots:
  void details_data()
  {
    // QFETCH finds a column by this name and exact type, so details() must use the same ones.
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("texts");

    const TPeSpec anycpu = Net(0x14C, false, 0x1);
    // Native images: machine and subsystem, no .NET.
    QTest::newRow("x86 console") << PeImage(PeSpecFor(0x14C, false, 3)) << "x86 console -";
    QTest::newRow("x64 gui") << PeImage(PeSpecFor(0x8664, true, 2)) << "x64 gui -";
    QTest::newRow("arm64 efi application") << PeImage(PeSpecFor(0xAA64, true, 10)) << "arm64 efi-application -";
    QTest::newRow("arm thumb driver") << PeImage(PeSpecFor(0x1C4, false, 1)) << "arm native -";
    QTest::newRow("arm64ec boot app") << PeImage(PeSpecFor(0xA641, true, 16)) << "arm64ec boot-application -";
    // Numbers without a name are shown themselves, the machine in hex and the subsystem in
    // decimal. A "0" therefore means the field was read, while "-" means there is none.
    QTest::newRow("unknown numbers") << PeImage(PeSpecFor(0x1234, false, 99)) << "0x1234 99 -";
    QTest::newRow("subsystem zero") << PeImage(PeSpecFor(0x200, true, 0)) << "ia64 0 -";
    // The CLR directory has index 14, so a count of 14 leaves it out and the image reads as native
    // although the spec sets Clr.
    QTest::newRow("fewer than 15 directories") << PeImage(With(anycpu, [](TPeSpec& s) { s.RvaCount = 14; }))
                                               << "x86 console -";
    // In a PE32 optional header the subsystem ends at byte 70 and the directory count starts at
    // byte 92. With 92 bytes the first is there and the second is not, which is no error.
    QTest::newRow("no directories at all")
        << PeImage(With(PeSpecFor(0x14C, false, 2), [](TPeSpec& s) { s.SizeOfOptionalHeader = 92; })) << "x86 gui -";
    QTest::newRow("ROM image") << PeImage(With(PeSpecFor(0x1C0, false, 2), [](TPeSpec& s) { s.Magic = 0x107; }))
                               << "arm - -";
    QTest::newRow("the plain fixture") << Pe32Image(true) << "x86 0 -";

    // .NET runtime header flags.
    QTest::newRow("anycpu") << PeImage(anycpu) << "x86 console anycpu";
    QTest::newRow("32-bit required") << PeImage(Net(0x14C, false, 0x3)) << "x86 console x86";
    // Bit 0x20000 counts only together with 0x2: 0x20003 is preferred, 0x20001 stays anycpu, and
    // 0x3 is plain x86.
    QTest::newRow("32-bit preferred") << PeImage(Net(0x14C, false, 0x20003)) << "x86 console anycpu-32bit-preferred";
    QTest::newRow("preferred alone is anycpu") << PeImage(Net(0x14C, false, 0x20001)) << "x86 console anycpu";
    QTest::newRow("mixed mode x64") << PeImage(Net(0x8664, true, 0x0)) << "x64 console x64";
    // IL-only alone does not make anycpu: a 64-bit image is named after its machine, with flags 0
    // and 1 alike.
    QTest::newRow("IL-only built for x64") << PeImage(Net(0x8664, true, 0x1)) << "x64 console x64";
    QTest::newRow("headers far from the start")
        << PeImage(With(Net(0x8664, true, 0x0), [](TPeSpec& s) { s.NewHeader = 0x2A0; })) << "x64 console x64";
    QTest::newRow("IL-only built for arm64") << PeImage(Net(0xAA64, true, 0x1)) << "arm64 console arm64";
    // An RVA below SizeOfHeaders belongs to no section and equals the file offset, so 0x200 must
    // be found without the section table.
    QTest::newRow("CLR header in the header region")
        << PeImage(With(anycpu, [](TPeSpec& s) { s.SizeOfHeaders = 0x400; s.ClrRva = 0x200; }))
        << "x86 console anycpu";
    QTest::newRow("arm64x object machine") << PeImage(PeSpecFor(0xA64E, true, 2)) << "arm64x gui -";

    // Hybrid images: the CHPE metadata pointer of the load configuration.
    const auto hybrid = [](quint16 Machine, bool Pe64, quint32 Size, quint64 Pointer) {
      return PeImage(With(PeSpecFor(Machine, Pe64, 2), [=](TPeSpec& s) {
        s.LoadConfigSize = Size;
        s.ChpeMetadataPointer = Pointer;
      }));
    };
    // The same pointer means something else for each machine: x64 turns into arm64ec, arm64 into
    // arm64x and x86 into x86-chpe.
    QTest::newRow("arm64ec") << hybrid(0x8664, true, 0x140, 0x401010) << "arm64ec gui -";
    QTest::newRow("arm64x") << hybrid(0xAA64, true, 0x140, 0x401010) << "arm64x gui -";
    QTest::newRow("x86 chpe") << hybrid(0x14C, false, 0xC0, 0x401010) << "x86-chpe gui -";
    QTest::newRow("x64 without pointer") << hybrid(0x8664, true, 0x140, 0) << "x64 gui -";
    // The 64-bit pointer takes bytes 0xC8 to 0xCF, so a size of 0xCC covers half of it. The 32-bit
    // one starts at 0x7C, just where the next row's size ends. Both count as no pointer.
    QTest::newRow("load configuration short of the pointer") << hybrid(0x8664, true, 0xCC, 0x401010) << "x64 gui -";
    QTest::newRow("x86 load configuration short of the pointer") << hybrid(0x14C, false, 0x7C, 0x401010) << "x86 gui -";
    // The pointer is a virtual address, not an RVA, which is why 0x1010 is below the image. A
    // value outside the image is ignored and leaves the plain machine name.
    QTest::newRow("pointer past the image") << hybrid(0x8664, true, 0x140, 0x402000) << "x64 gui -";
    QTest::newRow("pointer below the image") << hybrid(0xAA64, true, 0x140, 0x1010) << "arm64 gui -";
    QTest::newRow("load configuration cut by the end of the file")
        << hybrid(0x8664, true, 0x140, 0x401010).left(0x510) << "x64 gui -";

    // ReadyToRun code for other systems: the machine XOR the system's value.
    QTest::newRow("readytorun linux x64") << PeImage(Net(0x8664 ^ 0x7B79, true, 0x1)) << "x64 console readytorun-linux";
    QTest::newRow("readytorun macos arm64") << PeImage(Net(0xAA64 ^ 0x4644, true, 0x1))
                                            << "arm64 console readytorun-macos";
    QTest::newRow("readytorun freebsd x64") << PeImage(Net(0x8664 ^ 0xADC4, true, 0x1))
                                            << "x64 console readytorun-freebsd";
    // NetBSD and SunOS differ in the lowest bit only: the headers hold 0x9FF7 here and 0x9FF6 in
    // the next row.
    QTest::newRow("readytorun netbsd x64") << PeImage(Net(0x8664 ^ 0x1993, true, 0x1))
                                           << "x64 console readytorun-netbsd";
    QTest::newRow("readytorun sunos x64") << PeImage(Net(0x8664 ^ 0x1992, true, 0x1)) << "x64 console readytorun-sunos";
    QTest::newRow("readytorun linux arm") << PeImage(Net(0x1C4 ^ 0x7B79, false, 0x1)) << "arm console readytorun-linux";
    QTest::newRow("the same number without a runtime header") << PeImage(PeSpecFor(0x8664 ^ 0x7B79, true, 3))
                                                              << "0xfd1d console -";

    // Malformed images: empty details, whatever else is right.
    QTest::newRow("CLR directory points at no section")
        << PeImage(With(anycpu, [](TPeSpec& s) { s.ClrRva = 0x5000; })) << "- - -";
    // The flags end 20 bytes into the CLR header, so neither 0x10 bytes of section data nor, in
    // the next row, a directory size of 8 can hold them.
    QTest::newRow("CLR header past the section's file data")
        << PeImage(With(anycpu, [](TPeSpec& s) { s.SectionRawSize = 0x10; })) << "- - -";
    QTest::newRow("CLR directory too small for the flags")
        << PeImage(With(anycpu, [](TPeSpec& s) { s.ClrSize = 8; })) << "- - -";
    QTest::newRow("CLR directory without sections")
        << PeImage(With(anycpu, [](TPeSpec& s) { s.Sections = 0; })) << "- - -";
    QTest::newRow("section table runs past the end")
        << PeImage(With(anycpu, [](TPeSpec& s) { s.Sections = 60; })) << "- - -";
    QTest::newRow("97 sections") << PeImage(With(PeSpecFor(0x14C, false, 3), [](TPeSpec& s) { s.Sections = 97; }))
                                 << "- - -";
    // After the 96 fixed bytes there is room for 10 entries of 8 bytes, but the CLR entry would
    // start at 96 + 14 * 8 = 208.
    QTest::newRow("more directories than the optional header holds")
        << PeImage(With(anycpu, [](TPeSpec& s) { s.SizeOfOptionalHeader = 96 + 8 * 10; })) << "- - -";
    // The fixed part of PE32+ is 112 bytes, so 224 holds 14 entries and ends just where the CLR
    // entry would start.
    QTest::newRow("PE32+ directories in a PE32-sized header")
        << PeImage(With(Net(0x8664, true, 1), [](TPeSpec& s) { s.SizeOfOptionalHeader = 224; })) << "- - -";
    QTest::newRow("optional header too short for the subsystem")
        << PeImage(With(PeSpecFor(0x14C, false, 3), [](TPeSpec& s) { s.SizeOfOptionalHeader = 40; })) << "- - -";
    QTest::newRow("optional header past the end")
        << PeImage(With(PeSpecFor(0x14C, false, 3), [](TPeSpec& s) { s.TruncateTo = 0x100; })) << "- - -";
    QTest::newRow("unknown magic") << PeImage(With(PeSpecFor(0x14C, false, 3), [](TPeSpec& s) { s.Magic = 0x10C; }))
                                   << "- - -";
    QTest::newRow("not PE") << QByteArray("MZ") + QByteArray(200, '\0') << "- - -";
    QTest::newRow("empty") << QByteArray() << "- - -";
  }

  void details()
  {
    QFETCH(QByteArray, image);
    QFETCH(QString, texts);
    QCOMPARE(Texts(DetailsOf(image)), texts);
  }

  // Every prefix of a .NET image either reads as the whole image does or gives
  // empty details: nothing is read past the end, nothing is made up.
  void everyTruncationIsBounded_data()
  {
    QTest::addColumn<int>("newHeader");
    QTest::newRow("headers in the first read") << 0x80;
    QTest::newRow("headers read apart") << 0x2A0;
  }

  void everyTruncationIsBounded()
  {
    QFETCH(int, newHeader);
    const QByteArray image = PeImage(With(Net(0x8664, true, 0x0), [newHeader](TPeSpec& s) { s.NewHeader = newHeader; }));
    const QString whole = Texts(DetailsOf(image));
    QCOMPARE(whole, QStringLiteral("x64 console x64"));
    // Long prefixes may equal the whole, short ones must be empty; a mix such as "x64 console -"
    // fails and reports its length.
    for (int n = 0; n < image.size(); ++n) {
      // A copy of exactly n bytes, so a read past it would be caught by tools.
      const QByteArray prefix(image.constData(), n);
      const QString got = Texts(DetailsOf(prefix));
      if (got != whole) QVERIFY2(got == QStringLiteral("- - -"), qPrintable(QString::number(n) + ": " + got));
    }
    // Past the CLR flags the prefix already reads fully.
    QCOMPARE(Texts(DetailsOf(image.left(0x408 + 20))), whole);
  }

  // The classifier reads details from its open file, and only for PE kinds.
  void fromClassifier()
  {
    QTemporaryDir dir;
    const QByteArray net = QFile::encodeName(dir.filePath("a.dll"));
    WriteBytes(net, PeImage(Net(0x14C, false, 0x3)));
    TPeDetails d;
    const TClassifyResult r = ClassifyFile(QFile::decodeName(net), &d);
    QCOMPARE(r.Kind, TExeKind::ekEXE32);
    QCOMPARE(Texts(d), QStringLiteral("x86 console x86"));

    // An NE program has no PE details; stale details are cleared.
    QByteArray ne = Pe32Image(false);
    ne[0x80] = 'N';
    ne[0x81] = 'E';
    const QByteArray nePath = QFile::encodeName(dir.filePath("b.exe"));
    WriteBytes(nePath, ne);
    QCOMPARE(ClassifyFile(QFile::decodeName(nePath), &d).Kind, TExeKind::ekEXE16);
    QVERIFY(!d.Valid);
  }
};

// Runs with a QCoreApplication, so no display is needed. The moc include must follow because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPeDetails)
#include "test_pedetails.moc"
