#include "scan/treewalk.h"

#include "classify/UExeType.h"
#include "common/text.h"
#include "platform/error.h"
#include "platform/fsname.h"
#include "platform/fsquery.h"
#include "scan/datetext.h"
#include "scan/filtermask.h"

#include <QHash>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Running out of descriptors or memory is not a property of one folder: it ends the walk.
void ThrowIfExhausted(int Err)
{
  if (Err == EMFILE || Err == ENFILE || Err == ENOMEM)
    throw EOSError(Err, QString::fromLocal8Bit(std::strerror(Err)));
}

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

constexpr size_t JobEntryCap = WalkBufferedEntries / 8;  // entries one folder may hold read ahead
constexpr size_t TurnDirents = 4096;                     // listing entries one turn reads at most

class TTreeWalk {
public:
  TTreeWalk(const TScanInputs& Inputs, TWalkReceiver& Receiver)
      : FInputs(Inputs), FReceiver(Receiver), FCollect(Inputs.CollectFacts || Inputs.ReadDetails),
        FCancelRequested(*Inputs.CancelRequested)
  {
    const int jobs = Inputs.Jobs > 0 ? Inputs.Jobs : DefaultScanJobs();
    const int helpers = jobs <= 1 ? 0 : std::min(jobs, MaxScanJobs);
    FHelpers.reserve(size_t(helpers));
    for (int i = 0; i < helpers; ++i) FHelpers.emplace_back([this] { HelperLoop(); });
  }

  ~TTreeWalk()
  {
    // A walk ended by an exception leaves its route: let go of it from the deep end.
    while (!FRoute.empty()) FRoute.pop_back();
    {
      std::lock_guard lock(FMutex);
      FStop = true;
    }
    FCond.notify_all();
    for (std::thread& t : FHelpers) t.join();
  }

  void Run()
  {
    auto top = std::make_shared<TJob>();
    top->Path = FInputs.Folder;
    top->PathBytes = size_t(platform::EncodeName(FInputs.Folder).size());
    Walk(top);
  }

private:
  // The reading side of a thread: its own filter (a compiled filter is not
  // shared) and its shared extension texts.
  struct TReader {
    TFileFilter Filter;
    // The distinct extension texts met so far. Records share them (QString is
    // implicitly shared), so a million records hold a few dozen copies.
    QHash<QString, QString> Extensions;
    static constexpr qsizetype MaxSharedExtensions = 4096;

    explicit TReader(const TScanInputs& In) : Filter(In.FilterText, In.CaseSensitive) {}

    QString SharedExtension(const QString& Extension)
    {
      if (Extension.isEmpty()) return Extension;
      const auto Known = Extensions.constFind(Extension);
      if (Known != Extensions.constEnd()) return *Known;
      if (Extensions.size() < MaxSharedExtensions) Extensions.insert(Extension, Extension);
      return Extension;
    }
  };

  // ---------------------------------------------------------------- reading (owner)

