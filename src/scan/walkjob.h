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

// An open folder listing, read with getdents64 into a buffer of its own
// (one call per buffer, none to set the listing up). The route that lists it
// holds it while the listing goes on; each subfolder met holds it until it
// has been opened relative to it.
class TDirHandle {
public:
  // Takes Fd, an open folder.
  explicit TDirHandle(int Fd) noexcept;
  ~TDirHandle();
  TDirHandle(const TDirHandle&) = delete;
  TDirHandle& operator=(const TDirHandle&) = delete;
  int Fd() const { return FFd; }
  // The next entry, or null at the end of the listing (errno 0) or on an
  // error (errno set; ENOMEM when its buffer cannot be had).
  const dirent64* Next();

private:
  static constexpr size_t BufferBytes = 32768;
  const int FFd;
  size_t FAt = 0, FEnd = 0;
  std::unique_ptr<unsigned char[]> FBuffer;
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

// Where a route stands in the walk order: the index of the entry it was met
// at in each listing from the top down, as a chain shared with the routes
// above it (immutable). Two routes are compared from where their chains part,
// so a deep tree costs no copies.
struct TOrderLink {
  mutable std::shared_ptr<const TOrderLink> Up;  // the route above (null below the top)
  std::uint32_t Index = 0;               // the entry this route was met at in Up's listing
  std::uint32_t Depth = 0;               // links from the top, this one included

  // A deep route is let go of link by link, never by recursion.
  ~TOrderLink()
  {
    std::shared_ptr<const TOrderLink> up = std::move(Up);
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
  std::shared_ptr<const TOrderLink> Key;  // where the route stands in the walk order (null: the top)

  // Owner.
  std::shared_ptr<TDirHandle> ParentDir;  // until opened
  bool Opened = false;                    // opened (or failed to open)
  bool Unchecked = false;                 // opened, not yet looked up among the folders entered
  int OpenError = 0, StatError = 0, DirError = 0;
  TFolderId Id;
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

// Walk order of the next entry each job would read: the entry indexes of the
// routes from the top down, then the job's Next.
struct TJobOrder {
  bool operator()(const TJobPtr& A, const TJobPtr& B) const
  {
    const TOrderLink* a = A->Key.get();
    const TOrderLink* b = B->Key.get();
    const std::uint32_t depthA = a ? a->Depth : 0, depthB = b ? b->Depth : 0;
    // One route lies inside the other's listing: compare the entry it was met at.
    std::uint32_t metA = 0, metB = 0;
    while (depthA > depthB && a->Depth > depthB + 1) a = a->Up.get();
    if (depthA > depthB) metA = a->Index, a = a->Up.get();
    while (depthB > depthA && b->Depth > depthA + 1) b = b->Up.get();
    if (depthB > depthA) metB = b->Index, b = b->Up.get();
    if (a != b) {
      // Different routes at one depth: the first listing where they part decides.
      while (a->Up != b->Up) a = a->Up.get(), b = b->Up.get();
      return a->Index < b->Index;
    }
    if (depthA == depthB) return A->Next < B->Next;
    if (depthA < depthB) return A->Next <= metB;
    return metA < B->Next;
  }
};
