#pragma once
// The one way a listed file is opened for reading: the walk, the row icons,
// the details and every later reader of a file's contents go through here.
//
// A name is looked at before anything is opened: it is resolved (following
// symbolic links) to a handle that opens nothing, and only a regular file is
// then opened, from that handle, so a FIFO, a device or a socket is never
// opened, even one swapped in for the file between the listing and the open.
// No open waits for the other side of anything.

#include <QString>

#include <utility>

#include <sys/stat.h>

namespace platform {

class TDescriptorFolder;

class TRegularFile {
public:
  TRegularFile() = default;
  ~TRegularFile();
  TRegularFile(TRegularFile&& Other) noexcept;
  TRegularFile& operator=(TRegularFile&& Other) noexcept;
  TRegularFile(const TRegularFile&) = delete;
  TRegularFile& operator=(const TRegularFile&) = delete;

  bool IsOpen() const { return FFd >= 0; }
  // Open read-only (close-on-exec); -1 when not open.
  int Fd() const { return FFd; }
  // Hands the descriptor over to the caller, who closes it.
  int Release() { return std::exchange(FFd, -1); }
  // The open file's status; when the name is not a regular file, the status
  // of what it names (NotRegular), else zeros.
  const struct stat& Stat() const { return FStat; }
  // The name exists but is not a regular file (a folder, FIFO, device, socket).
  bool NotRegular() const { return FNotRegular; }
  // The system's error number when the name could not be looked up or opened;
  // 0 when it is open or NotRegular.
  int Error() const { return FError; }

private:
  friend TRegularFile OpenRegularFile(int DirFd, const char* Name, const TDescriptorFolder* Fds) noexcept;
  int FFd = -1;
  struct stat FStat {};
  bool FNotRegular = false;
  int FError = 0;
};

// The folder of this process's descriptors (/proc/self/fd), held open by
// one thread that opens many files: each file is then reopened from its path
// handle with one lookup instead of a walk down /proc. Not valid (Fd() -1)
// when /proc is not the kernel's. Not to be used across a fork.
class TDescriptorFolder {
public:
  TDescriptorFolder() noexcept;
  ~TDescriptorFolder();
  TDescriptorFolder(const TDescriptorFolder&) = delete;
  TDescriptorFolder& operator=(const TDescriptorFolder&) = delete;
  int Fd() const { return FFd; }

private:
  int FFd = -1;
};

// Opens Name, relative to the open folder DirFd (AT_FDCWD: the current
// folder, or Name is absolute), when it is a regular file. Never throws.
// Fds, when given, is the calling thread's own descriptor folder.
TRegularFile OpenRegularFile(int DirFd, const char* Name, const TDescriptorFolder* Fds = nullptr) noexcept;
// The same for a decoded path (see fsname.h). An empty path, or one with a
// NUL inside, is not found (ENOENT).
TRegularFile OpenRegularFile(const QString& Path) noexcept;

}  // namespace platform