  // Opens the job's folder: by path for the top, else relative to its parent.
  void Open(TJob& J)
  {
    J.Opened = true;
    int fd;
    if (J.ParentDir) {
      fd = ::openat(J.ParentDir->Fd(), J.Name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    } else {
      const QByteArray bytes = platform::EncodeName(J.Path);
      fd = ::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    }
    J.ParentDir.reset();
    if (fd < 0) {
      J.OpenError = errno;
      J.Done = true;
      return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      J.StatError = errno;
      J.Done = true;
      ::close(fd);
      return;
    }
    J.Id = TFolderId{st.st_dev, st.st_ino};
    // A folder open on its own route is entered already: the walk skips it.
    for (const TIdChain* up = J.Above.get(); up; up = up->Up.get()) {
      if (up->Id == J.Id) {
        J.Done = true;
        ::close(fd);
        return;
      }
    }
    DIR* dp = ::fdopendir(fd);
    if (!dp) {
      J.DirError = errno;
      J.Done = true;
      ::close(fd);
      return;
    }
    J.Dir = std::make_shared<TDirHandle>(dp);
    J.Ids = std::make_shared<const TIdChain>(TIdChain{J.Id, J.Above});
    const bool needsSlash = !J.Path.endsWith(QLatin1Char('/'));
    J.Prefix = needsSlash ? J.Path + QLatin1Char('/') : J.Path;
    J.PrefixBytes = J.PathBytes + (needsSlash ? 1 : 0);
  }

  // Reads up to MaxEntries kept entries of an opened job's listing into Out.
  void Read(TJob& J, TReader& R, size_t MaxEntries, std::vector<TEntry>& Out, std::vector<TJobPtr>& Children)
  {
    try {
      ReadListing(J, R, MaxEntries, Out, Children);
    } catch (...) {
      TEntry e;
      e.Kind = TEntry::Error;
      e.Failure = std::current_exception();
      Keep(J, std::move(e), Out);
      Finish(J);
    }
  }

  void Keep(TJob& J, TEntry&& E, std::vector<TEntry>& Out)
  {
    J.Pending = 0;
    ++J.Next;
    Out.push_back(std::move(E));
  }

  void Finish(TJob& J)
  {
    J.Done = true;
    J.SkippedAtEnd = J.Pending;
    J.Dir.reset();
  }

  bool Halted() const { return FStop.load(std::memory_order_relaxed) || FCancelRequested.load(std::memory_order_relaxed); }

  void ReadListing(TJob& J, TReader& R, size_t MaxEntries, std::vector<TEntry>& Out, std::vector<TJobPtr>& Children)
  {
    DIR* dp = J.Dir->Dir();
    const int dirFd = J.Dir->Fd();
    const bool subfolders = FInputs.IncludeSubfolders;
    size_t kept = 0;
    for (size_t dirents = 0; kept < MaxEntries && dirents < TurnDirents; ++dirents) {
      if (dirents > 0 && Halted()) return;
      errno = 0;
      const dirent* entry = ::readdir(dp);
      if (!entry) {
        J.ListError = errno;
        Finish(J);
        return;
      }
      const char* name = entry->d_name;
      if (IsDotEntry(name)) {
        ++J.Pending;
        continue;
      }
      bool isFolder = entry->d_type == DT_DIR;
      // Only regular files are opened: opening a FIFO's read end completes a
      // writer's waiting open, and opening a device can act on the hardware.
      bool isRegular = entry->d_type == DT_REG;
      if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        // Follow links: a link to a folder is a folder; a dangling link is a file.
        struct stat st;
        const bool found = ::fstatat(dirFd, name, &st, 0) == 0;
        isFolder = found && S_ISDIR(st.st_mode);
        isRegular = found && S_ISREG(st.st_mode);
      }
      const size_t nameBytes = std::strlen(name);

      if (isFolder) {
        if (!subfolders) {
          ++J.Pending;
          continue;
        }
        TEntry e;
        const size_t subBytes = J.PrefixBytes + nameBytes;
        if (subBytes >= PATH_MAX) {  // its path could not be used by anything later
          e.Kind = TEntry::TooLong;
          e.Record.FFullName = J.Prefix + platform::DecodeName(name);
        } else {
          e.Kind = TEntry::Folder;
          auto child = std::make_shared<TJob>();
          child->Path = J.Prefix + platform::DecodeName(name);
          child->PathBytes = subBytes;
          child->Name = QByteArray(name, qsizetype(nameBytes));
          if (!FHelpers.empty()) {  // only the helpers' queue orders by it
            child->Key = J.Key;
            child->Key.push_back(J.Next);
          }
          child->Above = J.Ids;
          child->ParentDir = J.Dir;
          Children.push_back(child);
          e.Child = std::move(child);
        }
        Keep(J, std::move(e), Out);
        ++kept;
        continue;
      }

      // Most names are plain ASCII: they are tested without making a text.
      QString fileName;
      bool ascii = nameBytes <= NAME_MAX;
      for (size_t k = 0; ascii && k < nameBytes; ++k) ascii = static_cast<unsigned char>(name[k]) < 0x80;
      if (ascii) {
        char16_t wide[NAME_MAX];
        for (size_t k = 0; k < nameBytes; ++k) wide[k] = char16_t(name[k]);
        if (!R.Filter.Matches(QStringView(wide, qsizetype(nameBytes)))) {
          ++J.Pending;
          continue;
        }
        fileName = QString::fromLatin1(name, qsizetype(nameBytes));
      } else {
        fileName = platform::DecodeName(std::string_view(name, nameBytes));
        if (!R.Filter.Matches(fileName)) {
          ++J.Pending;
          continue;
        }
      }
      TEntry e;
      // Read relative to the open folder: a path past the system's limit is read like any other.
      ReadFile(J, R, fileName, isRegular, dirFd, name, e);
      Keep(J, std::move(e), Out);
      ++kept;
    }
  }

