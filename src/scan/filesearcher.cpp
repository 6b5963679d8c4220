#include "scan/filesearcher.h"

#include "classify/UExeType.h"
#include "platform/error.h"
#include "platform/fsname.h"
#include "scan/filtermask.h"

#include <QHash>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <new>
#include <unordered_set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// The default sink

TScanSink::TScanSink(TFileRecords& Store, QObject* parent) : QObject(parent), FStore(Store) {}

void TScanSink::AppendRecords(std::vector<TMyRecord>& Batch)
{
  FStore.insert(FStore.end(), std::make_move_iterator(Batch.begin()), std::make_move_iterator(Batch.end()));
  emit RecordsAppended(qsizetype(FStore.size()));
}

// ---------------------------------------------------------------------------
// Helpers

QString ScanFilterText(const QString& Typed, bool CaseSensitive)
{
  return CaseSensitive ? Typed : LowerAsciiLetters(Typed);
}

qint64 FileSizeOf(const QString& Path)
{
  struct stat st;
  if (::stat(platform::EncodeName(ToLongPath(Path)).constData(), &st) != 0) return -1;
  return qint64(st.st_size);
}

namespace {

// Unwinds the walk once the window has let go of the scan.
struct TAbandoned {};

bool IsDotEntry(const char* Name)
{
  return Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0'));
}

// Running out of descriptors or memory is not a property of one folder: it ends the walk.
void ThrowIfExhausted(int Err)
{
  if (Err == EMFILE || Err == ENFILE || Err == ENOMEM)
    throw EOSError(Err, QString::fromLocal8Bit(std::strerror(Err)));
}

class TDirStream {
public:
  explicit TDirStream(DIR* Dir) : FDir(Dir) {}
  ~TDirStream() { if (FDir) ::closedir(FDir); }
  TDirStream(const TDirStream&) = delete;
  TDirStream& operator=(const TDirStream&) = delete;
  DIR* get() const { return FDir; }

private:
  DIR* FDir;
};

}  // namespace

// ---------------------------------------------------------------------------
// The walk (scan thread)

struct TFileSearcher::TWalker {
  TFileSearcher& S;
  TFileFilter Filter;
  // (device, inode) of every folder entered so far. Each folder is listed at
  // most once per scan, by the first route that reaches it: a link back up the
  // current path would repeat the same files without end, and links that reach
  // one folder by several routes would multiply the walk.
  struct TFolderId {
    dev_t Dev;
    ino_t Ino;
    bool operator==(const TFolderId&) const = default;
  };
  struct TFolderIdHash {
    size_t operator()(const TFolderId& Id) const noexcept
    {
      return std::hash<ino_t>()(Id.Ino) ^ (std::hash<dev_t>()(Id.Dev) * 0x9E3779B97F4A7C15ull);
    }
  };
  std::unordered_set<TFolderId, TFolderIdHash> Entered;
  // The distinct extension texts met so far. Records share them (QString is
  // implicitly shared), so a million records hold a few dozen copies, not a
  // million; the kind texts and date texts are shared the same way.
  QHash<QString, QString> Extensions;
  static constexpr qsizetype MaxSharedExtensions = 4096;

  TWalker(TFileSearcher& Searcher)
      : S(Searcher), Filter(Searcher.FInputs.FilterText, Searcher.FInputs.CaseSensitive)
  {
  }

