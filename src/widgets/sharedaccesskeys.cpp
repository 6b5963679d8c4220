#include "widgets/sharedaccesskeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcutEvent>
#include <QTimer>

TSharedAccessKeys::TSharedAccessKeys(QMenuBar* Bar) : QObject(Bar), FBar(Bar)
{
  Bar->installEventFilter(this);
}

QList<QAction*> TSharedAccessKeys::Sharing(const QKeySequence& Key) const
{
  QList<QAction*> menus;
  if (Key.isEmpty()) return menus;
  for (QAction* a : FBar->actions())
    if (a->isVisible() && a->isEnabled() && a->menu() && QKeySequence::mnemonic(a->text()) == Key) menus << a;
  return menus;
}

bool TSharedAccessKeys::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched != FBar) return false;
  QKeySequence key;
  if (Event->type() == QEvent::Shortcut) {
    // Alt and the key anywhere in the window.
    key = static_cast<QShortcutEvent*>(Event)->key();
  } else if (Event->type() == QEvent::KeyPress) {
    // The key with or without Alt in the bar's keyboard mode, or passed on by its open menu.
    const auto* press = static_cast<QKeyEvent*>(Event);
    const Qt::KeyboardModifiers mods = press->modifiers() & ~Qt::KeypadModifier;
    if (press->text().size() == 1 && (mods == Qt::NoModifier || mods == Qt::AltModifier))
      key = QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(press->text().at(0).toUpper().unicode())));
  }
  const QList<QAction*> menus = Sharing(key);
  if (menus.size() < 2) return false;
  QAction* next = menus.at((menus.indexOf(FBar->activeAction()) + 1) % menus.size());
  // Later: an open menu that passed the key on is still inside its own key handling.
  QPointer<QMenuBar> bar = FBar;
  QTimer::singleShot(0, this, [this, bar, next] {
    if (bar) Highlight(next);
  });
  Event->accept();
  return true;
}

void TSharedAccessKeys::Highlight(QAction* Menu)
{
  // An open menu of the bar closes as Escape closes it, leaving its own
  // entry highlighted in the bar's keyboard mode; a submenu closes first.
  for (int i = 0; i < 8; ++i) {
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!open) break;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(open, &escape);
  }
  // The bar's keyboard mode starts as after Alt pressed and let go alone, and
  // highlights the first menu; Alt alone in that mode leaves it, so a mode
  // without a highlight (its menu just closed) is left and started again. A
  // key event carries the modifiers held before it: none before Alt goes
  // down, Alt before it comes up.
  for (int i = 0; i < 2 && !(QApplication::focusWidget() == FBar && FBar->activeAction()); ++i) {
    QWidget* window = FBar->window();
    QKeyEvent altDown(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &altDown);
    QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(window, &altUp);
  }
  // The highlight walks along the bar as the Right key moves it, opening nothing.
  const qsizetype steps = FBar->actions().size();
  for (qsizetype i = 0; i < steps && FBar->activeAction() != Menu; ++i) {
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(FBar, &right);
  }
}
