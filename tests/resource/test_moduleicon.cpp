// The icon reader: the best-fitting image of the first icon group of PE and
// NE modules built here and of real modules, checked against icoutils'
// wrestool, and every kind of broken resource tree.

#include "resource/moduleicon.h"
#include "support/resourcefixture.h"
#include "support/tempfile.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QBuffer>
#include <QDataStream>
#include <QTest>

#include <zlib.h>

#include <functional>

namespace {

using TMangle = std::function<void(QByteArray& File, const TFixtureLayout& L)>;

// Images of 16 and 32 pixels (ids 1 and 2), icon group 1.
QList<TFixtureResource> TwoSizes()
{
  // The colours tell which image was chosen: red for 16, blue for 32. In the list the two images
  // come first and the group is at index 2, an order the tests below index by.
  return IconResources(IcoFile({Picture(16, qRgb(200, 0, 0)), Picture(32, qRgb(0, 0, 200))}));
}

// QImage's == also compares the pixel format, so both sides are brought to one format first.
QImage Argb(const QImage& Image)
{
  return Image.convertToFormat(QImage::Format_ARGB32);
}

// Names may be wildcards. Those that match no file are left out, so the list is empty when nothing
// is installed.
QStringList Modules(const QString& Folder, const QStringList& Names)
{
  QStringList paths;
  for (const QString& name : QDir(Folder).entryList(Names, QDir::Files, QDir::Name)) paths << Folder + u'/' + name;
  return paths;
}

}  // namespace

// The tests write modules into FDir and read them back through the icon reader: the choice of an
// entry first, then intact, broken and cut files, then installed modules and oversized PNG data.
class TestModuleIcon : public QObject {
  Q_OBJECT
  QTemporaryDir FDir;

  QString Write(const QString& Name, const QByteArray& Data) { return WriteIn(FDir, Name, Data); }

private slots:
  void bestEntry_data()
  {
    QTest::addColumn<QList<int>>("Sides");
    QTest::addColumn<QList<int>>("Bits");
    QTest::addColumn<int>("Size");
    // The position in the group counted from 0, not the image's id; -1 when there is no entry.
    QTest::addColumn<int>("Expected");
    QTest::newRow("exact") << QList{48, 16, 32} << QList{32, 32, 32} << 16 << 1;
    // All three are larger than 16, and 24 is the least of them.
    QTest::newRow("smallest larger") << QList{48, 24, 64} << QList{32, 32, 32} << 16 << 1;
    QTest::newRow("largest smaller") << QList{8, 12, 10} << QList{32, 32, 32} << 16 << 1;
    // 48 is taken over 12: an image is rather scaled down than up.
    QTest::newRow("larger before smaller") << QList{12, 48} << QList{32, 32} << 32 << 1;
    QTest::newRow("most colours of a size") << QList{16, 16, 16} << QList{4, 32, 8} << 16 << 1;
    QTest::newRow("first of equals") << QList{32, 32} << QList{8, 8} << 32 << 0;
    // A side is stored in one byte, where 0 means 256. For 200 that is the only large enough
    // image; read as a plain 0 it would lose to 64.
    QTest::newRow("256 as 0") << QList{0, 64} << QList{32, 32} << 200 << 0;
    QTest::newRow("none") << QList<int>{} << QList<int>{} << 16 << -1;
  }
  void bestEntry()
  {
    QFETCH(QList<int>, Sides);
    QFETCH(QList<int>, Bits);
    QFETCH(int, Size);
    QFETCH(int, Expected);
    // A group directory has a 6-byte header, with the type (1 for icons) at 2 and the count at 4.
    // Entries of 14 bytes follow: width and height in the first two, planes at 4, bits per pixel
    // at 6 and the image's id at 12.
    QByteArray group(6, '\0');
    Put16(group, 2, 1);
    Put16(group, 4, quint32(Sides.size()));
    for (qsizetype i = 0; i < Sides.size(); ++i) {
      QByteArray e(14, '\0');
      e[0] = e[1] = char(Sides[i]);
      Put16(e, 4, 1);
      Put16(e, 6, quint32(Bits[i]));
      Put16(e, 12, quint32(i + 1));
      group += e;
    }
    QCOMPARE(BestIconEntry(IconGroupEntries(group), Size), Expected);
  }

