// The filter splitter and the mask matcher. Input: one flag byte (bit 0: case
// sensitive), then the filter text, a newline, and a file name (UTF-8).
// Property: an item without wildcards or separators matches its own text.

#include "platform/error.h"
#include "scan/filtermask.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// True when Text is one filter item that holds no wildcard: no "*", "?" or
// "[", no item separator (";", white space, controls) and no quote.
bool IsPlainItem(const QString& Text)
{
  if (Text.isEmpty()) return false;
  for (const QChar C : Text) {
    const char16_t U = C.unicode();
    if (U <= 0x20 || U == u'*' || U == u'?' || U == u'[' || U == u';' || U == u'"') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  if (Size == 0) return 0;
  const bool CaseSensitive = Data[0] & 1;
  const char* Text = reinterpret_cast<const char*>(Data + 1);
  const size_t Length = Size - 1;
  const void* Newline = std::memchr(Text, '\n', Length);
  const size_t FilterLength = Newline ? size_t(static_cast<const char*>(Newline) - Text) : Length;
  const QString Filter = QString::fromUtf8(Text, qsizetype(FilterLength));
  const QString Name =
      Newline ? QString::fromUtf8(Text + FilterLength + 1, qsizetype(Length - FilterLength - 1)) : Filter;

  (void)SplitFilterText(Filter);
  try {
    TFileFilter F(CaseSensitive ? Filter : LowerAsciiLetters(Filter), CaseSensitive);
    (void)F.Matches(Name);
  } catch (const EMaskException&) {
    // an invalid mask is reported when a name reaches it
  }

  if (IsPlainItem(Name)) {
    if (!MatchesFilter(Name, Name, true)) std::abort();
    if (!MatchesFilter(Name, LowerAsciiLetters(Name), false)) std::abort();
  }
  return 0;
}
