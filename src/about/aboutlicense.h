#pragma once
// Where the about box finds the licence text.

#include <QString>

// "license.txt" beside the program's executable in ProgramFolder, else in the
// installed documentation folder ProgramFolder/../share/doc/dravinel/.
// Empty when neither exists.
QString FindLicenseFile(const QString& ProgramFolder);
