/*
 * Supplies icons from the built-in web resource and fonts of one family, chosen at the first call
 * and kept for the run.
 */
#include "web/webui.h"

#include <QFontDatabase>

// Stands outside any namespace because Q_INIT_RESOURCE cannot be used inside one.
static void InitWebResources()
{
  Q_INIT_RESOURCE(web);
}

QIcon WebImage(const char* Name)
{
  static const bool registered = (InitWebResources(), true);
  (void)registered;
  return QIcon(QStringLiteral(":/web/") + QLatin1String(Name));
}

QFont WebFont(int Pixels, bool Bold, bool Underline)
{
  static const QString family = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
                                    ? QStringLiteral("Tahoma")
                                    : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  QFont f(family);
  f.setPixelSize(Pixels);
  f.setBold(Bold);
  f.setUnderline(Underline);
  return f;
}
