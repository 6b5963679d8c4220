#pragma once
// The signature of one module: the entry points the scan and the window use.

#include "signature/signaturestatus.h"

#include <QString>

#include <cstddef>
#include <cstdint>

class TTrustAnchors;

// The time signatures are judged at when none is given: now.
constexpr std::int64_t SignatureTimeNow = -1;

// Checks the signature of the PE image open as Fd, of Size bytes (positioned
// reads; the offset is untouched). Only an image with a certificate table is
// read past its headers. Unsigned when the image has no certificate-table
// entry. Trust may be null. Never throws.
TSignatureInfo ReadModuleSignatureFd(int Fd, std::uint64_t Size, const TTrustAnchors* Trust,
                                     std::int64_t Now = SignatureTimeNow) noexcept;
// The same over bytes in memory.
TSignatureInfo ReadModuleSignatureBuffer(const unsigned char* Data, std::size_t Size, const TTrustAnchors* Trust,
                                         std::int64_t Now = SignatureTimeNow) noexcept;
// The same for the file at Path (a decoded name), opened as a listed file is;
// Status None when it cannot be opened or is not a regular file.
TSignatureInfo ReadModuleSignature(const QString& Path, const TTrustAnchors* Trust,
                                   std::int64_t Now = SignatureTimeNow) noexcept;
