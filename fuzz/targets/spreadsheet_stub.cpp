// The CSV target never exports: the spreadsheet writer (and its libraries)
// stays out of the fuzz build.

#include "export/spreadsheet.h"

#include <cstdlib>

void WriteSpreadsheet(const std::function<bool(QString&)>&, QChar, const QString&, const TFormatSettings&)
{
  std::abort();
}
