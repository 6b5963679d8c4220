/*
 * Keeps the state of a fill's passes: a cursor, a flag set when records move, and a round number
 * that marks a stopped pass's chunk as stale.
 */
#include "ui/chunkedfill.h"

#include "ui/resultsmodel.h"

TFillBase::TFillBase(TResultsModel* Model, QObject* parent) : QObject(parent), FModel(Model)
{
  FPool.setMaxThreadCount(1);
  const auto moved = [this] { FMoved = true; };
  connect(Model, &QAbstractItemModel::layoutChanged, this, moved);
  connect(Model, &QAbstractItemModel::modelReset, this, moved);
  connect(Model, &QAbstractItemModel::rowsRemoved, this, moved);
}

TFillBase::~TFillBase()
{
  // Set before the wait, so that the worker stops at its next check instead of reading the whole
  // chunk.
  FClosing = true;
  FPool.waitForDone();
}

const TFileRecords& TFillBase::Store() const
{
  return FModel->Store();
}

qsizetype TFillBase::RowCount() const
{
  return qMin(FModel->Count(), qsizetype(FModel->Store().size()));
}

void TFillBase::BeginPass()
{
  FRunning = true;
  FCursor = 0;
  FMoved = false;
  if (!FInFlight) NextChunk();
}

bool TFillBase::EndPass()
{
  if (!FRunning) return false;
  ++FRound;
  FRunning = false;
  emit Finished();
  return true;
}
