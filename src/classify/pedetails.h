#pragma once
// Details of a PE image beyond its kind: the CPU it is built for, its
// subsystem and, for a .NET assembly, the CPU its runtime header asks for.
//
// The reader is pure and bounded: it sees the file only through a read
// callback, never reads past the size it is given, reads at most a few
// hundred bytes of headers plus one section table of at most 96 entries, and
// never throws. An image whose headers do not hold together gives empty
// details (Valid false).

#include <QString>

#include <cstddef>
#include <cstdint>

struct TPeDetails {
  bool Valid = false;            // false: nothing below is known
  std::uint16_t Machine = 0;     // COFF Machine field
  bool HaveSubsystem = false;    // false for ROM images, which have no such field
  std::uint16_t Subsystem = 0;   // optional header's Subsystem field
  bool HaveClr = false;          // a CLR runtime header was found in the file
  std::uint32_t ClrFlags = 0;    // its Flags field
};

// Reads Count bytes at Offset into Buf. Returns the number of bytes read
// (short only at the end of the data) or -1 on a read error.
using TPeReadFn = long long (*)(void* Context, unsigned char* Buf, std::size_t Count, std::uint64_t Offset);

// Reads the details of the image of Size bytes behind Read.
TPeDetails ReadPeDetails(TPeReadFn Read, void* Context, std::uint64_t Size) noexcept;
// The same over an open file descriptor (positioned reads; the offset is untouched).
TPeDetails ReadPeDetailsFd(int Fd, std::uint64_t Size) noexcept;
// The same over bytes in memory.
TPeDetails ReadPeDetailsBuffer(const unsigned char* Data, std::size_t Size) noexcept;

// The most sections an image may declare.
constexpr int MaxPeSections = 96;

// Stable lower-case texts; empty when the details do not say.
// "x86", "x64", "arm64", "arm64ec", "arm64x", "arm", "ia64", or "0x" + four hex digits.
QString MachineName(const TPeDetails& Details);
// "native", "gui", "console", "efi-application", ... or the decimal number.
QString SubsystemName(const TPeDetails& Details);
// "anycpu", "anycpu-32bit-preferred", "x86" or a machine name; empty for native images.
QString DotnetName(const TPeDetails& Details);

// The three details shown beside a module's kind, in this order.
enum class TPeDetail { Machine, Subsystem, Dotnet };
// MachineName, SubsystemName or DotnetName of Details.
QString PeDetailText(TPeDetail What, const TPeDetails& Details);
