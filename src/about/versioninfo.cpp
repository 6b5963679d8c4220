#include "about/versioninfo.h"

#include "platform/error.h"
#include "platform/fsname.h"

#include <QList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

QString AppCompany;
QString AppName;
QString AppTitle;
QString AppVersion;

namespace {

// A VS_VERSIONINFO block never exceeds what its 16-bit root length can say.
constexpr quint32 MaxBlockSize = 0xFFFF;

[[noreturn]] void Fail(int code) {
  switch (code) {
  case ERROR_INVALID_DATA:
    throw EOSError(code, QStringLiteral("The data is invalid."));
  case ERROR_BAD_EXE_FORMAT:
    throw EOSError(code, QStringLiteral("The file is not a valid executable image."));
  case ERROR_RESOURCE_DATA_NOT_FOUND:
    throw EOSError(code, QStringLiteral("The specified image file did not contain a resource section."));
  case ERROR_RESOURCE_TYPE_NOT_FOUND:
  default:
    throw EOSError(ERROR_RESOURCE_TYPE_NOT_FOUND,
                   QStringLiteral("The specified resource type cannot be found in the image file."));
  }
}

[[noreturn]] void FailErrno(int err) {
  throw EOSError(err, QString::fromLocal8Bit(std::strerror(err)));
}

// ---------------------------------------------------------------------------
// Bounded reads from a regular file.

class TImageFile {
public:
  explicit TImageFile(const QString& path) {
    const QByteArray name = platform::EncodeName(path);
    // O_NONBLOCK: opening a FIFO must not wait for a writer; only regular
    // files are read.
    FFd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (FFd < 0) FailErrno(errno);
    struct stat st {};
    if (::fstat(FFd, &st) != 0) {
      const int err = errno;
      ::close(FFd);
      FailErrno(err);
    }
    if (S_ISDIR(st.st_mode)) {
      ::close(FFd);
      FailErrno(EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(FFd);
      Fail(ERROR_BAD_EXE_FORMAT);
    }
    FSize = quint64(st.st_size);
  }
  ~TImageFile() { ::close(FFd); }
  TImageFile(const TImageFile&) = delete;
  TImageFile& operator=(const TImageFile&) = delete;

  quint64 Size() const { return FSize; }

  bool Contains(quint64 offset, quint64 length) const {
    return offset <= FSize && length <= FSize - offset;
  }

  // Exactly length bytes at offset, or nullopt when they lie (partly) beyond
  // the end of the file. A failing read raises its errno.
  std::optional<QByteArray> Read(quint64 offset, quint64 length) const {
    if (!Contains(offset, length)) return std::nullopt;
    QByteArray buffer(qsizetype(length), Qt::Uninitialized);
    quint64 done = 0;
    while (done < length) {
      const ssize_t n = ::pread(FFd, buffer.data() + done, size_t(length - done), off_t(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        FailErrno(errno);
      }
      if (n == 0) return std::nullopt;  // the file shrank under us
      done += quint64(n);
    }
    return buffer;
  }

private:
  int FFd = -1;
  quint64 FSize = 0;
};

// Little- or big-endian integers from a byte array; the caller checks bounds.
quint64 Get(const QByteArray& b, qsizetype at, int bytes, bool bigEndian = false) {
  quint64 v = 0;
  for (int i = 0; i < bytes; ++i) {
    const quint64 byte = quint8(b[at + (bigEndian ? i : bytes - 1 - i)]);
    v = (v << 8) | byte;
  }
  return v;
}
quint32 Le16(const QByteArray& b, qsizetype at) { return quint32(Get(b, at, 2)); }
quint32 Le32(const QByteArray& b, qsizetype at) { return quint32(Get(b, at, 4)); }

// ---------------------------------------------------------------------------
// ELF: the block is the content of our version section.

QByteArray ReadElfBlock(const TImageFile& file, const QByteArray& ident) {
  const bool is64 = quint8(ident[4]) == 2;
  if (quint8(ident[4]) != 1 && !is64) Fail(ERROR_BAD_EXE_FORMAT);
  if (quint8(ident[5]) != 1 && quint8(ident[5]) != 2) Fail(ERROR_BAD_EXE_FORMAT);
  const bool be = quint8(ident[5]) == 2;
  const int addr = is64 ? 8 : 4;

  const auto header = file.Read(0, is64 ? 64 : 52);
  if (!header) Fail(ERROR_BAD_EXE_FORMAT);
  const quint64 shoff = Get(*header, is64 ? 0x28 : 0x20, addr, be);
  const quint32 shentsize = quint32(Get(*header, is64 ? 0x3A : 0x2E, 2, be));
  quint64 shnum = Get(*header, is64 ? 0x3C : 0x30, 2, be);
  quint32 shstrndx = quint32(Get(*header, is64 ? 0x3E : 0x32, 2, be));
  if (shoff == 0) Fail(ERROR_RESOURCE_DATA_NOT_FOUND);  // no section headers at all

  // Offsets within one section header.
  const quint32 minEntSize = is64 ? 64 : 40;
  const qsizetype oName = 0, oType = 4, oOffset = is64 ? 24 : 16, oSize = is64 ? 32 : 20,
                  oLink = is64 ? 40 : 24;
  if (shentsize < minEntSize) Fail(ERROR_BAD_EXE_FORMAT);

  if (shnum == 0 || shstrndx == 0xFFFF) {  // counts too large for the ELF header live in section 0
    const auto first = file.Read(shoff, minEntSize);
    if (!first) Fail(ERROR_BAD_EXE_FORMAT);
    if (shnum == 0) shnum = Get(*first, oSize, addr, be);
    if (shstrndx == 0xFFFF) shstrndx = quint32(Get(*first, oLink, 4, be));
  }
  constexpr quint64 MaxTable = 64u << 20;
  if (shnum == 0 || shnum > MaxTable / shentsize || shstrndx >= shnum) Fail(ERROR_BAD_EXE_FORMAT);
  const auto table = file.Read(shoff, shnum * shentsize);
  if (!table) Fail(ERROR_BAD_EXE_FORMAT);
  auto field = [&](quint64 index, qsizetype offset, int bytes) {
    return Get(*table, qsizetype(index * shentsize) + offset, bytes, be);
  };

  constexpr quint64 SHT_NOBITS = 8;
  constexpr quint64 MaxNames = 16u << 20;
  const quint64 namesOffset = field(shstrndx, oOffset, addr);
  const quint64 namesSize = field(shstrndx, oSize, addr);
  if (field(shstrndx, oType, 4) == SHT_NOBITS || namesSize > MaxNames) Fail(ERROR_BAD_EXE_FORMAT);
  const auto names = file.Read(namesOffset, namesSize);
  if (!names) Fail(ERROR_BAD_EXE_FORMAT);

  const QByteArray wanted(VersionSectionName, qsizetype(sizeof VersionSectionName));  // with its NUL
  for (quint64 i = 0; i < shnum; ++i) {
    const quint64 name = field(i, oName, 4);
    if (name >= namesSize || namesSize - name < quint64(wanted.size())) continue;
    if (names->mid(qsizetype(name), wanted.size()) != wanted) continue;
    if (field(i, oType, 4) == SHT_NOBITS) Fail(ERROR_INVALID_DATA);
    const quint64 size = field(i, oSize, addr);
    const auto data = file.Read(field(i, oOffset, addr), qMin<quint64>(size, MaxBlockSize));
    if (!data || !file.Contains(field(i, oOffset, addr), size)) Fail(ERROR_INVALID_DATA);
    return *data;
  }
  Fail(ERROR_RESOURCE_DATA_NOT_FOUND);
}

// ---------------------------------------------------------------------------
// PE: the RT_VERSION resource.

struct TPeSection {
  quint32 VirtualAddress, VirtualSize, RawSize, RawPointer;
};

class TPeImage {
public:
  TPeImage(const TImageFile& file, quint32 sizeOfHeaders, QList<TPeSection> sections)
      : FFile(file), FSizeOfHeaders(sizeOfHeaders), FSections(std::move(sections)) {}

  // File offset of rva and the number of bytes readable from there: the
  // rest of its section's raw data (or of the headers), within the file.
  std::optional<std::pair<quint64, quint64>> Locate(quint64 rva) const {
    for (const TPeSection& s : FSections) {
      if (rva < s.VirtualAddress) continue;
      const quint64 delta = rva - s.VirtualAddress;
      if (delta >= qMax(s.VirtualSize, s.RawSize)) continue;
      if (delta >= s.RawSize) return std::nullopt;  // zero-filled, not in the file
      return Within(quint64(s.RawPointer) + delta, s.RawSize - delta);
    }
    if (rva < FSizeOfHeaders) return Within(rva, FSizeOfHeaders - rva);
    return std::nullopt;
  }

  // Exactly length bytes at rva, or nullopt when they are not all there.
  std::optional<QByteArray> Read(quint64 rva, quint64 length) const {
    const auto where = Locate(rva);
    if (!where || where->second < length) return std::nullopt;
    return FFile.Read(where->first, length);
  }

private:
  std::optional<std::pair<quint64, quint64>> Within(quint64 offset, quint64 length) const {
    if (offset >= FFile.Size()) return std::nullopt;
    return std::pair{offset, qMin(length, FFile.Size() - offset)};
  }

  const TImageFile& FFile;
  quint32 FSizeOfHeaders;
  QList<TPeSection> FSections;
};

struct TResEntry {
  quint32 Name, Data;
  bool NamedByString() const { return Name & 0x80000000u; }
  bool IsDirectory() const { return Data & 0x80000000u; }
  quint32 Target() const { return Data & 0x7FFFFFFFu; }
};

// The entries of the resource directory at offset (relative to the resource
// section); entries past the readable data are dropped.
QList<TResEntry> DirectoryEntries(const TPeImage& image, quint64 base, quint64 offset) {
  QList<TResEntry> entries;
  const quint64 at = base + offset;
  const auto header = image.Read(at, 16);
  if (!header) return entries;
  const auto where = image.Locate(at + 16);
  const quint64 readable = where ? where->second / 8 : 0;
  const quint64 count = qMin<quint64>(Le16(*header, 12) + Le16(*header, 14), readable);
  const auto raw = image.Read(at + 16, count * 8);
  if (!raw) return entries;
  for (qsizetype i = 0; i < qsizetype(count); ++i) entries.append({Le32(*raw, i * 8), Le32(*raw, i * 8 + 4)});
  return entries;
}

QByteArray ReadPeBlock(const TImageFile& file, quint32 peOffset) {
  constexpr int RT_VERSION = 16, VS_VERSION_INFO = 1;
  const auto coff = file.Read(peOffset, 24);
  if (!coff || coff->left(4) != QByteArray("PE\0\0", 4)) Fail(ERROR_BAD_EXE_FORMAT);
  const quint32 sectionCount = Le16(*coff, 6);
  const quint32 optionalSize = Le16(*coff, 20);
  const quint64 optionalOffset = quint64(peOffset) + 24;
  const auto optional = file.Read(optionalOffset, optionalSize);
  if (!optional || optionalSize < 2) Fail(ERROR_BAD_EXE_FORMAT);
  const quint32 magic = Le16(*optional, 0);
  if (magic != 0x10B && magic != 0x20B) Fail(ERROR_BAD_EXE_FORMAT);
  const bool plus = magic == 0x20B;
  const quint32 countAt = plus ? 108 : 92, dirsAt = plus ? 112 : 96;
  if (optionalSize < countAt + 4) Fail(ERROR_BAD_EXE_FORMAT);
  const quint32 sizeOfHeaders = Le32(*optional, 60);
  const quint32 dirCount = Le32(*optional, countAt);
  constexpr quint32 ResourceDir = 2;
  if (dirCount <= ResourceDir || optionalSize < dirsAt + (ResourceDir + 1) * 8)
    Fail(ERROR_RESOURCE_DATA_NOT_FOUND);
  const quint32 rsrc = Le32(*optional, dirsAt + ResourceDir * 8);
  const quint32 rsrcSize = Le32(*optional, dirsAt + ResourceDir * 8 + 4);
  if (rsrc == 0 || rsrcSize == 0) Fail(ERROR_RESOURCE_DATA_NOT_FOUND);

  const auto table = file.Read(optionalOffset + optionalSize, quint64(sectionCount) * 40);
  if (!table) Fail(ERROR_BAD_EXE_FORMAT);
  QList<TPeSection> sections;
  for (quint32 i = 0; i < sectionCount; ++i) {
    const qsizetype at = qsizetype(i) * 40;
    sections.append({Le32(*table, at + 12), Le32(*table, at + 8), Le32(*table, at + 16), Le32(*table, at + 20)});
  }
  const TPeImage image(file, sizeOfHeaders, sections);
  if (!image.Read(rsrc, 16)) Fail(ERROR_RESOURCE_DATA_NOT_FOUND);

  // Type level: RT_VERSION, named by number.
  std::optional<TResEntry> type;
  for (const TResEntry& e : DirectoryEntries(image, rsrc, 0)) {
    if (!e.NamedByString() && e.Name == RT_VERSION && e.IsDirectory()) {
      type = e;
      break;
    }
  }
  if (!type) Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);

  // Name level: VS_VERSION_INFO (1), else the first one.
  std::optional<TResEntry> name;
  for (const TResEntry& e : DirectoryEntries(image, rsrc, type->Target())) {
    if (!e.IsDirectory()) continue;
    if (!e.NamedByString() && e.Name == VS_VERSION_INFO) {
      name = e;
      break;
    }
    if (!name) name = e;
  }
  if (!name) Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);

