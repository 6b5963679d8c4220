#include "ui/images.h"

// Defined outside any namespace, as the resource initialiser requires.
static void RegisterImages()
{
  Q_INIT_RESOURCE(resources);
}

void InitImages()
{
  static const bool done = (RegisterImages(), true);
  Q_UNUSED(done);
}

QIcon Image(const char* Name)
{
  InitImages();
  return QIcon(QStringLiteral(":/images/") + QLatin1String(Name));
}
