#include "scan/fileops.h"

#include "common/text.h"
#include "platform/error.h"
#include "platform/fsname.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// Which mount a folder belongs to. Folders of a bind mount of the same file
// system share its device, so the mount id decides where the kernel gives one.
struct TMount {
  bool HaveId = false;
  std::uint64_t Id = 0;
  dev_t Device = 0;
  bool IsMountRoot = false;
};

bool MountOf(int Dir, const char* Name, int Flags, TMount& Mount)
{
  struct statx stx;
  if (::statx(Dir, Name, Flags | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &stx) != 0) return false;
  Mount.HaveId = (stx.stx_mask & STATX_MNT_ID) != 0;
  Mount.Id = stx.stx_mnt_id;
  Mount.Device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
  Mount.IsMountRoot = (stx.stx_attributes_mask & stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return true;
}

// True when the folder open at Dir lies in the mount Tree and is not the root
// of another mount placed on it.
bool InsideMount(int Dir, const TMount& Tree)
{
  TMount m;
  if (!MountOf(Dir, "", AT_EMPTY_PATH, m) || m.IsMountRoot || m.Device != Tree.Device) return false;
  return !m.HaveId || !Tree.HaveId || m.Id == Tree.Id;
}

// Empties the folder open at Dir (taking ownership of the descriptor). Never
// enters a folder outside the mount Tree: a mount point inside stays with all
// that leads to it.
void DeleteContents(int Dir, const TMount& Tree)
{
  DIR* listing = ::fdopendir(Dir);
  if (!listing) {
    ::close(Dir);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    if (IsDotEntry(name)) continue;
    // O_NOFOLLOW: a link to a folder fails here with ELOOP and is unlinked below.
    const int sub = ::openat(Dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
      if (!InsideMount(sub, Tree)) {
        ::close(sub);
        continue;
      }
      DeleteContents(sub, Tree);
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
  // The tree is the folder's part of the mount that holds its name: a folder
  // that is itself a mount point is left alone.
  TMount tree;
  if (!MountOf(dir, "..", 0, tree) || !InsideMount(dir, tree)) {
    ::close(dir);
    return false;
  }
  DeleteContents(dir, tree);
  return ::rmdir(name.constData()) == 0;
}

void MoveFile(const QString& OldPath, const QString& NewPath)
{
  auto fail = [](int Code) { throw EOSError(Code, QString::fromLocal8Bit(std::strerror(Code))); };
  if (OldPath.isEmpty() || NewPath.isEmpty()) fail(ENOENT);
  const QByteArray from = EncodeName(OldPath);
  const QByteArray to = EncodeName(NewPath);
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL) fail(errno);
  // A file system without the no-replace flag: a hard link never replaces
  // either (folders cannot be linked and stay where they are).
  if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0) != 0) fail(errno);
  ::unlink(from.constData());
}
