#include "platform/fileurl.h"

#include "platform/fsname.h"

namespace platform {

QByteArray FileUri(const QString& Path)
{
  return QByteArrayLiteral("file://") + EncodeName(Path).toPercentEncoding("/");
}

QUrl FileUrl(const QString& Path)
{
  return QUrl::fromEncoded(FileUri(Path), QUrl::StrictMode);
}

}  // namespace platform
