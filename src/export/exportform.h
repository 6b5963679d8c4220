#pragma once
// The export dialog: headers, columns, output form and tree layout, then
// "Save" writes the whole result store. Not modal; several can be open at
// once, each with its own choices and its own save dialogs.

#include "export/exportwriters.h"

#include <QDialog>

#include <array>
#include <exception>
#include <functional>

class QCheckBox;
class QFileDialog;
class QGroupBox;
class QPushButton;
class QRadioButton;

class TFormExport : public QDialog {
  Q_OBJECT
public:
  // Store: the result store a save writes, read on this thread when "Save"
  // is pressed (it outlives the dialog). Title: the title of the HTML form.
  // Separator: the field separator of the CSV and spreadsheet forms.
  // FormatSettings: the locale of the numbers in a failure's text.
  // The dialog deletes itself when it closes.
  TFormExport(const TFileRecords& Store, const QString& Title, QChar Separator, const TFormatSettings& FormatSettings,
              QWidget* Parent = nullptr);

  // "Save": one export of the store in the chosen form.
  void Button1Click();
  // "Cancel": closes the dialog.
  void Button2Click();
  // "Name": the "Treeview" buttons follow its check.
  void CheckBox1Click();

  // The form and options the controls choose now.
  TExportOptions ChosenOptions() const;

  // Shows an error of the file layer; the default is the application's
  // error box (error icon, the error's text, the application's title).
  std::function<void(const std::exception&)> ReportError;

  QGroupBox* GroupBox1;  // "Include Headers"
  QRadioButton* RadioButton1;  // "Yes"
  QRadioButton* RadioButton2;  // "No"
  QGroupBox* GroupBox2;  // "Columns"
  QCheckBox* CheckBox1;  // "Name"
  QCheckBox* CheckBox2;  // "Bits"
  QCheckBox* CheckBox3;  // "Extension"
  QCheckBox* CheckBox4;  // "Date"
  QCheckBox* CheckBox5;  // "Size"
  QGroupBox* GroupBox3;  // "Output Filetype"
  QRadioButton* RadioButton3;  // "HTML"
  QRadioButton* RadioButton4;  // "TXT"
  QRadioButton* RadioButton5;  // "CSV"
  QRadioButton* RadioButton6;  // "XLS / XLSX"
  QGroupBox* GroupBox4;  // "Treeview"
  QRadioButton* RadioButton7;  // "Yes"
  QRadioButton* RadioButton8;  // "No"
  QPushButton* Button1;  // "Save"
  QPushButton* Button2;  // "Cancel"

private:
  // The save dialog of a form, made at its first use and kept, so that it
  // remembers the last file name while this dialog lives.
  QFileDialog* SaveDialog(TExportFormat Format);

  const TFileRecords& FStore;
  const QString FTitle;
  QChar FSeparator;
  const TFormatSettings FFormatSettings;
  std::array<QFileDialog*, 4> FSaveDialogs{};
};
