// SplitDelimitedLine over any line, and the round trip of fields quoted by
// CsvQuoteField. Input: one byte choosing the separator, then UTF-8 text whose
// NUL bytes separate the fields of the round trip.

#include "export/exportwriters.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  if (Size == 0) return 0;
  static const QChar Separators[] = {u',', u';', u'\t', u'|'};
  const QChar Separator = Separators[Data[0] % 4];
  const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));

  QStringList Fields;
  SplitDelimitedLine(Separator, Text, Fields);

  const QStringList Original = Text.split(QChar(u'\0'));
  // One empty field makes an empty line, which stands for no field at all.
  if (Original.size() == 1 && Original.first().isEmpty()) return 0;
  QStringList Quoted;
  for (const QString& F : Original) Quoted << CsvQuoteField(F, Separator);
  SplitDelimitedLine(Separator, Quoted.join(Separator), Fields);
  if (Fields != Original) std::abort();
  return 0;
}
