#pragma once
// An advisory lock between processes (and threads) that rewrite the files of
// one folder.

#include <QString>

#include <chrono>

namespace platform {

// How long a lock is waited for at most before the step that wanted it is
// given up.
inline constexpr std::chrono::milliseconds LockWait{1000};

// Holds an exclusive flock() on the folder at Path, released when the object
// goes. The folder, not a companion file, is locked: the user who may write
// the folder's files may always open it, and nothing in it can be a FIFO or a
// file another user left behind. A link at Path is not followed. Waits at
// most Wait while another holder has the lock.
class TFolderLock {
public:
  explicit TFolderLock(const QString& Path, std::chrono::milliseconds Wait = LockWait);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  // False when the folder could not be opened, or locked within the wait.
  bool Held() const { return FFd >= 0; }

private:
  int FFd = -1;
};

}  // namespace platform
