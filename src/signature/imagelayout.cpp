#include "signature/imagelayout.h"

namespace {

std::uint32_t Le32(const unsigned char* p)
{
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t Le16(const unsigned char* p)
{
  return std::uint16_t(p[0] | p[1] << 8);
}

bool ReadExact(const TSignatureRead& Read, unsigned char* Buf, std::size_t Count, std::uint64_t Offset)
{
  return Read(Buf, Count, Offset) == static_cast<long long>(Count);
}

constexpr int CertificateDirectory = 4;

}  // namespace

bool ReadSignatureLayout(const TSignatureRead& Read, std::uint64_t Size, TSignatureLayout& Layout) noexcept
{
  try {
    Layout = TSignatureLayout{};
    Layout.FileSize = Size;
    unsigned char mz[64];
    if (Size < sizeof mz || !ReadExact(Read, mz, sizeof mz, 0) || mz[0] != 'M' || mz[1] != 'Z') return false;
    const std::uint64_t pe = Le32(mz + 60);
    // Signature, COFF header and the optional header up to its directories.
    unsigned char h[24 + 112 + 8 * (CertificateDirectory + 1)];
    if (pe + sizeof h > Size || !ReadExact(Read, h, sizeof h, pe)) return false;
    if (h[0] != 'P' || h[1] != 'E' || h[2] || h[3]) return false;
    const std::uint16_t optSize = Le16(h + 4 + 16);
    const std::uint16_t magic = Le16(h + 24);
    if (magic != 0x10B && magic != 0x20B) return false;
    const std::uint32_t dirs = magic == 0x20B ? 112 : 96;
    const std::uint32_t rvaCount = Le32(h + 24 + dirs - 4);
    if (rvaCount <= CertificateDirectory || optSize < dirs + 8 * (CertificateDirectory + 1)) return false;
    const std::uint32_t entry = 24 + dirs + 8 * CertificateDirectory;
    Layout.ChecksumOffset = pe + 24 + 64;
    Layout.CertEntryOffset = pe + entry;
    Layout.CertTableOffset = Le32(h + entry);
    Layout.CertTableSize = Le32(h + entry + 4);
    return true;
  } catch (...) {
    return false;
  }
}
