// The per-user store reader: the input as the store file, read through the
// values the update check keeps.

#include "memfile.h"
#include "web/userstore.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  static TMemFile File;
  const TUserStore Store(File.Fill(Data, Size));
  for (const char* Name : {"ShowUpdate", "LastUpdateCheck", "CurrentVersion", "CurrentURL"})
    (void)Store.Read(QStringLiteral("SOFTWARE/Dravinel/Settings"), QString::fromLatin1(Name));
  return 0;
}
