#pragma once
// Deleting, renaming and classifying paths on disk for the row commands.
// Names need not be valid UTF-8: they are encoded back to their bytes.
//
// A symbolic link is always handled as the link itself: deleting removes the
// link and never what it points to, so nothing outside a deleted folder is
// touched.

#include <QString>

// What Path itself is, links not followed.
bool IsFolderEntry(const QString& Path);  // a real folder, not a link to one
bool IsFileEntry(const QString& Path);    // exists and is not a real folder (files, links, FIFOs, ...)

// Deletes one file. A file the user may not write is refused and stays, as a
// read-only file does; a link is removed as a link. True when it is gone.
bool DeleteFile(const QString& Path);

// Deletes Folder with everything in it: files as DeleteFile does (a file that
// stays leaves its folders in place), sub-folders recursively, links as links.
// True when Folder itself was removed. A link given as Folder is not a folder:
// false, and nothing is touched. Never crosses into another mount: a folder
// inside on which a file system is mounted stays with its contents and the
// folders leading to it (so the result is false), and a Folder that is itself
// a mount point is not touched.
bool DeleteFolderTree(const QString& Folder);

// Renames OldPath to NewPath on the same mount, never replacing an existing
// NewPath and never copying. A NewPath in another existing folder moves the
// item there. A failure raises EOSError with the system's reason.
void MoveFile(const QString& OldPath, const QString& NewPath);
