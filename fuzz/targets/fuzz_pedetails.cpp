// The PE details reader of dravinel-scan --details over an image in memory
// (an exact copy, so a read past it is seen by the sanitizers), and the
// texts made of its details.

#include "classify/pedetails.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  const TPeDetails D = ReadPeDetailsBuffer(Data, Size);
  if (!D.Valid && D.Key() != TPeDetails().Key()) std::abort();  // empty details carry nothing
  const QString Machine = MachineName(D);
  if (D.Valid && Machine.isEmpty()) std::abort();
  (void)SubsystemName(D);
  (void)DotnetName(D);
  return 0;
}
