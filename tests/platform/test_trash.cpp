#include "support/namebytes.h"
#include "platform/trash.h"

#include "platform/fsname.h"
#include "support/ordinaryuser.h"
#include "support/removetree.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::DecodeName;
using platform::RecycleItem;

namespace {

bool Exists(const QByteArray& Path)
{
  struct stat st;
  return ::lstat(Path.constData(), &st) == 0;
}

bool MakeFile(const QByteArray& Path)
{
  const int fd = ::open(Path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

// The home trash lives in a temporary folder: HOME and XDG_DATA_HOME point
// there before GLib first reads them, and the items trashed lie on the same
// mount, so they go to that trash.
class TestTrash : public QObject {
  Q_OBJECT

  QTemporaryDir FTmp;
  QByteArray FItems;  // where the items to trash are made
  QByteArray FTrash;  // the home trash

  // The .trashinfo texts of the trash, by file name.
  QMap<QByteArray, QByteArray> Infos() const
  {
    QMap<QByteArray, QByteArray> out;
    DIR* dir = ::opendir(FTrash + "/info");
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      const int fd = ::open(FTrash + "/info/" + e->d_name, O_RDONLY | O_CLOEXEC);
      char buf[4096];
      const ssize_t n = fd < 0 ? 0 : ::read(fd, buf, sizeof buf);
      if (fd >= 0) ::close(fd);
      out[e->d_name] = QByteArray(buf, n > 0 ? n : 0);
    }
    ::closedir(dir);
    return out;
  }

  // trash-list's lines for the trash (another tool reading the same trash).
  QStringList TrashList() const
  {
    QProcess p;
    p.start(QStringLiteral("trash-list"), {});
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  }

private slots:
  void cleanupTestCase() { RemoveTree(QFile::encodeName(FTmp.path())); }

  void initTestCase()
  {
    QVERIFY(FTmp.isValid());
    const QByteArray root = QFile::encodeName(FTmp.path());
    qputenv("HOME", root);
    qputenv("XDG_DATA_HOME", root + "/data");
    FItems = root + "/items";
    FTrash = root + "/data/Trash";
    QVERIFY(::mkdir(FItems, 0755) == 0);
  }

  // The restore information carries the original bytes, percent-encoded, and
  // trash-list (which decodes them) finds the item under its original path.
  void fileGoesToTheTrash_data()
  {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("plain") << QByteArray("setup.exe") << QByteArray("setup.exe");
    QTest::newRow("space and percent") << QByteArray("my app%.exe") << QByteArray("my%20app%25.exe");
    QTest::newRow("invalid utf-8") << QByteArray("bad\xff.dll") << QByteArray("bad%FF.dll");
    QTest::newRow("utf-8") << QByteArray("\xc3\xa9t\xc3\xa9.sys") << QByteArray("%C3%A9t%C3%A9.sys");
  }
  void fileGoesToTheTrash()
  {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, encoded);
    const QByteArray path = FItems + "/" + name;
    QVERIFY(MakeFile(path));
    const auto before = Infos();

    QVERIFY(RecycleItem(Q(path)));
    QVERIFY(!Exists(path));
    auto after = Infos();
    for (const QByteArray& k : before.keys()) after.remove(k);
    QCOMPARE(after.size(), 1);
    const QByteArray info = after.first();
    QVERIFY2(info.startsWith("[Trash Info]\n"), info.constData());
    QVERIFY2(info.contains("\nPath=" + QByteArray(FItems).replace(' ', "%20") + "/" + encoded + "\n"), info.constData());
    QVERIFY2(QRegularExpression(QStringLiteral("\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n"))
                 .match(QString::fromLatin1(info))
                 .hasMatch(),
             info.constData());

    // trash-list shows a byte that is not UTF-8 as U+FFFD.
    const QString shown = QString::fromUtf8(path);
    const QStringList lines = TrashList();
    QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.endsWith(u' ' + shown); }),
             qPrintable(lines.join(u'\n')));
  }

  // Folders go with their content; a link goes as a link.
  void foldersAndLinks()
  {
    const QByteArray folder = FItems + "/folder";
    QVERIFY(::mkdir(folder, 0755) == 0);
    QVERIFY(MakeFile(folder + "/inner.exe"));
    const QByteArray target = FItems + "/target.exe";
    QVERIFY(MakeFile(target));
    QVERIFY(::symlink(target, FItems + "/link.exe") == 0);

    QVERIFY(RecycleItem(Q(folder)));
    QVERIFY(!Exists(folder));
    QVERIFY(Exists(FTrash + "/files/folder/inner.exe"));
    QVERIFY(RecycleItem(Q(FItems + "/link.exe")));
    QVERIFY(!Exists(FItems + "/link.exe"));
    QVERIFY(Exists(target));
  }

  void refusedOrMissing()
  {
    QVERIFY(!RecycleItem(Q(FItems + "/none.exe")));
    QVERIFY(!RecycleItem(QString()));

    // The trash cannot take a file out of a folder the user may not write.
    const QByteArray locked = FItems + "/locked";
    QVERIFY(::mkdir(locked, 0755) == 0);
    QVERIFY(MakeFile(locked + "/stays.exe"));
    QVERIFY(MakeOpenToAll(QFile::encodeName(FTmp.path())));
    QVERIFY(MakeOpenToAll(FItems));
    QDir().mkpath(QFile::decodeName(FTrash + "/files"));
    QDir().mkpath(QFile::decodeName(FTrash + "/info"));
    for (const QByteArray& d : {FTmp.path().toUtf8() + "/data", FTrash, FTrash + "/files", FTrash + "/info"})
      QVERIFY(MakeOpenToAll(d));
    AsOrdinaryUser([&] { QVERIFY(!RecycleItem(Q(locked + "/stays.exe"))); });
    QVERIFY(Exists(locked + "/stays.exe"));
  }
};

QTEST_GUILESS_MAIN(TestTrash)
#include "test_trash.moc"
