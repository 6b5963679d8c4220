#pragma once
// The application object, in the program's style (see TFocusStyle), with the
// general error report: an exception that escapes any handler is shown in a
// message box and the program goes on.

#include "dialogs/messagedialog.h"

#include <QApplication>

#include <exception>
#include <utility>

class TDravinelApp : public QApplication {
  Q_OBJECT
public:
  TDravinelApp(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

// Wraps a handler without arguments so that an exception it raises is
// reported by ShowException rather than unwinding through the toolkit.
template <typename Fn>
auto Guarded(Fn fn)
{
  return [fn = std::move(fn)]() {
    try {
      fn();
    } catch (const std::exception& e) {
      ShowException(e);
    }
  };
}