  // DirFd is the open folder holding the entry Name.
  void ReadFile(const TJob& J, TReader& R, const QString& FileName, bool IsRegular, int DirFd, const char* Name,
                TEntry& E)
  {
    TMyRecord& rec = E.Record;
    rec.FImageIndex = -1;
    rec.FFullName = J.Prefix + FileName;
    rec.FName = FileName;
    rec.FExtension = R.SharedExtension(ExtensionText(FileName));
    // One open, relative to the folder, gives the kind and, for a regular
    // file, the time and size; anything else (or a file that cannot be opened)
    // is only looked at.
    TClassifyResult c;
    TPeDetails* details = FInputs.ReadDetails ? &E.Facts.Details : nullptr;
    if (IsRegular) {
      c = ClassifyFile(DirFd, Name, details);
      // A regular file that could not be opened or read was not seen (one
      // removed since the listing is no longer there to be seen).
      if (c.Error) E.ReadError = c.Error == ENOENT ? 0 : c.Error;
      else if (c.Kind == TExeKind::ekError) E.ReadError = EIO;
    }
    if (!c.HaveStat) c.HaveStat = ::fstatat(DirFd, Name, &c.Stat, 0) == 0;
    // A time that cannot be read shows the epoch, as FileDateText does.
    rec.FDate = DateTextOf(c.HaveStat ? c.Stat.st_mtime : 0, FInputs.Format);
    rec.FSize = c.HaveStat ? qint64(c.Stat.st_size) : -1;
    rec.FBits = KindText(c.Kind);
    if (!FInputs.CalculateSize) rec.FSize = -1;
    if (FCollect) {
      E.Facts.HaveTime = c.HaveStat;
      E.Facts.MTime = c.HaveStat ? std::int64_t(c.Stat.st_mtime) : 0;
    }
  }

  // One turn on a taken job: opens it when it is not yet, then reads.
  void Turn(TJob& J, TReader& R, size_t MaxEntries, std::vector<TEntry>& Out, std::vector<TJobPtr>& Children)
  {
    if (!J.Opened) {
      Open(J);
      if (J.Done) return;
      std::lock_guard lock(FMutex);
      if (FEntered.count(J.Id)) {  // entered by another route already: the walk skips it
        Finish(J);
        return;
      }
    }
    if (!J.Done && MaxEntries > 0) Read(J, R, MaxEntries, Out, Children);
  }

  // ---------------------------------------------------------------- hand-back (lock held)

  void Enqueue(const TJobPtr& J)
  {
    if (FHelpers.empty() || J->InQueue || J->Dropped) return;
    FQueue.insert(J);
    J->InQueue = true;
  }

  void Dequeue(const TJobPtr& J)
  {
    if (!J->InQueue) return;
    FQueue.erase(J);
    J->InQueue = false;
  }

  // Gives a job back after a turn: its entries, its new subfolders.
  void GiveBack(const TJobPtr& J, std::vector<TEntry>& Out, std::vector<TJobPtr>& Children)
  {
    J->Busy = false;
    if (J->Dropped) {
      Out.clear();
      Children.clear();
      Release(J);
      return;
    }
    for (TEntry& e : Out) J->Entries.push_back(std::move(e));
    FBuffered += Out.size();
    Out.clear();
    for (const TJobPtr& c : Children) Enqueue(c);
    Children.clear();
    if (!J->Done) {
      if (J->Entries.size() >= JobEntryCap) J->Full = true;
      else Enqueue(J);
    }
    FCond.notify_all();
  }

  // Lets go of a job and of every route found below it.
  void Release(const TJobPtr& J)
  {
    J->Dropped = true;
    Dequeue(J);
    if (J->Ahead) {
      J->Ahead = false;
      --FStarted;
    }
    if (J->Busy) return;  // its owner lets go of the rest
    for (TEntry& e : J->Entries)
      if (e.Child) Release(e.Child);
    FBuffered -= J->Entries.size();
    J->Entries.clear();
    J->Dir.reset();
    J->ParentDir.reset();
    FCond.notify_all();
  }

  // ---------------------------------------------------------------- helpers

  void HelperLoop()
  {
    TReader reader(FInputs);
    std::vector<TEntry> out;
    std::vector<TJobPtr> children;
    std::unique_lock lock(FMutex);
    for (;;) {
      TJobPtr job;
      while (!FStop) {
        if (!FQueue.empty() && FBuffered < WalkBufferedEntries &&
            !FCancelRequested.load(std::memory_order_relaxed)) {
          const TJobPtr& front = *FQueue.begin();
          if (front->Opened || FStarted < WalkWindowFolders) {
            job = front;
            break;
          }
        }
        // STOP is a flag outside this lock: look again now and then.
        FCond.wait_for(lock, std::chrono::milliseconds(20));
      }
      if (!job) return;
      Dequeue(job);
      job->Busy = true;
      if (!job->Opened) {
        job->Ahead = true;
        ++FStarted;
      }
      lock.unlock();
      Turn(*job, reader, WalkTurnEntries, out, children);
      lock.lock();
      GiveBack(job, out, children);
    }
  }

