// The settings file reader: the input as "settings.ini", then a look-up of
// the keys the program reads.

#include "memfile.h"
#include "platform/error.h"
#include "ui/inifile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  static TMemFile File;
  const QString& Path = File.Fill(Data, Size);
  try {
    TIniFile Ini(Path);
    for (const char* Key : {"FileMask", "LastFolder", "IncludeSubfolders", "CalculateFilesize", "ShowIcons",
                            "CaseSensitive"})
      (void)Ini.ReadString(QStringLiteral("Settings"), QString::fromLatin1(Key), QString());
  } catch (const EError&) {
    // an unreadable or invalid file is reported, never a crash
  }
  return 0;
}
