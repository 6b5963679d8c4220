/*
 * Tests deleting files, deleting folder trees and moving files against real entries in a temporary
 * folder. Each test row works in a root folder of its own, which init makes before the row starts.
 * Names are built as bytes, and results are checked with direct system calls, so a mistake in the
 * code under test cannot hide itself. Permission checks run as an ordinary user, since the
 * superuser may write to read-only files; the mount tests need the superuser and are skipped
 * without it.
 */
#include "support/namebytes.h"
#include "scan/fileops.h"

#include "platform/error.h"
#include "platform/fsname.h"
#include "support/ordinaryuser.h"
#include "support/removetree.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::DecodeName;

namespace {

// Looks at the entry itself and does not follow links. With stat, a dangling link would count as
// gone while it is still in the folder.
bool Exists(const QByteArray& Path)
{
  struct stat st;
  return ::lstat(Path.constData(), &st) == 0;
}

// A failed check in here returns from this helper only: the test is marked as failed, but its next
// lines still run.
void MakeFile(const QByteArray& Path, const QByteArray& Content = "x", mode_t Mode = 0644)
{
  // A new file can be written through this descriptor even when Mode is 0444, because the mode
  // counts only for later opens.
  const int fd = ::open(Path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, Mode);
  QVERIFY2(fd >= 0, Path.constData());
  QCOMPARE(::write(fd, Content.constData(), size_t(Content.size())), ssize_t(Content.size()));
  QCOMPARE(::fchmod(fd, Mode), 0);  // past the umask
  ::close(fd);
}

// True when MoveFile moved. A failure without the system's reason counts as
// a move, so that the test expecting the failure fails.
bool Moves(const QString& From, const QString& To)
{
  try {
    MoveFile(From, To);
    return true;
  } catch (const EOSError& e) {
    return e.ErrorCode() == 0 || e.Message().isEmpty();
  }
}

// A file that is missing or cannot be read gives an empty result, so comparing with a non-empty
// text also proves that the file is still there.
QByteArray Content(const QByteArray& Path)
{
  QByteArray out;
  const int fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[256];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, n);
  ::close(fd);
  return out;
}

// A mount on Target (a bind mount of Source, or an empty tmpfs when Source is
// empty), undone when it goes out of scope, whatever failed in between.
class TMount {
public:
  // Does not throw. The caller must look at error() before relying on the mount.
  TMount(const QByteArray& Source, const QByteArray& Target) : FTarget(Target)
  {
    const int r = Source.isEmpty() ? ::mount("tmpfs", Target.constData(), "tmpfs", 0, "size=1m")
                                   : ::mount(Source.constData(), Target.constData(), nullptr, MS_BIND, nullptr);
    FError = r == 0 ? 0 : errno;
  }
  ~TMount()
  {
    // Only a mount that was made is undone. MNT_DETACH takes it out of the tree at once, even if
    // something still uses it, so the final clean-up does not run into it.
    if (FError == 0) ::umount2(FTarget.constData(), MNT_DETACH);
  }
  // A copy would unmount the same target a second time.
  TMount(const TMount&) = delete;
  TMount& operator=(const TMount&) = delete;
  int error() const { return FError; }

private:
  QByteArray FTarget;
  int FError;
};

// Gives this process mounts of its own, so that no mount of the test is seen
// outside it or outlives it. Empty when done, else why it cannot be done.
QByteArray PrivateMounts()
{
  if (::geteuid() != 0) return "mounting needs the superuser";
  // The order matters: after unshare the change to private touches only our copy of the mounts.
  // Without MS_PRIVATE, mounts made here could still spread back to the namespace the copy came
  // from. errno belongs to whichever call failed, as the second is not tried after a failure of
  // the first.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return QByteArray("no mount namespace of our own: ") + std::strerror(errno);
  return QByteArray();
}

}  // namespace

class TestFileOps : public QObject {
  Q_OBJECT

