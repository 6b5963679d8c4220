#pragma once
// One column of a table takes the width the table gains beyond a reference
// width (the window at its own size), and gives it back when the table
// shrinks, never going below the width it has at the reference. A width the
// user drags the column to is kept at the table's present size and grows and
// shrinks from there; the other columns keep whatever widths and order the
// user gives them. When the columns shown need more than the table's visible
// width (a column was turned on), the column gives up width to them, down to
// a width that still shows a name; only then does the table scroll.

#include "widgets/viewwatch.h"

#include <QObject>

#include <functional>

class QTableView;

class TGrowingColumn : public QObject {
  Q_OBJECT
public:
  // The column keeps Width while View is ReferenceWidth wide or narrower.
  // Column gives the header section it is shown in now, -1 while hidden.
  TGrowingColumn(QTableView* View, std::function<int()> Column, int Width, int ReferenceWidth);

  // Sets the column's width for the view's current width; nothing while it is hidden.
  void Fit();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  int Extra() const;
  // The width the column keeps, however many columns need room.
  int Narrowest() const;
  void UserResized(int Section, int NewSize);

  QTableView* FView;
  TViewWatch FWatch;  // the view's and its viewport's resizes refit the column
  std::function<int()> FColumn;
  int FWidth;
  int FReference;
  bool FFitting = false;
};
