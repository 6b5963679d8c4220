#include "classify/UExeType.h"
#include "classify/pedetails.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(TExeKind)

namespace {

// Builds the bytes of a test module: a zero-filled file of a chosen size with
// little-endian fields written at chosen offsets.
class Image {
public:
  explicit Image(int size) : FBytes(size, '\0') {}

  Image& u8(qint64 at, quint8 v) { return u32le(at, v, 1); }
  Image& u16(qint64 at, quint16 v) { return u32le(at, v, 2); }
  Image& u32(qint64 at, quint32 v) { return u32le(at, v, 4); }
  Image& text(qint64 at, const QByteArray& s) { put(at, s); return *this; }
  operator QByteArray() const { return FBytes; }

private:
  Image& u32le(qint64 at, quint32 v, int width)
  {
    QByteArray b;
    for (int i = 0; i < width; ++i) b.append(char((v >> (8 * i)) & 0xFF));
    put(at, b);
    return *this;
  }
  void put(qint64 at, const QByteArray& s)
  {
    if (at < 0 || at + s.size() > FBytes.size()) qFatal("fixture field outside the image");
    FBytes.replace(at, s.size(), s);
  }
  QByteArray FBytes;
};

// MZ header declaring 64 bytes (e_cp 1, e_cblp 64, e_lfarlc 64) and e_lfanew.
Image Mz(int size, quint32 lfanew = 0, quint16 cp = 1, quint16 cblp = 64, quint16 lfarlc = 64)
{
  Image img(size);
  if (size >= 2) img.text(0, "MZ");
  if (size >= 64) img.u16(2, cblp).u16(4, cp).u16(24, lfarlc).u32(60, lfanew);
  return img;
}

// MZ header with a two-letter signature at e_lfanew (0x80 unless given).
Image WithSignature(const char* sig, int size = 512, quint32 lfanew = 0x80)
{
  return Mz(size, lfanew).text(lfanew, sig);
}

Image Ne(quint8 flagsHigh, int size = 512)
{
  return WithSignature("NE", size).u8(0x80 + 13, flagsHigh);
}

constexpr quint16 kI386 = 0x14C, kAmd64 = 0x8664, kArmNt = 0x1C4, kArm64 = 0xAA64;
constexpr quint16 kDll = 0x2000;

// PE image at e_lfanew (0x80 unless given): signature, COFF header (Machine,
// SizeOfOptionalHeader, Characteristics) and the optional-header magic right after it.
Image Pe(quint16 magic, quint16 characteristics, quint16 machine = kI386, quint16 optSize = 0xE0,
         int size = 1024, int at = 0x80)
{
  Image img = Mz(size, quint32(at));
  img.text(at, QByteArray("PE\0\0", 4)).u16(at + 4, machine).u16(at + 4 + 16, optSize)
      .u16(at + 4 + 18, characteristics);
  if (at + 0x18 + 2 <= size) img.u16(at + 0x18, magic);
  return img;
}

// The DOS header some linkers write in front of a PE image: a 64-byte DOS
// image (e_cp 1, e_cblp 64) whose relocation table lies past it (e_lfarlc 0x60).
Image InconsistentMz(Image img)
{
  return img.u16(2, 64).u16(4, 1).u16(24, 0x60);
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write fixture");
  return path;
}

}  // namespace

class TestClassify : public QObject {
  Q_OBJECT

private slots:
  void decision_data();
  void decision();
  void inconsistentMz_data();
  void inconsistentMz();
  void changedUnderneath_data();
  void changedUnderneath();
  void readFailure();
  void unreadable_data();
  void unreadable();
  void pathForms();
  void realModules_data();
  void realModules();
  void realModulesInconsistentMz();
  void extension_data();
  void extension();

private:
  QTemporaryDir FDir;
};

