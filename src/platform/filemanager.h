#pragma once
// Opening files and folders with the desktop's default applications, and
// showing a file in the file manager.

#include <QString>

namespace platform {

// Opens a file with the default application for its type, or a folder with
// the default file manager, as a file: address (never a command line).
// Whether the application starts is not reported back.
bool OpenItem(const QString& Path);

// Asks the file manager on the session bus (org.freedesktop.FileManager1,
// ShowItems) to show Path selected in its folder. When no file manager
// answers within TimeoutMs, or there is no session bus, Path's folder is
// opened with OpenItem instead. Returns at once; the answer is awaited in the
// event loop, so the window never waits for the bus.
void ShowItem(const QString& Path, int TimeoutMs = 3000);

// The folder part of Path without its trailing "/" ("/" for a name at the root).
QString ParentFolder(const QString& Path);

}  // namespace platform
