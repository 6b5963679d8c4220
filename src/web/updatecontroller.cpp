/*
 * Runs one update check per controller from a one-second timer. The first tick starts a TChecker
 * on a copy of the inputs, and later ticks poll CheckDone; once it is set, the timer stops, the
 * menu item is enabled and the popup is made if an update is pending. The checker is handed
 * FResults and the cancel token as shared pointers.
 */
#include "web/updatecontroller.h"

#include "platform/desktop.h"
#include "web/newversion.h"
#include "web/webui.h"

#include <QAction>
#include <QTimer>
#include <QWidget>

TUpdateController::TUpdateController(QWidget* Window, QAction* UpdateNotifications1, QString HomePage, QString AppName,
                                     qint64& PopupCountdown, TCheckInputs Inputs)
    : QObject(Window), ShellOpen(&platform::OpenUrl), FWindow(Window), FAction(UpdateNotifications1),
      FHomePage(std::move(HomePage)), FAppName(std::move(AppName)), FPopupCountdown(PopupCountdown),
      FInputs(std::move(Inputs)), FResults(std::make_shared<TCheckResults>()),
      FCancel(std::make_shared<TCancelToken>())
{
  TimerChecker = new QTimer(this);
  TimerChecker->setInterval(1000);
  connect(TimerChecker, &QTimer::timeout, this, &TUpdateController::TimerCheckerTimer);
  TimerChecker->start();
}

TUpdateController::~TUpdateController()
{
  // Cancelling comes first so that wait() does not sit out a pending request; the thread must have
  // ended before its object is deleted.
  FCancel->Cancel();
  if (FChecker) {
    FChecker->wait();
    delete FChecker.data();
  }
}

void TUpdateController::TimerCheckerTimer()
{
  if (!FStarted) {
    FStarted = true;
    TCheckInputs in = FInputs;
    in.Target.Post.Cancel = FCancel;
    auto* checker = new TChecker(std::move(in), FResults);
    FChecker = checker;
    checker->start();
    return;
  }
  // The other results are read only after this flag is seen, as the checker may still be writing
  // them.
  if (!FResults->CheckDone.load(std::memory_order_acquire)) return;
  TimerChecker->stop();
  if (FAction) {
    FAction->setEnabled(true);
    if (FResults->ShowUpdate == 0) FAction->setChecked(false);
  }
  if (FResults->UpdatePending && !FPopup) {
    const QIcon icon = FWindow && !FWindow->windowIcon().isNull() ? FWindow->windowIcon() : WebImage("update");
    FPopup = new TNewVer(FWindow, FAppName, FResults->AnnouncedVersion, FResults->DownloadUrl, FHomePage, icon,
                          FPopupCountdown);
    // In time, because the popup first appears from its own timer.
    FPopup->ShellOpen = ShellOpen;
  }
}

void TUpdateController::UpdateNotifications1Click()
{
  // Clicks before the check is done store nothing.
  if (!FAction || !FResults->CheckDone.load(std::memory_order_acquire) || !FResults->UpdateSettings) return;
  FResults->UpdateSettings->WriteInteger(QStringLiteral("ShowUpdate"), FAction->isChecked() ? 1 : 0);
}
