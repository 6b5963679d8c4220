#include "ui/globals.h"

QString SettingsDir;
std::unique_ptr<TIniFile> SettingsFile;
QString SelectedDir;
QChar CsvSeparator = u',';
const QString VendorHomePage = QStringLiteral(DRAVINEL_VENDOR_HOMEPAGE);
