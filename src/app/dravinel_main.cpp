// The window program: answers --help and --version on the terminal, else
// takes the instance lock, makes the program's context, creates the main
// window and runs the message loop until it closes.

#include "ui/appcontext.h"
#include "platform/desktop.h"
#include "platform/process.h"
#include "ui/application.h"
#include "ui/main.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char Help[] =
    "Usage: dravinel [OPTION]\n"
    "Tells the kind of every executable module in a folder tree, in a window.\n"
    "The folder is chosen in the window, or by dropping it there.\n"
    "\n"
    "  -h, --help     Show this help and exit.\n"
    "  -v, --version  Show the version and exit.\n"
    "\n"
    "dravinel-scan does the same without a window (see dravinel-scan --help).\n";

// The answer to a terminal option, or null when the window is to start.
const char* TerminalAnswer(int argc, char** argv)
{
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return Help;
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0)
      return "dravinel " DRAVINEL_VERSION "\n";
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
  if (const char* answer = TerminalAnswer(argc, argv)) {
    std::fputs(answer, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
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
