// The filter splitter and the mask matcher. Input: one flag byte (bit 0: case
// sensitive), then the filter text, a newline, and a file name (UTF-8).
// Property: an item without wildcards or separators matches its own text.
//
// One UTF-8 conversion per input: the filter and the name are raw views into
// it, and the property is checked in the mode the flag chose only.

#include "platform/error.h"
#include "scan/filtermask.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
  const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
  const qsizetype Newline = Text.indexOf(u'\n');
  const qsizetype FilterLength = Newline < 0 ? Text.size() : Newline;
  const QString Filter = QString::fromRawData(Text.constData(), FilterLength);
  const QString Name = Newline < 0 ? Filter
                                   : QString::fromRawData(Text.constData() + Newline + 1, Text.size() - Newline - 1);

  // The window hands the filter over lower-cased in the wildcard mode.
  try {
    TFileFilter F(CaseSensitive ? Filter : LowerAsciiLetters(Filter), CaseSensitive);
    (void)F.Matches(Name);
  } catch (const EMaskException&) {
    // an invalid mask is reported when a name reaches it
  }

  if (IsPlainItem(Name)) {
    if (CaseSensitive ? !MatchesFilter(Name, Name, true) : !MatchesFilter(Name, LowerAsciiLetters(Name), false))
      std::abort();
  }
  return 0;
}
