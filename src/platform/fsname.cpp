/*
 * Converts file names between bytes and QString so that every byte sequence survives decoding and
 * encoding again. A byte outside valid UTF-8 is decoded to a lone low surrogate from U+DC80 to
 * U+DCFF, which valid UTF-8 cannot produce, and encoding turns it back into that byte. Pure ASCII
 * names take a short cut both ways.
 */
#include "platform/fsname.h"

namespace platform {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when invalid.
int Utf8SequenceLength(const unsigned char* s, size_t i, size_t n, char32_t& cp)
{
  const unsigned char b0 = s[i];
  int len;
  char32_t min;
  if (b0 < 0x80) { cp = b0; return 1; }
  // C0 and C1 could only begin overlong forms, so two-byte sequences start at C2; min is the
  // smallest code point that needs the length.
  if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else return 0;
  if (i + len > n) return 0;
  for (int k = 1; k < len; ++k) {
    const unsigned char b = s[i + k];
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // E0 80 AF yields 0x2F, below 0x800, and is refused as overlong. Encoded surrogates are refused
  // as well, since they would be mistaken for escaped bytes.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

QString DecodeName(std::string_view bytes)
{
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();

  // Fast path: plain ASCII, the common case for names.
  size_t i = 0;
  while (i < n && s[i] < 0x80) ++i;
  if (i == n) return QString::fromLatin1(bytes.data(), qsizetype(n));

  QString out;
  out.reserve(qsizetype(n));
  out.append(QLatin1StringView(bytes.data(), qsizetype(i)));
  while (i < n) {
    char32_t cp = 0;
    const int len = Utf8SequenceLength(s, i, n, cp);
    if (len == 0) {
      // Only this byte is consumed, and decoding resumes at the next one: FF becomes U+DCFF.
      out.append(QChar(char16_t(0xDC00 + s[i])));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      out.append(QChar(QChar::highSurrogate(cp)));
      out.append(QChar(QChar::lowSurrogate(cp)));
    } else {
      out.append(QChar(char16_t(cp)));
    }
    i += size_t(len);
  }
  return out;
}

QByteArray EncodeName(const QString& name)
{
  const qsizetype n = name.size();
  const QChar* u = name.constData();

  qsizetype i = 0;
  while (i < n && u[i].unicode() < 0x80) ++i;
  if (i == n) return name.toLatin1();

  QByteArray out;
  // Three bytes per UTF-16 unit are enough, as a surrogate pair takes four for its two units.
  out.reserve(n * 3);
  for (qsizetype k = 0; k < i; ++k) out.append(char(u[k].unicode()));
  auto put = [&out](char32_t cp) {
    if (cp < 0x80) {
      out.append(char(cp));
    } else if (cp < 0x800) {
      out.append(char(0xC0 | (cp >> 6)));
      out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.append(char(0xE0 | (cp >> 12)));
      out.append(char(0x80 | ((cp >> 6) & 0x3F)));
      out.append(char(0x80 | (cp & 0x3F)));
    } else {
      out.append(char(0xF0 | (cp >> 18)));
      out.append(char(0x80 | ((cp >> 12) & 0x3F)));
      out.append(char(0x80 | ((cp >> 6) & 0x3F)));
      out.append(char(0x80 | (cp & 0x3F)));
    }
  };
  for (; i < n; ++i) {
    const char16_t c = u[i].unicode();
    // Pairs must be tested before escapes: U+1F480 is D83D DC80, whose low half would otherwise be
    // written as the raw byte 80.
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1].unicode())) {
      put(QChar::surrogateToUcs4(c, u[i + 1].unicode()));
      ++i;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      out.append(char(c - 0xDC00));
    } else if (QChar::isSurrogate(c)) {
      // Other lone surrogates stand for no byte, so they are written as EF BF BD and do not
      // convert back.
      put(0xFFFD);
    } else {
      put(c);
    }
  }
  return out;
}

}  // namespace platform