  // The image chosen for a size, from both formats, and the same pixels as
  // the picture written; a PNG-compressed image is read as PNG.
  void builtModules_data()
  {
    QTest::addColumn<bool>("Ne");
    QTest::addColumn<int>("Size");
    QTest::addColumn<int>("Side");
    for (const bool ne : {false, true}) {
      const char* f = ne ? "NE" : "PE";
      QTest::addRow("%s 16", f) << ne << 16 << 16;
      QTest::addRow("%s 32", f) << ne << 32 << 32;
      QTest::addRow("%s 24 takes 32", f) << ne << 24 << 32;
      QTest::addRow("%s 64 takes 32", f) << ne << 64 << 32;
    }
  }
  void builtModules()
  {
    QFETCH(bool, Ne);
    QFETCH(int, Size);
    QFETCH(int, Side);
    const auto resources = TwoSizes();
    const QString path = Write(QStringLiteral("built"), Ne ? NeWithResources(resources) : PeWithResources(resources));
    const auto icon = ReadModuleIcon(path, Size);
    QVERIFY(icon);
    QCOMPARE(icon->Entry.Width, Side);
    QCOMPARE(icon->Entry.Id, Side == 16 ? 1u : 2u);
    // Only the beginning is compared, because NE stores lengths in alignment units and the data
    // read may end in padding.
    QVERIFY(icon->Data.startsWith(resources[Side == 16 ? 0 : 1].Data));
    const QImage image = DecodeModuleIcon(*icon);
    QCOMPARE(Argb(image), Argb(Picture(Side, Side == 16 ? qRgb(200, 0, 0) : qRgb(0, 0, 200))));
  }

  void pngImage()
  {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(Picture(32, qRgb(0, 120, 0)).save(&buffer, "PNG"));
    auto resources = TwoSizes();
    // Only the image is replaced, not the group's entry, so that the data themselves must show
    // that this is a PNG.
    resources[1].Data = png;
    const QString path = Write(QStringLiteral("png"), PeWithResources(resources));
    QCOMPARE(Argb(ModuleIconImage(path, 32)), Argb(Picture(32, qRgb(0, 120, 0))));
  }

  // The first group counts, not the one with the best images.
  void firstGroup()
  {
    auto resources = IconResources(IcoFile({Picture(16, qRgb(10, 10, 10))}), 1, 7);
    const auto second = IconResources(IcoFile({Picture(16, qRgb(90, 90, 90)), Picture(32, qRgb(9, 9, 9))}), 2, 9);
    // The order becomes first group's image, second group's two images, first group, second group,
    // which keeps resources of one type together.
    resources.insert(1, second[0]);
    resources.insert(2, second[1]);
    resources.append(second[2]);
    const QString path = Write(QStringLiteral("groups"), PeWithResources(resources));
    // The second group has an exact 32, yet the 16 of the first is expected.
    QCOMPARE(Argb(ModuleIconImage(path, 32)), Argb(Picture(16, qRgb(10, 10, 10))));
  }

