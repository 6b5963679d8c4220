#pragma once
// Spreadsheet export: CSV lines become worksheet rows of text cells (number
// format "@"), columns 1 to the field count of the last line are 40
// characters wide, and the workbook is saved as XLSX when the file name ends
// in ".xlsx" (any letter case), else as an Excel 97-2003 workbook (XLS).
//
// Limits: XLS holds 65,536 rows and 256 columns, XLSX 1,048,576 rows and
// 16,384 columns; a cell holds at most 32,767 characters. Going past one is an
// error and no file is left behind. Text that is not valid Unicode (bytes of
// a name that are not UTF-8) is stored as U+FFFD per invalid byte.

#include "common/formatsettings.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>

// Hands out the next line; false when there is none left.
using TLineSource = std::function<bool(QString& Line)>;
// Shows a failure's text to the user (the "WARNING" box, or a line on stderr).
using TWarningReport = std::function<void(const QString& Text)>;

enum class TWorkbookFormat { Xls, Xlsx };

// Xlsx when FileName's extension (from the last dot of the name) is ".xlsx"
// in any letter case, else Xls.
TWorkbookFormat WorkbookFormatOf(const QString& FileName);

// Writes the workbook and replaces FileName with it as filereplace.h tells;
// FileName is not touched before every line was taken. Throws EError with a
// clear text on any failure; its numbers are written with Settings.
void WriteSpreadsheet(const TLineSource& Lines, QChar Separator, const QString& FileName,
                      const TFormatSettings& Settings);

// The export routine: writes the workbook and reports any failure through
// Report instead of throwing. Returns true when the file was written.
bool ExportToSpreadsheet(const TLineSource& Lines, QChar Separator, const QString& FileName,
                         const TWarningReport& Report, const TFormatSettings& Settings);
