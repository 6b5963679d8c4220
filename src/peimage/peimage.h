#pragma once
// The one parse of an image's MZ and PE headers and the one map of its
// addresses (RVAs) to file offsets. Everything is read through a TByteSource
// and bounded by its size; results carry a status and nothing throws.
//
// The classifier reads only the DOS header and the start of the new header
// (ParseDosHeader, ParseNewHeader); the details reader, the resource walk and
// later readers parse the whole headers once (TPeImage::Parse).

#include "peimage/bytesource.h"
#include "peimage/lereader.h"
#include "peimage/pelayout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace peimage {

// ---------------------------------------------------------------------------
// The DOS header.

struct TDosHeader {
  std::uint16_t e_cblp = 0, e_cp = 0, e_lfarlc = 0;
  std::uint32_t e_lfanew = 0;

  // The length the page counts declare, in bytes; below zero when e_cp is 0.
  std::int32_t DeclaredLength() const noexcept { return (std::int32_t(e_cp) - 1) * 512 + std::int32_t(e_cblp); }
  // Whether the declared length holds together: no longer than the file and
  // not shorter than the relocation table's offset. The loader of PE images
  // ignores both checks.
  bool DeclaredLengthConsistent(std::uint64_t FileSize) const noexcept
  {
    const std::int32_t d = DeclaredLength();
    return (d < 0 || std::uint64_t(d) <= FileSize) && d >= std::int32_t(e_lfarlc);
  }
};

// Parses the 64 bytes of a DOS header; NotMz when they are fewer or lack "MZ".
TStatus ParseDosHeader(TLeReader Bytes, TDosHeader& Out) noexcept;

// ---------------------------------------------------------------------------
// The start of the new header: its signature and, for PE, the COFF header
// and the optional header's magic (26 bytes in all).

constexpr std::size_t NewHeaderStartSize = layout::NewHeader::SignatureSize + layout::CoffHeader::Size + 2;

struct TCoffHeader {
  std::uint16_t Machine = 0;
  std::uint16_t NumberOfSections = 0;
  std::uint32_t TimeDateStamp = 0;
  std::uint32_t PointerToSymbolTable = 0;
  std::uint32_t NumberOfSymbols = 0;
  std::uint16_t SizeOfOptionalHeader = 0;
  std::uint16_t Characteristics = 0;

  bool IsDll() const noexcept { return (Characteristics & layout::CoffHeader::FileDll) != 0; }
};

// Reads "PE\0\0" and the COFF header from the bytes at e_lfanew (at least 24
// of them), and the optional header's magic when 26 are there (else 0).
// NotPe without the signature, Truncated when the COFF header is cut short.
TStatus ParsePeStart(TLeReader Bytes, TCoffHeader& Coff, std::uint16_t& Magic) noexcept;

// ---------------------------------------------------------------------------
// The whole headers.

// Data directory entries by index.
enum class TDirectory : unsigned {
  Export = 0,
  Import = 1,
  Resource = 2,
  Exception = 3,
  Security = 4,  // the certificate table: its address is a file offset
  BaseReloc = 5,
  Debug = 6,
  Architecture = 7,
  GlobalPtr = 8,
  Tls = 9,
  LoadConfig = 10,
  BoundImport = 11,
  Iat = 12,
  DelayImport = 13,
  Clr = 14,
};

struct TDataDirectory {
  std::uint32_t VirtualAddress = 0;
  std::uint32_t Size = 0;
};

struct TSection {
  char Name[8] = {};  // NUL-padded, not NUL-terminated when 8 long
  std::uint32_t VirtualSize = 0;
  std::uint32_t VirtualAddress = 0;
  std::uint32_t SizeOfRawData = 0;
  std::uint32_t PointerToRawData = 0;
  std::uint32_t Characteristics = 0;
};

