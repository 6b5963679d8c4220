/*
 * Hands each exception derived from std::exception that escapes an event handler to ShowException
 * and reports the event as unhandled.
 */
#include "ui/application.h"

#include "widgets/focusstyle.h"

TDravinelApp::TDravinelApp(int& argc, char** argv) : QApplication(argc, argv)
{
  InstallFocusStyle();
}

bool TDravinelApp::notify(QObject* receiver, QEvent* event)
{
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(e);
  }
  return false;
}
