// Where the settings file lives and what is never done to it: written through
// a link, waited on as a FIFO, or put in a program folder under /usr.

#include "ui/appcontext.h"
#include "common/inifile.h"
#include "platform/error.h"
#include "ui/appsettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& Path)
{
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

void Name(TAppContext& Ctx)
{
  Ctx.AppCompany = QStringLiteral("Company");
  Ctx.AppName = QStringLiteral("Dravinel");
}

}  // namespace

class TestAppSettings : public QObject {
  Q_OBJECT

private slots:
  // A settings file that is a link to a file of the user: read, kept in
  // memory, said so, and neither the link nor its target is ever written.
  void linkIsReadAndNeverWritten()
  {
    QTemporaryDir dir;
    const QByteArray own("\xEF\xBB\xBF[Settings]\r\nFileMask=*.abc\r\n\r\n");
    {
      QFile f(dir.filePath("own.ini"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(own);
    }
    QCOMPARE(::symlink("own.ini", QFile::encodeName(dir.filePath("settings.ini")).constData()), 0);
    qputenv("DRAVINEL_SETTINGS_DIR", QFile::encodeName(dir.path()));
    TAppContext ctx;
    Name(ctx);
    OpenSettingsFile(ctx);
    QVERIFY(!ctx.SettingsInMemory.isEmpty());
    QCOMPARE(ReadStartupSettings(ctx).FileMask, QString("*.abc"));
    WriteSetting(ctx, SettingKey::FileMask, QStringLiteral("*.xyz"));
    QCOMPARE(ReadStartupSettings(ctx).FileMask, QString("*.xyz"));
    RemoveSettingsFile(ctx);
    QCOMPARE(ReadAll(dir.filePath("own.ini")), own);
    QCOMPARE(QFile::symLinkTarget(dir.filePath("settings.ini")), dir.filePath("own.ini"));

    // The file's own writer refuses a link too.
    TIniFile ini(dir.filePath("settings.ini"));
    ini.WriteString("Settings", "FileMask", "*");
    QVERIFY_THROWS_EXCEPTION(EOSError, ini.UpdateFile());
    QCOMPARE(ReadAll(dir.filePath("own.ini")), own);
    qunsetenv("DRAVINEL_SETTINGS_DIR");
  }

  // A FIFO in the file's place: opened at once (in a child, which would
  // otherwise wait for good), left in place, settings in memory.
  void fifoIsNotWaitedOn()
  {
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("settings.ini"));
    QCOMPARE(::mkfifo(fifo, 0644), 0);
    qputenv("DRAVINEL_SETTINGS_DIR", QFile::encodeName(dir.path()));
    const pid_t child = ::fork();
    if (child == 0) {
      TAppContext ctx;
      Name(ctx);
      OpenSettingsFile(ctx);
      WriteSetting(ctx, SettingKey::ShowIcons, OnOff(false));
      ::_exit(ctx.SettingsInMemory.isEmpty() ? 1 : 0);
    }
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 1000 && done == 0; ++i) {  // ten seconds at most
      done = ::waitpid(child, &status, WNOHANG);
      if (done == 0) QTest::qSleep(10);
    }
    if (done == 0) ::kill(child, SIGKILL), ::waitpid(child, &status, 0);
    qunsetenv("DRAVINEL_SETTINGS_DIR");
    QVERIFY2(done != 0, "opening the settings waited on the FIFO");
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    struct stat st;
    QCOMPARE(::lstat(fifo, &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
  }

  // A program folder under /usr is never written, even by the superuser
  // (who may): the settings go to the per-user place.
  void noSettingsUnderUsr()
  {
    QVERIFY(IsSystemProgramFolder("/usr/bin"));
    QVERIFY(IsSystemProgramFolder("/usr"));
    QVERIFY(!IsSystemProgramFolder("/usrlocal/bin"));
    QVERIFY(!IsSystemProgramFolder("/opt/dravinel"));
    qputenv("DRAVINEL_SETTINGS_DIR", "/usr/bin");
    TAppContext ctx;
    Name(ctx);
    OpenSettingsFile(ctx);
    qunsetenv("DRAVINEL_SETTINGS_DIR");
    QVERIFY2(!ctx.SettingsDir.startsWith("/usr/"), qPrintable(ctx.SettingsDir));
    QVERIFY(ctx.SettingsDir.endsWith("/Company/Dravinel/"));
  }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "test_appsettings.moc"
