#pragma once
// The modal warning and confirmation dialog of the main window, with
// caller-given button captions and title.

#include <QString>
#include <QStringList>

#include <set>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Standard buttons, in the order a dialog lays them out from left to right.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };

using TMsgDlgButtons = std::set<TMsgDlgBtn>;

// Shows the dialog modally, centred on the screen, and returns the button that
// closed it, or mbCancel when it was closed without a button (its close box).
// Captions[k] replaces the caption of the k-th button in layout order; buttons
// beyond the list keep their standard captions, surplus captions are ignored.
// Enter answers OK, else Yes, else Retry; Escape answers Cancel, else No, else OK
// (whichever the dialog has).
TMsgDlgBtn MessageDialog(const QString& Msg, TMsgDlgType DlgType, const TMsgDlgButtons& Buttons,
                         const QStringList& Captions, const QString& Caption);
