#include "ui/factsfill.h"

#include "ui/memberread.h"
#include "ui/resultsmodel.h"

#include <utility>

TFactsFill::TFactsFill(TResultsModel* Model, QObject* parent) : QObject(parent), FModel(Model)
{
  FPool.setMaxThreadCount(1);
  const auto moved = [this] { FMoved = true; };
  connect(Model, &QAbstractItemModel::layoutChanged, this, moved);
  connect(Model, &QAbstractItemModel::modelReset, this, moved);
  connect(Model, &QAbstractItemModel::rowsRemoved, this, moved);
}

TFactsFill::~TFactsFill()
{
  FClosing = true;
  FPool.waitForDone();
}

void TFactsFill::Start(unsigned Wanted)
{
  if (Wanted == 0) {
    Stop();
    return;
  }
  const bool more = (Wanted & ~FWanted) != 0;
  FWanted = Wanted;
  if (FRunning && !more) return;
  // Something more is wanted: look at every record again.
  FCursor = 0;
  FMoved = false;
  FRunning = true;
  if (!FInFlight) NextChunk();
}

void TFactsFill::Stop()
{
  if (!FRunning) return;
  ++FRound;
  FRunning = false;
  FWanted = 0;
  emit Finished();
}

void TFactsFill::NextChunk()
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
    if (const unsigned missing = FModel->FactsMissing(r, FWanted))
      items.push_back({FCursor, RecordKeyOf(r), DiskPathOf(r), r.FBits, missing, TModuleFacts()});
  }
  if (items.empty()) {
    FRunning = false;
    emit Finished();
    return;
  }
  FInFlight = true;
  FPool.start([this, items = std::move(items), round = FRound]() mutable {
    for (TItem& item : items) {
      if (FClosing) return;
      item.Facts = item.Key.Member.isEmpty() ? ReadModuleFacts(item.DiskPath, item.Kind, item.Wanted)
                                             : ReadMemberFacts(item.DiskPath, item.Key.Member, item.Wanted, FClosing);
    }
    QMetaObject::invokeMethod(
        this, [this, items = std::move(items), round]() mutable { Arrived(items, round); }, Qt::QueuedConnection);
  });
}

void TFactsFill::Arrived(std::vector<TItem>& Items, quint64 Round)
{
  FInFlight = false;
  if (Round == FRound) {
    std::vector<TResultsModel::TReadFacts> read;
    read.reserve(Items.size());
    for (TItem& item : Items) read.push_back({item.Row, std::move(item.Key), item.Wanted, std::move(item.Facts)});
    FModel->SetFacts(read);
  }
  if (FRunning) NextChunk();
}
