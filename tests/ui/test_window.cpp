#include "ui/appcontext.h"
#include "common/formatsettings.h"
#include "modalanswer.h"
#include "platform/desktop.h"
#include "platform/error.h"
#include "platform/fsname.h"
#include "ui/application.h"
#include "ui/balloonhint.h"
#include "appformaccess.h"
#include "scan/filtermask.h"
#include "support/filesizelimit.h"
#include "support/namebytes.h"
#include "support/pefixture.h"
#include "ui/listcolumns.h"
#include "ui/main.h"
#include "ui/resultsmodel.h"
#include "ui/showncolumns.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Bom("\xEF\xBB\xBF");
const QString DefaultMask = "*.exe;*.dll;*.sys;*.ocx;*.cpl;*.scr;*.drv;*.efi;*.acm;*.ax";

QByteArray ReadAll(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray Ini(const QList<QByteArray>& lines)
{
  QByteArray out = Bom + "[Settings]\r\n";
  for (const QByteArray& l : lines) out += l + "\r\n";
  return out + "\r\n";
}

// A message box's title and text, captured when it is answered.
struct TBoxSeen {
  QString Title, Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

std::unique_ptr<TModalAnswer<QMessageBox>> AnswerBox(TBoxSeen& seen, int button = QMessageBox::Ok)
{
  return std::make_unique<TModalAnswer<QMessageBox>>([&seen, button](QMessageBox* box) {
    seen = {box->windowTitle(), box->text(), box->icon()};
    if (QAbstractButton* b = box->button(QMessageBox::StandardButton(button)))
      b->click();
    else
      box->close();
  });
}

}  // namespace

class TestWindow : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> FProgramDir, FConfigDir, FTree;
  std::unique_ptr<TAppContext> FCtx;
  std::unique_ptr<TAppForm> FForm;

  QString SettingsPath() const { return FProgramDir->filePath("settings.ini"); }

  TAppForm* NewForm()
  {
    FForm.reset();
    FCtx = std::make_unique<TAppContext>();
    FForm = std::make_unique<TAppForm>(*FCtx);
    return FForm.get();
  }

  // a.exe, b.dll, notes.txt, sub/c.exe, sub/deeper/d.exe
  QString MakeTree()
  {
    FTree = std::make_unique<QTemporaryDir>();
    const QString root = FTree->path();
    WriteAll(root + "/a.exe", "MZ" + QByteArray(200, '\0'));
    WriteAll(root + "/b.dll", "hello");
    WriteAll(root + "/notes.txt", "text");
    WriteAll(root + "/sub/c.exe", "");
    WriteAll(root + "/sub/deeper/d.exe", "MZ");
    return root;
  }

  QString MakeBigTree(int files)
  {
    FTree = std::make_unique<QTemporaryDir>();
    const QString root = FTree->path();
    for (int d = 0; d < 20; ++d) {
      QDir().mkpath(root + QString("/d%1").arg(d));
      for (int i = 0; i < files / 20; ++i) WriteAll(root + QString("/d%1/f%2.exe").arg(d).arg(i), "MZ");
    }
    return root;
  }

  static void ChooseFolder(TAppForm* form, const QString& path)
  {
    Ctx(form).SelectedDir = path;
    form->AddMyFolder(path);
  }

  // The columns the list shows, as the model's column numbers in the header's order ("01234").
  static QString ShownColumns(TAppForm* form)
  {
    QString shown;
    const QHeaderView* header = Ui(form).ListView1->horizontalHeader();
    for (int v = 0; v < header->count(); ++v)
      if (!header->isSectionHidden(header->logicalIndex(v)))
        shown += QString::number(Ui(form).ShownColumns->ToSource(header->logicalIndex(v)));
    return shown;
  }

  // The check list's entry of a column.
  static QAction* ColumnEntry(TAppForm* form, const QString& text)
  {
    for (QAction* a : Ui(form).ListColumns->Actions())
      if (a->text() == text) return a;
    return nullptr;
  }

  static bool IdleAfterScan(TAppForm* form)
  {
    return Ui(form).Button1->text() == "Start" && Ui(form).Button2->isEnabled() && Ui(form).EditFile->isEnabled() &&
           Ui(form).CheckBoxFile->isEnabled() && Ui(form).CheckBox1->isEnabled() && Ui(form).CheckBox3->isEnabled() &&
           Ui(form).CheckBox4->isEnabled() && Ui(form).BitBtn1->isEnabled() && !QApplication::overrideCursor() &&
           !form->ScanRunning();
  }

  static void Drop(TAppForm* form, const QList<QUrl>& urls)
  {
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &drop);
    delete mime;
  }

