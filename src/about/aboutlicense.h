#pragma once
// Where the program's installed documents are found: the licence text the
// about box shows, and the user guide.

#include <QString>

// The file Name beside the program's executable in ProgramFolder, else in the
// installed documentation folder ProgramFolder/../share/doc/dravinel/.
// Empty when neither exists.
QString FindProgramDocument(const QString& ProgramFolder, const QString& Name);

// FindProgramDocument for "license.txt".
QString FindLicenseFile(const QString& ProgramFolder);
