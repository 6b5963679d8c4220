// The export dialog: its controls, the save dialog per form, the beep after
// a save, and the reports of failures.

#include "export/exportform.h"
#include "platform/desktop.h"
#include "common/filerecords.h"
#include "ui/modalanswer.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Numbers of the failure texts as the C locale groups them.
const TFormatSettings CLocale = TFormatSettings::FromLocale(QLocale::c());

QByteArray ReadFile(const QString& Path)
{
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The store the dialogs export, not the window's.
TFileRecords Store;

void FillStore(size_t Count)
{
  Store.clear();
  for (size_t i = 0; i < Count; ++i) {
    TMyRecord r;
    r.FFullName = QStringLiteral("/d/f%1.exe").arg(i);
    r.FSize = qint64(i);
    Store.push_back(r);
  }
}

// Answers the next save dialog with Path, or cancels it when Path is empty.
TModalAnswer<QFileDialog>* AnswerSave(const QString& Path, QStringList* Filters = nullptr)
{
  return new TModalAnswer<QFileDialog>([Path, Filters](QFileDialog* d) {
    if (Filters) *Filters = d->nameFilters();
    if (Path.isEmpty()) {
      d->reject();
      return;
    }
    d->selectFile(Path);
    static_cast<QDialog*>(d)->accept();
  });
}

}  // namespace

class TestExportForm : public QObject {
  Q_OBJECT
private slots:
  void init() { FillStore(2); }

  // The two Yes/No pairs are told apart by name, not only by their groups.
  void yesNoAnswersNamedWithTheirQuestions()
  {
    TFormExport form(Store, QStringLiteral("Title"), u',', CLocale);
    auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    QCOMPARE(name(form.RadioButton1), QString("Include Headers: Yes"));
    QCOMPARE(name(form.RadioButton2), QString("Include Headers: No"));
    QCOMPARE(name(form.RadioButton7), QString("Treeview: Yes"));
    QCOMPARE(name(form.RadioButton8), QString("Treeview: No"));
  }

  void initialChoicesAndTreeviewFollowingName()
  {
    TFormExport form(Store, QStringLiteral("Title"), u',', CLocale);
    QCOMPARE(form.windowTitle(), QStringLiteral("Export to File"));
    QVERIFY(!form.isModal());
    QCOMPARE(form.GroupBox1->title() + form.GroupBox2->title() + form.GroupBox3->title() + form.GroupBox4->title(),
             QStringLiteral("Include HeadersColumnsOutput FiletypeTreeview"));
    const TExportOptions o = form.ChosenOptions();
    QVERIFY(o.Headers && o.Name && !o.Bits && !o.Extension && !o.Date && !o.Size && !o.Treeview);
    QCOMPARE(o.Format, TExportFormat::Html);
    QCOMPARE(o.Title, QStringLiteral("Title"));

    form.RadioButton7->setChecked(true);
    form.CheckBox1->setChecked(false);
    QVERIFY(!form.RadioButton7->isEnabled() && !form.RadioButton8->isEnabled());
    form.CheckBox1->setChecked(true);
    QVERIFY(form.RadioButton7->isEnabled() && form.RadioButton8->isEnabled());
    QVERIFY(form.RadioButton7->isChecked());

    // A second dialog has its own choices.
    TFormExport other(Store, QStringLiteral("Title"), u',', CLocale);
    QVERIFY(!other.RadioButton7->isChecked());
  }

  void saveWritesTheChosenFormAndBeeps()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    TFormExport form(Store, QStringLiteral("Title"), u';', CLocale);
    form.show();
    form.RadioButton5->setChecked(true);  // CSV
    form.CheckBox5->setChecked(true);     // Size
    const int beeps = platform::BeepCount();
    QStringList filters;
    QScopedPointer answer(AnswerSave(path, &filters));
    form.Button1->click();
    QVERIFY(answer->Seen);
    QCOMPARE(filters, (QStringList{"CSV File (*.csv)", "Any File (*)"}));
    QCOMPARE(ReadFile(path), QByteArray("\xEF\xBB\xBFName;Size\r\n/d/f0.exe;0\r\n/d/f1.exe;1\r\n"));
    QCOMPARE(platform::BeepCount(), beeps + 1);
    QVERIFY(form.isVisible());

    // Saving again asks before replacing the file, then writes it anew.
    FillStore(1);
    QScopedPointer again(AnswerSave(path));
    TModalAnswer<QMessageBox> replace([](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); });
    form.Button1->click();
    QVERIFY(again->Seen && replace.Seen);
    QCOMPARE(ReadFile(path), QByteArray("\xEF\xBB\xBFName;Size\r\n/d/f0.exe;0\r\n"));
    QCOMPARE(platform::BeepCount(), beeps + 2);
  }

  void cancelledSaveDialogDoesNothing()
  {
    TFormExport form(Store, QStringLiteral("Title"), u',', CLocale);
    const int beeps = platform::BeepCount();
    QScopedPointer answer(AnswerSave(QString()));
    form.Button1->click();
    QVERIFY(answer->Seen);
    QCOMPARE(platform::BeepCount(), beeps);
  }

  // A file error goes to the error report; no beep.
  void fileErrorIsReportedWithoutBeep()
  {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("vanishing"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/out.html");
    TFormExport form(Store, QStringLiteral("Title"), u',', CLocale);
    QString reported;
    form.ReportError = [&](const std::exception& e) { reported = QString::fromUtf8(e.what()); };
    // The folder vanishes between choosing the name and writing the file.
    TModalAnswer<QFileDialog> answer([&](QFileDialog* d) {
      d->selectFile(path);
      QDir(folder).removeRecursively();
      static_cast<QDialog*>(d)->accept();
    });
    const int beeps = platform::BeepCount();
    form.Button1->click();
    QVERIFY(answer.Seen);
    QVERIFY2(reported.startsWith(QStringLiteral("Cannot create file \"%1\".").arg(path)), qPrintable(reported));
    QCOMPARE(platform::BeepCount(), beeps);
  }

  // A spreadsheet failure shows the WARNING box, leaves no file, then beeps.
  void spreadsheetFailureWarnsThenBeeps()
  {
    FillStore(65536);  // with the header line one row more than XLS holds
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xls"));
    TFormExport form(Store, QStringLiteral("Title"), u',', CLocale);
    form.RadioButton6->setChecked(true);
    QStringList filters;
    QScopedPointer answer(AnswerSave(path, &filters));
    QString warning;
    TModalAnswer<QMessageBox> box([&](QMessageBox* b) {
      if (b->windowTitle() == QStringLiteral("WARNING") && b->icon() == QMessageBox::Warning) warning = b->text();
      b->accept();
    });
    const int beeps = platform::BeepCount();
    form.Button1->click();
    QCOMPARE(filters, (QStringList{"XLS File (*.xls)", "XLSX File (*.xlsx)", "Any File (*)"}));
    QVERIFY2(warning.startsWith(QStringLiteral("An XLS workbook holds at most 65,536 rows")), qPrintable(warning));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(platform::BeepCount(), beeps + 1);
  }

  void cancelAndEscCloseTheDialog()
  {
    QPointer<TFormExport> form = new TFormExport(Store, QStringLiteral("Title"), u',', CLocale);
    form->show();
    form->Button2->click();
    QTRY_VERIFY(form.isNull());  // deleted on close
    form = new TFormExport(Store, QStringLiteral("Title"), u',', CLocale);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTest::keyClick(form, Qt::Key_Escape);
    QTRY_VERIFY(form.isNull());
  }
};

QTEST_MAIN(TestExportForm)
#include "test_exportform.moc"
