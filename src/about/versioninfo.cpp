/*
 * Extracts the raw version block from an executable and turns it into texts, a version number and
 * the program's identity. ReadVersionBlock looks at the file's first bytes and takes the block
 * from an ELF section or from the PE resources; after that the parsing no longer depends on the
 * file format. The parser shares no state: it walks the block through TNode offsets, with NodeAt
 * clamping each node to its parent and Child searching among siblings. Reading errors go through
 * FailResource, the node functions answer nullopt, and the fixed version uses 0xFFFFFFFF for
 * failure.
 */
#include "about/versioninfo.h"

#include "platform/error.h"
#include "resource/resourcewalk.h"

#include <optional>

namespace {

// A VS_VERSIONINFO block never exceeds what its 16-bit root length can say.
constexpr quint32 MaxBlockSize = 0xFFFF;

// Little- or big-endian integers from a byte array; the caller checks bounds.
quint64 Get(const QByteArray& b, qsizetype at, int bytes, bool bigEndian = false) {
  quint64 v = 0;
  for (int i = 0; i < bytes; ++i) {
    // The most significant byte goes in first, so little-endian data is read from its far end: 34
    // 12 gives 0x12, then 0x1234.
    const quint64 byte = quint8(b[at + (bigEndian ? i : bytes - 1 - i)]);
    v = (v << 8) | byte;
  }
  return v;
}

// ---------------------------------------------------------------------------
// ELF: the block is the content of our version section.

QByteArray ReadElfBlock(const TImageFile& file, const QByteArray& ident) {
  // Byte 4 of the ELF identification tells 32-bit (1) from 64-bit (2) files, and byte 5
  // little-endian (1) from big-endian (2). Both must be known before any later field can be
  // located or decoded.
  const bool is64 = quint8(ident[4]) == 2;
  if (quint8(ident[4]) != 1 && !is64) FailResource(TResourceError::BadExeFormat);
  if (quint8(ident[5]) != 1 && quint8(ident[5]) != 2) FailResource(TResourceError::BadExeFormat);
  const bool be = quint8(ident[5]) == 2;
  const int addr = is64 ? 8 : 4;

  const auto header = file.Read(0, is64 ? 64 : 52);
  if (!header) FailResource(TResourceError::BadExeFormat);
  const quint64 shoff = Get(*header, is64 ? 0x28 : 0x20, addr, be);
  const quint32 shentsize = quint32(Get(*header, is64 ? 0x3A : 0x2E, 2, be));
  quint64 shnum = Get(*header, is64 ? 0x3C : 0x30, 2, be);
  quint32 shstrndx = quint32(Get(*header, is64 ? 0x3E : 0x32, 2, be));
  if (shoff == 0) FailResource(TResourceError::ResourceDataNotFound);  // no section headers at all

  // Offsets within one section header.
  const quint32 minEntSize = is64 ? 64 : 40;
  const qsizetype oName = 0, oType = 4, oOffset = is64 ? 24 : 16, oSize = is64 ? 32 : 20,
                  oLink = is64 ? 40 : 24;
  // Larger entries are accepted, since field() steps by shentsize and reads only offsets within
  // the minimum size. This check also keeps the division below from dividing by zero.
  if (shentsize < minEntSize) FailResource(TResourceError::BadExeFormat);

  if (shnum == 0 || shstrndx == 0xFFFF) {  // counts too large for the ELF header live in section 0
    const auto first = file.Read(shoff, minEntSize);
    if (!first) FailResource(TResourceError::BadExeFormat);
    // Section 0 holds the real count in its size field and the real name table index in its link
    // field. A count that is still zero is refused below.
    if (shnum == 0) shnum = Get(*first, oSize, addr, be);
    if (shstrndx == 0xFFFF) shstrndx = quint32(Get(*first, oLink, 4, be));
  }
  constexpr quint64 MaxTable = 64u << 20;
  // Dividing the limit avoids an overflow in shnum * shentsize. With 64-byte entries the 64 MiB
  // limit allows 1048576 sections.
  if (shnum == 0 || shnum > MaxTable / shentsize || shstrndx >= shnum) FailResource(TResourceError::BadExeFormat);
  const auto table = file.Read(shoff, shnum * shentsize);
  if (!table) FailResource(TResourceError::BadExeFormat);
  // The index must be below shnum, as nothing is checked here; shstrndx was compared above and the
  // loop below stays under the count.
  auto field = [&](quint64 index, qsizetype offset, int bytes) {
    return Get(*table, qsizetype(index * shentsize) + offset, bytes, be);
  };

  constexpr quint64 SHT_NOBITS = 8;
  constexpr quint64 MaxNames = 16u << 20;
  const quint64 namesOffset = field(shstrndx, oOffset, addr);
  const quint64 namesSize = field(shstrndx, oSize, addr);
  if (field(shstrndx, oType, 4) == SHT_NOBITS || namesSize > MaxNames) FailResource(TResourceError::BadExeFormat);
  const auto names = file.Read(namesOffset, namesSize);
  if (!names) FailResource(TResourceError::BadExeFormat);

  // Including the NUL makes the comparison cover the whole name, so a section whose name merely
  // begins with these characters does not match.
  const QByteArray wanted(VersionSectionName, qsizetype(sizeof VersionSectionName));  // with its NUL
  for (quint64 i = 0; i < shnum; ++i) {
    const quint64 name = field(i, oName, 4);
    // The order matters: once name is known to be below namesSize, the unsigned subtraction cannot
    // wrap.
    if (name >= namesSize || namesSize - name < quint64(wanted.size())) continue;
    if (names->mid(qsizetype(name), wanted.size()) != wanted) continue;
    if (field(i, oType, 4) == SHT_NOBITS) FailResource(TResourceError::InvalidData);
    const quint64 size = field(i, oSize, addr);
    const auto data = file.Read(field(i, oOffset, addr), qMin<quint64>(size, MaxBlockSize));
    // The read is capped at MaxBlockSize, but the section's full declared size must still lie
    // within the file.
    if (!data || !file.Contains(field(i, oOffset, addr), size)) FailResource(TResourceError::InvalidData);
    return *data;
  }
  FailResource(TResourceError::ResourceDataNotFound);
}

// ---------------------------------------------------------------------------
// PE: the RT_VERSION resource, VS_VERSION_INFO (1) or else the first one.

QByteArray ReadPeBlock(const TImageFile& file) {
  constexpr quint32 RT_VERSION = 16, VS_VERSION_INFO = 1;
  const TModuleResources resources(file, false);
  return resources.Read(resources.Locate(RT_VERSION, TModuleResources::TPick::Preferred, VS_VERSION_INFO),
                        MaxBlockSize);
}

// ---------------------------------------------------------------------------
// The block: a tree of nodes, each wLength, wValueLength, wType, a
// NUL-terminated UTF-16LE key, padding to 32 bits, the value, padding, and
// the children up to wLength. Offsets are relative to the block's start.

struct TNode {
  qsizetype Start = 0, End = 0;  // End bounded by the parent's end
  quint32 ValueLength = 0, Type = 0;
  QString Key;
  // NodeAt keeps ValueStart <= ValueEnd <= ChildrenStart <= End, so a truncated node yields a
  // shorter value or fewer children, never a range outside its parent.
  qsizetype ValueStart = 0, ValueEnd = 0, ChildrenStart = 0;
};

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
qsizetype Align4(qsizetype v) { return (v + 3) & ~qsizetype(3); }

// The node at start, bounded by limit; nullopt when its length is below a
// header's or its key has no NUL inside it.
std::optional<TNode> NodeAt(const QByteArray& b, qsizetype start, qsizetype limit) {
  if (start < 0 || limit - start < 6) return std::nullopt;
  const quint32 length = Le16(b, start);
  if (length < 6) return std::nullopt;
  TNode n;
  n.Start = start;
  // A length that runs past the limit is cut back rather than refused.
  n.End = qMin(limit, start + qsizetype(length));
  n.ValueLength = Le16(b, start + 2);
  n.Type = Le16(b, start + 4);
  qsizetype p = start + 6;
  for (;; p += 2) {
    if (n.End - p < 2) return std::nullopt;
    const char16_t c = char16_t(Le16(b, p));
    if (c == 0) break;
    n.Key.append(QChar(c));
  }
  // For a root at 0 with the key VS_VERSION_INFO, the key and its NUL end at 38, so the value
  // starts at 40; 52 value bytes then put the children at 92.
  n.ValueStart = qMin(Align4(p + 2), n.End);
  // Text nodes count UTF-16 characters, so a count of 5 means 10 bytes; other nodes count bytes.
  const qsizetype valueBytes = n.Type == 1 ? qsizetype(n.ValueLength) * 2 : qsizetype(n.ValueLength);
  n.ValueEnd = qMin(n.ValueStart + valueBytes, n.End);
  n.ChildrenStart = qMin(Align4(n.ValueEnd), n.End);
  return n;
}

// The first child of parent whose key matches (case-insensitively, as the
// system's query does). A child shorter than a header ends the list.
std::optional<TNode> Child(const QByteArray& b, const TNode& parent, const QString& key) {
  qsizetype p = parent.ChildrenStart;
  // Aligning p may carry it past End; the signed difference then turns negative and ends the loop.
  while (parent.End - p >= 6) {
    const quint32 length = Le16(b, p);
    if (length < 6) break;
    // A child whose key is malformed is passed over by its length, and the search goes on with its
    // next sibling.
    if (const auto child = NodeAt(b, p, parent.End)) {
      if (child->Key.compare(key, Qt::CaseInsensitive) == 0) return child;
    }
    // wLength leaves out the padding after a node, so the next sibling starts at the aligned
    // offset: 92 plus 30 is 122, moved up to 124.
    p = Align4(p + qsizetype(length));
  }
  return std::nullopt;
}

// The text of a String node: its value up to the NUL, at most wValueLength
// characters.
QString TextValue(const QByteArray& b, const TNode& n) {
  QString text;
  for (qsizetype p = n.ValueStart; n.ValueEnd - p >= 2; p += 2) {
    const char16_t c = char16_t(Le16(b, p));
    if (c == 0) break;
    text.append(QChar(c));
  }
  return text;
}

std::optional<TNode> Root(const QByteArray& block) {
  auto root = NodeAt(block, 0, block.size());
  if (!root || root->Key != QLatin1String("VS_VERSION_INFO")) return std::nullopt;
  return root;
}

}  // namespace

