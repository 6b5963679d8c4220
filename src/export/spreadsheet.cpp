#include "export/spreadsheet.h"

#include "export/exportwriters.h"
#include "export/workbook.h"
#include "platform/error.h"
#include "scan/filerecords.h"

#include <QFile>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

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
    if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate()) {
      ++i;
      continue;
    }
    out[i] = QChar::ReplacementCharacter;
  }
  return out;
}

QString FormatName(TWorkbookFormat Format)
{
  return Format == TWorkbookFormat::Xlsx ? QStringLiteral("An XLSX") : QStringLiteral("An XLS");
}

// A new file beside the target, renamed over it once complete, removed otherwise.
class TFileBeside {
public:
  explicit TFileBeside(const QString& Target) : FTarget(Target), FFile(Target + QStringLiteral(".XXXXXX"))
  {
    if (!FFile.open())
      throw EError(QStringLiteral("Cannot create file \"%1\". %2").arg(Target, FFile.errorString()));
    FFile.close();
  }

  QString Path() const { return FFile.fileName(); }

  void Commit()
  {
    QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                    QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(Path()).toStdString(), QFile::encodeName(FTarget).toStdString(), error);
    if (error)
      throw EError(QStringLiteral("Cannot create file \"%1\". %2").arg(FTarget, QString::fromStdString(error.message())));
    FFile.setAutoRemove(false);
  }

private:
  QString FTarget;
  QTemporaryFile FFile;
};

}  // namespace

TWorkbookFormat WorkbookFormatOf(const QString& FileName)
{
  const qsizetype slash = FileName.lastIndexOf(u'/');
  const qsizetype dot = FileName.lastIndexOf(u'.');
  if (dot > slash && QStringView(FileName).mid(dot).compare(u".xlsx", Qt::CaseInsensitive) == 0)
    return TWorkbookFormat::Xlsx;
  return TWorkbookFormat::Xls;
}

void WriteSpreadsheet(const TLineSource& Lines, QChar Separator, const QString& FileName)
{
  const TWorkbookFormat format = WorkbookFormatOf(FileName);
  TFileBeside file(FileName);
  std::unique_ptr<TWorkbookWriter> book =
    format == TWorkbookFormat::Xlsx ? NewXlsxWorkbook(file.Path()) : NewXlsWorkbook(file.Path());

  QString line;
  QStringList fields;
  int row = 0;
  qsizetype lastFieldCount = 0;
  while (Lines(line)) {
    if (row >= book->MaxRows())
      throw EError(QStringLiteral("%1 workbook holds at most %2 rows; this export has more.")
                     .arg(FormatName(format), FormatGrouped(book->MaxRows())));
    SplitDelimitedLine(Separator, line, fields);
    if (fields.size() > book->MaxColumns())
      throw EError(QStringLiteral("%1 workbook holds at most %2 columns; row %3 has %4.")
                     .arg(FormatName(format), FormatGrouped(book->MaxColumns()), FormatGrouped(row + 1),
                          FormatGrouped(fields.size())));
    for (int c = 0; c < int(fields.size()); ++c) {
      const QString text = ValidUnicode(fields.at(c));
      if (text.size() > TWorkbookWriter::MaxCellText)
        throw EError(QStringLiteral("A cell holds at most %1 characters; the text of row %2, column %3 has %4.")
                       .arg(FormatGrouped(TWorkbookWriter::MaxCellText), FormatGrouped(row + 1),
                            FormatGrouped(c + 1), FormatGrouped(text.size())));
      book->SetTextCell(row, c, text);
    }
    lastFieldCount = fields.size();
    ++row;
  }
  for (int c = 0; c < int(lastFieldCount); ++c) book->SetColumnWidth(c, 40);
  try {
    book->Save();
  } catch (const EError& e) {
    throw EError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, e.Message()));
  }
  book.reset();
  file.Commit();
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
