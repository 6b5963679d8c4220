#include "scan/fileops.h"

#include "platform/fsname.h"

#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::EncodeName;

namespace {

bool LStat(const QString& Path, struct stat& st)
{
  if (Path.isEmpty()) return false;
  const QByteArray name = EncodeName(Path);
  return ::lstat(name.constData(), &st) == 0;
}

// Deletes the entry Name of the folder open at Dir, links as links; refuses a
// non-link the process may not write.
bool DeleteFileAt(int Dir, const char* Name)
{
  struct stat st;
  if (::fstatat(Dir, Name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISDIR(st.st_mode)) return false;
  if (!S_ISLNK(st.st_mode) && ::faccessat(Dir, Name, W_OK, AT_EACCESS) != 0) return false;
  return ::unlinkat(Dir, Name, 0) == 0;
}

// Empties the folder open at Dir (taking ownership of the descriptor).
void DeleteContents(int Dir)
{
  DIR* listing = ::fdopendir(Dir);
  if (!listing) {
    ::close(Dir);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    // O_NOFOLLOW: a link to a folder fails here with ELOOP and is unlinked below.
    const int sub = ::openat(Dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
      DeleteContents(sub);
      ::unlinkat(Dir, name, AT_REMOVEDIR);
    } else {
      DeleteFileAt(Dir, name);
    }
  }
  ::closedir(listing);
}

}  // namespace

bool IsFolderEntry(const QString& Path)
{
  struct stat st;
  return LStat(Path, st) && S_ISDIR(st.st_mode);
}

bool IsFileEntry(const QString& Path)
{
  struct stat st;
  return LStat(Path, st) && !S_ISDIR(st.st_mode);
}

bool DeleteFile(const QString& Path)
{
  if (Path.isEmpty()) return false;
  const QByteArray name = EncodeName(Path);
  return DeleteFileAt(AT_FDCWD, name.constData());
}

bool DeleteFolderTree(const QString& Folder)
{
  if (Folder.isEmpty()) return false;
  const QByteArray name = EncodeName(Folder);
  const int dir = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  DeleteContents(dir);
  return ::rmdir(name.constData()) == 0;
}

bool MoveFile(const QString& OldPath, const QString& NewPath)
{
  if (OldPath.isEmpty() || NewPath.isEmpty()) return false;
  const QByteArray from = EncodeName(OldPath);
  const QByteArray to = EncodeName(NewPath);
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
  // A file system without the no-replace flag: a hard link never replaces
  // either (folders cannot be linked and stay where they are).
  if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0) != 0) return false;
  ::unlink(from.constData());
  return true;
}