  void AddAllFilesInDir(const QString& Dir)
  {
    const QByteArray Bytes = platform::EncodeName(ToLongPath(Dir));
    const int Fd = ::open(Bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (Fd < 0) {
      ThrowIfExhausted(errno);
      return;  // missing or unreadable: nothing to list
    }
    EnterFolder(Fd, Dir, size_t(Bytes.size()));
  }

  // Takes ownership of Fd, an open folder whose decoded path is Dir (DirBytes bytes long).
  void EnterFolder(int Fd, const QString& Dir, size_t DirBytes)
  {
    struct stat st;
    if (::fstat(Fd, &st) != 0) {
      ::close(Fd);
      return;
    }
    if (!Entered.insert(TFolderId{st.st_dev, st.st_ino}).second) {
      ::close(Fd);
      return;  // listed already, or open on the current path
    }
    DIR* Dp = ::fdopendir(Fd);
    if (!Dp) {
      const int Err = errno;
      ::close(Fd);
      ThrowIfExhausted(Err);
      return;
    }
    TDirStream Stream(Dp);
    ListFolder(Stream.get(), Dir, DirBytes);
  }

  void ListFolder(DIR* Dp, const QString& Dir, size_t DirBytes)
  {
    const int DirFd = ::dirfd(Dp);
    const bool NeedsSlash = !Dir.endsWith(QLatin1Char('/'));
    const QString Prefix = NeedsSlash ? Dir + QLatin1Char('/') : Dir;
    const size_t PrefixBytes = DirBytes + (NeedsSlash ? 1 : 0);
    const bool Subfolders = S.FInputs.IncludeSubfolders;

    while (const dirent* Entry = ::readdir(Dp)) {
      if (S.FStop.load(std::memory_order_relaxed)) throw TAbandoned{};
      if (CancelRequested.load(std::memory_order_relaxed)) {
        Interrupted();
        return;
      }
      const char* Name = Entry->d_name;
      if (IsDotEntry(Name)) continue;

      bool IsFolder = Entry->d_type == DT_DIR;
      // Only regular files are opened: opening a FIFO's read end completes a
      // writer's waiting open, and opening a device can act on the hardware.
      bool IsRegular = Entry->d_type == DT_REG;
      if (Entry->d_type == DT_LNK || Entry->d_type == DT_UNKNOWN) {
        // Follow links: a link to a folder is a folder; a dangling link is a file.
        struct stat st;
        const bool Found = ::fstatat(DirFd, Name, &st, 0) == 0;
        IsFolder = Found && S_ISDIR(st.st_mode);
        IsRegular = Found && S_ISREG(st.st_mode);
      }

      if (IsFolder) {
        if (!Subfolders) continue;
        const size_t SubBytes = PrefixBytes + std::strlen(Name);
        if (SubBytes >= PATH_MAX) continue;  // its path could not be used by anything later
        const int SubFd = ::openat(DirFd, Name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
        if (SubFd < 0) {
          ThrowIfExhausted(errno);
          continue;  // unreadable folder
        }
        EnterFolder(SubFd, Prefix + platform::DecodeName(Name), SubBytes);
        continue;
      }

      const QString FileName = platform::DecodeName(Name);
      if (!Filter.Matches(FileName)) continue;
      // A path past the system's limit is left to the path-based calls, which
      // fail on it: its record could not be acted on later either.
      const bool Reachable = PrefixBytes + std::strlen(Name) < PATH_MAX;
      AddRecord(Prefix, FileName, IsRegular, Reachable ? DirFd : -1, Name);
    }
  }

  // DirFd is the open folder holding the entry Name, or -1 to go by the full path.
  void AddRecord(const QString& Prefix, const QString& FileName, bool IsRegular, int DirFd, const char* Name)
  {
    TMyRecord R;
    R.FImageIndex = -1;
    R.FFullName = Prefix + FileName;
    R.FName = FileName;
    R.FExtension = SharedExtension(ExtensionText(FileName));
    // One open, relative to the folder, gives the kind and, for a regular
    // file, the time and size; anything else (or a file that cannot be opened)
    // is only looked at.
    TClassifyResult C;
    const bool WantFacts = S.CollectsFacts();
    TRecordFacts Facts;
    TPeDetails* Details = S.FInputs.ReadDetails ? &Facts.Details : nullptr;
    if (DirFd < 0) {
      if (IsRegular) C = ClassifyFile(R.FFullName, Details);
      R.FDate = C.HaveStat ? DateTextOf(C.Stat.st_mtime) : FileDateText(R.FFullName);
      if (S.FInputs.CalculateSize) R.FSize = C.HaveStat ? qint64(C.Stat.st_size) : FileSizeOf(R.FFullName);
      if (WantFacts && !C.HaveStat)
        C.HaveStat = ::stat(platform::EncodeName(R.FFullName).constData(), &C.Stat) == 0;
    } else {
      if (IsRegular) C = ClassifyFile(DirFd, Name, Details);
      if (!C.HaveStat) C.HaveStat = ::fstatat(DirFd, Name, &C.Stat, 0) == 0;
      // A time that cannot be read shows the epoch, as FileDateText does.
      R.FDate = DateTextOf(C.HaveStat ? C.Stat.st_mtime : 0);
      R.FSize = C.HaveStat ? qint64(C.Stat.st_size) : -1;
    }
    R.FBits = KindText(C.Kind);
    if (!S.FInputs.CalculateSize) R.FSize = -1;
    if (WantFacts) {
      Facts.HaveTime = C.HaveStat;
      Facts.MTime = C.HaveStat ? std::int64_t(C.Stat.st_mtime) : 0;
    }
    S.Push(std::move(R), WantFacts ? &Facts : nullptr);
  }

  QString SharedExtension(const QString& Extension)
  {
    if (Extension.isEmpty()) return Extension;
    const auto Known = Extensions.constFind(Extension);
    if (Known != Extensions.constEnd()) return *Known;
    if (Extensions.size() < MaxSharedExtensions) Extensions.insert(Extension, Extension);
    return Extension;
  }

  void Interrupted()
  {
    S.ElapsedStr = FormatElapsed(ScanStopwatch.ElapsedSeconds());
    const QString Text = S.ElapsedStr;
    TFileSearcher* Self = &S;
    if (!S.RunBlocking([Self, Text] { Self->FSink->ScanInterrupted(Text); })) throw TAbandoned{};
  }
};

// ---------------------------------------------------------------------------
// The thread

TFileSearcher::TFileSearcher(const TScanInputs& Inputs, TScanSink* Sink)
    : FInputs(Inputs), FSink(Sink), FSinkAlive(Sink)
{
}

TFileSearcher::~TFileSearcher()
{
  {
    std::lock_guard Lock(FMutex);
    FAbandoned = true;
  }
  FStop = true;
  FCond.notify_all();
  wait();
}

TFileSearcher* TFileSearcher::Launch(const TScanInputs& Inputs, TScanSink* Sink)
{
  auto* T = new TFileSearcher(Inputs, Sink);
  T->FDrainTimer = new QTimer(T);
  T->FDrainTimer->setSingleShot(true);
  T->FDrainTimer->setInterval(DrainIntervalMs);
  connect(T->FDrainTimer, &QTimer::timeout, T, [T] { T->Drain(); });
  // Every window-side step runs on the sink's thread, in posting order.
  if (T->thread() != Sink->thread()) T->moveToThread(Sink->thread());

  // A sink that goes away without Abandon still stops the walk.
  connect(Sink, &QObject::destroyed, T, [T] { T->MarkAbandoned(); }, Qt::DirectConnection);
  // Termination handling is in place before the thread can finish.
  connect(T, &QThread::finished, T, [T] {
    T->Drain();  // records queued before a failure stay
    if (T->SinkReachable()) T->FSink->MyThreadTerminate(T);
    T->deleteLater();
  }, Qt::QueuedConnection);
  T->start();
  return T;
}

void TFileSearcher::Abandon()
{
  CancelRequested = true;
  MarkAbandoned();
  if (QThread::currentThread() != this) wait();
}

void TFileSearcher::MarkAbandoned()
{
  {
    std::lock_guard Lock(FMutex);
    FAbandoned = true;
  }
  FStop = true;
  FCond.notify_all();
}

bool TFileSearcher::SinkReachable()
{
  std::lock_guard Lock(FMutex);
  return !FAbandoned && !FSinkAlive.isNull();
}

void TFileSearcher::run()
{
  try {
    FileSearchNow();
  } catch (const TAbandoned&) {
  } catch (const EError& E) {
    FFailed = true;
    FErrorText = E.Message();
  } catch (const std::bad_alloc&) {
    FFailed = true;
    FErrorText = QStringLiteral("Out of memory");
  } catch (const std::exception& E) {
    FFailed = true;
    FErrorText = QString::fromLocal8Bit(E.what());
  }
}

void TFileSearcher::FileSearchNow()
{
  TWalker Walker(*this);
  Walker.AddAllFilesInDir(FInputs.Folder);
  if (!RunBlocking([this] { FSink->IslemBitti(); })) return;
  PostToSink([this] { FSink->ScanBeep(); });
}

// ---------------------------------------------------------------------------
// Hand-over

void TFileSearcher::Push(TMyRecord&& Record, const TRecordFacts* Facts)
{
  bool Post = false;
  bool Full;
  {
    std::lock_guard Lock(FMutex);
    if (FAbandoned) throw TAbandoned{};
    if (Facts) FPendingFacts.push_back(*Facts);
    FPending.push_back(std::move(Record));
    Full = FPending.size() >= QueueBound;
    if (!FDrainPosted) {
      FDrainPosted = true;
      Post = true;
    } else if (Full && !FUrgentPosted) {
      FUrgentPosted = true;  // do not wait for the pacing timer
      Post = true;
    }
  }
  if (Post) PostDrain();
  if (!Full) return;

  std::unique_lock Lock(FMutex);
  FCond.wait(Lock, [this] { return FPending.size() < QueueBound || FAbandoned; });
  if (FAbandoned) throw TAbandoned{};
}

void TFileSearcher::PostDrain()
{
  QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
}

// Sink's thread: hands every queued record over in one batch.
void TFileSearcher::Drain()
{
  std::vector<TMyRecord> Batch;
  std::vector<TRecordFacts> Facts;
  bool Deliver;
  {
    std::lock_guard Lock(FMutex);
    Batch.swap(FPending);
    Facts.swap(FPendingFacts);
    FUrgentPosted = false;
    if (Batch.empty()) FDrainPosted = false;  // the next record posts a drain again
    Deliver = !FAbandoned && !FSinkAlive.isNull();
  }
  FCond.notify_all();
  if (Batch.empty()) return;
  if (Deliver && CollectsFacts()) FSink->AppendFacts(Facts);
  if (Deliver) FSink->AppendRecords(Batch);
  // The timer takes the next batch; meanwhile the scan thread posts nothing.
  FDrainTimer->start();
}

bool TFileSearcher::RunBlocking(const std::function<void()>& Fn)
{
  unsigned Ticket;
  {
    std::lock_guard Lock(FMutex);
    if (FAbandoned) return false;
    Ticket = ++FBlockingPosted;
  }
  QMetaObject::invokeMethod(this, [this, Fn, Ticket] {
    // Whatever Fn does, the scan thread is released.
    struct TRelease {
      TFileSearcher* S;
      unsigned Ticket;
      ~TRelease()
      {
        {
          std::lock_guard Lock(S->FMutex);
          S->FBlockingDone = Ticket;
        }
        S->FCond.notify_all();
      }
    } Release{this, Ticket};
    Drain();  // every record queued before this step is appended first
    if (SinkReachable()) Fn();
  }, Qt::QueuedConnection);

  std::unique_lock Lock(FMutex);
  FCond.wait(Lock, [this, Ticket] { return FBlockingDone >= Ticket || FAbandoned; });
  return !FAbandoned;
}

void TFileSearcher::PostToSink(const std::function<void()>& Fn)
{
  QMetaObject::invokeMethod(this, [this, Fn] {
    if (SinkReachable()) Fn();
  }, Qt::QueuedConnection);
}
