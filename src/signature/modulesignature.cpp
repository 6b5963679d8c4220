#include "signature/modulesignature.h"

#include "platform/fsname.h"
#include "signature/authenticode.h"
#include "signature/imagelayout.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TSignatureInfo Check(const peimage::TByteSource& Source, const TTrustAnchors* Trust, std::int64_t Now)
{
  TSignatureLayout layout;
  if (!ReadSignatureLayout(Source, layout)) {
    TSignatureInfo info;
    info.Status = TSignatureStatus::Unsigned;
    return info;
  }
  return CheckAuthenticode(Source, layout, Trust, Now == SignatureTimeNow ? std::int64_t(std::time(nullptr)) : Now);
}

// Opens a listed file for reading: no blocking on FIFOs or devices, no
// controlling terminal; -1 unless it is a regular file.
int OpenListedFile(const QByteArray& Path, struct stat& St)
{
  int fd;
  do {
    fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (::fstat(fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TSignatureInfo ReadModuleSignatureFd(int Fd, std::uint64_t Size, const TTrustAnchors* Trust, std::int64_t Now) noexcept
{
  try {
    return Check(peimage::TByteSource::FromFd(Fd, Size), Trust, Now);
  } catch (...) {
    return TSignatureInfo{};
  }
}

TSignatureInfo ReadModuleSignatureBuffer(const unsigned char* Data, std::size_t Size, const TTrustAnchors* Trust,
                                         std::int64_t Now) noexcept
{
  try {
    return Check(peimage::TByteSource::FromMemory(Data, Size), Trust, Now);
  } catch (...) {
    return TSignatureInfo{};
  }
}

TSignatureInfo ReadModuleSignature(const QString& Path, const TTrustAnchors* Trust, std::int64_t Now) noexcept
{
  try {
    const QByteArray path = platform::EncodeName(Path);
    if (path.isEmpty() || std::memchr(path.constData(), 0, size_t(path.size()))) return TSignatureInfo{};
    struct stat st {};
    const int fd = OpenListedFile(path, st);
    if (fd < 0) return TSignatureInfo{};
    const TSignatureInfo info = ReadModuleSignatureFd(fd, std::uint64_t(st.st_size), Trust, Now);
    ::close(fd);
    return info;
  } catch (...) {
    return TSignatureInfo{};
  }
}
