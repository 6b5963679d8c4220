/*
 * Parses the MZ and PE headers of an image into a TPeImage and maps its RVAs to file offsets.
 * Parse reads the start of the file once and takes later headers from that buffer when they lie
 * inside it, otherwise it reads them separately. It passes the optional header to ParseOptional
 * and then the section table to ParseSections. MapRva relies on the sections and header size these
 * two leave behind, and ReadRva and ReadLoadConfig build on MapRva.
 */
#include "peimage/peimage.h"

#include <algorithm>
#include <cstring>

namespace peimage {

namespace {

// One read of the file's start usually holds every header and the section table.
constexpr std::size_t HeadRead = 4096;
// The optional header is read up to the end of 16 data directories of PE32+.
constexpr std::size_t OptionalMax = layout::OptionalHeader64::DataDirectories +
                                    layout::DataDirectory::MaxEntries * layout::DataDirectory::EntrySize;
constexpr std::size_t PeFixed = layout::NewHeader::SignatureSize + layout::CoffHeader::Size;
// The optional header of PE32 and PE32+ must reach past its Subsystem field.
constexpr std::size_t OptionalMin = layout::OptionalHeader::Subsystem + 2;

// R must hold a whole section entry, because the name is copied without a bounds check.
void ReadSection(TLeReader R, TSection& S) noexcept
{
  std::memcpy(S.Name, R.Data() + layout::SectionHeader::Name, sizeof S.Name);
  S.VirtualSize = R.U32(layout::SectionHeader::VirtualSize);
  S.VirtualAddress = R.U32(layout::SectionHeader::VirtualAddress);
  S.SizeOfRawData = R.U32(layout::SectionHeader::SizeOfRawData);
  S.PointerToRawData = R.U32(layout::SectionHeader::PointerToRawData);
  S.Characteristics = R.U32(layout::SectionHeader::Characteristics);
}

}  // namespace

TStatus ParseDosHeader(TLeReader Bytes, TDosHeader& Out) noexcept
{
  using L = layout::DosHeader;
  // Once the full size is known to be there, the field reads below cannot fail, so the reader's
  // Ok() need not be asked.
  if (!Bytes.Has(0, L::Size) || Bytes.U8(L::e_magic) != 'M' || Bytes.U8(L::e_magic + 1) != 'Z') return TStatus::NotMz;
  Out.e_cblp = Bytes.U16(L::e_cblp);
  Out.e_cp = Bytes.U16(L::e_cp);
  Out.e_lfarlc = Bytes.U16(L::e_lfarlc);
  Out.e_lfanew = Bytes.U32(L::e_lfanew);
  return TStatus::Ok;
}

TStatus ParsePeStart(TLeReader Bytes, TCoffHeader& Coff, std::uint16_t& Magic) noexcept
{
  // The signature is tested before the length of the COFF header, so that only bytes that do start
  // a PE header can be reported as Truncated.
  if (!Bytes.Has(0, layout::NewHeader::SignatureSize) || Bytes.U8(0) != 'P' || Bytes.U8(1) != 'E' ||
      Bytes.U8(2) != 0 || Bytes.U8(3) != 0)
    return TStatus::NotPe;
  if (!Bytes.Has(0, PeFixed)) return TStatus::Truncated;
  using L = layout::CoffHeader;
  const TLeReader c = Bytes.From(layout::NewHeader::SignatureSize);
  Coff.Machine = c.U16(L::Machine);
  Coff.NumberOfSections = c.U16(L::NumberOfSections);
  Coff.TimeDateStamp = c.U32(L::TimeDateStamp);
  Coff.PointerToSymbolTable = c.U32(L::PointerToSymbolTable);
  Coff.NumberOfSymbols = c.U32(L::NumberOfSymbols);
  Coff.SizeOfOptionalHeader = c.U16(L::SizeOfOptionalHeader);
  Coff.Characteristics = c.U16(L::Characteristics);
  // A missing magic is no error here: a caller with just the signature and COFF header still gets
  // the COFF fields.
  Magic = Bytes.Has(PeFixed, 2) ? Bytes.U16(PeFixed) : 0;
  return TStatus::Ok;
}

// The steps follow the file, as each one locates the next: e_lfanew gives the signature, and
// SizeOfOptionalHeader gives the section table. After a failure the fields parsed so far keep
// their values, but FSectionCount is still 0.
TStatus TPeImage::Parse(const TByteSource& Source, TParseLimits Limits) noexcept
{
  // Every field back to its start; the section entries are overwritten as they are read.
  FSource = Source;
  FDos = {};
  FCoff = {};
  FMagic = 0;
  FOptionalOffset = 0;
  FEntryPoint = 0;
  FImageBase = 0;
  FSectionAlignment = FFileAlignment = FSizeOfImage = FSizeOfHeaders = FCheckSum = 0;
  FSubsystem = FDllCharacteristics = 0;
  FHaveDirectoryCount = FDirectoriesFit = false;
  FDeclaredDirectories = FDirectoryCount = 0;
  FDirectoriesOffset = 0;
  FDirectories = {};
  FSectionTableOffset = 0;
  FSectionCount = 0;
  FMore.clear();
  const std::uint64_t size = FSource.Size();

  unsigned char head[HeadRead];
  const std::size_t headSize = std::size_t(std::min<std::uint64_t>(sizeof head, size));
  if (headSize < layout::DosHeader::Size) return TStatus::NotMz;
  if (const TStatus s = FSource.Read(0, head, headSize); s != TStatus::Ok) return s;
  if (const TStatus s = ParseDosHeader(TLeReader(head, headSize), FDos); s != TStatus::Ok) return s;

  // The signature, the COFF header and the optional header up to its 16th directory.
  const std::uint64_t nt = FDos.e_lfanew;
  // An e_lfanew too near the end counts as no PE header at all: 1000 in a file of 1010 bytes gives
  // NotPe, not Truncated. It also guarantees that avail is at least PeFixed, so avail - PeFixed
  // below cannot wrap.
  if (!FSource.Contains(nt, PeFixed)) return TStatus::NotPe;
  unsigned char more[PeFixed + OptionalMax];
  const std::size_t avail = std::size_t(std::min<std::uint64_t>(sizeof more, size - nt));
  const unsigned char* h = more;
  // The first read is reused only when it holds the whole window; a window that crosses its end is
  // read again in full.
  if (nt + avail <= headSize) h = head + nt;
  else if (const TStatus s = FSource.Read(nt, more, avail); s != TStatus::Ok) return s;
  if (const TStatus s = ParsePeStart(TLeReader(h, avail), FCoff, FMagic); s != TStatus::Ok) return s;

  const std::size_t optSize = FCoff.SizeOfOptionalHeader;
  FOptionalOffset = nt + PeFixed;
  // Two bytes are the least that hold the magic. The declared size must fit the file because the
  // section table starts right after it.
  if (optSize < 2 || !FSource.Contains(FOptionalOffset, optSize)) return TStatus::BadHeader;
  if (FMagic != layout::OptionalHeader::MagicPe32 && FMagic != layout::OptionalHeader::MagicPe64 &&
      FMagic != layout::OptionalHeader::MagicRom)
    return TStatus::BadHeader;
  // The reader ends at the declared size even if more bytes were read, so bytes of the section
  // table behind a short optional header are not taken for its fields.
  if (const TStatus s = ParseOptional(TLeReader(h + PeFixed, std::min(optSize, avail - PeFixed)));
      s != TStatus::Ok)
    return s;
  return ParseSections(head, headSize, Limits);
}

TStatus TPeImage::ParseOptional(TLeReader Opt) noexcept
{
  if (IsRom()) return TStatus::Ok;  // no subsystem and no data directories
  if (!Opt.Has(0, OptionalMin)) return TStatus::BadHeader;
  using L = layout::OptionalHeader;
  FEntryPoint = Opt.U32(L::AddressOfEntryPoint);
  // The image base is 8 bytes wide in PE32+ and 4 in PE32, at different offsets.
  FImageBase = IsPe64() ? Opt.U64(layout::OptionalHeader64::ImageBase) : Opt.U32(layout::OptionalHeader32::ImageBase);
  FSectionAlignment = Opt.U32(L::SectionAlignment);
  FFileAlignment = Opt.U32(L::FileAlignment);
  FSizeOfImage = Opt.U32(L::SizeOfImage);
  FSizeOfHeaders = Opt.U32(L::SizeOfHeaders);
  FCheckSum = Opt.U32(L::CheckSum);
  FSubsystem = Opt.U16(L::Subsystem);
  // The minimum length reaches only to the end of Subsystem, so this next field may be cut off and
  // is tested by itself.
  FDllCharacteristics = Opt.Has(L::DllCharacteristics, 2) ? Opt.U16(L::DllCharacteristics) : 0;

  const std::size_t countAt =
      IsPe64() ? layout::OptionalHeader64::NumberOfRvaAndSizes : layout::OptionalHeader32::NumberOfRvaAndSizes;
  const std::size_t dirsAt =
      IsPe64() ? layout::OptionalHeader64::DataDirectories : layout::OptionalHeader32::DataDirectories;
  FDirectoriesOffset = FOptionalOffset + dirsAt;
  if (!Opt.Has(countAt, 4)) return TStatus::Ok;  // no data directories
  FHaveDirectoryCount = true;
  FDeclaredDirectories = Opt.U32(countAt);
  // The declared count comes from the file and can be any 32-bit value; the cap keeps the index
  // below inside FDirectories.
  const std::uint32_t dirs = std::min(FDeclaredDirectories, layout::DataDirectory::MaxEntries);
  constexpr std::size_t entry = layout::DataDirectory::EntrySize;
  FDirectoriesFit = Opt.Has(dirsAt, dirs * entry);
  // Stops at the first entry that is not wholly inside the header. With 16 declared and room for
  // 10, FDirectoryCount ends at 10 and FDirectoriesFit is false.
  while (FDirectoryCount < dirs && Opt.Has(dirsAt + FDirectoryCount * entry, entry)) {
    const std::size_t at = dirsAt + FDirectoryCount * entry;
    FDirectories[FDirectoryCount] = {Opt.U32(at + layout::DataDirectory::VirtualAddress),
                                     Opt.U32(at + layout::DataDirectory::Size)};
    ++FDirectoryCount;
  }
  return TStatus::Ok;
}

TStatus TPeImage::ParseSections(const unsigned char* Head, std::size_t HeadSize, TParseLimits Limits) noexcept
{
  constexpr std::size_t entry = layout::SectionHeader::Size;
  const std::uint32_t count = FCoff.NumberOfSections;
  FSectionTableOffset = FOptionalOffset + FCoff.SizeOfOptionalHeader;
  // Checked before anything is allocated, so that the count cannot ask for more entries than the
  // limit or the file allows.
  if (count > Limits.MaxSections || !FSource.Contains(FSectionTableOffset, std::uint64_t(count) * entry))
    return TStatus::BadHeader;
  if (count > InlineSections) {
    // The method is noexcept, so an exception from the allocation would end the program; it
    // becomes a status instead.
    try {
      FMore.resize(count - InlineSections);
    } catch (...) {
      return TStatus::BadHeader;
    }
  }

  unsigned char chunk[InlineSections * entry];
  std::uint32_t done = 0;
  // Works in batches of at most InlineSections entries, which is what the stack buffer holds: 200
  // sections are read as 96, 96 and 8.
  while (done < count) {
    const std::uint32_t n = std::min<std::uint32_t>(count - done, InlineSections);
    const std::uint64_t at = FSectionTableOffset + std::uint64_t(done) * entry;
    const unsigned char* table = chunk;
    if (at + n * entry <= HeadSize) table = Head + at;
    else if (const TStatus s = FSource.Read(at, chunk, n * entry); s != TStatus::Ok) return s;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::size_t index = done + i;
      // The first 96 sections go to FInline and the rest to FMore, so index 100 is FMore[4].
      // Section() splits the index the same way.
      TSection& s = index < InlineSections ? FInline[index] : FMore[index - InlineSections];
      ReadSection(TLeReader(table + i * entry, entry), s);
    }
    done += n;
  }
  // Set only when every entry has been read, so a failed read never exposes a partly filled table.
  FSectionCount = count;
  return TStatus::Ok;
}

