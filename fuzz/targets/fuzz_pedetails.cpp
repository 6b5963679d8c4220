// The PE details reader of dravinel-scan --details. Every read it asks for must
// lie inside the image size it was given.

#include "classify/pedetails.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct TImage {
  const std::uint8_t* Data;
  std::size_t Size;
};

long long ReadImage(void* Context, unsigned char* Buf, std::size_t Count, std::uint64_t Offset)
{
  const auto* Image = static_cast<const TImage*>(Context);
  if (Offset > Image->Size || Count > Image->Size - Offset) std::abort();  // a read past the image
  std::memcpy(Buf, Image->Data + Offset, Count);
  return (long long)Count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  TImage Image{Data, Size};
  const TPeDetails A = ReadPeDetails(ReadImage, &Image, Size);
  const TPeDetails B = ReadPeDetailsBuffer(Data, Size);
  if (A.Valid != B.Valid || A.Machine != B.Machine || A.Subsystem != B.Subsystem || A.ClrFlags != B.ClrFlags)
    std::abort();  // the two forms of the reader disagree
  (void)MachineName(A);
  (void)SubsystemName(A);
  (void)DotnetName(A);
  return 0;
}