void TestClassify::decision_data()
{
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<TExeKind>("kind");
  QTest::addColumn<QString>("text");
  using K = TExeKind;

  // MZ header and declared length
  QTest::newRow("empty file") << QByteArray() << K::ekUnknown << "";
  QTest::newRow("MZ but 63 bytes") << QByteArray(Mz(63)) << K::ekUnknown << "";
  QTest::newRow("not MZ") << QByteArray(Mz(512).text(0, "ZM")) << K::ekUnknown << "";
  QTest::newRow("ELF") << QByteArray(Image(512).text(0, "\x7F" "ELF")) << K::ekUnknown << "";
  QTest::newRow("MZ exactly 64 bytes") << QByteArray(Mz(64)) << K::ekDOS << "DOS";
  QTest::newRow("declares 1024, is 1000") << QByteArray(Mz(1000, 0, 3, 0)) << K::ekUnknown << "";
  QTest::newRow("declares 1024, is 1024") << QByteArray(Mz(1024, 0, 3, 0)) << K::ekDOS << "DOS";
  QTest::newRow("e_cp 0, e_cblp 0") << QByteArray(Mz(512, 0, 0, 0, 0)) << K::ekUnknown << "";
  // (0 - 1) * 512 + 600 = 88 bytes
  QTest::newRow("e_cp 0, e_cblp 600") << QByteArray(Mz(512, 0, 0, 600, 0)) << K::ekDOS << "DOS";
  QTest::newRow("declared below e_lfarlc") << QByteArray(Mz(512, 0, 1, 64, 65)) << K::ekUnknown << "";
  QTest::newRow("MZ header only, e_lfanew far") << QByteArray(Mz(64, 0x80)) << K::ekDOS << "DOS";

  // new header position
  QTest::newRow("e_lfanew = size - 2") << QByteArray(WithSignature("LE", 512, 510)) << K::ekDOS << "DOS";
  QTest::newRow("e_lfanew = size - 3") << QByteArray(WithSignature("LE", 512, 509)) << K::ekVXD << "VXD";
  QTest::newRow("e_lfanew 0xFFFFFFFF") << QByteArray(Mz(512, 0xFFFFFFFF)) << K::ekDOS << "DOS";
  QTest::newRow("e_lfanew 0xFFFFFFFE") << QByteArray(Mz(512, 0xFFFFFFFE)) << K::ekDOS << "DOS";

  // LE, LX, NE
  QTest::newRow("LE") << QByteArray(WithSignature("LE")) << K::ekVXD << "VXD";
  QTest::newRow("LX") << QByteArray(WithSignature("LX")) << K::ekDOS << "DOS";
  QTest::newRow("unknown signature") << QByteArray(WithSignature("ZZ")) << K::ekDOS << "DOS";
  QTest::newRow("NE program") << QByteArray(Ne(0x7F)) << K::ekEXE16 << "EXE16";
  QTest::newRow("NE library") << QByteArray(Ne(0x80)) << K::ekDLL16 << "DLL16";
  QTest::newRow("NE ends at +14") << QByteArray(Ne(0x80, 0x80 + 14)) << K::ekDOS << "DOS";
  QTest::newRow("NE ends at +15") << QByteArray(Ne(0x80, 0x80 + 15)) << K::ekDLL16 << "DLL16";

  // PE signature and COFF header
  QTest::newRow("PE, byte 2 non-zero") << QByteArray(Pe(0x10B, 0).u8(0x82, 1)) << K::ekDOS << "DOS";
  QTest::newRow("PE, byte 3 non-zero") << QByteArray(Pe(0x10B, 0).u8(0x83, 1)) << K::ekDOS << "DOS";
  QTest::newRow("PE, signature cut short") << QByteArray(WithSignature("PE", 0x80 + 3)) << K::ekDOS << "DOS";
  QTest::newRow("PE, COFF header cut short")
      << QByteArray(Mz(0x80 + 4 + 19, 0x80).text(0x80, QByteArray("PE\0\0", 4))) << K::ekDOS << "DOS";
  QTest::newRow("SizeOfOptionalHeader 0") << QByteArray(Pe(0x10B, 0, kI386, 0)) << K::ekDOS << "DOS";
  QTest::newRow("SizeOfOptionalHeader past end")
      << QByteArray(Pe(0x10B, 0, kI386, 1024 - 0x84 + 1)) << K::ekDOS << "DOS";
  QTest::newRow("SizeOfOptionalHeader up to end")
      << QByteArray(Pe(0x10B, 0, kI386, 1024 - 0x84)) << K::ekEXE32 << "EXE32";
  QTest::newRow("file ends before magic")
      << QByteArray(Pe(0x10B, 0, kI386, 2, 0x98 + 1)) << K::ekDOS << "DOS";

  // optional-header magic and the DLL flag
  QTest::newRow("PE32 program") << QByteArray(Pe(0x10B, 0x0102)) << K::ekEXE32 << "EXE32";
  QTest::newRow("PE32 all flags but DLL") << QByteArray(Pe(0x10B, 0xFFFF & ~kDll)) << K::ekEXE32 << "EXE32";
  QTest::newRow("PE32 library") << QByteArray(Pe(0x10B, kDll)) << K::ekDLL32 << "DLL32";
  QTest::newRow("PE32+ program") << QByteArray(Pe(0x20B, 0x0022, kAmd64, 0xF0)) << K::ekEXE64 << "EXE64";
  QTest::newRow("PE32+ library") << QByteArray(Pe(0x20B, 0x2022, kAmd64, 0xF0)) << K::ekDLL64 << "DLL64";
  QTest::newRow("ROM") << QByteArray(Pe(0x107, 0)) << K::ekROM << "ROM";
  QTest::newRow("ROM with DLL flag") << QByteArray(Pe(0x107, kDll)) << K::ekROM << "ROM";
  QTest::newRow("magic 0x10C") << QByteArray(Pe(0x10C, 0)) << K::ekUnknown << "";
  QTest::newRow("magic 0x10C with DLL flag") << QByteArray(Pe(0x10C, kDll)) << K::ekUnknown << "";
  QTest::newRow("ARM, PE32") << QByteArray(Pe(0x10B, 0, kArmNt)) << K::ekEXE32 << "EXE32";
  QTest::newRow("ARM64, PE32+ library") << QByteArray(Pe(0x20B, kDll, kArm64, 0xF0)) << K::ekDLL64 << "DLL64";
  QTest::newRow("unknown machine") << QByteArray(Pe(0x20B, 0, 0xFFFF, 0xF0)) << K::ekEXE64 << "EXE64";

  // New headers beyond the first page, or across its end, are read from the file.
  QTest::newRow("PE32+ library past the first page")
      << QByteArray(Pe(0x20B, kDll, kAmd64, 0xF0, 0x3000, 0x2000)) << K::ekDLL64 << "DLL64";
  QTest::newRow("PE32 program across the first page's end")
      << QByteArray(Pe(0x10B, 0x0102, kI386, 0xE0, 0x2000, 0x1000 - 8)) << K::ekEXE32 << "EXE32";
  QTest::newRow("LE past the first page") << QByteArray(WithSignature("LE", 0x2000, 0x1F00)) << K::ekVXD << "VXD";
}

