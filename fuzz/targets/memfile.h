#pragma once
// A file in memory with a path the path-based readers can open
// ("/proc/self/fd/N"), refilled with each input.

#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

class TMemFile {
public:
  TMemFile() : FFd(::memfd_create("fuzz-input", MFD_CLOEXEC))
  {
    if (FFd < 0) std::abort();
    FPath = QStringLiteral("/proc/self/fd/%1").arg(FFd);
  }
  ~TMemFile() { ::close(FFd); }

  // Replaces the contents with Data; returns the path to open.
  const QString& Fill(const std::uint8_t* Data, size_t Size)
  {
    if (::ftruncate(FFd, 0) != 0) std::abort();
    size_t Done = 0;
    while (Done < Size) {
      const ssize_t N = ::pwrite(FFd, Data + Done, Size - Done, off_t(Done));
      if (N <= 0) std::abort();
      Done += size_t(N);
    }
    return FPath;
  }

private:
  int FFd;
  QString FPath;
};
