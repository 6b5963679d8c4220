#pragma once
// The file list of the toolkit's own file dialog shows its columns whole, at
// any scale: each as wide as its texts, the dialog wider than the toolkit
// makes it where the screen has room, the list scrolling where it has not.
// A dialog of the desktop has no such list and is left as it is.

class QFileDialog;

void FitFileDialogColumns(QFileDialog* Dialog);
