#include "resource/resourcewalk.h"

#include <optional>
#include <utility>

namespace {

// An NE resource table never exceeds what its 16-bit offsets can span.
constexpr quint64 MaxNeTable = 0xFFFF;

struct TResEntry {
  quint32 Name, Data;
  bool NamedByString() const { return Name & 0x80000000u; }
  bool IsDirectory() const { return Data & 0x80000000u; }
  quint32 Target() const { return Data & 0x7FFFFFFFu; }
};

// File offset of an RVA and the number of bytes readable from there: the rest
// of its section's raw data (or of the headers), within the file.
std::optional<std::pair<quint64, quint64>> Locate(const TImageFile& File, const QList<TPeSection>& Sections,
                                                 quint32 SizeOfHeaders, quint64 Rva)
{
  const auto within = [&File](quint64 Offset, quint64 Length) -> std::optional<std::pair<quint64, quint64>> {
    if (Offset >= File.Size()) return std::nullopt;
    return std::pair{Offset, qMin(Length, File.Size() - Offset)};
  };
  for (const TPeSection& s : Sections) {
    if (Rva < s.VirtualAddress) continue;
    const quint64 delta = Rva - s.VirtualAddress;
    if (delta >= qMax(s.VirtualSize, s.RawSize)) continue;
    if (delta >= s.RawSize) return std::nullopt;  // zero-filled, not in the file
    return within(quint64(s.RawPointer) + delta, s.RawSize - delta);
  }
  if (Rva < SizeOfHeaders) return within(Rva, SizeOfHeaders - Rva);
  return std::nullopt;
}

// Exactly Length bytes at an RVA, or nullopt when they are not all there.
std::optional<QByteArray> ReadRva(const TImageFile& File, const QList<TPeSection>& Sections, quint32 SizeOfHeaders,
                                  quint64 Rva, quint64 Length)
{
  const auto where = Locate(File, Sections, SizeOfHeaders, Rva);
  if (!where || where->second < Length) return std::nullopt;
  return File.Read(where->first, Length);
}

}  // namespace

TModuleResources::TModuleResources(const TImageFile& File, bool AllowNe) : FFile(File)
{
  const auto mz = File.Read(0, 0x40);
  if (!mz || !mz->startsWith("MZ")) FailResource(ERROR_BAD_EXE_FORMAT);
  const quint64 header = Le32(*mz, 0x3C);
  const auto magic = File.Read(header, 2);
  if (AllowNe && magic && *magic == "NE") {
    FNe = true;
    ReadNeTable(header);
  } else {
    ReadPeHeaders(header);
  }
}

TModuleResources::~TModuleResources() = default;

void TModuleResources::ReadPeHeaders(quint64 PeOffset)
{
  const auto coff = FFile.Read(PeOffset, 24);
  if (!coff || coff->left(4) != QByteArray("PE\0\0", 4)) FailResource(ERROR_BAD_EXE_FORMAT);
  const quint32 sectionCount = Le16(*coff, 6);
  const quint32 optionalSize = Le16(*coff, 20);
  const quint64 optionalOffset = PeOffset + 24;
  const auto optional = FFile.Read(optionalOffset, optionalSize);
  if (!optional || optionalSize < 2) FailResource(ERROR_BAD_EXE_FORMAT);
  const quint32 magic = Le16(*optional, 0);
  if (magic != 0x10B && magic != 0x20B) FailResource(ERROR_BAD_EXE_FORMAT);
  const bool plus = magic == 0x20B;
  const quint32 countAt = plus ? 108 : 92, dirsAt = plus ? 112 : 96;
  if (optionalSize < countAt + 4) FailResource(ERROR_BAD_EXE_FORMAT);
  FSizeOfHeaders = Le32(*optional, 60);
  const quint32 dirCount = Le32(*optional, countAt);
  constexpr quint32 ResourceDir = 2;
  if (dirCount <= ResourceDir || optionalSize < dirsAt + (ResourceDir + 1) * 8)
    FailResource(ERROR_RESOURCE_DATA_NOT_FOUND);
  FRsrc = Le32(*optional, dirsAt + ResourceDir * 8);
  const quint32 rsrcSize = Le32(*optional, dirsAt + ResourceDir * 8 + 4);
  if (FRsrc == 0 || rsrcSize == 0) FailResource(ERROR_RESOURCE_DATA_NOT_FOUND);

  // At most 65535 sections of 40 bytes: the count is 16 bits.
  const auto table = FFile.Read(optionalOffset + optionalSize, quint64(sectionCount) * 40);
  if (!table) FailResource(ERROR_BAD_EXE_FORMAT);
  for (quint32 i = 0; i < sectionCount; ++i) {
    const qsizetype at = qsizetype(i) * 40;
    FSections.append({Le32(*table, at + 12), Le32(*table, at + 8), Le32(*table, at + 16), Le32(*table, at + 20)});
  }
  if (!ReadRva(FFile, FSections, FSizeOfHeaders, FRsrc, 16)) FailResource(ERROR_RESOURCE_DATA_NOT_FOUND);
}

