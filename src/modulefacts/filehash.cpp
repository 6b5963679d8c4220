/*
 * Computes digests with OpenSSL and returns them as lower-case hex. An image source is streamed
 * through a SHA-256 context block by block, so memory use does not grow with its size, while a
 * short text goes through MD5 in one call.
 */
#include "modulefacts/filehash.h"

#include "peimage/bytesource.h"

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr size_t kBlock = 1 << 18;

QByteArray Hex(const unsigned char* Digest, unsigned Length)
{
  return QByteArray(reinterpret_cast<const char*>(Digest), qsizetype(Length)).toHex();
}

struct TMdCtxFree {
  void operator()(EVP_MD_CTX* C) const { EVP_MD_CTX_free(C); }
};

}  // namespace

std::optional<QByteArray> SourceSha256(const peimage::TByteSource& Source)
{
  const std::unique_ptr<EVP_MD_CTX, TMdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBlock]);
  for (std::uint64_t at = 0;;) {
    // A read may bring fewer bytes than asked for, so both the digest and the position advance by
    // n; only 0 means the end.
    const long long n = Source.ReadSome(at, buffer.get(), kBlock);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.get(), size_t(n)) != 1) return std::nullopt;
    at += std::uint64_t(n);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
  return Hex(digest, length);
}

QByteArray Md5Hex(const QByteArray& Data)
{
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  // A failed digest gives an empty array, which callers can tell from a real result of 32 digits.
  if (EVP_Digest(Data.constData(), size_t(Data.size()), digest, &length, EVP_md5(), nullptr) != 1) return QByteArray();
  return Hex(digest, length);
}
