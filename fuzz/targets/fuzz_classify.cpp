// The header classifier over a file in memory: the in-memory entry point,
// and the descriptor entry point with every positioned read served from the
// input (the build wraps pread). The two must agree, and the target also
// checks what the classifier reads: nothing but the first page (the MZ
// header among it) and one 26-byte read at the new header's offset.

#include "classify/UExeType.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" ssize_t __real_pread(int Fd, void* Buf, size_t Count, off_t Offset);

namespace {

constexpr int InMemoryFd = 0x7fff0000;  // never a real descriptor
const std::uint8_t* Input = nullptr;
size_t InputSize = 0;
std::int64_t NewHeader = -1;  // e_lfanew of the input, -1 when the input is shorter than 64 bytes

bool InsideAllowed(std::int64_t Offset, size_t Count)
{
  const std::int64_t End = Offset + std::int64_t(Count);
  if (Offset >= 0 && End <= 4096) return true;
  return NewHeader >= 0 && Offset >= NewHeader && End <= NewHeader + 26;
}

}  // namespace

extern "C" ssize_t __wrap_pread(int Fd, void* Buf, size_t Count, off_t Offset)
{
  if (Fd != InMemoryFd) return __real_pread(Fd, Buf, Count, Offset);
  if (!InsideAllowed(std::int64_t(Offset), Count)) std::abort();  // a read outside the two header ranges
  if (Offset < 0 || std::uint64_t(Offset) >= InputSize) return 0;
  const size_t N = Count < InputSize - size_t(Offset) ? Count : InputSize - size_t(Offset);
  std::memcpy(Buf, Input + Offset, N);
  return ssize_t(N);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  Input = Data;
  InputSize = Size;
  NewHeader = -1;
  if (Size >= 64)
    NewHeader = std::int64_t(Data[60]) | std::int64_t(Data[61]) << 8 | std::int64_t(Data[62]) << 16 |
                std::int64_t(Data[63]) << 24;
  const TExeKind Kind = GetExeKindBuffer(Data, Size);
  // Only the kinds of a successful read come out of bytes in memory.
  if (Kind == TExeKind::ekError) std::abort();
  if (GetExeKindFd(InMemoryFd, (long long)Size) != Kind) std::abort();  // the two entry points disagree
  return 0;
}