void TestClassify::decision()
{
  QFETCH(QByteArray, bytes);
  QFETCH(TExeKind, kind);
  QFETCH(QString, text);
  QVERIFY(FDir.isValid());

  // The name says nothing: a text file name with module bytes is still a module.
  const QString path = WriteFile(FDir, QStringLiteral("notes.txt"), bytes);
  QCOMPARE(GetExeKind(path), kind);
  QCOMPARE(ExeKindText(path), text);

  const TClassifyResult r = ClassifyFile(path);
  QCOMPARE(r.Kind, kind);
  QVERIFY(r.HaveStat);
  // The contents in memory classify the same.
  QCOMPARE(GetExeKindBuffer(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size())), kind);
  QCOMPARE(qint64(r.Stat.st_size), qint64(bytes.size()));
}

// A failed declared-length check ends in the empty kind unless a complete PE
// header follows; such a file is classified, and its details read, as any PE image.
void TestClassify::inconsistentMz_data()
{
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<TExeKind>("kind");
  QTest::addColumn<QString>("machine");
  using K = TExeKind;

  QTest::newRow("PE32 library") << QByteArray(InconsistentMz(Pe(0x10B, kDll))) << K::ekDLL32 << "x86";
  QTest::newRow("PE32 program") << QByteArray(InconsistentMz(Pe(0x10B, 0x0102))) << K::ekEXE32 << "x86";
  QTest::newRow("PE32+ library")
      << QByteArray(InconsistentMz(Pe(0x20B, 0x2022, kAmd64, 0xF0))) << K::ekDLL64 << "x64";
  QTest::newRow("PE32+ program")
      << QByteArray(InconsistentMz(Pe(0x20B, 0x0022, kArm64, 0xF0))) << K::ekEXE64 << "arm64";
  QTest::newRow("ROM") << QByteArray(InconsistentMz(Pe(0x107, 0))) << K::ekROM << "x86";
  // The optional header must lie wholly inside the file.
  QTest::newRow("optional header up to end")
      << QByteArray(InconsistentMz(Pe(0x10B, kDll, kI386, 1024 - 0x98))) << K::ekDLL32 << "x86";
  QTest::newRow("optional header 1 byte past end")
      << QByteArray(InconsistentMz(Pe(0x10B, kDll, kI386, 1024 - 0x98 + 1))) << K::ekUnknown << "";

  // Anything else stays not executable: no DOS, NE or LE kind.
  QTest::newRow("garbage") << QByteArray(InconsistentMz(Mz(512, 0x80).text(0x80, "\x01\x02garbage"))) << K::ekUnknown << "";
  QTest::newRow("no new header") << QByteArray(InconsistentMz(Mz(512, 0))) << K::ekUnknown << "";
  QTest::newRow("NE library") << QByteArray(InconsistentMz(Ne(0x80))) << K::ekUnknown << "";
  QTest::newRow("LE") << QByteArray(InconsistentMz(WithSignature("LE"))) << K::ekUnknown << "";
  QTest::newRow("PE, no optional header")
      << QByteArray(InconsistentMz(Pe(0x10B, kDll, kI386, 0))) << K::ekUnknown << "";
  QTest::newRow("PE, optional header of 1 byte")
      << QByteArray(InconsistentMz(Pe(0x10B, kDll, kI386, 1))) << K::ekUnknown << "";
  QTest::newRow("PE, byte 3 non-zero")
      << QByteArray(InconsistentMz(Pe(0x10B, kDll).u8(0x83, 1))) << K::ekUnknown << "";
  QTest::newRow("PE, magic 0x10C") << QByteArray(InconsistentMz(Pe(0x10C, kDll))) << K::ekUnknown << "";
  QTest::newRow("PE, file ends before magic")
      << QByteArray(InconsistentMz(Pe(0x10B, kDll, kI386, 2, 0x98 + 1))) << K::ekUnknown << "";
  QTest::newRow("e_lfanew 0xFFFFFFFF") << QByteArray(InconsistentMz(Mz(512, 0xFFFFFFFF))) << K::ekUnknown << "";
  // The other declared-length check, a header declaring more than the file
  // holds, is passed over the same way.
  QTest::newRow("declares more than the file")
      << QByteArray(Pe(0x10B, kDll).u16(4, 3)) << K::ekDLL32 << "x86";
  QTest::newRow("e_cp and e_cblp 0xFFFF")
      << QByteArray(Pe(0x20B, 0x0022, kAmd64, 0xF0).u16(2, 0xFFFF).u16(4, 0xFFFF)) << K::ekEXE64 << "x64";
  QTest::newRow("declares more, no PE header")
      << QByteArray(Ne(0x80).u16(2, 0xFFFF).u16(4, 0xFFFF)) << K::ekUnknown << "";
  QTest::newRow("declares more, optional header past the end")
      << QByteArray(Pe(0x10B, kDll, kI386, 1024 - 0x98 + 1).u16(4, 3)) << K::ekUnknown << "";
}

