#pragma once
// Lossless conversion between file-system names (bytes) and QString.
//
// Linux names are byte strings that need not be valid UTF-8. Valid UTF-8
// decodes as usual; every byte that is not part of a valid UTF-8 sequence
// becomes a lone low surrogate U+DC80..U+DCFF (byte 0x80..0xFF), so that
// encoding the text again gives back exactly the original bytes.

#include <QByteArray>
#include <QString>

#include <string_view>

namespace platform {

// Bytes of a path or name -> text. Invalid UTF-8 bytes map to U+DC80 + (byte - 0x80).
QString DecodeName(std::string_view bytes);

// Text -> bytes for a system call. Lone surrogates U+DC80..U+DCFF become the
// single byte they stand for; every other character is encoded as UTF-8
// (other lone surrogates, which no decoded name contains, become U+FFFD).
QByteArray EncodeName(const QString& name);

}  // namespace platform
