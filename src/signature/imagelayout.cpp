/*
 * Parses the image's headers once and copies out the offsets that the digest and the certificate
 * table reader need.
 */
#include "signature/imagelayout.h"

#include "peimage/peimage.h"

bool ReadSignatureLayout(const peimage::TByteSource& Source, TSignatureLayout& Layout) noexcept
{
  // Reset first, so a false return leaves all fields zero except FileSize.
  Layout = TSignatureLayout{};
  Layout.FileSize = Source.Size();
  peimage::TPeImage image;
  if (image.Parse(Source) != peimage::TStatus::Ok || image.IsRom()) return false;
  if (!image.HasDirectory(peimage::TDirectory::Security)) return false;
  const peimage::TDataDirectory table = image.Directory(peimage::TDirectory::Security);
  Layout.ChecksumOffset = image.CheckSumOffset();
  Layout.CertEntryOffset = image.DirectoryEntryOffset(peimage::TDirectory::Security);
  Layout.CertTableOffset = table.VirtualAddress;
  Layout.CertTableSize = table.Size;
  return true;
}