  QTemporaryDir FTmp;
  // The folder of the current row, set by init. Kept as bytes, so names that are not valid UTF-8
  // can be added to it as they are.
  QByteArray FRoot;

private slots:
  void cleanupTestCase() { RemoveTree(QFile::encodeName(FTmp.path())); }

  void init()
  {
    // Gives for example "moveFile-onto itself"; a test without rows has no tag, and its name ends
    // in the dash. Tags become part of a folder name, so they must not contain a slash.
    FRoot = QFile::encodeName(FTmp.path()) + "/" + QByteArray(QTest::currentTestFunction()) + "-" +
            QByteArray(QTest::currentDataTag());
    // Fails when the folder exists, so two rows of one test must not share a tag.
    QVERIFY(::mkdir(FRoot.constData(), 0755) == 0);
  }

  void entryKinds()
  {
    MakeFile(FRoot + "/file");
    QVERIFY(::mkdir(FRoot + "/dir", 0755) == 0);
    QVERIFY(::symlink("dir", FRoot + "/dirlink") == 0);
    QVERIFY(::symlink("missing", FRoot + "/dangling") == 0);

    QVERIFY(IsFolderEntry(Q(FRoot + "/dir")));
    QVERIFY(!IsFileEntry(Q(FRoot + "/dir")));
    QVERIFY(IsFileEntry(Q(FRoot + "/file")));
    // Links are what they are, not what they point to.
    QVERIFY(!IsFolderEntry(Q(FRoot + "/dirlink")));
    QVERIFY(IsFileEntry(Q(FRoot + "/dirlink")));
    QVERIFY(IsFileEntry(Q(FRoot + "/dangling")));
    QVERIFY(!IsFileEntry(Q(FRoot + "/none")));
    QVERIFY(!IsFolderEntry(Q(FRoot + "/none")));
    // An empty name is answered with no, not with an error.
    QVERIFY(!IsFileEntry(QString()));
  }

  // A link row is removed as a link; what it points to stays.
  void deleteFileRemovesLinksAsLinks()
  {
    MakeFile(FRoot + "/target", "keep");
    QVERIFY(::mkdir(FRoot + "/dir", 0755) == 0);
    MakeFile(FRoot + "/dir/inside", "keep");
    QVERIFY(::symlink("target", FRoot + "/filelink") == 0);
    QVERIFY(::symlink("dir", FRoot + "/dirlink") == 0);
    QVERIFY(::symlink("gone", FRoot + "/dangling") == 0);

    for (const char* link : {"/filelink", "/dirlink", "/dangling"}) {
      QVERIFY2(DeleteFile(Q(FRoot + link)), link);
      QVERIFY2(!Exists(FRoot + link), link);
    }
    // Had a link been followed, the target or the file inside the folder would be gone.
    QCOMPARE(Content(FRoot + "/target"), QByteArray("keep"));
    QCOMPARE(Content(FRoot + "/dir/inside"), QByteArray("keep"));
    QVERIFY(!DeleteFile(Q(FRoot + "/dir")));  // a folder is no file
    QVERIFY(Exists(FRoot + "/dir"));
    QVERIFY(!DeleteFile(Q(FRoot + "/none")));
  }

  void deleteFileNamesReachTheDiskUnchanged_data()
  {
    QTest::addColumn<QByteArray>("name");
    // The bytes 0xFF and 0xFE never occur in UTF-8, so a plain conversion to QString and back
    // would lose them and miss the file.
    QTest::newRow("invalid utf-8") << QByteArray("bad\xff\xfe.exe");
    QTest::newRow("spaces and quotes") << QByteArray(" a \"b\" 'c'.exe");
    QTest::newRow("leading dash") << QByteArray("-rf");
    QTest::newRow("newline") << QByteArray("two\nlines.dll");
    QTest::newRow("wildcards") << QByteArray("*?[a].sys");
  }
  void deleteFileNamesReachTheDiskUnchanged()
  {
    QFETCH(QByteArray, name);
    MakeFile(FRoot + "/" + name);
    MakeFile(FRoot + "/other");  // a wildcard or shell would reach this one
    QVERIFY(DeleteFile(Q(FRoot + "/" + name)));
    QVERIFY(!Exists(FRoot + "/" + name));
    QVERIFY(Exists(FRoot + "/other"));
  }

