/*
 * Makes a row's icon in two stages: a read stage that yields an image with its digest, or just a
 * type name, and a window-thread stage that turns this into a QIcon. Serve joins them through a
 * fetcher that reads with ReadCached and whose answers go back to the model as pairs of ticket and
 * icon. The digest is the key of both caches. FDecoded is guarded by FDecodedLock because reads
 * may run on any thread, while FShared has no lock and must stay on the window thread.
 */
#include "ui/rowicons.h"

#include "platform/desktop.h"
#include "resource/moduleicon.h"
#include "ui/resultsmodel.h"

#include <QPixmap>

#include <cmath>

TRowIcons::TRowIcons() = default;

TRowIcons::~TRowIcons()
{
  // The model outlives us (it belongs to the window): it must not ask a
  // fetcher that is gone.
  if (FModel) FModel->SetIconFetch({}, {});
}

// Scale 1.25 gives 20 and 1.5 gives 24; a scale below 1 still gives 16.
int TRowIcons::SideFor(qreal Scale)
{
  return qMax(16, int(std::lround(16 * Scale)));
}

namespace {

QByteArray DigestOf(const TModuleIcon& Own)
{
  return IconDigest(Own.Data, Own.Entry.Width, Own.Entry.Height, Own.Entry.Colors, Own.Entry.BitCount);
}

TFetchedImage TypeOnly(const QString& Path)
{
  return {QByteArray(), QImage(), platform::FileTypeName(Path)};
}

}  // namespace

TFetchedImage TRowIcons::Read(const QString& Path, int Side)
{
  if (const auto own = ReadModuleIcon(Path, Side)) {
    QImage image = DecodeModuleIcon(*own);
    if (!image.isNull()) return {DigestOf(*own), std::move(image), QString()};
  }
  return TypeOnly(Path);
}

TFetchedImage TRowIcons::ReadCached(const QString& Path, int Side)
{
  const auto own = ReadModuleIcon(Path, Side);
  if (!own) return TypeOnly(Path);
  const QByteArray digest = DigestOf(*own);
  {
    std::lock_guard lock(FDecodedLock);
    if (const QImage* known = FDecoded.Find(digest))
      return known->isNull() ? TypeOnly(Path) : TFetchedImage{digest, *known, QString()};
  }
  // Decoded outside the lock, so that a slow image does not hold up other users of the cache. Two
  // threads that miss the same digest together may both decode it, and both are counted.
  const QImage image = DecodeModuleIcon(*own);
  ++FDecodedCount;
  {
    std::lock_guard lock(FDecodedLock);
    FDecoded.Insert(digest, image, image.sizeInBytes());
  }
  return image.isNull() ? TypeOnly(Path) : TFetchedImage{digest, image, QString()};
}

QIcon TRowIcons::Icon(const TFetchedImage& Fetched)
{
  // A null image carries no digest, so type icons bypass FShared.
  if (!Fetched.Image.isNull()) {
    if (const QIcon* known = FShared.Find(Fetched.Key)) return *known;
    const QIcon icon(QPixmap::fromImage(Fetched.Image));
    FShared.Insert(Fetched.Key, icon, Fetched.Image.sizeInBytes());
    return icon;
  }
  return platform::FileTypeIcon(Fetched.TypeName);
}

void TRowIcons::Clear()
{
  FShared.Clear();
  std::lock_guard lock(FDecodedLock);
  FDecoded.Clear();
}

qint64 TRowIcons::DecodedBytes()
{
  std::lock_guard lock(FDecodedLock);
  return FDecoded.Bytes();
}

void TRowIcons::Serve(TResultsModel* Model, std::function<qreal()> Scale)
{
  FModel = Model;
  FFetcher = std::make_unique<TIconFetcher>(
      [this](const QString& Path, int Side) { return ReadCached(Path, Side); },
      [this](std::vector<TIconAnswer>& Answers) {
        std::vector<std::pair<TIconTicket, QIcon>> icons;
        icons.reserve(Answers.size());
        for (TIconAnswer& a : Answers) icons.emplace_back(std::move(a.Ticket), Icon(a.Fetched));
        FModel->IconsFetched(icons);
      });
  Model->SetIconFetch(
      [this, Scale = std::move(Scale)](TIconTicket Ticket) {
        Ticket.Size = SideFor(Scale());
        return FFetcher->Request(std::move(Ticket));
      },
      // The list was emptied: its reads and its icons go.
      [this] {
        FFetcher->Cancel();
        Clear();
      });
}
