#pragma once
// The facts of a PE image the signature check needs: where the two fields the
// Authenticode digest leaves out sit, and where the certificate table is,
// taken from the one header parse (peimage/peimage.h).

#include "peimage/bytesource.h"

#include <cstdint>

struct TSignatureLayout {
  std::uint64_t FileSize = 0;
  std::uint64_t ChecksumOffset = 0;   // file offset of the optional header's CheckSum field
  std::uint64_t CertEntryOffset = 0;  // file offset of the certificate-table directory entry
  std::uint32_t CertTableOffset = 0;  // the entry's value: a file offset, not an RVA
  std::uint32_t CertTableSize = 0;
};

// The layout of the image behind Source; false when its headers do not parse
// or it has no certificate-table directory entry (ROM images, images that
// declare fewer directories): such an image carries no signature.
bool ReadSignatureLayout(const peimage::TByteSource& Source, TSignatureLayout& Layout) noexcept;
