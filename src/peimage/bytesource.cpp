/*
 * Serves positioned reads from a descriptor, a descriptor with a preloaded head, memory or a
 * callback. The factories record the kind of source in FFd and FRead, and ReadSome chooses its
 * path from them. Read puts a bounds check in front of ReadSome and turns its count into a status.
 */
#include "peimage/bytesource.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace peimage {

long long ReadFd(int Fd, void* Buf, std::size_t Count, std::uint64_t Offset) noexcept
{
  auto* out = static_cast<unsigned char*>(Buf);
  std::size_t done = 0;
  while (done < Count) {
    // pread may deliver less than asked, so the loop goes on behind what has arrived: 1000 of 4096
    // bytes leave 3096 to read at Offset + 1000.
    const ssize_t r = ::pread(Fd, out + done, Count - done, off_t(Offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += std::size_t(r);
  }
  return static_cast<long long>(done);
}

TByteSource TByteSource::FromFd(int Fd, std::uint64_t Size) noexcept
{
  TByteSource s;
  // -1 is the mark of a memory source, so it must not be stored for a descriptor.
  s.FFd = Fd < 0 ? -2 : Fd;  // a bad descriptor stays a file source, whose reads fail
  s.FSize = Size;
  return s;
}

TByteSource TByteSource::FromFdWithHead(int Fd, std::uint64_t Size, const void* Head, std::size_t HeadSize) noexcept
{
  TByteSource s = FromFd(Fd, Size);
  s.FData = static_cast<const unsigned char*>(Head);
  s.FHeadSize = Head ? HeadSize : 0;
  return s;
}

TByteSource TByteSource::FromMemory(const void* Data, std::size_t Size) noexcept
{
  TByteSource s;
  s.FData = static_cast<const unsigned char*>(Data);
  s.FSize = Data ? Size : 0;
  return s;
}

TByteSource TByteSource::FromReader(TReadFn Read, void* Context, std::uint64_t Size) noexcept
{
  TByteSource s;
  s.FFd = -3;
  s.FRead = Read;
  s.FContext = Context;
  s.FSize = Size;
  return s;
}

long long TByteSource::ReadSome(std::uint64_t Offset, void* Buf, std::size_t Count) const noexcept
{
  if (FRead) {
    const long long n = FRead(FContext, Buf, Count, Offset);
    if (n < 0) FError = EIO;
    return n;
  }
  if (FFd == -1) {
    if (Offset >= FSize) return 0;
    // Offset is below FSize here, so the subtraction cannot wrap: 20 bytes at 90 of 100 give 10.
    const std::size_t n = Count < FSize - Offset ? Count : std::size_t(FSize - Offset);
    if (n) std::memcpy(Buf, FData + Offset, n);
    return static_cast<long long>(n);
  }
  // Only a read wholly inside the head is copied; one that crosses its end goes to the descriptor
  // entirely.
  if (Offset < FHeadSize && Count <= FHeadSize - Offset) {
    if (Count) std::memcpy(Buf, FData + Offset, Count);
    return static_cast<long long>(Count);
  }
  if (FFd == -2) {
    FError = EBADF;
    return -1;
  }
  const long long n = ReadFd(FFd, Buf, Count, Offset);
  if (n < 0) FError = errno;
  return n;
}

TStatus TByteSource::Read(std::uint64_t Offset, void* Buf, std::size_t Count) const noexcept
{
  if (!Contains(Offset, Count)) return TStatus::OutOfRange;
  const long long n = ReadSome(Offset, Buf, Count);
  if (n < 0) return TStatus::ReadError;
  // The range was inside FSize, so a short count means the data ended early.
  return std::size_t(n) == Count ? TStatus::Ok : TStatus::Truncated;
}

}  // namespace peimage
