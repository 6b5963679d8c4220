#pragma once
// While alive, this process cannot make a file longer than a few bytes: a
// write past the limit comes back short, as on a full disk. Works for root too.

#include <csignal>

#include <sys/resource.h>

class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t Bytes = 16)
  {
    FSignal = std::signal(SIGXFSZ, SIG_IGN);
    FOk = ::getrlimit(RLIMIT_FSIZE, &FPrevious) == 0;
    const struct rlimit limit{Bytes, FPrevious.rlim_max};
    FOk = FOk && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~TFileSizeLimit()
  {
    if (FOk) ::setrlimit(RLIMIT_FSIZE, &FPrevious);
    std::signal(SIGXFSZ, FSignal);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

  bool Active() const { return FOk; }

private:
  struct rlimit FPrevious {};
  void (*FSignal)(int) = SIG_DFL;
  bool FOk = false;
};
