#pragma once
// The reversible scrambler of stored values (nothing scrambled is ever sent).

#include <QString>

// The UTF-8 bytes of Text, each XORed with the high byte of a running 16-bit
// key that is fed the scrambled byte, as upper-case hexadecimal.
QString ScrambleText(const QString& Text);

// The text that ScrambleText turned into Hex (either case); a final odd digit
// is ignored. The empty text when a pair is not hexadecimal.
QString UnscrambleText(const QString& Hex);
