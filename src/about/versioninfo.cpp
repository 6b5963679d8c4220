#include "about/versioninfo.h"

#include "platform/error.h"
#include "resource/resourcewalk.h"

#include <QStringDecoder>

#include <optional>

namespace {

// A VS_VERSIONINFO block never exceeds what its 16-bit root length can say.
constexpr quint32 MaxBlockSize = 0xFFFF;

// Little- or big-endian integers from a byte array; the caller checks bounds.
quint64 Get(const QByteArray& b, qsizetype at, int bytes, bool bigEndian = false) {
  quint64 v = 0;
  for (int i = 0; i < bytes; ++i) {
    const quint64 byte = quint8(b[at + (bigEndian ? i : bytes - 1 - i)]);
    v = (v << 8) | byte;
  }
  return v;
}

// ---------------------------------------------------------------------------
// ELF: the block is the content of our version section.

QByteArray ReadElfBlock(const TImageFile& file, const QByteArray& ident) {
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
  if (shentsize < minEntSize) FailResource(TResourceError::BadExeFormat);

  if (shnum == 0 || shstrndx == 0xFFFF) {  // counts too large for the ELF header live in section 0
    const auto first = file.Read(shoff, minEntSize);
    if (!first) FailResource(TResourceError::BadExeFormat);
    if (shnum == 0) shnum = Get(*first, oSize, addr, be);
    if (shstrndx == 0xFFFF) shstrndx = quint32(Get(*first, oLink, 4, be));
  }
  constexpr quint64 MaxTable = 64u << 20;
  if (shnum == 0 || shnum > MaxTable / shentsize || shstrndx >= shnum) FailResource(TResourceError::BadExeFormat);
  const auto table = file.Read(shoff, shnum * shentsize);
  if (!table) FailResource(TResourceError::BadExeFormat);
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

  const QByteArray wanted(VersionSectionName, qsizetype(sizeof VersionSectionName));  // with its NUL
  for (quint64 i = 0; i < shnum; ++i) {
    const quint64 name = field(i, oName, 4);
    if (name >= namesSize || namesSize - name < quint64(wanted.size())) continue;
    if (names->mid(qsizetype(name), wanted.size()) != wanted) continue;
    if (field(i, oType, 4) == SHT_NOBITS) FailResource(TResourceError::InvalidData);
    const quint64 size = field(i, oSize, addr);
    const auto data = file.Read(field(i, oOffset, addr), qMin<quint64>(size, MaxBlockSize));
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
// A 16-bit module's block has the same tree without wType, its keys and
// texts 8-bit strings in the code page of its translation, wValueLength
// counting bytes.

struct TNode {
  qsizetype Start = 0, End = 0;  // End bounded by the parent's end
  quint32 ValueLength = 0, Type = 0;
  QString Key;
  qsizetype ValueStart = 0, ValueEnd = 0, ChildrenStart = 0;
};

qsizetype Align4(qsizetype v) { return (v + 3) & ~qsizetype(3); }

// The node at start, bounded by limit; nullopt when its length is below a
// header's or its key has no NUL inside it. Narrow: the 16-bit layout.
std::optional<TNode> NodeAt(const QByteArray& b, qsizetype start, qsizetype limit, bool narrow = false) {
  const qsizetype header = narrow ? 4 : 6;
  if (start < 0 || limit - start < header) return std::nullopt;
  const quint32 length = Le16(b, start);
  if (length < quint32(header)) return std::nullopt;
  TNode n;
  n.Start = start;
  n.End = qMin(limit, start + qsizetype(length));
  n.ValueLength = Le16(b, start + 2);
  n.Type = narrow ? 0 : Le16(b, start + 4);
  const qsizetype unit = narrow ? 1 : 2;
  qsizetype p = start + header;
  for (;; p += unit) {
    if (n.End - p < unit) return std::nullopt;
    const char16_t c = narrow ? char16_t(quint8(b[p])) : char16_t(Le16(b, p));
    if (c == 0) break;
    n.Key.append(QChar(c));
  }
  n.ValueStart = qMin(Align4(p + unit), n.End);
  const qsizetype valueBytes = n.Type == 1 ? qsizetype(n.ValueLength) * 2 : qsizetype(n.ValueLength);
  n.ValueEnd = qMin(n.ValueStart + valueBytes, n.End);
  n.ChildrenStart = qMin(Align4(n.ValueEnd), n.End);
  return n;
}

// The first child of parent whose key matches (case-insensitively, as the
// system's query does). A child shorter than a header ends the list.
std::optional<TNode> Child(const QByteArray& b, const TNode& parent, const QString& key, bool narrow = false) {
  const qsizetype header = narrow ? 4 : 6;
  qsizetype p = parent.ChildrenStart;
  while (parent.End - p >= header) {
    const quint32 length = Le16(b, p);
    if (length < quint32(header)) break;
    if (const auto child = NodeAt(b, p, parent.End, narrow)) {
      if (child->Key.compare(key, Qt::CaseInsensitive) == 0) return child;
    }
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

// The text of a String node of the 16-bit layout, decoded from CodePage
// (Latin-1 when the system knows no such code page).
QString NarrowTextValue(const QByteArray& b, const TNode& n, quint32 codePage) {
  QByteArray bytes = b.mid(n.ValueStart, n.ValueEnd - n.ValueStart);
  const qsizetype nul = bytes.indexOf('\0');
  if (nul >= 0) bytes.truncate(nul);
  QStringDecoder decoder(QByteArray("windows-" + QByteArray::number(codePage)).constData());
  if (codePage == 0 || !decoder.isValid()) return QString::fromLatin1(bytes);
  return decoder.decode(bytes);
}

std::optional<TNode> Root(const QByteArray& block, bool narrow = false) {
  auto root = NodeAt(block, 0, block.size(), narrow);
  if (!root || root->Key != QLatin1String("VS_VERSION_INFO")) return std::nullopt;
  return root;
}

// The parts a.b.c.d of two 32-bit halves.
std::array<quint16, 4> Parts(quint32 ms, quint32 ls) {
  return {quint16(ms >> 16), quint16(ms & 0xFFFF), quint16(ls >> 16), quint16(ls & 0xFFFF)};
}

}  // namespace

QByteArray ReadVersionBlock(const QString& path) {
  const TImageFile file(path);
  const auto ident = file.Read(0, 16);
  if (ident && ident->startsWith("\x7F" "ELF")) return ReadElfBlock(file, *ident);
  return ReadPeBlock(file);
}

TEXEVersionData VersionDataFromBlock(const QByteArray& block) {
  const auto root = Root(block);
  if (!root) FailResource(TResourceError::InvalidData);

  const auto varInfo = Child(block, *root, QStringLiteral("VarFileInfo"));
  const auto translation = varInfo ? Child(block, *varInfo, QStringLiteral("Translation")) : std::nullopt;
  if (!translation || translation->ValueEnd - translation->ValueStart < 4) FailResource(TResourceError::ResourceTypeNotFound);
  const QString table = QString::asprintf("%04X%04X", Le16(block, translation->ValueStart),
                                          Le16(block, translation->ValueStart + 2));

  TEXEVersionData data;
  const auto stringInfo = Child(block, *root, QStringLiteral("StringFileInfo"));
  const auto strings = stringInfo ? Child(block, *stringInfo, table) : std::nullopt;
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
  return Le32(block, root->ValueStart + 8);
}

std::uint32_t GetFileVersion(const QString& path) {
  try {
    return FixedFileVersionMS(ReadVersionBlock(path));
  } catch (const EError&) {
    return 0xFFFFFFFFu;
  }
}

TAppIdentity LoadAppIdentity(const QString& ExePath) {
  const QByteArray block = ReadVersionBlock(ExePath);
  const TEXEVersionData data = VersionDataFromBlock(block);
  const std::uint32_t version = FixedFileVersionMS(block);
  TAppIdentity Identity;
  Identity.AppCompany = data.CompanyName;
  Identity.AppName = data.ProductName;
  Identity.AppVersion = QStringLiteral("%1.%2").arg(version >> 16).arg(version & 0xFFFF);
  Identity.AppTitle = Identity.AppCompany + QStringLiteral(" - ") + Identity.AppName;
  return Identity;
}

std::optional<TModuleVersion> ModuleVersionFromBlock(const QByteArray& block, bool narrow) {
  const auto root = Root(block, narrow);
  if (!root) return std::nullopt;
  TModuleVersion version;
  if (root->ValueEnd - root->ValueStart >= 52 && Le32(block, root->ValueStart) == 0xFEEF04BDu) {
    version.HaveFixed = true;
    version.FileVersion = Parts(Le32(block, root->ValueStart + 8), Le32(block, root->ValueStart + 12));
    version.ProductVersion = Parts(Le32(block, root->ValueStart + 16), Le32(block, root->ValueStart + 20));
  }
  const auto varInfo = Child(block, *root, QStringLiteral("VarFileInfo"), narrow);
  const auto translation = varInfo ? Child(block, *varInfo, QStringLiteral("Translation"), narrow) : std::nullopt;
  if (!translation || translation->ValueEnd - translation->ValueStart < 4) return version;
  const quint32 language = Le16(block, translation->ValueStart), codePage = Le16(block, translation->ValueStart + 2);
  const QString table = QString::asprintf("%04X%04X", language, codePage);
  const auto stringInfo = Child(block, *root, QStringLiteral("StringFileInfo"), narrow);
  const auto strings = stringInfo ? Child(block, *stringInfo, table, narrow) : std::nullopt;
  if (!strings) return version;
  const std::pair<const char*, QString TModuleVersion::*> fields[] = {
      {"CompanyName", &TModuleVersion::Company},
      {"FileDescription", &TModuleVersion::Description},
      {"ProductName", &TModuleVersion::Product},
  };
  for (const auto& [key, member] : fields) {
    const auto value = Child(block, *strings, QLatin1String(key), narrow);
    if (value) version.*member = narrow ? NarrowTextValue(block, *value, codePage) : TextValue(block, *value);
  }
  return version;
}

std::optional<TModuleVersion> ReadModuleVersion(const TImageFile& file) {
  constexpr quint32 RT_VERSION = 16, VS_VERSION_INFO = 1;
  QByteArray block;
  bool narrow = false;
  try {
    const TModuleResources resources(file, true);
    narrow = resources.IsNe();
    block = resources.Read(resources.Locate(RT_VERSION, TModuleResources::TPick::Preferred, VS_VERSION_INFO),
                           MaxBlockSize);
  } catch (const EError&) {
    return std::nullopt;
  }
  return ModuleVersionFromBlock(block, narrow);
}

QString VersionText(const std::array<quint16, 4>& parts) {
  return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}
