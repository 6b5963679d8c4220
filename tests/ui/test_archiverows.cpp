// View > Look Inside Archives in the window: the remembered entry, the rows
// of archive members a scan lists (a real module zipped at test time with
// Python's zipfile, and that zip inside another), their details read after
// the scan, the commands that leave them out, the unread archive's note and
// the exports that hold them.

#include "appformaccess.h"
#include "export/exportwriters.h"
#include "modalanswer.h"
#include "ui/appcontext.h"
#include "ui/listcolumns.h"
#include "ui/main.h"
#include "ui/resultsmodel.h"
#include "ui/rowcommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

const char* const Notepad = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/notepad.exe";

QByteArray ReadAll(const QString& Path)
{
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs Python's zipfile in Folder: tools.zip holds bin/notepad.exe and
// readme.txt, outer.zip holds tools.zip, broken.zip is tools.zip cut in half.
bool MakeZips(const QString& Folder)
{
  QProcess p;
  p.setWorkingDirectory(Folder);
  p.start(QStringLiteral(DRAVINEL_SYSTEM_PYTHON), {QStringLiteral("-c"), QStringLiteral(R"(
import zipfile
with zipfile.ZipFile('tools.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.write('a.exe', 'bin/notepad.exe')
    z.writestr('readme.txt', 'not a module\n')
with zipfile.ZipFile('outer.zip', 'w', zipfile.ZIP_STORED) as z:
    z.write('tools.zip', 'tools.zip')
b = open('tools.zip', 'rb').read()
open('broken.zip', 'wb').write(b[:len(b) // 2])
)")});
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Answers a box by the caption of one of its buttons.
void Click(QMessageBox* Box, const QString& Caption)
{
  for (QAbstractButton* b : Box->buttons())
    if (b->text() == Caption) return b->click();
  Box->close();
}

}  // namespace

class TestArchiveRows : public QObject {
  Q_OBJECT

  QTemporaryDir FTree;
  std::unique_ptr<QTemporaryDir> FProgramDir, FConfigDir;
  std::unique_ptr<TAppContext> FCtx;
  std::unique_ptr<TAppForm> FForm;

  QString Root() const { return FTree.path(); }
  QString SettingsPath() const { return FProgramDir->filePath("settings.ini"); }

  TAppForm* NewForm()
  {
    FForm.reset();
    FCtx = std::make_unique<TAppContext>();
    FForm = std::make_unique<TAppForm>(*FCtx);
    return FForm.get();
  }

  // A window with the entry on, having scanned the tree.
  TAppForm* Scanned()
  {
    TAppForm* form = NewForm();
    if (!Ui(form).LookInsideArchives1->isChecked()) Ui(form).LookInsideArchives1->trigger();
    Ctx(form).SelectedDir = Root();
    form->AddMyFolder(Root());
    QSignalSpy ended(form, &TAppForm::ScanEnded);
    form->Button1Click();
    if (!ended.wait(60000)) return nullptr;
    return form;
  }

  // Saves the window's picture when the environment names a folder for them.
  void Shot(const QString& Name)
  {
    const QString dir = qEnvironmentVariable("DRAVINEL_TEST_SHOTS");
    if (dir.isEmpty()) return;
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
    FForm->grab().save(QDir(dir).filePath(Name + "-x" + scale + ".png"));
  }

  static int RowOf(TAppForm* form, const QString& Name)
  {
    const TFileRecords& store = Ui(form).ListModel->Store();
    for (size_t i = 0; i < store.size(); ++i)
      if (store[i].FFullName == Name) return int(i);
    return -1;
  }

  static QString Cell(TAppForm* form, int Row, int Column)
  {
    TResultsModel* m = Ui(form).ListModel;
    return m->data(m->index(Row, Column)).toString();
  }

  static void Select(TAppForm* form, const QList<int>& Rows)
  {
    QItemSelectionModel* sel = Ui(form).ListView1->selectionModel();
    sel->clearSelection();
    for (int r : Rows)
      sel->select(Ui(form).ListView1->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  QString Member() const { return Root() + "/tools.zip!/bin/notepad.exe"; }
  QString Nested() const { return Root() + "/outer.zip!/tools.zip!/bin/notepad.exe"; }

private slots:
  void initTestCase()
  {
    QCoreApplication::setApplicationName(QStringLiteral("Dravinel"));
    if (!QFile::exists(QString::fromLatin1(Notepad))) QSKIP("Wine's modules are not installed");
    QVERIFY(QFile::copy(QString::fromLatin1(Notepad), Root() + "/a.exe"));
    QVERIFY(MakeZips(Root()));
  }

  void init()
  {
    FProgramDir = std::make_unique<QTemporaryDir>();
    FConfigDir = std::make_unique<QTemporaryDir>();
    qputenv("DRAVINEL_SETTINGS_DIR", FProgramDir->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", FConfigDir->path().toUtf8());
  }

  void cleanup()
  {
    FForm.reset();
    FCtx.reset();
  }

  // Off at first and not written; written at once when changed, and read back.
  void entryRememberedOnlyOnceChanged()
  {
    TAppForm* form = NewForm();
    QAction* entry = Ui(form).LookInsideArchives1;
    QVERIFY(entry->isCheckable());
    QVERIFY(!entry->isChecked());
    QVERIFY(!ReadAll(SettingsPath()).contains("LookInsideArchives"));

    entry->trigger();
    QVERIFY(ReadAll(SettingsPath()).contains("LookInsideArchives=ON\r\n"));
    form = NewForm();
    QVERIFY(Ui(form).LookInsideArchives1->isChecked());

    Ui(form).LookInsideArchives1->trigger();
    QVERIFY(ReadAll(SettingsPath()).contains("LookInsideArchives=OFF\r\n"));
    form = NewForm();
    QVERIFY(!Ui(form).LookInsideArchives1->isChecked());
  }

  // Off, a scan lists files only; on, the members whose names pass the
  // filter, with their own kind, while the archives' own rows stay out of a
  // filter that does not name them. The archive that could not be read is
  // told in the status bar.
  void scanListsMembers()
  {
    TAppForm* form = NewForm();
    Ctx(form).SelectedDir = Root();
    form->AddMyFolder(Root());
    QSignalSpy ended(form, &TAppForm::ScanEnded);
    form->Button1Click();
    QVERIFY(ended.wait(60000));
    QCOMPARE(Ui(form).ListModel->Count(), 1);
    QVERIFY(Ui(form).StatusPanel2->isHidden());

    form = Scanned();
    QVERIFY(form);
    QStringList names;
    for (const TMyRecord& r : Ui(form).ListModel->Store()) names << r.FFullName;
    names.sort();
    QCOMPARE(names, (QStringList{Root() + "/a.exe", Nested(), Member()}));
    const int file = RowOf(form, Root() + "/a.exe"), member = RowOf(form, Member()), nested = RowOf(form, Nested());
    QCOMPARE(Cell(form, file, 1), QString("EXE64"));
    for (int row : {member, nested}) {
      QCOMPARE(Cell(form, row, 1), Cell(form, file, 1));  // the same module, zipped
      QCOMPARE(Cell(form, row, 2), QString("EXE"));
      QCOMPARE(Cell(form, row, 4), Cell(form, file, 4));  // the size the zip records
      QVERIFY(!Ui(form).ListModel->data(Ui(form).ListModel->index(row, 0), Qt::DecorationRole).isNull());
    }
    QCOMPARE(Ui(form).ListModel->Store()[size_t(member)].FName, QString("notepad.exe"));
    QCOMPARE(MemberNamesOf(Ui(form).ListModel->Store()[size_t(nested)]),
             (QStringList{"tools.zip", "bin/notepad.exe"}));
    QCOMPARE(DiskPathOf(Ui(form).ListModel->Store()[size_t(nested)]), Root() + "/outer.zip");
    QCOMPARE(form->StatusText(1), QString("3 items"));
    QVERIFY2(form->StatusText(0).startsWith("Finished (Elapsed Time: "), qPrintable(form->StatusText(0)));
    QVERIFY2(form->StatusText(0).endsWith(" s)"), qPrintable(form->StatusText(0)));
    QCOMPARE(Ui(form).StatusPanel2->text(), QString("1 archive not read"));
    QVERIFY(!Ui(form).StatusPanel2->isHidden());
    QVERIFY2(Ui(form).StatusPanel2->toolTip().startsWith(Root() + "/broken.zip: archive not read ("),
             qPrintable(Ui(form).StatusPanel2->toolTip()));
    form->resize(1200, form->height());  // wide enough for the member names
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    Shot("archive-rows");

    // A filter that names archives lists their own rows too.
    Ui(form).EditFile->setText("*.exe;tools.zip");
    QSignalSpy again(form, &TAppForm::ScanEnded);
    form->Button1Click();
    QVERIFY(again.wait(60000));
    QVERIFY(RowOf(form, Root() + "/tools.zip") >= 0);
    QVERIFY(!Ui(form).StatusPanel2->isHidden());
    QCOMPARE(Cell(form, RowOf(form, Root() + "/tools.zip"), 1), QString());
    QVERIFY(RowOf(form, Member()) >= 0);
  }

  // Columns shown after the scan: the members' details, hash and signature
  // are read from their bytes in the archive, as the file's are from the
  // disk; the hash equals sha256sum's of the file.
  void valuesOfMembersReadAfterTheScan()
  {
    TAppForm* form = Scanned();
    QVERIFY(form);
    const int file = RowOf(form, Root() + "/a.exe"), member = RowOf(form, Member()), nested = RowOf(form, Nested());
    QCOMPARE(Cell(form, member, TResultsModel::FirstDetailsColumn), QString());
    for (QAction* a : Ui(form).ListColumns->Actions())
      if (QStringList{"Machine", "Subsystem", ".NET", "SHA-256", "Signature"}.contains(a->text())) a->trigger();
    QProcess sum;
    sum.start("sha256sum", {Root() + "/a.exe"});
    QVERIFY(sum.waitForFinished(60000));
    const QString hash = QString::fromLatin1(sum.readAllStandardOutput().left(64));
    QCOMPARE(hash.size(), 64);
    const int hashColumn = TResultsModel::FactsColumnEnd - 1, sigColumn = TResultsModel::FirstSignatureColumn;
    QTRY_COMPARE(Cell(form, file, TResultsModel::FirstDetailsColumn), QString("x64"));
    QTRY_COMPARE(Cell(form, file, hashColumn), hash);
    QTRY_VERIFY(!Cell(form, file, sigColumn).isEmpty());
    for (int row : {member, nested}) {
      for (int c = TResultsModel::FirstDetailsColumn; c < TResultsModel::DetailsColumnEnd; ++c)
        QTRY_COMPARE(Cell(form, row, c), Cell(form, file, c));
      QTRY_COMPARE(Cell(form, row, hashColumn), hash);
      QTRY_COMPARE(Cell(form, row, sigColumn), Cell(form, file, sigColumn));
    }
  }

  // Rename, Copy Files, the trash and Delete: disabled for members alone; a
  // mixed selection acts on the files and tells how many rows it left out.
  void fileCommandsLeaveMembersOut()
  {
    TAppForm* form = Scanned();
    QVERIFY(form);
    const int file = RowOf(form, Root() + "/a.exe"), member = RowOf(form, Member()), nested = RowOf(form, Nested());
    const QList<QAction*> fileOnly{Ui(form).Rename1, Ui(form).CopyFilestoClipboard1, Ui(form).SendtoRecycleBin1,
                                   Ui(form).PermanentlyDelete1};
    Select(form, {member});
    for (QAction* a : fileOnly) QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    QVERIFY(Ui(form).Open1->isEnabled() && Ui(form).ShowinExplorer1->isEnabled());
    Select(form, {member, nested});
    for (QAction* a : fileOnly) QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    Select(form, {file, member, nested});
    for (QAction* a : fileOnly) QVERIFY2(a->isEnabled(), qPrintable(a->text()));

    QString said;
    {
      TModalAnswer<QMessageBox> answer([&said](QMessageBox* box) {
        said = box->text();
        Click(box, "OK");
      });
      Ui(form).CopyFilestoClipboard1->trigger();
      QVERIFY(answer.Seen);
    }
    QCOMPARE(said, QString("2 items inside archives were left out: they are not files on disk."));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied);
    QCOMPARE(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(Root() + "/a.exe")});

    // The question of Delete says it too; No leaves every file and row.
    {
      TModalAnswer<QMessageBox> answer([&said](QMessageBox* box) {
        said = box->text();
        Click(box, "No");
      });
      Ui(form).PermanentlyDelete1->trigger();
      QVERIFY(answer.Seen);
    }
    QVERIFY2(said.endsWith("\n\n" + TRowCommands::LeftOutText(2)), qPrintable(said));
    QCOMPARE(TRowCommands::LeftOutText(1), QString("1 item inside an archive was left out: it is not a file on disk."));
    QVERIFY(QFile::exists(Root() + "/a.exe") && QFile::exists(Root() + "/tools.zip"));
    QCOMPARE(Ui(form).ListModel->Count(), 3);

    // Remove from List touches no file: members go like any row.
    Select(form, {member});
    Ui(form).RemovefromList1->trigger();
    QCOMPARE(Ui(form).ListModel->Count(), 2);
    QCOMPARE(RowOf(form, Member()), -1);
  }

  // Every export form writes a member row by its archive!/member name.
  void exportsHoldMemberRows_data()
  {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("file");
    QTest::newRow("text") << int(TExportFormat::Txt) << "list.txt";
    QTest::newRow("csv") << int(TExportFormat::Csv) << "list.csv";
    QTest::newRow("html") << int(TExportFormat::Html) << "list.html";
    QTest::newRow("xlsx") << int(TExportFormat::Spreadsheet) << "list.xlsx";
  }

  void exportsHoldMemberRows()
  {
    QFETCH(int, format);
    QFETCH(QString, file);
    TAppForm* form = Scanned();
    QVERIFY(form);
    QTemporaryDir out;
    TExportOptions options;
    options.Format = TExportFormat(format);
    options.Bits = true;
    const QString path = out.filePath(file);
    ExportToFile(Ctx(form).FileRecords, options, path);
    QStringList cells;
    if (options.Format == TExportFormat::Spreadsheet) {
      // Read back by an independent reader of the workbook.
      QProcess p;
      p.start(QStringLiteral(DRAVINEL_SYSTEM_PYTHON),
              {"-c", "import openpyxl, sys\n"
                     "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):\n"
                     "    print('\\t'.join(str(v) for v in row))\n",
               path});
      QVERIFY(p.waitForFinished(60000));
      QCOMPARE(p.exitCode(), 0);
      cells = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
    } else {
      cells = QString::fromUtf8(ReadAll(path)).split(QStringLiteral("\r\n"));
    }
    for (const QString& name : {Member(), Nested()}) {
      const bool found = std::any_of(cells.begin(), cells.end(), [&](const QString& line) {
        return line.contains(name) && line.contains("EXE64");
      });
      QVERIFY2(found, qPrintable(name));
    }
  }
};

QTEST_MAIN(TestArchiveRows)
#include "test_archiverows.moc"
