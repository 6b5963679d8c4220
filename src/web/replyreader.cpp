/*
 * Collects a reply within byte limits, decodes it and takes it apart. AddHeader and AddBody feed
 * the reader, Text then decodes the body, ReplyLines cuts the text and ExtractTag reads a value
 * from one line.
 */
#include "web/replyreader.h"

#include <QStringDecoder>

namespace {

// Takes the value from a Content-Type such as text/html; charset="utf-8", giving utf-8 without the
// quotes. The last charset parameter wins; none gives an empty result.
QByteArray CharsetOf(const QByteArray& ContentType)
{
  QByteArray charset;
  for (const QByteArray& part : ContentType.split(';')) {
    const QByteArray t = part.trimmed();
    if (t.size() >= 8 && qstrnicmp(t.constData(), "charset=", 8) == 0) {
      charset = t.mid(8).trimmed();
      if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
        charset = charset.mid(1, charset.size() - 2);
    }
  }
  return charset;
}

}  // namespace

bool TReplyReader::AddHeader(QByteArrayView Line)
{
  // Subtracting from the limit avoids overflow in a sum. Once set, the flag refuses every later
  // call of either method.
  if (FOverflowed || Line.size() > FLimit - FHeaderBytes) {
    FOverflowed = true;
    return false;
  }
  FHeaderBytes += Line.size();
  const QByteArrayView line = Line.trimmed();
  if (line.startsWith("HTTP/")) {
    // FHeaderBytes is kept here, so repeated interim responses still count towards one limit.
    FStatusLine = line.toByteArray();
    FContentType.clear();
    FBody.clear();
  } else if (line.size() >= 13 && qstrnicmp(line.data(), 13, "content-type:", 13) == 0) {
    FContentType = line.sliced(13).trimmed().toByteArray();
  }
  return true;
}

bool TReplyReader::AddBody(QByteArrayView Data)
{
  if (FOverflowed || Data.size() > FLimit - FBody.size()) {
    FOverflowed = true;
    return false;
  }
  FBody.append(Data);
  return true;
}

QString TReplyReader::Text() const
{
  const QByteArray charset = CharsetOf(FContentType);
  if (!charset.isEmpty()) {
    QStringDecoder decoder(charset.constData());
    if (decoder.isValid()) return decoder.decode(FBody);
  }
  return QString::fromUtf8(FBody);
}

QStringList ReplyLines(const QString& Reply)
{
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = Reply.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = Reply.at(i);
    if (c == u'\r' || c == u'\n') {
      lines << Reply.mid(start, i - start);
      // CR LF counts as one break, so "a\r\n\r\nb" gives "a", "" and "b".
      if (c == u'\r' && i + 1 < n && Reply.at(i + 1) == u'\n') ++i;
      start = i + 1;
    }
    ++i;
  }
  if (start < n) lines << Reply.mid(start);
  return lines;
}

QString ExtractTag(const QString& Line, const QString& Tag)
{
  if (Line.isEmpty() || Tag.isEmpty()) return QString();
  // Line is "<" tag ">" value "</" tag ">", compared in place.
  const QString tag = Tag.toLower();
  const qsizetype t = tag.size();
  // For tag "url", t is 3 and marks is 11. "<url>x</url>" has 12 characters, so close is 6 and the
  // value is 1 character from index 5. The size check keeps the indexes in range and the two marks
  // from overlapping.
  const qsizetype marks = 2 * t + 5;
  if (Line.size() < marks) return QString();
  const QStringView line(Line);
  const qsizetype close = line.size() - (t + 3);
  if (line.at(0) != u'<' || line.mid(1, t) != tag || line.at(t + 1) != u'>') return QString();
  if (line.at(close) != u'<' || line.at(close + 1) != u'/' || line.mid(close + 2, t) != tag || line.back() != u'>')
    return QString();
  return Line.mid(t + 2, Line.size() - marks);
}
