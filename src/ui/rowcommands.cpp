#include "ui/rowcommands.h"

#include "ui/resultsmodel.h"
#include "ui/rowselection.h"

#include <QItemSelectionModel>
#include <QWidget>

TRowCommands::TRowCommands(TResultsModel* Model, QItemSelectionModel* Selection, QWidget* Parent)
    : QObject(Parent), FModel(Model), FSelection(Selection), FParent(Parent)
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

void TRowCommands::Open() {}

void TRowCommands::ShowInFileManager() {}

void TRowCommands::Rename() {}

void TRowCommands::CopyFiles() {}

void TRowCommands::CopyNames(bool IncludePaths)
{
  Q_UNUSED(IncludePaths);
}

void TRowCommands::SendToTrash() {}

void TRowCommands::DeletePermanently() {}

void TRowCommands::RemoveFromList()
{
  // Records of selected rows leave the store in one pass; the others keep their order.
  const int rows = int(qMin<qsizetype>(FModel->Count(), qsizetype(FModel->Store().size())));
  FModel->RemoveFlaggedRows(SelectedRowFlags(FSelection, rows));
  FSelection->clearSelection();
  emit RowsRemoved();
}