// Where an address's data lies in the file.
struct TFileSpan {
  std::uint64_t Offset = 0;    // file offset
  std::uint64_t Readable = 0;  // bytes from Offset backed by the file (in its section, or the header region)
};

// The certificate table's data-directory entry. Its address is a file
// offset, not an RVA: the table is not mapped by the loader.
struct TCertificateTable {
  bool HaveEntry = false;       // the optional header holds the entry
  std::uint64_t EntryOffset = 0;  // file offset of the 8-byte entry
  std::uint32_t FileOffset = 0;   // where the table starts in the file; 0: no table
  std::uint32_t Size = 0;
};

// The load configuration directory, as far as the image holds it.
struct TLoadConfig {
  bool Present = false;              // the directory is there and its size field readable
  std::uint64_t Offset = 0;          // file offset of the structure
  std::uint32_t Size = 0;            // the structure's own size field
  std::uint64_t Readable = 0;        // bytes of it the file holds
  bool HaveChpeMetadataPointer = false;  // the structure is long enough to hold the field, and the file does
  std::uint64_t ChpeMetadataPointer = 0; // a virtual address (image base included); 0 for non-hybrid images
};

// The parse's limits.
struct TParseLimits {
  // Section tables declaring more entries are refused (BadHeader). The
  // format allows 65535; the loader of old systems took 96.
  std::uint32_t MaxSections = 65535;
};

class TPeImage {
public:
  // The most sections held without allocating.
  static constexpr std::size_t InlineSections = 96;

  // Parses the headers of the image behind Source, which must outlive this
  // object. Ok: the DOS header, the PE signature, the COFF header, an optional
  // header of a known magic that fits the file (PE32 and PE32+ at least up
  // to its Subsystem field) and the whole section table inside the file.
  // Otherwise NotMz, NotPe, BadHeader, ReadError (errno in Source.LastError())
  // or Truncated (the file shrank under the read).
  TStatus Parse(const TByteSource& Source, TParseLimits Limits = {}) noexcept;

  const TByteSource& Source() const noexcept { return FSource; }
  const TDosHeader& Dos() const noexcept { return FDos; }
  const TCoffHeader& Coff() const noexcept { return FCoff; }

  std::uint64_t NtHeadersOffset() const noexcept { return FDos.e_lfanew; }  // the "PE\0\0" signature
  std::uint64_t OptionalHeaderOffset() const noexcept { return FOptionalOffset; }
  std::uint16_t Magic() const noexcept { return FMagic; }
  bool IsPe64() const noexcept { return FMagic == layout::OptionalHeader::MagicPe64; }
  bool IsRom() const noexcept { return FMagic == layout::OptionalHeader::MagicRom; }

  // Optional-header fields; 0 for ROM images, which have none of them.
  std::uint32_t AddressOfEntryPoint() const noexcept { return FEntryPoint; }
  std::uint64_t ImageBase() const noexcept { return FImageBase; }
  std::uint32_t SectionAlignment() const noexcept { return FSectionAlignment; }
  std::uint32_t FileAlignment() const noexcept { return FFileAlignment; }
  std::uint32_t SizeOfImage() const noexcept { return FSizeOfImage; }
  std::uint32_t SizeOfHeaders() const noexcept { return FSizeOfHeaders; }
  std::uint32_t CheckSum() const noexcept { return FCheckSum; }
  bool HaveSubsystem() const noexcept { return !IsRom(); }
  std::uint16_t Subsystem() const noexcept { return FSubsystem; }
  std::uint16_t DllCharacteristics() const noexcept { return FDllCharacteristics; }
  // File offset of the optional header's CheckSum field (4 bytes); 0 for ROM images.
  std::uint64_t CheckSumOffset() const noexcept { return IsRom() ? 0 : FOptionalOffset + layout::OptionalHeader::CheckSum; }

