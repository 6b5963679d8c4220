/*
 * Collects the rows whose details are unread, fills each item with the details from its file or
 * archive member, and gives the finished items to the model in one call.
 */
#include "ui/detailsfill.h"

#include "classify/UExeType.h"
#include "ui/memberread.h"
#include "ui/resultsmodel.h"

#include <utility>

TDetailsFill::TDetailsFill(TResultsModel* Model, QObject* parent) : TChunkedFill(Model, parent)
{
}

void TDetailsFill::Start()
{
  if (!FRunning) BeginPass();
}

void TDetailsFill::Stop()
{
  EndPass();
}

void TDetailsFill::Pick(qsizetype Row, const TMyRecord& Record, std::vector<TItem>& Items)
{
  if (!TResultsModel::DetailsRead(Record)) Items.push_back({Row, RecordKeyOf(Record), DiskPathOf(Record), TPeDetails()});
}

void TDetailsFill::Read(TItem& Item, const TContext&, const std::atomic<bool>& Closing)
{
  // An empty Member means DiskPath is the file itself; otherwise it is the archive, and Closing
  // goes along with the member read.
  if (Item.Key.Member.isEmpty())
    ClassifyFile(Item.DiskPath, &Item.Details);
  else
    Item.Details = ReadMemberDetails(Item.DiskPath, Item.Key.Member, Closing);
}

void TDetailsFill::HandOver(std::vector<TItem>& Items)
{
  std::vector<TResultsModel::TReadDetails> read;
  read.reserve(Items.size());
  for (TItem& item : Items) read.push_back({item.Row, std::move(item.Key), item.Details});
  FModel->SetDetails(read);
}
