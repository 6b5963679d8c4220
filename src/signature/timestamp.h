#pragma once
// The timestamp of an Authenticode signature: an RFC 3161 token in the
// signer's unsigned attributes, or the older PKCS#9 counter-signature.

#include <openssl/pkcs7.h>

#include <cstdint>

class TTrustAnchors;

struct TTimestamp {
  bool Present = false;     // the signer carries a timestamp
  bool Valid = false;       // its signature and its imprint of the signer's signature hold
  std::int64_t Time = 0;    // Valid: the time it states
  bool Trusted = false;     // Valid, and its signer's chain reaches Trust at that time
};

// Reads and checks the timestamp of SignerInfo, a signer of P7. Trust may be null.
TTimestamp CheckTimestamp(PKCS7* P7, PKCS7_SIGNER_INFO* SignerInfo, const TTrustAnchors* Trust);