TDataDirectory TPeImage::Directory(TDirectory Which) const noexcept
{
  return HasDirectory(Which) ? FDirectories[unsigned(Which)] : TDataDirectory{};
}

// Sections are searched in table order and the first whose span holds the address decides, even
// when it has no file data there. Take a section at 0x1000 with virtual size 0x300, raw size 0x200
// and raw pointer 0x400. Address 0x1100 maps to offset 0x500 with 0x100 bytes readable, if the
// file is that long; 0x1250 is NotMapped.
TStatus TPeImage::MapRva(std::uint64_t Rva, TFileSpan& Out) const noexcept
{
  const std::uint64_t size = FSource.Size();
  for (std::size_t i = 0; i < FSectionCount; ++i) {
    const TSection& s = Section(i);
    if (Rva < s.VirtualAddress) continue;
    const std::uint64_t delta = Rva - s.VirtualAddress;
    if (delta >= std::max(s.VirtualSize, s.SizeOfRawData)) continue;
    if (delta >= s.SizeOfRawData) return TStatus::NotMapped;  // zero-filled, not in the file
    const std::uint64_t offset = std::uint64_t(s.PointerToRawData) + delta;
    if (offset >= size) return TStatus::NotMapped;
    // Readable ends with the raw data or with the file, whichever comes first; both differences
    // are above zero after the tests before.
    Out = {offset, std::min<std::uint64_t>(s.SizeOfRawData - delta, size - offset)};
    return TStatus::Ok;
  }
  // The loader maps the headers at the image's start.
  if (Rva < FSizeOfHeaders && Rva < size) {
    // In the header region the file offset equals the RVA.
    Out = {Rva, std::min<std::uint64_t>(FSizeOfHeaders - Rva, size - Rva)};
    return TStatus::Ok;
  }
  return TStatus::NotMapped;
}

