#include "platform/safeopen.h"

#include "platform/fsname.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace platform {

namespace {

template <typename Open>
int OpenRetrying(Open&& Call)
{
  int fd;
  do fd = Call();
  while (fd < 0 && errno == EINTR);
  return fd;
}

// /proc is the kernel's own (looked at once): its descriptor links reopen
// exactly the file a descriptor holds.
bool ProcHasDescriptors() noexcept
{
  static const bool proc = [] {
    struct statfs fs {};
    return ::statfs("/proc/self/fd", &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
  }();
  return proc;
}

// The decimal text of a descriptor number (at most 10 digits and a NUL).
void DecimalText(int Number, char* Out)
{
  char digits[12];
  int n = 0;
  unsigned value = unsigned(Number);
  do digits[n++] = char('0' + value % 10);
  while ((value /= 10) != 0);
  while (n > 0) *Out++ = digits[--n];
  *Out = 0;
}

bool SameFile(const struct stat& A, const struct stat& B)
{
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

}  // namespace

TRegularFile::~TRegularFile()
{
  if (FFd >= 0) ::close(FFd);
}

TRegularFile::TRegularFile(TRegularFile&& Other) noexcept
    : FFd(std::exchange(Other.FFd, -1)), FStat(Other.FStat), FNotRegular(Other.FNotRegular), FError(Other.FError)
{
}

TRegularFile& TRegularFile::operator=(TRegularFile&& Other) noexcept
{
  if (this != &Other) {
    if (FFd >= 0) ::close(FFd);
    FFd = std::exchange(Other.FFd, -1);
    FStat = Other.FStat;
    FNotRegular = Other.FNotRegular;
    FError = Other.FError;
  }
  return *this;
}

TDescriptorFolder::TDescriptorFolder() noexcept
{
  FFd = OpenRetrying([] { return ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC); });
  struct statfs fs {};
  if (FFd >= 0 && (::fstatfs(FFd, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC)) {
    ::close(FFd);
    FFd = -1;
  }
}

TDescriptorFolder::~TDescriptorFolder()
{
  if (FFd >= 0) ::close(FFd);
}

TRegularFile OpenRegularFile(int DirFd, const char* Name, const TDescriptorFolder* Fds) noexcept
{
  TRegularFile file;
  // A path handle: resolving the name (links followed) opens nothing, not
  // even a FIFO's read end or a device.
  const int handle = OpenRetrying([&] { return ::openat(DirFd, Name, O_PATH | O_CLOEXEC); });
  if (handle < 0) {
    file.FError = errno;
    return file;
  }
  struct stat seen {};
  if (::fstat(handle, &seen) != 0) {
    file.FError = errno;
    ::close(handle);
    return file;
  }
  if (!S_ISREG(seen.st_mode)) {
    file.FStat = seen;
    file.FNotRegular = true;
    ::close(handle);
    return file;
  }
  // Opened from the handle itself: the very file looked at, whatever the
  // name has become since, so its status is the one just read. Without /proc
  // the name is opened again, without waiting, and must still be that file.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  bool tried = true;
  if (Fds && Fds->Fd() >= 0) {
    char number[16];
    DecimalText(handle, number);
    fd = OpenRetrying([&] { return ::openat(Fds->Fd(), number, flags); });
  } else if (ProcHasDescriptors()) {
    char self[40] = "/proc/self/fd/";
    DecimalText(handle, self + std::strlen(self));
    fd = OpenRetrying([&] { return ::open(self, flags); });
  } else {
    tried = false;
  }
  if (fd >= 0) {
    ::close(handle);
    file.FFd = fd;
    file.FStat = seen;
    return file;
  }
  if (tried && errno != ENOENT) {
    file.FError = errno;
    ::close(handle);
    return file;
  }
  fd = OpenRetrying([&] { return ::openat(DirFd, Name, flags); });
  const int openError = errno;
  ::close(handle);
  if (fd < 0) {
    file.FError = openError;
    return file;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    file.FError = errno;
    ::close(fd);
    return file;
  }
  if (!S_ISREG(opened.st_mode) || !SameFile(opened, seen)) {
    file.FStat = opened;
    file.FNotRegular = !S_ISREG(opened.st_mode);
    file.FError = S_ISREG(opened.st_mode) ? ENOENT : 0;
    ::close(fd);
    return file;
  }
  file.FFd = fd;
  file.FStat = opened;
  return file;
}

TRegularFile OpenRegularFile(const QString& Path) noexcept
{
  try {
    const QByteArray name = EncodeName(Path);
    // A NUL inside the text would make the system open a different, shorter path.
    if (name.isEmpty() || std::memchr(name.constData(), 0, size_t(name.size())) != nullptr)
      return OpenRegularFile(AT_FDCWD, "");  // ENOENT, as for an empty name
    return OpenRegularFile(AT_FDCWD, name.constData());
  } catch (...) {
    // Only the encoding can throw (out of memory): the file is not read.
  }
  return OpenRegularFile(AT_FDCWD, "");
}

}  // namespace platform
