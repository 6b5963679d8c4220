/*
 * Drives the settings store through real files: the constructor loads what is on disk, ReadString
 * and WriteString work by section and key, and UpdateFile writes the result back. Each test has
 * its own temporary folder, and written files are compared byte for byte, so the mark at the
 * start, the line ends and the blank line after a section all count.
 */
#include "filesizelimit.h"
#include "platform/error.h"
#include "ui/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestIniFile : public QObject {
  Q_OBJECT

  static QByteArray ReadAll(const QString& path)
  {
    QFile f(path);
    // A file that can't be opened reads as empty, so a comparison with expected text fails instead
    // of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static void WriteAll(const QString& path, const QByteArray& bytes)
  {
    QFile f(path);
    // A failure here returns from this helper alone; the calling test runs on, already marked as
    // failed.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

private slots:
  void writesBomCrLfInFirstWrittenOrder()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    TIniFile ini(path);
    ini.WriteString("Settings", "FileMask", "*.exe;*.dll");
    ini.WriteString("Settings", "ShowIcons", "OFF");
    ini.WriteString("settings", "filemask", "*.sys");  // same key, other case: replaced in place
    ini.UpdateFile();
    // FileMask keeps its first spelling and place although "filemask" was written last.
    QCOMPARE(ReadAll(path), QByteArray("\xEF\xBB\xBF[Settings]\r\nFileMask=*.sys\r\nShowIcons=OFF\r\n\r\n"));
  }

  void readsNamesWithoutRegardToCase()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    WriteAll(path, "\xEF\xBB\xBF[SETTINGS]\r\nlastfolder=/tmp/\xC3\xA4 x\r\nShowIcons=off\r\n\r\n");
    TIniFile ini(path);
    QCOMPARE(ini.ReadString("Settings", "LastFolder", "-"), QString::fromUtf8("/tmp/\xC3\xA4 x"));
    QCOMPARE(ini.ReadString("Settings", "ShowIcons", "-"), QString("off"));  // values kept exactly
    QCOMPARE(ini.ReadString("Settings", "Missing", "dflt"), QString("dflt"));
    QCOMPARE(ini.ReadString("Other", "ShowIcons", "dflt"), QString("dflt"));

    // Rewriting keeps the stored names and adds new keys at the end.
    ini.WriteString("Settings", "ShowIcons", "ON");
    ini.WriteString("Settings", "FileMask", "*");
    ini.UpdateFile();
    QCOMPARE(ReadAll(path),
             QByteArray("\xEF\xBB\xBF[SETTINGS]\r\nlastfolder=/tmp/\xC3\xA4 x\r\nShowIcons=ON\r\nFileMask=*\r\n\r\n"));
  }

  void missingFileIsEmpty()
  {
    QTemporaryDir dir;
    TIniFile ini(dir.filePath("none.ini"));
    QCOMPARE(ini.ReadString("Settings", "FileMask", "d"), QString("d"));
    // Neither loading nor reading may create the file.
    QVERIFY(!QFile::exists(dir.filePath("none.ini")));
  }

  void undecodableFileThrows()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    // The byte FF never occurs in valid UTF-8.
    WriteAll(path, "[Settings]\r\nFileMask=\xFF\xFE\r\n");
    // Braces are needed: with parentheses the statement would declare a variable named path.
    QVERIFY_THROWS_EXCEPTION(EError, TIniFile{path});
  }

  void writeFailureThrows()
  {
    QTemporaryDir dir;
    TIniFile ini(dir.filePath("no/such/folder/settings.ini"));
    ini.WriteString("Settings", "FileMask", "*");
    QVERIFY_THROWS_EXCEPTION(EOSError, ini.UpdateFile());
  }

  // A write that comes back short (a full disk) is an error, and the old file stays whole.
  void shortWriteKeepsTheOldFile()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    const QByteArray old("\xEF\xBB\xBF[Settings]\r\nFileMask=*.exe\r\n\r\n");
    WriteAll(path, old);
    TIniFile ini(path);
    ini.WriteString("Settings", "LastFolder", "/a/folder/with/a/long/name");
    {
      TFileSizeLimit limit;
      // Without a working limit the write could succeed and the test would prove nothing.
      QVERIFY(limit.Active());
      QVERIFY_THROWS_EXCEPTION(EOSError, ini.UpdateFile());
    }
    QCOMPARE(ReadAll(path), old);
  }
};

// No widgets are used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestIniFile)
#include "test_inifile.moc"
