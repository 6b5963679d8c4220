// The per-user store on disk: writers at the same time, a store that cannot be read.

#include "support/ordinaryuser.h"
#include "web/userstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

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
};

QTEST_GUILESS_MAIN(TestUserStore)
#include "test_userstore.moc"
