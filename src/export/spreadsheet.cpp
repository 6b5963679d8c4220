#include "export/spreadsheet.h"

#include "platform/error.h"

TWorkbookFormat WorkbookFormatOf(const QString& FileName)
{
  const qsizetype slash = FileName.lastIndexOf(u'/');
  const qsizetype dot = FileName.lastIndexOf(u'.');
  if (dot > slash && QStringView(FileName).mid(dot).compare(u".xlsx", Qt::CaseInsensitive) == 0)
    return TWorkbookFormat::Xlsx;
  return TWorkbookFormat::Xls;
}

void WriteSpreadsheet(const TLineSource&, QChar, const QString&)
{
  throw EError(QStringLiteral("Spreadsheet export is not available yet."));
}

bool ExportToSpreadsheet(const TLineSource& Lines, QChar Separator, const QString& FileName,
                         const TWarningReport& Report)
{
  try {
    WriteSpreadsheet(Lines, Separator, FileName);
    return true;
  } catch (const EError& e) {
    if (Report) Report(e.Message());
  } catch (const std::exception& e) {
    if (Report) Report(QString::fromUtf8(e.what()));
  }
  return false;
}

bool ExportToSpreadsheet(const QStringList& Lines, QChar Separator, const QString& FileName,
                         const TWarningReport& Report)
{
  qsizetype next = 0;
  return ExportToSpreadsheet(
    [&](QString& Line) {
      if (next >= Lines.size()) return false;
      Line = Lines.at(next++);
      return true;
    },
    Separator, FileName, Report);
}
