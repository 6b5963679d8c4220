// The reply path of the web client: the bytes of an HTTP reply as the
// transport hands them over (header lines, then the body in pieces) become the
// reply text, which is cut into lines and read by tags.
// Input: one byte giving the size of the body pieces (1 to 256), one giving
// the limit (64 to 1084 bytes, so that inputs reach it), then the header lines
// up to the first empty line, then the body.
// Properties: nothing is taken past the limit; a line holds no break; a tag
// around a text without angle brackets gives the text back.

#include "web/replyreader.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  if (Size < 2) return 0;
  const qsizetype Piece = qsizetype(Data[0]) + 1;
  const qsizetype Limit = 64 + 4 * qsizetype(Data[1]);
  const QByteArrayView Input(reinterpret_cast<const char*>(Data + 2), qsizetype(Size - 2));

  TReplyReader Reader(Limit);
  qsizetype At = 0;
  qsizetype HeaderBytes = 0;
  bool Refused = false;
  // Header lines, each with its LF, up to an empty line (LF or CR LF alone).
  while (At < Input.size()) {
    const qsizetype End = Input.indexOf('\n', At);
    const qsizetype Next = End < 0 ? Input.size() : End + 1;
    const QByteArrayView Line = Input.sliced(At, Next - At);
    At = Next;
    if (Line == "\n" || Line == "\r\n") break;
    const bool Fits = !Refused && HeaderBytes + Line.size() <= Limit;
    if (Reader.AddHeader(Line) != Fits) std::abort();
    if (Fits) HeaderBytes += Line.size();
    Refused = !Fits;
  }
  qsizetype BodyBytes = 0;
  for (; At < Input.size(); At += Piece) {
    const QByteArrayView Chunk = Input.sliced(At, std::min(Piece, Input.size() - At));
    const bool Fits = !Refused && BodyBytes + Chunk.size() <= Limit;
    if (Reader.AddBody(Chunk) != Fits) std::abort();
    if (Fits) BodyBytes += Chunk.size();
    Refused = !Fits;
  }
  if (Reader.Overflowed() != Refused) std::abort();
  if (Refused) return 0;

  static const QString Tags[] = {QStringLiteral("version"), QStringLiteral("url"), QStringLiteral("message"),
                                 QStringLiteral("Result")};
  const QStringList Lines = ReplyLines(Reader.Text());
  for (const QString& Line : Lines) {
    if (Line.contains(u'\r') || Line.contains(u'\n')) std::abort();  // a line holds no break
    for (const QString& Tag : Tags) (void)ExtractTag(Line, Tag);

    if (!Line.contains(u'<') && !Line.contains(u'>')) {
      const QString Tagged = QStringLiteral("<version>") + Line + QStringLiteral("</version>");
      if (ExtractTag(Tagged, Tags[0]) != Line) std::abort();
    }
  }
  return 0;
}
