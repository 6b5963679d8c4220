#pragma once
// The message boxes of every window: the modal warning and confirmation
// dialog with caller-given button captions and title, the box with one OK
// button, and the general error box. No window builds a box of its own.

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <set>

class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Standard buttons, in the order a dialog lays them out from left to right.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };

using TMsgDlgButtons = std::set<TMsgDlgBtn>;

// Shows the dialog modally, centred on the screen, and returns the button that
// closed it, or mbCancel when it was closed without a button (its close box).
// Captions[k] replaces the caption of the k-th button in layout order; buttons
// beyond the list keep their standard captions, surplus captions are ignored.
// Enter answers OK, else Yes, else Retry; Escape answers Cancel, else No, else OK
// (whichever the dialog has). Default, when the dialog has it, is the button
// Enter answers instead: No where a slip of Enter would lose the user's work.
TMsgDlgBtn MessageDialog(const QString& Msg, TMsgDlgType DlgType, const TMsgDlgButtons& Buttons,
                         const QStringList& Captions, const QString& Caption,
                         std::optional<TMsgDlgBtn> Default = std::nullopt);

// A modal box with the type's icon (none for mtCustom, no sound), the text
// shown as plain text and one OK button; Parent's window owns it when given.
void ShowMessageBox(TMsgDlgType DlgType, const QString& Caption, const QString& Text, QWidget* Parent = nullptr);

// The application's title, as the program's entry point sets it: the caption
// of the general error box and of the boxes that report an error's class.
QString ApplicationTitle();
// The text an error shows: the system's own message of an EError, else what().
QString ErrorMessage(const std::exception& E);
// The general error box: the error's text, the error icon, one OK button and
// the application's title as caption.
void ShowException(const std::exception& E);
