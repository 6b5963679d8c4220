/*
 * Turns text into hexadecimal and back with a running key. Both directions start from StartKey and
 * step it through NextKey with the scrambled byte, so they pass through the same keys; changing a
 * constant makes values already stored unreadable.
 */
#include "web/scrambler.h"

#include <cstdint>

namespace {

constexpr std::uint16_t StartKey = 0x5A3C;
constexpr std::uint16_t Multiplier = 0x9E37;
constexpr std::uint16_t Addend = 0x7F4B;

std::uint16_t NextKey(std::uint16_t Key, unsigned char Scrambled)
{
  // The largest sum, 0xFFFF + 0xFF, times Multiplier plus Addend still fits in 32 bits.
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(Key + Scrambled) * Multiplier + Addend) & 0xFFFF);
}

int HexDigit(QChar c)
{
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

}  // namespace

QString ScrambleText(const QString& Text)
{
  static const char Hex[] = "0123456789ABCDEF";
  const QByteArray bytes = Text.toUtf8();
  QString out;
  out.reserve(bytes.size() * 2);
  std::uint16_t key = StartKey;
  for (const char ch : bytes) {
    // The first key byte is 0x5A, so "A" (0x41) becomes 0x1B, written "1B".
    const auto c = static_cast<unsigned char>(static_cast<unsigned char>(ch) ^ (key >> 8));
    key = NextKey(key, c);
    out += QChar(Hex[c >> 4]);
    out += QChar(Hex[c & 0x0F]);
  }
  return out;
}

QString UnscrambleText(const QString& Hex)
{
  const QString upper = Hex.toUpper();
  QByteArray bytes;
  bytes.reserve(upper.size() / 2);
  std::uint16_t key = StartKey;
  for (qsizetype i = 0; i + 1 < upper.size(); i += 2) {
    const int hi = HexDigit(upper.at(i));
    const int lo = HexDigit(upper.at(i + 1));
    // One bad pair discards the whole result, including bytes already decoded.
    if (hi < 0 || lo < 0) return QString();
    const auto c = static_cast<unsigned char>(hi * 16 + lo);
    bytes += static_cast<char>(c ^ (key >> 8));
    key = NextKey(key, c);
  }
  return QString::fromUtf8(bytes);
}
