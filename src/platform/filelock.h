#pragma once
// An advisory lock between processes (and threads) that rewrite the same file.

#include <QString>

namespace platform {

// Holds an exclusive flock() on the file at Path, created (empty, mode 0600)
// when missing and left in place afterwards. Waits while another holder has
// it; released when the object goes. Lock the companion file, not the file
// that is replaced by a rename: a waiter would wake up on the replaced inode.
class TFileLock {
public:
  explicit TFileLock(const QString& Path);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // False when the file could not be opened or locked.
  bool Held() const { return FFd >= 0; }

private:
  int FFd = -1;
};

}  // namespace platform
