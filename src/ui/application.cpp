#include "ui/application.h"

#include "about/versioninfo.h"
#include "platform/error.h"

#include <QMessageBox>

TDravinelApp::TDravinelApp(int& argc, char** argv) : QApplication(argc, argv) {}

bool TDravinelApp::notify(QObject* receiver, QEvent* event)
{
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(e);
  }
  return false;
}

void ShowException(const std::exception& E)
{
  const auto* error = dynamic_cast<const EError*>(&E);
  const QString text = error ? error->Message() : QString::fromUtf8(E.what());
  // The application's title (the product name), not the window's caption.
  const QString caption = AppName.isEmpty() ? QCoreApplication::applicationName() : AppName;
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}