TStatus TPeImage::ReadRva(std::uint64_t Rva, void* Buf, std::size_t Count) const noexcept
{
  TFileSpan span;
  if (const TStatus s = MapRva(Rva, span); s != TStatus::Ok) return s;
  // A range that runs past its section is refused, not continued in the next one, since
  // neighbouring addresses need not be neighbours in the file.
  if (span.Readable < Count) return TStatus::OutOfRange;
  return FSource.Read(span.Offset, Buf, Count);
}

TStatus TPeImage::ReadLoadConfig(TLoadConfig& Out) const noexcept
{
  Out = TLoadConfig();
  const TDataDirectory dir = Directory(TDirectory::LoadConfig);
  TFileSpan span;
  // Four bytes are needed for the structure's size field. A missing or unmapped directory is Ok,
  // with Present left false.
  if (dir.VirtualAddress == 0 || MapRva(dir.VirtualAddress, span) != TStatus::Ok || span.Readable < 4)
    return TStatus::Ok;
  const bool pe64 = IsPe64();
  const std::size_t ptrAt = pe64 ? layout::LoadConfig64::CHPEMetadataPointer : layout::LoadConfig32::CHPEMetadataPointer;
  const std::size_t ptrSize = pe64 ? layout::LoadConfig64::PointerSize : layout::LoadConfig32::PointerSize;
  // Sized for the 64-bit layout, whose pointer lies further in and is wider, so the 32-bit one
  // fits too.
  unsigned char buf[layout::LoadConfig64::CHPEMetadataPointer + layout::LoadConfig64::PointerSize];
  const std::size_t want = std::size_t(std::min<std::uint64_t>(span.Readable, ptrAt + ptrSize));
  if (const TStatus s = FSource.Read(span.Offset, buf, want); s != TStatus::Ok) return s;
  const TLeReader r(buf, want);
  Out.Present = true;
  Out.Offset = span.Offset;
  Out.Readable = span.Readable;
  Out.Size = r.U32(layout::LoadConfig32::Size);
  // Both tests are needed: the structure's own size must cover the pointer, or the bytes there
  // belong to something else, and the file must have supplied them.
  if (Out.Size >= ptrAt + ptrSize && r.Has(ptrAt, ptrSize)) {
    Out.HaveChpeMetadataPointer = true;
    Out.ChpeMetadataPointer = pe64 ? r.U64(ptrAt) : r.U32(ptrAt);
  }
  return TStatus::Ok;
}

}  // namespace peimage
