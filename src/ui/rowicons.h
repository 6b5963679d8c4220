#pragma once
// The icon a results row shows: the module's own icon, the image of its
// first icon group that best fits 16 pixels at the list's scale, else the
// desktop's icon for the file's type. Rows whose image data are alike share
// one icon, and such data are decoded once: both are cached by the data's
// digest, each cache bounded by bytes (least recently used dropped first) and
// emptied with the list. The files are read on a worker (see iconfetch.h);
// the icons are made on the window thread.

#include "ui/iconcache.h"
#include "ui/iconfetch.h"

#include <QIcon>
#include <QImage>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TResultsModel;

class TRowIcons {
public:
  TRowIcons();
  ~TRowIcons();

  // The pixels square an icon is read for at Scale, the list's device pixel ratio.
  static int SideFor(qreal Scale);
  // Bytes each cache holds at most: the decoded images, the icons.
  static constexpr qint64 MaxCacheBytes = 4 << 20;

  // Reads what the icon of the file at Path is made from. Any thread.
  static TFetchedImage Read(const QString& Path, int Side);
  // The same, decoding only data not decoded before (Read of the worker). Any thread.
  TFetchedImage ReadCached(const QString& Path, int Side);
  // The icon of what Read gave; null when the file did not exist. Window thread.
  QIcon Icon(const TFetchedImage& Fetched);
  // Both at once, on the window thread.
  QIcon Icon(const QString& Path, qreal Scale) { return Icon(Read(Path, SideFor(Scale))); }

  // Serves Model's rows from now on: their files are read on a worker, at
  // the scale Scale gives when a row is drawn.
  void Serve(TResultsModel* Model, std::function<qreal()> Scale);

  // Empties both caches (the list was emptied). Window thread.
  void Clear();
  // Bytes the caches hold now.
  qint64 IconBytes() const { return FShared.Bytes(); }
  qint64 DecodedBytes();
  // Images decoded so far (data found in the cache are not decoded again).
  qint64 Decoded() const { return FDecodedCount.load(); }

private:
  TIconCache<QIcon> FShared{MaxCacheBytes};  // by the image data's digest
  std::mutex FDecodedLock;
  TIconCache<QImage> FDecoded{MaxCacheBytes};  // also null images: data that did not decode
  std::atomic<qint64> FDecodedCount{0};
  TResultsModel* FModel = nullptr;
  std::unique_ptr<TIconFetcher> FFetcher;
};
