#include "classify/UExeType.h"

#include "classify/pedetails.h"
#include "peimage/peimage.h"
#include "platform/fsname.h"
#include "platform/safeopen.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

using peimage::TByteSource;

// Bytes of a file the kind is first read from.
constexpr std::size_t HeadBytes = 4096;
using peimage::TStatus;
namespace L = peimage::layout;

// The kind a PE optional-header magic gives.
TExeKind PeKind(std::uint16_t magic, bool isDll) noexcept
{
  switch (magic) {
    case L::OptionalHeader::MagicPe32: return isDll ? TExeKind::ekDLL32 : TExeKind::ekEXE32;
    case L::OptionalHeader::MagicPe64: return isDll ? TExeKind::ekDLL64 : TExeKind::ekEXE64;
    case L::OptionalHeader::MagicRom: return TExeKind::ekROM;
    default: return TExeKind::ekUnknown;
  }
}

// An MZ header whose page counts do not hold together (a declared length
// below its relocation offset, or beyond the end of the file) is not a DOS
// program, but the loader of PE images ignores those fields: some linkers
// write a 64-byte DOS image with the relocation table at 0x60, and valid
// images with page counts of 0xFFFF run too. Such a file is a PE image only
// when e_lfanew leads to a complete PE header: the signature, the COFF header
// and a non-empty optional header inside the file with a known magic.
// Anything else is not an executable.
TExeKind PeBehindInconsistentMz(const TByteSource& Source, const peimage::TDosHeader& Dos) noexcept
{
  const std::int64_t size = std::int64_t(Source.Size());
  const std::int64_t newHeader = Dos.e_lfanew;
  if (newHeader + std::int64_t(peimage::NewHeaderStartSize) > size) return TExeKind::ekUnknown;
  unsigned char nh[peimage::NewHeaderStartSize];
  const long long n = Source.ReadSome(std::uint64_t(newHeader), nh, sizeof nh);
  if (n < 0) return TExeKind::ekError;
  if (n < std::int64_t(sizeof nh)) return TExeKind::ekUnknown;
  peimage::TCoffHeader coff;
  std::uint16_t magic = 0;
  if (peimage::ParsePeStart(peimage::TLeReader(nh, sizeof nh), coff, magic) != TStatus::Ok) return TExeKind::ekUnknown;
  // The optional header starts right after the COFF header and must hold its magic.
  const std::int64_t optionalStart = newHeader + std::int64_t(L::NewHeader::SignatureSize + L::CoffHeader::Size);
  if (coff.SizeOfOptionalHeader < 2 || optionalStart + coff.SizeOfOptionalHeader > size) return TExeKind::ekUnknown;
  return PeKind(magic, coff.IsDll());
}

// The classification: one read of the DOS header and one of the start of
// the new header, into buffers on the stack.
TExeKind Classify(const TByteSource& Source) noexcept
{
  const std::int64_t size = std::int64_t(Source.Size());

  unsigned char mz[L::DosHeader::Size];
  const long long got = Source.ReadSome(0, mz, sizeof mz);
  if (got < 0) return TExeKind::ekError;
  peimage::TDosHeader dos;
  if (peimage::ParseDosHeader(peimage::TLeReader(mz, std::size_t(got)), dos) != TStatus::Ok)
    return TExeKind::ekUnknown;
  if (!dos.DeclaredLengthConsistent(std::uint64_t(size))) return PeBehindInconsistentMz(Source, dos);

  // An MZ program from here on: anything that ends early is a DOS program.
  if (size <= std::int64_t(L::DosHeader::Size)) return TExeKind::ekDOS;

  const std::int64_t newHeader = dos.e_lfanew;
  if (newHeader + 2 >= size) return TExeKind::ekDOS;

  unsigned char nh[peimage::NewHeaderStartSize];
  const long long n = Source.ReadSome(std::uint64_t(newHeader), nh, sizeof nh);
  if (n < 0) return TExeKind::ekError;
  // The bound check above guarantees the signature; missing bytes mean the file
  // changed under us, which counts as a failed read.
  if (n < 2) return TExeKind::ekError;

  if (nh[0] == 'L' && nh[1] == 'E') return TExeKind::ekVXD;
  if (nh[0] == 'N' && nh[1] == 'E') {
    constexpr std::int64_t flagsHigh = L::NewHeader::NeFlagsHigh;
    if (newHeader + flagsHigh + 1 >= size) return TExeKind::ekDOS;
    if (n < flagsHigh + 1) return TExeKind::ekError;
    return (nh[flagsHigh] & 0x80) ? TExeKind::ekDLL16 : TExeKind::ekEXE16;
  }

  // "PE\0\0", the whole COFF header and the optional header's magic, or a DOS program.
  peimage::TCoffHeader coff;
  std::uint16_t magic = 0;
  if (peimage::ParsePeStart(peimage::TLeReader(nh, std::size_t(n)), coff, magic) != TStatus::Ok)
    return TExeKind::ekDOS;
  if (coff.SizeOfOptionalHeader == 0) return TExeKind::ekDOS;
  if (newHeader + std::int64_t(L::NewHeader::SignatureSize) + coff.SizeOfOptionalHeader > size)
    return TExeKind::ekDOS;
  if (n < std::int64_t(sizeof nh)) return TExeKind::ekDOS;

  return PeKind(magic, coff.IsDll());
}

}  // namespace

