// The archive reader over bytes in memory: the libarchive front (zip, 7z,
// tar, ISO, cabinets), and with MSI or SZDD defined the installer and the
// SZDD/KWAJ readers, whose signature the input is given so that every
// execution reaches them. Nothing may be read past the input, and the limits
// keep each execution small.

#include "archive/archivescan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class TVisitor : public TArchiveVisitor {
public:
  void Member(const TArchiveMember& M, TMemberBytes& Bytes) override
  {
    (void)MemberPathText(QStringLiteral("a"), M.Names);
    std::vector<unsigned char> whole;
    (void)Bytes.ReadAll(std::size_t(64) << 10, whole);
  }
  void Problem(const TArchiveProblem& P) override { (void)P.Reason.size(); }
};

}  // namespace

// Decompressors allocate and free their windows on every execution; the
// sanitizer's default quarantine of 256 MB makes each of them fresh, cold
// memory. 32 MB still holds what the last executions freed, so a use after
// free within one is caught as before.
extern "C" const char* __asan_default_options()
{
  return "quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  std::vector<unsigned char> bytes(Data, Data + Size);
  QString name = QStringLiteral("input.zip");
#if defined(MSI)
  static const unsigned char Magic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  name = QStringLiteral("input.msi");
#elif defined(SZDD)
  // The second byte chooses between SZDD and KWAJ ('Z' is even, 'W' odd).
  static const unsigned char Szdd[] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
  static const unsigned char Kwaj[] = {'K', 'W', 'A', 'J', 0x88, 0xF0, 0x27, 0xD1};
  const unsigned char* Magic = (Size > 1 && (Data[1] & 1)) ? Kwaj : Szdd;
  name = QStringLiteral("INPUT.DL_");
#endif
#if defined(MSI) || defined(SZDD)
  if (bytes.size() < 8) bytes.resize(8);
  std::memcpy(bytes.data(), Magic, 8);
#endif
  TArchiveOptions options;
  options.ReadDetails = true;
  // Small limits reach the same limit paths as the defaults, and keep an
  // execution from spending its time inflating megabytes of zeros.
  options.Limits.Budget = std::uint64_t(1) << 20;
  options.Limits.EntryCap = 1000;
  TVisitor visitor;
  (void)ReadArchiveBuffer(bytes.data(), bytes.size(), name, options, visitor);
  return 0;
}
