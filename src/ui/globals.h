#pragma once
// Process-wide state of the main window, set while it is created.

#include "common/inifile.h"

#include <QChar>
#include <QString>

#include <memory>

// Folder of the settings file, always ending with "/".
extern QString SettingsDir;
// The settings file, bound to SettingsDir + "settings.ini"; null until the window has opened it.
extern std::unique_ptr<TIniFile> SettingsFile;
// The folder the next scan walks; empty until a folder is known.
extern QString SelectedDir;
// Field separator of the CSV and spreadsheet exports: the first character of
// the locale's list separator, "," when it has none.
extern QChar CsvSeparator;
// Base address of the vendor's web site (a build-time setting).
extern const QString VendorHomePage;
