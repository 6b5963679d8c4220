/*
 * Tests that version information is read correctly from ELF and PE files and from bare version
 * blocks. Helpers serialize a block, wrap it in a small hand-built container and write it to a
 * temporary folder. The tests then read it back and compare the twelve strings, the fixed version
 * number or the error raised. Tests with a matching _data method run once per row. Two tests also
 * check results against python3-pefile and are skipped when it is missing. Byte patches rely on
 * the block's layout: a six-byte header, then a UTF-16LE key.
 */
#include "about/versionblock.h"
#include "about/versioninfo.h"
#include "platform/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace versionblock;

namespace {

// Copies the serialized bytes, so the result does not depend on the lifetime of b, which is often
// a temporary here.
QByteArray ToBytes(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// Integers written at a position, growing the array as needed.
struct TWriter {
  // The buffer only grows through the two Put methods, and gaps are filled with zeros. Header
  // fields that are not written explicitly therefore read as 0.
  QByteArray Data;
  bool BigEndian = false;
  // Writes the low bytes of v in the chosen byte order. With v = 0x0102 and bytes = 2,
  // little-endian gives 02 01 and big-endian 01 02. Higher bits of v are dropped, and existing
  // bytes at the position are overwritten.
  void Put(qsizetype at, quint64 v, int bytes) {
    if (Data.size() < at + bytes) Data.resize(at + bytes, '\0');
    for (int i = 0; i < bytes; ++i) {
      const int shift = 8 * (BigEndian ? bytes - 1 - i : i);
      Data[at + i] = char((v >> shift) & 0xFF);
    }
  }
  // Copies b unchanged whatever BigEndian says. The order applies to integers written with Put,
  // not to a block or a name.
  void PutBytes(qsizetype at, const QByteArray& b) {
    if (Data.size() < at + b.size()) Data.resize(at + b.size(), '\0');
    std::copy(b.begin(), b.end(), Data.begin() + at);
  }
  // Rounds v up to a multiple of a: Align(5, 4) is 8, and Align(8, 4) stays 8.
  static qsizetype Align(qsizetype v, qsizetype a) { return (v + a - 1) / a * a; }
};

// The defaults describe a well-formed 64-bit little-endian file. Tests override members with
// designated initializers, which must follow the order of declaration, so reordering these breaks
// the callers.
struct TElfOptions {
  bool Is64 = true;
  bool BigEndian = false;
  QByteArray SectionName = ".dravinel.version";
  qint64 ClaimedSize = -1;  // section size written in its header; -1: the block's size
};

// A minimal ELF file: header, one data section holding the block, the section
// name table and the section header table.
QByteArray WrapElf(const QByteArray& block, const TElfOptions& o = {}) {
  TWriter w;
  w.BigEndian = o.BigEndian;
  // Sizes of the file header, of one section header and of an address-sized field. The last
  // differs between the classes, which is why later field offsets come in pairs.
  const int ehsize = o.Is64 ? 64 : 52, shentsize = o.Is64 ? 64 : 40, addr = o.Is64 ? 8 : 4;
  w.PutBytes(0, QByteArray("\x7F" "ELF", 4));
  w.Put(4, o.Is64 ? 2 : 1, 1);
  w.Put(5, o.BigEndian ? 2 : 1, 1);
  w.Put(6, 1, 1);
  w.Put(16, 2, 2);                      // e_type: executable
  w.Put(18, o.Is64 ? 62 : 3, 2);        // e_machine
  w.Put(20, 1, 4);                      // e_version
  const qsizetype dataAt = ehsize;
  w.PutBytes(dataAt, block);
  // The table starts with an empty name at offset 0, so the data section's name is at offset 1.
  // With the default name of 17 characters, ".shstrtab" starts at 1 + 17 + 1 = 19. The explicit
  // lengths keep the embedded NULs, which a plain C string would lose.
  const QByteArray names = QByteArray("\0", 1) + o.SectionName + QByteArray("\0.shstrtab\0", 11);
  const qsizetype namesAt = TWriter::Align(dataAt + block.size(), 4);
  w.PutBytes(namesAt, names);
  // The section header table comes last in the file, so cutting a few bytes off the end damages
  // the last header and leaves the block whole.
  const qsizetype shoff = TWriter::Align(namesAt + names.size(), 8);
  // From here on: where the section header table starts, the size of the file header, the size of
  // one section header, their count (3) and the index of the one holding the names (2).
  w.Put(o.Is64 ? 0x28 : 0x20, quint64(shoff), addr);
  w.Put(o.Is64 ? 0x34 : 0x28, quint64(ehsize), 2);
  w.Put(o.Is64 ? 0x3A : 0x2E, quint64(shentsize), 2);
  w.Put(o.Is64 ? 0x3C : 0x30, 3, 2);
  w.Put(o.Is64 ? 0x3E : 0x32, 2, 2);
  // Fills one section header. The name is an offset into the name table. Fields after the flags
  // move with the address size, and the virtual address stays 0 because only file offsets matter
  // here.
  auto section = [&](int index, quint32 name, quint32 type, quint64 flags, qsizetype offset, quint64 size) {
    const qsizetype at = shoff + index * shentsize;
    w.Put(at, name, 4);
    w.Put(at + 4, type, 4);
    w.Put(at + 8, flags, addr);
    w.Put(at + (o.Is64 ? 24 : 16), quint64(offset), addr);
    w.Put(at + (o.Is64 ? 32 : 20), size, addr);
    w.Put(at + (o.Is64 ? 48 : 32), 4, addr);  // sh_addralign
  };
  // Index 0 is the null section that the ELF format reserves, so the real sections start at 1.
  section(0, 0, 0, 0, 0, 0);
  // Only the size in the header follows ClaimedSize; the block itself is written in full. That
  // lets a test claim 1 << 20 bytes in a file that is far smaller.
  section(1, 1, 1 /*PROGBITS*/, 2 /*ALLOC*/, dataAt, o.ClaimedSize < 0 ? quint64(block.size()) : quint64(o.ClaimedSize));
  section(2, quint32(1 + o.SectionName.size() + 1), 3 /*STRTAB*/, 0, namesAt, quint64(names.size()));
  // The last header's final field is never written, so the buffer is padded to hold three complete
  // headers.
  w.Data.resize(shoff + 3 * shentsize, '\0');
  return w.Data;
}

// The defaults give a well-formed 32-bit file. As with the ELF options, callers name the members
// in order of declaration.
struct TPeOptions {
  bool Plus = false;
  bool WithResources = true;
  quint32 Type = 16;           // resource type under which the blocks are filed
  qint64 DataRva = -1;         // RVA written in the (first) data entry; -1: where the block is
};

// A minimal PE file with one ".rsrc" section: the resource tree type/name 1/
// language, one language entry for each (language, block).
QByteArray WrapPe(const QList<QPair<quint16, QByteArray>>& languages, const TPeOptions& o = {}) {
  TWriter w;
  // The section is loaded at rsrcRva but stored at rawAt, so a reader has to translate between the
  // two: RVA 0x1058 is found at file offset 0x200 + 0x58 = 0x258.
  const quint32 rsrcRva = 0x1000, rawAt = 0x200;
  w.PutBytes(0, "MZ");
  // The DOS header's field at 0x3C points to the PE signature at 0x40. The COFF header follows at
  // 0x44, and 20 bytes later the optional header starts at 0x58.
  w.Put(0x3C, 0x40, 4);
  w.PutBytes(0x40, QByteArray("PE\0\0", 4));
  const quint32 optSize = o.Plus ? 240 : 224;
  w.Put(0x44, o.Plus ? 0x8664 : 0x14C, 2);
  w.Put(0x46, 1, 2);
  w.Put(0x54, optSize, 2);
  w.Put(0x56, 0x2102, 2);  // executable DLL
  const qsizetype opt = 0x58;
  w.Put(opt, o.Plus ? 0x20B : 0x10B, 2);
  w.Put(opt + 32, 0x1000, 4);  // SectionAlignment
  w.Put(opt + 36, 0x200, 4);   // FileAlignment
  w.Put(opt + 60, rawAt, 4);   // SizeOfHeaders
  // PE32+ has wider fields in its optional header, so the data directories start 16 bytes later
  // than in PE32. The entry count is the four bytes just before them.
  const qsizetype dirs = opt + (o.Plus ? 112 : 96);
  w.Put(opt + (o.Plus ? 108 : 92), 16, 4);

  // Resource tree, offsets relative to the section.
  TWriter r;
  const int n = int(languages.size());
  // Each directory has a 16-byte header with its count of numeric entries at offset 14, followed
  // by 8-byte entries. The type directory is at 0, the name directory at 0x18 and the language
  // directory at 0x30. The high bit in an entry's offset marks a subdirectory rather than a data
  // entry.
  r.Put(14, 1, 2);
  r.Put(16, o.Type, 4);
  r.Put(20, 0x80000000u | 0x18, 4);
  r.Put(0x18 + 14, 1, 2);
  r.Put(0x18 + 16, 1, 4);
  r.Put(0x18 + 20, 0x80000000u | 0x30, 4);
  r.Put(0x30 + 14, quint64(n), 2);
  // After the language directory come n data entries of 16 bytes, then the blocks. For n = 1 the
  // data entry is at 0x48 and the block at 0x58; for n = 2 the entries start at 0x50 and the
  // blocks at 0x70.
  const qsizetype entries = 0x30 + 16 + 8 * n;
  qsizetype blockAt = entries + 16 * n;
  for (int i = 0; i < n; ++i) {
    r.Put(0x30 + 16 + 8 * i, languages[i].first, 4);
    r.Put(0x30 + 16 + 8 * i + 4, quint64(entries + 16 * i), 4);
    const bool overridden = i == 0 && o.DataRva >= 0;
    // Unlike the other offsets in the tree, which are relative to the section, a data entry holds
    // an RVA, so rsrcRva is added. An override affects only the first language.
    r.Put(entries + 16 * i, overridden ? quint64(o.DataRva) : rsrcRva + quint64(blockAt), 4);
    r.Put(entries + 16 * i + 4, quint64(languages[i].second.size()), 4);
    r.PutBytes(blockAt, languages[i].second);
    blockAt = TWriter::Align(blockAt + languages[i].second.size(), 4);
  }
  // Each data directory takes 8 bytes, so dirs + 16 is the third, the one for resources. Without
  // it the section and its tree are still in the file, but nothing in the headers points to them
  // as resources.
  if (o.WithResources) {
    w.Put(dirs + 16, rsrcRva, 4);
    w.Put(dirs + 20, quint64(r.Data.size()), 4);
  }
  // Section headers follow the optional header directly. Even with PE32+ the single header ends at
  // 0x58 + 240 + 40 = 0x170, below rawAt, so the section data cannot overwrite it.
  const qsizetype sec = opt + optSize;
  w.PutBytes(sec, ".rsrc");
  w.Put(sec + 8, quint64(r.Data.size()), 4);
  w.Put(sec + 12, rsrcRva, 4);
  w.Put(sec + 16, quint64(TWriter::Align(r.Data.size(), 0x200)), 4);
  w.Put(sec + 20, rawAt, 4);
  w.Put(sec + 36, 0x40000040u, 4);
  w.PutBytes(rawAt, r.Data);
  // Pads the file to the rounded raw size announced in the section header. Otherwise the section
  // would claim bytes past the end of the file.
  w.Data.resize(rawAt + TWriter::Align(r.Data.size(), 0x200), '\0');
  return w.Data;
}

// A full block: fixed version 1.0.5.7, two translations (the second one's
// table listed first), a table that lacks most keys.
QByteArray SampleBlock(std::vector<Node> children = {}) {
  FixedInfo fixed;
  // Each half packs two 16-bit numbers, the first in the high word: 0x00010000 is 1.0 and
  // 0x00050007 is 5.7.
  fixed.FileVersionMS = 0x00010000;
  fixed.FileVersionLS = 0x00050007;
  // An empty list selects the default children, so a caller cannot get a block without children
  // from here. In the default, German is the first table but U.S. English the first translation,
  // which tells a reader that follows the translation from one that takes the first table.
  if (children.empty()) {
    children = {
        StringFileInfo({StringTable(u"040704B0", {{u"CompanyName", u"Firma"}, {u"ProductName", u"Produkt"}}),
                        StringTable(u"040904E4", {{u"CompanyName", u"Company Ä"},
                                                  {u"FileVersion", u"1.0.5.7"},
                                                  {u"ProductName", u"Product"},
                                                  {u"Comments", u""},
                                                  {u"SpecialBuild", u"special"}})}),
        VarFileInfo({{0x0409, 0x04E4}, {0x0407, 0x04B0}})};
  }
  return ToBytes(Serialize(VersionInfo(FixedFileInfo(fixed), std::move(children))));
}

// The strings expected from the default SampleBlock. Fields left unset must come back empty;
// Comments is present in the block with an empty value and compares the same as a missing key.
TEXEVersionData SampleData() {
  TEXEVersionData d;
  d.CompanyName = QStringLiteral("Company Ä");
  d.FileVersion = QStringLiteral("1.0.5.7");
  d.ProductName = QStringLiteral("Product");
  d.SpecialBuild = QStringLiteral("special");
  return d;
}

// Flattens the data so that one QCOMPARE covers all twelve strings. The order matters: tests index
// into this list, for example 7 for ProductName and 11 for SpecialBuild, and realPeFiles keeps a
// list of key names in the same order.
QStringList Fields(const TEXEVersionData& d) {
  return {d.CompanyName,      d.FileDescription, d.FileVersion,  d.InternalName,
          d.LegalCopyright,   d.LegalTrademarks, d.OriginalFileName, d.ProductName,
          d.ProductVersion,   d.Comments,        d.PrivateBuild, d.SpecialBuild};
}

// What f raises: "resource N" for a reader's EResourceError, "errno N" for
// a failed system call, empty when it raises nothing.
QString Outcome(const std::function<void()>& f) {
  // The resource handler has to stay first. Other tests here catch resource errors as EOSError
  // too, so with the handlers swapped they would be reported as "errno N".
  try {
    f();
  } catch (const EResourceError& e) {
    return QStringLiteral("resource %1").arg(int(e.Code()));
  } catch (const EOSError& e) {
    return QStringLiteral("errno %1").arg(e.ErrorCode());
  }
  return QString();
}
QString Res(TResourceError e) { return QStringLiteral("resource %1").arg(int(e)); }
QString Sys(int e) { return QStringLiteral("errno %1").arg(e); }

// Byte offset of the first occurrence of a UTF-16LE key in a block.
qsizetype KeyAt(const QByteArray& block, const QString& key) {
  const QByteArray utf16(reinterpret_cast<const char*>(key.utf16()), key.size() * 2);
  return block.indexOf(utf16);
}

// Overwrites two bytes in place, low byte first as version blocks store them, without changing the
// size of the array.
void Put16(QByteArray& b, qsizetype at, quint16 v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}

// Whether Debian's python3-pefile can be run.
bool HavePefile() {
  QProcess check;
  check.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import pefile")});
  // If python3 cannot be started, waitForFinished returns false, so a missing interpreter and a
  // missing module both lead to a skipped test.
  return check.waitForFinished(60000) && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
}

// python3-pefile's view of the version resource that Windows would load from
// the PE file at path (language neutral, then U.S. English, then the first
// one): its languages, its string tables (keys in lower case), the last
// translation entry and the fixed versions. Empty on failure.
QJsonObject PefileView(const QString& path) {
  // The script opens the file twice. The full parse lists the languages; the second one loads only
  // the headers and then parses just the chosen resource, so the strings of other languages cannot
  // mix into the result.
  static const char* const python = R"(
import json, sys, pefile
path = sys.argv[1]
pe = pefile.PE(path)
versions = [e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id == 16][0].directory.entries
name = next((n for n in versions if n.id == 1), versions[0])
langs = name.directory.entries
pick = next((l for l in langs if l.id == 0), None) or next((l for l in langs if l.id == 0x409), None) or langs[0]
one = pefile.PE(path, fast_load=True)
one.parse_version_information(pick.data.struct)
tables = [st for fi in one.FileInfo[0] if fi.Key == b"StringFileInfo" for st in fi.StringTable]
var = [v.entry for fi in one.FileInfo[0] if fi.Key == b"VarFileInfo" for v in fi.Var]
fixed = one.VS_FIXEDFILEINFO[0]
print(json.dumps({
    "languages": [l.id for l in langs],
    "tableNames": [st.LangID.decode() for st in tables],
    "tables": [{k.decode("utf-8").lower(): v.decode("utf-8") for k, v in st.entries.items()} for st in tables],
    "translation": [e.get(b"Translation", "") for e in var],
    "signature": fixed.Signature,
    "fileVersion": [fixed.FileVersionMS, fixed.FileVersionLS],
    "productVersion": [fixed.ProductVersionMS, fixed.ProductVersionLS]}))
)";
  QProcess reader;
  reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(python), path});
  // The script's error output is logged before the empty object is returned, so the comparisons
  // that then fail in the caller can be traced to their cause.
  if (!reader.waitForFinished(120000) || reader.exitCode() != 0) {
    qWarning("%s", reader.readAllStandardError().constData());
    return {};
  }
  return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

}  // namespace

