#pragma once
// The "Sort By" menu: what a click on a column header does, for the keyboard
// and for screen readers. It holds one radio entry per shown column, in the
// header's order, and the two directions. Choosing a column asks for a click
// on that column's header; choosing the direction the list is not sorted in
// asks for a click on the sorted column's header, which reverses the order.
// The entries are built again from the header's sort mark each time the menu
// opens, so they always show how the list is sorted. Nothing is kept.

#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class QTableView;
class TShownColumns;

class TSortMenu : public QObject {
  Q_OBJECT
public:
  // List: the results list, whose header carries the sort mark and whose
  // sections stand for the model's columns as Shown maps them; Parent: the
  // menu that receives the "Sort By" entry.
  TSortMenu(QTableView* List, TShownColumns* Shown, QMenu* Parent);

  QMenu* Menu() const { return FMenu; }
  // Builds the entries from the header: its shown columns in their order, its sort mark.
  void Update();
  // Checks the entries of the sorted column and direction, if any.
  void Mark();

  // The caption of a column entry: the header's text with an access key of
  // its own, the same whichever columns are shown.
  static QString EntryText(const QStringList& Headers, int Column);

signals:
  // The user chose an entry that stands for a click on the header's section Section.
  void HeaderClicked(int Section);

private:
  void ChooseDirection(bool Descending);
  bool Sorted() const;

  QTableView* FList;
  TShownColumns* FShown;
  QMenu* FMenu;
  QActionGroup* FColumns;
  QAction* FAscending;
  QAction* FDescending;
};
