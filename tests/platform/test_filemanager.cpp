#include "support/namebytes.h"
#include "platform/filemanager.h"
#include "platform/fileurl.h"

#include "platform/fsname.h"
#include "support/sessionbus.h"
#include "support/xdgopen.h"
#include "support/xserver.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTest>

using platform::DecodeName;

namespace {

}  // namespace

// A file manager on the private bus that records what it was asked to show;
// when Silent, it never answers.
class TFileManagerStandIn : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
  QList<QStringList> Shown;
  QStringList StartupIds;
  bool Silent = false;

public slots:
  void ShowItems(const QStringList& Uris, const QString& StartupId)
  {
    Shown << Uris;
    StartupIds << StartupId;
    // The call is recorded first, so a test can tell that it arrived. A delayed reply that is
    // never sent leaves the caller waiting until its own timeout.
    if (Silent) setDelayedReply(true);
  }
};

class TestFileManager : public QObject {
  Q_OBJECT

  TXdgOpenStandIn FXdgOpen;
  TFileManagerStandIn FManager;
  // The stand-in's own connection to the bus, as another process would have.
  QDBusConnection FManagerBus{QString()};

  void StartFileManager()
  {
    // The object comes before the name: once the name has an owner a call may arrive, and it must
    // find the object in place.
    QVERIFY(FManagerBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &FManager,
                                       QDBusConnection::ExportAllSlots));
    QVERIFY(FManagerBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  }
  void StopFileManager()
  {
    FManagerBus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    FManagerBus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
  }

private slots:
  void initTestCase()
  {
    QVERIFY(FXdgOpen.Install());
    FManagerBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file manager"));
    QVERIFY(FManagerBus.isConnected());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
  }

  void init()
  {
    FXdgOpen.Clear();
    FManager.Shown.clear();
    FManager.StartupIds.clear();
    // The silent test leaves this set, so it is reset here for the next one.
    FManager.Silent = false;
  }

  // The address carries the name's bytes; decoding it gives them back.
  void fileUri_data()
  {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("uri");
    QTest::newRow("plain") << QByteArray("/usr/bin/a.exe") << QByteArray("file:///usr/bin/a.exe");
    QTest::newRow("space, quotes, dash") << QByteArray("/t/-x \"y\" 'z'") << QByteArray("file:///t/-x%20%22y%22%20%27z%27");
    QTest::newRow("uri delimiters") << QByteArray("/t/a#b?c%d") << QByteArray("file:///t/a%23b%3Fc%25d");
    QTest::newRow("wildcards and newline") << QByteArray("/t/*?[\n") << QByteArray("file:///t/%2A%3F%5B%0A");
    QTest::newRow("utf-8") << QByteArray("/t/\xc3\xa9") << QByteArray("file:///t/%C3%A9");
    QTest::newRow("invalid utf-8") << QByteArray("/t/\xff\x80.exe") << QByteArray("file:///t/%FF%80.exe");
  }
  void fileUri()
  {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, uri);
    QCOMPARE(platform::FileUri(Q(path)), uri);
    const QUrl url = platform::FileUrl(Q(path));
    QVERIFY(url.isLocalFile());
    // Compared as bytes: %FF turns back into the single byte 0xFF, while full decoding to text
    // would replace it.
    QCOMPARE(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()), path);
  }

  // Files and folders alike go to the desktop's "open" as file: addresses.
  void openItem()
  {
    platform::OpenItem(Q("/t/-rf \xff.exe"));
    platform::OpenItem(Q("/t/folder"));
    QTRY_COMPARE(FXdgOpen.Calls().size(), 2);
    QStringList calls = FXdgOpen.Calls();
    calls.sort();  // the stand-ins run side by side
    // '-' sorts before 'f', hence this order.
    QCOMPARE(calls, (QStringList{"file:///t/-rf%20%FF.exe", "file:///t/folder"}));
  }

  void showItemAsksTheFileManager()
  {
    StartFileManager();
    // A failing check returns from the function at once; the guard still takes the file manager
    // off the bus.
    auto stop = qScopeGuard([this] { StopFileManager(); });
    platform::ShowItem(Q("/t/my app\xff.exe"));
    QTRY_COMPARE(FManager.Shown.size(), 1);
    QCOMPARE(FManager.Shown.first(), QStringList{"file:///t/my%20app%FF.exe"});
    QCOMPARE(FManager.StartupIds.first(), QString());
    // An unwanted xdg-open would need time to start and be recorded, so the absence is checked
    // only after a pause.
    QTest::qWait(300);
    QCOMPARE(FXdgOpen.Calls(), QStringList());
  }

  void showItemOpensTheFolderWithoutAFileManager()
  {
    platform::ShowItem(Q("/t/sub dir/a.exe"));
    QTRY_COMPARE(FXdgOpen.Calls(), QStringList{"file:///t/sub%20dir"});
    platform::ShowItem(Q("/a.exe"));
    QTRY_COMPARE(FXdgOpen.Calls().size(), 2);
    QCOMPARE(FXdgOpen.Calls().last(), QStringLiteral("file:///"));
  }

  // The window never waits for the bus: ShowItem returns long before the
  // silent stand-in's time is up, and the folder opens once it is.
  void showItemNeverWaitsForASilentFileManager()
  {
    StartFileManager();
    auto stop = qScopeGuard([this] { StopFileManager(); });
    FManager.Silent = true;
    QElapsedTimer clock;
    clock.start();
    platform::ShowItem(Q("/t/a.exe"), 2000);
    // Had ShowItem waited for the answer, about 2000 ms would have passed.
    QVERIFY(clock.elapsed() < 1000);
    QTRY_COMPARE(FManager.Shown.size(), 1);
    QCOMPARE(FXdgOpen.Calls(), QStringList());
    QTRY_COMPARE(FXdgOpen.Calls(), QStringList{"file:///t"});
  }

  void parentFolder_data()
  {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::newRow("nested") << "/a/b/c.exe" << "/a/b";
    QTest::newRow("root") << "/c.exe" << "/";
    // Without a slash the folder is empty, not "/" or ".".
    QTest::newRow("no slash") << "c.exe" << "";
  }
  void parentFolder()
  {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QCOMPARE(platform::ParentFolder(path), folder);
  }
};

int main(int argc, char** argv)
{
  // Declared before the application, these two are destroyed after it, so display and bus outlast
  // their user.
  TPrivateXServer x;
  TPrivateSessionBus bus;
  if (!x.Start() || !bus.Start()) {
    fprintf(stderr, "Xvfb or dbus-daemon did not start\n");
    return 1;
  }
  QApplication app(argc, argv);
  TestFileManager tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}
#include "test_filemanager.moc"
