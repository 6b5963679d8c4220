#pragma once
// Layouts of the MZ and PE headers: the offset of each field from the start
// of its structure, and the structures' sizes.

#include <cstddef>
#include <cstdint>

namespace peimage::layout {

// IMAGE_DOS_HEADER
struct DosHeader {
  static constexpr std::size_t e_magic = 0;    // "MZ"
  static constexpr std::size_t e_cblp = 2;     // bytes on the last page
  static constexpr std::size_t e_cp = 4;       // pages in the file
  static constexpr std::size_t e_lfarlc = 24;  // relocation table offset
  static constexpr std::size_t e_lfanew = 60;  // offset of the new header
  static constexpr std::size_t Size = 64;
};

// The new header's signature: "PE\0\0", "NE", "LE".
struct NewHeader {
  static constexpr std::size_t Signature = 0;
  static constexpr std::size_t SignatureSize = 4;  // of a PE image
  static constexpr std::size_t NeFlagsHigh = 13;   // high byte of the NE flags word
};

// IMAGE_FILE_HEADER, right after the PE signature
struct CoffHeader {
  static constexpr std::size_t Machine = 0;
  static constexpr std::size_t NumberOfSections = 2;
  static constexpr std::size_t TimeDateStamp = 4;
  static constexpr std::size_t PointerToSymbolTable = 8;
  static constexpr std::size_t NumberOfSymbols = 12;
  static constexpr std::size_t SizeOfOptionalHeader = 16;
  static constexpr std::size_t Characteristics = 18;
  static constexpr std::size_t Size = 20;

  static constexpr std::uint16_t FileDll = 0x2000;  // IMAGE_FILE_DLL
};

// IMAGE_OPTIONAL_HEADER32 (magic 0x10B) and IMAGE_OPTIONAL_HEADER64 (0x20B);
// the fields up to Subsystem lie at the same offsets in both, but ImageBase.
struct OptionalHeader {
  static constexpr std::size_t Magic = 0;
  static constexpr std::size_t AddressOfEntryPoint = 16;
  static constexpr std::size_t SectionAlignment = 32;
  static constexpr std::size_t FileAlignment = 36;
  static constexpr std::size_t SizeOfImage = 56;
  static constexpr std::size_t SizeOfHeaders = 60;
  static constexpr std::size_t CheckSum = 64;
  static constexpr std::size_t Subsystem = 68;
  static constexpr std::size_t DllCharacteristics = 70;

  static constexpr std::uint16_t MagicPe32 = 0x10B;
  static constexpr std::uint16_t MagicPe64 = 0x20B;
  static constexpr std::uint16_t MagicRom = 0x107;
};
struct OptionalHeader32 : OptionalHeader {
  static constexpr std::size_t BaseOfData = 24;
  static constexpr std::size_t ImageBase = 28;  // 4 bytes
  static constexpr std::size_t NumberOfRvaAndSizes = 92;
  static constexpr std::size_t DataDirectories = 96;
};
struct OptionalHeader64 : OptionalHeader {
  static constexpr std::size_t ImageBase = 24;  // 8 bytes
  static constexpr std::size_t NumberOfRvaAndSizes = 108;
  static constexpr std::size_t DataDirectories = 112;
};

// IMAGE_DATA_DIRECTORY
struct DataDirectory {
  static constexpr std::size_t VirtualAddress = 0;  // a file offset for the certificate table
  static constexpr std::size_t Size = 4;
  static constexpr std::size_t EntrySize = 8;
  static constexpr std::uint32_t MaxEntries = 16;
};

// IMAGE_SECTION_HEADER
struct SectionHeader {
  static constexpr std::size_t Name = 0;  // 8 bytes, NUL-padded
  static constexpr std::size_t VirtualSize = 8;
  static constexpr std::size_t VirtualAddress = 12;
  static constexpr std::size_t SizeOfRawData = 16;
  static constexpr std::size_t PointerToRawData = 20;
  static constexpr std::size_t Characteristics = 36;
  static constexpr std::size_t Size = 40;
};

// IMAGE_LOAD_CONFIG_DIRECTORY32 and 64: the first field is the structure's
// own size, which tells which of the later fields it holds.
struct LoadConfig32 {
  static constexpr std::size_t Size = 0;
  static constexpr std::size_t SecurityCookie = 0x3C;        // 4 bytes
  static constexpr std::size_t GuardFlags = 0x58;
  static constexpr std::size_t CHPEMetadataPointer = 0x7C;   // 4 bytes
  static constexpr std::size_t PointerSize = 4;
};
struct LoadConfig64 {
  static constexpr std::size_t Size = 0;
  static constexpr std::size_t SecurityCookie = 0x58;        // 8 bytes
  static constexpr std::size_t GuardFlags = 0x90;
  static constexpr std::size_t CHPEMetadataPointer = 0xC8;   // 8 bytes
  static constexpr std::size_t PointerSize = 8;
};

// IMAGE_COR20_HEADER, the CLR runtime header
struct ClrHeader {
  static constexpr std::size_t cb = 0;
  static constexpr std::size_t Flags = 16;
  static constexpr std::size_t SizeThroughFlags = 20;
};

}  // namespace peimage::layout
