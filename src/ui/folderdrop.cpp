/*
 * Decides whether a drag is taken, turns its URLs into local paths, and resolves a path to a
 * folder.
 */
#include "ui/folderdrop.h"

#include "platform/desktop.h"
#include "platform/fsquery.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

namespace {

QString ParentFolder(const QString& Path)
{
  const qsizetype slash = Path.lastIndexOf(u'/');
  if (slash < 0) return QString();
  // The root keeps its slash: "/a.exe" gives "/", where left(0) would give an empty string.
  if (slash == 0) return QStringLiteral("/");
  return Path.left(slash);
}

}  // namespace

bool AcceptsFolderDrag(const QDragEnterEvent* Event)
{
  return !Event->source() && Event->mimeData()->hasUrls();
}

QStringList DroppedPaths(const QMimeData* Data)
{
  QStringList paths;
  for (const QUrl& url : Data->urls()) paths << platform::DropUrlToLocalPath(url);
  return paths;
}

std::optional<QString> DroppedFolder(const QString& Path)
{
  if (platform::FolderExists(Path)) return Path;
  if (platform::FileExists(Path)) return ParentFolder(Path);
  return std::nullopt;
}
