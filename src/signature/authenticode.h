#pragma once
// The Authenticode signature in a PE image's certificate table, judged
// against the image's digest computed now and, when given, trust anchors.

#include "signature/imagelayout.h"
#include "signature/signaturestatus.h"

#include <cstdint>

class TTrustAnchors;

// Reads the certificate table Layout names and judges its signature and every
// nested one; Now is the time the signer's validity and a chain without a
// valid timestamp are judged at. Never throws; Status is never None.
TSignatureInfo CheckAuthenticode(const peimage::TByteSource& Source, const TSignatureLayout& Layout,
                                 const TTrustAnchors* Trust, std::int64_t Now) noexcept;
