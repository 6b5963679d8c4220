// The update check over a local server: what each run writes to the
// per-user store, which runs send a request, and when the popup is due.

#include "common/formatsettings.h"
#include "web/check.h"
#include "web/identity.h"
#include "web/scrambler.h"
#include "web/testserver.h"

#include <QTemporaryDir>
#include <QUrlQuery>
#include <QPointer>
#include <QTest>

namespace {

// Runs whole update checks against a local server and compares three things: the results, the
// recorded requests and the values left in the store. Before each test a fresh folder with a
// readable machine id and a known reply are set up; the test then seeds the store if it needs a
// history, starts one or more runs and reads the store back from the same path. The server lives
// as long as the test class, so its reply and its recorded requests carry over unless they are
// reset.
const QString Title = QStringLiteral("ORMVALE - Dravinel");
const QByteArray Announce2 = "<version>2.0</version>\r\n<url>https://dl.invalid/setup-2.0.exe</url>\r\n\r\n<result>1</result>\r\n";

QByteArray Reply(const QString& Version, const QString& Result = QStringLiteral("0"))
{
  return ("<version>" + Version + "</version>\n<url>https://dl.invalid/x</url>\nnews\n<result>" + Result + "</result>\n")
      .toUtf8();
}

}  // namespace

class TestUpdateCheck : public QObject {
  Q_OBJECT

  TTestServer FServer;
  // Replaced for every test, which removes the folder before it, so no test sees the store of
  // another.
  std::unique_ptr<QTemporaryDir> FDir;

  // Neither folder of this path exists at first, so the first write has to create them.
  QString StorePath() const { return FDir->filePath("config/dravinel/userstore.ini"); }

  // Opens the file and section the check uses. Tests keep the object across runs and count on
  // later reads showing what a run has written since.
  TUpdateSettings Store() const { return TUpdateSettings(TUserStore(StorePath()), UpdateSettingsSection(Title)); }

  TCheckInputs Inputs(QDate Today = QDate(2026, 3, 14), const QString& Listener = "dual", int Status = 200) const
  {
    TCheckInputs in;
    in.AppTitle = Title;
    in.AppVersion = "1.0";
    in.Target.Host = FServer.Host(Listener, Status);
    in.Target.Post.CaFile = FServer.CaFile();
    in.StorePath = StorePath();
    in.MachineIdFile = FDir->filePath("machine-id");
    // Stored dates follow this format: March 14 is written as 14.03.2026, and tests that seed a
    // date must use the same form.
    in.Format = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    in.Today = Today;
    in.TimeoutMs = 5000;
    return in;
  }

  // One program start: the run's results and the requests it made.
  struct TStart {
    // On the heap because the results hold an atomic flag and so cannot be moved, while TStart is
    // returned by value.
    std::unique_ptr<TCheckResults> Results = std::make_unique<TCheckResults>();
    QList<QJsonObject> Requests;
  };
  TStart Start(const TCheckInputs& In)
  {
    TStart s;
    RunUpdateCheck(In, *s.Results);
    // Taking the requests also empties the server's list, so each start counts just its own.
    s.Requests = FServer.TakeRequests();
    return s;
  }

private slots:
  void initTestCase() { QVERIFY(FServer.Start()); }

  void init()
  {
    FDir = std::make_unique<QTemporaryDir>();
    QFile id(FDir->filePath("machine-id"));
    QVERIFY(id.open(QIODevice::WriteOnly));
    // The text reaches the disk when id closes at the end of init, before the test body runs.
    id.write("0123456789abcdef0123456789abcdef\n");
    // popupDecision and failedRuns set other replies, which would otherwise last into the next
    // test.
    FServer.SetReply(Announce2);
    FServer.TakeRequests();
  }

  void storeSection()
  {
    QCOMPARE(UpdateSettingsSection(Title), "SOFTWARE/Microsoft/VS/ServiceModules/BBA74521D11C95D9E80E06CD17B77E03/Settings");
    // One byte per UTF-16 unit, "?" outside ASCII: MD5 of "?b?".
    QCOMPARE(UpdateSettingsKeyName(QString::fromUtf8("\xC3\xA4" "b\xE2\x82\xAC")), "EEECA0EB3073184883604DDA589F762E");
  }

