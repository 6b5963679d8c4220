#include "ui/iconfetch.h"

#include <QElapsedTimer>

#include <utility>

TIconFetcher::TIconFetcher(TRead Read, TAnswered Answered, QObject* parent)
    : QObject(parent), FRead(std::move(Read)), FAnswered(std::move(Answered))
{
  // One reader: the window thread keeps the other core.
  FPool.setMaxThreadCount(1);
}

TIconFetcher::~TIconFetcher()
{
  {
    std::lock_guard lock(FLock);
    FClosing = true;
    FQueue.clear();
  }
  FPool.waitForDone();
}

std::vector<TIconTicket> TIconFetcher::Request(TIconTicket Ticket)
{
  std::vector<TIconTicket> dropped;
  bool start = false;
  {
    std::lock_guard lock(FLock);
    FQueue.push_back(std::move(Ticket));
    while (FQueue.size() > MaxQueued) {
      dropped.push_back(std::move(FQueue.front()));
      FQueue.pop_front();
    }
    start = !FWorking;
    FWorking = true;
  }
  if (start) FPool.start([this] { Work(); });
  return dropped;
}

void TIconFetcher::Cancel()
{
  std::lock_guard lock(FLock);
  FQueue.clear();
}

void TIconFetcher::Work()
{
  std::vector<TIconAnswer> answers;
  QElapsedTimer sincePost;
  sincePost.start();
  while (true) {
    TIconTicket ticket;
    {
      std::lock_guard lock(FLock);
      if (FQueue.empty() || FClosing) {
        // Posted under the lock: a request that comes after finds FWorking
        // false and starts a new task.
        FWorking = false;
        if (!FClosing) Post(answers);
        return;
      }
      ticket = std::move(FQueue.back());
      FQueue.pop_back();
    }
    TFetchedImage fetched = FRead(ticket.Path, ticket.Size);
    answers.push_back({std::move(ticket), std::move(fetched)});
    if (sincePost.elapsed() >= Batch.count()) {
      Post(answers);
      sincePost.restart();
    }
  }
}

void TIconFetcher::Post(std::vector<TIconAnswer>& Answers)
{
  if (Answers.empty()) return;
  // Delivered on this object's thread; dropped with the object if it is gone.
  QMetaObject::invokeMethod(
      this, [this, batch = std::move(Answers)]() mutable { FAnswered(batch); }, Qt::QueuedConnection);
  Answers.clear();
}
