/*
 * Tries two places for a document and returns the first path that exists.
 */
#include "about/aboutlicense.h"

#include "platform/fsquery.h"

#include <QDir>

QString FindProgramDocument(const QString& ProgramFolder, const QString& Name)
{
  const QDir folder(ProgramFolder);
  // cleanPath folds the "..": /opt/x/bin gives /opt/x/share/doc/dravinel/license.txt.
  for (const QString& candidate :
       {folder.filePath(Name), QDir::cleanPath(folder.filePath(QStringLiteral("../share/doc/dravinel/") + Name))}) {
    if (platform::FileExists(candidate)) return candidate;
  }
  return QString();
}

QString FindLicenseFile(const QString& ProgramFolder)
{
  return FindProgramDocument(ProgramFolder, QStringLiteral("license.txt"));
}
