// The window program: takes the instance lock, makes the program's context,
// creates the main window and runs the message loop until it closes.

#include "app/appcontext.h"
#include "platform/desktop.h"
#include "platform/process.h"
#include "ui/application.h"
#include "ui/main.h"

int main(int argc, char** argv)
{
  platform::HoldInstanceLock();
  platform::RaiseOpenFileLimit();
  TDravinelApp app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Dravinel"));
  // Lets the desktop match the window to its desktop entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(DRAVINEL_APP_ID));
  TAppContext ctx;
  TAppForm form(ctx);
  form.show();
  return app.exec();
}
