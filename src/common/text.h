#pragma once
// Small text helpers the libraries share.

#include <QString>

// S without the spaces and control characters (U+0000..U+0020) at either end.
QString TrimBlanksAndControls(const QString& S);

// True for the folder entries "." and "..", as readdir gives them.
inline bool IsDotEntry(const char* Name)
{
  return Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0'));
}
