/*
 * Finds resources in a PE or NE module by type and number, and reads their bytes. The constructor
 * picks the format: for NE it copies the whole resource table into a list, for PE it only parses
 * the headers and checks that the resource section can be read. Locate then searches that list or
 * walks the PE directories in the file, and gives an offset, a declared size and the bytes
 * readable there. Read takes that result and is where size and readable bytes are compared.
 * Failures leave as exceptions.
 */
#include "resource/resourcewalk.h"

#include <optional>
#include <utility>

namespace {

// An NE resource table never exceeds what its 16-bit offsets can span.
constexpr quint64 MaxNeTable = 0xFFFF;

// One 8-byte PE directory entry. The high bit of each half is a flag: Data 0x80000018 means a
// subdirectory 0x18 bytes into the resource section, while 0x18 alone means a data entry there.
struct TResEntry {
  quint32 Name, Data;
  bool NamedByString() const { return Name & 0x80000000u; }
  bool IsDirectory() const { return Data & 0x80000000u; }
  quint32 Target() const { return Data & 0x7FFFFFFFu; }
};

}  // namespace

TModuleResources::TModuleResources(const TImageFile& File, bool AllowNe) : FFile(File)
{
  const auto mz = File.Read(0, peimage::layout::DosHeader::Size);
  peimage::TDosHeader dos;
  if (!mz || peimage::ParseDosHeader(LeReader(*mz), dos) != peimage::TStatus::Ok)
    FailResource(TResourceError::BadExeFormat);
  const quint64 header = dos.e_lfanew;
  const auto magic = File.Read(header, 2);
  // Without AllowNe an NE module goes to the PE parser too, as does a file whose magic cannot be
  // read.
  if (AllowNe && magic && *magic == "NE") {
    FNe = true;
    ReadNeTable(header);
  } else {
    ReadPeHeaders();
  }
}

TModuleResources::~TModuleResources() = default;

void TModuleResources::ReadPeHeaders()
{
  using peimage::TStatus;
  switch (FImage.Parse(FFile.Source())) {
    case TStatus::Ok: break;
    case TStatus::ReadError: FailSystem(FFile.Source().LastError());
    default: FailResource(TResourceError::BadExeFormat);
  }
  // A ROM image, or an optional header without its directory count, has no resources to find.
  if (FImage.IsRom() || !FImage.HaveDirectoryCount()) FailResource(TResourceError::BadExeFormat);
  const peimage::TDataDirectory rsrc = FImage.Directory(peimage::TDirectory::Resource);
  FRsrc = rsrc.VirtualAddress;
  if (FRsrc == 0 || rsrc.Size == 0) FailResource(TResourceError::ResourceDataNotFound);
  // Proves that the root directory's 16-byte header is readable, so a section missing from the
  // file is reported here and not later as a missing type.
  if (!ReadRva(FRsrc, 16)) FailResource(TResourceError::ResourceDataNotFound);
}

std::optional<QByteArray> TModuleResources::ReadRva(quint64 Rva, quint64 Length) const
{
  peimage::TFileSpan where;
  // The range must fit in the one span that Rva maps to; a longer one fails whole and is never cut
  // short.
  if (FImage.MapRva(Rva, where) != peimage::TStatus::Ok || where.Readable < Length) return std::nullopt;
  return FFile.Read(where.Offset, Length);
}

