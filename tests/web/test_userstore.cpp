// The per-user store on disk: writers at the same time, a store that cannot be read.

#include "support/ordinaryuser.h"
#include "web/userstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString Section = QStringLiteral("SOFTWARE/Dravinel/Settings");

}  // namespace

class TestUserStore : public QObject {
  Q_OBJECT

private slots:
  // Two writers at once, each reading the store afresh and replacing it: the
  // lock from reading to replacing keeps every value of both.
  void writersAtOnceLoseNothing()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("dravinel/userstore.ini");
    constexpr int Keys = 60;
    std::atomic<int> failed{0};
    const auto writer = [&](const QString& Prefix) {
      TUserStore store(path);
      for (int i = 0; i < Keys; ++i)
        if (!store.Write(Section, Prefix + QString::number(i), QString::number(i))) ++failed;
    };
    std::thread a(writer, QStringLiteral("a")), b(writer, QStringLiteral("b"));
    a.join();
    b.join();
    QCOMPARE(failed.load(), 0);
    const TUserStore store(path);
    for (int i = 0; i < Keys; ++i) {
      QCOMPARE(store.Read(Section, "a" + QString::number(i)).value_or("-"), QString::number(i));
      QCOMPARE(store.Read(Section, "b" + QString::number(i)).value_or("-"), QString::number(i));
    }
  }

  // A store the user cannot read is never replaced: the write fails, the file stays.
  void unreadableStoreIsKept()
  {
    QTemporaryDir dir;
    QVERIFY(MakeOpenToAll(QFile::encodeName(dir.path())));
    const QString path = dir.filePath("userstore.ini");
    const QByteArray old("[SOFTWARE/Dravinel/Settings]\nShowUpdate=0\n\n");
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QCOMPARE(f.write(old), old.size());
    }
    QVERIFY(QFile::setPermissions(path, QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    AsOrdinaryUser([&] {
      TUserStore store(path);
      QVERIFY(!store.Read(Section, "ShowUpdate"));
      QVERIFY(!store.Write(Section, "HowMany", "1"));
    });
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
  }

  // A link in the store's place is never written through (nor replaced), and
  // a FIFO there or in the old lock file's place is never waited on.
  void linksAndFifosAreLeftAlone()
  {
    QTemporaryDir dir;
    const QByteArray d = QFile::encodeName(dir.path());
    const QByteArray own("the user's own file\n");
    {
      QFile f(dir.filePath("own.txt"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(own);
    }
    QCOMPARE(::symlink("own.txt", d + "/userstore.ini"), 0);
    TUserStore linked(dir.filePath("userstore.ini"));
    QVERIFY(!linked.Write(Section, "ShowUpdate", "0"));
    struct stat st;
    QCOMPARE(::lstat(d + "/userstore.ini", &st), 0);
    QVERIFY(S_ISLNK(st.st_mode));
    QFile f(dir.filePath("own.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), own);

    // FIFOs: in the store's place (refused at once), beside it as a lock file of old (ignored).
    QCOMPARE(::mkfifo(d + "/fifo.ini", 0600), 0);
    QVERIFY(!TUserStore(dir.filePath("fifo.ini")).Write(Section, "ShowUpdate", "0"));
    QVERIFY(!TUserStore(dir.filePath("fifo.ini")).Read(Section, "ShowUpdate"));
    QCOMPARE(::mkfifo(d + "/store.ini.lock", 0600), 0);
    TUserStore store(dir.filePath("store.ini"));
    QVERIFY(store.Write(Section, "ShowUpdate", "0"));
    QCOMPARE(store.Read(Section, "ShowUpdate").value_or("-"), QString("0"));
  }

  // Another process holding the store's lock costs a write a second at most
  // (it fails), never the program's exit; once the lock is free writes work.
  void heldLockIsWaitedForBriefly()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("userstore.ini");
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
      const int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      (void)!::write(ready[1], "x", 1);
      ::pause();
      ::_exit(0);
    }
    char c;
    QCOMPARE(::read(ready[0], &c, 1), ssize_t(1));
    // The write runs in a child too: today it could wait for good, and the test must end.
    const pid_t writer = ::fork();
    if (writer == 0) ::_exit(TUserStore(path).Write(Section, "ShowUpdate", "0") ? 10 : 11);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 1000 && done == 0; ++i) {  // ten seconds at most
      done = ::waitpid(writer, &status, WNOHANG);
      if (done == 0) QTest::qSleep(10);
    }
    if (done == 0) ::kill(writer, SIGKILL), ::waitpid(writer, &status, 0);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    QVERIFY2(done != 0, "the write waited for the lock for good");
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 11);  // given up
    QVERIFY(TUserStore(path).Write(Section, "ShowUpdate", "0"));
  }

  // A lock file another user left beside the store (as a run under sudo -E
  // does) does not stop the user's writes.
  void foreignLockFileDoesNotStopWrites()
  {
    QTemporaryDir dir;
    QVERIFY(MakeOpenToAll(QFile::encodeName(dir.path())));
    const QByteArray lock = QFile::encodeName(dir.filePath("userstore.ini.lock"));
    const int fd = ::open(lock, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);
    if (::geteuid() != 0) QCOMPARE(::chmod(lock, 0), 0);  // unopenable for its owner too
    AsOrdinaryUser([&] {
      TUserStore store(dir.filePath("userstore.ini"));
      QVERIFY(store.Write(Section, "ShowUpdate", "0"));
      QCOMPARE(store.Read(Section, "ShowUpdate").value_or("-"), QString("0"));
    });
  }
};

QTEST_GUILESS_MAIN(TestUserStore)
#include "test_userstore.moc"
