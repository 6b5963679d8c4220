#pragma once
// The commands of the results list's context menu that work on the selected
// rows: open, show in the file manager, rename, the clipboard, the trash,
// deleting and removing from the list. Desktop facilities are reached through
// src/platform; the store is changed only through the results model.
// A row inside an archive is no file of its own: Open and Show act on its
// archive; Rename, Copy Files, the trash and Delete leave it out and say so.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

class QAction;
class QItemSelectionModel;
class QWidget;
class TFormRenameFile;
class TResultsModel;

class TRowCommands : public QObject {
  Q_OBJECT
public:
  // Model: the list's model; Selection: the list view's selection;
  // FormRenameFile: where the newest rename dialog is kept (it outlives the
  // commands); Parent: the window, owner of the dialogs the commands show.
  TRowCommands(TResultsModel* Model, QItemSelectionModel* Selection, QPointer<TFormRenameFile>& FormRenameFile,
               QWidget* Parent);

  // Ascending row numbers of the selected rows, read from the selection's ranges.
  std::vector<qsizetype> SelectedRows() const;

  // The commands that act on files on disk only (Rename, Copy Files, the
  // trash, Delete): disabled while every selected row lies inside an archive.
  void SetFileOnlyActions(const QList<QAction*>& Actions);
  // Brings their enabled state up to date with the selection.
  void UpdateFileOnlyActions();
  // The sentence that tells how many rows inside archives a command left out.
  static QString LeftOutText(qsizetype Count);

  void Open();
  void ShowInFileManager();
  void Rename();
  void CopyFiles();
  void CopyNames(bool IncludePaths);
  void SendToTrash();
  void DeletePermanently();
  // Takes the selected rows off the list; no file is touched.
  void RemoveFromList();

  // How the trash and delete commands remove one path from the disk: true
  // when it is gone. A link is always removed as the link itself. Tests
  // replace them.
  using TRemoval = std::function<bool(const QString& Path)>;
  TRemoval RecycleItem;       // to the desktop's trash
  TRemoval DeleteFolderTree;  // a folder with everything in it
  TRemoval DeleteFile;        // one file, refused when the user may not write it

signals:
  // Records left the list (the item count changed).
  void RowsRemoved();

private:
  // The full paths of the selected rows, in row order.
  QStringList SelectedPaths() const;
  // The paths on disk of the selected rows, each once, in row order (an
  // archive for the rows inside it).
  QStringList SelectedDiskPaths() const;
  // The selected rows that are files on disk, in row order; LeftOut counts the others.
  std::vector<qsizetype> SelectedFileRows(qsizetype& LeftOut) const;
  QStringList SelectedFilePaths(qsizetype& LeftOut) const;
  // Tells how many rows a command left out, when it left any.
  void TellLeftOut(qsizetype Count) const;
  // Asks Question; on Yes removes each selected path (folders with
  // RemoveFolder, everything else with RemoveFile) and its records. The list
  // is refreshed in every case.
  void RemoveFromDisk(const QString& Question, const TRemoval& RemoveFolder, const TRemoval& RemoveFile);

  TResultsModel* FModel;
  QItemSelectionModel* FSelection;
  QPointer<TFormRenameFile>& FFormRenameFile;
  QWidget* FParent;
  QList<QAction*> FFileOnly;
};