TExeKind GetExeKindFd(int fd, long long fileSize) noexcept
{
  // The headers the kind rests on lie in the first page of nearly every
  // image: one read of it answers them; a small file is read whole.
  const std::uint64_t size = fileSize < 0 ? 0 : std::uint64_t(fileSize);
  unsigned char head[HeadBytes];
  const std::size_t want = size < sizeof head ? std::size_t(size) : sizeof head;
  const long long got = want ? peimage::ReadFd(fd, head, want, 0) : 0;
  if (got < 0) return TExeKind::ekError;
  if (std::uint64_t(got) == size) return Classify(TByteSource::FromMemory(head, std::size_t(got)));
  return Classify(TByteSource::FromFdWithHead(fd, size, head, std::size_t(got)));
}

TExeKind GetExeKindBuffer(const unsigned char* Data, std::size_t Size) noexcept
{
  return Classify(TByteSource::FromMemory(Data, Size));
}

TExeKind GetExeKindSource(const TByteSource& Source) noexcept
{
  return Classify(Source);
}

bool IsPeImageKind(TExeKind Kind) noexcept
{
  switch (Kind) {
    case TExeKind::ekEXE32:
    case TExeKind::ekDLL32:
    case TExeKind::ekEXE64:
    case TExeKind::ekDLL64:
    case TExeKind::ekROM: return true;
    default: return false;
  }
}

bool IsNeModuleKind(TExeKind Kind) noexcept
{
  return Kind == TExeKind::ekEXE16 || Kind == TExeKind::ekDLL16;
}

TClassifyResult ClassifyFile(int DirFd, const char* Name, TPeDetails* Details, const TFileVisitor* Visitor,
                             const platform::TDescriptorFolder* Fds) noexcept
{
  TClassifyResult result;
  if (Details) *Details = TPeDetails{};
  // Anything but a regular file is never opened.
  const platform::TRegularFile file = platform::OpenRegularFile(DirFd, Name, Fds);
  if (!file.IsOpen()) {
    result.Error = file.Error();
    return result;
  }
  const int fd = file.Fd();
  result.Stat = file.Stat();
  {
    result.HaveStat = true;
    result.Kind = GetExeKindFd(fd, result.Stat.st_size);
    if (Details && IsPeImageKind(result.Kind)) *Details = ReadPeDetailsFd(fd, std::uint64_t(result.Stat.st_size));
    if (Visitor && Visitor->Visit) Visitor->Visit(Visitor->Context, fd, result.Stat.st_size, result.Kind);
  }
  return result;
}

TClassifyResult ClassifyFile(const QString& FileName, TPeDetails* Details, const TFileVisitor* Visitor) noexcept
{
  if (Details) *Details = TPeDetails{};
  try {
    const QByteArray path = platform::EncodeName(FileName);
    // A NUL inside the text would make the system open a different, shorter path.
    if (path.isEmpty() || std::memchr(path.constData(), 0, size_t(path.size())) != nullptr)
      return TClassifyResult{};
    return ClassifyFile(AT_FDCWD, path.constData(), Details, Visitor);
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
