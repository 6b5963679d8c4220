#pragma once
// Access keys that more than one menu of a menu bar share. Alt and the key
// moves the highlight to the next menu sharing it, opening none, as desktops
// treat a key that does not name one menu; Enter or Down then opens the menu
// highlighted. A key of one menu opens it as before.

#include <QObject>

class QAction;
class QMenuBar;

class TSharedAccessKeys : public QObject {
  Q_OBJECT
public:
  explicit TSharedAccessKeys(QMenuBar* Bar);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // The bar's menus whose access key is Key, in the bar's order.
  QList<QAction*> Sharing(const QKeySequence& Key) const;
  // Closes the bar's open menu, if any, and highlights Menu in the bar's
  // keyboard mode, where the arrows, Enter and Escape work as after Alt alone.
  void Highlight(QAction* Menu);

  QMenuBar* FBar;
};
