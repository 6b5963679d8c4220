#pragma once
// Desktop facilities of the Linux layer: the instance lock, the bell, the
// per-user configuration folder, file icons, drops and restarting ourselves.
// The file-system checks (FolderExists, FileExists) are in fsquery.h.

#include "platform/fsquery.h"

#include <QIcon>
#include <QString>
#include <QUrl>

namespace platform {

// Takes the lock file "ORMVALE_Dravinel.lock" in the user's runtime folder and
// keeps it until the process ends. Whether another instance holds it is not
// looked at: further instances start normally.
void HoldInstanceLock();

// The default beep. BeepCount() tells how many beeps this process has played.
void Beep();
int BeepCount();

// The folder that counts as the program's folder when the settings folder is
// chosen: $DRAVINEL_SETTINGS_DIR when set (tests point it at a temporary
// folder), else the folder of the running executable. No trailing "/".
QString ProgramFolder();

// The per-user configuration folder ($XDG_CONFIG_HOME, default ~/.config), no trailing "/".
QString UserConfigFolder();

// True when a new file "chk.tmp" can be created in Folder (it is removed at once).
// A leftover "chk.tmp" makes the folder count as not writable.
bool IsFolderWritable(const QString& Folder);

// Creates one folder; false when it fails (for example because it exists).
bool CreateFolder(const QString& Path);
// Removes one file; false when it fails.
bool RemoveFile(const QString& Path);

// The desktop's icon for the type of the file at Path (from the shared MIME
// database and the icon theme); a null icon when Path does not exist.
QIcon FileIcon(const QString& Path);
// The two halves of FileIcon. FileTypeName may run on any thread: the MIME
// type of the file at Path, empty when Path does not exist. FileTypeIcon runs
// on the window thread: the icon of a type name, null for an empty name.
QString FileTypeName(const QString& Path);
QIcon FileTypeIcon(const QString& TypeName);

// Hands a file or web address to the desktop's default application.
// xdg-open's own failures are not reported back.
bool OpenUrl(const QUrl& Url);

// Starts the running executable again as a new process, without arguments.
bool RestartSelf();

// The local path of a dropped URL, lossless for names that are not valid
// UTF-8; empty for a URL that is not a local file.
QString DropUrlToLocalPath(const QUrl& Url);

}  // namespace platform
