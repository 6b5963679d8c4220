/*
 * Turns a message type and a set of buttons into a blocking Qt message box and maps the way it was
 * dismissed back to one button value. MessageDialog picks the Enter and Escape buttons from the
 * set, adds the buttons in set order and remembers which pointer stands for which value.
 * ShowMessageBox is the simpler path with a fixed OK button, and ShowException feeds it the text
 * from ErrorMessage.
 */
#include "dialogs/messagedialog.h"

#include "platform/error.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <map>

namespace {

// A message box whose close box answers Cancel rather than the escape button.
class TMessageForm : public QMessageBox {
public:
  using QMessageBox::QMessageBox;
  bool ClosedByWindow = false;

protected:
  void closeEvent(QCloseEvent* e) override
  {
    ClosedByWindow = true;
    // Calls QDialog's handler directly, because QMessageBox's own one refuses to close a box that
    // has no escape button.
    QDialog::closeEvent(e);
  }
};

QString StandardCaption(TMsgDlgBtn Btn)
{
  switch (Btn) {
    case mbYes: return QStringLiteral("&Yes");
    case mbNo: return QStringLiteral("&No");
    case mbOK: return QStringLiteral("OK");
    case mbCancel: return QStringLiteral("Cancel");
    case mbAbort: return QStringLiteral("&Abort");
    case mbRetry: return QStringLiteral("&Retry");
    case mbIgnore: return QStringLiteral("&Ignore");
    case mbAll: return QStringLiteral("&All");
    case mbNoToAll: return QStringLiteral("N&o to All");
    case mbYesToAll: return QStringLiteral("Yes to &All");
    case mbHelp: return QStringLiteral("&Help");
    case mbClose: return QStringLiteral("&Close");
  }
  return QString();
}

QMessageBox::Icon IconOf(TMsgDlgType DlgType)
{
  switch (DlgType) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: return QMessageBox::NoIcon;
  }
  return QMessageBox::NoIcon;
}

// Returns the first of Choices that the set holds, so the order of Choices is the priority. With
// {mbNo, mbOK} and the choices Cancel, No, OK the result is mbNo. Check Found before using the
// result: mbCancel is also what comes back when nothing matched.
TMsgDlgBtn FirstPresent(const TMsgDlgButtons& Buttons, std::initializer_list<TMsgDlgBtn> Choices, bool& Found)
{
  for (TMsgDlgBtn b : Choices)
    if (Buttons.count(b)) {
      Found = true;
      return b;
    }
  Found = false;
  return mbCancel;
}

}  // namespace

TMsgDlgBtn MessageDialog(const QString& Msg, TMsgDlgType DlgType, const TMsgDlgButtons& Buttons,
                         const QStringList& Captions, const QString& Caption, std::optional<TMsgDlgBtn> Default)
{
  TMessageForm box(IconOf(DlgType), Caption, Msg, QMessageBox::NoButton, nullptr);
  // Without this Qt guesses the format, and a message that looks like markup would be rendered
  // instead of shown literally.
  box.setTextFormat(Qt::PlainText);

  bool hasDefault = false, hasEscape = false;
  TMsgDlgBtn defaultBtn = FirstPresent(Buttons, {mbOK, mbYes, mbRetry}, hasDefault);
  if (Default && Buttons.count(*Default)) {
    defaultBtn = *Default;
    hasDefault = true;
  }
  const TMsgDlgBtn escapeBtn = FirstPresent(Buttons, {mbCancel, mbNo, mbOK}, hasEscape);

  // All buttons share one role, so the box keeps them in the order added:
  // the fixed layout order of the set, whatever the desktop's convention.
  std::map<QAbstractButton*, TMsgDlgBtn> answers;
  qsizetype k = 0;
  for (TMsgDlgBtn b : Buttons) {  // std::set iterates in enum (layout) order
    // Captions go by position in the set, not by the order the caller listed the buttons:
    // {mbCancel, mbYes} with the single caption "Replace" puts it on Yes, and Cancel keeps its
    // standard text.
    const QString text = k < Captions.size() ? Captions.at(k) : StandardCaption(b);
    ++k;
    QPushButton* button = box.addButton(text, QMessageBox::ActionRole);
    answers[button] = b;
    if (hasDefault && b == defaultBtn) box.setDefaultButton(button);
    if (hasEscape && b == escapeBtn) box.setEscapeButton(button);
  }

  box.exec();
  // Tested before the clicked button, so the close box gives mbCancel even when Escape stands for
  // No or OK.
  if (box.ClosedByWindow) return mbCancel;
  const auto it = answers.find(box.clickedButton());
  return it == answers.end() ? mbCancel : it->second;
}

void ShowMessageBox(TMsgDlgType DlgType, const QString& Caption, const QString& Text, QWidget* Parent)
{
  QMessageBox box(IconOf(DlgType), Caption, Text, QMessageBox::Ok, Parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QString ApplicationTitle()
{
  return QCoreApplication::applicationName();
}

QString ErrorMessage(const std::exception& E)
{
  // The pointer form of the cast yields null for other exception types, which selects the what()
  // text, read as UTF-8.
  const auto* error = dynamic_cast<const EError*>(&E);
  return error ? error->Message() : QString::fromUtf8(E.what());
}

void ShowException(const std::exception& E)
{
  ShowMessageBox(mtError, ApplicationTitle(), ErrorMessage(E));
}