  // ---------------------------------------------------------------- the walk

  // Waits until the job is neither taken nor unopened; opens it on this thread
  // when no helper has.
  void WaitOpened(const TJobPtr& J)
  {
    std::unique_lock lock(FMutex);
    for (;;) {
      if (!J->Busy && J->Opened) return;
      if (!J->Busy) {
        Dequeue(J);
        J->Busy = true;
        lock.unlock();
        std::vector<TEntry> none;
        std::vector<TJobPtr> noChildren;
        Turn(*J, FReader, 0, none, noChildren);
        lock.lock();
        GiveBack(J, none, noChildren);
        continue;
      }
      lock.unlock();
      FReceiver.CheckAbandoned();
      lock.lock();
      if (J->Busy) FCond.wait_for(lock, std::chrono::milliseconds(20));
    }
  }

  // Moves the job's read entries to Local; reads on this thread when no helper
  // is at it. False at the end of the listing.
  bool Refill(const TJobPtr& J, std::deque<TEntry>& Local)
  {
    std::unique_lock lock(FMutex);
    for (;;) {
      if (!J->Entries.empty()) {
        FBuffered -= J->Entries.size();
        Local.swap(J->Entries);
        if (J->Full) {
          J->Full = false;
          if (!J->Busy && !J->Done) Enqueue(J);
        }
        FCond.notify_all();
        return true;
      }
      if (!J->Busy && J->Done) return false;
      if (!J->Busy) {
        Dequeue(J);
        J->Busy = true;
        lock.unlock();
        FOwnOut.clear();
        Turn(*J, FReader, 1, FOwnOut, FOwnChildren);
        lock.lock();
        GiveBack(J, FOwnOut, FOwnChildren);
        continue;
      }
      lock.unlock();
      FReceiver.CheckAbandoned();
      lock.lock();
      if (J->Busy && J->Entries.empty()) FCond.wait_for(lock, std::chrono::milliseconds(20));
    }
  }

  // Decides on a route the walk has reached, as a walk on one thread does
  // after opening it: unreadable, entered already, or to be walked (true).
  bool Enter(const TJobPtr& J)
  {
    WaitOpened(J);
    TJob& j = *J;
    auto skip = [&](int Err) {
      {
        std::lock_guard lock(FMutex);
        Release(J);
      }
      if (Err) {
        ThrowIfExhausted(Err);
        FReceiver.Unreadable(TUnreadableFolder{j.Path, Err});
      }
      return false;
    };
    if (j.OpenError) return skip(j.OpenError);
    if (j.StatError) return skip(j.StatError);
    {
      std::lock_guard lock(FMutex);
      if (!FEntered.insert(j.Id).second) {
        Release(J);
        return false;  // listed already, or open on the current route
      }
      if (j.Ahead) {
        j.Ahead = false;
        --FStarted;
        FCond.notify_all();
      }
    }
    if (j.DirError) return skip(j.DirError);
    return true;
  }

  // One folder of the walk's route: its job and the entries taken from it.
  struct TFrame {
    TJobPtr Job;
    std::deque<TEntry> Local;
  };

  // The walk itself, depth first. The route is a stack on the heap, so a deep
  // tree costs memory, not the thread's stack; at most WalkOpenFolders of its
  // listings stay open (see KeepListingsBounded).
  void Walk(const TJobPtr& Top)
  {
    if (!Enter(Top)) return;
    FRoute.push_back(TFrame{Top, {}});
    while (!FRoute.empty()) {
      TFrame& f = FRoute.back();
      const TJobPtr J = f.Job;
      if (f.Local.empty() && !Refill(J, f.Local)) {
        EndListing(*J);
        Leave();
        continue;
      }
      TEntry e = std::move(f.Local.front());
      f.Local.pop_front();
      FReceiver.CheckAbandoned();
      if (FCancelRequested.load(std::memory_order_relaxed)) {
        for (TEntry& rest : f.Local)
          if (rest.Child) {
            std::lock_guard lock(FMutex);
            Release(rest.Child);
          }
        if (e.Child) {
          std::lock_guard lock(FMutex);
          Release(e.Child);
        }
        FReceiver.Interrupted();
        Leave();
        continue;
      }
      switch (e.Kind) {
        case TEntry::File:
          if (e.ReadError) {
            TUnreadableFolder unread{e.Record.FFullName, e.ReadError, true};
            FReceiver.Record(std::move(e.Record), FCollect ? &e.Facts : nullptr);
            FReceiver.Unreadable(std::move(unread));
          } else {
            FReceiver.Record(std::move(e.Record), FCollect ? &e.Facts : nullptr);
          }
          break;
        case TEntry::TooLong: FReceiver.Unreadable(TUnreadableFolder{e.Record.FFullName, ENAMETOOLONG}); break;
        case TEntry::Error: std::rethrow_exception(e.Failure);
        case TEntry::Folder:
          if (Enter(e.Child)) {
            KeepListingsBounded();
            FRoute.push_back(TFrame{std::move(e.Child), {}});
          }
          break;
      }
    }
  }

