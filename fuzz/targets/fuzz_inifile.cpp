// The settings file's reader: the input as the file's contents, then a
// look-up of the keys the program reads.
// Property: what is written reads back as the same file.

#include "common/inifile.h"
#include "platform/error.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  static const QString Section = QStringLiteral("Settings");
  static const QString Keys[] = {QStringLiteral("LastFolder"),        QStringLiteral("FileMask"),
                                 QStringLiteral("IncludeSubfolders"), QStringLiteral("CalculateFilesize"),
                                 QStringLiteral("ShowIcons"),         QStringLiteral("FilterCaseSensitive")};
  TIniFile Ini(QString(), TIniFormat::SettingsFile());
  try {
    Ini.Parse(QByteArrayView(Data, qsizetype(Size)));
  } catch (const EConvertError&) {
    return 0;  // not UTF-8: the program starts afresh
  }
  for (const QString& Key : Keys) (void)Ini.ReadString(Section, Key, QString());

  const QByteArray Written = Ini.Bytes();
  TIniFile Again(QString(), TIniFormat::SettingsFile());
  Again.Parse(Written);
  if (Again.Bytes() != Written) std::abort();
  return 0;
}
