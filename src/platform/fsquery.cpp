/*
 * Answers each question with a fresh stat() and caches nothing, so two calls can see different
 * states of the same path.
 */
#include "platform/fsquery.h"

#include "platform/fsname.h"

namespace platform {

bool StatPath(const QString& Path, struct stat& St)
{
  if (Path.isEmpty()) return false;
  const QByteArray name = EncodeName(Path);
  return ::stat(name.constData(), &St) == 0;
}

bool FolderExists(const QString& Path)
{
  struct stat st;
  return StatPath(Path, st) && S_ISDIR(st.st_mode);
}

bool FileExists(const QString& Path)
{
  struct stat st;
  // A FIFO, device or socket counts too; a dangling link does not, as stat() fails.
  return StatPath(Path, st) && !S_ISDIR(st.st_mode);
}

qint64 PathSize(const QString& Path)
{
  struct stat st;
  return StatPath(Path, st) ? qint64(st.st_size) : -1;
}

bool PathModifiedTime(const QString& Path, std::time_t& Time)
{
  struct stat st;
  if (!StatPath(Path, st)) return false;
  Time = st.st_mtime;
  return true;
}

}  // namespace platform
