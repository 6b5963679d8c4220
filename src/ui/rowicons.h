#pragma once
// The icon a results row shows: the module's own icon, the image of its
// first icon group that best fits 16 pixels at the list's scale, else the
// desktop's icon for the file's type. Rows whose images are alike share one
// icon. The files are read on a worker (see iconfetch.h); the icons are made
// on the window thread.

#include "ui/iconfetch.h"

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

class TResultsModel;

class TRowIcons {
public:
  TRowIcons();
  ~TRowIcons();

  // The pixels square an icon is read for at Scale, the list's device pixel ratio.
  static int SideFor(qreal Scale);
  // Reads what the icon of the file at Path is made from. Any thread.
  static TFetchedImage Read(const QString& Path, int Side);
  // The icon of what Read gave; null when the file did not exist. Window thread.
  QIcon Icon(const TFetchedImage& Fetched);
  // Both at once, on the window thread.
  QIcon Icon(const QString& Path, qreal Scale) { return Icon(Read(Path, SideFor(Scale))); }

  // Serves Model's rows from now on: their files are read on a worker, at
  // the scale Scale gives when a row is drawn.
  void Serve(TResultsModel* Model, std::function<qreal()> Scale);

private:
  QHash<QByteArray, QIcon> FShared;  // by the image's resource data
  TResultsModel* FModel = nullptr;
  std::unique_ptr<TIconFetcher> FFetcher;
};
