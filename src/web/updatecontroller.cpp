#include "web/updatecontroller.h"

#include "about/versioninfo.h"
#include "platform/desktop.h"
#include "web/newversion.h"
#include "web/webui.h"

#include <QAction>
#include <QTimer>
#include <QWidget>

TUpdateController::TUpdateController(QWidget* Window, QAction* UpdateNotifications1, QString HomePage,
                                     std::optional<TCheckInputs> Inputs)
    : QObject(Window), ShellOpen(&platform::OpenUrl), FWindow(Window), FAction(UpdateNotifications1),
      FHomePage(std::move(HomePage)), FInputs(std::move(Inputs)), FResults(std::make_shared<TCheckResults>()),
      FCancel(std::make_shared<TCancelToken>())
{
  TimerChecker = new QTimer(this);
  TimerChecker->setInterval(1000);
  connect(TimerChecker, &QTimer::timeout, this, &TUpdateController::TimerCheckerTimer);
  TimerChecker->start();
}

TUpdateController::~TUpdateController()
{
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
    TCheckInputs in = FInputs ? *FInputs : TCheckInputs::FromProgram();
    in.Target.Post.Cancel = FCancel;
    auto* checker = new TChecker(std::move(in), FResults);
    FChecker = checker;
    checker->start();
    return;
  }
  if (!FResults->CheckDone.load(std::memory_order_acquire)) return;
  TimerChecker->stop();
  if (FAction) {
    FAction->setEnabled(true);
    if (FResults->ShowUpdate == 0) FAction->setChecked(false);
  }
  if (FResults->UpdatePending && !FPopup) {
    const QIcon icon = FWindow && !FWindow->windowIcon().isNull() ? FWindow->windowIcon() : WebImage("update");
    FPopup = new TNewVer(FWindow, AppName, FResults->AnnouncedVersion, FResults->DownloadUrl, FHomePage, icon);
    FPopup->ShellOpen = ShellOpen;
  }
}

void TUpdateController::UpdateNotifications1Click()
{
  if (!FAction || !FResults->CheckDone.load(std::memory_order_acquire) || !FResults->UpdateSettings) return;
  FResults->UpdateSettings->WriteInteger(QStringLiteral("ShowUpdate"), FAction->isChecked() ? 1 : 0);
}
