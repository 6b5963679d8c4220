#include "ui/listcolumns.h"

#include "ui/resultsmodel.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

namespace {

// The same names as the scanner's --columns.
const char* const Names[TResultsModel::ColumnCount] = {"name", "bits",    "extension", "date",
                                                       "size", "machine", "subsystem", "dotnet"};

}  // namespace

TListColumns::TListColumns(QTableView* List, QMenu* View)
    : QObject(List), FList(List), FHeaderMenu(new QMenu(List))
{
  QHeaderView* header = List->horizontalHeader();
  for (int c = 0; c < TResultsModel::ColumnCount; ++c) {
    if (c == TResultsModel::FirstDetailsColumn) {
      View->addSeparator();
      FHeaderMenu->addSeparator();
    }
    auto* action = new QAction(List->model()->headerData(c, Qt::Horizontal).toString(), this);
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, c](bool Checked) {
      Show(c, Checked);
      emit Changed();
    });
    FActions << action;
    View->addAction(action);
    FHeaderMenu->addAction(action);
  }
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QWidget::customContextMenuRequested, this,
          [this, header](const QPoint& Pos) { FHeaderMenu->popup(header->mapToGlobal(Pos)); });
  Apply(QString());
}

QString TListColumns::ColumnName(int Column)
{
  return Column >= 0 && Column < TResultsModel::ColumnCount ? QString::fromLatin1(Names[Column]) : QString();
}

void TListColumns::Apply(const QString& Value)
{
  const QStringList named = Value.split(u',', Qt::SkipEmptyParts);
  bool any = false;
  for (int c = 0; c < TResultsModel::ColumnCount; ++c) any |= named.contains(ColumnName(c));
  for (int c = 0; c < TResultsModel::ColumnCount; ++c)
    Show(c, any ? named.contains(ColumnName(c)) : !TResultsModel::IsDetailsColumn(c));
}

QString TListColumns::Value() const
{
  QStringList shown;
  for (int c = 0; c < TResultsModel::ColumnCount; ++c)
    if (Shown(c)) shown << ColumnName(c);
  return shown.join(u',');
}

bool TListColumns::Shown(int Column) const
{
  return !FList->isColumnHidden(Column);
}

bool TListColumns::DetailsShown() const
{
  for (int c = TResultsModel::FirstDetailsColumn; c < TResultsModel::ColumnCount; ++c)
    if (Shown(c)) return true;
  return false;
}

void TListColumns::Show(int Column, bool Visible)
{
  FList->setColumnHidden(Column, !Visible);
  FActions[Column]->setChecked(Visible);
  KeepOneShown();
}

void TListColumns::KeepOneShown()
{
  int shown = 0;
  for (int c = 0; c < TResultsModel::ColumnCount; ++c) shown += Shown(c);
  for (int c = 0; c < TResultsModel::ColumnCount; ++c) FActions[c]->setEnabled(shown > 1 || !Shown(c));
}
