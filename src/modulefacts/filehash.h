#pragma once
// Digests of whole files and of short texts, through OpenSSL.

#include <QByteArray>
#include <QString>

#include <optional>

// The SHA-256 of every byte of the regular file at Path, as 64 lower-case hex
// digits, read in blocks (the file is never held whole). nullopt when the
// file cannot be opened, is not a regular file or a read fails.
std::optional<QByteArray> FileSha256(const QString& Path);

// The SHA-256 of the bytes read from the open file Fd to its end, from where
// it stands; nullopt when a read fails.
std::optional<QByteArray> StreamSha256(int Fd);

// The MD5 of Data as 32 lower-case hex digits.
QByteArray Md5Hex(const QByteArray& Data);
