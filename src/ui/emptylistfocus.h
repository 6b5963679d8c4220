#pragma once
// An item view without rows has no current cell to carry the focus frame, so
// while it has the focus and no rows, its viewport shows the program's focus
// frame along its edges.

class QAbstractItemView;

// Marks View's focus while its model has no rows; View's model is set first.
void MarkFocusWhenEmpty(QAbstractItemView* View);