class TestVersionInfo : public QObject {
  Q_OBJECT

private:
  // Holds the files written by all tests and is removed with the test object.
  QTemporaryDir FDir;
  // Numbers the files, so each call of WriteFile gets a new path and rows prepared together do not
  // overwrite each other.
  int FCount = 0;

  // Returns the path after f has gone out of scope, which flushes and closes the file before a
  // test reads it. A failed write aborts the whole run, since later results would mean nothing.
  QString WriteFile(const QByteArray& content) {
    const QString path = FDir.filePath(QStringLiteral("f%1.bin").arg(++FCount));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) qFatal("cannot write %s", qPrintable(path));
    return path;
  }

private slots:
  // Reads the version block built into the test program itself. The fields not set in expected
  // have to be empty, and AppVersion has only two parts although FileVersion has four.
  void ownExecutable() {
    const QString self = QCoreApplication::applicationFilePath();
    TEXEVersionData expected;
    expected.CompanyName = QStringLiteral("ORMVALE");
    expected.FileDescription = QStringLiteral("Dravinel");
    expected.FileVersion = QStringLiteral("1.0.0.0");
    expected.InternalName = QStringLiteral("Dravinel");
    expected.ProductName = QStringLiteral("Dravinel");
    expected.ProductVersion = QStringLiteral("1.0.0.0");
    QCOMPARE(Fields(GetEXEVersionData(self)), Fields(expected));
    QCOMPARE(GetFileVersion(self), 0x00010000u);

    const TAppIdentity id = LoadAppIdentity(self);
    QCOMPARE(id.AppCompany, QStringLiteral("ORMVALE"));
    QCOMPARE(id.AppName, QStringLiteral("Dravinel"));
    QCOMPARE(id.AppTitle, QStringLiteral("ORMVALE - Dravinel"));
    QCOMPARE(id.AppVersion, QStringLiteral("1.0"));
  }

  // Our generated block, moved into a PE file, as an independent reader sees it.
  void ownBlockLayout() {
    if (!HavePefile()) QSKIP("python3-pefile is not installed");
    const QByteArray block = ReadVersionBlock(QCoreApplication::applicationFilePath());
    const QJsonObject other = PefileView(WriteFile(WrapPe({{0x409, block}})));
    // The table's name joins the language and the code page in hex: 040904E4 is 0409 and 04E4, the
    // same pair as the translation entry. If the two disagreed, a lookup by translation would miss
    // the table.
    QCOMPARE(other.value("tableNames").toArray(), QJsonArray({"040904E4"}));
    QCOMPARE(other.value("translation").toArray(), QJsonArray({"0x0409 0x04e4"}));
    QCOMPARE(other.value("signature").toInteger(), 0xFEEF04BD);
    QCOMPARE(other.value("fileVersion").toArray(), QJsonArray({0x00010000, 0}));
    QCOMPARE(other.value("productVersion").toArray(), QJsonArray({0x00010000, 0}));
    const QJsonObject expected{{"companyname", "ORMVALE"},     {"productname", "Dravinel"},
                               {"filedescription", "Dravinel"}, {"internalname", "Dravinel"},
                               {"fileversion", "1.0.0.0"},      {"productversion", "1.0.0.0"}};
    QCOMPARE(other.value("tables").toArray(), QJsonArray({expected}));
  }

  // The same block read from every kind of container: the first translation
  // picks the table, missing keys stay empty, the fixed version gives major.minor.
  void containers_data() {
    QTest::addColumn<QByteArray>("file");
    const QByteArray block = SampleBlock();
    QTest::newRow("ELF64") << WrapElf(block);
    QTest::newRow("ELF32") << WrapElf(block, {.Is64 = false});
    // Only the ELF headers are big-endian in this row. The block is copied as it is and stays
    // little-endian, so the reader must not apply the file's byte order to it.
    QTest::newRow("ELF32 big-endian") << WrapElf(block, {.Is64 = false, .BigEndian = true});
    QTest::newRow("PE32") << WrapPe({{0x409, block}});
    QTest::newRow("PE32+") << WrapPe({{0x409, block}}, {.Plus = true});
  }
  void containers() {
    QFETCH(QByteArray, file);
    const QString path = WriteFile(file);
    QCOMPARE(Fields(GetEXEVersionData(path)), Fields(SampleData()));
    QCOMPARE(GetFileVersion(path), 0x00010000u);
    const TAppIdentity id = LoadAppIdentity(path);
    QCOMPARE(id.AppTitle, QStringLiteral("Company Ä - Product"));
    QCOMPARE(id.AppVersion, QStringLiteral("1.0"));
  }

  // Which of several language versions of the resource a PE file yields.
  void peLanguageChoice_data() {
    QTest::addColumn<QList<quint16>>("languages");
    QTest::addColumn<QString>("product");
    // Each block's product name is its own language id in upper-case hex, so the expected text
    // shows which block was picked: 0x40C gives "40C".
    QTest::newRow("U.S. English over German") << QList<quint16>{0x407, 0x409, 0x40C} << "409";
    // Neutral is listed last here and still wins, so the choice does not depend on the order in
    // the file.
    QTest::newRow("neutral first") << QList<quint16>{0x407, 0x409, 0} << "0";
    // Without neutral or U.S. English the order does decide: 0x40C comes first and wins over the
    // smaller 0x407.
    QTest::newRow("else the first") << QList<quint16>{0x40C, 0x407} << "40C";
  }
  void peLanguageChoice() {
    QFETCH(QList<quint16>, languages);
    QFETCH(QString, product);
    QList<QPair<quint16, QByteArray>> blocks;
    for (quint16 l : languages) {
      const std::u16string name = QString::number(l, 16).toUpper().toStdU16String();
      blocks.append({l, SampleBlock({StringFileInfo({StringTable(u"040904E4", {{u"ProductName", name}})}),
                                     VarFileInfo({{0x0409, 0x04E4}})})});
    }
    QCOMPARE(GetEXEVersionData(WriteFile(WrapPe(blocks))).ProductName, product);
  }

  // Damaged blocks: every length is bounded by its parent's, a length below a
  // header's ends the walk, and failures are the reader's errors.
  void damagedBlocks_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("fields");  // when error is 0
    // Each row below patches or cuts a copy of a valid block, so one defect at a time accounts for
    // the outcome.
    const QByteArray good = SampleBlock();
    const QStringList all = Fields(SampleData());
    QStringList none;
    for (int i = 0; i < 12; ++i) none << QString();

    QByteArray b = good;
    Put16(b, 0, 0);
    QTest::newRow("root wLength 0") << b << Res(TResourceError::InvalidData) << QStringList();

    b = good;
    Put16(b, 0, 0xFFFF);
    QTest::newRow("root longer than the data") << b << QString() << all;

    b = good;
    // Changes the second character, giving "VX_VERSION_INFO"; the length of the key and the layout
    // after it stay the same.
    Put16(b, KeyAt(b, QStringLiteral("VS_VERSION_INFO")) + 2, u'X');
    QTest::newRow("root key not VS_VERSION_INFO") << b << Res(TResourceError::InvalidData) << QStringList();

    QTest::newRow("empty") << QByteArray() << Res(TResourceError::InvalidData) << QStringList();
    QTest::newRow("header only") << good.left(6) << Res(TResourceError::InvalidData) << QStringList();

    b = good;
    // The translation comes after StringFileInfo in this block. Once the walk stops there it is
    // never reached, hence an error and not just empty fields.
    Put16(b, KeyAt(b, QStringLiteral("StringFileInfo")) - 6, 0);
    QTest::newRow("StringFileInfo wLength 0 ends the walk") << b << Res(TResourceError::ResourceTypeNotFound) << QStringList();

    // The same damage with the children swapped: the translation is read before the walk stops, so
    // the result is twelve empty fields and no error.
    b = SampleBlock({VarFileInfo({{0x0409, 0x04E4}}),
                     StringFileInfo({StringTable(u"040904E4", {{u"CompanyName", u"Company Ä"}})})});
    Put16(b, KeyAt(b, QStringLiteral("StringFileInfo")) - 6, 0);
    QTest::newRow("string table unreachable") << b << QString() << none;

    b = good;
    // FileVersion of the chosen table claims more than its table holds: it
    // keeps its own value, the keys after it in the table are out of reach.
    Put16(b, KeyAt(b, QStringLiteral("FileVersion")) - 6, 0xFFF0);
    QStringList lying = all;
    // Comments, index 9, is out of reach as well, but it is empty in the intact block and needs no
    // change.
    lying[7] = lying[11] = QString();  // ProductName, SpecialBuild follow it
    QTest::newRow("lying String length") << b << QString() << lying;

    b = good;
    // An entry is four bytes, two for the language and two for the code page, so a length of 2
    // leaves no complete translation.
    Put16(b, KeyAt(b, QStringLiteral("Translation")) - 4, 2);  // wValueLength: half an entry
    QTest::newRow("translation shorter than an entry") << b << Res(TResourceError::ResourceTypeNotFound) << QStringList();

    QTest::newRow("no VarFileInfo")
        << SampleBlock({StringFileInfo({StringTable(u"040904E4", {{u"CompanyName", u"x"}})})})
        << Res(TResourceError::ResourceTypeNotFound) << QStringList();

    QTest::newRow("truncated before the translation")
        << good.left(KeyAt(good, QStringLiteral("VarFileInfo")) + 4) << Res(TResourceError::ResourceTypeNotFound)
        << QStringList();

    // VarFileInfo goes first so that the cut does not remove the translation. The cut falls after
    // the "Pr" of ProductName, leaving CompanyName complete and the next string unreadable.
    b = SampleBlock({VarFileInfo({{0x0409, 0x04E4}}),
                     StringFileInfo({StringTable(u"040904E4", {{u"CompanyName", u"Company Ä"},
                                                               {u"ProductName", u"Product"}})})});
    QStringList cut = none;
    cut[0] = QStringLiteral("Company Ä");
    QTest::newRow("truncated inside the table") << b.left(KeyAt(b, QStringLiteral("ProductName")) + 4) << QString() << cut;

    b = SampleBlock({VarFileInfo({{0x0409, 0x04E4}}), StringFileInfo({StringTable(u"040904E4", {{u"CompanyName", u"Company Ä"},
                                                  {u"FileVersion", u"1.0.5.7"},
                                                  {u"ProductName", u"Product"},
                                                  {u"SpecialBuild", u"special"}})})});
    // The value of SpecialBuild runs to the end of the data without a NUL.
    const qsizetype special = KeyAt(b, QStringLiteral("special"));
    // Cutting 6 bytes into "special" keeps three UTF-16 characters, so the value has to end at the
    // data's edge as "spe".
    QStringList unterminated = all;
    unterminated[11] = QStringLiteral("spe");
    QTest::newRow("value without NUL") << b.left(special + 6) << QString() << unterminated;
  }
  void damagedBlocks() {
    QFETCH(QByteArray, block);
    QFETCH(QString, error);
    QFETCH(QStringList, fields);
    // The block alone, and inside an ELF and a PE file: same outcome.
    const QString elf = WriteFile(WrapElf(block));
    // Both wrappers record the size of the damaged block, so the reader gets the same bytes as in
    // the direct call even though the files continue after them.
    const QString pe = WriteFile(WrapPe({{0x409, block}}));
    for (const auto& read : std::initializer_list<std::function<TEXEVersionData()>>{
             [&] { return VersionDataFromBlock(block); }, [&] { return GetEXEVersionData(elf); },
             [&] { return GetEXEVersionData(pe); }}) {
      if (!error.isEmpty()) {
        QCOMPARE(Outcome([&] { read(); }), error);
      } else {
        QCOMPARE(Fields(read()), fields);
      }
    }
  }

  void fixedVersion() {
    QCOMPARE(FixedFileVersionMS(SampleBlock()), 0x00010000u);
    QByteArray b = SampleBlock();
    // The key starts at offset 6 and takes 32 bytes with its NUL, ending at 38. Padding to a
    // multiple of four puts the fixed info at 40, which is key + 34, the first byte of the
    // signature.
    b[KeyAt(b, QStringLiteral("VS_VERSION_INFO")) + 34] = 0;  // breaks the signature
    QCOMPARE(FixedFileVersionMS(b), 0xFFFFFFFFu);
    const QByteArray noFixed = ToBytes(Serialize(VersionInfo({}, {VarFileInfo({{0x0409, 0x04E4}})})));
    QCOMPARE(FixedFileVersionMS(noFixed), 0xFFFFFFFFu);
    const TAppIdentity id = LoadAppIdentity(WriteFile(WrapElf(noFixed)));
    // The "no version" value 0xFFFFFFFF is split like a real one, and both of its 16-bit halves
    // are 65535.
    QCOMPARE(id.AppVersion, QStringLiteral("65535.65535"));
    // The block has a translation but no strings, so nothing is raised and the title is just the
    // separator between two empty names.
    QCOMPARE(id.AppTitle, QStringLiteral(" - "));
    // GetFileVersion reports a missing file through its return value, whereas GetEXEVersionData
    // raises an error for one.
    QCOMPARE(GetFileVersion(FDir.filePath(QStringLiteral("missing"))), 0xFFFFFFFFu);
  }

  void fileErrors_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    const QByteArray block = SampleBlock();
    QTest::newRow("missing file") << FDir.filePath(QStringLiteral("missing.exe")) << Sys(ENOENT);
    QTest::newRow("folder") << FDir.path() << Sys(EISDIR);
    const QString fifo = FDir.filePath(QStringLiteral("pipe.exe"));
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here.
    // The reader has to reject it without waiting, or the test hangs.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QTest::newRow("FIFO") << fifo << Res(TResourceError::BadExeFormat);
    QTest::newRow("text file") << WriteFile("just some text, not a program") << Res(TResourceError::BadExeFormat);
    QTest::newRow("empty file") << WriteFile(QByteArray()) << Res(TResourceError::BadExeFormat);
    QTest::newRow("ELF without the version section")
        << WriteFile(WrapElf(block, {.SectionName = ".data"})) << Res(TResourceError::ResourceDataNotFound);
    QTest::newRow("ELF section beyond the end")
        << WriteFile(WrapElf(block, {.ClaimedSize = 1 << 20})) << Res(TResourceError::InvalidData);
    // The headers end the file, so removing 10 bytes leaves the third one incomplete while the
    // block is untouched.
    QTest::newRow("ELF cut in its section headers") << WriteFile(WrapElf(block).chopped(10)) << Res(TResourceError::BadExeFormat);
    QTest::newRow("PE without resources")
        << WriteFile(WrapPe({{0x409, block}}, {.WithResources = false})) << Res(TResourceError::ResourceDataNotFound);
    QTest::newRow("PE without RT_VERSION")
        << WriteFile(WrapPe({{0x409, block}}, {.Type = 3})) << Res(TResourceError::ResourceTypeNotFound);
    // The RVA lies far beyond the only section, which starts at 0x1000, so it cannot be mapped to
    // a file offset.
    QTest::newRow("PE data outside the file")
        << WriteFile(WrapPe({{0x409, block}}, {.DataRva = 0x7FFFFFF0})) << Res(TResourceError::InvalidData);
    // The optional header starts at 0x58 and is 224 bytes long, so a file of 0x90 bytes ends
    // inside it.
    QTest::newRow("PE cut in its headers") << WriteFile(WrapPe({{0x409, block}}).left(0x90)) << Res(TResourceError::BadExeFormat);
    // The field at 0x3C is zero and so points back to "MZ", which is not a PE signature.
    QTest::newRow("DOS program") << WriteFile(QByteArray("MZ") + QByteArray(0x40, '\0')) << Res(TResourceError::BadExeFormat);
  }
  void fileErrors() {
    QFETCH(QString, path);
    QFETCH(QString, error);
    QCOMPARE(Outcome([&] { GetEXEVersionData(path); }), error);
    // The message is the system's text for the error.
    try {
      // The file is read a second time because Outcome keeps only the kind and number of the
      // error, not its text.
      GetEXEVersionData(path);
    } catch (const EOSError& e) {
      QVERIFY(!e.Message().isEmpty());
      if (error == Res(TResourceError::ResourceDataNotFound))
        QCOMPARE(e.Message(), QStringLiteral("The specified image file did not contain a resource section."));
      if (error == Res(TResourceError::ResourceTypeNotFound))
        QCOMPARE(e.Message(), QStringLiteral("The specified resource type cannot be found in the image file."));
      if (error == Sys(ENOENT)) QCOMPARE(e.Message(), QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
  }

  // A file the system refuses to read and malformed data are told apart,
  // though the system's and the reader's numbers are both 13.
  void errorKindsDiffer() {
    QCOMPARE(int(TResourceError::InvalidData), EACCES);
    // The numbers are equal, so the tests can tell the two apart only by the prefix that Outcome
    // adds from the exception's type.
    QCOMPARE(Outcome([] { FailResource(TResourceError::InvalidData); }), Res(TResourceError::InvalidData));
    QCOMPARE(Outcome([] { FailSystem(EACCES); }), Sys(EACCES));
    QVERIFY(Res(TResourceError::InvalidData) != Sys(EACCES));
    if (::geteuid() == 0) QSKIP("the superuser reads files without read permission");
    const QString path = WriteFile(WrapPe({{0x409, SampleBlock()}}));
    // Mode 0200 leaves the owner only write permission, so the valid PE file fails at opening and
    // not at parsing.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0200), 0);
    QCOMPARE(Outcome([&] { GetEXEVersionData(path); }), Sys(EACCES));
  }

  // Every single-byte change and every truncation of small ELF and PE files
  // ends in a result or the reader's error (and, under the sanitizers, with
  // no read outside the data).
  void hostileFilesAreSafe() {
    const QByteArray block = SampleBlock();
    for (const QByteArray& original : {WrapElf(block), WrapElf(block, {.Is64 = false}), WrapPe({{0x409, block}}),
                                       WrapPe({{0, block}, {0x409, block}}, {.Plus = true})}) {
      // An in-memory file, rewritten for each probe.
      const int fd = ::memfd_create("hostile", MFD_CLOEXEC);
      QVERIFY(fd >= 0);
      const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
      auto probe = [&](const QByteArray& content) {
        // Truncating first removes what a longer previous probe left behind; without it a
        // shortened file would keep its old tail.
        QCOMPARE(::ftruncate(fd, 0), 0);
        QCOMPARE(::pwrite(fd, content.constData(), size_t(content.size()), 0), ssize_t(content.size()));
        try {
          GetEXEVersionData(path);
        } catch (const EOSError&) {
        }
        // Deliberately outside the try block: this call reports failure through its value, so an
        // exception from it fails the test.
        GetFileVersion(path);
      };
      for (qsizetype i = 0; i < original.size(); ++i) {
        // The last value flips the top bit, so it always differs from the original byte, even
        // where that is already 0x00 or 0xFF.
        for (char v : {char(0x00), char(0xFF), char(original[i] ^ 0x80)}) {
          QByteArray m = original;
          m[i] = v;
          probe(m);
        }
      }
      // Truncated lengths are tried in steps of seven (0, 7, 14 and so on), which keeps the number
      // of probes down.
      for (qsizetype n = 0; n < original.size(); n += 7) probe(original.left(n));
      ::close(fd);
    }
    // The block alone, each byte changed.
    for (qsizetype i = 0; i < block.size(); ++i) {
      for (char v : {char(0x00), char(0xFF), char(0x03)}) {
        QByteArray m = block;
        m[i] = v;
        try {
          VersionDataFromBlock(m);
        } catch (const EOSError&) {
        }
        FixedFileVersionMS(m);
      }
    }
  }

  // Real Windows programs written by an independent producer (the NSIS
  // compiler), checked against an independent reader (python3-pefile).
  void realPeFiles_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("twoLanguages");
    QTest::newRow("PE32") << "x86-unicode" << false;
    QTest::newRow("PE32+") << "amd64-unicode" << false;
    QTest::newRow("PE32+, German and U.S. English") << "amd64-unicode" << true;
  }
  void realPeFiles() {
    QFETCH(QString, target);
    QFETCH(bool, twoLanguages);
    const QString makensis = QStandardPaths::findExecutable(QStringLiteral("makensis"));
    if (makensis.isEmpty()) QSKIP("makensis (Debian package nsis) is not installed");
    if (!HavePefile()) QSKIP("python3-pefile is not installed");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString exe = dir.filePath(QStringLiteral("setup.exe"));
    QString script = QStringLiteral(
        "Unicode true\nTarget %1\nOutFile \"%2\"\nRequestExecutionLevel user\n"
        "VIProductVersion \"3.14.15.92\"\nVIFileVersion \"3.14.15.92\"\n")
                         .arg(target, exe);
    // 1031 is 0x407, German, and 1033 is 0x409, U.S. English. Only the product name differs in
    // German, and the later check for the English name shows which language was read.
    if (twoLanguages) script += QStringLiteral("VIAddVersionKey /LANG=1031 \"ProductName\" \"Deutsches Produkt\"\n");
    const QList<QPair<QString, QString>> keys = {
        {"ProductName", "Prüfstück ©"},      {"CompanyName", "Test Company"},  {"FileVersion", "3.14.15.92"},
        {"FileDescription", "Installer Ω"},  {"LegalCopyright", "© 2024 Test"}, {"Comments", "a comment"},
        {"OriginalFilename", "setup.exe"}};
    for (const auto& [key, value] : keys)
      script += QStringLiteral("VIAddVersionKey /LANG=1033 \"%1\" \"%2\"\n").arg(key, value);
    script += QStringLiteral("Section\nSectionEnd\n");
    QFile nsi(dir.filePath(QStringLiteral("setup.nsi")));
    QVERIFY(nsi.open(QIODevice::WriteOnly));
    // The byte order mark tells makensis that the script is UTF-8; the non-ASCII values below
    // depend on it.
    nsi.write(QByteArray("\xEF\xBB\xBF") + script.toUtf8());
    nsi.close();
    QProcess build;
    build.setProcessChannelMode(QProcess::MergedChannels);
    build.start(makensis, {QStringLiteral("-V1"), nsi.fileName()});
    QVERIFY(build.waitForFinished(120000));
    // On failure the message carries the compiler's output, with its error stream included because
    // the channels are merged.
    QVERIFY2(build.exitCode() == 0 && QFile::exists(exe), build.readAll().constData());

    const QJsonObject other = PefileView(exe);
    QCOMPARE(other.value("languages").toArray().size(), twoLanguages ? 2 : 1);
    const QJsonArray tables = other.value("tables").toArray();
    // A single table is expected even for two languages, since PefileView parses only the resource
    // it picked.
    QCOMPARE(tables.size(), 1);
    const QJsonObject table = tables.first().toObject();

    const TEXEVersionData ours = GetEXEVersionData(exe);
    // Has to match the order of Fields, because the loop below pairs the two lists by index.
    const QStringList names = {"CompanyName",     "FileDescription",  "FileVersion", "InternalName",
                               "LegalCopyright",  "LegalTrademarks",  "OriginalFileName", "ProductName",
                               "ProductVersion",  "Comments",         "PrivateBuild", "SpecialBuild"};
    const QStringList values = Fields(ours);
    // A key missing from pefile's table converts to an empty string, which matches a field left
    // empty by the reader, so absent keys are checked as well.
    for (int i = 0; i < names.size(); ++i)
      QCOMPARE(values[i], table.value(names[i].toLower()).toString());
    QCOMPARE(ours.ProductName, QStringLiteral("Prüfstück ©"));
    QCOMPARE(ours.OriginalFileName, QStringLiteral("setup.exe"));
    // VIProductVersion sets only the fixed number; no ProductVersion string is added, and the
    // reader must not fill one in from it.
    QVERIFY(ours.ProductVersion.isEmpty());  // the script sets none
    QCOMPARE(qint64(GetFileVersion(exe)), other.value("fileVersion").toArray().at(0).toInteger());
    // Version 3.14 has 3 in the high word and 14, or 0x0E, in the low word.
    QCOMPARE(GetFileVersion(exe), 0x0003000Eu);
  }
};

// Creates a QCoreApplication without a GUI, so the tests run without a display;
// applicationFilePath needs that object.
QTEST_GUILESS_MAIN(TestVersionInfo)
#include "test_versioninfo.moc"
