#pragma once
// Which page "Online Help" opens: the help page of the vendor's web site, or,
// for a build without a real site, the user guide installed with the program.

#include <QString>
#include <QUrl>

// The user guide's file name, beside the programs and in share/doc/dravinel/.
inline const QString UserGuideFileName = QStringLiteral("user-guide.html");

// False when HomePage's host lies under the reserved top-level domain
// "invalid" (RFC 2606), the mark of a build without a vendor site.
bool IsRealSite(const QString& HomePage);

// SiteHelp when HomePage is a real site. Otherwise the user guide found from
// ProgramFolder, as a file address; SiteHelp when the guide is not found.
QUrl HelpPageAddress(const QString& HomePage, const QUrl& SiteHelp, const QString& ProgramFolder);
