#pragma once
// The modeless find dialog of the results list: a search text and "Find Next".
// It lives as long as the main window, so the text stays from one use to the next.

#include <QDialog>

class QLineEdit;
class QPushButton;

class TFindDialog : public QDialog {
  Q_OBJECT
public:
  explicit TFindDialog(QWidget* parent);

  QString FindText() const;
  void SetFindText(const QString& Text);

  // Shows the dialog, or brings it to the front when it is already open.
  void Execute();

  QPushButton* FindNextButton() const { return FFindNext; }

signals:
  void Find();

private:
  QLineEdit* FEdit;
  QPushButton* FFindNext;
};
