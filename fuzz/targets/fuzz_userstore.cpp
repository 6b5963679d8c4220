// The per-user store's reader: the input as the store's contents, then a
// look-up of the values the update check keeps.
// Property: what is written reads back as the same store.

#include "common/inifile.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  static const QString Section = QStringLiteral("SOFTWARE/Dravinel/Settings");
  static const QString Names[] = {QStringLiteral("ShowUpdate"), QStringLiteral("LastUpdateCheck"),
                                  QStringLiteral("CurrentVersion"), QStringLiteral("CurrentURL")};
  TIniFile Store(QString(), TIniFormat::UserStore());
  Store.Parse(QByteArrayView(Data, qsizetype(Size)));
  for (const QString& Name : Names) (void)Store.Find(Section, Name);

  const QByteArray Written = Store.Bytes();
  TIniFile Again(QString(), TIniFormat::UserStore());
  Again.Parse(Written);
  if (Again.Bytes() != Written) std::abort();
  return 0;
}