void TestClassify::inconsistentMz()
{
  QFETCH(QByteArray, bytes);
  QFETCH(TExeKind, kind);
  QFETCH(QString, machine);

  const QString path = WriteFile(FDir, QStringLiteral("odd.dll"), bytes);
  TPeDetails details;
  const TClassifyResult r = ClassifyFile(path, &details);
  QCOMPARE(r.Kind, kind);
  QCOMPARE(MachineName(details), machine);
  QCOMPARE(GetExeKindBuffer(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size())), kind);
}

// The file is shorter than the size the caller measured, as when another
// program truncates it during the scan: the reads that the size promised fail
// and give ekError; the reads allowed to come up short give ekDOS.
void TestClassify::changedUnderneath_data()
{
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<long long>("size");
  QTest::addColumn<TExeKind>("kind");

  QTest::newRow("signature missing") << QByteArray(Mz(64, 0x80)) << 1024LL << TExeKind::ekError;
  QTest::newRow("NE flags missing") << QByteArray(WithSignature("NE", 0x82)) << 1024LL << TExeKind::ekError;
  QTest::newRow("PE header missing") << QByteArray(WithSignature("PE", 0x82)) << 1024LL << TExeKind::ekDOS;
  QTest::newRow("header shorter than read") << QByteArray(Mz(40)) << 1024LL << TExeKind::ekUnknown;
}

