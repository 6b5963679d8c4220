#include "export/exportwriters.h"

#include "export/filereplace.h"
#include "export/spreadsheet.h"
#include "platform/error.h"
#include "platform/fsname.h"

#include <QIODevice>

#include <charconv>
#include <optional>

namespace {

const QString kSpaceUnit = QStringLiteral(" ");

// Appends the file-system bytes of Text: UTF-8, with the original byte for
// each character that stands for a byte of a name that is not valid UTF-8.
void AppendBytes(QByteArray& Out, QStringView Text)
{
  const char16_t* u = Text.utf16();
  const qsizetype n = Text.size();
  qsizetype i = 0;
  while (i < n && u[i] < 0x80) ++i;
  if (i == n) {
    const qsizetype at = Out.size();
    Out.resize(at + n);
    char* d = Out.data() + at;
    for (qsizetype k = 0; k < n; ++k) d[k] = char(u[k]);
    return;
  }
  Out.append(platform::EncodeName(Text.toString()));
}

bool NeedsHtmlEscape(QStringView Text)
{
  for (const QChar c : Text) {
    const char16_t u = c.unicode();
    if (u == u'&' || u == u'<' || u == u'>' || u == u'"') return true;
  }
  return false;
}

// Cell texts are escaped so that a name holding "<" or "&" can neither break
// the table nor put markup into the page.
void AppendHtmlText(QByteArray& Out, QStringView Text)
{
  if (!NeedsHtmlEscape(Text)) {
    AppendBytes(Out, Text);
    return;
  }
  QString escaped;
  escaped.reserve(Text.size() + 16);
  for (const QChar c : Text) {
    switch (c.unicode()) {
      case u'&': escaped += QLatin1StringView("&amp;"); break;
      case u'<': escaped += QLatin1StringView("&lt;"); break;
      case u'>': escaped += QLatin1StringView("&gt;"); break;
      case u'"': escaped += QLatin1StringView("&quot;"); break;
      default: escaped += c;
    }
  }
  AppendBytes(Out, escaped);
}

// The cell texts of one row: the columns of an export, the tree layout of the
// name column with its per-export baseline.
class TRowTexts {
public:
  explicit TRowTexts(const TExportOptions& Options)
    : FColumns(ExportColumns(Options)), FTree(Options.Name && Options.Treeview)
  {
  }

  const std::vector<TExportColumn>& Columns() const { return FColumns; }

  // Cell text of column Index for Record, and the number of padding units
  // the tree layout puts in front of it. Scratch holds a text made here;
  // the view is valid while Record and Scratch are.
  QStringView Cell(size_t Index, const TMyRecord& Record, QString& Scratch, int& PaddingUnits)
  {
    const TExportColumn& column = FColumns[Index];
    QStringView text;
    if (column.Field) {
      text = Record.*column.Field;
    } else {
      Scratch = column.IsSize ? QString::number(Record.FSize) : column.Cell(Record);
      text = Scratch;
    }
    PaddingUnits = 0;
    if (FTree && column.IsName) {
      if (!FHasBaseline) {
        FBaseline = KacTaneSlashVar(text);
        FHasBaseline = true;
      }
      PaddingUnits = TreeviewYap(text, FBaseline);
    }
    return text;
  }

private:
  std::vector<TExportColumn> FColumns;
  bool FTree;
  bool FHasBaseline = false;
  int FBaseline = 0;
};

// Buffers the bytes of an export and hands them to the device in large blocks.
class TByteSink {
public:
  explicit TByteSink(QIODevice& Out) : FOut(Out) { FBuffer.reserve(kBlock + 65536); }

  QByteArray& Buffer() { return FBuffer; }

  void EndLine()
  {
    FBuffer.append("\r\n", 2);
    if (FBuffer.size() >= kBlock) Flush();
  }

  void Flush()
  {
    if (FBuffer.isEmpty()) return;
    WriteAll(FOut, FBuffer.constData(), FBuffer.size());
    FBuffer.resize(0);  // keeps the reserved block
  }

private:
  static constexpr qsizetype kBlock = 1 << 20;
  QIODevice& FOut;
  QByteArray FBuffer;
};

// A line break inside a field would end the record for a reader.
bool NeedsCsvQuotes(QStringView Text, QChar Separator)
{
  return Text.contains(Separator) || Text.contains(u'"') || Text.contains(u'\n') || Text.contains(u'\r');
}

// The lines of the delimited forms (Txt and Csv), one record at a time.
class TDelimitedRows {
public:
  TDelimitedRows(const TExportOptions& Options, TByteSink& Sink)
    : FSink(Sink), FCsv(Options.Format == TExportFormat::Csv), FSeparator(FCsv ? Options.Separator : QChar(u'\t')),
      // A separator that can occur in a number sends sizes through the quoting too.
      FPlainSizes(!FCsv || !(FSeparator.isDigit() || FSeparator == u'-')), FRow(Options)
  {
    if (!Options.Headers) return;
    QByteArray& out = FSink.Buffer();
    const QStringView separatorText(&FSeparator, 1);
    for (size_t c = 0; c < FRow.Columns().size(); ++c) {
      if (c) AppendBytes(out, separatorText);
      AppendBytes(out, FRow.Columns()[c].Header);
    }
    FSink.EndLine();
  }