  // A file the user may not write stays, as a read-only file does.
  void deleteFileRefusesAFileTheUserMayNotWrite()
  {
    // Removing a name needs write permission on its folder, not on the file. The folders are
    // opened up so that the system itself would allow both removals, and the refusal must come
    // from DeleteFile.
    QVERIFY(MakeOpenToAll(QFile::encodeName(FTmp.path())));
    QVERIFY(MakeOpenToAll(FRoot));
    MakeFile(FRoot + "/readonly.exe", "stay", 0444);
    MakeFile(FRoot + "/writable.exe", "go", 0666);
    // A failed QVERIFY leaves only the lambda, so the state of both files is checked again
    // afterwards.
    AsOrdinaryUser([&] {
      QVERIFY(!DeleteFile(Q(FRoot + "/readonly.exe")));
      QVERIFY(DeleteFile(Q(FRoot + "/writable.exe")));
    });
    QCOMPARE(Content(FRoot + "/readonly.exe"), QByteArray("stay"));
    QVERIFY(!Exists(FRoot + "/writable.exe"));
  }

  // Links inside the tree are removed as links: nothing outside the tree is touched.
  void deleteFolderTree()
  {
    const QByteArray outside = FRoot + "/outside";
    QVERIFY(::mkdir(outside, 0755) == 0);
    MakeFile(outside + "/precious.exe", "keep");
    const QByteArray tree = FRoot + "/tree";
    QVERIFY(::mkdir(tree, 0755) == 0);
    QVERIFY(::mkdir(tree + "/sub", 0755) == 0);
    QVERIFY(::mkdir(tree + "/sub/deeper\xff", 0755) == 0);
    MakeFile(tree + "/.hidden");
    MakeFile(tree + "/sub/a.exe");
    MakeFile(tree + "/sub/deeper\xff/b\x80.dll");
    // Opening a pipe for reading waits for a writer, and none comes here: a deletion that opened
    // its entries this way would hang.
    QVERIFY(::mkfifo(tree + "/pipe.exe", 0644) == 0);
    // An absolute link out of the tree: going through it would delete precious.exe, which is
    // checked at the end.
    QVERIFY(::symlink(outside, tree + "/dirlink") == 0);
    QVERIFY(::symlink(outside + "/precious.exe", tree + "/sub/filelink") == 0);
    QVERIFY(::symlink("nowhere", tree + "/dangling") == 0);

    QVERIFY(DeleteFolderTree(Q(tree)));
    QVERIFY(!Exists(tree));
    QCOMPARE(Content(outside + "/precious.exe"), QByteArray("keep"));
  }

  void deleteFolderTreeKeepsWhatHoldsAReadOnlyFile()
  {
    QVERIFY(MakeOpenToAll(QFile::encodeName(FTmp.path())));
    QVERIFY(MakeOpenToAll(FRoot));
    const QByteArray tree = FRoot + "/tree";
    // Parents stand before their children, as mkdir makes one level only.
    for (const QByteArray& dir : {tree, tree + "/keep", tree + "/keep/inner", tree + "/empty"}) {
      QVERIFY(::mkdir(dir, 0777) == 0);
      QVERIFY(MakeOpenToAll(dir));  // past the umask
    }
    MakeFile(tree + "/keep/inner/readonly.exe", "stay", 0444);
    MakeFile(tree + "/keep/writable.exe", "go", 0666);
    MakeFile(tree + "/top.exe", "go", 0666);

    // One file that must stay does not stop the rest. The result is false, yet the writable files
    // and the empty folder go; keep and inner remain because they are not empty.
    AsOrdinaryUser([&] { QVERIFY(!DeleteFolderTree(Q(tree))); });
    QCOMPARE(Content(tree + "/keep/inner/readonly.exe"), QByteArray("stay"));
    QVERIFY(!Exists(tree + "/keep/writable.exe"));
    QVERIFY(!Exists(tree + "/top.exe"));
    QVERIFY(!Exists(tree + "/empty"));
  }

