#pragma once
// The commands of the results list's context menu that work on the selected
// rows: open, show in the file manager, rename, the clipboard, the trash,
// deleting and removing from the list. Desktop facilities are reached through
// src/platform; the store is changed only through the results model.

#include <QObject>

#include <vector>

class QItemSelectionModel;
class QWidget;
class TResultsModel;

class TRowCommands : public QObject {
  Q_OBJECT
public:
  // Model: the list's model; Selection: the list view's selection; Parent:
  // the window, owner of the dialogs the commands show.
  TRowCommands(TResultsModel* Model, QItemSelectionModel* Selection, QWidget* Parent);

  // Ascending row numbers of the selected rows, read from the selection's ranges.
  std::vector<qsizetype> SelectedRows() const;

  void Open();
  void ShowInFileManager();
  void Rename();
  void CopyFiles();
  void CopyNames(bool IncludePaths);
  void SendToTrash();
  void DeletePermanently();
  // Takes the selected rows off the list; no file is touched.
  void RemoveFromList();

signals:
  // Records left the list (the item count changed).
  void RowsRemoved();

private:
  TResultsModel* FModel;
  QItemSelectionModel* FSelection;
  QWidget* FParent;
};
