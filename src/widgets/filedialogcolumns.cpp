#include "widgets/filedialogcolumns.h"

#include "widgets/screenfit.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

void FitFileDialogColumns(QFileDialog* Dialog)
{
  // The details view; the list view beside it shows names only.
  bool found = false;
  for (QTreeView* view : Dialog->findChildren<QTreeView*>()) {
    QHeaderView* header = view->header();
    if (!header || header->count() < 2) continue;
    // Every column as wide as its texts; a list wider than the dialog
    // scrolls rather than cutting a text.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(false);
    found = true;
  }
  // Room for the long type names of the desktop's file types beside the
  // names, as far as the screen allows; never smaller than the toolkit's own size.
  const QSize own = Dialog->sizeHint();
  if (found) Dialog->resize(FittedSize(Dialog, QSize(own.width() * 3 / 2, own.height())).expandedTo(own));
}
