#include "ui/rowcommands.h"

#include "dialogs/messagedialog.h"
#include "platform/clipboard.h"
#include "platform/error.h"
#include "platform/filemanager.h"
#include "platform/fsquery.h"
#include "platform/trash.h"
#include "scan/fileops.h"
#include "ui/renamefileform.h"
#include "ui/resultsmodel.h"
#include "ui/rowselection.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace {

// The box that reports an error raised while one path was removed.
void ShowRemovalError(const std::exception& E)
{
  const auto* error = dynamic_cast<const EError*>(&E);
  const QString className = error ? error->ClassName() : QStringLiteral("Exception");
  ShowMessageBox(mtCustom, ApplicationTitle(),
                 className + QStringLiteral(" error raised, with message : ") + ErrorMessage(E));
}

}  // namespace

TRowCommands::TRowCommands(TResultsModel* Model, QItemSelectionModel* Selection,
                           QPointer<TFormRenameFile>& FormRenameFile, QWidget* Parent)
    : QObject(Parent),
      RecycleItem(&platform::RecycleItem),
      DeleteFolderTree(&::DeleteFolderTree),
      DeleteFile(&::DeleteFile),
      FModel(Model),
      FSelection(Selection),
      FFormRenameFile(FormRenameFile),
      FParent(Parent)
{
}

std::vector<qsizetype> TRowCommands::SelectedRows() const
{
  // From the selection's ranges: asking row by row costs rows times ranges,
  // minutes for a scattered selection of a long list.
  const int rows = int(qMin<qsizetype>(FModel->Count(), qsizetype(FModel->Store().size())));
  const std::vector<bool> flags = SelectedRowFlags(FSelection, rows);
  std::vector<qsizetype> out;
  for (size_t r = 0; r < flags.size(); ++r)
    if (flags[r]) out.push_back(qsizetype(r));
  return out;
}

QStringList TRowCommands::SelectedPaths() const
{
  QStringList out;
  const TFileRecords& store = FModel->Store();
  for (qsizetype row : SelectedRows()) out << store[size_t(row)].FFullName;
  return out;
}

QStringList TRowCommands::SelectedDiskPaths() const
{
  QStringList out;
  QSet<QString> seen;
  const TFileRecords& store = FModel->Store();
  for (qsizetype row : SelectedRows()) {
    const TMyRecord& r = store[size_t(row)];
    if (!IsMemberRecord(r)) {
      out << r.FFullName;
      continue;
    }
    const QString archive = DiskPathOf(r);
    if (!seen.contains(archive)) {
      seen.insert(archive);
      out << archive;
    }
  }
  return out;
}

std::vector<qsizetype> TRowCommands::SelectedFileRows(qsizetype& LeftOut) const
{
  std::vector<qsizetype> rows = SelectedRows();
  const TFileRecords& store = FModel->Store();
  const auto members = std::remove_if(rows.begin(), rows.end(),
                                      [&store](qsizetype Row) { return IsMemberRecord(store[size_t(Row)]); });
  LeftOut = qsizetype(rows.end() - members);
  rows.erase(members, rows.end());
  return rows;
}

QStringList TRowCommands::SelectedFilePaths(qsizetype& LeftOut) const
{
  QStringList out;
  const TFileRecords& store = FModel->Store();
  for (qsizetype row : SelectedFileRows(LeftOut)) out << store[size_t(row)].FFullName;
  return out;
}

QString TRowCommands::LeftOutText(qsizetype Count)
{
  return Count == 1 ? QStringLiteral("1 item inside an archive was left out: it is not a file on disk.")
                    : QStringLiteral("%1 items inside archives were left out: they are not files on disk.").arg(Count);
}

void TRowCommands::TellLeftOut(qsizetype Count) const
{
  if (Count > 0)
    MessageDialog(LeftOutText(Count), mtInformation, {mbOK}, {QStringLiteral("OK")}, QStringLiteral("Information"));
}

void TRowCommands::SetFileOnlyActions(const QList<QAction*>& Actions)
{
  FFileOnly = Actions;
  connect(FSelection, &QItemSelectionModel::selectionChanged, this, &TRowCommands::UpdateFileOnlyActions);
  connect(FModel, &QAbstractItemModel::modelReset, this, &TRowCommands::UpdateFileOnlyActions);
  connect(FModel, &QAbstractItemModel::layoutChanged, this, &TRowCommands::UpdateFileOnlyActions);
  UpdateFileOnlyActions();
}