  void Add(const TMyRecord& Record)
  {
    QByteArray& out = FSink.Buffer();
    const QStringView separatorText(&FSeparator, 1);
    const size_t count = FRow.Columns().size();
    for (size_t c = 0; c < count; ++c) {
      if (c) AppendBytes(out, separatorText);
      if (FRow.Columns()[c].IsSize && FPlainSizes) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, Record.FSize).ptr;
        out.append(digits, end - digits);
        continue;
      }
      int padding = 0;
      const QStringView text = FRow.Cell(c, Record, FScratch, padding);
      if (padding == 0 && !(FCsv && NeedsCsvQuotes(text, FSeparator))) {
        AppendBytes(out, text);
        continue;
      }
      const QString padded = kSpaceUnit.repeated(padding) + text.toString();
      AppendBytes(out, FCsv ? CsvQuoteField(padded, FSeparator) : padded);
    }
    FSink.EndLine();
  }

  void Finish() {}

private:
  TByteSink& FSink;
  bool FCsv;
  QChar FSeparator;
  bool FPlainSizes;
  TRowTexts FRow;
  QString FScratch;
};

// The lines of the HTML form, one record at a time.
class THtmlRows {
public:
  THtmlRows(const TExportOptions& Options, TByteSink& Sink) : FSink(Sink), FRow(Options)
  {
    QByteArray& out = FSink.Buffer();
    Line("<html>");
    Line("<head>");
    out.append("<title>");
    AppendHtmlText(out, Options.Title);
    Line("</title>");
    Line("<style>table, th, td {border-collapse: collapse; border: 1px solid #000}</style>");
    Line("</head>");
    Line("<body>");
    // With no records the header row, when wanted, still stands in a table.
    if (!Options.Headers) return;
    OpenTable();
    out.append("<tr>");
    for (const TExportColumn& column : FRow.Columns()) {
      out.append("<th>");
      AppendHtmlText(out, column.Header);
      out.append("</th>");
    }
    Line("</tr>");
  }

  void Add(const TMyRecord& Record)
  {
    OpenTable();
    QByteArray& out = FSink.Buffer();
    out.append("<tr>");
    for (size_t c = 0; c < FRow.Columns().size(); ++c) {
      int padding = 0;
      const QStringView text = FRow.Cell(c, Record, FScratch, padding);
      out.append("<td>");
      for (int k = 0; k < padding; ++k) out.append("&nbsp;");
      AppendHtmlText(out, text);
      out.append("</td>");
    }
    Line("</tr>");
  }

  void Finish()
  {
    if (FTable) Line("</table>");
    Line("</body>");
    Line("</html>");
  }

private:
  void Line(const char* Text)
  {
    FSink.Buffer().append(Text);
    FSink.EndLine();
  }
  void OpenTable()
  {
    if (FTable) return;
    FTable = true;
    Line("<table>");
  }

  TByteSink& FSink;
  TRowTexts FRow;
  QString FScratch;
  bool FTable = false;
};

}  // namespace

std::vector<TExportColumn> ExportColumns(const TExportOptions& Options)
{
  std::vector<TExportColumn> columns;
  auto field = [&columns](const char* Header, const QString TMyRecord::*Field, bool IsName = false) {
    columns.push_back({QString::fromLatin1(Header), [Field](const TMyRecord& R) { return R.*Field; }, IsName, Field});
  };
  // The name column shows the full path, as the results list's first column does.
  if (Options.Name) field("Name", &TMyRecord::FFullName, true);
  if (Options.Bits) field("Bits", &TMyRecord::FBits);
  if (Options.Extension) field("Extension", &TMyRecord::FExtension);
  if (Options.Date) field("Date", &TMyRecord::FDate);
  if (Options.Size) {
    TExportColumn size{QStringLiteral("Size"), [](const TMyRecord& R) { return QString::number(R.FSize); }};
    size.IsSize = true;
    columns.push_back(std::move(size));
  }
  columns.insert(columns.end(), Options.ExtraColumns.begin(), Options.ExtraColumns.end());
  return columns;
}