private slots:
  void initTestCase()
  {
    QCoreApplication::setApplicationName(QStringLiteral("Dravinel"));  // the application's title, as the program sets it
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

  void firstStartWritesOnlyFileMask()
  {
    TAppForm* form = NewForm();
    QCOMPARE(ReadAll(SettingsPath()), Ini({"FileMask=" + DefaultMask.toUtf8()}));
    QCOMPARE(FCtx->SettingsDir, FProgramDir->path() + "/");
    QCOMPARE(form->windowTitle(), QString("ORMVALE - Dravinel"));
    QCOMPARE(Ui(form).LabelDirectory->text(), QString("[None]"));
    QVERIFY(Ui(form).CheckBox1->isChecked() && Ui(form).CheckBox3->isChecked() && Ui(form).CheckBox4->isChecked());
    QVERIFY(!Ui(form).CheckBoxFile->isChecked());
    QVERIFY(!Ui(form).Button2->isEnabled());
  }

  void settingsGoToTheUserFolderWhenTheProgramFolderIsNotWritable()
  {
    WriteAll(FProgramDir->filePath("chk.tmp"), "");  // a leftover probe file
    NewForm();
    const QString expected = FConfigDir->path() + "/ORMVALE/Dravinel/";
    QCOMPARE(FCtx->SettingsDir, expected);
    QCOMPARE(ReadAll(expected + "settings.ini"), Ini({"FileMask=" + DefaultMask.toUtf8()}));
    QVERIFY(!QFile::exists(SettingsPath()));
  }

  void storedValuesApplied_data()
  {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<bool>("sizes");
    QTest::addColumn<bool>("icons");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("lower-case off leaves a box checked")
        << Ini({"IncludeSubfolders=off"}) << DefaultMask << true << true << true << false
        << Ini({"IncludeSubfolders=off", "FileMask=" + DefaultMask.toUtf8()});
    QTest::newRow("OFF unchecks, names matched without case")
        << (Bom + "[settings]\r\nfilemask=*.exe\r\nincludesubfolders=OFF\r\nCALCULATEFILESIZE=OFF\r\nShowIcons=OFF\r\n\r\n")
        << "*.exe" << false << false << false << false
        << (Bom + "[settings]\r\nfilemask=*.exe\r\nincludesubfolders=OFF\r\nCALCULATEFILESIZE=OFF\r\nShowIcons=OFF\r\n\r\n");
    QTest::newRow("case-sensitive ON strips wildcards from the loaded mask")
        << Ini({"FileMask=*.exe;*.dll", "FilterCaseSensitive=ON"}) << ".exe;.dll" << true << true << true << true
        << Ini({"FileMask=.exe;.dll", "FilterCaseSensitive=ON"});
    QTest::newRow("case-sensitive on in lower case is ignored")
        << Ini({"FileMask=*.exe", "FilterCaseSensitive=on"}) << "*.exe" << true << true << true << false
        << Ini({"FileMask=*.exe", "FilterCaseSensitive=on"});
    QTest::newRow("hand-edited: blanks around = and a comment")
        << (Bom + "; mine\r\n[Settings]\r\nFileMask = *.exe \r\n;ShowIcons=OFF\r\nFilterCaseSensitive = ON\r\n")
        << ".exe" << true << true << true << true << Ini({"FileMask=.exe", "FilterCaseSensitive=ON"});
    QTest::newRow("undecodable file is replaced")
        << QByteArray("[Settings]\r\nFileMask=\xff\xfe\r\n") << DefaultMask << true << true << true << false
        << Ini({"FileMask=" + DefaultMask.toUtf8()});
  }

  void storedValuesApplied()
  {
    QFETCH(QByteArray, stored);
    QFETCH(QString, mask);
    QFETCH(bool, subfolders);
    QFETCH(bool, sizes);
    QFETCH(bool, icons);
    QFETCH(bool, caseSensitive);
    QFETCH(QByteArray, written);

    WriteAll(SettingsPath(), stored);
    TAppForm* form = NewForm();
    QCOMPARE(Ui(form).EditFile->text(), mask);
    QCOMPARE(Ui(form).CheckBox3->isChecked(), subfolders);
    QCOMPARE(Ui(form).CheckBox1->isChecked(), sizes);
    QCOMPARE(Ui(form).CheckBox4->isChecked(), icons);
    QCOMPARE(Ui(form).CheckBoxFile->isChecked(), caseSensitive);
    QCOMPARE(ReadAll(SettingsPath()), written);
  }

  // The shown columns as stored; the file is not written at start.
  void storedColumns_data()
  {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no key: the first five") << QByteArray() << "01234";
    QTest::newRow("named columns") << QByteArray("VisibleColumns=name,machine,dotnet") << "057";
    QTest::newRow("names unknown or not exact: the first five") << QByteArray("VisibleColumns=Name,x") << "01234";
    QTest::newRow("empty: the first five") << QByteArray("VisibleColumns=") << "01234";
  }

  void storedColumns()
  {
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    const QByteArray file = stored.isEmpty() ? Ini({"FileMask=*.exe"}) : Ini({"FileMask=*.exe", stored});
    WriteAll(SettingsPath(), file);
    TAppForm* form = NewForm();
    QCOMPARE(ShownColumns(form), shown);
    QCOMPARE(ReadAll(SettingsPath()), file);
    // The rows name columns 0 to 9 by their digit; none of them shows a later one.
    for (int c = 0; c < TResultsModel::ColumnCount; ++c)
      QCOMPARE(Ui(form).ListColumns->Actions()[c]->isChecked(), c < 10 && shown.contains(QString::number(c)));
  }

  // The View menu and the header's pop-up menu offer the same check list of
  // every column; a change is written at once and applied at the next start.
  void columnsChosenAndRemembered()
  {
    TAppForm* form = NewForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QCOMPARE(ShownColumns(form), QString("01234"));
    QStringList entries;
    for (QAction* a : Ui(form).View1->actions())
      if (!a->isSeparator() && !a->menu()) entries << a->text();
    QCOMPARE(entries, (QStringList{"Filename", "Bits", "Extension", "Date Modified", "Size (bytes)", "Machine",
                                   "Subsystem", ".NET", "File Version", "Product Version", "Company", "Description",
                                   "SHA-256", "Signature", "Signer", "Look Inside Archives"}));
    QCOMPARE(Ui(form).MainMenu1->actions().at(2)->text(), QString("&View"));

    // A right click on the header opens the same list.
    QHeaderView* header = Ui(form).ListView1->horizontalHeader();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 5), header->mapToGlobal(QPoint(20, 5)));
    QApplication::sendEvent(header->viewport(), &click);
    QMenu* menu = Ui(form).ListColumns->HeaderMenu();
    QVERIFY(menu->isVisible());
    QList<QAction*> inMenu = menu->actions();
    inMenu.removeIf([](QAction* a) { return a->isSeparator(); });
    QCOMPARE(inMenu, Ui(form).ListColumns->Actions());
    menu->close();

    ColumnEntry(form, "Machine")->trigger();
    QCOMPARE(ShownColumns(form), QString("012345"));
    QCOMPARE(ReadAll(SettingsPath()),
             Ini({"FileMask=" + DefaultMask.toUtf8(), "VisibleColumns=name,bits,extension,date,size,machine"}));
    for (const char* hide : {"Filename", "Bits", "Extension", "Date Modified", "Size (bytes)"})
      ColumnEntry(form, hide)->trigger();
    QCOMPARE(ShownColumns(form), QString("5"));
    // The last column shown stays: its entry cannot be unchecked.
    QVERIFY(!ColumnEntry(form, "Machine")->isEnabled());
    QVERIFY(ColumnEntry(form, "Bits")->isEnabled());
    QCOMPARE(ReadAll(SettingsPath()), Ini({"FileMask=" + DefaultMask.toUtf8(), "VisibleColumns=machine"}));

    form = NewForm();
    QCOMPARE(ShownColumns(form), QString("5"));
    ColumnEntry(form, ".NET")->trigger();
    QVERIFY(ColumnEntry(form, "Machine")->isEnabled());
    QCOMPARE(ReadAll(SettingsPath()), Ini({"FileMask=" + DefaultMask.toUtf8(), "VisibleColumns=machine,dotnet"}));
  }

  // A scan reads the details only while a details column is shown; a column
  // shown after a scan gets the details of the rows listed; a click on a
  // details header sorts by it.
  void detailsReadWhileAColumnShowsThem()
  {
    FTree = std::make_unique<QTemporaryDir>();
    const QString root = FTree->path();
    TPeSpec x64;
    x64.Machine = 0x8664;
    x64.Pe64 = true;
    x64.Subsystem = 2;
    TPeSpec net;
    net.Clr = true;
    WriteAll(root + "/a.dll", PeImage(x64));
    WriteAll(root + "/b.exe", PeImage(net));
    WriteAll(root + "/c.exe", "MZ" + QByteArray(200, '\0'));
    TAppForm* form = NewForm();
    ChooseFolder(form, root);
    TResultsModel* model = Ui(form).ListModel;
    auto scan = [&] {
      QSignalSpy ended(form, &TAppForm::ScanEnded);
      form->Button1Click();
      QVERIFY(ended.wait(30000));
      QCOMPARE(model->rowCount(), 3);
      model->SortBy(0, false);
    };

    const auto texts = [model] {
      QStringList out;
      for (int r = 0; r < 3; ++r)
        for (int c = 5; c < 8; ++c) out << model->data(model->index(r, c)).toString();
      return out;
    };
    const QStringList expected{"x64", "gui", "", "x86", "console", "anycpu", "", "", ""};

    scan();
    for (const TMyRecord& r : model->Store()) QVERIFY(!TResultsModel::DetailsRead(r));

    ColumnEntry(form, ".NET")->trigger();
    QTRY_COMPARE(texts(), expected);
    scan();
    QCOMPARE(texts(), expected);

    form->ListView1ColumnClick(7);
    QCOMPARE(model->data(model->index(0, 0)).toString(), root + "/b.exe");
    QCOMPARE(TAppFormTestAccess::SortedColumn(*form), 7);
    form->ListView1ColumnClick(7);
    QCOMPARE(model->data(model->index(2, 0)).toString(), root + "/b.exe");
    QVERIFY(TAppFormTestAccess::Descending(*form));
  }

  void lastFolderAppliedWithoutCheck()
  {
    WriteAll(SettingsPath(), Ini({"LastFolder=/no/such/folder"}));
    TAppForm* form = NewForm();
    QCOMPARE(Ui(form).LabelDirectory->text(), QString("/no/such/folder"));
    QCOMPARE(FCtx->SelectedDir, QString("/no/such/folder"));
  }

  void changesAreWrittenAtOnce()
  {
    TAppForm* form = NewForm();
    Ui(form).EditFile->setText("*.e");
    QCOMPARE(ReadAll(SettingsPath()), Ini({"FileMask=*.e"}));
    Ui(form).CheckBox4->setChecked(false);
    Ui(form).CheckBox3->setChecked(false);
    Ui(form).CheckBox3->setChecked(true);
    Ui(form).CheckBox1->setChecked(false);
    QCOMPARE(ReadAll(SettingsPath()),
             Ini({"FileMask=*.e", "ShowIcons=OFF", "IncludeSubfolders=ON", "CalculateFilesize=OFF"}));
  }

  void caseSensitiveWrapAndUnwrap_data()
  {
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("check");
    QTest::addColumn<QString>("after");

    QTest::newRow("check strips * and ?") << "*.exe;a?c" << true << ".exe;ac";
    QTest::newRow("uncheck wraps each item") << ".exe;.dll;.sys" << false << "*.exe*;*.dll*;*.sys*";
    QTest::newRow("uncheck wraps a single item whole") << ".exe" << false << "*.exe*";
    QTest::newRow("uncheck, blanks and an empty item stay") << " .exe ;; .dll" << false << " *.exe* ;; *.dll*";
    QTest::newRow("uncheck on empty text") << "" << false << "*";
  }

  // On and off again, the filter still matches what it matched.
  void caseSensitiveRoundTrip_data()
  {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("after");
    QTest::newRow("three extensions") << "*.exe;*.dll;*.sys" << "*.exe*;*.dll*;*.sys*";
    QTest::newRow("one extension") << "*.exe" << "*.exe*";
    QTest::newRow("a name and an extension") << "setup*;*.ocx" << "*setup*;*.ocx*";
  }
  void caseSensitiveRoundTrip()
  {
    QFETCH(QString, filter);
    QFETCH(QString, after);
    TAppForm* form = NewForm();
    Ui(form).EditFile->setText(filter);
    Ui(form).CheckBoxFile->setChecked(true);
    Ui(form).CheckBoxFile->setChecked(false);
    QCOMPARE(Ui(form).EditFile->text(), after);
    for (const char* name : {"a.exe", "B.DLL", "x.sys", "setup.exe", "c.ocx"})
      if (MatchesFilter(name, filter, false)) QVERIFY2(MatchesFilter(name, after, false), name);
  }

  void caseSensitiveWrapAndUnwrap()
  {
    QFETCH(QString, before);
    QFETCH(bool, check);
    QFETCH(QString, after);

    TAppForm* form = NewForm();
    if (!check) Ui(form).CheckBoxFile->setChecked(true);
    Ui(form).EditFile->setText(before);
    Ui(form).CheckBoxFile->setChecked(check);
    QCOMPARE(Ui(form).EditFile->text(), after);
    QCOMPARE(ReadAll(SettingsPath()),
             Ini({"FileMask=" + after.toUtf8(), "FilterCaseSensitive=" + QByteArray(check ? "ON" : "OFF")}));
  }

  void balloonHintAtCaseSensitive()
  {
    TAppForm* form = NewForm();
    form->show();
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(Ui(form).CheckBoxFile, &enter);
    QVERIFY(Ui(form).BalloonHint1->isVisible());
    QCOMPARE(Ui(form).BalloonHint1->Title(), QString("Wildcards can be used if Case-Sensitive is disabled"));
    QCOMPARE(Ui(form).BalloonHint1->Description(),
             QString("Wildcards are asterisks (*) or question marks (?).\nAn asterisk matches any number of "
                     "characters. A question mark matches a single arbitrary character."));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Ui(form).CheckBoxFile, &leave);
    QVERIFY(!Ui(form).BalloonHint1->isVisible());

    // Reached with the keyboard, the box shows the same hint until the focus leaves it.
    QFocusEvent tabIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(Ui(form).CheckBoxFile, &tabIn);
    QVERIFY(Ui(form).BalloonHint1->isVisible());
    QFocusEvent tabOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(Ui(form).CheckBoxFile, &tabOut);
    QVERIFY(!Ui(form).BalloonHint1->isVisible());
    QFocusEvent clickIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(Ui(form).CheckBoxFile, &clickIn);
    QVERIFY(!Ui(form).BalloonHint1->isVisible());
  }

  void addMyFolder_data()
  {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("stored");

    QTest::newRow("trailing slash removed") << "/opt/tools/" << "/opt/tools";
    QTest::newRow("plain folder") << "/opt/tools" << "/opt/tools";
    QTest::newRow("root keeps its slash") << "/" << "/";
    QTest::newRow("blank ignored") << " \t " << "";
  }

  void addMyFolder()
  {
    QFETCH(QString, chosen);
    QFETCH(QString, stored);

    TAppForm* form = NewForm();
    form->AddMyFolder(chosen);
    if (stored.isEmpty()) {
      QCOMPARE(Ui(form).LabelDirectory->text(), QString("[None]"));
      QCOMPARE(ReadAll(SettingsPath()), Ini({"FileMask=" + DefaultMask.toUtf8()}));
    } else {
      QCOMPARE(Ui(form).LabelDirectory->text(), stored);
      QCOMPARE(Ui(form).LabelDirectory->toolTip(), stored);
      QCOMPARE(ReadAll(SettingsPath()), Ini({"FileMask=" + DefaultMask.toUtf8(), "LastFolder=" + stored.toUtf8()}));
    }
  }

  void itemCount_data()
  {
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "0 item";
    QTest::newRow("one") << 1 << "1 item";
    QTest::newRow("two") << 2 << "2 items";
    QTest::newRow("grouped") << 12345 << "12,345 items";
  }

  void itemCount()
  {
    QFETCH(int, records);
    QFETCH(QString, text);
    TAppForm* form = NewForm();
    FCtx->AppFormatSettings = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    std::vector<TMyRecord> batch(static_cast<size_t>(records));
    Ui(form).ListModel->AppendBatch(batch);
    form->KacItemVarGuncelle();
    QCOMPARE(form->StatusText(1), text);
  }

  // The Filename column takes the width the window gains beyond its own size
  // and gives it back; the other columns keep their widths, and a width the
  // user drags Filename to grows and shrinks from there.
  void filenameColumnTakesTheExtraWidth()
  {
    TAppForm* form = NewForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTableView* list = Ui(form).ListView1;
    QHeaderView* header = list->horizontalHeader();
    QCOMPARE(header->sectionSize(0), 300);
    auto widths = [header, form] {
      QList<int> out;
      for (int c = 0; c < 5; ++c) out << header->sectionSize(Ui(form).ShownColumns->FromSource(c));  // the five shown at first
      return out;
    };
    // The date column is as wide as the locale's longest date text.
    const int date = header->sectionSize(Ui(form).ShownColumns->FromSource(3));
    const int extra = list->width() + 200 - 812;
    form->resize(form->width() + 200, form->height());
    QTRY_COMPARE(widths(), (QList<int>{300 + extra, 80, 80, date, 140}));

    header->resizeSection(2, 120);        // the user's width for Extension
    header->resizeSection(0, 280 + extra);  // and for Filename, at this size
    header->moveSection(4, 0);
    header->moveSection(1, 4);  // Filename dragged to the far right, keeping its width
    QCOMPARE(ShownColumns(form), QString("41230"));
    QCOMPARE(widths(), (QList<int>{280 + extra, 80, 120, date, 140}));
    form->resize(form->width() + 100, form->height());
    QTRY_COMPARE(widths(), (QList<int>{380 + extra, 80, 120, date, 140}));
    form->resize(form->width() - 300, form->height());
    QTRY_COMPARE(widths(), (QList<int>{280 + qMax(0, extra - 200), 80, 120, date, 140}));
    QCOMPARE(ShownColumns(form), QString("41230"));
  }

  void scanFillsTheList_data()
  {
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("default mask with subfolders")
        << true << DefaultMask << QStringList{"a.exe", "b.dll", "sub/c.exe", "sub/deeper/d.exe"};
    QTest::newRow("without subfolders") << false << DefaultMask << QStringList{"a.exe", "b.dll"};
    QTest::newRow("empty filter becomes *")
        << false << "" << QStringList{"a.exe", "b.dll", "notes.txt"};
  }

  void scanFillsTheList()
  {
    QFETCH(bool, subfolders);
    QFETCH(QString, filter);
    QFETCH(QStringList, found);

    const QString root = MakeTree();
    TAppForm* form = NewForm();
    form->show();
    Ui(form).CheckBox3->setChecked(subfolders);
    Ui(form).EditFile->setText(filter);
    ChooseFolder(form, root);
    const int beeps = platform::BeepCount();

    QSignalSpy ended(form, &TAppForm::ScanEnded);
    form->Button1Click();
    QCOMPARE(Ui(form).Button1->text(), QString("STOP"));
    QVERIFY(!Ui(form).EditFile->isEnabled() && !Ui(form).BitBtn1->isEnabled() && !Ui(form).Button2->isEnabled());
    QVERIFY(QApplication::overrideCursor());
    QVERIFY(ended.wait(30000));

    QVERIFY(IdleAfterScan(form));
    QVERIFY(form->StatusText(0).startsWith("Finished (Elapsed Time: "));
    QVERIFY(form->StatusText(0).endsWith(" s)"));
    QCOMPARE(form->StatusText(1), QString("%1 items").arg(found.size()));
    QCOMPARE(platform::BeepCount(), beeps + 1);
    if (filter.isEmpty()) QCOMPARE(Ui(form).EditFile->text(), QString("*"));

    QCOMPARE(Ui(form).ListModel->rowCount(), found.size());
    QStringList shown;
    for (int r = 0; r < Ui(form).ListModel->rowCount(); ++r)
      shown << Ui(form).ListModel->data(Ui(form).ListModel->index(r, 0)).toString().mid(root.size() + 1);
    shown.sort();
    QCOMPARE(shown, found);
  }

  void scanStartsFromAnEmptyList()
  {
    const QString root = MakeTree();
    TAppForm* form = NewForm();
    ChooseFolder(form, root);
    for (int i = 0; i < 2; ++i) {
      QSignalSpy ended(form, &TAppForm::ScanEnded);
      form->Button1Click();
      QVERIFY(ended.wait(30000));
      QCOMPARE(Ui(form).ListModel->rowCount(), 4);
      QCOMPARE(int(FCtx->FileRecords.size()), 4);
    }
  }

  void stopKeepsTheRowsFound()
  {
    const QString root = MakeBigTree(4000);
    TAppForm* form = NewForm();
    ChooseFolder(form, root);
    const int beeps = platform::BeepCount();
    QSignalSpy ended(form, &TAppForm::ScanEnded);
    form->Button1Click();
    form->Button1Click();  // STOP
    QVERIFY(ended.wait(30000));

    QVERIFY(IdleAfterScan(form));
    QVERIFY2(form->StatusText(0).startsWith("Interrupted by user (Elapsed Time: "), qPrintable(form->StatusText(0)));
    QVERIFY(form->StatusText(0).endsWith(" s)"));
    QVERIFY(int(FCtx->FileRecords.size()) < 4000);
    QCOMPARE(Ui(form).ListModel->rowCount(), int(FCtx->FileRecords.size()));
    QCOMPARE(platform::BeepCount(), beeps + 1);
  }

  // STOP pressed after the walk has ended, before its end-of-scan step ran:
  // the walk never saw it, so the scan finished.
  void stopAfterTheWalkEndedShowsTheFinishedText()
  {
    QTemporaryDir empty;
    TAppForm* form = NewForm();
    ChooseFolder(form, empty.path());
    QSignalSpy ended(form, &TAppForm::ScanEnded);
    // Released on the scan thread when its walk has ended; this thread runs
    // no events meanwhile, so the end-of-scan step waits for it.
    QSemaphore walked;
    TAppFormTestAccess::Scan(*form).Sink()->WalkEnded = [&walked] { walked.release(); };
    form->Button1Click();
    QVERIFY(walked.tryAcquire(1, 30000));
    TAppFormTestAccess::Scan(*form).Sink()->WalkEnded = nullptr;
    form->Button1Click();  // STOP
    QVERIFY(ended.wait(30000));
    QVERIFY(IdleAfterScan(form));
    QVERIFY2(form->StatusText(0).startsWith("Finished (Elapsed Time: "), qPrintable(form->StatusText(0)));
    QCOMPARE(form->StatusText(1), QString("0 item"));
  }

  void missingFolderWarns()
  {
    TAppForm* form = NewForm();
    ChooseFolder(form, "/no/such/folder");
    TBoxSeen seen;
    auto answer = AnswerBox(seen);
    form->Button1Click();
    QVERIFY(answer->Seen);
    QCOMPARE(seen.Title, QString("Warning"));
    QCOMPARE(seen.Text, QString("Directory not found!\n\n/no/such/folder"));
    QCOMPARE(seen.Icon, QMessageBox::Warning);
    QCOMPARE(Ui(form).Button1->text(), QString("Start"));
    QVERIFY(!form->ScanRunning());
  }

  void noFolderOpensThePickerThenScans()
  {
    const QString root = MakeTree();
    TAppForm* form = NewForm();
    QString title, accept;
    TModalAnswer<QFileDialog> pick([&](QFileDialog* dialog) {
      title = dialog->windowTitle();
      accept = dialog->labelText(QFileDialog::Accept);
      dialog->setDirectory(root);
      dialog->selectFile(root);
      static_cast<QDialog*>(dialog)->accept();
    });
    QSignalSpy ended(form, &TAppForm::ScanEnded);
    form->Button1Click();
    QVERIFY(pick.Seen);
    QCOMPARE(title, QString("Select folder:"));
    QCOMPARE(accept, QString("Select"));
    QCOMPARE(Ui(form).LabelDirectory->text(), root);
    QCOMPARE(FCtx->SelectedDir, root);
    QVERIFY(ReadAll(SettingsPath()).contains("LastFolder=" + root.toUtf8()));
    QVERIFY(ended.wait(30000));
    QCOMPARE(Ui(form).ListModel->rowCount(), 4);
  }

  void invalidMaskReportsAndReturnsToIdle()
  {
    const QString root = MakeTree();
    TAppForm* form = NewForm();
    Ui(form).EditFile->setText("[abc");
    ChooseFolder(form, root);
    TBoxSeen seen;
    auto answer = AnswerBox(seen);
    QSignalSpy ended(form, &TAppForm::ScanEnded);
    form->Button1Click();
    QVERIFY(ended.wait(30000));
    QVERIFY(answer->Seen);
    QCOMPARE(seen.Title, QString("ERROR"));
    QVERIFY2(seen.Text.contains("is an invalid mask at"), qPrintable(seen.Text));
    QCOMPARE(seen.Icon, QMessageBox::Critical);
    QVERIFY(IdleAfterScan(form));
  }

  void drops_data()
  {
    QTest::addColumn<QStringList>("items");  // relative to the tree; "!" marks a URL that is not a file
    QTest::addColumn<QString>("label");      // relative to the tree; empty: unchanged
    QTest::addColumn<QStringList>("errors");

    QTest::newRow("folder") << QStringList{"sub"} << "sub" << QStringList{};
    QTest::newRow("file selects its folder") << QStringList{"sub/deeper/d.exe"} << "sub/deeper" << QStringList{};
    QTest::newRow("last valid item wins") << QStringList{"sub", "a.exe"} << "." << QStringList{};
    QTest::newRow("missing item reported, others handled")
        << QStringList{"gone.exe", "sub"} << "sub" << QStringList{"gone.exe"};
    QTest::newRow("not a file URL") << QStringList{"!"} << "" << QStringList{""};
  }

  void drops()
  {
    QFETCH(QStringList, items);
    QFETCH(QString, label);
    QFETCH(QStringList, errors);

    const QString root = MakeTree();
    TAppForm* form = NewForm();
    QList<QUrl> urls;
    for (const QString& item : items)
      urls << (item == "!" ? QUrl("https://example.org/x.exe") : QUrl::fromLocalFile(root + "/" + item));

    QStringList reported;
    TModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
      QCOMPARE(box->windowTitle(), QString("Error"));
      QCOMPARE(box->icon(), QMessageBox::Critical);
      reported << box->text();
      box->button(QMessageBox::Ok)->click();
    });
    Drop(form, urls);

    QStringList expected;
    for (const QString& e : errors) expected << "Not a valid file: " + (e.isEmpty() ? QString() : root + "/" + e);
    QCOMPARE(reported, expected);
    const QString expectedLabel = label.isEmpty() ? QString("[None]") : label == "." ? root : root + "/" + label;
    QCOMPARE(Ui(form).LabelDirectory->text(), expectedLabel);
    if (!label.isEmpty()) QCOMPARE(FCtx->SelectedDir, expectedLabel);
    // A drop neither stores the folder nor changes the hint.
    QVERIFY(!ReadAll(SettingsPath()).contains("LastFolder"));
    QVERIFY(Ui(form).LabelDirectory->toolTip().isEmpty());
  }

  void dropOntoAControlSelectsTheFolder_data()
  {
    QTest::addColumn<QString>("control");
    QTest::newRow("filter field") << "EditFile";
    QTest::newRow("results list") << "ListView1";
  }

  // Delivered to the window at a control, as a desktop drop arrives.
  void dropOntoAControlSelectsTheFolder()
  {
    QFETCH(QString, control);
    const QString root = MakeTree();
    TAppForm* form = NewForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(root + "/sub")});
    mime->setText(QUrl::fromLocalFile(root + "/sub").toString());
    QWidget* target = control == "EditFile" ? static_cast<QWidget*>(Ui(form).EditFile) : Ui(form).ListView1->viewport();
    const QPoint at = target->mapTo(form, target->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->windowHandle(), &enter);
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->windowHandle(), &drop);
    delete mime;
    QCOMPARE(Ui(form).EditFile->text(), DefaultMask);
    QCOMPARE(Ui(form).LabelDirectory->text(), root + "/sub");
  }

  void dropOfANameThatIsNotUtf8()
  {
    const QString root = MakeTree();
    const QByteArray folder = QFile::encodeName(root) + "/caf\xe9";
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    TAppForm* form = NewForm();
    Drop(form, {QUrl::fromEncoded("file://" + folder.toPercentEncoding("/"))});
    QVERIFY(platform::FolderExists(Ui(form).LabelDirectory->text()));
    QCOMPARE(platform::EncodeName(Ui(form).LabelDirectory->text()), folder);
    ::rmdir(folder.constData());  // the temporary folder's clean-up cannot remove such a name
  }

  // Selected rows dragged out carry their files, in row order, copied unless
  // the target asks to move them. (The headless platform has no drag loop: the
  // drag ends at once and is looked at afterwards. Drops of rows back on the
  // window and into another program are tried on a real X server, in
  // test_window_atspi.)
  void rowsDraggedOut()
  {
    const QString root = MakeTree();
    TAppForm* form = NewForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    std::vector<TMyRecord> batch(3);
    batch[0].FFullName = root + "/a.exe";
    batch[1].FFullName = root + "/b.dll";
    batch[2].FFullName = root + Q("/caf\xe9.exe");
    Ui(form).ListModel->AppendBatch(batch);
    QTableView* list = Ui(form).ListView1;
    for (int r : {2, 0})
      list->selectionModel()->select(list->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    const QPoint start = list->visualRect(list->model()->index(0, 1)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(list->viewport(), start + QPoint(2, 2));
    QTest::mouseMove(list->viewport(), start + QPoint(60, 60));
    auto* drag = list->findChild<QDrag*>();
    QVERIFY(drag);
    const QByteArray folder = "file://" + QFile::encodeName(root).toPercentEncoding("/");
    QCOMPARE(drag->mimeData()->formats(), QStringList{"text/uri-list"});
    QCOMPARE(drag->mimeData()->data("text/uri-list"), folder + "/a.exe\r\n" + folder + "/caf%E9.exe\r\n");
    QCOMPARE(drag->supportedActions(), Qt::CopyAction | Qt::MoveAction);
    QCOMPARE(drag->defaultAction(), Qt::CopyAction);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, start + QPoint(60, 60));
    QCOMPARE(Ui(form).ListModel->rowCount(), 3);
  }

  void closingDuringAScan()
  {
    const QString root = MakeBigTree(4000);
    TAppForm* form = NewForm();
    form->show();
    ChooseFolder(form, root);
    QSignalSpy ended(form, &TAppForm::ScanEnded);
    form->Button1Click();
    QVERIFY(form->ScanRunning());
    form->close();
    QVERIFY(!form->ScanRunning());
    QVERIFY(!QApplication::overrideCursor());
    const size_t kept = FCtx->FileRecords.size();
    FForm.reset();
    QTest::qWait(200);
    QCOMPARE(FCtx->FileRecords.size(), kept);
    QCOMPARE(ended.size(), 0);
  }

  // "Change..." is labelled by "Directory:" and described by the chosen
  // folder; the status bar's fields have names before the first scan.
  void screenReaderNamesOfTheWindow()
  {
    TAppForm* form = NewForm();
    QAccessibleInterface* change = QAccessible::queryAccessibleInterface(Ui(form).BitBtn1);
    QList<QWidget*> labels;
    for (const auto& [other, relation] : change->relations(QAccessible::Label))
      if (auto* w = qobject_cast<QWidget*>(other->object())) labels << w;
    QCOMPARE(labels, (QList<QWidget*>{Ui(form).Label1}));
    QCOMPARE(change->text(QAccessible::Description), QString("[None]"));
    form->AddMyFolder("/some/folder/");
    QCOMPARE(change->text(QAccessible::Description), QString("/some/folder"));
    form->WMDropFiles({FProgramDir->path()});
    QCOMPARE(change->text(QAccessible::Description), FProgramDir->path());
    auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    QCOMPARE(name(Ui(form).StatusPanel0), QString("Scan status"));
    QCOMPARE(name(Ui(form).StatusPanel1), QString("Items"));
  }

  void resetToDefaults_data()
  {
    QTest::addColumn<int>("key");  // the key pressed, or 0 for a click on Yes
    QTest::addColumn<bool>("yes");
    QTest::newRow("Enter answers No: the settings stay") << int(Qt::Key_Return) << false;
    QTest::newRow("Escape keeps the settings") << int(Qt::Key_Escape) << false;
    QTest::newRow("Yes deletes them and restarts") << 0 << true;
  }

  void resetToDefaults()
  {
    QFETCH(int, key);
    QFETCH(bool, yes);
    TAppForm* form = NewForm();
    form->show();
    Ui(form).CheckBox4->setChecked(false);
    const QByteArray before = ReadAll(SettingsPath());
    int restarts = 0;
    form->RestartApplication = [&] { ++restarts; };

    QString text, title, defaultButton;
    TModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
      text = box->text();
      title = box->windowTitle();
      defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
      QAbstractButton* yesButton = nullptr;
      for (QAbstractButton* b : box->buttons())
        if (b->text() == "Yes") yesButton = b;
      if (key)
        QTest::keyClick(box, Qt::Key(key));
      else if (yesButton)
        yesButton->click();
    });
    Ui(form).ResettoDefaults1->trigger();
    QVERIFY(answer.Seen);
    QCOMPARE(text, QString("Restart Application?"));
    QCOMPARE(title, QString("Confirmation"));
    QCOMPARE(defaultButton, QString("No"));
    QCOMPARE(QFile::exists(SettingsPath()), !yes);
    if (!yes) QCOMPARE(ReadAll(SettingsPath()), before);
    QCOMPARE(restarts, yes ? 1 : 0);
    QCOMPARE(form->isVisible(), !yes);
  }

  void writeFailureReachesTheErrorReport()
  {
    TAppForm* form = NewForm();
    // The settings file's place is taken by a folder: the next write fails.
    QVERIFY(QFile::remove(SettingsPath()));
    QVERIFY(QDir().mkdir(SettingsPath()));
    TBoxSeen seen;
    auto answer = AnswerBox(seen);
    Ui(form).CheckBox4->click();
    QVERIFY(answer->Seen);
    QCOMPARE(seen.Title, QString("Dravinel"));
    QCOMPARE(seen.Icon, QMessageBox::Critical);
    QVERIFY(!seen.Text.isEmpty());
    QVERIFY(!Ui(form).CheckBox4->isChecked());  // the program goes on
  }

  // A settings write that fails while a command changes a check box itself
  // ends that command with one report.
  void writeFailureEndsTheCommandThatChangedABox()
  {
    TAppForm* form = NewForm();
    std::vector<TMyRecord> batch(3);
    Ui(form).ListModel->AppendBatch(batch);
    QVERIFY(QFile::remove(SettingsPath()));
    QVERIFY(QDir().mkdir(SettingsPath()));
    TModalAnswers<QMessageBox> boxes([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    Ui(form).SelectAll1->trigger();
    QCOMPARE(boxes.Count, 1);
    QVERIFY(!Ui(form).ListView1->selectionModel()->hasSelection());  // the command ended
    QVERIFY(!Ui(form).CheckBox4->isChecked());
  }

  void writeFailureWhileApplyingTheStoredOptions()
  {
    WriteAll(SettingsPath(), Ini({"IncludeSubfolders=OFF", "CalculateFilesize=OFF", "ShowIcons=OFF"}));
    int reported = 0;
    {
      TFileSizeLimit limit;  // every save fails
      QVERIFY(limit.Active());
      TModalAnswers<QMessageBox> boxes([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
      NewForm();
      reported = boxes.Count;
    }
    QCOMPARE(reported, 1);
    QCOMPARE(ReadAll(SettingsPath()), Ini({"IncludeSubfolders=OFF", "CalculateFilesize=OFF", "ShowIcons=OFF"}));
  }

  void exceptionEscapingAnEventHandler()
  {
    struct TThrower : QObject {
      bool event(QEvent*) override { throw EError("Something went wrong"); }
    } thrower;
    TBoxSeen seen;
    auto answer = AnswerBox(seen);
    QEvent event(QEvent::User);
    QApplication::sendEvent(&thrower, &event);
    QVERIFY(answer->Seen);
    QCOMPARE(seen.Text, QString("Something went wrong"));
    QCOMPARE(seen.Title, QString("Dravinel"));
    QCOMPARE(seen.Icon, QMessageBox::Critical);
  }
};

int main(int argc, char** argv)
{
  TDravinelApp app(argc, argv);
  TestWindow test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "test_window.moc"
