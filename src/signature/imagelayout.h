#pragma once
// The facts of a PE image the signature check needs: where the two fields the
// Authenticode digest leaves out sit, and where the certificate table is.

#include <cstddef>
#include <cstdint>
#include <functional>

struct TSignatureLayout {
  std::uint64_t FileSize = 0;
  std::uint64_t ChecksumOffset = 0;      // file offset of the optional header's CheckSum field
  std::uint64_t CertEntryOffset = 0;     // file offset of the certificate-table directory entry
  std::uint32_t CertTableOffset = 0;     // the entry's value: a file offset, not an RVA
  std::uint32_t CertTableSize = 0;
};

// Reads Count bytes at Offset into Buf; returns the bytes read (short only at
// the end of the data) or -1 on a read error.
using TSignatureRead = std::function<long long(unsigned char* Buf, std::size_t Count, std::uint64_t Offset)>;

// The layout of the image of Size bytes behind Read; false when its headers
// do not hold together or it has no certificate-table directory entry.
bool ReadSignatureLayout(const TSignatureRead& Read, std::uint64_t Size, TSignatureLayout& Layout) noexcept;
