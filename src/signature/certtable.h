#pragma once
// The certificate table of a PE image: a run of WIN_CERTIFICATE entries, each
// 8-byte aligned, each holding a PKCS#7 SignedData. The first is the image's
// signature; firmware images may carry further ones beside it.

#include "signature/imagelayout.h"

#include <cstdint>
#include <vector>

struct TCertTable {
  enum TResult { Empty, Found, Malformed } Result = Empty;
  // Found: the bCertificate bytes of each entry, the first one first.
  std::vector<std::vector<unsigned char>> Entries;
  bool DataAfterTable = false;  // the file goes on past the table
  bool TrailingBytes = false;   // the table goes on past its last entry's alignment
};

// The largest certificate entry that is read; a larger one is Malformed.
constexpr std::uint32_t MaxCertificateEntry = 16u << 20;
// The most entries read; a table that holds more has trailing bytes.
constexpr int MaxCertificateEntries = 8;

// Reads the certificate table Layout names.
TCertTable ReadCertTable(const peimage::TByteSource& Source, const TSignatureLayout& Layout);

// Whether an entry holds bytes beyond its signature of DerLength bytes and
// their 8-byte alignment, or alignment bytes that are not zero.
bool EntryHasPadding(const std::vector<unsigned char>& Entry, std::size_t DerLength);
