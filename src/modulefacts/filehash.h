#pragma once
// Digests of whole files and of short texts, through OpenSSL.

#include <QByteArray>

#include <optional>

namespace peimage {
class TByteSource;
}

// The SHA-256 of the bytes of an image source from its start to its end (for
// a file, its end as read now, whatever size the source was given), read in
// blocks with positioned reads; nullopt when a read fails.
std::optional<QByteArray> SourceSha256(const peimage::TByteSource& Source);

// The MD5 of Data as 32 lower-case hex digits.
QByteArray Md5Hex(const QByteArray& Data);
