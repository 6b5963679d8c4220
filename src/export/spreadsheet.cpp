/*
 * Turns delimited lines into the text cells of one worksheet and saves the workbook over the
 * target. The file name decides which writer is made; lines are then pulled one at a time, split,
 * checked against that writer's limits and handed over cell by cell. Saving comes last, when
 * ReplaceFile supplies the device. Inside, a failure travels as an exception; ExportToSpreadsheet
 * turns it into a report and a false result.
 */
#include "export/spreadsheet.h"

#include "common/formatsettings.h"
#include "export/exportwriters.h"
#include "export/filereplace.h"
#include "export/workbook.h"
#include "platform/error.h"
#include "common/filerecords.h"

#include <QIODevice>

namespace {

// Workbooks hold only valid Unicode: every lone surrogate (a byte of a name
// that is not valid UTF-8) becomes U+FFFD.
QString ValidUnicode(const QString& Text)
{
  QString out = Text;
  const qsizetype n = out.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = out.at(i);
    if (!c.isSurrogate()) continue;
    // The extra step skips the low half of a proper pair, which would otherwise look lone on the
    // next pass: D83D DE00 stays, while D83D followed by "a" becomes FFFD and "a".
    if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate()) {
      ++i;
      continue;
    }
    // One code unit replaces one, so the length and n stay right.
    out[i] = QChar::ReplacementCharacter;
  }
  return out;
}

QString FormatName(TWorkbookFormat Format)
{
  return Format == TWorkbookFormat::Xlsx ? QStringLiteral("An XLSX") : QStringLiteral("An XLS");
}

}  // namespace

TWorkbookFormat WorkbookFormatOf(const QString& FileName)
{
  const qsizetype slash = FileName.lastIndexOf(u'/');
  const qsizetype dot = FileName.lastIndexOf(u'.');
  // A dot in a folder name does not count: in "/a.xlsx/list" the dot is at 2 and the last slash at
  // 7, which gives Xls.
  if (dot > slash && QStringView(FileName).mid(dot).compare(u".xlsx", Qt::CaseInsensitive) == 0)
    return TWorkbookFormat::Xlsx;
  return TWorkbookFormat::Xls;
}

void WriteSpreadsheet(const TLineSource& Lines, QChar Separator, const QString& FileName,
                      const TFormatSettings& Settings)
{
  const TWorkbookFormat format = WorkbookFormatOf(FileName);
  std::unique_ptr<TWorkbookWriter> book = format == TWorkbookFormat::Xlsx ? NewXlsxWorkbook() : NewXlsWorkbook();

  QString line;
  QStringList fields;
  int row = 0;
  qsizetype lastFieldCount = 0;
  while (Lines(line)) {
    // Here row equals the number of rows already stored, so XLS takes 65,536 lines and fails on
    // the next one.
    if (row >= book->MaxRows())
      throw EError(QStringLiteral("%1 workbook holds at most %2 rows; this export has more.")
                     .arg(FormatName(format), FormatGrouped(book->MaxRows(), Settings)));
    SplitDelimitedLine(Separator, line, fields);
    if (fields.size() > book->MaxColumns())
      throw EError(QStringLiteral("%1 workbook holds at most %2 columns; row %3 has %4.")
                     .arg(FormatName(format), FormatGrouped(book->MaxColumns(), Settings), FormatGrouped(row + 1, Settings),
                          FormatGrouped(fields.size(), Settings)));
    for (int c = 0; c < int(fields.size()); ++c) {
      const QString text = ValidUnicode(fields.at(c));
      if (text.size() > TWorkbookWriter::MaxCellText)
        throw EError(QStringLiteral("A cell holds at most %1 characters; the text of row %2, column %3 has %4.")
                       .arg(FormatGrouped(TWorkbookWriter::MaxCellText, Settings), FormatGrouped(row + 1, Settings),
                            FormatGrouped(c + 1, Settings), FormatGrouped(text.size(), Settings)));
      book->SetTextCell(row, c, text);
    }
    lastFieldCount = fields.size();
    ++row;
  }
  // With no lines the count is still 0: no width is set, and a workbook without cells is saved.
  for (int c = 0; c < int(lastFieldCount); ++c) book->SetColumnWidth(c, 40);
  // The destination is touched only now, with every cell taken.
  ReplaceFile(FileName, [&](QIODevice& Out) { book->Save(Out); });
}

bool ExportToSpreadsheet(const TLineSource& Lines, QChar Separator, const QString& FileName,
                         const TWarningReport& Report, const TFormatSettings& Settings)
{
  try {
    WriteSpreadsheet(Lines, Separator, FileName, Settings);
    return true;
  } catch (const EError& e) {
    // Report may be empty; the failure then shows only in the return value.
    if (Report) Report(e.Message());
  } catch (const std::exception& e) {
    if (Report) Report(QString::fromUtf8(e.what()));
  }
  return false;
}
