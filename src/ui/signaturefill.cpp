/*
 * Supplies the signature-specific steps of a chunked fill: Pick chooses the records that still
 * want a signature, Read fills in one item, and HandOver passes the results to the model. Context
 * provides the trust anchors that Read judges against.
 */
#include "ui/signaturefill.h"

#include "signature/modulesignature.h"
#include "ui/memberread.h"
#include "ui/resultsmodel.h"

#include <utility>

TSignatureFill::TSignatureFill(TResultsModel* Model, QObject* parent) : TChunkedFill(Model, parent)
{
  // Signatures judged against other anchors are stale: read them all again.
  connect(Model, &TResultsModel::SignaturesForgotten, this, [this] {
    // A fill that is not running stays stopped. Stop has to come first, as Start does nothing
    // while FRunning is set.
    if (!FRunning) return;
    Stop();
    Start();
  });
}

void TSignatureFill::Start()
{
  if (!FRunning) BeginPass();
}

void TSignatureFill::Stop()
{
  EndPass();
}

void TSignatureFill::Pick(qsizetype Row, const TMyRecord& Record, std::vector<TItem>& Items)
{
  if (FModel->SignatureWanted(Record)) Items.push_back({Row, RecordKeyOf(Record), DiskPathOf(Record), TSignatureInfo()});
}

TSignatureFill::TContext TSignatureFill::Context() const
{
  return FModel->SignatureTrust();
}

void TSignatureFill::Read(TItem& Item, const TContext& Trust, const std::atomic<bool>& Closing)
{
  // An empty member name means the item is a file on disk rather than an archive member.
  Item.Info = Item.Key.Member.isEmpty() ? ReadModuleSignature(Item.DiskPath, Trust.get())
                                        : ReadMemberSignature(Item.DiskPath, Item.Key.Member, Trust.get(), Closing);
}

void TSignatureFill::HandOver(std::vector<TItem>& Items)
{
  std::vector<TResultsModel::TReadSignature> read;
  read.reserve(Items.size());
  for (TItem& item : Items) read.push_back({item.Row, std::move(item.Key), std::move(item.Info)});
  FModel->SetSignatures(read);
}
