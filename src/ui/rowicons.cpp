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

int TRowIcons::SideFor(qreal Scale)
{
  return qMax(16, int(std::lround(16 * Scale)));
}

TFetchedImage TRowIcons::Read(const QString& Path, int Side)
{
  if (const auto own = ReadModuleIcon(Path, Side)) {
    QImage image = DecodeModuleIcon(*own);
    if (!image.isNull()) return {own->Data, std::move(image), QString()};
  }
  return {QByteArray(), QImage(), platform::FileTypeName(Path)};
}

QIcon TRowIcons::Icon(const TFetchedImage& Fetched)
{
  if (!Fetched.Image.isNull()) {
    const auto known = FShared.constFind(Fetched.Key);
    if (known != FShared.constEnd()) return *known;
    const QIcon icon(QPixmap::fromImage(Fetched.Image));
    FShared.insert(Fetched.Key, icon);
    return icon;
  }
  return platform::FileTypeIcon(Fetched.TypeName);
}

void TRowIcons::Serve(TResultsModel* Model, std::function<qreal()> Scale)
{
  FModel = Model;
  FFetcher = std::make_unique<TIconFetcher>(&TRowIcons::Read, [this](std::vector<TIconAnswer>& Answers) {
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
      [this] { FFetcher->Cancel(); });
}
