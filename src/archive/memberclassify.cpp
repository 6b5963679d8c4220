#include "archive/memberclassify.h"

namespace {

long long ReadMember(void* Context, unsigned char* Buf, std::size_t Count, std::uint64_t Offset)
{
  return static_cast<TMemberBytes*>(Context)->ReadAt(Buf, Count, Offset);
}

bool IsPe(TExeKind Kind)
{
  switch (Kind) {
    case TExeKind::ekEXE32:
    case TExeKind::ekDLL32:
    case TExeKind::ekEXE64:
    case TExeKind::ekDLL64:
    case TExeKind::ekROM: return true;
    default: return false;
  }
}

}  // namespace

TExeKind ClassifyMember(TMemberBytes& Bytes, TPeDetails* Details)
{
  if (Details) *Details = TPeDetails{};
  const long long size = Bytes.Size();
  if (size < 0) return TExeKind::ekError;
  const TExeKind kind = GetExeKindRead(ReadMember, &Bytes, size);
  if (Details && IsPe(kind)) *Details = ReadPeDetails(ReadMember, &Bytes, std::uint64_t(size));
  return kind;
}
