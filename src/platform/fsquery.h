#pragma once
// File-system checks of the core layer, shared by the window and the headless
// scanner. Paths are texts as DecodeName gives them (lossless for names that
// are not valid UTF-8); links are followed.

#include <QString>

#include <ctime>

#include <sys/stat.h>

namespace platform {

// stat() of Path; false when Path is empty or stat() fails.
bool StatPath(const QString& Path, struct stat& St);

bool FolderExists(const QString& Path);
// Exists and is not a folder.
bool FileExists(const QString& Path);

// Size in bytes; -1 when it cannot be read.
qint64 PathSize(const QString& Path);
// Last-write time; false when it cannot be read.
bool PathModifiedTime(const QString& Path, std::time_t& Time);

}  // namespace platform
