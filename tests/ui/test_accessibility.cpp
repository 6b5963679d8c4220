// The window as a keyboard and screen-reader user meets it. The real program
// runs on a private X server (1280 x 1024) with its own session bus and
// accessibility bus; a11ydrive.py drives it through the accessibility bus, as
// a screen reader does, and presses keys through the accessibility registry.
// Each scenario starts a fresh copy of the program whose settings file names
// a folder with two modules, a.exe and taken.exe.

#include "support/sessionbus.h"
#include "support/xserver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace {

const QByteArray Screen = "1280x1024";

QByteArray ReadAll(const QString& Path)
{
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void WriteAll(const QString& Path, const QByteArray& Bytes)
{
  QFile f(Path);
  QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(Path));
  f.write(Bytes);
}

}  // namespace

class TestAccessibility : public QObject {
  Q_OBJECT

  QTemporaryDir FTmp;
  QProcess FBusLauncher;

  // Waits for Process to end, at most Ms; true when it ended.
  static bool Ended(QProcess& Process, int Ms)
  {
    if (Process.state() == QProcess::NotRunning) return true;
    QSignalSpy finished(&Process, &QProcess::finished);
    return finished.wait(Ms) || Process.state() == QProcess::NotRunning;
  }

private slots:
  void initTestCase()
  {
    QVERIFY(FTmp.isValid());
    // The accessibility bus and its registry, announced on the private session bus.
    FBusLauncher.setProgram(QStringLiteral(DRAVINEL_AT_SPI_BUS_LAUNCHER));
    FBusLauncher.setArguments({QStringLiteral("--launch-immediately")});
    FBusLauncher.start();
    QVERIFY2(FBusLauncher.waitForStarted(), "the accessibility bus launcher did not start");
    QTRY_VERIFY_WITH_TIMEOUT(
        QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value(), 30000);
  }

  void cleanupTestCase()
  {
    FBusLauncher.terminate();
    FBusLauncher.waitForFinished();
  }

  // keyboard: View > Sort By sorts the list and says how; Tab and Shift+Tab
  //   leave the list, Shift+F10 opens its menu,
  //   Enter and the keypad's Enter press the focused button, Ctrl+Q ends the program.
  // names: the controls that take input or the focus have names; the
  //   feedback dialog's two choices are radio buttons the keyboard chooses.
  // rename-fails: renaming a.exe to taken.exe shows the system's reason and
  //   keeps the dialog, the row and both files as they were.
  // fits: at scale 2 the window, its controls and the rename dialog lie
  //   inside the screen.
  // flow: at scale 2, the folder chosen in the folder dialog, the filter
  //   and Enter scan, and the about box's controls, by the keyboard alone.
  void scenario_data()
  {
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("argument");
    QTest::newRow("keyboard") << "1" << "";
    QTest::newRow("names") << "1" << "";
    QTest::newRow("rename-fails") << "1" << QString::fromLocal8Bit(std::strerror(EEXIST));
    QTest::newRow("fits") << "2" << QString::fromLatin1(Screen);
    QTest::newRow("flow") << "2" << "";
  }
  void scenario()
  {
    QFETCH(QString, scale);
    QFETCH(QString, argument);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString root = FTmp.filePath(tag);
    const QString folder = root + QStringLiteral("/modules");
    const QString program = root + QStringLiteral("/program");
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(program) && QDir().mkpath(root + QStringLiteral("/config")));
    WriteAll(folder + QStringLiteral("/a.exe"), "first");
    WriteAll(folder + QStringLiteral("/taken.exe"), "second");
    // A copy of the program keeps its settings file beside it, in this folder.
    QVERIFY(QFile::copy(QStringLiteral(DRAVINEL_PROGRAM), program + QStringLiteral("/dravinel")));
    WriteAll(program + QStringLiteral("/settings.ini"),
             "\xEF\xBB\xBF[Settings]\r\nLastFolder=" + folder.toUtf8() + "\r\n\r\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(program + QStringLiteral("/dravinel"), {});
    QVERIFY2(app.waitForStarted(), "the program did not start");

    QProcess driver;
    driver.setProcessEnvironment(env);
    driver.start(QStringLiteral(DRAVINEL_SYSTEM_PYTHON), {QStringLiteral(DRAVINEL_A11Y_DRIVER), tag, folder, argument});
    const bool driven = Ended(driver, 200000);
    if (!driven) driver.kill();
    const QByteArray report = driver.readAllStandardError();
    const bool endsItself = tag == QLatin1String("keyboard");
    const bool ended = endsItself && Ended(app, 30000);
    if (app.state() != QProcess::NotRunning) {
      app.kill();
      app.waitForFinished();
    }
    QVERIFY2(driven, "the scenario did not finish");
    QVERIFY2(driver.exitStatus() == QProcess::NormalExit && driver.exitCode() == 0, report.constData());
    if (endsItself) {
      QVERIFY2(ended, "Ctrl+Q did not end the program");
      QCOMPARE(app.exitStatus(), QProcess::NormalExit);
      QCOMPARE(app.exitCode(), 0);
    }
    // Nothing was renamed or replaced.
    QCOMPARE(ReadAll(folder + QStringLiteral("/a.exe")), QByteArray("first"));
    QCOMPARE(ReadAll(folder + QStringLiteral("/taken.exe")), QByteArray("second"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
  }
};

int main(int argc, char** argv)
{
  TPrivateXServer x;
  if (!x.Start(Screen + "x24")) {
    fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  TPrivateSessionBus bus;
  if (!bus.Start()) {
    fprintf(stderr, "the session bus did not start\n");
    return 1;
  }
  QCoreApplication app(argc, argv);
  TestAccessibility tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}

#include "test_accessibility.moc"
