#include "scan/filesearcher.h"

#include "platform/error.h"
#include "platform/fsname.h"
#include "scan/datetext.h"
#include "scan/filtermask.h"
#include "scan/treewalk.h"

#include <QTimer>

#include <iterator>
#include <new>
#include <utility>

#include <sys/stat.h>

// ---------------------------------------------------------------------------
// Helpers

QString ScanFilterText(const QString& Typed, bool CaseSensitive)
{
  return CaseSensitive ? Typed : LowerAsciiLetters(Typed);
}

int DefaultScanJobs()
{
  // Enough requests in flight to keep a disk busy; a walk whose answers come
  // from memory reads with a few threads at most (see TWalkPacer).
  return 32;
}

namespace {

// Unwinds the walk once the window has let go of the scan.
struct TAbandoned {};

}  // namespace

// ---------------------------------------------------------------------------
// The walk's hand-over (scan thread)

struct TFileSearcher::TWalker : TWalkReceiver {
  TFileSearcher& S;

  explicit TWalker(TFileSearcher& Searcher) : S(Searcher) {}

  void Record(TMyRecord&& Record, const TRecordFacts* Facts) override
  {
    if (!S.FInputs.Inside) {
      S.Push(std::move(Record), Facts);
      return;
    }
    TRecordExpander& inside = *S.FInputs.Inside;
    const QString path = Record.FFullName;
    if (inside.Lists(Record)) S.Push(std::move(Record), Facts);
    const bool facts = S.CollectsFacts();
    inside.Expand(
        path, [this, facts](TMyRecord&& Found, const TRecordFacts& F) { S.Push(std::move(Found), facts ? &F : nullptr); },
        [this] { return S.FStop.load(std::memory_order_relaxed) || S.FInputs.CancelRequested->load(); });
  }

  void Unreadable(TUnreadableFolder&& Folder) override { S.PushUnreadable(std::move(Folder)); }

  void CheckAbandoned() override
  {
    if (S.FStop.load(std::memory_order_relaxed)) throw TAbandoned{};
  }

  void Interrupted() override
  {
    S.ElapsedStr = FormatElapsed(S.FInputs.Stopwatch.ElapsedSeconds(), S.FInputs.Format);
    const QString Text = S.ElapsedStr;
    TFileSearcher* Self = &S;
    if (!S.RunBlocking([Self, Text] { Self->FSink->ScanInterrupted(Text); })) throw TAbandoned{};
  }
};

// ---------------------------------------------------------------------------
// The thread

TFileSearcher::TFileSearcher(const TScanInputs& Inputs, TScanSink* Sink)
    : FInputs(Inputs), FSink(Sink), FWalkEnded(Sink->WalkEnded), FSinkAlive(Sink)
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
  *FInputs.CancelRequested = true;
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
  WalkTree(FInputs, Walker);
  if (FWalkEnded) FWalkEnded();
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

void TFileSearcher::PushUnreadable(TUnreadableFolder&& Folder)
{
  bool Post = false;
  {
    std::lock_guard Lock(FMutex);
    if (FAbandoned) throw TAbandoned{};
    FPendingUnreadable.push_back(std::move(Folder));
    Post = !std::exchange(FDrainPosted, true);
  }
  if (Post) PostDrain();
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
  std::vector<TUnreadableFolder> Unreadable;
  bool Deliver;
  {
    std::lock_guard Lock(FMutex);
    Batch.swap(FPending);
    Facts.swap(FPendingFacts);
    Unreadable.swap(FPendingUnreadable);
    FUrgentPosted = false;
    if (Batch.empty() && Unreadable.empty()) FDrainPosted = false;  // the next record posts a drain again
    Deliver = !FAbandoned && !FSinkAlive.isNull();
  }
  FCond.notify_all();
  if (Batch.empty() && Unreadable.empty()) return;
  if (Deliver && !Batch.empty()) {
    if (CollectsFacts()) FSink->AppendFacts(Facts);
    FSink->AppendRecords(Batch);
  }
  if (Deliver && !Unreadable.empty()) FSink->FoldersUnreadable(Unreadable);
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
