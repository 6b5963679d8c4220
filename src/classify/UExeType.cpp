#include "classify/UExeType.h"

#include "classify/pedetails.h"
#include "platform/fsname.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads up to count bytes at offset. Returns the number of bytes read, which is
// short only at the end of the file, or -1 when the system reports an error.
ssize_t ReadAt(int fd, unsigned char* buf, size_t count, std::int64_t offset) noexcept
{
  size_t done = 0;
  while (done < count) {
    const ssize_t r = ::pread(fd, buf + done, count - done, off_t(offset + std::int64_t(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += size_t(r);
  }
  return ssize_t(done);
}

inline std::uint16_t U16(const unsigned char* p) noexcept
{
  return std::uint16_t(p[0] | (p[1] << 8));
}

inline std::uint32_t U32(const unsigned char* p) noexcept
{
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

// MZ header fields.
constexpr int kMzHeaderSize = 64;
constexpr int kCblp = 2;       // bytes on the last page
constexpr int kCp = 4;         // pages in the file
constexpr int kLfarlc = 24;    // relocation table offset
constexpr int kLfanew = 60;    // offset of the new header

// Bytes read at the new header: the 4-byte PE signature, the 20-byte COFF file
// header and the 2-byte optional-header magic. The NE flags byte and the LE
// signature lie inside this range too.
constexpr int kNewHeaderRead = 4 + 20 + 2;
constexpr int kNeFlagsHigh = 13;          // high byte of the NE flags word
constexpr int kCoffSizeOfOptionalHeader = 4 + 16;
constexpr int kCoffCharacteristics = 4 + 18;
constexpr int kOptionalMagic = 4 + 20;

constexpr std::uint16_t kImageFileDll = 0x2000;

// The kind a PE optional-header magic gives.
TExeKind PeKind(std::uint16_t magic, bool isDll) noexcept
{
  switch (magic) {
    case 0x10B: return isDll ? TExeKind::ekDLL32 : TExeKind::ekEXE32;
    case 0x20B: return isDll ? TExeKind::ekDLL64 : TExeKind::ekEXE64;
    case 0x107: return TExeKind::ekROM;
    default: return TExeKind::ekUnknown;
  }
}

// An MZ header whose page counts declare less than its relocation offset is not
// a DOS program, but the loader of PE images ignores those fields: some linkers
// write a 64-byte DOS image with the relocation table at 0x60. Such a file is a
// PE image only when e_lfanew leads to a complete PE header: the signature, the
// COFF header and a non-empty optional header inside the file with a known
// magic. Anything else is not an executable.
TExeKind PeBehindInconsistentMz(TPeReadFn Read, void* Context, const unsigned char* mz, std::int64_t size) noexcept
{
  const std::int64_t newHeader = U32(mz + kLfanew);
  if (newHeader + kNewHeaderRead > size) return TExeKind::ekUnknown;
  unsigned char nh[kNewHeaderRead];
  const long long n = Read(Context, nh, sizeof nh, std::uint64_t(newHeader));
  if (n < 0) return TExeKind::ekError;
  if (n < kNewHeaderRead) return TExeKind::ekUnknown;
  if (nh[0] != 'P' || nh[1] != 'E' || nh[2] != 0 || nh[3] != 0) return TExeKind::ekUnknown;
  // The optional header starts right after the COFF header and must hold its magic.
  const std::uint16_t sizeOfOptionalHeader = U16(nh + kCoffSizeOfOptionalHeader);
  if (sizeOfOptionalHeader < 2 || newHeader + kOptionalMagic + sizeOfOptionalHeader > size)
    return TExeKind::ekUnknown;
  return PeKind(U16(nh + kOptionalMagic), (U16(nh + kCoffCharacteristics) & kImageFileDll) == kImageFileDll);
}

long long ReadFd(void* Context, unsigned char* Buf, std::size_t Count, std::uint64_t Offset)
{
  return ReadAt(*static_cast<const int*>(Context), Buf, Count, std::int64_t(Offset));
}

}  // namespace

TExeKind GetExeKindFd(int fd, long long fileSize) noexcept
{
  return GetExeKindRead(ReadFd, &fd, fileSize);
}

TExeKind GetExeKindRead(TPeReadFn Read, void* Context, long long fileSize) noexcept
{
  const std::int64_t size = fileSize;

  unsigned char mz[kMzHeaderSize];
  const long long got = Read(Context, mz, sizeof mz, 0);
  if (got < 0) return TExeKind::ekError;
  if (got < kMzHeaderSize) return TExeKind::ekUnknown;
  if (mz[0] != 'M' || mz[1] != 'Z') return TExeKind::ekUnknown;

  // Signed 32-bit on purpose: e_cp = 0 declares a length below zero.
  const std::int32_t declared = (std::int32_t(U16(mz + kCp)) - 1) * 512 + std::int32_t(U16(mz + kCblp));
  if (declared > size) return TExeKind::ekUnknown;
  if (declared < std::int32_t(U16(mz + kLfarlc))) return PeBehindInconsistentMz(Read, Context, mz, size);

  // An MZ program from here on: anything that ends early is a DOS program.
  if (size <= kMzHeaderSize) return TExeKind::ekDOS;

  const std::int64_t newHeader = U32(mz + kLfanew);
  if (newHeader + 2 >= size) return TExeKind::ekDOS;

  unsigned char nh[kNewHeaderRead];
  const long long n = Read(Context, nh, sizeof nh, std::uint64_t(newHeader));
  if (n < 0) return TExeKind::ekError;
  // The bound check above guarantees the signature; missing bytes mean the file
  // changed under us, which counts as a failed read.
  if (n < 2) return TExeKind::ekError;

  if (nh[0] == 'L' && nh[1] == 'E') return TExeKind::ekVXD;
  if (nh[0] == 'N' && nh[1] == 'E') {
    if (newHeader + kNeFlagsHigh + 1 >= size) return TExeKind::ekDOS;
    if (n < kNeFlagsHigh + 1) return TExeKind::ekError;
    return (nh[kNeFlagsHigh] & 0x80) ? TExeKind::ekDLL16 : TExeKind::ekEXE16;
  }
  if (nh[0] != 'P' || nh[1] != 'E') return TExeKind::ekDOS;

  // The full signature is P, E, 0, 0.
  if (n < 4 || nh[2] != 0 || nh[3] != 0) return TExeKind::ekDOS;
  if (n < kOptionalMagic) return TExeKind::ekDOS;
  const bool isDll = (U16(nh + kCoffCharacteristics) & kImageFileDll) == kImageFileDll;
  const std::uint16_t sizeOfOptionalHeader = U16(nh + kCoffSizeOfOptionalHeader);
  if (sizeOfOptionalHeader == 0) return TExeKind::ekDOS;
  if (newHeader + 4 + sizeOfOptionalHeader > size) return TExeKind::ekDOS;
  if (n < kOptionalMagic + 2) return TExeKind::ekDOS;

  return PeKind(U16(nh + kOptionalMagic), isDll);
}

TClassifyResult ClassifyFile(int DirFd, const char* Name, TPeDetails* Details) noexcept
{
  TClassifyResult result;
  if (Details) *Details = TPeDetails{};
  // O_NONBLOCK: opening a FIFO or a device must not wait for the other side.
  int fd;
  do {
    fd = ::openat(DirFd, Name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return result;

  if (::fstat(fd, &result.Stat) == 0 && S_ISREG(result.Stat.st_mode)) {
    result.HaveStat = true;
    result.Kind = GetExeKindFd(fd, result.Stat.st_size);
    if (Details) {
      switch (result.Kind) {
        case TExeKind::ekEXE32:
        case TExeKind::ekDLL32:
        case TExeKind::ekEXE64:
        case TExeKind::ekDLL64:
        case TExeKind::ekROM: *Details = ReadPeDetailsFd(fd, std::uint64_t(result.Stat.st_size)); break;
        default: break;
      }
    }
  } else {
    result.Stat = {};
  }
  ::close(fd);
  return result;
}

TClassifyResult ClassifyFile(const QString& FileName, TPeDetails* Details) noexcept
{
  if (Details) *Details = TPeDetails{};
  try {
    const QByteArray path = platform::EncodeName(FileName);
    // A NUL inside the text would make the system open a different, shorter path.
    if (path.isEmpty() || std::memchr(path.constData(), 0, size_t(path.size())) != nullptr)
      return TClassifyResult{};
    return ClassifyFile(AT_FDCWD, path.constData(), Details);
  } catch (...) {
    // Only the path encoding can throw (out of memory): an unreadable file.
  }
  return TClassifyResult{};
}

TExeKind GetExeKind(const QString& FileName) noexcept
{
  return ClassifyFile(FileName).Kind;
}

QString KindText(TExeKind kind)
{
  switch (kind) {
    case TExeKind::ekDOS: return QStringLiteral("DOS");
    case TExeKind::ekEXE32: return QStringLiteral("EXE32");
    case TExeKind::ekEXE16: return QStringLiteral("EXE16");
    case TExeKind::ekDLL32: return QStringLiteral("DLL32");
    case TExeKind::ekDLL16: return QStringLiteral("DLL16");
    case TExeKind::ekVXD: return QStringLiteral("VXD");
    case TExeKind::ekEXE64: return QStringLiteral("EXE64");
    case TExeKind::ekDLL64: return QStringLiteral("DLL64");
    case TExeKind::ekROM: return QStringLiteral("ROM");
    case TExeKind::ekUnknown:
    case TExeKind::ekError:
      break;
  }
  return QString();
}

QString ExeKindText(const QString& FileName)
{
  return KindText(GetExeKind(FileName));
}

QString ExtensionText(const QString& FileName)
{
  // The extension starts at the last "." unless a path separator (or a drive
  // colon) comes after it.
  qsizetype i = FileName.size() - 1;
  while (i >= 0) {
    const char16_t c = FileName.at(i).unicode();
    if (c == u'.' || c == u'/' || c == u':') break;
    --i;
  }
  if (i < 0 || FileName.at(i) != u'.') return QString();

  QString ext = FileName.mid(i);
  if (ext.size() > 1) ext.remove(0, 1);
  for (QChar& c : ext) {
    if (c >= u'a' && c <= u'z') c = QChar(char16_t(c.unicode() - (u'a' - u'A')));
  }
  return ext;
}
