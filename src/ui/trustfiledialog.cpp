/*
 * Runs a modal dialog for picking one existing certificate file, opened in the directory of the
 * current one.
 */
#include "ui/trustfiledialog.h"

#include "widgets/filedialogcolumns.h"

#include <QFileDialog>
#include <QFileInfo>

QString AskTrustFile(QWidget* Parent, const QString& Current)
{
  QFileDialog dialog(Parent, QStringLiteral("Trust File for Signatures"), QFileInfo(Current).path());
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({QStringLiteral("Certificates (*.pem *.crt *.cer *.der)"), QStringLiteral("All files (*)")});
  if (!Current.isEmpty()) dialog.selectFile(Current);
  FitFileDialogColumns(&dialog);
  // An accepted dialog without a selection counts as cancelled, which also keeps first() off an
  // empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}
