/*
 * Lets the user choose what to export and writes the result store to a file. The constructor
 * builds the controls with their starting choices. On "Save", Button1Click takes a snapshot of
 * them through ChosenOptions, gets a file name from the save dialog kept for that format, and
 * passes both to the spreadsheet or the text writers. The store is held by reference and read only
 * at that point, so it must outlive the dialog. The dialog stays open after a save, ready for
 * another.
 */
#include "export/exportform.h"

#include "dialogs/messagedialog.h"
#include "export/spreadsheet.h"
#include "platform/desktop.h"
#include "common/filerecords.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Has the form of the callback that ExportToSpreadsheet takes, so the spreadsheet path shows its
// messages here and not through ReportError.
void ShowWarningBox(const QString& Text)
{
  ShowMessageBox(mtWarning, QStringLiteral("WARNING"), Text);
}

// A framed group holding Controls side by side; its radio buttons exclude each other.
QGroupBox* Group(const QString& Caption, std::initializer_list<QWidget*> Controls)
{
  auto* box = new QGroupBox(Caption);
  auto* row = new QHBoxLayout(box);
  auto* radios = new QButtonGroup(box);
  for (QWidget* control : Controls) {
    // The layout makes the control a child of the box, and the dialog's layout later adopts the
    // box. The raw pointers kept in the members are therefore owned by the dialog.
    row->addWidget(control);
    // Check boxes fail the cast and stay out of the button group, so they can be ticked
    // independently.
    if (auto* radio = qobject_cast<QRadioButton*>(control)) radios->addButton(radio);
  }
  row->addStretch();
  return box;
}

// The name filters a save dialog offers, and the suffix it starts with, which belongs to the first
// filter.
struct TFileChoice {
  QStringList Filters;
  QString Suffix;
};

TFileChoice FileChoice(TExportFormat Format)
{
  switch (Format) {
    case TExportFormat::Html: return {{QStringLiteral("HTML File (*.html)"), QStringLiteral("Any File (*)")}, QStringLiteral("html")};
    case TExportFormat::Txt: return {{QStringLiteral("Text File (*.txt)"), QStringLiteral("Any File (*)")}, QStringLiteral("txt")};
    case TExportFormat::Csv: return {{QStringLiteral("CSV File (*.csv)"), QStringLiteral("Any File (*)")}, QStringLiteral("csv")};
    case TExportFormat::Spreadsheet: break;
  }
  return {{QStringLiteral("XLS File (*.xls)"), QStringLiteral("XLSX File (*.xlsx)"), QStringLiteral("Any File (*)")},
          QStringLiteral("xls")};
}

}  // namespace