  // Broken resource trees give no icon (or the icon of what is intact), never
  // a crash, a hang or a huge allocation.
  void malformed_data()
  {
    QTest::addColumn<bool>("Ne");
    // Changes the finished file in place, at offsets taken from the layout that the builder filled
    // in.
    QTest::addColumn<TMangle>("Mangle");
    QTest::addColumn<bool>("HasIcon");
    const auto none = [](QByteArray&, const TFixtureLayout&) {};
    QTest::newRow("intact") << false << TMangle(none) << true;
    // The words at 12 and 14 count a directory's named and numbered entries. Together they now
    // claim 131070, but the real ones still come first and are found.
    QTest::newRow("root count lies") << false
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put16(f, l.Root + 12, 0xFFFF); Put16(f, l.Root + 14, 0xFFFF); })
        << true;
    // The first entry follows a 16-byte header and has its offset at 20. The high bit marks a
    // subdirectory, and offset 0 below it is the root, so the walk would go round in circles.
    QTest::newRow("group's name level loops to the root") << false
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put32(f, l.TypeDirs[1] + 20, 0x80000000u); }) << false;
    QTest::newRow("language level points at itself") << false
        << TMangle([](QByteArray& f, const TFixtureLayout& l) {
             // Directory offsets count from the root of the tree, hence the subtraction.
             Put32(f, l.LanguageDirs[2] + 20, 0x80000000u | quint32(l.LanguageDirs[2] - l.Root));
           })
        << false;
    // The high bit is set, so this is a subdirectory at 0x7FFFFFF0 from the root.
    QTest::newRow("type level points past the section") << false
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put32(f, l.Root + 20, 0xFFFFFFF0u); }) << false;
    // A data entry starts with the address of the data; their size follows at 4, which the next
    // rows change.
    QTest::newRow("group data past the end") << false
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put32(f, l.DataEntries[2], 0x7FFFFF00u); }) << false;
    QTest::newRow("image runs past the end") << false
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put32(f, l.DataEntries[0] + 4, 0x100000u); }) << false;
    // Start plus size would wrap in 32 bits: 0x1000 + 0xFFFFFFFF gives 0xFFF, which looks like a
    // valid end.
    QTest::newRow("huge image size") << false
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put32(f, l.DataEntries[0] + 4, 0xFFFFFFFFu); }) << false;
    QTest::newRow("huge group size") << false
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put32(f, l.DataEntries[2] + 4, 0xFFFFFFFFu); }) << false;
    // 6 skips the group's header and 12 leads to the id in its first entry, the one for 16 pixels.
    // The intact 32-pixel image does not step in for it.
    QTest::newRow("group names a missing image") << false
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put16(f, l.Data[2] + 6 + 12, 77); }) << false;
    // Only the entries that the group's data really hold count, so the icon is still found.
    QTest::newRow("group count lies") << false
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put16(f, l.Data[2] + 4, 0xFFFF); }) << true;
    QTest::newRow("cursor group") << false
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put16(f, l.Data[2] + 2, 2); }) << false;
    // Offsets into the bitmap header that starts the image: width at 4, height at 8, bits per
    // pixel at 14, pixel data from 40.
    QTest::newRow("image far wider than it is") << false
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put32(f, l.Data[0] + 4, 100000); }) << false;
    // As a signed number this is -32. An icon's height normally counts picture and mask together,
    // so 32 would be right for 16 pixels.
    QTest::newRow("image of negative height") << false
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put32(f, l.Data[0] + 8, 0xFFFFFFE0u); }) << false;
    QTest::newRow("image of garbage") << false
        << TMangle([](QByteArray& f, const TFixtureLayout& l) {
             for (int i = 0; i < 64; ++i) f[l.Data[0] + 40 + i] = char(0xA5 ^ i);
             Put16(f, l.Data[0] + 14, 13);  // bits per pixel
           })
        << false;
    // 0x98 is where the optional header starts and 0xE0 its size in PE32. The first section header
    // comes next, with the file offset of its data at 20.
    QTest::newRow("section past the end") << false
        << TMangle([](QByteArray& f, const TFixtureLayout&) { Put32(f, 0x98 + 0xE0 + 20, 0x7FFFFFF0u); }) << false;
    QTest::newRow("NE intact") << true << TMangle(none) << true;
    // An NE resource table starts with a shift, and offsets and lengths count in units of 1 <<
    // shift; 30 makes a unit of 1 GiB.
    QTest::newRow("NE shift too large") << true
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put16(f, l.Root, 30); }) << false;
    QTest::newRow("NE image past the end") << true
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put16(f, l.DataEntries[0], 0xFFFF); }) << false;
    // 0xFFFF units of 1 << 16 bytes come to almost 4 GiB, far more than the file has.
    QTest::newRow("NE huge image") << true
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put16(f, l.Root, 16); Put16(f, l.DataEntries[0] + 2, 0xFFFF); })
        << false;
    // Unlike in the PE row, a false count hides what follows: the next type block is found by
    // stepping over the entries, here 65535 of 12 bytes each, which leads past the end.
    QTest::newRow("NE type count lies") << true
        << TMangle([](QByteArray& f, const TFixtureLayout& l) { Put16(f, l.Root + 2 + 2, 0xFFFF); }) << false;
    // 0x80 is the NE header, and its word at 0x24 gives the resource table's offset from that
    // header.
    QTest::newRow("NE table past the end") << true
        << TMangle([](QByteArray& f, const TFixtureLayout&) { Put16(f, 0x80 + 0x24, 0xFFF0); }) << false;
  }
  void malformed()
  {
    QFETCH(bool, Ne);
    QFETCH(TMangle, Mangle);
    QFETCH(bool, HasIcon);
    TFixtureLayout layout;
    QByteArray file = Ne ? NeWithResources(TwoSizes(), &layout) : PeWithResources(TwoSizes(), &layout);
    Mangle(file, layout);
    const QString path = Write(QStringLiteral("broken"), file);
    // Size 16 selects the first image, which is why the rows that damage an image work on index 0.
    QCOMPARE(!ModuleIconImage(path, 16).isNull(), HasIcon);
  }

  // Cut short anywhere in its headers and directories, and all along its
  // images: never a crash.
  void truncated()
  {
    for (const bool ne : {false, true}) {
      TFixtureLayout layout;
      const QByteArray file = ne ? NeWithResources(TwoSizes(), &layout) : PeWithResources(TwoSizes(), &layout);
      // Goes byte by byte through headers and directories and 64 bytes into the first image, then
      // in steps of 61, an odd number, so that the cuts fall on varying alignments.
      for (qsizetype n = 0; n < file.size(); n += n < layout.Data[0] + 64 ? 1 : 61) {
        // A new file each time: rewriting one would wait for its blocks to reach the disk.
        const QString path = Write(QStringLiteral("cut%1").arg(n), file.left(n));
        const QImage image = ModuleIconImage(path, 16);
        QFile::remove(path);
        // A cut may leave the wanted image whole, so both outcomes pass; an image may only not be
        // wider than the widest one written.
        QVERIFY(image.isNull() || image.width() <= 32);
      }
    }
  }

  void notModules()
  {
    QVERIFY(!ReadModuleIcon(FDir.filePath(QStringLiteral("missing")), 16));
    QVERIFY(!ReadModuleIcon(FDir.path(), 16));
    // The right two first bytes, but no header behind them.
    QVERIFY(!ReadModuleIcon(Write(QStringLiteral("text"), "MZ but nothing else"), 16));
  }

  // Real modules, read from a copy: whether they have an icon, and the chosen
  // image is the one icoutils' wrestool extracts from the first group, the
  // same bytes and the same pixels.
  void realModules_data()
  {
    QTest::addColumn<QString>("Folder");
    QTest::addColumn<QStringList>("Names");
    QTest::addColumn<bool>("HasIcon");
    QTest::newRow("Wine's programs") << "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
                                     << QStringList{"notepad.exe", "regedit.exe", "winefile.exe", "wordpad.exe",
                                                    "winemine.exe", "taskmgr.exe"}
                                     << true;
    QTest::newRow("installer stubs") << "/usr/share/nsis/Stubs" << QStringList{"zlib-x86-unicode", "lzma-amd64-unicode"}
                                     << true;
    QTest::newRow("plug-ins without icons") << "/usr/share/nsis/Plugins/x86-unicode"
                                            << QStringList{"System.dll", "nsDialogs.dll"} << false;
    QTest::newRow("boot loader without resources") << "/usr/lib/systemd/boot/efi" << QStringList{"*.efi"} << false;
  }
  void realModules()
  {
    QFETCH(QString, Folder);
    QFETCH(QStringList, Names);
    QFETCH(bool, HasIcon);
    const QStringList modules = Modules(Folder, Names);
    if (modules.isEmpty()) QSKIP(qPrintable(Folder + QStringLiteral(": modules of this row are not installed")));
    const QString wrestool = QStandardPaths::findExecutable(QStringLiteral("wrestool"));
    for (const QString& module : modules) {
      const QString copy = FDir.filePath(QStringLiteral("copy-") + QFileInfo(module).fileName());
      // QFile::copy does not overwrite, so an earlier copy has to go first.
      QFile::remove(copy);
      QVERIFY(QFile::copy(module, copy));
      for (const int size : {16, 32}) {
        const auto icon = ReadModuleIcon(copy, size);
        QCOMPARE(bool(icon), HasIcon);
        if (!icon) continue;
        const QImage image = DecodeModuleIcon(*icon);
        QVERIFY2(!image.isNull(), qPrintable(module));
        // Without wrestool the row still checks that an icon is found and decodes; the missing
        // comparison is reported by the skip at the end.
        if (wrestool.isEmpty()) continue;
        const QByteArray ico = FirstGroupByWrestool(wrestool, copy);
        QVERIFY2(!ico.isEmpty(), qPrintable(module));
        // The ICO file's directory, as a group directory, and its best entry.
        QByteArray group = ico.left(6);
        // An ICO entry has 16 bytes, the first 12 laid out as in a group entry, then a 4-byte file
        // offset instead of the 2-byte id. Two zero bytes complete the 14; the id may be 0 because
        // only the position is used.
        for (quint32 i = 0; i < Get16(ico, 4); ++i) group += ico.mid(6 + 16 * i, 12) + QByteArray(2, '\0');
        const int best = BestIconEntry(IconGroupEntries(group), size);
        QVERIFY(best >= 0);
        const qsizetype entry = 6 + 16 * best;
        // In the ICO entry the size is at 8 and the offset at 12.
        QCOMPARE(icon->Data, ico.mid(Get32(ico, entry + 12), Get32(ico, entry + 8)));
        QBuffer buffer;
        buffer.setData(ico);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "ico");
        QVERIFY(reader.jumpToImage(best));
        QCOMPARE(Argb(image), Argb(reader.read()));
      }
    }
    if (wrestool.isEmpty() && HasIcon) QSKIP("wrestool (Debian package icoutils) is not installed: no reference check");
  }

  // A PNG whose header says 16 pixels but whose data are 1 MiB (an image
  // stream that inflates to 64 MiB, and more chunks) is refused before it is
  // decoded; a PNG of its size decodes.
  void pngFarLargerThanItsSizeIsRefused()
  {
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(10, 20, 30));
    QByteArray fits;
    {
      QBuffer b(&fits);
      b.open(QIODevice::WriteOnly);
      QVERIFY(picture.save(&b, "png"));
    }
    // The honest PNG must pass first, or the refusal below could come from a rule that refuses
    // everything.
    QVERIFY(PngFitsItsSize(fits));
    QVERIFY(!DecodeModuleIcon(TModuleIcon{TIconEntry{16, 16, 0, 32, quint32(fits.size()), 1}, fits}).isNull());

    // A PNG chunk is a big-endian length (QDataStream's default order), four letters of type, the
    // data and a checksum.
    const auto chunk = [](const char* Type, const QByteArray& Data) {
      QByteArray c;
      QDataStream out(&c, QIODevice::WriteOnly);
      out << quint32(Data.size());
      c += QByteArray(Type, 4) + Data;
      QDataStream crc(&c, QIODevice::Append);
      // The checksum covers type and data but not the length, hence the 4 bytes skipped.
      crc << quint32(::crc32(0, reinterpret_cast<const Bytef*>(c.constData() + 4), uInt(4 + Data.size())));
      return c;
    };
    // 8 bytes of signature, then 4 of length, 4 of type, 13 of data and 4 of checksum make 33.
    QByteArray inflating = fits.left(33);  // signature and IHDR of 16 x 16
    // qCompress puts a 4-byte size before the zlib stream; PNG wants the bare stream, so it is cut
    // off.
    inflating += chunk("IDAT", qCompress(QByteArray(64 << 20, '\0'), 9).mid(4));
    // Fills up to exactly 1 MiB: 24 is 12 bytes of framing for this chunk and 12 for the empty
    // IEND.
    inflating += chunk("prVt", QByteArray((1 << 20) - inflating.size() - 24, 'x'));
    inflating += chunk("IEND", {});
    QCOMPARE(inflating.size(), 1 << 20);
    QVERIFY(!PngFitsItsSize(inflating));
    QVERIFY(DecodeModuleIcon(TModuleIcon{TIconEntry{16, 16, 0, 32, quint32(inflating.size()), 1}, inflating}).isNull());
  }

