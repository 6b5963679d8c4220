/*
 * Checks the PE image parser against bytes whose layout is known, and against pefile on modules
 * installed on the machine. Most tests build an image from a TPeSpec with PeImage, some patch
 * fields with Put32, then they wrap the bytes in a TByteSource, call Parse and query the image. A
 * memory source is read in place, so the byte array has to live as long as the image is queried,
 * and a descriptor has to stay open as long. The expected offsets rest on the fixture's layout: NT
 * headers at 0x80, and a section at RVA 0x1000 with raw data at 0x400.
 */
#include "peimage/peimage.h"
#include "support/pefixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace peimage;

Q_DECLARE_METATYPE(peimage::TStatus)

namespace {

// The source points at B's bytes and holds no copy. Pass a named array whenever the image is used
// after the statement.
TByteSource Memory(const QByteArray& B)
{
  return TByteSource::FromMemory(B.constData(), size_t(B.size()));
}

template <typename F>
TPeSpec With(TPeSpec S, F Change)
{
  Change(S);
  return S;
}

// Overwrites four bytes, lowest first: 0xC0FFEE becomes EE FF C0 00. B is not grown, so At + 4 may
// not pass its end.
void Put32(QByteArray& B, int At, quint32 V)
{
  for (int i = 0; i < 4; ++i) B[At + i] = char((V >> (8 * i)) & 0xFF);
}

// "offset+readable", or the status's number when the address is not mapped.
QString Mapped(const TPeImage& Image, quint64 Rva)
{
  TFileSpan span;
  const TStatus s = Image.MapRva(Rva, span);
  if (s != TStatus::Ok) return QStringLiteral("status %1").arg(int(s));
  return QStringLiteral("0x%1+0x%2").arg(span.Offset, 0, 16).arg(span.Readable, 0, 16);
}

}  // namespace

class TestPeImage : public QObject {
  Q_OBJECT

private slots:
  // The fields signatures, versions and hashes read, at their places.
  void headerFields()
  {
    TPeSpec spec;
    spec.Pe64 = true;
    spec.Machine = 0x8664;
    spec.SizeOfHeaders = 0x400;
    spec.ImageBase = 0x140000000ull;
    QByteArray b = PeImage(spec);
    // The optional header follows the 4-byte signature and the 20-byte COFF header, at 0x98. The
    // directories start 112 bytes into it in PE32+; each entry takes 8 bytes, address first, then
    // size.
    const int opt = 0x80 + 24, dirs = opt + 112;
    Put32(b, opt + 64, 0xC0FFEE);                      // CheckSum
    Put32(b, dirs + 4 * 8, 0x5F0);                     // certificate table: a file offset
    Put32(b, dirs + 4 * 8 + 4, 0x10);
    Put32(b, dirs + 1 * 8, 0x1040);                    // import directory
    Put32(b, dirs + 1 * 8 + 4, 0x28);

    TPeImage image;
    QCOMPARE(image.Parse(Memory(b)), TStatus::Ok);
    QCOMPARE(image.Coff().Machine, quint16(0x8664));
    QVERIFY(image.IsPe64());
    QCOMPARE(image.NtHeadersOffset(), quint64(0x80));
    QCOMPARE(image.OptionalHeaderOffset(), quint64(opt));
    QCOMPARE(image.ImageBase(), quint64(0x140000000ull));
    QCOMPARE(image.SizeOfImage(), 0x2000u);
    QCOMPARE(image.SizeOfHeaders(), 0x400u);
    QCOMPARE(image.CheckSum(), 0xC0FFEEu);
    QCOMPARE(image.CheckSumOffset(), quint64(opt + 64));
    QCOMPARE(image.Subsystem(), quint16(3));
    QVERIFY(image.DirectoriesFit());
    QCOMPARE(image.DirectoryCount(), 16u);
    QCOMPARE(image.DirectoryEntryOffset(TDirectory::Security), quint64(dirs + 32));
    QCOMPARE(image.Directory(TDirectory::Security).VirtualAddress, 0x5F0u);
    QCOMPARE(image.Directory(TDirectory::Security).Size, 0x10u);
    const TCertificateTable certificates = image.CertificateTable();
    QVERIFY(certificates.HaveEntry);
    QCOMPARE(certificates.EntryOffset, quint64(dirs + 32));
    QCOMPARE(certificates.FileOffset, 0x5F0u);
    QCOMPARE(certificates.Size, 0x10u);
    QCOMPARE(image.Directory(TDirectory::Import).VirtualAddress, 0x1040u);
    // 112 bytes of fields and 16 entries of 8 bytes: 240.
    QCOMPARE(image.SectionTableOffset(), quint64(opt + 240));
    QCOMPARE(image.SectionCount(), size_t(1));
    QCOMPARE(QByteArray(image.Section(0).Name, 5), QByteArray(".text"));
    QCOMPARE(image.Section(0).PointerToRawData, 0x400u);
    QCOMPARE(image.Section(0).SizeOfRawData, 0x200u);

    // The same file through a descriptor reads the same.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("a.exe")));
    WriteBytes(path, b);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    TPeImage fromFd;
    QCOMPARE(fromFd.Parse(TByteSource::FromFd(fd, quint64(b.size()))), TStatus::Ok);
    QCOMPARE(fromFd.CheckSumOffset(), image.CheckSumOffset());
    QCOMPARE(fromFd.Directory(TDirectory::Security).VirtualAddress, 0x5F0u);
    char clr[4];
    QCOMPARE(fromFd.ReadRva(0x1000, clr, 4), TStatus::Ok);
    ::close(fd);
  }