  // Language level: neutral, then U.S. English, then the first one.
  std::optional<TResEntry> language;
  int rank = 3;
  for (const TResEntry& e : DirectoryEntries(image, rsrc, name->Target())) {
    if (e.IsDirectory()) continue;
    const int r = e.NamedByString() ? 2 : e.Name == 0 ? 0 : e.Name == 0x409 ? 1 : 2;
    if (r < rank) {
      rank = r;
      language = e;
    }
  }
  if (!language) Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);

  const auto entry = image.Read(quint64(rsrc) + language->Target(), 16);
  if (!entry) Fail(ERROR_INVALID_DATA);
  const quint32 dataRva = Le32(*entry, 0);
  const quint32 dataSize = qMin(Le32(*entry, 4), MaxBlockSize);
  const auto data = image.Read(dataRva, dataSize);
  if (!data) Fail(ERROR_INVALID_DATA);
  return *data;
}

// ---------------------------------------------------------------------------
// The block: a tree of nodes, each wLength, wValueLength, wType, a
// NUL-terminated UTF-16LE key, padding to 32 bits, the value, padding, and
// the children up to wLength. Offsets are relative to the block's start.

struct TNode {
  qsizetype Start = 0, End = 0;  // End bounded by the parent's end
  quint32 ValueLength = 0, Type = 0;
  QString Key;
  qsizetype ValueStart = 0, ValueEnd = 0, ChildrenStart = 0;
};

