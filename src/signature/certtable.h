#pragma once
// The certificate table of a PE image: a run of WIN_CERTIFICATE entries, each
// 8-byte aligned, the first of which holds the PKCS#7 SignedData.

#include "signature/imagelayout.h"

#include <cstdint>
#include <vector>

struct TCertTable {
  enum TResult { Empty, Found, Malformed } Result = Empty;
  std::vector<unsigned char> Signature;  // Found: the first entry's bCertificate bytes
  bool DataAfterTable = false;           // the file goes on past the table
  std::uint64_t TableEnd = 0;            // Found: the file offset just past the table
};

// The largest certificate entry that is read; a larger one is Malformed.
constexpr std::uint32_t MaxCertificateEntry = 16u << 20;

// Reads the certificate table Layout names.
TCertTable ReadCertTable(const TSignatureRead& Read, const TSignatureLayout& Layout);

// Whether the table holds bytes beyond the signature of DerLength bytes at the
// start of Table.Signature and its 8-byte alignment: trailing bytes inside the
// entry, alignment bytes that are not zero, or room after the first entry.
bool CertTableHasPadding(const TCertTable& Table, const TSignatureLayout& Layout, std::size_t DerLength);
