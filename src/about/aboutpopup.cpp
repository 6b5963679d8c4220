/*
 * Runs a menu under a button and notes when it closed, so the click that dismissed it does not
 * reopen it.
 */
#include "about/aboutpopup.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace {

// Milliseconds of a monotonic clock, wrapping like a 32-bit tick count.
quint32 MillisecondTick()
{
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return quint32(clock.elapsed());
}

}  // namespace

void ShowPopupUnder(QWidget* Button, QMenu* Menu, TLastPopup& LastPopup)
{
  if (!Button || !Menu) return;
  // Unsigned subtraction survives the wrap: closed at 4294967290 and clicked at 10 gives 16 ms.
  if (LastPopup.Button == Button && LastPopup.Menu == Menu && quint32(MillisecondTick() - LastPopup.Tick) < 100) {
    LastPopup.Button = nullptr;
    LastPopup.Menu = nullptr;
    return;
  }
  // Either widget may be destroyed while exec runs; its guard is then null.
  QPointer<QWidget> button = Button;
  QPointer<QMenu> menu = Menu;
  Menu->exec(Button->mapToGlobal(QPoint(0, Button->height())));
  LastPopup.Tick = MillisecondTick();
  LastPopup.Button = button;
  LastPopup.Menu = menu;
}