TFormExport::TFormExport(const TFileRecords& Store, const QString& Title, QChar Separator,
                         const TFormatSettings& FormatSettings, QWidget* Parent)
  : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowCloseButtonHint),
    ReportError(ShowException), FStore(Store), FTitle(Title), FSeparator(Separator), FFormatSettings(FormatSettings)
{
  // Closing deletes the object, so it has to be created with new and not touched after close().
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowTitle(QStringLiteral("Export to File"));

  RadioButton1 = new QRadioButton(QStringLiteral("Yes"));
  RadioButton2 = new QRadioButton(QStringLiteral("No"));
  CheckBox1 = new QCheckBox(QStringLiteral("Name"));
  CheckBox2 = new QCheckBox(QStringLiteral("Bits"));
  CheckBox3 = new QCheckBox(QStringLiteral("Extension"));
  CheckBox4 = new QCheckBox(QStringLiteral("Date"));
  CheckBox5 = new QCheckBox(QStringLiteral("Size"));
  RadioButton3 = new QRadioButton(QStringLiteral("HTML"));
  RadioButton4 = new QRadioButton(QStringLiteral("TXT"));
  RadioButton5 = new QRadioButton(QStringLiteral("CSV"));
  RadioButton6 = new QRadioButton(QStringLiteral("XLS / XLSX"));
  RadioButton7 = new QRadioButton(QStringLiteral("Yes"));
  RadioButton8 = new QRadioButton(QStringLiteral("No"));
  GroupBox1 = Group(QStringLiteral("Include Headers"), {RadioButton1, RadioButton2});
  GroupBox2 = Group(QStringLiteral("Columns"), {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5});
  GroupBox3 = Group(QStringLiteral("Output Filetype"), {RadioButton3, RadioButton4, RadioButton5, RadioButton6});
  GroupBox4 = Group(QStringLiteral("Treeview"), {RadioButton7, RadioButton8});
  // Each answer named with its question, for screen readers.
  RadioButton1->setAccessibleName(QStringLiteral("Include Headers: Yes"));
  RadioButton2->setAccessibleName(QStringLiteral("Include Headers: No"));
  RadioButton7->setAccessibleName(QStringLiteral("Treeview: Yes"));
  RadioButton8->setAccessibleName(QStringLiteral("Treeview: No"));
  // These starting checks agree with the defaults of TExportOptions: headers on, only the name
  // column, HTML, no tree. Name starts checked, so the tree buttons are rightly enabled before
  // CheckBox1Click has ever run.
  RadioButton1->setChecked(true);
  CheckBox1->setChecked(true);
  RadioButton3->setChecked(true);
  RadioButton8->setChecked(true);

  Button1 = new QPushButton(QStringLiteral("Save"));
  Button2 = new QPushButton(QStringLiteral("Cancel"));
  Button1->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto* layout = new QVBoxLayout(this);
  for (QWidget* group : {GroupBox1, GroupBox2, GroupBox3, GroupBox4}) layout->addWidget(group);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(Button1, &QPushButton::clicked, this, &TFormExport::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TFormExport::Button2Click);
  connect(CheckBox1, &QCheckBox::toggled, this, &TFormExport::CheckBox1Click);

  // The size must be settled before rect() is used for centring. With an available area of 1920 x
  // 1040 at the origin and a dialog of 400 x 200, the centres are (959, 519) and (199, 99), so the
  // dialog moves to (760, 420).
  adjustSize();
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

void TFormExport::CheckBox1Click()
{
  // Only the enabled state changes; the chosen tree answer is kept for when Name is checked again.
  // ChosenOptions may thus report Treeview without Name, which the writers ignore.
  const bool on = CheckBox1->isChecked();
  RadioButton7->setEnabled(on);
  RadioButton8->setEnabled(on);
}

void TFormExport::Button2Click()
{
  close();
}

TExportOptions TFormExport::ChosenOptions() const
{
  TExportOptions options;
  // The radio buttons exclude each other, so the order of these tests does not matter; the final
  // else stands for RadioButton6.
  if (RadioButton4->isChecked())
    options.Format = TExportFormat::Txt;
  else if (RadioButton3->isChecked())
    options.Format = TExportFormat::Html;
  else if (RadioButton5->isChecked())
    options.Format = TExportFormat::Csv;
  else
    options.Format = TExportFormat::Spreadsheet;
  options.Headers = RadioButton1->isChecked();
  options.Name = CheckBox1->isChecked();
  options.Bits = CheckBox2->isChecked();
  options.Extension = CheckBox3->isChecked();
  options.Date = CheckBox4->isChecked();
  options.Size = CheckBox5->isChecked();
  options.Treeview = RadioButton7->isChecked();
  options.Separator = FSeparator;
  options.Title = FTitle;
  options.FormatSettings = FFormatSettings;
  return options;
}

QFileDialog* TFormExport::SaveDialog(TExportFormat Format)
{
  // A reference to the slot, so the assignment below also fills the cache. The enum value is the
  // index, 0 for Txt to 3 for Spreadsheet; a further format needs a larger array.
  QFileDialog*& dialog = FSaveDialogs[size_t(Format)];
  if (dialog) return dialog;
  const TFileChoice choice = FileChoice(Format);
  // As a child of this form, the save dialog is deleted along with it.
  dialog = new QFileDialog(this);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilters(choice.Filters);
  dialog->setDefaultSuffix(choice.Suffix);
  // A name typed without an extension takes the one of the chosen filter.
  connect(dialog, &QFileDialog::filterSelected, dialog, [dialog, choice](const QString& Filter) {
    // Cuts the extension out of the filter text: in "XLSX File (*.xlsx)" the match is at 10, the
    // text from 13 is "xlsx)", and dropping the last character leaves "xlsx". "Any File (*)" has
    // no match and goes back to the format's own suffix. The lambda holds a copy of choice because
    // it runs after this method has returned.
    const qsizetype star = Filter.indexOf(QStringLiteral("(*."));
    dialog->setDefaultSuffix(star < 0 ? choice.Suffix : Filter.mid(star + 3).chopped(1));
  });
  return dialog;
}

void TFormExport::Button1Click()
{
  // Read once, before the save dialog opens, so the file name and the data written belong to the
  // same choices.
  const TExportOptions options = ChosenOptions();
  QFileDialog* dialog = SaveDialog(options.Format);
  // Cancelling leaves the export form open with its choices intact.
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
  const QString fileName = dialog->selectedFiles().constFirst();

  // The store changes only on this thread, so this one pass sees one
  // consistent store, also while a scan runs.
  if (options.Format == TExportFormat::Spreadsheet) {
    // The line source quotes fields by the same separator that is passed on here for splitting
    // them. The two must agree, or a name such as "a,b" would fall into two cells.
    ExportToSpreadsheet(CsvLineSource(FStore, options), options.Separator, fileName, ShowWarningBox,
                        options.FormatSettings);
  } else {
    // Failures are caught here because an exception must not leave a slot and travel through Qt's
    // event loop.
    try {
      ExportToFile(FStore, options, fileName);
    } catch (const std::exception& e) {
      // ReportError is public and can be replaced; calling an empty std::function would itself
      // throw.
      if (ReportError) ReportError(e);
      return;
    }
  }
  // Signals the end of the export; a text export that failed has already returned above.
  platform::Beep();
}
