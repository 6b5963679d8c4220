#pragma once
// The main window's side of the update check: the one-second TimerChecker
// that starts the check and waits for it, the "Update Notifications" menu
// item, and the popup. The window only constructs it.

#include "web/check.h"

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QTimer;
class QWidget;
class TNewVer;

class TUpdateController : public QObject {
  Q_OBJECT
public:
  // Window owns the controller and the popup. UpdateNotifications1 is the
  // window's checkable menu item, checked and disabled until the check is
  // done. Inputs: what the run reads (TCheckInputs::FromProgram for the
  // program). AppName names the program on the popup; PopupCountdown is the
  // program's popup countdown (see TNewVer) and outlives the controller.
  TUpdateController(QWidget* Window, QAction* UpdateNotifications1, QString HomePage, QString AppName,
                    qint64& PopupCountdown, TCheckInputs Inputs);
  // Abandons a check still waiting on the network and waits for its thread.
  ~TUpdateController() override;

  QTimer* TimerChecker;

  void TimerCheckerTimer();
  // The menu item's handler, called after Qt has flipped the item's check:
  // stores ShowUpdate 1 when it is now checked, 0 when not. The running
  // program's check is not affected; the next start reads the new value.
  void UpdateNotifications1Click();

  // The popup of this run, once created; at most one per run.
  TNewVer* Popup() const { return FPopup; }
  const TCheckResults& Results() const { return *FResults; }

  // How the popup hands its link to the desktop (tests replace it).
  std::function<bool(const QUrl&)> ShellOpen;

private:
  QWidget* FWindow;
  QAction* FAction;
  QString FHomePage;
  QString FAppName;
  qint64& FPopupCountdown;
  TCheckInputs FInputs;
  bool FStarted = false;
  std::shared_ptr<TCheckResults> FResults;
  std::shared_ptr<TCancelToken> FCancel;
  QPointer<class TChecker> FChecker;
  TNewVer* FPopup = nullptr;
};