void TModuleResources::ReadNeTable(quint64 NeOffset)
{
  const auto ne = FFile.Read(NeOffset, 0x40);
  if (!ne) FailResource(ERROR_BAD_EXE_FORMAT);
  // The resource table runs from its offset to the resident-name table's.
  const quint32 start = Le16(*ne, 0x24), end = Le16(*ne, 0x26);
  if (start == end || start < 0x40) FailResource(ERROR_RESOURCE_DATA_NOT_FOUND);
  const quint64 declared = end > start ? end - start : MaxNeTable;
  const quint64 at = NeOffset + start;
  if (at >= FFile.Size()) FailResource(ERROR_RESOURCE_DATA_NOT_FOUND);
  const auto table = FFile.Read(at, qMin(declared, FFile.Size() - at));
  if (!table || table->size() < 2) FailResource(ERROR_RESOURCE_DATA_NOT_FOUND);
  FShift = Le16(*table, 0);
  if (FShift > 24) FailResource(ERROR_INVALID_DATA);

  // Type records (type, count, 4 reserved bytes), each followed by its count
  // of 12-byte name records; a type of 0 ends the table. A record that does
  // not fit ends it too.
  const qsizetype size = table->size();
  qsizetype p = 2;
  while (size - p >= 2) {
    const quint32 type = Le16(*table, p);
    if (type == 0 || size - p < 8) break;
    const quint32 count = Le16(*table, p + 2);
    p += 8;
    for (quint32 i = 0; i < count; ++i, p += 12) {
      if (size - p < 12) return;
      FNeEntries.append({type, Le16(*table, p + 6), Le16(*table, p), Le16(*table, p + 2)});
    }
  }
}

TResourceData TModuleResources::Locate(quint32 Type, TPick Pick, quint32 Id) const
{
  return FNe ? LocateNe(Type, Pick, Id) : LocatePe(Type, Pick, Id);
}

TResourceData TModuleResources::LocateNe(quint32 Type, TPick Pick, quint32 Id) const
{
  // Numbered types and names carry the high bit; the others are offsets of
  // their names.
  const quint32 type = 0x8000u | Type, id = 0x8000u | Id;
  const TNeEntry* chosen = nullptr;
  for (const TNeEntry& e : FNeEntries) {
    if (e.Type != type) continue;
    if (Pick != TPick::First && e.Id == id) {
      chosen = &e;
      break;
    }
    if (Pick != TPick::Exactly && !chosen) {
      chosen = &e;
      if (Pick == TPick::First) break;
    }
  }
  if (!chosen) FailResource(ERROR_RESOURCE_TYPE_NOT_FOUND);
  const quint64 offset = quint64(chosen->Offset) << FShift;
  if (offset >= FFile.Size()) FailResource(ERROR_INVALID_DATA);
  return {offset, quint64(chosen->Length) << FShift, FFile.Size() - offset};
}

TResourceData TModuleResources::LocatePe(quint32 Type, TPick Pick, quint32 Id) const
{
  // The entries of the directory at Offset (relative to the resource
  // section); entries past the readable data are dropped.
  const auto entries = [this](quint64 Offset) {
    QList<TResEntry> list;
    const quint64 at = quint64(FRsrc) + Offset;
    const auto header = ReadRva(FFile, FSections, FSizeOfHeaders, at, 16);
    if (!header) return list;
    const auto where = ::Locate(FFile, FSections, FSizeOfHeaders, at + 16);
    const quint64 readable = where ? where->second / 8 : 0;
    const quint64 count = qMin<quint64>(Le16(*header, 12) + Le16(*header, 14), readable);
    const auto raw = ReadRva(FFile, FSections, FSizeOfHeaders, at + 16, count * 8);
    if (!raw) return list;
    for (qsizetype i = 0; i < qsizetype(count); ++i) list.append({Le32(*raw, i * 8), Le32(*raw, i * 8 + 4)});
    return list;
  };

  std::optional<TResEntry> type;
  for (const TResEntry& e : entries(0)) {
    if (!e.NamedByString() && e.Name == Type && e.IsDirectory()) {
      type = e;
      break;
    }
  }
  if (!type) FailResource(ERROR_RESOURCE_TYPE_NOT_FOUND);

  std::optional<TResEntry> name;
  for (const TResEntry& e : entries(type->Target())) {
    if (!e.IsDirectory()) continue;
    if (Pick != TPick::First && !e.NamedByString() && e.Name == Id) {
      name = e;
      break;
    }
    if (Pick != TPick::Exactly && !name) {
      name = e;
      if (Pick == TPick::First) break;
    }
  }
  if (!name) FailResource(ERROR_RESOURCE_TYPE_NOT_FOUND);

  std::optional<TResEntry> language;
  int rank = 3;
  for (const TResEntry& e : entries(name->Target())) {
    if (e.IsDirectory()) continue;
    const int r = e.NamedByString() ? 2 : e.Name == 0 ? 0 : e.Name == 0x409 ? 1 : 2;
    if (r < rank) {
      rank = r;
      language = e;
    }
  }
  if (!language) FailResource(ERROR_RESOURCE_TYPE_NOT_FOUND);

  const auto entry = ReadRva(FFile, FSections, FSizeOfHeaders, quint64(FRsrc) + language->Target(), 16);
  if (!entry) FailResource(ERROR_INVALID_DATA);
  const auto where = ::Locate(FFile, FSections, FSizeOfHeaders, Le32(*entry, 0));
  if (!where) FailResource(ERROR_INVALID_DATA);
  return {where->first, Le32(*entry, 4), where->second};
}

QByteArray TModuleResources::Read(const TResourceData& Data, quint64 MaxSize) const
{
  const quint64 length = qMin(Data.Size, MaxSize);
  if (length > Data.Readable) FailResource(ERROR_INVALID_DATA);
  const auto bytes = FFile.Read(Data.Offset, length);
  if (!bytes) FailResource(ERROR_INVALID_DATA);
  return *bytes;
}