QByteArray ReadVersionBlock(const QString& path) {
  const TImageFile file(path);
  const auto ident = file.Read(0, 16);
  // The literal is split because E would otherwise be read as another digit of the hex escape. A
  // file without these 16 bytes goes to the PE reader.
  if (ident && ident->startsWith("\x7F" "ELF")) return ReadElfBlock(file, *ident);
  return ReadPeBlock(file);
}

TEXEVersionData VersionDataFromBlock(const QByteArray& block) {
  const auto root = Root(block);
  if (!root) FailResource(TResourceError::InvalidData);

  const auto varInfo = Child(block, *root, QStringLiteral("VarFileInfo"));
  const auto translation = varInfo ? Child(block, *varInfo, QStringLiteral("Translation")) : std::nullopt;
  // One entry takes four bytes, language and then code page; only the first is used.
  if (!translation || translation->ValueEnd - translation->ValueStart < 4) FailResource(TResourceError::ResourceTypeNotFound);
  const QString table = QString::asprintf("%04X%04X", Le16(block, translation->ValueStart),
                                          Le16(block, translation->ValueStart + 2));

  TEXEVersionData data;
  const auto stringInfo = Child(block, *root, QStringLiteral("StringFileInfo"));
  const auto strings = stringInfo ? Child(block, *stringInfo, table) : std::nullopt;
  // A translation that names no existing string table is not an error: all texts stay empty.
  if (!strings) return data;
  const std::pair<const char*, QString TEXEVersionData::*> fields[] = {
      {"CompanyName", &TEXEVersionData::CompanyName},
      {"FileDescription", &TEXEVersionData::FileDescription},
      {"FileVersion", &TEXEVersionData::FileVersion},
      {"InternalName", &TEXEVersionData::InternalName},
      {"LegalCopyright", &TEXEVersionData::LegalCopyright},
      {"LegalTrademarks", &TEXEVersionData::LegalTrademarks},
      {"OriginalFileName", &TEXEVersionData::OriginalFileName},
      {"ProductName", &TEXEVersionData::ProductName},
      {"ProductVersion", &TEXEVersionData::ProductVersion},
      {"Comments", &TEXEVersionData::Comments},
      {"PrivateBuild", &TEXEVersionData::PrivateBuild},
      {"SpecialBuild", &TEXEVersionData::SpecialBuild},
  };
  for (const auto& [key, member] : fields) {
    // Keys match whatever their case, so OriginalFilename in a block also fills OriginalFileName.
    if (const auto value = Child(block, *strings, QLatin1String(key))) data.*member = TextValue(block, *value);
  }
  return data;
}

