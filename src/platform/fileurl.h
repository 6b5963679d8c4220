#pragma once
// file: addresses of local paths. Names need not be valid UTF-8: the address
// carries the path's original bytes, percent-encoded.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

// "file://" + the path's bytes, every byte but the unreserved ones and "/"
// percent-encoded ("file:///tmp/a%20b.exe").
QByteArray FileUri(const QString& Path);
// The same address as a QUrl, which keeps the encoded bytes as they are.
QUrl FileUrl(const QString& Path);
// A text/uri-list of the paths' addresses, in order, each followed by CR LF.
QByteArray FileUriList(const QStringList& Paths);

}  // namespace platform