void TModuleResources::ReadNeTable(quint64 NeOffset)
{
  const auto ne = FFile.Read(NeOffset, 0x40);
  if (!ne) FailResource(TResourceError::BadExeFormat);
  // The resource table runs from its offset to the resident-name table's.
  const quint32 start = Le16(*ne, 0x24), end = Le16(*ne, 0x26);
  // Equal offsets mean an empty table, and a start below 0x40 would lie inside the header just
  // read.
  if (start == end || start < 0x40) FailResource(TResourceError::ResourceDataNotFound);
  // Offsets 0x80 and 0x1A0 give 0x120 bytes. When the end lies before the start, the cap is used,
  // and the end of the file limits both cases.
  const quint64 declared = end > start ? end - start : MaxNeTable;
  const quint64 at = NeOffset + start;
  if (at >= FFile.Size()) FailResource(TResourceError::ResourceDataNotFound);
  const auto table = FFile.Read(at, qMin(declared, FFile.Size() - at));
  if (!table || table->size() < 2) FailResource(TResourceError::ResourceDataNotFound);
  FShift = Le16(*table, 0);
  // Bounds the shifts in LocateNe: a 16-bit offset moved by 24 stays below 2^40, so it cannot
  // overflow 64 bits.
  if (FShift > 24) FailResource(TResourceError::InvalidData);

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
      // Entries collected so far stay usable.
      if (size - p < 12) return;
      // In the record, the offset is at 0, the length at 2 and the id at 6.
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
    // A pick other than First and Exactly prefers the id but falls back to the first entry of the
    // type, so the loop must go on after noting that one.
    if (Pick != TPick::First && e.Id == id) {
      chosen = &e;
      break;
    }
    if (Pick != TPick::Exactly && !chosen) {
      chosen = &e;
      if (Pick == TPick::First) break;
    }
  }
  if (!chosen) FailResource(TResourceError::ResourceTypeNotFound);
  // Offset and length count units of 1 << FShift bytes: with a shift of 4, offset 0x120 is byte
  // 0x1200.
  const quint64 offset = quint64(chosen->Offset) << FShift;
  if (offset >= FFile.Size()) FailResource(TResourceError::InvalidData);
  return {offset, quint64(chosen->Length) << FShift, FFile.Size() - offset};
}

// Goes down exactly three levels, type, name and language, so a directory that points back at
// itself cannot cause an endless loop.
TResourceData TModuleResources::LocatePe(quint32 Type, TPick Pick, quint32 Id) const
{
  // The entries of the directory at Offset (relative to the resource
  // section); entries past the readable data are dropped.
  const auto entries = [this](quint64 Offset) {
    QList<TResEntry> list;
    const quint64 at = quint64(FRsrc) + Offset;
    const auto header = ReadRva(at, 16);
    if (!header) return list;
    peimage::TFileSpan where;
    const quint64 readable = FImage.MapRva(at + 16, where) == peimage::TStatus::Ok ? where.Readable / 8 : 0;
    // The header counts named and numbered entries apart. With 2 and 3 of them but 32 readable
    // bytes, only 4 entries are read.
    const quint64 count = qMin<quint64>(Le16(*header, 12) + Le16(*header, 14), readable);
    const auto raw = ReadRva(at + 16, count * 8);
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
  if (!type) FailResource(TResourceError::ResourceTypeNotFound);

  std::optional<TResEntry> name;
  for (const TResEntry& e : entries(type->Target())) {
    // A name entry must lead to a language directory; one pointing straight at data is passed
    // over.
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
  if (!name) FailResource(TResourceError::ResourceTypeNotFound);

  std::optional<TResEntry> language;
  int rank = 3;
  for (const TResEntry& e : entries(name->Target())) {
    if (e.IsDirectory()) continue;
    // Language 0 (neutral) ranks first, then 0x409 (US English), then the rest. The strict
    // comparison keeps the earliest of equals: 0x407, 0x409, 0x40C gives 0x409.
    const int r = e.NamedByString() ? 2 : e.Name == 0 ? 0 : e.Name == 0x409 ? 1 : 2;
    if (r < rank) {
      rank = r;
      language = e;
    }
  }
  if (!language) FailResource(TResourceError::ResourceTypeNotFound);

  const auto entry = ReadRva(quint64(FRsrc) + language->Target(), 16);
  if (!entry) FailResource(TResourceError::InvalidData);
  peimage::TFileSpan where;
  // The data's address is relative to the image, unlike the directory offsets, so FRsrc is not
  // added.
  if (FImage.MapRva(Le32(*entry, 0), where) != peimage::TStatus::Ok) FailResource(TResourceError::InvalidData);
  return {where.Offset, Le32(*entry, 4), where.Readable};
}

QByteArray TModuleResources::Read(const TResourceData& Data, quint64 MaxSize) const
{
  // A resource above MaxSize is cut, not refused: size 100 with a limit of 40 returns 40 bytes and
  // needs only those to be readable. A caller that cannot use a partial resource must check Size
  // first.
  const quint64 length = qMin(Data.Size, MaxSize);
  if (length > Data.Readable) FailResource(TResourceError::InvalidData);
  const auto bytes = FFile.Read(Data.Offset, length);
  if (!bytes) FailResource(TResourceError::InvalidData);
  return *bytes;
}
