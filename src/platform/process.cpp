/*
 * Raises the soft descriptor limit, which needs no privilege up to the hard limit.
 */
#include "platform/process.h"

#include <sys/resource.h>

namespace platform {

void RaiseOpenFileLimit() noexcept
{
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace platform