void TRowCommands::UpdateFileOnlyActions()
{
  // A list without rows inside archives needs no look at the selection.
  bool enabled = !FModel->HasMembers();
  if (!enabled) {
    qsizetype leftOut = 0;
    enabled = !SelectedFileRows(leftOut).empty() || leftOut == 0;
  }
  for (QAction* a : FFileOnly) a->setEnabled(enabled);
}

void TRowCommands::Open()
{
  // The paths are taken first: a warning box lets the scan append meanwhile.
  // A row inside an archive opens its archive.
  for (const QString& path : SelectedDiskPaths()) {
    if (platform::FolderExists(path) || platform::FileExists(path))
      platform::OpenItem(path);
    else
      MessageDialog(QStringLiteral("Item not found!\n\n") + path, mtWarning, {mbOK}, {QStringLiteral("OK")},
                    QStringLiteral("Warning"));
  }
}

void TRowCommands::ShowInFileManager()
{
  for (const QString& path : SelectedDiskPaths()) platform::ShowItem(path);
}

void TRowCommands::Rename()
{
  qsizetype leftOut = 0;
  const std::vector<qsizetype> rows = SelectedFileRows(leftOut);
  TellLeftOut(leftOut);
  if (rows.empty()) return;
  TFormRenameFile::Execute(FModel, FModel->Store()[size_t(rows.front())].FFullName, FParent, FFormRenameFile);
}

void TRowCommands::CopyFiles()
{
  qsizetype leftOut = 0;
  const QStringList paths = SelectedFilePaths(leftOut);
  if (!paths.isEmpty()) platform::PutFileDropList(paths);
  TellLeftOut(leftOut);
}

void TRowCommands::CopyNames(bool IncludePaths)
{
  if (IncludePaths) {
    platform::PutTextLines(SelectedPaths());
    return;
  }
  QStringList lines;
  for (qsizetype row : SelectedRows()) lines << FModel->data(FModel->index(int(row), 0)).toString();
  platform::PutTextLines(lines);
}

void TRowCommands::SendToTrash()
{
  RemoveFromDisk(QStringLiteral("Do you really want to send the selected item(s) to Recycle Bin?"), RecycleItem,
                 RecycleItem);
}

void TRowCommands::DeletePermanently()
{
  RemoveFromDisk(QStringLiteral("Do you really want to permanently delete the selected item(s) from disk?"),
                 DeleteFolderTree, DeleteFile);
}

void TRowCommands::RemoveFromDisk(const QString& Question, const TRemoval& RemoveFolder, const TRemoval& RemoveFile)
{
  qsizetype leftOut = 0;
  const QStringList paths = SelectedFilePaths(leftOut);
  if (paths.isEmpty()) TellLeftOut(leftOut);
  if (!paths.isEmpty() &&
      MessageDialog(leftOut > 0 ? Question + QStringLiteral("\n\n") + LeftOutText(leftOut) : Question, mtConfirmation, {mbYes, mbNo}, {QStringLiteral("Yes"), QStringLiteral("No")},
                    QStringLiteral("Confirmation")) == mbYes) {
    // The records of removed paths leave the store together, in one pass
    // through the model: one pass per path would make deleting many rows of
    // a long list quadratic. They leave before any error box too, so the list
    // the box lets repaint shows no file that is already gone.
    QSet<QString> removed;
    auto takeRecordsOut = [&] {
      if (removed.isEmpty()) return;
      const TFileRecords& store = FModel->Store();
      std::vector<bool> flags(store.size());
      // The rows inside a removed archive go with it.
      for (size_t i = 0; i < store.size(); ++i) flags[i] = removed.contains(DiskPathOf(store[i]));
      FModel->RemoveFlaggedRows(flags);
      removed.clear();
    };
    auto report = [&](const std::exception& e) {
      takeRecordsOut();
      ShowRemovalError(e);
    };
    // A link is neither followed nor taken for a folder: it goes as a link.
    for (const QString& path : paths) {
      try {
        if (IsFolderEntry(path) && RemoveFolder(path)) removed.insert(path);
      } catch (const std::exception& e) {
        report(e);
      }
      try {
        if (IsFileEntry(path) && RemoveFile(path)) removed.insert(path);
      } catch (const std::exception& e) {
        report(e);
      }
    }
    takeRecordsOut();
  }
  FSelection->clearSelection();
  emit RowsRemoved();
}

void TRowCommands::RemoveFromList()
{
  // Records of selected rows leave the store in one pass; the others keep their order.
  const int rows = int(qMin<qsizetype>(FModel->Count(), qsizetype(FModel->Store().size())));
  FModel->RemoveFlaggedRows(SelectedRowFlags(FSelection, rows));
  FSelection->clearSelection();
  emit RowsRemoved();
}
