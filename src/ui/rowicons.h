#pragma once
// The icon a results row shows: the module's own icon, the image of its
// first icon group that best fits 16 pixels at the list's scale, else the
// desktop's icon for the file's type. Rows whose images are alike share one
// icon.

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QString>

class TRowIcons {
public:
  // Scale is the list's device pixel ratio.
  QIcon Icon(const QString& Path, qreal Scale);

private:
  QHash<QByteArray, QIcon> FShared;  // by the image's resource data
};
