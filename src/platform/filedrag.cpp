/*
 * Packs the paths of a drag into one MIME object under the same format name that the list of
 * offered types returns, so the two cannot disagree.
 */
#include "platform/filedrag.h"

#include "platform/fileurl.h"

#include <QMimeData>

namespace platform {

namespace {

const QString UriListType = QStringLiteral("text/uri-list");

}  // namespace

QStringList FileDragTypes()
{
  return {UriListType};
}

QMimeData* NewFileDragData(const QStringList& Paths)
{
  auto* data = new QMimeData;
  data->setData(UriListType, FileUriList(Paths));
  return data;
}

}  // namespace platform
