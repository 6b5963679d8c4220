#pragma once
// Which columns of the results list are shown. The same check list of every
// column is offered by a right click on the list's header and in the main
// menu's "View" menu, where the keyboard reaches it. The choice is kept as
// one settings value naming the shown columns; the window writes it when the
// user changes the choice.

#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QTableView;

class TListColumns : public QObject {
  Q_OBJECT
public:
  // List: the results list, whose model gives the headers; View: the menu
  // that receives the check list.
  TListColumns(QTableView* List, QMenu* View);

  // Shows exactly the columns Value names; a value that names none of them
  // shows the list's first five columns. Not a change by the user.
  void Apply(const QString& Value);
  // The settings value of the columns shown now, e.g. "name,bits,extension,date,size,machine".
  QString Value() const;

  bool Shown(int Column) const;
  // Whether a details column ("Machine", "Subsystem", ".NET") is shown.
  bool DetailsShown() const;

  // The check list, one entry per column in the model's order.
  const QList<QAction*>& Actions() const { return FActions; }
  // The pop-up menu of the header.
  QMenu* HeaderMenu() const { return FHeaderMenu; }

  // The names the settings value uses, one per column of the model.
  static QString ColumnName(int Column);

signals:
  // The user showed or hid a column.
  void Changed();

private:
  void Show(int Column, bool Visible);
  // The last column shown cannot be hidden: without a header there would be
  // nothing left to right-click.
  void KeepOneShown();

  QTableView* FList;
  QList<QAction*> FActions;
  QMenu* FHeaderMenu;
};
