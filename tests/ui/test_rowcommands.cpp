// The row commands of the results list on real files: open, show in the file
// manager, rename, the clipboard, the trash and permanent deletion. Runs its
// own X server (the desktop's "open" needs one) and session bus, with
// stand-ins for xdg-open and the file manager, and a home trash in a
// temporary folder.

#include "support/clocaleformat.h"
#include "support/namebytes.h"
#include "ui/rowcommands.h"

#include "ui/appcontext.h"
#include "appformaccess.h"
#include "modalanswer.h"
#include "platform/error.h"
#include "platform/fsname.h"
#include "support/ordinaryuser.h"
#include "support/removetree.h"
#include "support/sessionbus.h"
#include "support/xdgopen.h"
#include "support/xserver.h"
#include "ui/main.h"
#include "ui/renamefileform.h"
#include "ui/resultsmodel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::DecodeName;
using platform::EncodeName;

namespace {

void MakeFile(const QString& Path, mode_t Mode = 0644)
{
  const int fd = ::open(EncodeName(Path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, Mode);
  QVERIFY2(fd >= 0, qPrintable(Path));
  QCOMPARE(::fchmod(fd, Mode), 0);
  ::close(fd);
}

void MakeFolder(const QString& Path)
{
  QVERIFY2(::mkdir(EncodeName(Path).constData(), 0777) == 0, qPrintable(Path));
  QVERIFY(MakeOpenToAll(EncodeName(Path)));
}

void MakeLink(const QString& Target, const QString& Link)
{
  QVERIFY(::symlink(EncodeName(Target).constData(), EncodeName(Link).constData()) == 0);
}

// The one-OK-button boxes: text, caption and button captions.
struct TBoxSeen {
  QString Text, Caption;
  QStringList Buttons;
};

// Clicks the button captioned Text.
void Click(QMessageBox* Box, const QString& Text)
{
  for (QAbstractButton* b : Box->buttons())
    if (b->text() == Text) return b->click();
  QFAIL(qPrintable("no button " + Text));
}

TBoxSeen Describe(QMessageBox* Box)
{
  TBoxSeen seen{Box->text(), Box->windowTitle(), {}};
  for (QAbstractButton* b : Box->buttons()) seen.Buttons << b->text();
  return seen;
}

}  // namespace

// A file manager on the private bus that records what it was asked to show.
class TFileManagerStandIn : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
  QList<QStringList> Shown;

public slots:
  void ShowItems(const QStringList& Uris, const QString&) { Shown << Uris; }
};

class TestRowCommands : public QObject {
  Q_OBJECT

  QTemporaryDir FTmp;
  QString FDir;    // this test's folder, with a trailing "/"
  QString FTrash;  // the home trash
  TXdgOpenStandIn FXdgOpen;
  TFileManagerStandIn FManager;
  QDBusConnection FManagerBus{QString()};

  TFileRecords FStore;
  QPointer<TFormRenameFile> FormRenameFile;  // the newest rename dialog, as the window's context keeps it
  std::unique_ptr<QTableView> FView;
  TResultsModel* FModel = nullptr;
  TRowCommands* FRows = nullptr;

  // One record per path, in this order.
  void Fill(const QStringList& Paths)
  {
    std::vector<TMyRecord> batch;
    for (const QString& p : Paths) {
      TMyRecord r;
      r.FFullName = p;
      r.FName = p.mid(p.lastIndexOf(u'/') + 1);
      batch.push_back(r);
    }
    FModel->AppendBatch(batch);
  }

