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

// Reads the entry at At of a table ending at End into Out; false when there
// is no well-formed entry there.
bool ReadEntry(const peimage::TByteSource& Source, std::uint64_t At, std::uint64_t End, std::vector<unsigned char>& Out,
               std::uint64_t& Length)
{
  unsigned char h[EntryHeader];
  if (At + EntryHeader > End || Source.Read(At, h, sizeof h) != peimage::TStatus::Ok) return false;
  Length = std::uint32_t(h[0] | h[1] << 8 | h[2] << 16) | std::uint32_t(h[3]) << 24;
  const std::uint16_t revision = std::uint16_t(h[4] | h[5] << 8);
  const std::uint16_t type = std::uint16_t(h[6] | h[7] << 8);
  if (Length <= EntryHeader || At + Length > End || Length - EntryHeader > MaxCertificateEntry) return false;
  if ((revision != CertRevision1 && revision != CertRevision2) || type != CertTypePkcsSignedData) return false;
  Out.resize(std::size_t(Length - EntryHeader));
  return Source.Read(At + EntryHeader, Out.data(), Out.size()) == peimage::TStatus::Ok;
}

}  // namespace

TCertTable ReadCertTable(const peimage::TByteSource& Source, const TSignatureLayout& Layout)
{
  TCertTable t;
  if (Layout.CertTableSize == 0) return t;  // no table
  t.Result = TCertTable::Malformed;
  const std::uint64_t at = Layout.CertTableOffset;
  const std::uint64_t end = at + Layout.CertTableSize;
  // The table follows the header fields the digest leaves out and lies in the file.
  if (at < Layout.CertEntryOffset + 8 || end > Layout.FileSize) return t;
  t.DataAfterTable = end < Layout.FileSize;
  std::uint64_t pos = at;
  while (pos < end) {
    std::vector<unsigned char> entry;
    std::uint64_t length = 0;
    if (int(t.Entries.size()) == MaxCertificateEntries || !ReadEntry(Source, pos, end, entry, length)) {
      if (t.Entries.empty()) return t;
      t.TrailingBytes = true;
      break;
    }
    t.Entries.push_back(std::move(entry));
    pos += Aligned8(length);
  }
  t.Result = TCertTable::Found;
  return t;
}

bool EntryHasPadding(const std::vector<unsigned char>& Entry, std::size_t DerLength)
{
  if (DerLength > Entry.size()) return false;
  // Up to the 8-byte boundary after the DER data, zeros only.
  if (Entry.size() > Aligned8(EntryHeader + DerLength) - EntryHeader) return true;
  return std::any_of(Entry.begin() + std::ptrdiff_t(DerLength), Entry.end(), [](unsigned char b) { return b != 0; });
}
