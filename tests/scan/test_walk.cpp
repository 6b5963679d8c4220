#include "classify/UExeType.h"
#include "common/formatsettings.h"
#include "platform/error.h"
#include "platform/fsname.h"
#include "scan/datetext.h"
#include "common/filerecords.h"
#include "scan/filesearcher.h"
#include "scan/treewalk.h"
#include "support/ordinaryuser.h"
#include "support/pefixture.h"

#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// The format settings the program keeps in its context; each test sets the locale it needs.
TFormatSettings AppFormatSettings = TFormatSettings::FromLocale(QLocale::c());

namespace {

const char* const NonUtf8Name = "bad\xff\xfe-\xc3\xa4.exe";

const QString DefaultMasks = QStringLiteral("*.exe;*.dll;*.sys;*.ocx;*.cpl;*.scr;*.drv;*.efi;*.acm;*.ax");

// Entry names of a folder in the order the system lists them.
QList<QByteArray> ListingOrder(const QByteArray& Dir)
{
  QList<QByteArray> Names;
  DIR* d = ::opendir(Dir.constData());
  while (const dirent* e = d ? ::readdir(d) : nullptr) {
    const QByteArray n(e->d_name);
    if (n != "." && n != "..") Names << n;
  }
  if (d) ::closedir(d);
  return Names;
}

// Removes a tree relative to a folder fd: paths deeper than PATH_MAX cannot be removed by name.
void RemoveTreeAt(int ParentFd, const char* Name)
{
  const int fd = ::openat(ParentFd, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ::unlinkat(ParentFd, Name, 0);
    return;
  }
  DIR* d = ::fdopendir(fd);
  QList<QByteArray> names;
  while (const dirent* e = ::readdir(d)) {
    const QByteArray n(e->d_name);
    if (n != "." && n != "..") names << n;
  }
  for (const QByteArray& n : names) RemoveTreeAt(::dirfd(d), n.constData());
  ::closedir(d);
  ::unlinkat(ParentFd, Name, AT_REMOVEDIR);
}

// What a walk handed over, counted: records, folders not read, the deepest record's path.
class TCountingReceiver : public TWalkReceiver {
public:
  qint64 Records = 0, Unread = 0;
  QString Last;
  void Record(TMyRecord&& R, const TRecordFacts*) override
  {
    ++Records;
    Last = R.FFullName;
  }
  void Unreadable(TUnreadableFolder&&) override { ++Unread; }
  void Interrupted() override {}
  void CheckAbandoned() override {}
};

QByteArray WalkSummary(const TCountingReceiver& R)
{
  return QByteArray::number(R.Records) + ' ' + QByteArray::number(R.Unread) + ' ' + QFile::encodeName(R.Last);
}

// Walks In in a child process, on a thread of StackBytes, with at most Files
// descriptors open (0: the limit as it is): the summary, or the way it died.
QByteArray WalkInChild(const TScanInputs& In, size_t StackBytes, rlim_t Files)
{
  int out[2];
  if (::pipe(out) != 0) return "pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    if (Files) {
      const rlimit limit{Files, Files};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(90);
    }
    struct TRun {
      const TScanInputs* In;
      QByteArray Summary;
    } run{&In, {}};
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, StackBytes);
    pthread_t thread;
    const auto body = [](void* Arg) -> void* {
      auto* r = static_cast<TRun*>(Arg);
      TCountingReceiver receiver;
      try {
        WalkTree(*r->In, receiver);
        r->Summary = WalkSummary(receiver);
      } catch (const EError& e) {
        r->Summary = "failed: " + e.Message().toUtf8();
      }
      return nullptr;
    };
    if (::pthread_create(&thread, &attr, body, &run) != 0) ::_exit(91);
    ::pthread_join(thread, nullptr);
    (void)!::write(out[1], run.Summary.constData(), size_t(run.Summary.size()));
    ::_exit(0);
  }
  ::close(out[1]);
  QByteArray summary;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) summary.append(buf, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "killed by signal " + QByteArray::number(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + QByteArray::number(WEXITSTATUS(status));
  return summary;
}

// Logs every call of the scan, in order, and stops the event loop at the end.
class TLogSink : public TScanSink {
public:
  TFileRecords OwnStore;
  std::vector<qsizetype> Published;  // the store's length after each batch
  QStringList Log;
  QStringList InterruptTexts;
  QStringList Unreadable;  // "path: errno", in walk order
  qsizetype LengthAtEnd = -1;
  bool Failed = false;
  QString ErrorText;
  bool Terminated = false;
  std::function<void()> OnFirstBatch;
  bool Released = false;  // the scan was abandoned: no call may come any more
  bool CalledAfterRelease = false;

  void AppendRecords(std::vector<TMyRecord>& Batch) override
  {
    Note(QStringLiteral("append"));
    OwnStore.insert(OwnStore.end(), std::make_move_iterator(Batch.begin()), std::make_move_iterator(Batch.end()));
    Published.push_back(qsizetype(OwnStore.size()));
    if (OnFirstBatch) std::exchange(OnFirstBatch, nullptr)();
  }
  void FoldersUnreadable(std::vector<TUnreadableFolder>& Batch) override
  {
    for (const TUnreadableFolder& F : Batch) Unreadable << F.Path + ": " + QString::number(F.Error);
  }
  void ScanInterrupted(const QString& Elapsed) override
  {
    Note(QStringLiteral("interrupt"));
    InterruptTexts << Elapsed;
  }
  void IslemBitti() override
  {
    Note(QStringLiteral("end"));
    LengthAtEnd = qsizetype(OwnStore.size());
  }
  void ScanBeep() override { Note(QStringLiteral("beep")); }
  void MyThreadTerminate(TFileSearcher* Thread) override
  {
    Note(QStringLiteral("terminate"));
    Failed = Thread->Failed();
    ErrorText = Thread->ErrorText();
    Terminated = true;
  }

  // The log without repeated appends: "append", "interrupt", ...
  QStringList Steps() const
  {
    QStringList s;
    for (const QString& e : Log)
      if (s.isEmpty() || e != QLatin1String("append") || s.last() != e) s << e;
    return s;
  }

private:
  void Note(const QString& What)
  {
    if (Released) CalledAfterRelease = true;
    Log << What;
  }
};

// STOP of the scans below: every scan's inputs share it.
std::shared_ptr<std::atomic<bool>> CancelRequested = std::make_shared<std::atomic<bool>>(false);

TScanInputs Inputs(const QString& Folder, const QString& Filter = DefaultMasks, bool Sub = true, bool Size = true,
                   bool CaseSensitive = false, int Jobs = 0)
{
  TScanInputs in;
  in.Jobs = Jobs;
  in.Folder = Folder;
  in.FilterText = ScanFilterText(Filter, CaseSensitive);
  in.CaseSensitive = CaseSensitive;
  in.IncludeSubfolders = Sub;
  in.CalculateSize = Size;
  in.CancelRequested = CancelRequested;
  return in;
}

// Runs a scan to its termination step (or fails after a generous time).
void RunScan(const TScanInputs& In, TLogSink& Sink)
{
  QEventLoop Loop;
  QTimer Guard;
  Guard.setSingleShot(true);
  QObject::connect(&Guard, &QTimer::timeout, &Loop, &QEventLoop::quit);
  TFileSearcher* T = TFileSearcher::Launch(In, &Sink);
  QObject::connect(T, &QObject::destroyed, &Loop, &QEventLoop::quit);
  Guard.start(120000);
  Loop.exec();
  QVERIFY2(Sink.Terminated, "the scan did not end");
}

// Everything a scan gives out, as one text: each record's fields, the
// folders it could not read, the steps it took.
QString Outcome(const TLogSink& Sink)
{
  QString o;
  for (const TMyRecord& r : Sink.OwnStore)
    o += r.FFullName + '|' + r.FName + '|' + r.FBits + '|' + r.FExtension + '|' + r.FDate + '|' +
         QString::number(r.FSize) + '|' + QString::number(r.FImageIndex) + '\n';
  o += Sink.Unreadable.join('\n') + '\n' + Sink.Steps().join(' ');
  if (Sink.Failed) o += '\n' + Sink.ErrorText;
  return o;
}

// Number of threads of this process.
int ThreadCount()
{
  return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QStringList RelativeNames(const TFileRecords& Store, const QString& Root)
{
  QStringList r;
  for (const TMyRecord& rec : Store) r << rec.FFullName.mid(Root.size() + 1);
  return r;
}

}  // namespace

class TestWalk : public QObject {
  Q_OBJECT

  QTemporaryDir FTmp;
  QString FTree;  // the mixed fixture
  QString FBig;   // many files on three levels
  static constexpr int BigPerLevel = 7000;

private slots:
  void initTestCase()
  {
    AppFormatSettings = TFormatSettings::FromLocale(QLocale::c());
    QVERIFY(FTmp.isValid());
    FTree = FTmp.filePath("tree");
    const QByteArray t = FTree.toUtf8();
    QVERIFY(QDir().mkpath(FTree + "/sub/deep"));
    WriteBytes(t + "/a.exe", Pe32Image(false));
    WriteBytes(t + "/.hidden.DLL", Pe32Image(true));
    WriteBytes(t + "/notes.txt", "text");
    WriteBytes(t + "/sub/b.sys", "hello");
    WriteBytes(t + "/sub/deep/c.exe", "");
    QCOMPARE(::symlink("sub", t + "/linkdir"), 0);       // a second route to sub: one of the two is listed
    QCOMPARE(::symlink("..", t + "/sub/up"), 0);         // back to an open folder: not entered
    QCOMPARE(::symlink("../..", t + "/sub/deep/top"), 0);
    QCOMPARE(::mkfifo(t + "/pipe.exe", 0644), 0);        // must not block the walk
    QCOMPARE(::symlink("missing", t + "/gone.exe"), 0);  // like a file removed after the listing
  }

  void init() { *CancelRequested = false; }

  void cleanupTestCase()
  {
    // Entries the temporary folder's own clean-up does not see.
    const QByteArray t = QFile::encodeName(FTree);
    for (const char* n : {"/linkdir", "/sub/up", "/sub/deep/top", "/pipe.exe", "/gone.exe"}) ::unlink(t + n);
    ::unlink(QFile::encodeName(FTmp.filePath("bytes")) + "/" + NonUtf8Name);
    RemoveTreeAt(AT_FDCWD, QFile::encodeName(FTmp.filePath("long")).constData());
    const QByteArray hostile = QFile::encodeName(FTmp.filePath("hostile"));
    for (const char* d : {"/locked/shut", "/locked/open/shut2"}) ::chmod(hostile + d, 0755);
    RemoveTreeAt(AT_FDCWD, hostile.constData());
  }

  void walk_data()
  {
    QTest::addColumn<bool>("sub");
    QTest::addColumn<bool>("size");
    QTest::addColumn<QStringList>("expected");
    const QStringList top{"a.exe", ".hidden.DLL", "pipe.exe", "gone.exe"};
    const QStringList all = top + QStringList{"sub/b.sys", "sub/deep/c.exe"};
    QTest::newRow("subfolders, sizes") << true << true << all;
    QTest::newRow("subfolders, no sizes") << true << false << all;
    QTest::newRow("top only, sizes") << false << true << top;
  }

  void walk()
  {
    QFETCH(bool, sub);
    QFETCH(bool, size);
    QFETCH(QStringList, expected);

    TLogSink Sink;
    RunScan(Inputs(FTree, DefaultMasks, sub, size), Sink);

    QStringList names = RelativeNames(Sink.OwnStore, FTree);
    // Depth first: the files of a folder come in one run.
    for (const char* folder : {"sub/", "sub/deep/", "linkdir/", "linkdir/deep/"}) {
      QList<int> at;
      for (int i = 0; i < names.size(); ++i)
        if (names[i].startsWith(folder)) at << i;
      if (!at.isEmpty()) QCOMPARE(at.last() - at.first() + 1, at.size());
    }
    // sub is listed once, by whichever of its two routes the listing reaches first.
    if (sub) QVERIFY2(names.filter(QRegularExpression("^(sub|linkdir)/b.sys$")).size() == 1, qPrintable(names.join(' ')));
    names.replaceInStrings(QRegularExpression("^linkdir/"), "sub/");
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(names, expected);

    const std::map<QString, std::pair<QString, qint64>> kindAndSize{
        {"a.exe", {"EXE32", 512}}, {".hidden.DLL", {"DLL32", 512}}, {"b.sys", {"", 5}},
        {"c.exe", {"", 0}},        {"pipe.exe", {"", 0}},           {"gone.exe", {"", -1}}};
    for (const TMyRecord& r : Sink.OwnStore) {
      QCOMPARE(r.FFullName.section('/', -1), r.FName);
      QCOMPARE(r.FExtension, ExtensionText(r.FName));
      QCOMPARE(r.FImageIndex, -1);
      QCOMPARE(r.FBits, kindAndSize.at(r.FName).first);
      QCOMPARE(r.FSize, size ? kindAndSize.at(r.FName).second : qint64(-1));
    }
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(FTree + "/a.exe").constData(), &st), 0);
    const auto a = std::find_if(Sink.OwnStore.begin(), Sink.OwnStore.end(),
                                [](const TMyRecord& r) { return r.FName == "a.exe"; });
    QCOMPARE(a->FDate, DateTextOf(st.st_mtime, AppFormatSettings));

    // Every record is appended before the end step, which comes once, then the beep.
    QCOMPARE(Sink.Steps(), (QStringList{"append", "end", "beep", "terminate"}));
    QCOMPARE(Sink.LengthAtEnd, qsizetype(expected.size()));
    QVERIFY(!Sink.Published.empty());
    QCOMPARE(Sink.Published.back(), qsizetype(expected.size()));
    QVERIFY(!Sink.Failed);
  }

  // The walk writes dates with the settings its inputs carry, whatever the
  // window thread's settings are meanwhile.
  void datesFollowTheScansOwnSettings()
  {
    const TFormatSettings German = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    TScanInputs In = Inputs(FTree, DefaultMasks, false, true);
    In.Format = German;
    TLogSink Sink;
    RunScan(In, Sink);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(FTree + "/a.exe").constData(), &st), 0);
    const auto a = std::find_if(Sink.OwnStore.begin(), Sink.OwnStore.end(),
                                [](const TMyRecord& r) { return r.FName == "a.exe"; });
    QVERIFY(a != Sink.OwnStore.end());
    QCOMPARE(a->FDate, DateTextOf(st.st_mtime, German));
    QVERIFY(a->FDate != DateTextOf(st.st_mtime, AppFormatSettings));  // AppFormatSettings is the C locale here
  }

  // Folders f0 .. f23, each holding one file and two links to the next: every
  // route doubles the routes below it (2^23 for the last folder), yet each
  // folder is listed once, by its first route.
  void linksThatMultiplyRoutesListEachFolderOnce()
  {
    const QString root = FTmp.filePath("doubling");
    const QByteArray r = QFile::encodeName(root);
    constexpr int Levels = 24;
    for (int i = 0; i < Levels; ++i) {
      const QByteArray f = r + "/f" + QByteArray::number(i);
      QVERIFY(QDir().mkpath(QFile::decodeName(f)));
      WriteBytes(f + "/m.exe", Pe32Image(false));
      if (i + 1 < Levels) {
        const QByteArray next = "../f" + QByteArray::number(i + 1);
        QCOMPARE(::symlink(next, f + "/a"), 0);
        QCOMPARE(::symlink(next, f + "/b"), 0);
      }
    }

    TLogSink Sink;
    RunScan(Inputs(root + "/f0"), Sink);
    QCOMPARE(Sink.OwnStore.size(), size_t(Levels));
    QSet<QString> files;  // the real files behind the listed paths
    for (const TMyRecord& rec : Sink.OwnStore) files << QFileInfo(rec.FFullName).canonicalFilePath();
    QCOMPARE(files.size(), Levels);
    for (const TMyRecord& rec : Sink.OwnStore) QCOMPARE(rec.FBits, QStringLiteral("EXE32"));
    QVERIFY(!Sink.Failed);
  }

  void folderWithoutSlashDoubling()
  {
    TLogSink Sink;
    RunScan(Inputs(FTree + "/sub/", DefaultMasks, false), Sink);
    QCOMPARE(Sink.OwnStore.size(), size_t(1));
    QCOMPARE(Sink.OwnStore[0].FFullName, FTree + "/sub/b.sys");
  }

  void missingFolderEndsNormally()
  {
    TLogSink Sink;
    RunScan(Inputs(FTree + "/nothing-here"), Sink);
    QCOMPARE(Sink.Steps(), (QStringList{"end", "beep", "terminate"}));
  }

  void nonUtf8NameRoundTrips()
  {
    const QByteArray dir = QFile::encodeName(FTmp.filePath("bytes"));
    QVERIFY(QDir().mkpath(QString::fromUtf8(dir)));
    const QByteArray name(NonUtf8Name);
    WriteBytes(dir + "/" + name, Pe32Image(false));

    TLogSink Sink;
    RunScan(Inputs(platform::DecodeName(dir.toStdString())), Sink);
    QCOMPARE(Sink.OwnStore.size(), size_t(1));
    const TMyRecord& r = Sink.OwnStore[0];
    QCOMPARE(platform::EncodeName(r.FFullName), dir + "/" + name);
    QCOMPARE(platform::EncodeName(r.FName), name);
    QCOMPARE(r.FBits, QStringLiteral("EXE32"));  // opened through the decoded name
    QCOMPARE(r.FSize, qint64(512));
  }

  void folderPastThePathLimitIsSkipped()
  {
    // A chain of folders that ends past PATH_MAX, with a file at its end.
    const QByteArray root = QFile::encodeName(FTmp.filePath("long"));
    QVERIFY(QDir().mkpath(QFile::decodeName(root)));
    WriteBytes(root + "/near.exe", "");
    const QByteArray segment(200, 'd');
    int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (qsizetype length = root.size(); length < PATH_MAX; length += segment.size() + 1) {
      QCOMPARE(::mkdirat(fd, segment.constData(), 0755), 0);
      const int sub = ::openat(fd, segment.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = sub;
    }
    const int far = ::openat(fd, "far.exe", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(far >= 0);
    ::close(far);
    ::close(fd);

    TLogSink Sink;
    RunScan(Inputs(QFile::decodeName(root)), Sink);
    QCOMPARE(RelativeNames(Sink.OwnStore, QFile::decodeName(root)), QStringList{"near.exe"});
    QCOMPARE(Sink.Steps(), (QStringList{"append", "end", "beep", "terminate"}));
  }

  void invalidMaskEndsWalkKeepingEarlierRecords()
  {
    const QString dir = FTmp.filePath("mask");
    QVERIFY(QDir().mkpath(dir));
    for (const char* n : {"1.txt", "2.txt", "x.dat", "3.txt", "4.txt"}) WriteBytes(QFile::encodeName(dir) + "/" + n, "");

    // The second item is only reached by a name the first one rejects.
    TLogSink Sink;
    RunScan(Inputs(dir, "*.txt;[abc", false), Sink);

    QStringList before;
    for (const QByteArray& n : ListingOrder(QFile::encodeName(dir))) {
      if (n == "x.dat") break;
      before << QString::fromUtf8(n);
    }
    QCOMPARE(RelativeNames(Sink.OwnStore, dir), before);
    QVERIFY(Sink.Failed);
    QVERIFY2(Sink.ErrorText.startsWith("'[abc' is an invalid mask at ("), qPrintable(Sink.ErrorText));
    QVERIFY(!Sink.Log.contains("end"));
    QVERIFY(!Sink.Log.contains("beep"));
    QCOMPARE(Sink.Log.last(), QStringLiteral("terminate"));
  }

  // A FIFO or a device is never opened: opening the read end of a FIFO
  // completes a writer's waiting open (its later writes then fail), and
  // opening a device can act on the hardware. Kind empty, time and size by stat.
  void nonRegularFilesAreNotOpened()
  {
    const QByteArray dir = QFile::encodeName(FTmp.filePath("special"));
    QVERIFY(QDir().mkpath(QFile::decodeName(dir)));
    WriteBytes(dir + "/plain.exe", Pe32Image(false));  // shows that opens are seen
    QCOMPARE(::mkfifo(dir + "/pipe.exe", 0644), 0);
    QCOMPARE(::symlink("pipe.exe", dir + "/pipelink.exe"), 0);
    QStringList special{"pipe.exe"};  // the link's target: one watch sees opens through both
    if (::geteuid() == 0) {
      QCOMPARE(::mknod(dir + "/null.exe", S_IFCHR | 0666, makedev(1, 3)), 0);
      special << "null.exe";
    }
    auto cleanup = qScopeGuard([&] {
      for (const char* n : {"/pipe.exe", "/pipelink.exe", "/null.exe"}) ::unlink(dir + n);
    });

    const int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(in >= 0);
    auto closeIn = qScopeGuard([in] { ::close(in); });
    std::map<int, QString> watched;
    for (const QString& n : special + QStringList{"plain.exe"}) {
      const int wd = ::inotify_add_watch(in, dir + "/" + n.toUtf8(), IN_OPEN);
      QVERIFY(wd >= 0);
      watched[wd] = n;
    }

    TLogSink Sink;
    RunScan(Inputs(QFile::decodeName(dir)), Sink);

    QStringList opened;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if (e->mask & IN_OPEN) opened << watched[e->wd];
        p += sizeof(inotify_event) + e->len;
      }
    }
    opened.removeDuplicates();
    QCOMPARE(opened, QStringList{"plain.exe"});

    QCOMPARE(Sink.OwnStore.size(), size_t(special.size() + 2));
    for (const TMyRecord& r : Sink.OwnStore) {
      if (r.FName == "plain.exe") continue;
      struct stat st;
      QCOMPARE(::stat(QFile::encodeName(r.FFullName).constData(), &st), 0);
      QCOMPARE(r.FBits, QString());
      QCOMPARE(r.FSize, qint64(st.st_size));
      QCOMPARE(r.FDate, DateTextOf(st.st_mtime, AppFormatSettings));
    }
  }

  void cancelBeforeWalk()
  {
    *CancelRequested = true;
    TLogSink Sink;
    RunScan(Inputs(FTree), Sink);
    QVERIFY(Sink.OwnStore.empty());
    QCOMPARE(Sink.Steps(), (QStringList{"interrupt", "end", "beep", "terminate"}));
    QVERIFY(QRegularExpression("^\\d+\\.\\d{3}$").match(Sink.InterruptTexts.first()).hasMatch());
  }

  void cancelWhileWalking()
  {
    MakeBig();
    TLogSink Sink;
    Sink.OnFirstBatch = [] { *CancelRequested = true; };
    RunScan(Inputs(FBig), Sink);

    // The scan can run at most two queues ahead of the first batch, so STOP is seen.
    QVERIFY(Sink.OwnStore.size() < size_t(3 * BigPerLevel));
    const QStringList steps = Sink.Steps();
    const int interrupts = int(steps.count("interrupt"));
    QVERIFY(interrupts >= 1 && interrupts <= 3);
    // Nothing is appended after the first interrupt; the end step follows the last one.
    const QStringList tail = QStringList(interrupts, QStringLiteral("interrupt")) + QStringList{"end", "beep", "terminate"};
    QCOMPARE(steps.mid(steps.indexOf("interrupt")), tail);
    QCOMPARE(Sink.LengthAtEnd, qsizetype(Sink.OwnStore.size()));
  }

  void abandonStopsPromptlyAndLeavesTheSinkAlone()
  {
    MakeBig();
    auto* Sink = new TLogSink;
    QPointer<TFileSearcher> T = TFileSearcher::Launch(Inputs(FBig), Sink);
    QEventLoop Loop;
    Sink->OnFirstBatch = [&] {
      QTimer::singleShot(0, [&] {
        T->Abandon();
        Sink->Released = true;
        Loop.quit();
      });
    };
    QTimer::singleShot(120000, &Loop, &QEventLoop::quit);
    Loop.exec();
    QVERIFY(Sink->Released);
    QVERIFY(Sink->OwnStore.size() < size_t(3 * BigPerLevel));
    QVERIFY(*CancelRequested);
    QTest::qWait(3 * TFileSearcher::DrainIntervalMs);  // anything still posted would run now
    const bool touched = Sink->CalledAfterRelease;
    delete Sink;  // the window is gone
    QTRY_VERIFY(T.isNull());  // the thread object still frees itself
    QVERIFY(!touched);
  }

  // For each tree the walk with helper threads gives what the walk on one
  // thread gives, byte for byte, every time.
  void threadsKeepTheOrder_data()
  {
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("asOrdinaryUser");
    QTest::addColumn<bool>("swapping");
    const auto row = [&](const char* Name, const QString& Tree, const QString& Filter = DefaultMasks, bool Nobody = false,
                         bool Swap = false) { QTest::newRow(Name) << Tree << Filter << Nobody << Swap; };
    const QByteArray base = QFile::encodeName(FTmp.filePath("hostile"));
    QVERIFY(QDir().mkpath(QFile::decodeName(base)));
    auto dir = [&](const QByteArray& Path) {  // by bytes: names need not be UTF-8
      for (qsizetype at = 0; at >= 0;) {
        at = Path.indexOf('/', at + 1);
        const QByteArray part = base + "/" + (at < 0 ? Path : Path.left(at));
        QVERIFY(::mkdir(part.constData(), 0755) == 0 || errno == EEXIST);
      }
    };
    auto file = [&](const QByteArray& Path, bool Pe = true) {
      WriteBytes(base + "/" + Path, Pe ? Pe32Image(Path.size() % 2 == 0) : QByteArray("MZ"));
    };
    auto link = [&](const char* Target, const QByteArray& Path) { QCOMPARE(::symlink(Target, base + "/" + Path), 0); };

    // Links that reach folders by many routes; each folder once, by its first route.
    for (int i = 0; i < 18; ++i) {
      const QByteArray f = "dag/f" + QByteArray::number(i);
      dir(f);
      file(f + "/m.exe");
      file(f + "/n.dll");
      if (i + 1 < 18) {
        const QByteArray next = "../f" + QByteArray::number(i + 1);
        link(next.constData(), f + "/a");
        link(next.constData(), f + "/b");
        link(next.constData(), f + "/c");
      }
    }
    row("link DAG", QFile::decodeName(base + "/dag/f0"));

    // Links back up the route and round in circles.
    dir("loops/a/b/c");
    dir("loops/x/y");
    for (const char* f : {"loops/a/1.exe", "loops/a/b/2.exe", "loops/a/b/c/3.exe", "loops/x/4.exe", "loops/x/y/5.exe"})
      file(f);
    link("..", "loops/a/b/c/up");
    link("../../..", "loops/a/b/c/top");
    link("../x", "loops/a/side");
    link("../a", "loops/x/back");
    link("../../x/y", "loops/x/y/self");
    link(".", "loops/here");
    row("link loops", QFile::decodeName(base + "/loops"));

    // Folders an ordinary user cannot read, among readable ones.
    dir("locked/open/inner");
    dir("locked/shut/inner");
    dir("locked/open/shut2");
    file("locked/a.exe");
    file("locked/open/b.exe");
    file("locked/open/inner/c.exe");
    file("locked/shut/d.exe");
    file("locked/open/shut2/e.exe");
    for (const char* d : {"locked", "locked/open", "locked/open/inner", "locked/shut", "locked/open/shut2"})
      QCOMPARE(::chmod(base + "/" + d, 0755), 0);
    QCOMPARE(::chmod(base + "/locked/shut", 0), 0);
    QCOMPARE(::chmod(base + "/locked/open/shut2", 0311), 0);  // entered, not listed
    QCOMPARE(::chmod(base, 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(FTmp.path()), 0755), 0);
    row("unreadable folders", QFile::decodeName(base + "/locked"), DefaultMasks, true);

    // Names that are not UTF-8, for files and folders.
    dir("bytes/d\xff\xfe");
    dir("bytes/ok/\xc3(");
    file("bytes/x\x80.exe");
    file("bytes/d\xff\xfe/y\xe9.dll");
    file("bytes/ok/\xc3(/z\xf0\x28\x8c\x28.exe");
    row("names that are not UTF-8", platform::DecodeName((base + "/bytes").toStdString()), "*");

    // One chain of folders, each with a file, nearly as deep as a path may be.
    {
      QByteArray path = "deep";
      dir(path);
      for (int i = 0; (base + "/" + path).size() < PATH_MAX - 40; ++i) {
        path += "/d" + QByteArray::number(i % 10) + "xxxxxxxx";
        dir(path);
        file(path + "/f.exe", i % 3 == 0);
      }
      row("deep tree", QFile::decodeName(base + "/deep"), "*");
    }

    // A folder wider than a helper's turn and than one folder's read-ahead.
    dir("wide");
    for (int i = 0; i < 150; ++i) dir("wide/s" + QByteArray::number(i));
    for (int i = 0; i < 3000; ++i) file("wide/w" + QByteArray::number(i) + (i % 4 ? ".txt" : ".exe"), i % 7 == 0);
    for (int i = 0; i < 150; ++i) file("wide/s" + QByteArray::number(i) + "/f" + QByteArray::number(i) + ".exe");
    QCOMPARE(::mkfifo(base + "/wide/pipe.exe", 0644), 0);
    link("missing", "wide/dangling.exe");
    row("wide tree", QFile::decodeName(base + "/wide"), "*");

    dir("empty");
    row("empty tree", QFile::decodeName(base + "/empty"));

    // A folder that keeps being swapped with a link to a copy of it, outside
    // the tree: whichever the walk meets, the records are the same.
    for (const char* d : {"swap/tree/x/sub", "swap/copy/sub"}) dir(d);
    for (const char* f : {"a.exe", "b.dll", "sub/c.exe", "sub/d.sys"}) {
      for (const QByteArray& where : {QByteArray("swap/tree/x/"), QByteArray("swap/copy/")}) {
        WriteBytes(base + "/" + where + f, Pe32Image(true));
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, base + "/" + where + f, times, 0), 0);
      }
    }
    link((base + "/swap/copy").constData(), "swap/link");
    file("swap/tree/y.exe");
    row("folder swapped for a link during the scan", QFile::decodeName(base + "/swap/tree"), DefaultMasks, false, true);
  }

  void threadsKeepTheOrder()
  {
    QFETCH(QString, tree);
    QFETCH(QString, filter);
    QFETCH(bool, asOrdinaryUser);
    QFETCH(bool, swapping);
    const QByteArray swapRoot = QFile::encodeName(tree) + "/..";
    std::atomic<bool> stopSwapping{false};
    std::thread swapper;
    if (swapping) {
      swapper = std::thread([&] {
        const QByteArray x = swapRoot + "/tree/x", l = swapRoot + "/link";
        while (!stopSwapping) ::renameat2(AT_FDCWD, x.constData(), AT_FDCWD, l.constData(), RENAME_EXCHANGE);
      });
    }
    auto joinSwapper = qScopeGuard([&] {
      stopSwapping = true;
      if (swapper.joinable()) swapper.join();
    });

    auto run = [&](int Jobs) {
      TLogSink Sink;
      auto scan = [&] { RunScan(Inputs(tree, filter, true, true, false, Jobs), Sink); };
      if (asOrdinaryUser) AsOrdinaryUser(scan);
      else scan();
      return Outcome(Sink);
    };
    const QString one = run(1);
    QVERIFY(one.endsWith("end beep terminate"));
    if (asOrdinaryUser && ::geteuid() == 0) QVERIFY2(one.contains(": 13\n"), qPrintable(one));
    for (int i = 0; i < 6; ++i) {
      const QString many = run(i % 2 ? 0 : 3);
      if (many != one) {
        const QStringList a = one.split('\n'), b = many.split('\n');
        for (int k = 0; k < std::min(a.size(), b.size()); ++k)
          QVERIFY2(a[k] == b[k], qPrintable(QStringLiteral("run %1, line %2:\n%3\n%4").arg(i).arg(k).arg(a[k], b[k])));
        QCOMPARE(b.size(), a.size());
      }
    }
  }

  // STOP during a walk with helpers (a number given, or the default that
  // adds them as it goes): no thread stays behind, and the records handed over
  // are exactly the first ones of the whole walk.
  void cancelWithHelpers_data()
  {
    QTest::addColumn<int>("jobs");
    QTest::newRow("four threads") << 4;
    QTest::newRow("the default") << 0;
  }

  void cancelWithHelpers()
  {
    QFETCH(int, jobs);
    MakeBig();
    TLogSink Whole;
    RunScan(Inputs(FBig, DefaultMasks, true, true, false, 1), Whole);
    for (int round = 0; round < 3; ++round) {
      const int before = ThreadCount();
      TLogSink Sink;
      Sink.OnFirstBatch = [] { *CancelRequested = true; };
      *CancelRequested = false;
      RunScan(Inputs(FBig, DefaultMasks, true, true, false, jobs), Sink);
      QVERIFY(Sink.Log.contains("interrupt"));
      QCOMPARE(Sink.LengthAtEnd, qsizetype(Sink.OwnStore.size()));
      QVERIFY(Sink.OwnStore.size() < Whole.OwnStore.size());
      for (size_t i = 0; i < Sink.OwnStore.size(); ++i)
        QCOMPARE(Sink.OwnStore[i].FFullName, Whole.OwnStore[i].FFullName);
      // The scan thread itself may take a moment to leave after its object is gone.
      QTRY_VERIFY(ThreadCount() <= before);
    }
  }

  // A tree 2,100 folders deep (each with a module) walks alike on a thread
  // of 256 KiB of stack and, on one thread, with 64 descriptors: the route
  // costs memory, not stack or descriptors. The folders past the path limit
  // are reported, as always.
  void deepTreeNeedsNeitherStackNorDescriptors()
  {
#if defined(__SANITIZE_THREAD__)
    QSKIP("ThreadSanitizer cannot run the walk's threads in a child forked from a threaded process");
#endif
    const QByteArray top = QFile::encodeName(FTmp.filePath("deep"));
    QCOMPARE(::mkdir(top, 0755), 0);
    auto cleanup = qScopeGuard([&] { RemoveTreeAt(AT_FDCWD, top.constData()); });
    int fd = ::open(top, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    for (int level = 0; level < 2100; ++level) {
      const int file = ::openat(fd, "m.exe", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      QVERIFY(file >= 0);
      const QByteArray pe = Pe32Image(false);
      QCOMPARE(::write(file, pe.constData(), size_t(pe.size())), ssize_t(pe.size()));
      ::close(file);
      QCOMPARE(::mkdirat(fd, "d", 0755), 0);
      const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
      QVERIFY(fd >= 0);
    }
    ::close(fd);

    const QString dir = QFile::decodeName(top);
    TCountingReceiver expected;
    WalkTree(Inputs(dir, DefaultMasks, true, true, false, 1), expected);
    QVERIFY(expected.Records > 2000);
    QCOMPARE(expected.Unread, qint64(1));  // the first folder whose path is too long
    QVERIFY(QFile::encodeName(expected.Last).size() > PATH_MAX);  // read relative to its folder

    QCOMPARE(WalkInChild(Inputs(dir, DefaultMasks, true, true, false, 1), 256 << 10, 64), WalkSummary(expected));
    QCOMPARE(WalkInChild(Inputs(dir, DefaultMasks, true, true, false, 4), 256 << 10, 0), WalkSummary(expected));
  }

private:
  void MakeBig()
  {
    if (!FBig.isEmpty()) return;
    const QString big = FTmp.filePath("big");
    QString dir = big;
    for (int level = 0; level < 3; ++level) {
      QVERIFY(QDir().mkpath(dir));
      const QByteArray d = QFile::encodeName(dir);
      for (int i = 0; i < BigPerLevel; ++i) WriteBytes(d + "/f" + QByteArray::number(i) + ".exe", "");
      dir += "/level";
    }
    FBig = big;
  }
};

QTEST_GUILESS_MAIN(TestWalk)
#include "test_walk.moc"
