#include "classify/pedetails.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

inline std::uint16_t U16(const unsigned char* p) noexcept
{
  return std::uint16_t(p[0] | (p[1] << 8));
}

inline std::uint32_t U32(const unsigned char* p) noexcept
{
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

// Layout of the headers (offsets from the start of each structure).
constexpr std::size_t kMzHeaderSize = 64;
constexpr std::size_t kHeadRead = 512;
constexpr std::size_t kLfanew = 60;
constexpr std::size_t kSignatureSize = 4;
constexpr std::size_t kCoffSize = 20;
constexpr std::size_t kCoffMachine = 0;
constexpr std::size_t kCoffNumberOfSections = 2;
constexpr std::size_t kCoffSizeOfOptionalHeader = 16;
// The optional header is read up to the end of 16 data directories of PE32+.
constexpr std::size_t kOptionalMax = 240;
constexpr std::size_t kSubsystem = 68;  // the same in PE32 and PE32+
constexpr std::size_t kRvaCount32 = 92, kDirs32 = 96;
constexpr std::size_t kRvaCount64 = 108, kDirs64 = 112;
constexpr std::size_t kDirSize = 8;
constexpr std::uint32_t kMaxDirs = 16;
constexpr std::uint32_t kClrDir = 14;
constexpr std::size_t kSectionSize = 40;
constexpr std::size_t kSecVirtualSize = 8, kSecVirtualAddress = 12, kSecRawSize = 16, kSecRawPointer = 20;
// The CLR runtime header up to and including its Flags field.
constexpr std::size_t kClrRead = 20;
constexpr std::size_t kClrFlags = 16;

struct TReader {
  TPeReadFn Read;
  void* Context;
  std::uint64_t Size;

  // Reads exactly Count bytes at Offset inside the image.
  bool Exact(unsigned char* Buf, std::size_t Count, std::uint64_t Offset) const noexcept
  {
    if (Offset > Size || Count > Size - Offset) return false;
    return Read(Context, Buf, Count, Offset) == static_cast<long long>(Count);
  }
};

TPeDetails Read(const TReader& R) noexcept
{
  const TPeDetails empty;
  // One read of the file's start usually holds the PE headers as well.
  unsigned char head[kHeadRead];
  const std::size_t headSize = std::size_t(std::min<std::uint64_t>(sizeof head, R.Size));
  if (headSize < kMzHeaderSize || !R.Exact(head, headSize, 0) || head[0] != 'M' || head[1] != 'Z') return empty;
  const std::uint64_t nt = U32(head + kLfanew);

  unsigned char more[kSignatureSize + kCoffSize + kOptionalMax];
  if (nt > R.Size || R.Size - nt < kSignatureSize + kCoffSize) return empty;
  const std::size_t avail = std::size_t(std::min<std::uint64_t>(sizeof more, R.Size - nt));
  const unsigned char* h = more;
  if (nt + avail <= headSize) h = head + nt;
  else if (!R.Exact(more, avail, nt)) return empty;
  if (h[0] != 'P' || h[1] != 'E' || h[2] != 0 || h[3] != 0) return empty;

  const unsigned char* coff = h + kSignatureSize;
  const std::size_t optSize = U16(coff + kCoffSizeOfOptionalHeader);
  const std::uint64_t optStart = nt + kSignatureSize + kCoffSize;
  if (optSize < 2 || optStart + optSize > R.Size) return empty;
  const unsigned char* opt = coff + kCoffSize;
  const std::size_t optHave = std::min(optSize, avail - kSignatureSize - kCoffSize);

  // The section table follows the optional header; the loader takes at most 96 entries.
  const std::uint32_t sections = U16(coff + kCoffNumberOfSections);
  const std::uint64_t sectionTable = optStart + optSize;
  if (sections > std::uint32_t(MaxPeSections) || sectionTable + sections * kSectionSize > R.Size) return empty;

  TPeDetails d;
  d.Machine = U16(coff + kCoffMachine);
  std::size_t rvaCountAt, dirsAt;
  switch (U16(opt)) {
    case 0x10B: rvaCountAt = kRvaCount32; dirsAt = kDirs32; break;
    case 0x20B: rvaCountAt = kRvaCount64; dirsAt = kDirs64; break;
    case 0x107:  // a ROM image: no subsystem and no data directories
      d.Valid = true;
      return d;
    default: return empty;
  }
  if (optHave < kSubsystem + 2) return empty;
  d.HaveSubsystem = true;
  d.Subsystem = U16(opt + kSubsystem);
  d.Valid = true;
  if (optHave < rvaCountAt + 4) return d;  // no data directories: a native image

  // The declared directories must fit in the optional header.
  const std::uint32_t declared = U32(opt + rvaCountAt);
  const std::uint32_t dirs = std::min(declared, kMaxDirs);
  if (dirsAt + dirs * kDirSize > optHave) return empty;
  if (dirs <= kClrDir) return d;
  const unsigned char* clrDir = opt + dirsAt + kClrDir * kDirSize;
  const std::uint32_t clrRva = U32(clrDir), clrSize = U32(clrDir + 4);
  if (clrRva == 0) return d;  // no runtime header: a native image
  if (clrSize < kClrRead || sections == 0) return empty;

  // Find the section that holds the runtime header in the file.
  unsigned char table[MaxPeSections * kSectionSize];
  if (!R.Exact(table, sections * kSectionSize, sectionTable)) return empty;
  for (std::uint32_t i = 0; i < sections; ++i) {
    const unsigned char* s = table + i * kSectionSize;
    const std::uint32_t va = U32(s + kSecVirtualAddress), rawSize = U32(s + kSecRawSize);
    const std::uint32_t span = U32(s + kSecVirtualSize) ? U32(s + kSecVirtualSize) : rawSize;
    if (clrRva < va || clrRva - va >= span) continue;
    const std::uint64_t inSection = clrRva - va;
    if (inSection + kClrRead > rawSize) return empty;  // not backed by the file
    unsigned char clr[kClrRead];
    if (!R.Exact(clr, sizeof clr, std::uint64_t(U32(s + kSecRawPointer)) + inSection)) return empty;
    d.HaveClr = true;
    d.ClrFlags = U32(clr + kClrFlags);
    return d;
  }
  return empty;  // the directory points at no section
}

long long FdRead(void* Context, unsigned char* Buf, std::size_t Count, std::uint64_t Offset)
{
  const int fd = *static_cast<const int*>(Context);
  std::size_t done = 0;
  while (done < Count) {
    const ssize_t r = ::pread(fd, Buf + done, Count - done, off_t(Offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += std::size_t(r);
  }
  return static_cast<long long>(done);
}

struct TBuffer {
  const unsigned char* Data;
  std::size_t Size;
};

long long BufferRead(void* Context, unsigned char* Buf, std::size_t Count, std::uint64_t Offset)
{
  const auto* b = static_cast<const TBuffer*>(Context);
  if (Offset >= b->Size) return 0;
  const std::size_t n = std::min<std::uint64_t>(Count, b->Size - Offset);
  std::memcpy(Buf, b->Data + Offset, n);
  return static_cast<long long>(n);
}

}  // namespace

TPeDetails ReadPeDetails(TPeReadFn ReadFn, void* Context, std::uint64_t Size) noexcept
{
  return Read(TReader{ReadFn, Context, Size});
}

TPeDetails ReadPeDetailsFd(int Fd, std::uint64_t Size) noexcept
{
  return ReadPeDetails(FdRead, &Fd, Size);
}

TPeDetails ReadPeDetailsBuffer(const unsigned char* Data, std::size_t Size) noexcept
{
  TBuffer b{Data, Data ? Size : 0};
  return ReadPeDetails(BufferRead, &b, b.Size);
}

QString MachineName(const TPeDetails& Details)
{
  if (!Details.Valid) return QString();
  switch (Details.Machine) {
    case 0x014C: return QStringLiteral("x86");
    case 0x8664: return QStringLiteral("x64");
    case 0xAA64: return QStringLiteral("arm64");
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
  constexpr std::uint32_t IlOnly = 0x1, Requires32Bit = 0x2, Prefers32Bit = 0x20000;
  const std::uint32_t f = Details.ClrFlags;
  // Mixed-mode code runs only on the CPU of its native part.
  if (!(f & IlOnly)) return MachineName(Details);
  if (f & Requires32Bit) return (f & Prefers32Bit) ? QStringLiteral("anycpu-32bit-preferred") : QStringLiteral("x86");
  // IL-only code is CPU-neutral when the image is marked x86; an IL-only
  // image marked for another CPU (built for x64 or ARM64 alone) loads only there.
  if (Details.Machine != 0x014C) return MachineName(Details);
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
