/*
 * Reads the facts that are both wanted and missing for each record. FWanted is the bit set Pick
 * compares records with; each item then carries its own missing bits through Read to the model.
 */
#include "ui/factsfill.h"

#include "ui/memberread.h"
#include "ui/resultsmodel.h"

#include <utility>

TFactsFill::TFactsFill(TResultsModel* Model, QObject* parent) : TChunkedFill(Model, parent)
{
}

void TFactsFill::Start(unsigned Wanted)
{
  if (Wanted == 0) {
    Stop();
    return;
  }
  // From 0b01 to 0b11 a bit is new, so the pass begins again; from 0b11 to 0b01 nothing is, and a
  // running pass goes on with the smaller set.
  const bool more = (Wanted & ~FWanted) != 0;
  FWanted = Wanted;
  if (FRunning && !more) return;
  // Something more is wanted: look at every record again.
  BeginPass();
}

void TFactsFill::Stop()
{
  if (!FRunning) return;
  FWanted = 0;
  EndPass();
}

void TFactsFill::Pick(qsizetype Row, const TMyRecord& Record, std::vector<TItem>& Items)
{
  if (const unsigned missing = FModel->FactsMissing(Record, FWanted))
    Items.push_back({Row, RecordKeyOf(Record), DiskPathOf(Record), Record.FBits, missing, TModuleFacts()});
}

void TFactsFill::Read(TItem& Item, const TContext&, const std::atomic<bool>& Closing)
{
  Item.Facts = Item.Key.Member.isEmpty() ? ReadModuleFacts(Item.DiskPath, Item.Kind, Item.Wanted)
                                         : ReadMemberFacts(Item.DiskPath, Item.Key.Member, Item.Wanted, Closing);
}

void TFactsFill::HandOver(std::vector<TItem>& Items)
{
  std::vector<TResultsModel::TReadFacts> read;
  read.reserve(Items.size());
  for (TItem& item : Items) read.push_back({item.Row, std::move(item.Key), item.Wanted, std::move(item.Facts)});
  FModel->SetFacts(read);
}