  // A file system mounted inside the tree is never entered: the mount point
  // and the folders leading to it stay, the rest goes, and the tree counts as
  // not deleted.
  void deleteFolderTreeStopsAtMountPoints_data()
  {
    QTest::addColumn<QByteArray>("mountAt");  // inside the tree
    QTest::addColumn<bool>("bind");           // a bind mount of "outside", else a tmpfs
    // A bind mount from the same file system shows the same device number as its surroundings, so
    // comparing device numbers alone would not notice it.
    QTest::newRow("bind mount deep inside") << QByteArray("sub/deeper/mnt") << true;
    QTest::newRow("bind mount at the top") << QByteArray("mnt") << true;
    QTest::newRow("other file system inside") << QByteArray("sub/deeper/mnt") << false;
    // An empty path puts the mount on the tree folder itself.
    QTest::newRow("the folder itself") << QByteArray() << true;
  }
  void deleteFolderTreeStopsAtMountPoints()
  {
    QFETCH(QByteArray, mountAt);
    QFETCH(bool, bind);
    if (const QByteArray why = PrivateMounts(); !why.isEmpty())
      QSKIP(("mount points are not tested: " + why).constData());

    const QByteArray outside = FRoot + "/outside";
    QVERIFY(::mkdir(outside, 0755) == 0);
    MakeFile(outside + "/precious.exe", "keep");
    const QByteArray tree = FRoot + "/tree";
    // Both possible mount points are made in each row; the one left unused is a plain empty folder
    // and has to be deleted.
    for (const QByteArray& dir : {tree, tree + "/sub", tree + "/sub/deeper", tree + "/sub/deeper/mnt",
                                  tree + "/mnt", tree + "/other"})
      QVERIFY(::mkdir(dir, 0755) == 0);
    MakeFile(tree + "/a.exe");
    MakeFile(tree + "/sub/b.exe");
    MakeFile(tree + "/sub/deeper/c.exe");
    MakeFile(tree + "/other/d.exe");

    const QByteArray point = mountAt.isEmpty() ? tree : tree + "/" + mountAt;
    // Declared here so that any return below, also from a failed check, undoes the mount before
    // cleanupTestCase removes the folders.
    const TMount mount(bind ? outside : QByteArray(), point);
    if (mount.error() != 0) QSKIP(QByteArray("cannot mount: ").append(std::strerror(mount.error())).constData());
    // The new tmpfs is empty, so its file can only be made after mounting. With a bind mount, the
    // file of outside already shows at this place.
    if (!bind) MakeFile(point + "/precious.exe", "keep");

    QVERIFY(!DeleteFolderTree(Q(tree)));
    QCOMPARE(Content(point + "/precious.exe"), QByteArray("keep"));
    if (bind) QCOMPARE(Content(outside + "/precious.exe"), QByteArray("keep"));
    // The files made above now lie hidden under the mount, so the checks below would look into
    // outside instead.
    if (mountAt.isEmpty()) return;  // nothing of the tree was reached

    // Cuts off one name at a time: for sub/deeper/mnt it checks mnt, deeper, sub and the tree, and
    // stops at FRoot.
    for (QByteArray at = point; at != FRoot; at.truncate(at.lastIndexOf('/')))
      QVERIFY2(Exists(at), at.constData());
    for (const char* gone : {"/a.exe", "/sub/b.exe", "/sub/deeper/c.exe", "/other"})
      QVERIFY2(!Exists(tree + gone), gone);
    if (mountAt != "mnt") QVERIFY(!Exists(tree + "/mnt"));
  }

