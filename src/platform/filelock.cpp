#include "platform/filelock.h"

#include "platform/fsname.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

TFileLock::TFileLock(const QString& Path)
{
  const int fd = ::open(EncodeName(Path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return;
  int rc;
  do
    rc = ::flock(fd, LOCK_EX);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return;
  }
  FFd = fd;
}

TFileLock::~TFileLock()
{
  if (FFd >= 0) ::close(FFd);  // closing the only descriptor releases the lock
}

}  // namespace platform
