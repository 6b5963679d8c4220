#pragma once
// The one bounds-checked little-endian reader of header bytes. A field that
// does not lie wholly inside the bytes reads as 0 and marks the reader
// failed, so a run of field reads is checked once at its end.

#include <cstddef>
#include <cstdint>

namespace peimage {

class TLeReader {
public:
  TLeReader(const unsigned char* Data, std::size_t Size) noexcept : FData(Data), FSize(Data ? Size : 0) {}

  std::size_t Size() const noexcept { return FSize; }
  const unsigned char* Data() const noexcept { return FData; }
  bool Has(std::size_t At, std::size_t Count) const noexcept { return At <= FSize && Count <= FSize - At; }
  // False once a field outside the bytes was read.
  bool Ok() const noexcept { return !FFailed; }

  std::uint8_t U8(std::size_t At) const noexcept { return Has(At, 1) ? FData[At] : Fail<std::uint8_t>(); }
  std::uint16_t U16(std::size_t At) const noexcept
  {
    if (!Has(At, 2)) return Fail<std::uint16_t>();
    return std::uint16_t(FData[At] | (FData[At + 1] << 8));
  }
  std::uint32_t U32(std::size_t At) const noexcept
  {
    if (!Has(At, 4)) return Fail<std::uint32_t>();
    return std::uint32_t(FData[At]) | (std::uint32_t(FData[At + 1]) << 8) | (std::uint32_t(FData[At + 2]) << 16) |
           (std::uint32_t(FData[At + 3]) << 24);
  }
  std::uint64_t U64(std::size_t At) const noexcept
  {
    if (!Has(At, 8)) return Fail<std::uint64_t>();
    return std::uint64_t(U32(At)) | (std::uint64_t(U32(At + 4)) << 32);
  }
  // The bytes from At on (empty when At lies past the end).
  TLeReader From(std::size_t At) const noexcept
  {
    return At <= FSize ? TLeReader(FData + At, FSize - At) : TLeReader(nullptr, 0);
  }

private:
  template <typename T>
  T Fail() const noexcept
  {
    FFailed = true;
    return T(0);
  }

  const unsigned char* FData;
  std::size_t FSize;
  mutable bool FFailed = false;
};

}  // namespace peimage
