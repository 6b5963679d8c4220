#pragma once
// The export forms of the result store: tab-separated text, CSV and an HTML
// table, optionally indented as a folder tree, and the CSV lines that feed a
// spreadsheet. No widget code: the headless scanner links these writers too.
//
// Every text form is UTF-8 beginning with the byte-order mark EF BB BF, and
// every line, the last one included, ends with CR LF. Names that are not valid
// UTF-8 (see platform/fsname.h) are written with their original bytes.

#include "common/formatsettings.h"
#include "common/filerecords.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;

enum class TExportFormat { Txt, Csv, Html, Spreadsheet };

// One column of an export: the header word and the cell text of a record.
struct TExportColumn {
  QString Header;
  std::function<QString(const TMyRecord&)> Cell;
  bool IsName = false;  // the tree layout indents this column's text
  // Set for the record's own text fields: the writers read the field in
  // place instead of calling Cell (same text, no copy).
  const QString TMyRecord::*Field = nullptr;
  // Set for the size column: the writers format FSize themselves.
  bool IsSize = false;
};

struct TExportOptions {
  TExportFormat Format = TExportFormat::Html;
  bool Headers = true;
  // The five columns; they are always written in this order.
  bool Name = true;
  bool Bits = false;
  bool Extension = false;
  bool Date = false;
  bool Size = false;
  // Indents the name text by folder depth; has no effect without Name.
  bool Treeview = false;
  // Field separator of the CSV and spreadsheet forms.
  QChar Separator = u',';
  // Text of the HTML <title> line.
  QString Title;
  // The locale the numbers of a spreadsheet's failure texts are written with.
  TFormatSettings FormatSettings = TFormatSettings::FromLocale(QLocale::c());
  // Further columns, written after the five in this order.
  std::vector<TExportColumn> ExtraColumns;
};

// The columns an export writes: the checked ones of the five in their fixed
// order ("Name", "Bits", "Extension", "Date", "Size"), then ExtraColumns.
std::vector<TExportColumn> ExportColumns(const TExportOptions& Options);

// Number of path separators ("/") in dosyaadi.
int KacTaneSlashVar(QStringView dosyaadi);
// The tree layout's padding in front of a name: four units for every
// separator of dosyaadi beyond KacTaneSlashGozardiEt (none when there are
// none beyond it). Each form writes a unit its own way.
int TreeviewYap(QStringView dosyaadi, int KacTaneSlashGozardiEt);

// One CSV field: quoted, with inner quotes doubled, when Text holds the
// separator, a double quote, a CR or an LF; otherwise Text unchanged.
QString CsvQuoteField(const QString& Text, QChar Separator);
// Empties Fields and fills it with the fields of Line (the reverse of
// CsvQuoteField joined by Separator). An empty line gives no field; a
// separator at the end gives a final empty field.
void SplitDelimitedLine(QChar Separator, const QString& Line, QStringList& Fields);

// Writes a text form (Txt, Csv or Html) one record at a time: the opening
// lines when made, a record's lines as it is added, the closing lines on
// Finish, the same bytes as WriteExport of the records added. Bytes go to Out
// in large blocks. Throws EError when a write fails, or for the Spreadsheet form.
class TExportStream {
public:
  TExportStream(const TExportOptions& Options, QIODevice& Out);
  ~TExportStream();
  TExportStream(const TExportStream&) = delete;
  TExportStream& operator=(const TExportStream&) = delete;

  void Add(const TMyRecord& Record);
  void Finish();

private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// Writes a text form (Txt, Csv or Html) of the whole store to Out.
// Throws EError when a write fails, or for the Spreadsheet form, which
// only goes to a file (ExportToFile).
void WriteExport(const TFileRecords& Store, const TExportOptions& Options, QIODevice& Out);

// Writes the export to FileName in Options.Format (Spreadsheet included: see
// spreadsheet.h), replacing the file as filereplace.h tells. Throws EError,
// whose text names the file and gives the system's reason.
void ExportToFile(const TFileRecords& Store, const TExportOptions& Options, const QString& FileName);

// The lines the CSV form would write for the store (header line when
// Options.Headers, then one line per record), without line ends, handed out
// one at a time: each call sets Line and returns true, false after the last.
// The source reads Store as it is called: Store must stay alive and
// unchanged while the source is in use.
std::function<bool(QString& Line)> CsvLineSource(const TFileRecords& Store, const TExportOptions& Options);