  // Data directories. HaveDirectoryCount: the optional header holds its
  // NumberOfRvaAndSizes field. DirectoriesFit: every declared entry (at most
  // 16) lies inside the optional header. DirectoryCount: the entries that are
  // both declared and inside it.
  bool HaveDirectoryCount() const noexcept { return FHaveDirectoryCount; }
  std::uint32_t DeclaredDirectoryCount() const noexcept { return FDeclaredDirectories; }
  bool DirectoriesFit() const noexcept { return FDirectoriesFit; }
  std::uint32_t DirectoryCount() const noexcept { return FDirectoryCount; }
  std::uint64_t DirectoriesOffset() const noexcept { return FDirectoriesOffset; }
  // The entry; zero when the image does not hold it.
  TDataDirectory Directory(TDirectory Which) const noexcept;
  bool HasDirectory(TDirectory Which) const noexcept { return unsigned(Which) < FDirectoryCount; }
  // File offset of the entry (8 bytes), when HasDirectory.
  std::uint64_t DirectoryEntryOffset(TDirectory Which) const noexcept
  {
    return FDirectoriesOffset + std::uint64_t(Which) * layout::DataDirectory::EntrySize;
  }

  // The certificate table's entry and value.
  TCertificateTable CertificateTable() const noexcept
  {
    if (!HasDirectory(TDirectory::Security)) return {};
    const TDataDirectory d = Directory(TDirectory::Security);
    return {true, DirectoryEntryOffset(TDirectory::Security), d.VirtualAddress, d.Size};
  }

  // The section table.
  std::uint64_t SectionTableOffset() const noexcept { return FSectionTableOffset; }
  std::size_t SectionCount() const noexcept { return FSectionCount; }
  const TSection& Section(std::size_t Index) const noexcept
  {
    return Index < InlineSections ? FInline[Index] : FMore[Index - InlineSections];
  }

  // The file data behind an RVA: in the section whose span (the larger of
  // its virtual and raw sizes) holds it, as far as the section's raw data and
  // the file go; else, below SizeOfHeaders, the same offset in the header
  // region. NotMapped when neither backs it with file data.
  TStatus MapRva(std::uint64_t Rva, TFileSpan& Out) const noexcept;
  // Exactly Count bytes at Rva, all backed by the file: Ok, NotMapped,
  // OutOfRange (fewer readable), ReadError or Truncated.
  TStatus ReadRva(std::uint64_t Rva, void* Buf, std::size_t Count) const noexcept;

  // The load configuration and its CHPE metadata pointer. A directory too
  // short for a field, or not backed by the file, just leaves it out; only a
  // failed read is an error.
  TStatus ReadLoadConfig(TLoadConfig& Out) const noexcept;

private:
  TStatus ParseOptional(TLeReader Opt) noexcept;
  TStatus ParseSections(const unsigned char* Head, std::size_t HeadSize, TParseLimits Limits) noexcept;

  TByteSource FSource;
  TDosHeader FDos;
  TCoffHeader FCoff;
  std::uint16_t FMagic = 0;
  std::uint64_t FOptionalOffset = 0;
  std::uint32_t FEntryPoint = 0;
  std::uint64_t FImageBase = 0;
  std::uint32_t FSectionAlignment = 0, FFileAlignment = 0, FSizeOfImage = 0, FSizeOfHeaders = 0, FCheckSum = 0;
  std::uint16_t FSubsystem = 0, FDllCharacteristics = 0;
  bool FHaveDirectoryCount = false, FDirectoriesFit = false;
  std::uint32_t FDeclaredDirectories = 0, FDirectoryCount = 0;
  std::uint64_t FDirectoriesOffset = 0;
  std::array<TDataDirectory, layout::DataDirectory::MaxEntries> FDirectories{};
  std::uint64_t FSectionTableOffset = 0;
  std::size_t FSectionCount = 0;
  std::array<TSection, InlineSections> FInline{};
  std::vector<TSection> FMore;  // sections past the inline ones (rare)
};

}  // namespace peimage
