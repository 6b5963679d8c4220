// The reply of the web service: cutting it into lines and reading the tags of
// each line. Property: a tag around a text without angle brackets gives the
// text back.

#include "web/formpost.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  const QString Reply = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  const QStringList Lines = ReplyLines(Reply);
  for (const QString& Line : Lines) {
    if (Line.contains(u'\r') || Line.contains(u'\n')) std::abort();  // a line holds no break
    for (const char* Tag : {"version", "url", "message", "Result"}) (void)ExtractTag(Line, QString::fromLatin1(Tag));

    if (!Line.contains(u'<') && !Line.contains(u'>')) {
      const QString Tagged = QStringLiteral("<version>") + Line + QStringLiteral("</version>");
      if (ExtractTag(Tagged, QStringLiteral("version")) != Line) std::abort();
    }
  }
  return 0;
}