qsizetype Align4(qsizetype v) { return (v + 3) & ~qsizetype(3); }

// The node at start, bounded by limit; nullopt when its length is below a
// header's or its key has no NUL inside it.
std::optional<TNode> NodeAt(const QByteArray& b, qsizetype start, qsizetype limit) {
  if (start < 0 || limit - start < 6) return std::nullopt;
  const quint32 length = Le16(b, start);
  if (length < 6) return std::nullopt;
  TNode n;
  n.Start = start;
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
  n.ValueStart = qMin(Align4(p + 2), n.End);
  const qsizetype valueBytes = n.Type == 1 ? qsizetype(n.ValueLength) * 2 : qsizetype(n.ValueLength);
  n.ValueEnd = qMin(n.ValueStart + valueBytes, n.End);
  n.ChildrenStart = qMin(Align4(n.ValueEnd), n.End);
  return n;
}

// The first child of parent whose key matches (case-insensitively, as the
// system's query does). A child shorter than a header ends the list.
std::optional<TNode> Child(const QByteArray& b, const TNode& parent, const QString& key) {
  qsizetype p = parent.ChildrenStart;
  while (parent.End - p >= 6) {
    const quint32 length = Le16(b, p);
    if (length < 6) break;
    if (const auto child = NodeAt(b, p, parent.End)) {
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

std::optional<TNode> Root(const QByteArray& block) {
  auto root = NodeAt(block, 0, block.size());
  if (!root || root->Key != QLatin1String("VS_VERSION_INFO")) return std::nullopt;
  return root;
}

}  // namespace

QByteArray ReadVersionBlock(const QString& path) {
  const TImageFile file(path);
  const auto ident = file.Read(0, 16);
  if (ident && ident->startsWith("\x7F" "ELF")) return ReadElfBlock(file, *ident);
  const auto mz = file.Read(0, 0x40);
  if (!mz || !mz->startsWith("MZ")) Fail(ERROR_BAD_EXE_FORMAT);
  return ReadPeBlock(file, Le32(*mz, 0x3C));
}

TEXEVersionData VersionDataFromBlock(const QByteArray& block) {
  const auto root = Root(block);
  if (!root) Fail(ERROR_INVALID_DATA);

  const auto varInfo = Child(block, *root, QStringLiteral("VarFileInfo"));
  const auto translation = varInfo ? Child(block, *varInfo, QStringLiteral("Translation")) : std::nullopt;
  if (!translation || translation->ValueEnd - translation->ValueStart < 4) Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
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

void LoadAppIdentity(const QString& ExePath) {
  const QByteArray block = ReadVersionBlock(ExePath);
  const TEXEVersionData data = VersionDataFromBlock(block);
  const std::uint32_t version = FixedFileVersionMS(block);
  AppCompany = data.CompanyName;
  AppName = data.ProductName;
  AppVersion = QStringLiteral("%1.%2").arg(version >> 16).arg(version & 0xFFFF);
  AppTitle = AppCompany + QStringLiteral(" - ") + AppName;
}
