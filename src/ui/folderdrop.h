#pragma once
// Folders chosen by dropping items from other programs on the window.

#include <QString>
#include <QStringList>

#include <optional>

class QDragEnterEvent;
class QMimeData;

// Whether a drag may end on the window: items from other programs only (rows
// of our own list have a source here and do nothing).
bool AcceptsFolderDrag(const QDragEnterEvent* Event);
// The local paths of the items dropped.
QStringList DroppedPaths(const QMimeData* Data);
// The folder a dropped item chooses: the folder itself, or a file's folder;
// none for an item that is neither.
std::optional<QString> DroppedFolder(const QString& Path);
