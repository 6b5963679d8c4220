// The signature check of dravinel-scan --signatures. The first byte chooses:
// even, the rest is a certificate table placed after a small fixed PE image
// in memory and checked whole (table, PKCS#7, SpcIndirectDataContent, nested
// signatures, digests); odd, the rest is a PKCS#7 SignedData whose signers'
// timestamps are read (RFC 3161 tokens, counter-signatures).

#include "signature/modulesignature.h"
#include "signature/timestamp.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Put16(std::vector<unsigned char>& B, std::size_t At, unsigned V)
{
  B[At] = (unsigned char)(V & 0xFF);
  B[At + 1] = (unsigned char)((V >> 8) & 0xFF);
}

void Put32(std::vector<unsigned char>& B, std::size_t At, std::uint32_t V)
{
  Put16(B, At, V & 0xFFFF);
  Put16(B, At + 2, V >> 16);
}

// A PE32+ image of 0x400 bytes: headers and one section, no table yet.
std::vector<unsigned char> Image()
{
  std::vector<unsigned char> b(0x400, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 60, 0x40);
  b[0x40] = 'P';
  b[0x41] = 'E';
  Put16(b, 0x44, 0x8664);  // Machine
  Put16(b, 0x46, 1);       // NumberOfSections
  Put16(b, 0x54, 0xF0);    // SizeOfOptionalHeader
  Put16(b, 0x56, 0x22);    // Characteristics
  const std::size_t opt = 0x58;
  Put16(b, opt, 0x20B);
  Put32(b, opt + 32, 0x1000);  // SectionAlignment
  Put32(b, opt + 36, 0x200);   // FileAlignment
  Put32(b, opt + 56, 0x2000);  // SizeOfImage
  Put32(b, opt + 60, 0x200);   // SizeOfHeaders
  Put16(b, opt + 68, 3);       // Subsystem
  Put32(b, opt + 108, 16);     // NumberOfRvaAndSizes
  const std::size_t section = opt + 0xF0;
  b[section] = '.';
  b[section + 1] = 't';
  Put32(b, section + 8, 0x200);
  Put32(b, section + 12, 0x1000);
  Put32(b, section + 16, 0x200);
  Put32(b, section + 20, 0x200);
  return b;
}

}  // namespace

// Every certificate an input carries has its public key decoded by OpenSSL,
// some five thousand small allocations for a signed firmware image's table.
// With the sanitizer's default quarantine of 256 MB each run writes to memory
// freed runs ago and no longer mapped or cached: a tenth of the time and more
// went into page faults, and the process held 500 MB. 32 MB still holds the
// memory freed by the last hundred or more runs, so a use after free within a
// run is caught as before.
extern "C" const char* __asan_default_options()
{
  return "quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  if (Size < 1) return 0;
  const std::uint8_t* body = Data + 1;
  const std::size_t length = Size - 1;
  if ((Data[0] & 1) == 0) {
    static const std::vector<unsigned char> image = Image();
    std::vector<unsigned char> file = image;
    Put32(file, 0x58 + 112 + 4 * 8, std::uint32_t(file.size()));
    Put32(file, 0x58 + 112 + 4 * 8 + 4, std::uint32_t(length));
    file.insert(file.end(), body, body + length);
    // A fixed time keeps runs repeatable.
    const TSignatureInfo info = ReadModuleSignatureBuffer(file.data(), file.size(), nullptr, 1700000000);
    if (info.Status == TSignatureStatus::None || info.Status == TSignatureStatus::Trusted) std::abort();
    if (info.Status == TSignatureStatus::Unsigned && length != 0) std::abort();
    (void)SignedAtText(info);
  } else {
    const unsigned char* p = body;
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, long(length));
    if (p7 && PKCS7_type_is_signed(p7)) {
      STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7);
      for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(signers); ++i)
        (void)CheckTimestamp(p7, sk_PKCS7_SIGNER_INFO_value(signers, i), nullptr);
    }
    PKCS7_free(p7);
    ERR_clear_error();
  }
  return 0;
}