void TestClassify::changedUnderneath()
{
  QFETCH(QByteArray, bytes);
  QFETCH(long long, size);
  QFETCH(TExeKind, kind);

  const QString path = WriteFile(FDir, QStringLiteral("shrunk.exe"), bytes);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  QVERIFY(fd >= 0);
  const TExeKind got = GetExeKindFd(fd, size);
  ::close(fd);
  QCOMPARE(got, kind);
}

void TestClassify::readFailure()
{
  // pread on a pipe fails (ESPIPE); a closed descriptor fails (EBADF).
  int p[2];
  QCOMPARE(::pipe(p), 0);
  const TExeKind onPipe = GetExeKindFd(p[0], 1024);
  ::close(p[0]);
  ::close(p[1]);
  QCOMPARE(onPipe, TExeKind::ekError);
  QCOMPARE(GetExeKindFd(-1, 1024), TExeKind::ekError);
}

void TestClassify::unreadable_data()
{
  QTest::addColumn<QString>("what");
  QTest::newRow("missing file") << "missing";
  QTest::newRow("dangling link") << "dangling";
  QTest::newRow("folder") << "folder";
  QTest::newRow("FIFO") << "fifo";
  QTest::newRow("no read permission") << "noread";
  QTest::newRow("empty path") << "empty";
  QTest::newRow("NUL inside the path") << "nul";
}

void TestClassify::unreadable()
{
  QFETCH(QString, what);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QByteArray module = Pe(0x10B, 0);
  QString path = dir.filePath(QStringLiteral("x.exe"));
  const QByteArray native = QFile::encodeName(path);

  if (what == "dangling") {
    QCOMPARE(::symlink("nowhere.exe", native.constData()), 0);
  } else if (what == "folder") {
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("x.exe")));
  } else if (what == "fifo") {
    // Opening a FIFO without a writer would wait forever; it must return at once.
    QCOMPARE(::mkfifo(native.constData(), 0644), 0);
  } else if (what == "noread") {
    if (::geteuid() == 0) QSKIP("the superuser reads files without read permission");
    WriteFile(dir, QStringLiteral("x.exe"), module);
    QCOMPARE(::chmod(native.constData(), 0200), 0);
  } else if (what == "empty") {
    path.clear();
  } else if (what == "nul") {
    // "x.exe" followed by NUL and more: the system would see only the part before the NUL.
    WriteFile(dir, QStringLiteral("x.exe"), module);
    path += QChar(u'\0') + QStringLiteral("tail");
  }

  const TClassifyResult r = ClassifyFile(path);
  QCOMPARE(r.Kind, TExeKind::ekError);
  QVERIFY(!r.HaveStat);
  QCOMPARE(GetExeKind(path), TExeKind::ekError);
  QCOMPARE(ExeKindText(path), QString());
}