  // After the last entry of a listing.
  void EndListing(const TJob& J)
  {
    // Entries passed over after the last one kept are still entries: STOP is seen at them.
    if (J.SkippedAtEnd > 0) {
      FReceiver.CheckAbandoned();
      if (FCancelRequested.load(std::memory_order_relaxed)) {
        FReceiver.Interrupted();
        return;
      }
    }
    if (J.ListError) FReceiver.Unreadable(TUnreadableFolder{J.Path, J.ListError});
  }

  // Leaves the folder at the end of the route.
  void Leave()
  {
    const TJobPtr J = std::move(FRoute.back().Job);
    FRoute.pop_back();
    std::lock_guard lock(FMutex);
    Release(J);
  }

  // Before a folder just entered joins the route: when the route would hold
  // more than WalkOpenFolders open listings, the one nearest the top is read
  // to its end ahead of the walk and closed (its entries wait in memory), and
  // the subfolders it lists that are not opened yet let go of it: they are
  // opened by their paths, which are always short enough for that.
  void KeepListingsBounded()
  {
    FFirstOpen = std::min(FFirstOpen, FRoute.size());
    size_t open = 1;  // the folder just entered
    size_t lowest = FRoute.size();
    {
      std::lock_guard lock(FMutex);
      for (size_t i = FFirstOpen; i < FRoute.size(); ++i) {
        if (!FRoute[i].Job->Dir) continue;
        if (lowest == FRoute.size()) lowest = i;
        ++open;
      }
    }
    if (open <= size_t(WalkOpenFolders) || lowest == FRoute.size()) return;
    ReadToEnd(FRoute[lowest]);
    FFirstOpen = lowest + 1;
  }

  void ReadToEnd(TFrame& F)
  {
    const TJobPtr& J = F.Job;
    std::unique_lock lock(FMutex);
    while (J->Busy) {
      lock.unlock();
      FReceiver.CheckAbandoned();
      lock.lock();
      if (J->Busy) FCond.wait_for(lock, std::chrono::milliseconds(20));
    }
    if (!J->Done) {
      Dequeue(J);
      J->Busy = true;
      lock.unlock();
      std::vector<TEntry> out;
      std::vector<TJobPtr> children;
      while (!J->Done && !Halted()) Turn(*J, FReader, SIZE_MAX, out, children);
      lock.lock();
      GiveBack(J, out, children);
    }
    const auto letGo = [](std::deque<TEntry>& Entries) {
      for (TEntry& e : Entries)
        if (e.Child && !e.Child->Opened && !e.Child->Busy) e.Child->ParentDir.reset();
    };
    letGo(F.Local);
    letGo(J->Entries);
  }

  const TScanInputs& FInputs;
  TWalkReceiver& FReceiver;
  const bool FCollect;
  const std::atomic<bool>& FCancelRequested;  // STOP of this scan
  TReader FReader{FInputs};  // the walking thread's own
  std::vector<TEntry> FOwnOut;
  std::vector<TJobPtr> FOwnChildren;
  std::vector<TFrame> FRoute;  // the folders from the top down to the one walked now
  size_t FFirstOpen = 0;       // the route's listings above this index are all closed

  std::mutex FMutex;
  std::condition_variable FCond;
  std::set<TJobPtr, TJobOrder> FQueue;  // jobs a helper may take, in walk order
  std::unordered_set<TFolderId, TFolderIdHash> FEntered;
  size_t FBuffered = 0;  // entries read and not yet taken by the walk
  int FStarted = 0;      // jobs opened ahead of the walk and not yet reached
  std::atomic<bool> FStop{false};
  std::vector<std::thread> FHelpers;
};

}  // namespace

void WalkTree(const TScanInputs& Inputs, TWalkReceiver& Receiver)
{
  TTreeWalk walk(Inputs, Receiver);
  walk.Run();
}
