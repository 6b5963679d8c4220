/*
 * Checks reading and writing of INI files in two forms: the settings file, which is the default,
 * and the user store. An object loads its file when constructed, WriteString changes it in memory,
 * and UpdateFile writes everything back, so most tests compare the complete bytes on disk. Parse
 * and Bytes do the same work without a file.
 */
#include "common/inifile.h"
#include "platform/error.h"
#include "support/filesizelimit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestIniFile : public QObject {
  Q_OBJECT

  const QString Missing = QStringLiteral("(missing)");

  // A file that cannot be opened gives the same empty array as an empty one, so callers compare
  // with content that is not empty.
  static QByteArray ReadAll(const QString& path)
  {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // QVERIFY returns from this helper only: a failed open marks the test as failed, but the caller
  // goes on. The file is flushed and closed when f goes out of scope.
  static void WriteAll(const QString& path, const QByteArray& bytes)
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

private slots:
  // Hand-edited files: blanks around names (and the settings file's values)
  // do not count, ";" starts a comment, never a key.
  void reads_data()
  {
    QTest::addColumn<bool>("store");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");  // Missing: no such key

    QTest::newRow("blanks around =") << false << QByteArray("[Settings]\r\nFilterCaseSensitive = ON\r\n")
                                     << "Settings" << "FilterCaseSensitive" << "ON";
    // Section and key are asked for in other case than the file has, so this row covers trimming
    // and case together.
    QTest::newRow("tabs, blanks, LF") << false << QByteArray("  [ Settings ]  \n\tFileMask\t=\t*.exe; *.dll \t\n")
                                      << "settings" << "filemask" << "*.exe; *.dll";
    // The first "=" splits the line. Later ones belong to the value, and only the blanks at its
    // ends are dropped.
    QTest::newRow("inner = and blanks") << false << QByteArray("[S]\r\nk =  a = b  c \r\n") << "S" << "k" << "a = b  c";
    // A key without a value is found with an empty text, which is not the same as a missing key.
    QTest::newRow("empty value") << false << QByteArray("[S]\r\nk =  \r\n") << "S" << "k" << "";
    QTest::newRow("comment is no key") << false << QByteArray("[Settings]\r\n;FileMask=*.dll\r\n") << "Settings"
                                       << ";FileMask" << Missing;
    QTest::newRow("indented comment") << false << QByteArray("[Settings]\r\n  ; FileMask=*.dll\r\nFileMask=*.exe")
                                      << "Settings" << "FileMask" << "*.exe";
    QTest::newRow("comment keeps the section") << false << QByteArray("[S]\r\n;[T]\r\nk=v\r\n") << "S" << "k" << "v";
    QTest::newRow("key before any section") << false << QByteArray("k=v\r\n[S]\r\n") << "S" << "k" << Missing;
    QTest::newRow("no key") << false << QByteArray("[S]\r\n  =v\r\n") << "S" << "" << Missing;
    // "[ s ]" continues section S after T, so K = 2 replaces k=1.
    QTest::newRow("repeated key: last value") << false << QByteArray("[S]\nk=1\n[T]\n[ s ]\nK = 2\n") << "S" << "k" << "2";
    // The store trims names but keeps the value from right after "=", hence the blank in " 0".
    QTest::newRow("store: blanks around names") << true << QByteArray("[ A/B ]\n  ShowUpdate = 0\n") << "a/b"
                                                << "showupdate" << " 0";
    // The file holds the escapes \n and \\, which become a line break and one backslash. The blank
    // and tab at the end stay, and the CR goes with the line end.
    QTest::newRow("store: value exactly") << true << QByteArray("[S]\r\nk= two\\nlines\\\\ \t\r\n") << "S" << "k"
                                          << " two\nlines\\ \t";
    QTest::newRow("store: comment") << true << QByteArray("[S]\n; k=v\n") << "S" << "; k" << Missing;
    QTest::newRow("store: byte-order mark") << true << QByteArray("\xEF\xBB\xBF[S]\nk=v\n") << "S" << "k" << "v";
    // In the store a bad byte becomes U+FFFD and the rest is kept; the settings file throws
    // instead, see undecodableFileThrows.
    QTest::newRow("store: not UTF-8") << true << QByteArray("[S]\nk=a\xFF\n") << "S" << "k" << QString::fromUtf8("a\xEF\xBF\xBD");
  }

  void reads()
  {
    QFETCH(bool, store);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.ini");
    WriteAll(path, bytes);
    const TIniFile ini(path, store ? TIniFormat::UserStore() : TIniFormat::SettingsFile());
    // Find gives an optional, so Missing stands for no key and cannot be confused with an empty
    // value.
    QCOMPARE(ini.Find(section, key).value_or(Missing), value);
  }

  // A hand-edited line is written back in the program's own form.
  void handEditedLinesAreWrittenInOwnForm()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    WriteAll(path, "\xEF\xBB\xBF; mine\r\n[Settings]\r\nFileMask = *.exe\r\n;ShowIcons=OFF\r\n");
    TIniFile ini(path);
    ini.WriteString("Settings", "ShowIcons", "ON");
    ini.UpdateFile();
    // Comment lines are not kept on writing. The commented ShowIcons was never a key, so the new
    // one is added after FileMask, whose blanks around "=" are gone.
    QCOMPARE(ReadAll(path), QByteArray("\xEF\xBB\xBF[Settings]\r\nFileMask=*.exe\r\nShowIcons=ON\r\n\r\n"));
  }

  // The store's form: no byte-order mark, LF, backslashes and line breaks
  // escaped; every value reads back as written.
  void storeWritesLfAndEscapes()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("userstore.ini");
    {
      TIniFile store(path, TIniFormat::UserStore());
      store.WriteString("A/B", "Value", "one");
      store.WriteString("Other", "k", " line1\nline2\r\\ end ");
      // Names match without regard to case, so this replaces "one" in place; the spelling and
      // position of the first write stay.
      store.WriteString("a/b", "VALUE", "two");
      store.UpdateFile();
    }
    // A blank line ends each section, the last one too.
    QCOMPARE(ReadAll(path), QByteArray("[A/B]\nValue=two\n\n[Other]\nk= line1\\nline2\\r\\\\ end \n\n"));
    const TIniFile again(path, TIniFormat::UserStore());
    QCOMPARE(again.Find("other", "K").value_or("-"), QString(" line1\nline2\r\\ end "));
    QCOMPARE(again.Find("A/B", "value").value_or("-"), QString("two"));
  }

  // A key line that starts with "[" and ends with "]" once its blanks are
  // dropped would read back as a section: the store writes it so it stays a
  // key line, and the next read gives the same store.
  void storeKeyLineNeverReadsBackAsSection()
  {
    TIniFile store(QString(), TIniFormat::UserStore());
    // In the first line the backslash before the blank is an escape and drops out, leaving "b]
    // \t". In the second it ends the line with nothing to escape and stands for itself.
    store.Parse("[S]\n[a=b]\\ \t\n[c=d]\\\n");
    QCOMPARE(store.Find("S", "[a").value_or("-"), QString("b] \t"));
    const QByteArray written = store.Bytes();
    // The first value ends with "]" before its blanks, so the backslash is put back to keep the
    // line from ending like a section. The second ends with a backslash, which is doubled as usual
    // and already prevents that.
    QCOMPARE(written, QByteArray("[S]\n[a=b]\\ \t\n[c=d]\\\\\n\n"));
    TIniFile again(QString(), TIniFormat::UserStore());
    again.Parse(written);
    QCOMPARE(again.Bytes(), written);
    QCOMPARE(again.Find("s", "[A").value_or("-"), QString("b] \t"));
  }

  void writesBomCrLfInFirstWrittenOrder()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    TIniFile ini(path);
    ini.WriteString("Settings", "FileMask", "*.exe;*.dll");
    ini.WriteString("Settings", "ShowIcons", "OFF");
    ini.WriteString("settings", "filemask", "*.sys");  // same key, other case: replaced in place
    ini.UpdateFile();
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

  // A missing file is no error, and neither loading nor reading creates it.
  void missingFileIsEmpty()
  {
    QTemporaryDir dir;
    TIniFile ini(dir.filePath("none.ini"));
    QCOMPARE(ini.ReadString("Settings", "FileMask", "d"), QString("d"));
    QVERIFY(!QFile::exists(dir.filePath("none.ini")));
  }

  void undecodableFileThrows()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    WriteAll(path, "[Settings]\r\nFileMask=\xFF\xFE\r\n");
    // The braces are needed: TIniFile(path) as a statement would declare a new variable named path
    // instead of loading the file.
    QVERIFY_THROWS_EXCEPTION(EError, TIniFile{path});
  }

  void writeFailureThrows()
  {
    QTemporaryDir dir;
    // Loading from a folder that does not exist works like any missing file; the error comes only
    // from UpdateFile, which does not create the folders.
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
    // The old content is loaded before the limit is set, so only the update runs under it.
    TIniFile ini(path);
    ini.WriteString("Settings", "LastFolder", "/a/folder/with/a/long/name");
    {
      TFileSizeLimit limit;
      // Without a working limit the write would succeed, so this shows the real cause instead of a
      // missing exception.
      QVERIFY(limit.Active());
      QVERIFY_THROWS_EXCEPTION(EOSError, ini.UpdateFile());
    }
    QCOMPARE(ReadAll(path), old);
  }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "test_inifile.moc"
