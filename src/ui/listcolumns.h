#pragma once
// Which columns of the results list are shown, and in which order. The same
// check list of every column is offered by a right click on the list's header
// and in the main menu's "View" menu, where the keyboard reaches it. The list
// shows its model through TShownColumns, which leaves hidden columns out, so
// screen readers meet exactly the columns on the screen; a header dragged to
// another place moves its column there. The choice of columns is kept as one
// settings value naming the shown columns; the window writes it when the user
// changes the choice.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QTableView;
class TShownColumns;

class TListColumns : public QObject {
  Q_OBJECT
public:
  // List: the results list, which shows Columns; View: the menu that
  // receives the check list. The widths of the list's header sections at
  // this time are the columns' widths, each kept while its column is hidden.
  TListColumns(QTableView* List, TShownColumns* Columns, QMenu* View);

  // Shows exactly the columns Value names; a value that names none of them
  // shows the list's first five columns. Not a change by the user.
  void Apply(const QString& Value);
  // The settings value of the columns shown now, e.g. "name,bits,extension,date,size,machine".
  QString Value() const;

  // Whether the model's column Column is shown.
  bool Shown(int Column) const;
  // Whether a details column ("Machine", "Subsystem", ".NET") is shown.
  bool DetailsShown() const;
  // The facts the shown version and hash columns need (TModuleFactsWanted); 0 when none is shown.
  unsigned FactsShown() const;

  // Makes the model's column Column, shown or not, as wide as the widest of
  // Texts in the list's font with the cells' margins, so none of them is cut.
  void FitToTexts(int Column, const QStringList& Texts);
  // Whether a signature column ("Signature", "Signer") is shown.
  bool SignaturesShown() const;

  // The check list, one entry per column in the model's order.
  const QList<QAction*>& Actions() const { return FActions; }
  // The pop-up menu of the header.
  QMenu* HeaderMenu() const { return FHeaderMenu; }

  // The names the settings value uses, one per column of the model.
  static QString ColumnName(int Column);

signals:
  // The user showed or hid a column.
  void Changed();
  // A column was shown, hidden or moved, by the user or by Apply; the
  // header's sections stand for other columns now.
  void Rearranged();

private:
  void Show(int Column, bool Visible);
  // A header section dragged from one place to another.
  void SectionMoved(int From, int To);
  // After a column came in: its Width, and the selected rows selected across it.
  void Arrived(int Column, int Width);
  // The last column shown cannot be hidden: without a header there would be
  // nothing left to right-click.
  void KeepOneShown();

  QTableView* FList;
  TShownColumns* FColumns;
  QList<QAction*> FActions;
  QMenu* FHeaderMenu;
  // Every column of the model, shown or not, in the user's order: a column
  // shown again comes back at its place among the others.
  QList<int> FOrder;
  QList<int> FWidths;  // by the model's column
  bool FUndoingMove = false;
};
