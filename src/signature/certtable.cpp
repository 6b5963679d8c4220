#include "signature/certtable.h"

#include <algorithm>

namespace {

constexpr std::uint16_t CertRevision1 = 0x0100, CertRevision2 = 0x0200;
constexpr std::uint16_t CertTypePkcsSignedData = 0x0002;
constexpr std::uint32_t EntryHeader = 8;

std::uint64_t Aligned8(std::uint64_t N)
{
  return (N + 7) & ~std::uint64_t(7);
}

}  // namespace

TCertTable ReadCertTable(const TSignatureRead& Read, const TSignatureLayout& Layout)
{
  TCertTable t;
  if (Layout.CertTableSize == 0) return t;  // no table
  t.Result = TCertTable::Malformed;
  const std::uint64_t at = Layout.CertTableOffset;
  const std::uint64_t end = at + Layout.CertTableSize;
  // The table follows the headers' fields the digest leaves out and lies in the file.
  if (at < Layout.CertEntryOffset + 8 || end > Layout.FileSize || Layout.CertTableSize < EntryHeader) return t;
  t.DataAfterTable = end < Layout.FileSize;
  t.TableEnd = end;
  unsigned char h[EntryHeader];
  if (Read(h, sizeof h, at) != static_cast<long long>(sizeof h)) return t;
  const std::uint32_t length = std::uint32_t(h[0] | h[1] << 8 | h[2] << 16) | std::uint32_t(h[3]) << 24;
  const std::uint16_t revision = std::uint16_t(h[4] | h[5] << 8);
  const std::uint16_t type = std::uint16_t(h[6] | h[7] << 8);
  if (length <= EntryHeader || length > Layout.CertTableSize || length - EntryHeader > MaxCertificateEntry) return t;
  if ((revision != CertRevision1 && revision != CertRevision2) || type != CertTypePkcsSignedData) return t;
  t.Signature.resize(length - EntryHeader);
  if (Read(t.Signature.data(), t.Signature.size(), at + EntryHeader) != static_cast<long long>(t.Signature.size()))
    return t;
  t.Result = TCertTable::Found;
  return t;
}

bool CertTableHasPadding(const TCertTable& Table, const TSignatureLayout& Layout, std::size_t DerLength)
{
  const std::size_t content = Table.Signature.size();
  if (DerLength > content) return false;
  const std::uint64_t entry = EntryHeader + std::uint64_t(content);
  // Up to the 8-byte boundary after the DER data, zeros only.
  const std::uint64_t alignedDer = Aligned8(EntryHeader + DerLength) - EntryHeader;
  if (content > alignedDer) return true;
  if (std::any_of(Table.Signature.begin() + std::ptrdiff_t(DerLength), Table.Signature.end(),
                  [](unsigned char b) { return b != 0; }))
    return true;
  return Aligned8(entry) < Layout.CertTableSize;
}