  void deleteFolderTreeRefusesALinkOrNothing()
  {
    const QByteArray outside = FRoot + "/outside";
    QVERIFY(::mkdir(outside, 0755) == 0);
    MakeFile(outside + "/precious.exe", "keep");
    QVERIFY(::symlink(outside, FRoot + "/link") == 0);

    // The link is neither followed nor removed; the call just reports false.
    QVERIFY(!DeleteFolderTree(Q(FRoot + "/link")));
    QVERIFY(Exists(FRoot + "/link"));
    QCOMPARE(Content(outside + "/precious.exe"), QByteArray("keep"));
    QVERIFY(!DeleteFolderTree(Q(FRoot + "/none")));
    QVERIFY(!DeleteFolderTree(Q(outside + "/precious.exe")));
    QVERIFY(Exists(outside + "/precious.exe"));
  }

  void moveFile_data()
  {
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<bool>("moved");
    QTest::newRow("same folder") << QByteArray("a.exe") << QByteArray("b.dll") << true;
    QTest::newRow("into a subfolder") << QByteArray("a.exe") << QByteArray("sub/x.exe") << true;
    // A plain rename would silently replace taken.exe.
    QTest::newRow("onto an existing file") << QByteArray("a.exe") << QByteArray("taken.exe") << false;
    QTest::newRow("onto an existing folder") << QByteArray("a.exe") << QByteArray("sub") << false;
    QTest::newRow("into a missing folder") << QByteArray("a.exe") << QByteArray("nosub/x.exe") << false;
    // A plain rename onto the same name reports success, but here the target exists and the move
    // must fail.
    QTest::newRow("onto itself") << QByteArray("a.exe") << QByteArray("a.exe") << false;
    QTest::newRow("from invalid utf-8") << QByteArray("bad\xff.exe") << QByteArray("good.exe") << true;
    QTest::newRow("to invalid utf-8") << QByteArray("a.exe") << QByteArray("\xe9t\xe9.exe") << true;
    QTest::newRow("vanished") << QByteArray("gone.exe") << QByteArray("b.exe") << false;
  }
  void moveFile()
  {
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(bool, moved);
    QVERIFY(::mkdir(FRoot + "/sub", 0755) == 0);
    // Left out for the "vanished" row, so that its source does not exist.
    if (from != "gone.exe") MakeFile(FRoot + "/" + from, "moving");
    MakeFile(FRoot + "/taken.exe", "taken");

    QCOMPARE(Moves(Q(FRoot + "/" + from), Q(FRoot + "/" + to)), moved);
    if (moved) {
      QVERIFY(!Exists(FRoot + "/" + from));
      QCOMPARE(Content(FRoot + "/" + to), QByteArray("moving"));
    } else if (from != "gone.exe") {
      // A failed move must leave the source where it was, with its content.
      QCOMPARE(Content(FRoot + "/" + from), QByteArray("moving"));
    }
    QCOMPARE(Content(FRoot + "/taken.exe"), QByteArray("taken"));
  }

  void moveFileRefusesAnEmptyName()
  {
    MakeFile(FRoot + "/a.exe");
    QVERIFY(!Moves(Q(FRoot + "/a.exe"), QString()));
    // A path that ends in a slash has no file name after the folder. Moves returns false only for
    // an error with a code and a message, so both calls must give a reason.
    QVERIFY(!Moves(Q(FRoot + "/a.exe"), Q(FRoot + "/")));
    QVERIFY(Exists(FRoot + "/a.exe"));
  }

  // A failed move tells the system's reason.
  void moveFileFailureCarriesTheReason()
  {
    MakeFile(FRoot + "/a.exe");
    MakeFile(FRoot + "/taken.exe");
    try {
      MoveFile(Q(FRoot + "/a.exe"), Q(FRoot + "/taken.exe"));
      QFAIL("the move replaced an existing file");
    } catch (const EOSError& e) {
      // The code tells callers that the name was taken, as opposed to a missing folder or a lack
      // of permission.
      QCOMPARE(e.ErrorCode(), EEXIST);
      QCOMPARE(e.Message(), QString::fromLocal8Bit(std::strerror(EEXIST)));
    }
  }
};

QTEST_GUILESS_MAIN(TestFileOps)
#include "test_fileops.moc"
