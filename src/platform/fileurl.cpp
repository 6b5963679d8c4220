/*
 * Percent-encodes a path's bytes into one file: address, from which both the list and the QUrl are
 * built, so all three forms agree.
 */
#include "platform/fileurl.h"

#include "platform/fsname.h"

namespace platform {

QByteArray FileUri(const QString& Path)
{
  return QByteArrayLiteral("file://") + EncodeName(Path).toPercentEncoding("/");
}

QByteArray FileUriList(const QStringList& Paths)
{
  QByteArray list;
  for (const QString& path : Paths) list += FileUri(path) + "\r\n";
  return list;
}

QUrl FileUrl(const QString& Path)
{
  return QUrl::fromEncoded(FileUri(Path), QUrl::StrictMode);
}

}  // namespace platform
