/*
 * Classifies an archive member by wrapping its bytes as a source that the image reader can read at
 * offsets through ReadMember.
 */
#include "archive/memberclassify.h"

#include "classify/pedetails.h"
#include "peimage/bytesource.h"

namespace {

long long ReadMember(void* Context, void* Buf, std::size_t Count, std::uint64_t Offset)
{
  return static_cast<TMemberBytes*>(Context)->ReadAt(static_cast<unsigned char*>(Buf), Count, Offset);
}

}  // namespace

TExeKind ClassifyMember(TMemberBytes& Bytes, TPeDetails* Details)
{
  if (Details) *Details = TPeDetails{};
  const long long size = Bytes.Size();
  // The source needs a size up front; when none can be found, the kind is ekError.
  if (size < 0) return TExeKind::ekError;
  // The member is decompressed only as far as the image reader reads it.
  const peimage::TByteSource source = peimage::TByteSource::FromReader(ReadMember, &Bytes, std::uint64_t(size));
  const TExeKind kind = GetExeKindSource(source);
  if (Details && IsPeImageKind(kind)) *Details = ReadPeDetails(source);
  return kind;
}
