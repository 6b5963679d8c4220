#pragma once
// Reading a reply of the web service: the bytes of the HTTP reply, as the
// transport receives them, become the reply text (the header lines give the
// status line and the content type; header lines and body are each held to a
// limit, so that a server sending without end cannot make the program hold
// more than a few kilobytes), which is then cut into lines and read by tags.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Replies of the vendor's service are a few hundred bytes.
inline constexpr qsizetype MaxReplyBytes = 64 * 1024;

class TReplyReader {
public:
  // Limit: most bytes of body, and separately of header lines, taken in.
  explicit TReplyReader(qsizetype Limit = MaxReplyBytes) : FLimit(Limit) {}

  // One header line as received, line end included. A status line ("HTTP/...")
  // starts a response of its own: an interim one (100 Continue) leaves nothing
  // behind. False, taking nothing, once the header lines pass the limit.
  bool AddHeader(QByteArrayView Line);
  // Bytes of the body. False, taking nothing, when the body would pass the limit.
  bool AddBody(QByteArrayView Data);

  // True once either part passed its limit: the reply is to be refused.
  bool Overflowed() const { return FOverflowed; }
  // The status line of the last response, trimmed.
  const QByteArray& StatusLine() const { return FStatusLine; }
  // The body decoded with the character set the Content-Type header names,
  // as UTF-8 when it names none or one that is not known.
  QString Text() const;

private:
  qsizetype FLimit;
  qsizetype FHeaderBytes = 0;
  bool FOverflowed = false;
  QByteArray FStatusLine;
  QByteArray FContentType;
  QByteArray FBody;
};

// The reply cut into lines at CR, LF or CR LF; a break at the very end adds no empty line.
QStringList ReplyLines(const QString& Reply);

// The text between "<tag>" and "</tag>" (tag lower-cased) when Line begins and
// ends with those marks exactly; otherwise the empty text.
QString ExtractTag(const QString& Line, const QString& Tag);
