#include "ui/rowicons.h"

#include "platform/desktop.h"
#include "resource/moduleicon.h"

#include <QPixmap>

#include <cmath>

QIcon TRowIcons::Icon(const QString& Path, qreal Scale)
{
  const int size = qMax(16, int(std::lround(16 * Scale)));
  if (const auto own = ReadModuleIcon(Path, size)) {
    const auto known = FShared.constFind(own->Data);
    if (known != FShared.constEnd()) return *known;
    const QImage image = DecodeModuleIcon(*own);
    if (!image.isNull()) {
      const QIcon icon(QPixmap::fromImage(image));
      FShared.insert(own->Data, icon);
      return icon;
    }
  }
  return platform::FileIcon(Path);
}