  void status_data()
  {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TStatus>("status");
    const TPeSpec plain;
    QTest::newRow("plain") << PeImage(plain) << TStatus::Ok;
    QTest::newRow("empty") << QByteArray() << TStatus::NotMz;
    QTest::newRow("63 bytes") << PeImage(plain).left(63) << TStatus::NotMz;
    QTest::newRow("ZM") << PeImage(plain).replace(0, 2, "ZM") << TStatus::NotMz;
    QTest::newRow("no signature") << PeImage(plain).replace(0x80, 2, "NE") << TStatus::NotPe;
    // At 0x90 bytes the signature at 0x80 is still whole, but the COFF header would end at 0x98.
    QTest::newRow("e_lfanew past the end") << PeImage(With(plain, [](TPeSpec& s) { s.TruncateTo = 0x90; }))
                                           << TStatus::NotPe;
    QTest::newRow("unknown magic") << PeImage(With(plain, [](TPeSpec& s) { s.Magic = 0x10C; })) << TStatus::BadHeader;
    QTest::newRow("optional header past the end")
        << PeImage(With(plain, [](TPeSpec& s) { s.TruncateTo = 0x100; })) << TStatus::BadHeader;
    // Subsystem is the two bytes at offset 68, so a header of 40 bytes ends before it.
    QTest::newRow("optional header short of the subsystem")
        << PeImage(With(plain, [](TPeSpec& s) { s.SizeOfOptionalHeader = 40; })) << TStatus::BadHeader;
    // 60 entries of 40 bytes from 0x178 on would end at 0xAD8, while the section data ends at
    // 0x600.
    QTest::newRow("section table past the end")
        << PeImage(With(plain, [](TPeSpec& s) { s.Sections = 60; })) << TStatus::BadHeader;
    QTest::newRow("ROM") << PeImage(With(plain, [](TPeSpec& s) { s.Magic = 0x107; })) << TStatus::Ok;
  }

  void status()
  {
    QFETCH(QByteArray, bytes);
    QFETCH(TStatus, status);
    TPeImage image;
    QCOMPARE(image.Parse(Memory(bytes)), status);
  }

