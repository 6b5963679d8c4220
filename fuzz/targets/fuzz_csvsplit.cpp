// SplitDelimitedLine over any line, and the round trip of fields quoted by
// CsvQuoteField. Input: one byte choosing the separator, then UTF-8 text whose
// NUL bytes separate the fields of the round trip.
//
// One UTF-8 conversion per input: the fields of the round trip are raw views
// into it, and the quoted line is built in one buffer.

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

  static QStringList Fields;
  SplitDelimitedLine(Separator, Text, Fields);

  // One empty field makes an empty line, which stands for no field at all.
  if (Text.isEmpty()) return 0;
  static QString Line;
  Line.resize(0);
  qsizetype Count = 0;
  for (qsizetype Start = 0;; ++Count) {
    const qsizetype End = Text.indexOf(QChar(u'\0'), Start);
    const qsizetype Stop = End < 0 ? Text.size() : End;
    if (Count) Line += Separator;
    Line += CsvQuoteField(QString::fromRawData(Text.constData() + Start, Stop - Start), Separator);
    if (End < 0) break;
    Start = End + 1;
  }
  SplitDelimitedLine(Separator, Line, Fields);
  if (Fields.size() != Count + 1) std::abort();
  qsizetype Start = 0;
  for (const QString& F : Fields) {
    const qsizetype End = Text.indexOf(QChar(u'\0'), Start);
    const qsizetype Stop = End < 0 ? Text.size() : End;
    if (QStringView(F) != QStringView(Text).mid(Start, Stop - Start)) std::abort();
    Start = Stop + 1;
  }
  return 0;
}
