#pragma once
// Details of a PE image beyond its kind: the CPU it is built for, its
// subsystem and, for a .NET assembly, the CPU its runtime header asks for.
//
// The reader is pure and bounded: it parses the headers once through the
// image reader (peimage/peimage.h), never reads past the size it is given,
// takes a section table of at most 96 entries, allocates nothing and never
// throws. An image whose headers do not hold together gives empty details
// (Valid false).

#include <QString>

#include <cstddef>
#include <cstdint>
#include <tuple>

namespace peimage {
class TByteSource;
}

// The system a ReadyToRun image's native code is built for, when it is not
// Windows: .NET writes the machine XOR the system's value into the COFF header.
enum class TPeTargetOs : std::uint8_t { Windows = 0, Linux, Apple, FreeBsd, NetBsd, SunOs };

struct TPeDetails {
  bool Valid = false;            // false: nothing below is known
  std::uint16_t Machine = 0;     // COFF Machine field (for ReadyToRun code of another system, the decoded one)
  bool HaveSubsystem = false;    // false for ROM images, which have no such field
  std::uint16_t Subsystem = 0;   // optional header's Subsystem field
  bool HaveClr = false;          // a CLR runtime header was found in the file
  std::uint32_t ClrFlags = 0;    // its Flags field
  bool Hybrid = false;           // the load configuration's CHPE metadata pointer is set, inside the image
  TPeTargetOs TargetOs = TPeTargetOs::Windows;

  // The fields that tell two details apart.
  auto Key() const
  {
    return std::tuple(Valid, Machine, HaveSubsystem, Subsystem, HaveClr, ClrFlags, Hybrid, TargetOs);
  }
};

// Reads the details of the image behind Source.
TPeDetails ReadPeDetails(const peimage::TByteSource& Source) noexcept;
// The same over an open file descriptor of Size bytes (positioned reads; the offset is untouched).
TPeDetails ReadPeDetailsFd(int Fd, std::uint64_t Size) noexcept;
// The same over bytes in memory.
TPeDetails ReadPeDetailsBuffer(const unsigned char* Data, std::size_t Size) noexcept;

// The most sections an image may declare.
constexpr int MaxPeSections = 96;

// Stable lower-case texts; empty when the details do not say.
// "x86", "x64", "arm64", "arm64ec", "arm64x", "x86-chpe", "arm", "ia64", or
// "0x" + four hex digits.
QString MachineName(const TPeDetails& Details);
// "native", "gui", "console", "efi-application", ... or the decimal number.
QString SubsystemName(const TPeDetails& Details);
// "anycpu", "anycpu-32bit-preferred", "x86" or a machine name; for
// ReadyToRun code of another system "readytorun-linux", "readytorun-macos",
// "readytorun-freebsd", "readytorun-netbsd" or "readytorun-sunos"; empty
// for native images.
QString DotnetName(const TPeDetails& Details);

// The three details shown beside a module's kind, in this order.
enum class TPeDetail { Machine, Subsystem, Dotnet };
// MachineName, SubsystemName or DotnetName of Details.
QString PeDetailText(TPeDetail What, const TPeDetails& Details);