  // A read error keeps its errno; a file shorter than its stated size is Truncated.
  void readFailures()
  {
    int p[2];
    QCOMPARE(::pipe(p), 0);
    TPeImage image;
    // The stated 4,096 bytes make the parser try a read. A pipe has no positions, so reading at an
    // offset fails with ESPIPE instead of waiting for data.
    const TByteSource pipe = TByteSource::FromFd(p[0], 4096);
    QCOMPARE(image.Parse(pipe), TStatus::ReadError);
    QCOMPARE(image.Source().LastError(), ESPIPE);
    ::close(p[0]);
    ::close(p[1]);

    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("short.exe")));
    // Only 0x100 bytes exist though 0x600 are stated below. Had the source stated the true size,
    // the cut header would count as BadHeader, as in status_data().
    WriteBytes(path, PeImage(TPeSpec()).left(0x100));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    QCOMPARE(image.Parse(TByteSource::FromFd(fd, 0x600)), TStatus::Truncated);
    ::close(fd);
  }

  // Headers cover RVA 0 to 0x3FF and map one to one; the section's raw data covers 0x1000 to
  // 0x11FF and maps to 0x400. For 0x1010 that is 0x400 + 0x10 = 0x410, with 0x600 - 0x410 = 0x1F0
  // bytes left. "status 7" is the number of a TStatus value, so renumbering that enum changes
  // these texts.
  void rvaMap_data()
  {
    QTest::addColumn<quint64>("rva");
    QTest::addColumn<QString>("where");
    QTest::newRow("section start") << quint64(0x1000) << "0x400+0x200";
    QTest::newRow("inside the section") << quint64(0x1010) << "0x410+0x1f0";
    QTest::newRow("header region") << quint64(0x200) << "0x200+0x200";
    QTest::newRow("first byte") << quint64(0) << "0x0+0x400";
    QTest::newRow("between headers and section") << quint64(0x800) << "status 7";
    QTest::newRow("past the section") << quint64(0x1400) << "status 7";
    QTest::newRow("far") << quint64(0xFFFFFFFF) << "status 7";
  }

  void rvaMap()
  {
    QFETCH(quint64, rva);
    QFETCH(QString, where);
    const QByteArray b = PeImage(With(TPeSpec(), [](TPeSpec& s) { s.SizeOfHeaders = 0x400; }));
    TPeImage image;
    QCOMPARE(image.Parse(Memory(b)), TStatus::Ok);
    QCOMPARE(Mapped(image, rva), where);
  }

  // A section's span is the larger of its sizes; only its raw part is in the file.
  void rvaMapRawAndVirtual()
  {
    QByteArray b = PeImage(TPeSpec());
    // The PE32 section table starts at 0x178. Within an entry of 40 bytes VirtualSize is at 8,
    // VirtualAddress at 12, SizeOfRawData at 16 and PointerToRawData at 20.
    const int table = 0x80 + 24 + 224;
    Put32(b, table + 8, 0x300);  // VirtualSize beyond the raw data
    TPeImage image;
    QCOMPARE(image.Parse(Memory(b)), TStatus::Ok);
    // The last raw byte: 0x400 + 0x1FF = 0x5FF, with one byte readable.
    QCOMPARE(Mapped(image, 0x11FF), QStringLiteral("0x5ff+0x1"));
    QCOMPARE(Mapped(image, 0x1200), QStringLiteral("status 7"));  // zero fill
    Put32(b, table + 8, 0x10);  // raw data beyond VirtualSize
    QCOMPARE(image.Parse(Memory(b)), TStatus::Ok);
    // Past VirtualSize, yet inside the 0x200 raw bytes: 0x100 in, 0x100 left.
    QCOMPARE(Mapped(image, 0x1100), QStringLiteral("0x500+0x100"));
    // Raw data that runs past the end of the file is readable up to it.
    const QByteArray cut = b.left(0x480);  // the image reads it in place: it must outlive the parse
    QCOMPARE(image.Parse(Memory(cut)), TStatus::Ok);
    QCOMPARE(Mapped(image, 0x1010), QStringLiteral("0x410+0x70"));
    char buf[0x80];
    QCOMPARE(image.ReadRva(0x1010, buf, 0x70), TStatus::Ok);
    // buf has room for 0x71 bytes; the refusal comes from the file, where only 0x480 - 0x410 =
    // 0x70 bytes are left.
    QCOMPARE(image.ReadRva(0x1010, buf, 0x71), TStatus::OutOfRange);
  }

  // More sections than are held inline: the rest are kept too.
  void manySections()
  {
    TPeSpec spec;
    spec.Sections = 200;
    QByteArray b = PeImage(spec);
    const int table = 0x80 + 24 + 224;
    // Room for 200 entries of 40 bytes and 0x200 bytes after them. The loop then sets the sizes
    // and places of every entry: section i is at RVA 0x10000 + i * 0x1000, with 0x10 raw bytes at
    // i * 0x10. Those raw ranges lie over the headers, but only the mapping is compared.
    b.resize(table + 200 * 40 + 0x200, '\0');
    for (int i = 0; i < 200; ++i) {
      Put32(b, table + i * 40 + 8, 0x10);
      Put32(b, table + i * 40 + 12, 0x10000 + quint32(i) * 0x1000);
      Put32(b, table + i * 40 + 16, 0x10);
      Put32(b, table + i * 40 + 20, quint32(i) * 0x10);
    }
    TPeImage image;
    QCOMPARE(image.Parse(Memory(b)), TStatus::Ok);
    QCOMPARE(image.SectionCount(), size_t(200));
    QCOMPARE(image.Section(150).VirtualAddress, 0x10000u + 150 * 0x1000);
    // Section 199 has its raw data at 199 * 0x10 = 0xC70; 4 bytes in, 0xC are left.
    QCOMPARE(Mapped(image, 0x10000 + 199 * 0x1000 + 4), QStringLiteral("0xc74+0xc"));
    QCOMPARE(image.Parse(Memory(b), TParseLimits{96}), TStatus::BadHeader);
  }

  // The pointer takes 8 bytes at 0xC8 in PE32+ and 4 bytes at 0x7C in PE32, so the structure has
  // to state at least 0xD0 or 0x80 bytes to hold it whole.
  void loadConfig_data()
  {
    QTest::addColumn<bool>("pe64");
    QTest::addColumn<quint32>("size");
    QTest::addColumn<bool>("havePointer");
    QTest::newRow("PE32+ holding the pointer") << true << 0x140u << true;
    QTest::newRow("PE32+ exactly up to the pointer") << true << 0xD0u << true;
    QTest::newRow("PE32+ one byte short") << true << 0xCFu << false;
    QTest::newRow("PE32 holding the pointer") << false << 0xC0u << true;
    QTest::newRow("PE32 one byte short") << false << 0x7Fu << false;
  }

  void loadConfig()
  {
    QFETCH(bool, pe64);
    QFETCH(quint32, size);
    QFETCH(bool, havePointer);
    TPeSpec spec;
    spec.Pe64 = pe64;
    spec.LoadConfigSize = size;
    spec.ChpeMetadataPointer = pe64 ? 0x140001010ull : 0x401010;
    const QByteArray b = PeImage(spec);
    TPeImage image;
    QCOMPARE(image.Parse(Memory(b)), TStatus::Ok);
    TLoadConfig lc;
    QCOMPARE(image.ReadLoadConfig(lc), TStatus::Ok);
    QVERIFY(lc.Present);
    QCOMPARE(lc.Offset, quint64(0x500));
    QCOMPARE(lc.Size, size);
    QCOMPARE(lc.HaveChpeMetadataPointer, havePointer);
    QCOMPARE(lc.ChpeMetadataPointer, havePointer ? spec.ChpeMetadataPointer : 0);
    // Cut inside the pointer: the structure is there, the field is not.
    const QByteArray cut = b.left(0x500 + (pe64 ? 0xCC : 0x7E));  // read in place: it outlives the image's reads
    QCOMPARE(image.Parse(Memory(cut)), TStatus::Ok);
    // lc still holds the values of the first read, so this read has to clear the flag itself when
    // the field is cut.
    QCOMPARE(image.ReadLoadConfig(lc), TStatus::Ok);
    QVERIFY(lc.Present);
    QVERIFY(!lc.HaveChpeMetadataPointer);
  }

  // Every prefix of an image parses or fails with a status, and what it
  // parses matches the whole image (under the sanitizers: no read past it).
  void everyPrefix()
  {
    TPeSpec spec;
    spec.Clr = true;
    spec.LoadConfigSize = 0x140;
    spec.Pe64 = true;
    const QByteArray whole = PeImage(spec);
    for (int n = 0; n <= whole.size(); ++n) {
      // A copy of exactly n bytes: in a view of whole, a read past the prefix would hit valid
      // memory and go unseen.
      const QByteArray prefix(whole.constData(), n);
      TPeImage image;
      if (image.Parse(Memory(prefix)) != TStatus::Ok) continue;
      QCOMPARE(image.SectionCount(), size_t(1));
      TLoadConfig lc;
      // Required even where the prefix ends before the load configuration: a structure that is cut
      // off is no error.
      QCOMPARE(image.ReadLoadConfig(lc), TStatus::Ok);
      char clr[20];
      // These 20 bytes are 0x408 to 0x41B of the file: a prefix of 0x41C bytes or more holds them
      // all, and shorter ones may give one of the other two.
      const TStatus s = image.ReadRva(0x1008, clr, sizeof clr);
      QVERIFY(s == TStatus::Ok || s == TStatus::OutOfRange || s == TStatus::NotMapped);
    }
  }

  // The headers of real modules as python3-pefile reads them.
  void realModules()
  {
    QStringList files;
    for (const char* folder : {"/usr/lib/systemd/boot/efi", "/usr/share/nsis/Plugins/amd64-unicode",
                               "/usr/share/nsis/Plugins/x86-unicode", "/usr/share/nsis/Contrib/UIs",
                               "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", "/usr/lib/mono/4.5"}) {
      const QDir dir(QString::fromLatin1(folder));
      int taken = 0;
      for (const QString& name : dir.entryList({"*.efi", "*.dll", "*.exe", "*.stub"}, QDir::Files, QDir::Name)) {
        // taken is 25 after 25 files, and QDir::Name keeps the sample the same from run to run.
        if (taken++ == 25) break;  // a sample of each folder
        files << dir.filePath(name);
      }
    }
    if (files.isEmpty()) QSKIP("no real modules are installed");
    // Prints one line per path, in order, starting with the path. The C++ side below has to build
    // the same fields in the same order, with lower-case hex and "-" for a directory beyond the
    // table; directory numbers 1, 2, 4, 10 and 14 are the ones in dirs.
    const char* script =
        "import sys,pefile\n"
        "for path in sys.argv[1:]:\n"
        "    try:\n"
        "        pe = pefile.PE(path, fast_load=True)\n"
        "    except pefile.PEFormatError:\n"
        "        print(path, 'not PE'); continue\n"
        "    o = pe.OPTIONAL_HEADER\n"
        "    d = o.DATA_DIRECTORY\n"
        "    out = [path, hex(pe.FILE_HEADER.Machine), hex(o.SizeOfHeaders), hex(o.get_field_absolute_offset('CheckSum')),\n"
        "           hex(o.ImageBase), hex(o.SizeOfImage)]\n"
        "    for i in (1, 2, 4, 10, 14):\n"
        "        out.append(hex(d[i].VirtualAddress) + ':' + hex(d[i].Size) if i < len(d) else '-')\n"
        "    for s in pe.sections:\n"
        "        out.append(hex(s.VirtualAddress) + '/' + hex(s.PointerToRawData) + '/' + hex(s.SizeOfRawData))\n"
        "    for i in (1, 2, 10, 14):\n"
        "        if i < len(d) and d[i].VirtualAddress:\n"
        "            out.append(hex(pe.get_offset_from_rva(d[i].VirtualAddress)))\n"
        "    print(' '.join(out))\n";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{"-c", QString::fromLatin1(script)} + files);
    QVERIFY(python.waitForFinished(120000));
    if (python.exitCode() != 0) QSKIP("python3-pefile is not installed");
    // Without trimmed() the last newline would give an extra empty line, and the sizes would
    // differ.
    const QList<QByteArray> expected = python.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(expected.size(), files.size());

    for (int i = 0; i < files.size(); ++i) {
      QFile f(files[i]);
      QVERIFY(f.open(QIODevice::ReadOnly));
      TPeImage image;
      const TStatus s = image.Parse(TByteSource::FromFd(f.handle(), quint64(f.size())));
      QStringList out{files[i]};
      if (s != TStatus::Ok) {
        out << QStringLiteral("not PE");
      } else {
        auto hex = [](quint64 v) { return QStringLiteral("0x%1").arg(v, 0, 16); };
        out << hex(image.Coff().Machine) << hex(image.SizeOfHeaders()) << hex(image.CheckSumOffset())
            << hex(image.ImageBase()) << hex(image.SizeOfImage());
        const TDirectory dirs[] = {TDirectory::Import, TDirectory::Resource, TDirectory::Security,
                                   TDirectory::LoadConfig, TDirectory::Clr};
        for (TDirectory d : dirs) {
          out << (image.HasDirectory(d) ? hex(image.Directory(d).VirtualAddress) + u':' + hex(image.Directory(d).Size)
                                        : QStringLiteral("-"));
        }
        for (size_t k = 0; k < image.SectionCount(); ++k) {
          const TSection& sec = image.Section(k);
          out << hex(sec.VirtualAddress) + u'/' + hex(sec.PointerToRawData) + u'/' + hex(sec.SizeOfRawData);
        }
        // Security is left out here and in the script, since its address is a file offset and
        // can't be mapped.
        for (TDirectory d : {TDirectory::Import, TDirectory::Resource, TDirectory::LoadConfig, TDirectory::Clr}) {
          // Mirrors the script, which skips directories that are absent or have a zero address;
          // Directory() has to give zero for an absent one.
          if (!image.Directory(d).VirtualAddress) continue;
          TFileSpan span;
          out << (image.MapRva(image.Directory(d).VirtualAddress, span) == TStatus::Ok ? hex(span.Offset)
                                                                                        : QStringLiteral("unmapped"));
        }
      }
      QCOMPARE(out.join(u' '), QString::fromUtf8(expected[i]));
    }
  }
};

QTEST_GUILESS_MAIN(TestPeImage)
#include "test_peimage.moc"
