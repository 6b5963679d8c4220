// UnscrambleText over any text, and the round trip of ScrambleText.

#include "web/scrambler.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  (void)UnscrambleText(Text);
  (void)UnscrambleText(QString::fromLatin1(reinterpret_cast<const char*>(Data), qsizetype(Size)));

  const QString Scrambled = ScrambleText(Text);
  if (UnscrambleText(Scrambled) != Text) std::abort();
  if (UnscrambleText(Scrambled.toLower()) != Text) std::abort();  // either case of hex digits
  return 0;
}
