#pragma once
// What the walk keeps of one route to a folder: the open listing, the
// folder's identity and the folders above it, the entries read ahead of the
// walk, and where the route stands in the walk order.

#include "scan/filesearcher.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include <dirent.h>
#include <sys/types.h>

// An open folder listing. The route that lists it holds it while the listing
// goes on; each subfolder met holds it until it has been opened relative to it.
class TDirHandle {
public:
  explicit TDirHandle(DIR* Dir) : FDir(Dir) {}
  ~TDirHandle() { ::closedir(FDir); }
  TDirHandle(const TDirHandle&) = delete;
  TDirHandle& operator=(const TDirHandle&) = delete;
  DIR* Dir() const { return FDir; }
  int Fd() const { return ::dirfd(FDir); }

private:
  DIR* FDir;
};

struct TFolderId {
  dev_t Dev = 0;
  ino_t Ino = 0;
  bool operator==(const TFolderId&) const = default;
};

struct TFolderIdHash {
  size_t operator()(const TFolderId& Id) const noexcept
  {
    return std::hash<ino_t>()(Id.Ino) ^ (std::hash<dev_t>()(Id.Dev) * 0x9E3779B97F4A7C15ull);
  }
};

// The folders of a route from the top down to one folder (immutable, shared).
struct TIdChain {
  TFolderId Id;
  mutable std::shared_ptr<const TIdChain> Up;

  // A deep route is let go of link by link, never by recursion.
  ~TIdChain()
  {
    std::shared_ptr<const TIdChain> up = std::move(Up);
    while (up && up.use_count() == 1) up = std::move(up->Up);
  }
};

struct TJob;
using TJobPtr = std::shared_ptr<TJob>;

// One entry of a listing that the walk hands over or acts on.
struct TEntry {
  enum TKind : std::uint8_t { File, Folder, TooLong, Error };
  TKind Kind = File;
  TMyRecord Record;           // File; TooLong: FFullName is the folder's path
  TRecordFacts Facts;         // File, when the scan collects facts
  TJobPtr Child;              // Folder
  int ReadError = 0;          // File: a regular file that could not be opened or read
  std::exception_ptr Failure;  // Error: the walk ends here
};

// One route to a folder and the part of its listing read so far. The fields
// marked "owner" are used by the one thread that has taken the job (Busy) and
// otherwise only under the walk's lock.
struct TJob {
  // Set when made, then unchanged.
  QString Path;                          // this route's path
  size_t PathBytes = 0;                  // its length as bytes
  QByteArray Name;                       // the name in the parent listing (empty for the top)
  std::vector<std::uint32_t> Key;        // where the route stands in the walk order
  std::shared_ptr<const TIdChain> Above;  // the folders of the route above this one

  // Owner.
  std::shared_ptr<TDirHandle> ParentDir;  // until opened
  bool Opened = false;                    // opened (or failed to open)
  int OpenError = 0, StatError = 0, DirError = 0;
  TFolderId Id;
  std::shared_ptr<const TIdChain> Ids;  // Above plus this folder
  std::shared_ptr<TDirHandle> Dir;      // while the listing goes on
  QString Prefix;                       // Path with a final "/"
  size_t PrefixBytes = 0;
  std::uint32_t Next = 0;     // index of the next entry
  std::uint32_t Pending = 0;  // entries passed over since the last one kept
  bool Done = false;          // the listing has ended (or was never to be read)
  std::uint32_t SkippedAtEnd = 0;
  int ListError = 0;

  // Under the lock.
  bool Busy = false;     // taken by a thread
  bool InQueue = false;  // waiting for a helper
  bool Full = false;     // holds as many read entries as it may
  bool Dropped = false;  // never to be walked
  bool Ahead = false;    // opened ahead of the walk: counted in the window
  std::deque<TEntry> Entries;  // read, not yet taken by the walk

  // Owner: the listing has ended; what was passed over after the last entry kept is skipped at its end.
  void Finish()
  {
    Done = true;
    SkippedAtEnd = Pending;
    Dir.reset();
  }
};

// Walk order of the next entry each job would read.
struct TJobOrder {
  bool operator()(const TJobPtr& A, const TJobPtr& B) const
  {
    const size_t n = std::min(A->Key.size(), B->Key.size());
    for (size_t i = 0; i < n; ++i)
      if (A->Key[i] != B->Key[i]) return A->Key[i] < B->Key[i];
    if (A->Key.size() == B->Key.size()) return A->Next < B->Next;
    // One route lies inside the other's listing: compare the entry it was met at.
    if (A->Key.size() < B->Key.size()) return A->Next <= B->Key[n];
    return A->Key[n] < B->Next;
  }
};