  // Names compare case-insensitively, other sections and values survive a
  // write, and texts come back as written.
  void userStore()
  {
    const QString path = FDir->filePath("sub/store.ini");
    TUserStore store(path);
    QVERIFY(!store.Read("A/B", "x"));
    QVERIFY(store.Write("A/B", "Value", "one"));
    // A line break, a backslash and a final blank would be lost or misread in a file of lines if
    // they were written unescaped.
    QVERIFY(store.Write("Other", "k", "line1\nline2\\ end "));
    // Changes the value written first and adds nothing: the file keeps the first spelling, [A/B]
    // and Value.
    QVERIFY(store.Write("a/b", "VALUE", "two"));
    QVERIFY(store.Write("A/b", "second", ""));
    QCOMPARE(store.Read("a/B", "value").value_or("-"), QString("two"));
    QCOMPARE(store.Read("A/B", "Second").value_or("-"), QString(""));
    QCOMPARE(store.Read("other", "K").value_or("-"), QString("line1\nline2\\ end "));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QCOMPARE(text.count("[A/B]"), 1);
    QCOMPARE(text.count("Value=two"), 1);
    // No temporary left, and no lock file: the folder is what writers lock.
    QCOMPARE(QDir(FDir->filePath("sub")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({"store.ini"}));
  }

  void unwritableStoreKeepsRunning()
  {
    QFile blocker(FDir->filePath("config"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    const TStart s = Start(Inputs());
    QVERIFY(s.Results->CheckDone);
    QCOMPARE(s.Requests.size(), 1);
    QVERIFY(!s.Results->CheckFailed);
    QVERIFY(s.Results->UpdatePending);
    QCOMPARE(s.Results->UpdateSettings->ReadInteger("HowMany", -1), -1);
  }

  // The request of a first start of a version: the fields in order, HowMany 1.
  void requestFields()
  {
    TUpdateSettings store = Store();
    // A version other than the running 1.0, so the 7 stored starts belong to the old one and the
    // count begins again at 1.
    store.WriteString("InstalledVersion", "0.9");
    store.WriteInteger("HowMany", 7);
    const TStart s = Start(Inputs());
    QCOMPARE(s.Requests.size(), 1);
    QCOMPARE(s.Requests[0]["path"].toString(), QString("/200/php/check2.php"));
    // QUrlQuery leaves a plus sign as it is, while the form uses it for a blank. Replacing it
    // first is exact, since a real plus arrives as %2B.
    const QList<std::pair<QString, QString>> items =
        QUrlQuery(s.Requests[0]["body"].toString().replace('+', "%20")).queryItems(QUrl::FullyDecoded);
    const QList<std::pair<QString, QString>> expected{
        {"cmd", "check"},
        {"appname", Title},
        {"version", "1.0"},
        {"os", OsDescription()},
        {"local", LocaleTag()},
        {"guid", "8400a4af-dc43-4c54-a696-cc07bcc4e5ef"},
        {"howmany", "1"},
    };
    QCOMPARE(items, expected);
    QCOMPARE(store.ReadInteger("HowMany", -1), 1);
    QCOMPARE(store.ReadString("InstalledVersion"), QString("1.0"));
  }

  // Six starts on one day: five requests, the popup after the first four;
  // the next day counts again from 1.
  void sixStartsInADay()
  {
    TUpdateSettings store = Store();
    const QDate day(2026, 3, 14);
    QList<int> requests;
    QList<bool> popups;
    // The day's count goes 1 to 5 with the requests. Starts 1 to 4 show the popup, start 5 still
    // asks but stays quiet, and start 6 sends nothing, leaving the count at 5 while HowMany
    // reaches 6.
    for (int i = 0; i < 6; ++i) {
      const TStart s = Start(Inputs(day));
      QVERIFY(s.Results->CheckDone);
      QVERIFY(!s.Results->CheckFailed);
      requests << s.Requests.size();
      popups << s.Results->UpdatePending;
      QCOMPARE(s.Results->DownloadUrl, QString("https://dl.invalid/setup-2.0.exe"));
    }
    QCOMPARE(requests, (QList<int>{1, 1, 1, 1, 1, 0}));
    QCOMPARE(popups, (QList<bool>{true, true, true, true, false, false}));
    QCOMPARE(store.ReadString("LastUpdateCheck"), QString("14.03.2026"));
    QCOMPARE(store.ReadInteger("LastUpdateCheckCount", -1), 5);
    QCOMPARE(store.ReadInteger("HowMany", -1), 6);
    QCOMPARE(store.ReadString("CurrentVersion"), QString("2.0"));
    QCOMPARE(UnscrambleText(store.ReadString("CurrentURL")), QString("https://dl.invalid/setup-2.0.exe"));

    const TStart next = Start(Inputs(day.addDays(1)));
    QCOMPARE(next.Requests.size(), 1);
    QVERIFY(next.Results->UpdatePending);
    QCOMPARE(store.ReadString("LastUpdateCheck"), QString("15.03.2026"));
    QCOMPARE(store.ReadInteger("LastUpdateCheckCount", -1), 1);
  }

  void storedCountOfAnotherDayRestarts()
  {
    TUpdateSettings store = Store();
    store.WriteString("LastUpdateCheck", "13.03.2026");
    // Above the daily five, so a run that ignored the date would send nothing.
    store.WriteInteger("LastUpdateCheckCount", 9);
    const TStart s = Start(Inputs());
    QCOMPARE(s.Requests.size(), 1);
    QCOMPARE(store.ReadInteger("LastUpdateCheckCount", -1), 1);
  }

  // ShowUpdate 0: nothing is sent, the start is still counted, and the
  // stored address is loaded.
  void notificationsOff()
  {
    TUpdateSettings store = Store();
    store.WriteInteger("ShowUpdate", 0);
    store.WriteString("CurrentURL", ScrambleText("https://dl.invalid/old"));
    const TStart s = Start(Inputs());
    QVERIFY(s.Results->CheckDone);
    QCOMPARE(s.Requests.size(), 0);
    QCOMPARE(s.Results->ShowUpdate, 0);
    QVERIFY(!s.Results->UpdatePending);
    QCOMPARE(s.Results->DownloadUrl, QString("https://dl.invalid/old"));
    QCOMPARE(store.ReadInteger("HowMany", -1), 1);
    QCOMPARE(store.ReadString("InstalledVersion"), QString("1.0"));
    QCOMPARE(store.ReadString("LastUpdateCheck"), QString());
  }

  // Failed runs write nothing after the request and show no popup.
  void failedRuns_data()
  {
    QTest::addColumn<QString>("listener");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("requests");
    QTest::newRow("ERROR reply") << "dual" << 200 << QByteArray("ERROR: bad request\n") << 1;
    QTest::newRow("ERROR before valid lines") << "dual" << 200 << "ERROR" + Reply("2.0") << 1;
    QTest::newRow("three lines only") << "dual" << 200 << QByteArray("<version>2.0</version>\n<url>x</url>\nz\n") << 1;
    QTest::newRow("result 2") << "dual" << 200 << Reply("2.0", "2") << 1;
    QTest::newRow("result untagged") << "dual" << 200 << QByteArray("<version>2.0</version>\n\n\n1\n") << 1;
    // The secure attempt takes a 500 as an answer, so the page is judged as a reply and no plain
    // attempt follows.
    QTest::newRow("error page over https") << "dual" << 500 << QByteArray("<html><body>Internal error</body></html>") << 1;
    // The secure attempt is refused before a request is recorded, so two attempts leave one.
    QTest::newRow("both attempts fail") << "plain" << 503 << Reply("2.0") << 1;
    QTest::newRow("empty reply") << "dual" << 200 << QByteArray() << 1;
  }
  void failedRuns()
  {
    QFETCH(QString, listener);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(int, requests);
    TUpdateSettings store = Store();
    store.WriteString("CurrentVersion", "1.5");
    store.WriteString("CurrentURL", ScrambleText("https://dl.invalid/1.5"));
    FServer.SetReply(reply);
    const TStart s = Start(Inputs(QDate(2026, 3, 14), listener, status));
    QCOMPARE(s.Requests.size(), requests);
    QVERIFY(s.Results->CheckDone);
    QVERIFY(s.Results->CheckFailed);
    QVERIFY(!s.Results->UpdatePending);
    QCOMPARE(s.Results->DownloadUrl, QString("https://dl.invalid/1.5"));
    QCOMPARE(store.ReadString("LastUpdateCheck"), QString());
    QCOMPARE(store.ReadString("LastUpdateCheckCount"), QString());
    QCOMPARE(store.ReadString("CurrentVersion"), QString("1.5"));
    QCOMPARE(UnscrambleText(store.ReadString("CurrentURL")), QString("https://dl.invalid/1.5"));
    // The start is counted before the request, so a failure does not take it back.
    QCOMPARE(store.ReadInteger("HowMany", -1), 1);
  }

  // A refused secure attempt followed by a plain answer is a normal run;
  // a machine id that cannot be read is a failed one.
  void fallbackAndMachineIdFailure()
  {
    const TStart plain = Start(Inputs(QDate(2026, 3, 14), "plain"));
    QCOMPARE(plain.Requests.size(), 1);
    QVERIFY(!plain.Results->CheckFailed);
    QVERIFY(plain.Results->UpdatePending);

    QFile id(FDir->filePath("machine-id"));
    QVERIFY(id.open(QIODevice::WriteOnly | QIODevice::Truncate));
    id.write("not an id");
    // Closed by hand: id is still in scope when the next run reads the file.
    id.close();
    const TStart broken = Start(Inputs(QDate(2026, 3, 15)));
    QCOMPARE(broken.Requests.size(), 1);
    // The request goes out with an empty guid, and the good reply does not save the run.
    QVERIFY(broken.Requests[0]["body"].toString().contains("&guid=&"));
    QVERIFY(broken.Results->CheckFailed);
    QVERIFY(!broken.Results->UpdatePending);
  }

  void popupDecision_data()
  {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("popup");
    QTest::addColumn<QString>("announced");
    QTest::newRow("newer") << Reply("1.1") << true << "1.1";
    // The announced version need only differ from the running one, so a lower one pops up too.
    QTest::newRow("lower") << Reply("0.9") << true << "0.9";
    QTest::newRow("three parts") << Reply("1.0.1") << true << "1.0.1";
    QTest::newRow("same as running") << Reply("1.0") << false << "1.0";
    // A version that is not made of numbers and dots gives no popup, but the run succeeds and the
    // text is stored.
    QTest::newRow("with a letter") << Reply("1.1b") << false << "1.1b";
    QTest::newRow("only dots") << Reply("..") << false << "..";
    QTest::newRow("line 1 untagged") << QByteArray("1.1\n<url>u</url>\n\n<result>1</result>") << false << "";
  }
  void popupDecision()
  {
    QFETCH(QByteArray, reply);
    QFETCH(bool, popup);
    QFETCH(QString, announced);
    FServer.SetReply(reply);
    const TStart s = Start(Inputs());
    QVERIFY(!s.Results->CheckFailed);
    QCOMPARE(s.Results->UpdatePending, popup);
    QCOMPARE(s.Results->AnnouncedVersion, announced);
    QCOMPARE(Store().ReadString("CurrentVersion"), announced);
  }

  // The thread runs one check and deletes itself.
  void checkerThreadDeletesItself()
  {
    auto results = std::make_shared<TCheckResults>();
    QPointer<TChecker> checker = new TChecker(Inputs(), results);
    checker->start();
    // The flag is loaded with acquire so that the plain fields below are read after the thread has
    // written them. The wait keeps handling events, which a deferred deletion would need.
    QTRY_VERIFY_WITH_TIMEOUT(results->CheckDone.load(std::memory_order_acquire), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(checker.isNull(), 5000);
    QVERIFY(results->UpdatePending);
    QCOMPARE(results->AnnouncedVersion, QString("2.0"));
  }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "test_updatecheck.moc"
