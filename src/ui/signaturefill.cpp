#include "ui/signaturefill.h"

#include "signature/modulesignature.h"
#include "ui/memberread.h"
#include "ui/resultsmodel.h"

#include <memory>
#include <utility>

TSignatureFill::TSignatureFill(TResultsModel* Model, QObject* parent) : QObject(parent), FModel(Model)
{
  FPool.setMaxThreadCount(1);
  const auto moved = [this] { FMoved = true; };
  connect(Model, &QAbstractItemModel::layoutChanged, this, moved);
  connect(Model, &QAbstractItemModel::modelReset, this, moved);
  connect(Model, &QAbstractItemModel::rowsRemoved, this, moved);
  // Signatures judged against other anchors are stale: read them all again.
  connect(Model, &TResultsModel::SignaturesForgotten, this, [this] {
    if (!FRunning) return;
    Stop();
    Start();
  });
}

TSignatureFill::~TSignatureFill()
{
  FClosing = true;
  FPool.waitForDone();
}

void TSignatureFill::Start()
{
  if (FRunning) return;
  FRunning = true;
  FCursor = 0;
  FMoved = false;
  NextChunk();
}

void TSignatureFill::Stop()
{
  if (!FRunning) return;
  ++FRound;
  FRunning = false;
  emit Finished();
}

void TSignatureFill::NextChunk()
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
    if (FModel->SignatureWanted(r)) items.push_back({FCursor, RecordKeyOf(r), DiskPathOf(r), TSignatureInfo()});
  }
  if (items.empty()) {
    FRunning = false;
    emit Finished();
    return;
  }
  FPool.start([this, items = std::move(items), round = FRound, trust = FModel->SignatureTrust()]() mutable {
    for (TItem& item : items) {
      if (FClosing) return;
      item.Info = item.Key.Member.isEmpty()
                      ? ReadModuleSignature(item.DiskPath, trust.get())
                      : ReadMemberSignature(item.DiskPath, item.Key.Member, trust.get(), FClosing);
    }
    QMetaObject::invokeMethod(
        this, [this, items = std::move(items), round]() mutable { Arrived(items, round); }, Qt::QueuedConnection);
  });
}

void TSignatureFill::Arrived(std::vector<TItem>& Items, quint64 Round)
{
  if (Round != FRound) return;
  std::vector<TResultsModel::TReadSignature> read;
  read.reserve(Items.size());
  for (TItem& item : Items) read.push_back({item.Row, std::move(item.Key), std::move(item.Info)});
  FModel->SetSignatures(read);
  NextChunk();
}