TEXEVersionData GetEXEVersionData(const QString& path) {
  return VersionDataFromBlock(ReadVersionBlock(path));
}

std::uint32_t FixedFileVersionMS(const QByteArray& block) {
  const auto root = Root(block);
  if (!root || root->ValueEnd - root->ValueStart < 52) return 0xFFFFFFFFu;
  if (Le32(block, root->ValueStart) != 0xFEEF04BDu) return 0xFFFFFFFFu;
  // Skips the signature and structure version, four bytes each; version 1.2 reads as 0x00010002.
  return Le32(block, root->ValueStart + 8);
}

std::uint32_t GetFileVersion(const QString& path) {
  try {
    return FixedFileVersionMS(ReadVersionBlock(path));
  } catch (const EError&) {
    // Callers cannot tell an unreadable file from a block without fixed information, as both give
    // this value.
    return 0xFFFFFFFFu;
  }
}

TAppIdentity LoadAppIdentity(const QString& ExePath) {
  // The file is read once, and both the texts and the fixed version are parsed from the same
  // bytes.
  const QByteArray block = ReadVersionBlock(ExePath);
  const TEXEVersionData data = VersionDataFromBlock(block);
  const std::uint32_t version = FixedFileVersionMS(block);
  TAppIdentity Identity;
  Identity.AppCompany = data.CompanyName;
  Identity.AppName = data.ProductName;
  // Built from the numeric field, not the FileVersion text: 0x00010002 gives "1.2".
  Identity.AppVersion = QStringLiteral("%1.%2").arg(version >> 16).arg(version & 0xFFFF);
  Identity.AppTitle = Identity.AppCompany + QStringLiteral(" - ") + Identity.AppName;
  return Identity;
}
