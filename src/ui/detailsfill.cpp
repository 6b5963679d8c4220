#include "ui/detailsfill.h"

#include "classify/UExeType.h"
#include "ui/memberread.h"
#include "ui/resultsmodel.h"

#include <utility>

TDetailsFill::TDetailsFill(TResultsModel* Model, QObject* parent) : QObject(parent), FModel(Model)
{
  FPool.setMaxThreadCount(1);
  const auto moved = [this] { FMoved = true; };
  connect(Model, &QAbstractItemModel::layoutChanged, this, moved);
  connect(Model, &QAbstractItemModel::modelReset, this, moved);
  connect(Model, &QAbstractItemModel::rowsRemoved, this, moved);
}

TDetailsFill::~TDetailsFill()
{
  FClosing = true;
  FPool.waitForDone();
}

void TDetailsFill::Start()
{
  if (FRunning) return;
  FRunning = true;
  FCursor = 0;
  FMoved = false;
  NextChunk();
}

void TDetailsFill::Stop()
{
  if (!FRunning) return;
  ++FRound;
  FRunning = false;
  emit Finished();
}

void TDetailsFill::NextChunk()
{
  if (FMoved) {
    FCursor = 0;
    FMoved = false;
  }
  const TFileRecords& store = FModel->Store();
  const qsizetype count = qMin(FModel->Count(), qsizetype(store.size()));
  std::vector<TItem> items;
  for (; FCursor < count && items.size() < Chunk; ++FCursor) {
    const TMyRecord& r = store[size_t(FCursor)];
    if (!TResultsModel::DetailsRead(r)) items.push_back({FCursor, RecordKeyOf(r), DiskPathOf(r), TPeDetails()});
  }
  if (items.empty()) {
    FRunning = false;
    emit Finished();
    return;
  }
  FPool.start([this, items = std::move(items), round = FRound]() mutable {
    for (TItem& item : items) {
      if (FClosing) return;
      if (item.Key.Member.isEmpty())
        ClassifyFile(item.DiskPath, &item.Details);
      else
        item.Details = ReadMemberDetails(item.DiskPath, item.Key.Member, FClosing);
    }
    QMetaObject::invokeMethod(
        this, [this, items = std::move(items), round]() mutable { Arrived(items, round); }, Qt::QueuedConnection);
  });
}

void TDetailsFill::Arrived(std::vector<TItem>& Items, quint64 Round)
{
  if (Round != FRound) return;
  std::vector<TResultsModel::TReadDetails> read;
  read.reserve(Items.size());
  for (TItem& item : Items) read.push_back({item.Row, std::move(item.Key), item.Details});
  FModel->SetDetails(read);
  NextChunk();
}