int KacTaneSlashVar(QStringView dosyaadi)
{
  return int(dosyaadi.count(u'/'));
}

int TreeviewYap(QStringView dosyaadi, int KacTaneSlashGozardiEt)
{
  const int n = KacTaneSlashVar(dosyaadi) - KacTaneSlashGozardiEt;
  return n > 0 ? 4 * n : 0;
}

QString CsvQuoteField(const QString& Text, QChar Separator)
{
  if (!NeedsCsvQuotes(Text, Separator)) return Text;
  QString quoted = Text;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

void SplitDelimitedLine(QChar Separator, const QString& Line, QStringList& Fields)
{
  Fields.clear();
  const qsizetype n = Line.size();
  if (n == 0) return;
  qsizetype i = 0;
  for (;;) {
    QString field;
    if (Line.at(i) == u'"') {
      ++i;
      // Runs of text up to each quote are taken whole.
      while (i < n) {
        const qsizetype quote = Line.indexOf(u'"', i);
        const qsizetype stop = quote < 0 ? n : quote;
        field += QStringView(Line).mid(i, stop - i);
        i = stop;
        if (i == n) break;
        if (i + 1 < n && Line.at(i + 1) == u'"') {
          field += u'"';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      // Text between a closing quote and the next separator stays with the field.
      const qsizetype end = Line.indexOf(Separator, i);
      const qsizetype stop = end < 0 ? n : end;
      field += QStringView(Line).mid(i, stop - i);
      i = stop;
    } else {
      const qsizetype end = Line.indexOf(Separator, i);
      const qsizetype stop = end < 0 ? n : end;
      field = Line.mid(i, stop - i);
      i = stop;
    }
    Fields.append(field);
    if (i >= n) return;
    ++i;  // the separator
    if (i == n) {
      Fields.append(QString());
      return;
    }
  }
}

struct TExportStream::TImpl {
  TImpl(const TExportOptions& Options, QIODevice& Out) : Sink(Out)
  {
    Sink.Buffer().append("\xEF\xBB\xBF", 3);
    if (Options.Format == TExportFormat::Html) Html.emplace(Options, Sink);
    else Delimited.emplace(Options, Sink);
  }
  TByteSink Sink;
  std::optional<TDelimitedRows> Delimited;
  std::optional<THtmlRows> Html;
};

TExportStream::TExportStream(const TExportOptions& Options, QIODevice& Out)
{
  if (Options.Format == TExportFormat::Spreadsheet)
    throw EError(QStringLiteral("A workbook can only be written to a file."));
  F = std::make_unique<TImpl>(Options, Out);
}

TExportStream::~TExportStream() = default;

void TExportStream::Add(const TMyRecord& Record)
{
  if (F->Html) F->Html->Add(Record);
  else F->Delimited->Add(Record);
}

void TExportStream::Finish()
{
  if (F->Html) F->Html->Finish();
  F->Sink.Flush();
}

void WriteExport(const TFileRecords& Store, const TExportOptions& Options, QIODevice& Out)
{
  TExportStream stream(Options, Out);
  for (const TMyRecord& record : Store) stream.Add(record);
  stream.Finish();
}

void ExportToFile(const TFileRecords& Store, const TExportOptions& Options, const QString& FileName)
{
  if (Options.Format == TExportFormat::Spreadsheet) {
    WriteSpreadsheet(CsvLineSource(Store, Options), Options.Separator, FileName, Options.FormatSettings);
    return;
  }
  ReplaceFile(FileName, [&](QIODevice& Out) { WriteExport(Store, Options, Out); });
}

std::function<bool(QString& Line)> CsvLineSource(const TFileRecords& Store, const TExportOptions& Options)
{
  struct TState {
    TRowTexts Row;
    QChar Separator;
    bool HeaderDue;
    size_t Next = 0;
    QString Scratch;
  };
  auto state = std::make_shared<TState>(TState{TRowTexts(Options), Options.Separator, Options.Headers, 0, QString()});
  return [state, &Store](QString& Line) {
    const auto& columns = state->Row.Columns();
    Line.clear();
    if (state->HeaderDue) {
      state->HeaderDue = false;
      for (size_t c = 0; c < columns.size(); ++c) {
        if (c) Line += state->Separator;
        Line += columns[c].Header;
      }
      return true;
    }
    if (state->Next >= Store.size()) return false;
    const TMyRecord& record = Store[state->Next++];
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c) Line += state->Separator;
      int padding = 0;
      const QStringView text = state->Row.Cell(c, record, state->Scratch, padding);
      Line += CsvQuoteField(kSpaceUnit.repeated(padding) + text.toString(), state->Separator);
    }
    return true;
  };
}
