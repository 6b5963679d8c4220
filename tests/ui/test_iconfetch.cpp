// The row-icon reader's queue: the newest request is read first, the oldest
// are dropped past the bound, a cancel empties the queue, and an answer never
// reaches a reader that is gone.

#include "ui/iconfetch.h"

#include <QSemaphore>
#include <QTest>

class TestIconFetch : public QObject {
  Q_OBJECT

  // The read blocks until the test opens the gate; it tells when it began.
  QSemaphore FEntered, FGate;
  QStringList FAnswered;

  TIconFetcher* NewFetcher()
  {
    return new TIconFetcher(
        [this](const QString& Path, int Size) {
          FEntered.release();
          FGate.acquire();
          return TFetchedImage{QByteArray(), QImage(), Path + "@" + QString::number(Size)};
        },
        [this](std::vector<TIconAnswer>& Answers) {
          for (const TIconAnswer& a : Answers) FAnswered << a.Fetched.TypeName;
        });
  }

  static TIconTicket Ticket(const QString& Path) { return {0, Path, 1, 16}; }

private slots:
  void init()
  {
    FAnswered.clear();
    FEntered.acquire(FEntered.available());
    FGate.acquire(FGate.available());
  }

  void newestFirstWithinTheBound()
  {
    std::unique_ptr<TIconFetcher> fetcher(NewFetcher());
    QVERIFY(fetcher->Request(Ticket("first")).empty());
    FEntered.acquire();  // "first" is being read
    QStringList dropped;
    const int more = int(TIconFetcher::MaxQueued) + 2;
    for (int i = 0; i < more; ++i)
      for (const TIconTicket& t : fetcher->Request(Ticket("p" + QString::number(i)))) dropped << t.Path;
    QCOMPARE(dropped, (QStringList{"p0", "p1"}));

    FGate.release(more);
    QTRY_COMPARE(FAnswered.size(), 1 + int(TIconFetcher::MaxQueued));
    QCOMPARE(FAnswered.first(), "first@16");
    QCOMPARE(FAnswered.at(1), "p" + QString::number(more - 1) + "@16");
    QCOMPARE(FAnswered.last(), "p2@16");
  }

  void cancelEmptiesTheQueue()
  {
    std::unique_ptr<TIconFetcher> fetcher(NewFetcher());
    fetcher->Request(Ticket("x"));
    FEntered.acquire();
    fetcher->Request(Ticket("y"));
    fetcher->Request(Ticket("z"));
    fetcher->Cancel();
    FGate.release();
    QTRY_COMPARE(FAnswered, QStringList{"x@16"});
    // The worker found the queue empty before it answered: nothing more was read.
    QCOMPARE(FEntered.available(), 0);

    // Work again after a cancel.
    FGate.release();
    fetcher->Request(Ticket("w"));
    QTRY_COMPARE(FAnswered, (QStringList{"x@16", "w@16"}));
  }

  void noAnswerAfterTheReaderIsGone()
  {
    TIconFetcher* fetcher = NewFetcher();
    fetcher->Request(Ticket("gone"));
    fetcher->Request(Ticket("queued"));
    FEntered.acquire();
    FGate.release(2);
    delete fetcher;  // waits for the read in progress
    QCoreApplication::processEvents();
    QVERIFY(FAnswered.isEmpty());
  }
};

QTEST_MAIN(TestIconFetch)
#include "test_iconfetch.moc"
