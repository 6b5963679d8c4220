#pragma once
// A private X server (Xvfb, no TCP) for tests that need a real display: the
// clipboard as other programs read it, and the desktop's "open", which the
// headless platform plugin does not offer.

#include "support/childprocess.h"

#include <QtGlobal>

class TPrivateXServer {
public:
  // Starts the server with one screen of Screen (width x height x depth) and
  // points DISPLAY and the Qt platform at it. Call before the application
  // object is made.
  bool Start(const QByteArray& Screen = "1024x768x24")
  {
    const QByteArray display = FServer.Start("Xvfb", {"-displayfd", "{fd}", "-nolisten", "tcp", "-screen", "0", Screen});
    if (display.isEmpty()) return false;
    qputenv("DISPLAY", ":" + display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
  }

private:
  TChildServer FServer;
};

// main() of a QtTest that needs the private X server.
#define DRAVINEL_TEST_MAIN_WITH_X(TestObject)                 \
  int main(int argc, char** argv)                             \
  {                                                           \
    TPrivateXServer x;                                        \
    if (!x.Start()) {                                         \
      fprintf(stderr, "Xvfb did not start\n");                \
      return 1;                                               \
    }                                                         \
    QApplication app(argc, argv);                             \
    app.setAttribute(Qt::AA_Use96Dpi, true);                  \
    TestObject tc;                                            \
    QTEST_SET_MAIN_SOURCE_PATH                                \
    return QTest::qExec(&tc, argc, argv);                     \
  }
