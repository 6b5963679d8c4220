#pragma once
// Reads row icons on a worker thread so that drawing a row never waits for a
// file. Requests wait in a small queue; the newest is read first (the rows
// just drawn), and past MaxQueued the oldest are dropped, so a fast scroll
// never leaves a backlog of rows no longer in view. Answers come back on the
// owner's thread in batches, at most one batch per Batch interval while the
// worker is busy.

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// Which record asked, and during which list: the row it was on, its path, and
// the icon generation of the list (a new scan starts a new one).
struct TIconTicket {
  qsizetype Row = 0;
  QString Path;
  quint64 Generation = 0;
  int Size = 16;  // pixels square the icon is read for
};

// What the worker hands back: a module's own image with the digest of the
// resource data it came from (rows whose data are alike share one icon), else
// the name of the file's type; both empty when the file does not exist.
struct TFetchedImage {
  QByteArray Key;
  QImage Image;
  QString TypeName;
};

struct TIconAnswer {
  TIconTicket Ticket;
  TFetchedImage Fetched;
};

class TIconFetcher : public QObject {
  Q_OBJECT
public:
  static constexpr size_t MaxQueued = 64;
  static constexpr std::chrono::milliseconds Batch{10};

  // Read runs on the worker; it must touch nothing but its arguments.
  using TRead = std::function<TFetchedImage(const QString& Path, int Size)>;
  using TAnswered = std::function<void(std::vector<TIconAnswer>&)>;

  TIconFetcher(TRead Read, TAnswered Answered, QObject* parent = nullptr);
  // Drops the queue and waits for the read in progress; its answer is not delivered.
  ~TIconFetcher() override;

  // Queues a read. Returns the tickets dropped to keep the queue bounded;
  // they will not be answered.
  std::vector<TIconTicket> Request(TIconTicket Ticket);
  // Drops every queued read (a read in progress is still answered).
  void Cancel();

private:
  void Work();
  void Post(std::vector<TIconAnswer>& Answers);

  const TRead FRead;
  const TAnswered FAnswered;
  std::mutex FLock;
  std::deque<TIconTicket> FQueue;
  bool FWorking = false;  // a worker task is running or about to
  bool FClosing = false;
  QThreadPool FPool;
};
