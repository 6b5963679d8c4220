/*
 * Chooses the help page by the host of the home page address.
 */
#include "ui/helppage.h"

#include "about/aboutlicense.h"
#include "platform/fileurl.h"

bool IsRealSite(const QString& HomePage)
{
  QString host = QUrl(HomePage).host();  // lower case
  if (host.endsWith(u'.')) host.chop(1);  // the fully qualified form
  return host != u"invalid" && !host.endsWith(u".invalid");
}

QUrl HelpPageAddress(const QString& HomePage, const QUrl& SiteHelp, const QString& ProgramFolder)
{
  if (IsRealSite(HomePage)) return SiteHelp;
  const QString guide = FindProgramDocument(ProgramFolder, UserGuideFileName);
  return guide.isEmpty() ? SiteHelp : platform::FileUrl(guide);
}
