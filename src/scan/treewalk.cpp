#include "scan/treewalk.h"

#include "platform/error.h"
#include "platform/fsname.h"
#include "scan/listingreader.h"
#include "scan/readerpool.h"

#include <QString>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Running out of descriptors or memory is not a property of one folder: it ends the walk.
void ThrowIfExhausted(int Err)
{
  if (Err == EMFILE || Err == ENFILE || Err == ENOMEM)
    throw EOSError(Err, QString::fromLocal8Bit(std::strerror(Err)));
}

class TTreeWalk {
public:
  TTreeWalk(const TScanInputs& Inputs, TWalkReceiver& Receiver)
      : FInputs(Inputs), FReceiver(Receiver),
        FCollect(Inputs.CollectsFacts()),
        FCancelRequested(*Inputs.CancelRequested), FPool(Inputs)
  {
  }

  ~TTreeWalk()
  {
    // A walk ended by an exception leaves its route: let go of it from the deep end
    // (the pool then ends its helpers).
    while (!FRoute.empty()) FRoute.pop_back();
  }

  void Run()
  {
    auto top = std::make_shared<TJob>();
    top->Path = FInputs.Folder;
    top->PathBytes = size_t(platform::EncodeName(FInputs.Folder).size());
    Walk(top);
  }

private:
  // One folder of the walk's route: its job and the entries taken from it.
  struct TFrame {
    TJobPtr Job;
    std::deque<TEntry> Local;
    bool Ended = false;  // the rest of the listing is in Local, and the job is let go of
  };

  // A helper has J: lets the receiver end the walk, then waits a moment for
  // J to be given back (while it has no entries read, when AlsoWhileEmpty).
  void AwaitHelper(std::unique_lock<std::mutex>& Lock, const TJobPtr& J, bool AlsoWhileEmpty = false)
  {
    Lock.unlock();
    FReceiver.CheckAbandoned();
    Lock.lock();
    if (J->Busy && (!AlsoWhileEmpty || J->Entries.empty())) FPool.Await(Lock, *J);
  }

  // Waits until the job is neither taken nor unopened; opens it on this thread
  // when no helper has.
  void WaitOpened(std::unique_lock<std::mutex>& Lock, const TJobPtr& J)
  {
    for (;;) {
      if (!J->Busy && J->Opened) return;
      if (!J->Busy) {
        std::vector<TEntry> none;
        std::vector<TJobPtr> noChildren;
        FPool.OwnTurn(Lock, J, FReader, 0, none, noChildren);
        continue;
      }
      AwaitHelper(Lock, J);
    }
  }

  // Under the lock: moves the entries read of F's job to F.Local, which is
  // empty; once the listing has ended and nothing of it is left with the
  // job, lets go of the job (the walk needs the lock for this folder no more).
  void TakeReady(TFrame& F)
  {
    const TJobPtr& J = F.Job;
    if (!J->Entries.empty()) FPool.TakeEntries(J, F.Local);
    if (!J->Busy && J->Done && J->Entries.empty()) {
      FPool.Release(J);
      F.Ended = true;
    }
  }

  // Moves the entries read of F's job to F.Local; reads on this thread when
  // no helper is at it. False at the end of the listing, when the job has
  // been let go of.
  bool Refill(TFrame& F)
  {
    if (F.Ended) return false;
    const TJobPtr& J = F.Job;
    std::unique_lock lock(FPool.Mutex());
    for (;;) {
      if (!J->Entries.empty() || (!J->Busy && J->Done)) {
        TakeReady(F);
        return !F.Local.empty();
      }
      if (!J->Busy) {
        // With no helper reading, this thread reads as much as a helper would:
        // fewer hand-overs. With helpers, one entry: the rest is theirs.
        const size_t entries = FPool.Paced() && FPool.Active() == 0 ? WalkTurnEntries : 1;
        FOwnOut.clear();
        FPool.OwnTurn(lock, J, FReader, entries, FOwnOut, FOwnChildren);
        continue;
      }
      AwaitHelper(lock, J, true);
    }
  }

  // Lets go of a job and of every route found below it.
  void Release(const TJobPtr& J)
  {
    std::lock_guard lock(FPool.Mutex());
    FPool.Release(J);
  }

