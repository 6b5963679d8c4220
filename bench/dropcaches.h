#pragma once
// Emptying the page cache before a cold-cache run.

#include <fcntl.h>
#include <unistd.h>

// Drops the page cache, dentries and inodes; false when that is not allowed (it needs root).
inline bool DropCaches()
{
  ::sync();
  const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, "3\n", 2) == 2;
  ::close(fd);
  return ok;
}
