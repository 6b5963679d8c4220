#pragma once
// Bounded, positioned reads of an image: from an open file descriptor or
// from bytes in memory. A source is a small value (no allocation, no
// ownership): the descriptor or the memory must outlive it. Reads never move
// a descriptor's file offset and never throw.

#include <cstddef>
#include <cstdint>

namespace peimage {

// The outcome of a read and of the parses built on reads.
enum class TStatus : std::uint8_t {
  Ok = 0,
  ReadError,  // the system failed a read (TByteSource::LastError has its errno)
  OutOfRange, // the bytes lie (partly) beyond the image's size
  Truncated,  // the file ended before the size it was said to have
  NotMz,      // no MZ header
  NotPe,      // no "PE\0\0" signature at e_lfanew
  BadHeader,  // the COFF or optional header does not hold together
  NotMapped,  // an address that no section and not the header region backs with file data
};

// Reads up to Count bytes at Offset from Fd, retrying interrupted and partial
// reads. Returns the number of bytes read (short only at the end of the file)
// or -1 when the system reports an error (errno is kept).
long long ReadFd(int Fd, void* Buf, std::size_t Count, std::uint64_t Offset) noexcept;

class TByteSource {
public:
  TByteSource() = default;
  // An open file of Size bytes (as its fstat reported).
  static TByteSource FromFd(int Fd, std::uint64_t Size) noexcept;
  // The same, with its first HeadSize bytes already read into Head: reads
  // that lie inside them are served from there.
  static TByteSource FromFdWithHead(int Fd, std::uint64_t Size, const void* Head, std::size_t HeadSize) noexcept;
  // Size bytes at Data (null Data: an empty image).
  static TByteSource FromMemory(const void* Data, std::size_t Size) noexcept;
  // Size bytes that Read serves: up to Count bytes at Offset, the number read
  // (short only at the end of the data) or -1 on an error. For bytes that are
  // produced only as they are asked for (an archive member being decompressed).
  using TReadFn = long long (*)(void* Context, void* Buf, std::size_t Count, std::uint64_t Offset);
  static TByteSource FromReader(TReadFn Read, void* Context, std::uint64_t Size) noexcept;

  std::uint64_t Size() const noexcept { return FSize; }
  bool IsMemory() const noexcept { return FFd < 0; }
  // The bytes of an in-memory source; null for a file.
  const unsigned char* Memory() const noexcept { return FData; }
  bool Contains(std::uint64_t Offset, std::uint64_t Count) const noexcept
  {
    return Offset <= FSize && Count <= FSize - Offset;
  }

  // Up to Count bytes at Offset, not bounded by Size: the number read (short
  // only at the end of the data) or -1 on a read error.
  long long ReadSome(std::uint64_t Offset, void* Buf, std::size_t Count) const noexcept;
  // Exactly Count bytes at Offset, inside Size: Ok, OutOfRange, Truncated
  // (the file is shorter than Size) or ReadError.
  TStatus Read(std::uint64_t Offset, void* Buf, std::size_t Count) const noexcept;
  // errno of the last failed read of this source.
  int LastError() const noexcept { return FError; }

private:
  int FFd = -1;
  const unsigned char* FData = nullptr;  // memory; for a file, its head
  std::size_t FHeadSize = 0;
  TReadFn FRead = nullptr;
  void* FContext = nullptr;
  std::uint64_t FSize = 0;
  mutable int FError = 0;
};

}  // namespace peimage