  // Decides on a route the walk has reached, as a walk on one thread does
  // after opening it: unreadable, entered already, or to be walked (true).
  // Close: set, for a route to be walked, to the index of the listing on the
  // route to read to its end and close first (see ListingToClose). F holds
  // the job, and gets what is read of its listing already.
  bool Enter(TFrame& F, size_t& Close)
  {
    const TJobPtr& J = F.Job;
    int err = 0;
    {
      std::unique_lock lock(FPool.Mutex());
      WaitOpened(lock, J);
      TJob& j = *J;
      if (j.OpenError || j.StatError) {
        err = j.OpenError ? j.OpenError : j.StatError;
      } else if (!FPool.MarkEntered(j)) {
        FPool.Release(J);
        return false;  // listed already, or open on the current route
      } else {
        err = j.DirError;
      }
      if (err) {
        FPool.Release(J);
      } else {
        Close = ListingToClose();
        TakeReady(F);
      }
    }
    if (!err) return true;
    ThrowIfExhausted(err);
    FReceiver.Unreadable(TUnreadableFolder{J->Path, err});
    return false;
  }

  // The walk itself, depth first. The route is a stack on the heap, so a deep
  // tree costs memory, not the thread's stack; at most WalkOpenFolders of its
  // listings stay open (see ListingToClose).
  void Walk(const TJobPtr& Top)
  {
    size_t close = 0;
    TFrame top{Top, {}};
    if (!Enter(top, close)) return;
    FRoute.push_back(std::move(top));
    while (!FRoute.empty()) {
      TFrame& f = FRoute.back();
      const TJobPtr J = f.Job;
      if (f.Local.empty() && !Refill(f)) {
        EndListing(*J);
        FRoute.pop_back();  // let go of already
        continue;
      }
      TEntry e = std::move(f.Local.front());
      f.Local.pop_front();
      FReceiver.CheckAbandoned();
      if (FCancelRequested.load(std::memory_order_relaxed)) {
        for (TEntry& rest : f.Local)
          if (rest.Child) Release(rest.Child);
        if (e.Child) Release(e.Child);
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
        case TEntry::Folder: {
          size_t close = FRoute.size();
          TFrame next{std::move(e.Child), {}};
          if (Enter(next, close)) {
            if (close < FRoute.size()) {
              ReadToEnd(FRoute[close]);
              FFirstOpen = close + 1;
            }
            FRoute.push_back(std::move(next));
          }
          break;
        }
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
    const bool ended = FRoute.back().Ended;
    FRoute.pop_back();
    if (!ended) Release(J);
  }

  // Under the lock, before a folder just entered joins the route: when the
  // route would hold more than WalkOpenFolders open listings, the index of
  // the one nearest the top, to be read to its end ahead of the walk and
  // closed (its entries wait in memory; the subfolders it lists that are not
  // opened yet let go of it: they are opened by their paths, which are always
  // short enough for that); else the route's size.
  size_t ListingToClose()
  {
    FFirstOpen = std::min(FFirstOpen, FRoute.size());
    size_t open = 1;  // the folder just entered
    size_t lowest = FRoute.size();
    for (size_t i = FFirstOpen; i < FRoute.size(); ++i) {
      // A listing a helper is reading counts as open: its fields are the helper's.
      const TJob& j = *FRoute[i].Job;
      if (!j.Busy && !j.Dir) continue;
      if (lowest == FRoute.size()) lowest = i;
      ++open;
    }
    return open <= size_t(WalkOpenFolders) ? FRoute.size() : lowest;
  }

  void ReadToEnd(TFrame& F)
  {
    const TJobPtr& J = F.Job;
    std::unique_lock lock(FPool.Mutex());
    while (J->Busy) AwaitHelper(lock, J);
    if (!J->Done) {
      std::vector<TEntry> out;
      std::vector<TJobPtr> children;
      FPool.OwnTurn(lock, J, FReader, TReaderPool::ToEnd, out, children);
    }
    const auto letGo = [](std::deque<TEntry>& Entries) {
      for (TEntry& e : Entries)
        if (e.Child && !e.Child->Busy && !e.Child->Opened) e.Child->ParentDir.reset();
    };
    letGo(F.Local);
    letGo(J->Entries);
  }

  const TScanInputs& FInputs;
  TWalkReceiver& FReceiver;
  const bool FCollect;
  const std::atomic<bool>& FCancelRequested;  // STOP of this scan
  TReaderPool FPool;                          // the helpers, and the lock the walk shares with them
  TListingReader FReader{FPool.Setup()};      // the walking thread's own
  std::vector<TEntry> FOwnOut;
  std::vector<TJobPtr> FOwnChildren;
  std::vector<TFrame> FRoute;  // the folders from the top down to the one walked now
  size_t FFirstOpen = 0;       // the route's listings above this index are all closed
};

}  // namespace

void WalkTree(const TScanInputs& Inputs, TWalkReceiver& Receiver)
{
  TTreeWalk walk(Inputs, Receiver);
  walk.Run();
}
