#pragma once
// Whole-row selection changes of the results list, made in ranges so that a
// million rows change in one step.

#include "common/filerecords.h"

#include <QItemSelection>
#include <QPoint>
#include <QStringView>

#include <vector>

class QItemSelectionModel;
class QTableView;

// The selection covering rows [0, RowCount) over all columns of the model.
QItemSelection AllRows(const QAbstractItemModel* Model, int RowCount);

// For each row of [0, RowCount): whether the selection covers it. Read from the
// selection's ranges, so the cost does not grow with rows times ranges.
std::vector<bool> SelectedRowFlags(const QItemSelectionModel* Selection, int RowCount);

// Replaces the selection by whole rows: the rows of Rows, over all columns.
void ReplaceRowSelection(QItemSelectionModel* Selection, const QItemSelection& Rows);
void SelectAllRows(QItemSelectionModel* Selection, int RowCount);
void SelectNoRows(QItemSelectionModel* Selection);
void InvertRows(QItemSelectionModel* Selection, int RowCount);

// True when Text contains Needle, folding only the letters A to Z.
bool ContainsFoldingAZ(QStringView Text, QStringView Needle);

// The rows among the first RowCount records whose full path contains Needle
// (A to Z folded), as contiguous ranges.
QItemSelection RowsContaining(const QAbstractItemModel* Model, const TFileRecords& Store, int RowCount,
                              const QString& Needle);

// Where a list's context menu opens from the keyboard, in its viewport: below
// the current row when it is in view, else at the top-left corner.
QPoint RowMenuPosition(const QTableView* List);
