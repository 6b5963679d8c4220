#include "platform/filelock.h"

#include "platform/fsname.h"

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

TFolderLock::TFolderLock(const QString& Path, std::chrono::milliseconds Wait)
{
  int fd;
  do fd = ::open(EncodeName(Path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  // flock() has no time-out: it is tried, and tried again after a pause that
  // grows, until the wait is over.
  const auto deadline = std::chrono::steady_clock::now() + Wait;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      FFd = fd;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  ::close(fd);
}

TFolderLock::~TFolderLock()
{
  if (FFd >= 0) ::close(FFd);  // closing the only descriptor releases the lock
}

}  // namespace platform