void TestClassify::pathForms()
{
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QByteArray module = Pe(0x20B, kDll, kAmd64, 0xF0);

  // A link is followed to the module it points to.
  const QString target = WriteFile(dir, QStringLiteral("real.dll"), module);
  const QString link = dir.filePath(QStringLiteral("link.dll"));
  QCOMPARE(::symlink("real.dll", QFile::encodeName(link).constData()), 0);
  const TClassifyResult viaLink = ClassifyFile(link);
  QCOMPARE(viaLink.Kind, TExeKind::ekDLL64);
  QVERIFY(viaLink.HaveStat);
  QVERIFY(S_ISREG(viaLink.Stat.st_mode));
  QCOMPARE(qint64(viaLink.Stat.st_size), qint64(module.size()));

  // A name that is not valid UTF-8 reaches the file through its decoded text:
  // byte 0xE9 stands as U+DCE9 in the text.
  const QByteArray rawName = QFile::encodeName(dir.path()) + "/caf\xE9.dll";
  const int fd = ::open(rawName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  QVERIFY(fd >= 0);
  QCOMPARE(::write(fd, module.constData(), size_t(module.size())), ssize_t(module.size()));
  ::close(fd);
  const QString decoded = dir.path() + QStringLiteral("/caf") + QChar(char16_t(0xDCE9)) + QStringLiteral(".dll");
  QCOMPARE(GetExeKind(decoded), TExeKind::ekDLL64);
  // The same name read as Latin-1 é is another (missing) file.
  QCOMPARE(GetExeKind(dir.path() + QStringLiteral("/caf\u00E9.dll")), TExeKind::ekError);
  ::unlink(rawName.constData());  // the folder cleanup lists names as text only
}

void TestClassify::realModules_data()
{
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<TExeKind>("kind");

  // Boot loader and kernel stub: x86-64 EFI applications (PE32+, no DLL flag).
  QTest::newRow("EFI boot loader") << "/usr/lib/systemd/boot/efi" << "systemd-bootx64.efi" << TExeKind::ekEXE64;
  QTest::newRow("EFI kernel stub") << "/usr/lib/systemd/boot/efi" << "linuxx64.efi.stub" << TExeKind::ekEXE64;
  QTest::newRow("ELF kernel stub") << "/usr/lib/systemd/boot/efi" << "linuxx64.elf.stub" << TExeKind::ekUnknown;
  // Installer plug-ins: x86-64 libraries (PE32+) and x86 libraries (PE32).
  QTest::newRow("x86-64 plug-ins") << "/usr/share/nsis/Plugins/amd64-unicode" << "*.dll" << TExeKind::ekDLL64;
  QTest::newRow("x86 plug-ins") << "/usr/share/nsis/Plugins/x86-unicode" << "*.dll" << TExeKind::ekDLL32;
  // Installer user interfaces: x86-64 programs.
  QTest::newRow("installer UIs") << "/usr/share/nsis/Contrib/UIs" << "*.exe" << TExeKind::ekEXE64;
}

void TestClassify::realModules()
{
  QFETCH(QString, folder);
  QFETCH(QString, pattern);
  QFETCH(TExeKind, kind);

  const QStringList names = QDir(folder).entryList({pattern}, QDir::Files);
  if (names.isEmpty()) QSKIP("modules of this row are not installed");
  for (const QString& name : names) {
    const QString path = folder + u'/' + name;
    QVERIFY2(GetExeKind(path) == kind, qPrintable(path));
  }
}

// Wine's modules built without a linker carry the inconsistent DOS header.
// They are copied first, so the test reads files of its own.
void TestClassify::realModulesInconsistentMz()
{
  const QString folder = QStringLiteral("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows");
  const QStringList names{QStringLiteral("lz32.dll"), QStringLiteral("normaliz.dll"), QStringLiteral("sfc.dll"),
                          QStringLiteral("stdole2.tlb")};
  if (!QFile::exists(folder + u'/' + names.first())) QSKIP("libwine is not installed");
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  for (const QString& name : names) {
    const QString path = dir.filePath(name);
    QVERIFY2(QFile::copy(folder + u'/' + name, path), qPrintable(name));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray mz = f.read(64);
    QCOMPARE(mz.size(), 64);
    // The DOS header declares less than its relocation offset.
    auto u16 = [&mz](int at) { return int(quint8(mz[at])) | (int(quint8(mz[at + 1])) << 8); };
    QVERIFY2((u16(4) - 1) * 512 + u16(2) < u16(24), qPrintable(name));

    TPeDetails details;
    QVERIFY2(ClassifyFile(path, &details).Kind == TExeKind::ekDLL64, qPrintable(name));
    QCOMPARE(MachineName(details), QStringLiteral("x64"));
  }
}

void TestClassify::extension_data()
{
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("ext");

  QTest::newRow("mixed case") << "/x/setup.Exe" << "EXE";
  QTest::newRow("dot in folder only") << "/dir.v2/readme" << "";
  QTest::newRow("last dot wins") << "/a/b.tar.gz" << "GZ";
  QTest::newRow("ends in dot") << "/a/b." << ".";
  QTest::newRow("no dot") << "/a/b" << "";
  QTest::newRow("bare name") << "setup.exe" << "EXE";
  QTest::newRow("hidden file") << "/home/.profile" << "PROFILE";
  QTest::newRow("colon after dot") << "/a/b.c:d" << "";
  QTest::newRow("digits and signs") << "/a/b.x_1-z" << "X_1-Z";
  QTest::newRow("non-ASCII letters unchanged") << QString::fromUtf8("/a/b.çäß") << QString::fromUtf8("çäß");
  QTest::newRow("invalid byte unchanged") << (QStringLiteral("/a/b.d") + QChar(char16_t(0xDCE9)))
                                          << (QStringLiteral("D") + QChar(char16_t(0xDCE9)));
  QTest::newRow("empty") << "" << "";
}

void TestClassify::extension()
{
  QFETCH(QString, name);
  QFETCH(QString, ext);
  QCOMPARE(ExtensionText(name), ext);
}

QTEST_GUILESS_MAIN(TestClassify)
#include "test_classify.moc"