private:
  // The first icon group of Module as the ICO file wrestool writes.
  QByteArray FirstGroupByWrestool(const QString& Wrestool, const QString& Module)
  {
    QProcess list;
    // 14 is the resource type of icon groups.
    list.start(Wrestool, {QStringLiteral("--list"), QStringLiteral("--type=14"), Module});
    if (!list.waitForFinished(30000)) return QByteArray();
    // "--type=14 --name=NAME --language=..." lines, in directory order.
    const QString first = QString::fromUtf8(list.readAllStandardOutput()).section(u'\n', 0, 0);
    // The name runs from "--name=" to the next space. It is empty when nothing was listed, which
    // means no group.
    const QString name = first.section(QStringLiteral("--name="), 1).section(u' ', 0, 0);
    if (name.isEmpty()) return QByteArray();
    QProcess extract;
    extract.start(Wrestool, {QStringLiteral("--extract"), QStringLiteral("--type=14"), QStringLiteral("--name=") + name, Module});
    if (!extract.waitForFinished(30000)) return QByteArray();
    // With no output file given, wrestool writes to standard output. The caller treats an empty
    // result as a failure.
    return extract.readAllStandardOutput();
  }
};

QTEST_GUILESS_MAIN(TestModuleIcon)
#include "test_moduleicon.moc"
