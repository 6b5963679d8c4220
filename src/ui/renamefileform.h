#pragma once
// The rename dialog: shows a file's folder and lets the user edit its name.
// It is not modal and several can be open at once; each remembers the folder
// and name it was opened with and finds its record again by that old full
// path when OK is pressed, wherever sorting or removals have moved it.

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class TResultsModel;

class TFormRenameFile : public QDialog {
  Q_OBJECT
public:
  // Model: the results list's model, through which the record is updated.
  explicit TFormRenameFile(TResultsModel* Model, QWidget* parent = nullptr);

  // Creates a dialog for the file FullName, shows it and selects the base
  // name; FormRenameFile is set to it (the newest rename dialog).
  static TFormRenameFile* Execute(TResultsModel* Model, const QString& FullName, QWidget* parent,
                                  QPointer<TFormRenameFile>& FormRenameFile);

  // FullName split after its last "/": the folder (with the "/") and the name.
  static void SplitPath(const QString& FullName, QString& Folder, QString& Name);
  // The name up to, not including, its last "." (the whole name without one).
  static QString BaseName(const QString& Name);

  QLabel* Label1;  // "Directory:"
  QLabel* Label2;  // the file's folder, with its trailing "/"; the same text as its tooltip
  QLabel* Label3;  // "Filename:"
  QLineEdit* Edit1;
  QPushButton* Button1;  // "OK"
  QPushButton* Button2;  // "Cancel"

  // Remembered when the dialog is shown: the old full path is their concatenation.
  QString OldDirectory;
  QString OldName;

  void FormShow();
  // Renames the file on disk; when that succeeds, the record that still has
  // the old full path gets the new one and the dialog closes. A failed move
  // changes nothing, shows the system's reason and keeps the dialog open. When
  // no record has the old path any more, nothing is renamed and it closes.
  void Button1Click();
  void Button2Click();
  // Enter (13) runs OK, Escape (27) runs Cancel; true when the key was one of them.
  bool Edit1KeyPress(char16_t Key);

protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QPointer<TResultsModel> FModel;
  bool FShown = false;
};
