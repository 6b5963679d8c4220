/*
 * Hashes a PE image with several algorithms in one read of the file. A context per algorithm is
 * set up first, the layout is turned into three byte ranges, and a chunk goes through all contexts
 * before the next one is read. A failure at any step returns an empty list, so the caller gets all
 * the digests or none.
 */
#include "signature/imagedigest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace {

constexpr std::size_t Chunk = 256 * 1024;

struct TMdCtxFree {
  void operator()(EVP_MD_CTX* Ctx) const { EVP_MD_CTX_free(Ctx); }
};
using TMdCtx = std::unique_ptr<EVP_MD_CTX, TMdCtxFree>;

}  // namespace

std::vector<std::vector<unsigned char>> AuthenticodeDigests(const peimage::TByteSource& Source, const TSignatureLayout& Layout,
                                                            const std::vector<const EVP_MD*>& Mds)
{
  std::vector<TMdCtx> ctxs;
  for (const EVP_MD* md : Mds) {
    ctxs.emplace_back(EVP_MD_CTX_new());
    if (!ctxs.back() || EVP_DigestInit_ex(ctxs.back().get(), md, nullptr) != 1) return {};
  }
  // The ranges covered: up to CheckSum, up to the directory entry, up to the table.
  const std::uint64_t end = Layout.CertTableOffset;
  // Keeps the ranges ordered and inside the file, so no subtraction below can wrap. With CheckSum
  // at 216, the entry at 280 and the table at 4096, they are 0 to 216, 220 to 280 and 288 to 4096.
  if (Layout.ChecksumOffset + 4 > Layout.CertEntryOffset || Layout.CertEntryOffset + 8 > end || end > Layout.FileSize)
    return {};
  const std::pair<std::uint64_t, std::uint64_t> ranges[] = {{0, Layout.ChecksumOffset},
                                                            {Layout.ChecksumOffset + 4, Layout.CertEntryOffset},
                                                            {Layout.CertEntryOffset + 8, end}};
  // No range is longer than end, so a chunk always fits.
  std::vector<unsigned char> buf(std::size_t(std::min<std::uint64_t>(Chunk, end)));
  for (const auto& [from, to] : ranges) {
    for (std::uint64_t at = from; at < to;) {
      const std::size_t n = std::size_t(std::min<std::uint64_t>(Chunk, to - at));
      if (Source.Read(at, buf.data(), n) != peimage::TStatus::Ok) return {};
      for (TMdCtx& c : ctxs)
        if (EVP_DigestUpdate(c.get(), buf.data(), n) != 1) return {};
      at += n;
    }
  }
  std::vector<std::vector<unsigned char>> out;
  for (TMdCtx& c : ctxs) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(c.get(), md, &len) != 1) return {};
    out.emplace_back(md, md + len);
  }
  return out;
}
