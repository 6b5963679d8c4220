// The image reader's header parse and address map, driven directly. What
// the parse accepts lies inside the image: the optional header's fields, the
// directory entries and the section table; every mapped address reads the
// bytes at its file offset.

#include "peimage/peimage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace peimage;

namespace {

void Check(bool Condition)
{
  if (!Condition) std::abort();
}

// Maps Rva and, when it is backed by the file, reads what it maps to.
void Probe(const TPeImage& Image, const std::uint8_t* Data, size_t Size, std::uint64_t Rva)
{
  TFileSpan Span;
  const TStatus S = Image.MapRva(Rva, Span);
  if (S != TStatus::Ok) {
    Check(S == TStatus::NotMapped);
    return;
  }
  Check(Span.Readable > 0 && Span.Offset < Size && Span.Readable <= Size - Span.Offset);
  unsigned char Buf[64];
  const size_t N = Span.Readable < sizeof Buf ? size_t(Span.Readable) : sizeof Buf;
  Check(Image.ReadRva(Rva, Buf, N) == TStatus::Ok);
  Check(std::memcmp(Buf, Data + Span.Offset, N) == 0);
  Check(Image.ReadRva(Rva, Buf, 0) == TStatus::Ok);
  if (Span.Readable < sizeof Buf) Check(Image.ReadRva(Rva, Buf, N + 1) == TStatus::OutOfRange);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  const TByteSource Source = TByteSource::FromMemory(Data, Size);
  TPeImage Image;
  const TStatus S = Image.Parse(Source);
  TPeImage Small;
  const TStatus SmallStatus = Small.Parse(Source, TParseLimits{TPeImage::InlineSections});
  if (S != TStatus::Ok) {
    Check(S == TStatus::NotMz || S == TStatus::NotPe || S == TStatus::BadHeader);
    Check(SmallStatus == S);
    return 0;
  }
  Check(SmallStatus == (Image.SectionCount() > TPeImage::InlineSections ? TStatus::BadHeader : TStatus::Ok));

  // The parsed structures lie inside the image.
  Check(Image.OptionalHeaderOffset() + Image.Coff().SizeOfOptionalHeader <= Size);
  Check(Image.SectionTableOffset() + Image.SectionCount() * layout::SectionHeader::Size <= Size);
  if (!Image.IsRom()) Check(Image.CheckSumOffset() + 4 <= Size);
  Check(Image.DirectoryCount() <= layout::DataDirectory::MaxEntries);
  for (unsigned I = 0; I < Image.DirectoryCount(); ++I) {
    const auto Which = TDirectory(I);
    const std::uint64_t At = Image.DirectoryEntryOffset(Which);
    Check(At + 8 <= Size);
    const TDataDirectory D = Image.Directory(Which);
    Check(Data[At] == (D.VirtualAddress & 0xFF) && Data[At + 4] == (D.Size & 0xFF));
    if (Which != TDirectory::Security) Probe(Image, Data, Size, D.VirtualAddress);
  }

  // Sections: their starts and ends, and the header region's.
  const size_t Count = Image.SectionCount() < 32 ? Image.SectionCount() : 32;
  for (size_t I = 0; I < Count; ++I) {
    const TSection& Sec = Image.Section(I);
    Probe(Image, Data, Size, Sec.VirtualAddress);
    Probe(Image, Data, Size, std::uint64_t(Sec.VirtualAddress) + Sec.VirtualSize - 1);
    Probe(Image, Data, Size, std::uint64_t(Sec.VirtualAddress) + Sec.SizeOfRawData);
  }
  Probe(Image, Data, Size, 0);
  if (Image.SizeOfHeaders()) Probe(Image, Data, Size, Image.SizeOfHeaders() - 1);

  TLoadConfig Lc;
  Check(Image.ReadLoadConfig(Lc) == TStatus::Ok);
  if (Lc.Present) Check(Lc.Offset < Size && Lc.Readable <= Size - Lc.Offset);
  return 0;
}
