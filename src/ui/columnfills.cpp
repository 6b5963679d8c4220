/*
 * Starts and stops the three fills to match the columns shown and sets the trust anchors.
 * Signatures wait for a running scan: the other methods do not start them then, and ScanEnded
 * does.
 */
#include "ui/columnfills.h"

#include "signature/trustanchors.h"
#include "ui/detailsfill.h"
#include "ui/factsfill.h"
#include "ui/listcolumns.h"
#include "ui/resultsmodel.h"
#include "ui/signaturefill.h"

TColumnFills::TColumnFills(TResultsModel* Model, TListColumns* Columns, QObject* parent)
    : QObject(parent), FModel(Model), FColumns(Columns), FDetails(new TDetailsFill(Model, this)),
      FFacts(new TFactsFill(Model, this)), FSignatures(new TSignatureFill(Model, this))
{
}

void TColumnFills::ScanEnded()
{
  if (FColumns->DetailsShown()) FDetails->Start();
  FFacts->Start(FColumns->FactsShown());
  if (FColumns->SignaturesShown()) FSignatures->Start();
}

void TColumnFills::ColumnsChanged(bool ScanRunning)
{
  if (FColumns->DetailsShown())
    FDetails->Start();
  else
    FDetails->Stop();
  FFacts->Start(FColumns->FactsShown());
  // Columns shown during a scan take neither branch, so the signature fill is left as it is.
  if (FColumns->SignaturesShown() && !ScanRunning)
    FSignatures->Start();
  else if (!FColumns->SignaturesShown())
    FSignatures->Stop();
}

void TColumnFills::SetTrustFile(const QString& Path, bool ScanRunning)
{
  // Load may throw, so it precedes the assignment: the old path then stays along with the old
  // anchors.
  FModel->SetSignatureTrust(TTrustAnchors::Load(Path));
  FTrustFile = Path;
  if (FColumns->SignaturesShown() && !ScanRunning) FSignatures->Start();
}

void TColumnFills::LoadStoredTrustFile(const QString& Path)
{
  FTrustFile = Path;
  FModel->SetSignatureTrust(TTrustAnchors::Load(Path));
}
