/*
 * Turns a path, a descriptor or a buffer into one byte source and has Check judge it. Check reads
 * the layout first and goes on to the signature only when the image has a certificate-table entry.
 * The entry points turn an exception into Status None, so a failed check is not mistaken for an
 * unsigned image.
 */
#include "signature/modulesignature.h"

#include "platform/safeopen.h"
#include "signature/authenticode.h"
#include "signature/imagelayout.h"

#include <ctime>

namespace {

TSignatureInfo Check(const peimage::TByteSource& Source, const TTrustAnchors* Trust, std::int64_t Now)
{
  TSignatureLayout layout;
  if (!ReadSignatureLayout(Source, layout)) {
    TSignatureInfo info;
    info.Status = TSignatureStatus::Unsigned;
    return info;
  }
  // The clock is read once here, so one check uses a single time throughout; a time other than -1
  // passes through unchanged.
  return CheckAuthenticode(Source, layout, Trust, Now == SignatureTimeNow ? std::int64_t(std::time(nullptr)) : Now);
}

}  // namespace

TSignatureInfo ReadModuleSignatureFd(int Fd, std::uint64_t Size, const TTrustAnchors* Trust, std::int64_t Now) noexcept
{
  try {
    return Check(peimage::TByteSource::FromFd(Fd, Size), Trust, Now);
  } catch (...) {
    return TSignatureInfo{};
  }
}

TSignatureInfo ReadModuleSignatureBuffer(const unsigned char* Data, std::size_t Size, const TTrustAnchors* Trust,
                                         std::int64_t Now) noexcept
{
  try {
    return Check(peimage::TByteSource::FromMemory(Data, Size), Trust, Now);
  } catch (...) {
    return TSignatureInfo{};
  }
}

TSignatureInfo ReadModuleSignature(const QString& Path, const TTrustAnchors* Trust, std::int64_t Now) noexcept
{
  try {
    const platform::TRegularFile file = platform::OpenRegularFile(Path);
    if (!file.IsOpen()) return TSignatureInfo{};
    return ReadModuleSignatureFd(file.Fd(), std::uint64_t(file.Stat().st_size), Trust, Now);
  } catch (...) {
    return TSignatureInfo{};
  }
}