  void Select(const QList<int>& Rows)
  {
    FView->selectionModel()->clearSelection();
    for (int r : Rows)
      FView->selectionModel()->select(FModel->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  QStringList FullNames() const
  {
    QStringList out;
    for (const TMyRecord& r : FStore) out << r.FFullName;
    return out;
  }

  // The restore paths (percent-encoded) of the items in the home trash.
  QStringList TrashedPaths() const
  {
    QStringList out;
    const QByteArray info = EncodeName(FTrash) + "/info/";
    DIR* dir = ::opendir(info.constData());
    while (const dirent* e = dir ? ::readdir(dir) : nullptr) {
      QFile f;
      const int fd = ::open(info + e->d_name, O_RDONLY | O_CLOEXEC);
      if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) continue;
      for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Path=")) out << QString::fromLatin1(line.mid(5));
    }
    if (dir) ::closedir(dir);
    out.sort();
    return out;
  }

  QString Uri(const QString& Path) const
  {
    return QString::fromLatin1(QByteArray("file://") + EncodeName(Path).toPercentEncoding("/"));
  }

private slots:
  void initTestCase()
  {
    QVERIFY(FXdgOpen.Install());
    FManagerBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file manager"));
    QVERIFY(FManagerBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &FManager,
                                       QDBusConnection::ExportAllSlots));
    QVERIFY(FManagerBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    QCoreApplication::setApplicationName(QStringLiteral("Dravinel"));  // the application's title, as the program sets it
    QVERIFY(MakeOpenToAll(EncodeName(FTmp.path())));
    FTrash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
  }
  void cleanupTestCase() { RemoveTree(EncodeName(FTmp.path())); }

  void init()
  {
    FDir = FTmp.path() + u'/' + QString::fromLatin1(QTest::currentTestFunction()) + u'-' +
           QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + u'/';
    MakeFolder(FDir.chopped(1));
    FXdgOpen.Clear();
    FManager.Shown.clear();
    FStore.clear();
    FView = std::make_unique<QTableView>();
    FModel = new TResultsModel(FStore, CLocaleFormat, FView.get());
    FView->setModel(FModel);
    FRows = new TRowCommands(FModel, FView->selectionModel(), FormRenameFile, FView.get());
  }
  void cleanup()
  {
    for (QWidget* w : QApplication::topLevelWidgets()) delete qobject_cast<TFormRenameFile*>(w);
    FView.reset();
  }

  // Folders and files open with the desktop's default application, in row
  // order; a missing row warns and the others still open.
  void open()
  {
    MakeFile(FDir + "a b.exe");
    MakeFolder(FDir + "folder");
    MakeFile(FDir + Q("bad\xff.dll"));
    Fill({FDir + "a b.exe", FDir + "gone.exe", FDir + "folder", FDir + Q("bad\xff.dll"), FDir + "unselected.exe"});
    Select({0, 1, 2, 3});

    TBoxSeen seen;
    TModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
      seen = Describe(box);
      Click(box, "OK");
    });
    FRows->Open();
    QVERIFY(answer.Seen);
    QCOMPARE(seen.Text, "Item not found!\n\n" + FDir + "gone.exe");
    QCOMPARE(seen.Caption, QStringLiteral("Warning"));
    QCOMPARE(seen.Buttons, QStringList{"OK"});
    QTRY_COMPARE(FXdgOpen.Calls().size(), 3);
    QStringList calls = FXdgOpen.Calls();
    calls.sort();
    QStringList expected{Uri(FDir + "a b.exe"), Uri(FDir + "folder"), Uri(FDir + Q("bad\xff.dll"))};
    expected.sort();
    QCOMPARE(calls, expected);
  }

  void nothingSelectedDoesNothing()
  {
    MakeFile(FDir + "a.exe");
    Fill({FDir + "a.exe", FDir + "gone.exe"});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QSignalSpy removed(FRows, &TRowCommands::RowsRemoved);
    TModalAnswer<QWidget> anyBox([](QWidget* w) { w->close(); }, 300);

    FRows->Open();
    FRows->ShowInFileManager();
    FRows->Rename();
    FRows->CopyFiles();
    FRows->CopyNames(false);
    FRows->CopyNames(true);
    FRows->SendToTrash();
    FRows->DeletePermanently();
    QTest::qWait(400);

    QVERIFY(!anyBox.Seen);
    QCOMPARE(FXdgOpen.Calls(), QStringList());
    QCOMPARE(FManager.Shown.size(), 0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(FullNames(), (QStringList{FDir + "a.exe", FDir + "gone.exe"}));
    QCOMPARE(removed.size(), 2);  // the list is refreshed all the same
  }

  // One request per selected row, in row order; whether the file exists is not asked.
  void showInFileManager()
  {
    Fill({FDir + "a.exe", FDir + "skip.exe", FDir + Q("-x \xff.dll"), FDir + "gone.exe"});
    Select({3, 0, 2});
    FRows->ShowInFileManager();
    QTRY_COMPARE(FManager.Shown.size(), 3);
    QCOMPARE(FManager.Shown,
             (QList<QStringList>{{Uri(FDir + "a.exe")}, {Uri(FDir + Q("-x \xff.dll"))}, {Uri(FDir + "gone.exe")}}));
    QCOMPARE(FXdgOpen.Calls(), QStringList());
  }

  void renameOpensTheDialogForTheFirstSelectedRow()
  {
    Fill({"/x/0.exe", "/x/1.exe", "/x/2.exe", "/x/3.exe", "/x/setup.exe", "/x/5.exe", "/x/6.exe", "/x/7.exe"});
    Select({7, 4});
    FRows->Rename();
    QVERIFY(FormRenameFile);
    QCOMPARE(FormRenameFile->Label2->text(), QStringLiteral("/x/"));
    QCOMPARE(FormRenameFile->Edit1->text(), QStringLiteral("setup.exe"));
    QCOMPARE(FormRenameFile->Edit1->selectedText(), QStringLiteral("setup"));
    QVERIFY(!FormRenameFile->isModal());
  }

  // The file list for file managers: the selected rows' paths in row order,
  // and no text of our own beyond the address list Qt offers as text.
  void copyFiles()
  {
    Fill({"/x/a.exe", "/x/skip.exe", Q("/x/bad\xff name.dll"), "/x/b.sys"});
    Select({3, 0, 2});
    FRows->CopyFiles();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->data("text/uri-list"), QByteArray("file:///x/a.exe\r\nfile:///x/bad%FF%20name.dll\r\nfile:///x/b.sys\r\n"));
    QCOMPARE(data->data("x-special/gnome-copied-files"),
             QByteArray("copy\nfile:///x/a.exe\nfile:///x/bad%FF%20name.dll\nfile:///x/b.sys"));
    QCOMPARE(data->data("application/x-kde-cutselection"), QByteArray("0"));
  }

  // Lines in row order, each ended by "\n"; the plain command takes the
  // first column's text as the list shows it.
  void copyNames_data()
  {
    QTest::addColumn<bool>("includePaths");
    QTest::addColumn<QString>("text");
    QTest::newRow("first column") << false << QString("shown /x/a.exe\nshown /x/bad\uFFFD.dll\n");
    QTest::newRow("full paths") << true << QString("/x/a.exe\n/x/bad\uFFFD.dll\n");
  }
  void copyNames()
  {
    QFETCH(bool, includePaths);
    QFETCH(QString, text);
    FModel->SetColumn0([this](qsizetype Row) { return "shown " + FStore[size_t(Row)].FFullName; });
    Fill({"/x/a.exe", "/x/skip.exe", Q("/x/bad\xff.dll")});
    Select({2, 0});
    FRows->CopyNames(includePaths);
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
  }

  // Files, folders and links go to the trash; both records of one path go;
  // a row whose file is gone stays; no row is selected afterwards.
  void sendToTrash()
  {
    const QString outside = FDir + "outside.exe";
    MakeFile(outside);
    MakeFile(FDir + "a.exe");
    MakeFolder(FDir + "folder");
    MakeFile(FDir + "folder/inner.exe");
    MakeLink(outside, FDir + "link.exe");
    MakeFile(FDir + Q("two\xff.exe"));
    Fill({FDir + "a.exe", FDir + Q("two\xff.exe"), FDir + "gone.exe", FDir + "folder", FDir + "link.exe",
          FDir + Q("two\xff.exe"), outside});
    Select({0, 1, 2, 3, 4, 5});
    QSignalSpy removed(FRows, &TRowCommands::RowsRemoved);

    TBoxSeen seen;
    TModalAnswer<QMessageBox> yes([&](QMessageBox* box) {
      seen = Describe(box);
      Click(box, "Yes");
    });
    FRows->SendToTrash();
    QVERIFY(yes.Seen);
    QCOMPARE(seen.Text, QStringLiteral("Do you really want to send the selected item(s) to Recycle Bin?"));
    QCOMPARE(seen.Caption, QStringLiteral("Confirmation"));
    QCOMPARE(seen.Buttons, (QStringList{"Yes", "No"}));

    QCOMPARE(FullNames(), (QStringList{FDir + "gone.exe", outside}));
    QStringList expected{Uri(FDir + "a.exe"), Uri(FDir + "folder"), Uri(FDir + "link.exe"), Uri(FDir + Q("two\xff.exe"))};
    for (QString& e : expected) e = e.mid(7);  // Path= holds the path part
    expected.sort();
    QCOMPARE(TrashedPaths(), expected);
    QVERIFY(Exists(outside));
    QCOMPARE(FModel->rowCount(), 2);
    QVERIFY(FView->selectionModel()->selectedRows().isEmpty());
    QCOMPARE(removed.size(), 1);
  }

  // No (or Escape) leaves files and records; the selection is cleared all the same.
  void refusalChangesNothing_data()
  {
    QTest::addColumn<bool>("trash");
    QTest::addColumn<int>("key");
    QTest::newRow("trash, No") << true << int(Qt::Key_N);
    QTest::newRow("delete, Escape") << false << int(Qt::Key_Escape);
  }
  void refusalChangesNothing()
  {
    QFETCH(bool, trash);
    QFETCH(int, key);
    MakeFile(FDir + "a.exe");
    Fill({FDir + "a.exe"});
    Select({0});
    QSignalSpy removed(FRows, &TRowCommands::RowsRemoved);
    TModalAnswer<QMessageBox> answer([key](QMessageBox* box) {
      if (key == Qt::Key_N)
        Click(box, "No");
      else
        QTest::keyClick(box, Qt::Key(key));
    });
    trash ? FRows->SendToTrash() : FRows->DeletePermanently();
    QVERIFY(answer.Seen);
    QVERIFY(Exists(FDir + "a.exe"));
    QCOMPARE(FullNames(), QStringList{FDir + "a.exe"});
    QVERIFY(FView->selectionModel()->selectedRows().isEmpty());
    QCOMPARE(removed.size(), 1);
  }

  // A file the user may not write stays with its row, silently; links go as
  // links and nothing outside a deleted folder is touched; a record whose
  // path became a folder takes the folder with it.
  void deletePermanently()
  {
    MakeFolder(FDir + "outside");
    MakeFile(FDir + "outside/precious.exe");
    MakeFile(FDir + "a.exe", 0666);
    MakeFile(FDir + "readonly.exe", 0444);
    MakeFolder(FDir + "tree");
    MakeFile(FDir + "tree/inner.exe", 0666);
    MakeLink(FDir + "outside", FDir + "tree/dirlink");
    MakeLink(FDir + "outside/precious.exe", FDir + "tree/filelink.exe");
    MakeLink(FDir + "outside", FDir + "rowlink");
    MakeFolder(FDir + "nowafolder.exe");
    MakeFile(FDir + "nowafolder.exe/x.dll", 0666);
    Fill({FDir + "a.exe", FDir + "readonly.exe", FDir + "tree", FDir + "rowlink", FDir + "nowafolder.exe",
          FDir + "outside/precious.exe"});
    Select({0, 1, 2, 3, 4});

    TModalAnswer<QMessageBox> yes([](QMessageBox* box) { Click(box, "Yes"); });
    AsOrdinaryUser([&] { FRows->DeletePermanently(); });
    QVERIFY(yes.Seen);

    QCOMPARE(FullNames(), (QStringList{FDir + "readonly.exe", FDir + "outside/precious.exe"}));
    QVERIFY(Exists(FDir + "readonly.exe"));
    for (const char* gone : {"a.exe", "tree", "rowlink", "nowafolder.exe"}) QVERIFY2(!Exists(FDir + gone), gone);
    QVERIFY(Exists(FDir + "outside/precious.exe"));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  // An error raised while one path is removed shows one box and the command
  // goes on; while the box is open the list shows no row past the store's end.
  void errorWhileRemovingIsShownAndTheCommandGoesOn()
  {
    for (const char* n : {"a.exe", "b.exe", "c.exe"}) MakeFile(FDir + n);
    Fill({FDir + "a.exe", FDir + "b.exe", FDir + "c.exe"});
    Select({0, 1, 2});
    FRows->DeleteFile = [this](const QString& Path) -> bool {
      if (Path.endsWith("b.exe")) throw EOSError(13, QStringLiteral("Permission denied"));
      return ::unlink(EncodeName(Path).constData()) == 0;
    };

    TModalAnswer<QMessageBox> yes([](QMessageBox* box) { Click(box, "Yes"); });
    TBoxSeen seen;
    int rowsShown = -1;
    size_t recordsHeld = 0;
    QTimer errorAnswer;
    connect(&errorAnswer, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !yes.Seen || !box->button(QMessageBox::Ok)) return;
      errorAnswer.stop();
      seen = Describe(box);
      rowsShown = FModel->rowCount();
      recordsHeld = FStore.size();
      box->button(QMessageBox::Ok)->click();
    });
    errorAnswer.start(5);
    FRows->DeletePermanently();

    QCOMPARE(seen.Text, QStringLiteral("EOSError error raised, with message : Permission denied"));
    QCOMPARE(seen.Caption, QStringLiteral("Dravinel"));
    QCOMPARE(seen.Buttons, QStringList{"OK"});
    QCOMPARE(rowsShown, 2);
    QCOMPARE(recordsHeld, size_t(2));
    QCOMPARE(FullNames(), QStringList{FDir + "b.exe"});
    QVERIFY(!Exists(FDir + "c.exe"));
  }

  // The window's entries reach the commands: double-click opens, "Permanently
  // Delete" deletes and the item count follows.
  void windowEntries()
  {
    auto settings = std::make_unique<QTemporaryDir>();
    qputenv("DRAVINEL_SETTINGS_DIR", settings->path().toUtf8());
    TAppContext ctx;
    TAppForm form(ctx);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    MakeFile(FDir + "a.exe");
    MakeFile(FDir + "b.exe");
    std::vector<TMyRecord> batch(2);
    batch[0].FFullName = FDir + "a.exe";
    batch[1].FFullName = FDir + "b.exe";
    Ui(&form).ListModel->AppendBatch(batch);
    QTableView* list = Ui(&form).ListView1;

    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QRect cell = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_COMPARE(FXdgOpen.Calls(), QStringList{Uri(FDir + "b.exe")});

    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    TModalAnswer<QMessageBox> yes([](QMessageBox* box) { Click(box, "Yes"); });
    Ui(&form).PermanentlyDelete1->trigger();
    QVERIFY(yes.Seen);
    QVERIFY(!Exists(FDir + "a.exe"));
    QCOMPARE(ctx.FileRecords.size(), size_t(1));
    QVERIFY(Ui(&form).StatusPanel1->text().contains(u'1'));
  }
};

int main(int argc, char** argv)
{
  QTemporaryDir home;
  TPrivateXServer x;
  TPrivateSessionBus bus;
  if (!home.isValid() || !x.Start() || !bus.Start()) {
    fprintf(stderr, "Xvfb or dbus-daemon did not start\n");
    return 1;
  }
  // The home trash in a temporary folder on the tests' own mount.
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()) + "/data");
  QApplication app(argc, argv);
  TestRowCommands tc;
  QTEST_SET_MAIN_SOURCE_PATH
  const int failed = QTest::qExec(&tc, argc, argv);
  RemoveTree(QFile::encodeName(home.path()));
  return failed;
}
#include "test_rowcommands.moc"
