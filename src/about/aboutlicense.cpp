#include "about/aboutlicense.h"

#include "platform/fsquery.h"

#include <QDir>

QString FindLicenseFile(const QString& ProgramFolder)
{
  const QString name = QStringLiteral("license.txt");
  const QDir folder(ProgramFolder);
  for (const QString& candidate :
       {folder.filePath(name), QDir::cleanPath(folder.filePath(QStringLiteral("../share/doc/dravinel/") + name))}) {
    if (platform::FileExists(candidate)) return candidate;
  }
  return QString();
}
