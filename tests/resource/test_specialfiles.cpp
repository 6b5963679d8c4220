// Every reader of a listed file opens it through the one routine that never
// opens a FIFO (which would release a writer waiting in its open), a device
// or a socket, also when a link leads there or one is swapped in for a file
// while it is being read; a link to a regular module is still read.

#include "classify/UExeType.h"
#include "classify/pedetails.h"
#include "platform/desktop.h"
#include "platform/safeopen.h"
#include "resource/moduleicon.h"
#include "support/pefixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A writer waiting in open(O_WRONLY) on a FIFO: released only when someone
// opens the FIFO's read end.
class TWaitingWriter {
public:
  explicit TWaitingWriter(QByteArray Fifo) : FFifo(std::move(Fifo))
  {
    FThread = std::thread([this] {
      const int fd = ::open(FFifo.constData(), O_WRONLY | O_CLOEXEC);
      FReleased = true;
      if (fd >= 0) ::close(fd);
    });
    // Waiting: nobody reads, so a writer that does not wait is refused.
    while (::access(FFifo.constData(), F_OK) != 0) std::this_thread::yield();
  }
  ~TWaitingWriter()
  {
    if (!FReleased) {  // lets it go
      const int fd = ::open(FFifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      FThread.join();
      if (fd >= 0) ::close(fd);
    } else {
      FThread.join();
    }
  }
  // Whether it was released, given a moment to say so.
  bool Released() const
  {
    for (int i = 0; i < 50 && !FReleased; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(4));
    return FReleased;
  }

private:
  QByteArray FFifo;
  std::atomic<bool> FReleased{false};
  std::thread FThread;
};

using TReader = std::function<void(const QString& Path)>;

}  // namespace

class TestSpecialFiles : public QObject {
  Q_OBJECT

  QTemporaryDir FTmp;

private slots:
  void readersNeverOpenFifos_data()
  {
    QTest::addColumn<TReader>("reader");
    QTest::newRow("routine") << TReader([](const QString& P) { (void)platform::OpenRegularFile(P); });
    QTest::newRow("classify (walk, details)") << TReader([](const QString& P) { TPeDetails d; ClassifyFile(P, &d); });
    QTest::newRow("row icon") << TReader([](const QString& P) { ModuleIconImage(P, 16); });
    QTest::newRow("file type") << TReader([](const QString& P) { platform::FileTypeName(P); });
  }

  void readersNeverOpenFifos()
  {
    QFETCH(TReader, reader);
    const QByteArray dir = QFile::encodeName(FTmp.path());
    const QByteArray fifo = dir + "/pipe.exe", link = dir + "/pipelink.exe";
    ::unlink(fifo);
    ::unlink(link);
    QCOMPARE(::mkfifo(fifo, 0644), 0);
    QCOMPARE(::symlink("pipe.exe", link), 0);
    for (const QByteArray& name : {fifo, link}) {
      TWaitingWriter writer(fifo);
      reader(QFile::decodeName(name));
      QVERIFY2(!writer.Released(), name.constData());
    }
  }

  // What the routine tells of each kind of name.
  void routineOpensRegularFilesOnly()
  {
    const QByteArray dir = QFile::encodeName(FTmp.path()) + "/kinds";
    QVERIFY(::mkdir(dir, 0755) == 0);
    WriteBytes(dir + "/module.exe", Pe32Image(false));
    QCOMPARE(::symlink("module.exe", dir + "/link.exe"), 0);
    QCOMPARE(::symlink("/dev/zero", dir + "/zero.exe"), 0);
    QCOMPARE(::symlink("/dev/tty", dir + "/tty.exe"), 0);
    QCOMPARE(::symlink("missing", dir + "/dangling.exe"), 0);

    for (const char* regular : {"/module.exe", "/link.exe"}) {
      const platform::TRegularFile f = platform::OpenRegularFile(QFile::decodeName(dir + regular));
      QVERIFY(f.IsOpen());
      QCOMPARE(qint64(f.Stat().st_size), qint64(Pe32Image(false).size()));
      QCOMPARE(ClassifyFile(QFile::decodeName(dir + regular)).Kind, TExeKind::ekEXE32);
    }
    for (const char* special : {"/zero.exe", "/tty.exe", ""}) {
      const platform::TRegularFile f = platform::OpenRegularFile(QFile::decodeName(dir + special));
      QVERIFY(!f.IsOpen());
      QVERIFY(f.NotRegular());
      QCOMPARE(f.Error(), 0);
    }
    const platform::TRegularFile gone = platform::OpenRegularFile(QFile::decodeName(dir + "/dangling.exe"));
    QVERIFY(!gone.IsOpen() && !gone.NotRegular());
    QCOMPARE(gone.Error(), ENOENT);
  }

  // A name swapped between a module and a link to a FIFO while it is read
  // over and over: the writer waiting on the FIFO is never released.
  void swappedInFifoIsNeverOpened()
  {
    const QByteArray dir = QFile::encodeName(FTmp.path()) + "/swap";
    QVERIFY(::mkdir(dir, 0755) == 0);
    QCOMPARE(::mkfifo(dir + "/pipe", 0644), 0);
    WriteBytes(dir + "/module", Pe32Image(false));
    QCOMPARE(::symlink("pipe", dir + "/link"), 0);
    QCOMPARE(::link(dir + "/module", dir + "/x.exe"), 0);
    TWaitingWriter writer(dir + "/pipe");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      for (bool toLink = true; !stop; toLink = !toLink) {
        // A hard link of each, renamed over the name: the name is always there.
        ::link(toLink ? dir + "/link" : dir + "/module", dir + "/next");
        ::rename(dir + "/next", dir + "/x.exe");
      }
    });
    int modules = 0;
    for (int i = 0; i < 3000; ++i) {
      modules += ClassifyFile(QFile::decodeName(dir + "/x.exe")).Kind == TExeKind::ekEXE32;
      modules += !ModuleIconImage(QFile::decodeName(dir + "/x.exe"), 16).isNull();
    }
    stop = true;
    swapper.join();
    QVERIFY(modules > 0);  // the module was there at times
    QVERIFY(!writer.Released());
  }
};

QTEST_GUILESS_MAIN(TestSpecialFiles)
#include "test_specialfiles.moc"
