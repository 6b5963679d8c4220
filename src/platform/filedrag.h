#pragma once
// Files dragged out of a window: the data a drag of files carries to a file
// manager, a terminal or another program, and the action it asks for.

#include <QString>
#include <QStringList>

class QMimeData;

namespace platform {

// The formats a drag of files offers: text/uri-list alone.
QStringList FileDragTypes();

// New drag data for the files at Paths, in their order: text/uri-list with
// CR LF after every address, each address carrying its path's original bytes
// percent-encoded, as the clipboard's file list does. The caller owns it.
QMimeData* NewFileDragData(const QStringList& Paths);

}  // namespace platform
