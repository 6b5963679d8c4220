#include "classify/pedetails.h"

#include "peimage/peimage.h"

#include <utility>

using peimage::TPeImage;
using peimage::TStatus;

namespace {

constexpr std::uint16_t MachineI386 = 0x014C, MachineAmd64 = 0x8664, MachineArm64 = 0xAA64;

// The machines .NET builds ReadyToRun code for.
bool IsReadyToRunMachine(std::uint16_t Machine)
{
  switch (Machine) {
    case MachineI386:
    case MachineAmd64:
    case MachineArm64:
    case 0x01C4:  // ARM Thumb-2
    case 0x6264:  // LoongArch64
    case 0x5064:  // RISC-V 64
      return true;
    default: return false;
  }
}

// The system whose value, XORed into a ReadyToRun image's machine, gives a
// machine .NET builds for.
TPeTargetOs ReadyToRunTarget(std::uint16_t& Machine)
{
  static constexpr std::pair<std::uint16_t, TPeTargetOs> Systems[] = {
      {0x7B79, TPeTargetOs::Linux},   {0x4644, TPeTargetOs::Apple},  {0xADC4, TPeTargetOs::FreeBsd},
      {0x1993, TPeTargetOs::NetBsd}, {0x1992, TPeTargetOs::SunOs},
  };
  if (IsReadyToRunMachine(Machine)) return TPeTargetOs::Windows;
  for (const auto& [value, os] : Systems) {
    if (IsReadyToRunMachine(std::uint16_t(Machine ^ value))) {
      Machine = std::uint16_t(Machine ^ value);
      return os;
    }
  }
  return TPeTargetOs::Windows;
}

// A hybrid image (ARM64EC, ARM64X, x86 CHPE) has a CHPE metadata pointer in
// its load configuration, a virtual address inside the image. A load
// configuration too short for it, or a pointer elsewhere, is no hybrid.
bool IsHybrid(const TPeImage& Image)
{
  peimage::TLoadConfig lc;
  if (Image.ReadLoadConfig(lc) != TStatus::Ok || !lc.HaveChpeMetadataPointer || lc.ChpeMetadataPointer == 0)
    return false;
  const std::uint64_t p = lc.ChpeMetadataPointer;
  return p >= Image.ImageBase() && p - Image.ImageBase() < Image.SizeOfImage();
}

}  // namespace

TPeDetails ReadPeDetails(const peimage::TByteSource& Source) noexcept
{
  const TPeDetails empty;
  TPeImage image;
  if (image.Parse(Source, peimage::TParseLimits{MaxPeSections}) != TStatus::Ok) return empty;

  TPeDetails d;
  d.Machine = image.Coff().Machine;
  d.Valid = true;
  if (image.IsRom()) return d;  // no subsystem and no data directories
  d.HaveSubsystem = true;
  d.Subsystem = image.Subsystem();
  if (!image.HaveDirectoryCount()) return d;  // no data directories: a native image
  // The declared directories must fit in the optional header.
  if (!image.DirectoriesFit()) return empty;

  const peimage::TDataDirectory clr = image.Directory(peimage::TDirectory::Clr);
  if (clr.VirtualAddress != 0) {
    namespace L = peimage::layout;
    if (clr.Size < L::ClrHeader::SizeThroughFlags) return empty;
    unsigned char header[L::ClrHeader::SizeThroughFlags];
    if (image.ReadRva(clr.VirtualAddress, header, sizeof header) != TStatus::Ok) return empty;
    d.HaveClr = true;
    d.ClrFlags = peimage::TLeReader(header, sizeof header).U32(L::ClrHeader::Flags);
    d.TargetOs = ReadyToRunTarget(d.Machine);
  }
  if (d.Machine == MachineI386 || d.Machine == MachineAmd64 || d.Machine == MachineArm64) d.Hybrid = IsHybrid(image);
  return d;
}

TPeDetails ReadPeDetailsFd(int Fd, std::uint64_t Size) noexcept
{
  return ReadPeDetails(peimage::TByteSource::FromFd(Fd, Size));
}

TPeDetails ReadPeDetailsBuffer(const unsigned char* Data, std::size_t Size) noexcept
{
  return ReadPeDetails(peimage::TByteSource::FromMemory(Data, Size));
}

QString MachineName(const TPeDetails& Details)
{
  if (!Details.Valid) return QString();
  switch (Details.Machine) {
    case MachineI386: return Details.Hybrid ? QStringLiteral("x86-chpe") : QStringLiteral("x86");
    case MachineAmd64: return Details.Hybrid ? QStringLiteral("arm64ec") : QStringLiteral("x64");
    case MachineArm64: return Details.Hybrid ? QStringLiteral("arm64x") : QStringLiteral("arm64");
    case 0xA641: return QStringLiteral("arm64ec");
    case 0xA64E: return QStringLiteral("arm64x");
    case 0x01C0:
    case 0x01C4: return QStringLiteral("arm");
    case 0x0200: return QStringLiteral("ia64");
    default: break;
  }
  return QStringLiteral("0x%1").arg(Details.Machine, 4, 16, QLatin1Char('0'));
}

QString SubsystemName(const TPeDetails& Details)
{
  if (!Details.Valid || !Details.HaveSubsystem) return QString();
  switch (Details.Subsystem) {
    case 1: return QStringLiteral("native");
    case 2: return QStringLiteral("gui");
    case 3: return QStringLiteral("console");
    case 5: return QStringLiteral("os2");
    case 7: return QStringLiteral("posix");
    case 9: return QStringLiteral("windows-ce");
    case 10: return QStringLiteral("efi-application");
    case 11: return QStringLiteral("efi-boot-driver");
    case 12: return QStringLiteral("efi-runtime-driver");
    case 13: return QStringLiteral("efi-rom");
    case 14: return QStringLiteral("xbox");
    case 16: return QStringLiteral("boot-application");
    default: break;
  }
  return QString::number(Details.Subsystem);
}

QString DotnetName(const TPeDetails& Details)
{
  if (!Details.Valid || !Details.HaveClr) return QString();
  switch (Details.TargetOs) {
    case TPeTargetOs::Windows: break;
    case TPeTargetOs::Linux: return QStringLiteral("readytorun-linux");
    case TPeTargetOs::Apple: return QStringLiteral("readytorun-macos");
    case TPeTargetOs::FreeBsd: return QStringLiteral("readytorun-freebsd");
    case TPeTargetOs::NetBsd: return QStringLiteral("readytorun-netbsd");
    case TPeTargetOs::SunOs: return QStringLiteral("readytorun-sunos");
  }
  constexpr std::uint32_t IlOnly = 0x1, Requires32Bit = 0x2, Prefers32Bit = 0x20000;
  const std::uint32_t f = Details.ClrFlags;
  // Mixed-mode code runs only on the CPU of its native part.
  if (!(f & IlOnly)) return MachineName(Details);
  if (f & Requires32Bit) return (f & Prefers32Bit) ? QStringLiteral("anycpu-32bit-preferred") : QStringLiteral("x86");
  // IL-only code is CPU-neutral when the image is marked x86; an IL-only
  // image marked for another CPU (built for x64 or ARM64 alone) loads only there.
  if (Details.Machine != MachineI386) return MachineName(Details);
  return QStringLiteral("anycpu");
}

QString PeDetailText(TPeDetail What, const TPeDetails& Details)
{
  switch (What) {
    case TPeDetail::Machine: return MachineName(Details);
    case TPeDetail::Subsystem: return SubsystemName(Details);
    case TPeDetail::Dotnet: return DotnetName(Details);
  }
  return QString();
}
