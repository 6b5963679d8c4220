#include "export/exportwriters.h"

#include "export/filereplace.h"
#include "export/spreadsheet.h"
#include "platform/error.h"
#include "platform/fsname.h"

#include <QIODevice>

#include <charconv>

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
      const int slashes = int(text.count(u'/'));
      if (!FHasBaseline) {
        FBaseline = slashes;
        FHasBaseline = true;
      }
      PaddingUnits = slashes > FBaseline ? 4 * (slashes - FBaseline) : 0;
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

void WriteDelimited(const TFileRecords& Store, const TExportOptions& Options, TByteSink& Sink)
{
  const bool csv = Options.Format == TExportFormat::Csv;
  const QChar separator = csv ? Options.Separator : QChar(u'\t');
  // A separator that can occur in a number sends sizes through the quoting too.
  const bool plainSizes = !csv || !(separator.isDigit() || separator == u'-');
  TRowTexts row(Options);
  const size_t count = row.Columns().size();
  QByteArray& out = Sink.Buffer();
  const QStringView separatorText(&separator, 1);
  if (Options.Headers) {
    for (size_t c = 0; c < count; ++c) {
      if (c) AppendBytes(out, separatorText);
      AppendBytes(out, row.Columns()[c].Header);
    }
    Sink.EndLine();
  }
  QString scratch;
  for (const TMyRecord& record : Store) {
    for (size_t c = 0; c < count; ++c) {
      if (c) AppendBytes(out, separatorText);
      if (row.Columns()[c].IsSize && plainSizes) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, record.FSize).ptr;
        out.append(digits, end - digits);
        continue;
      }
      int padding = 0;
      const QStringView text = row.Cell(c, record, scratch, padding);
      if (padding == 0 && !(csv && NeedsCsvQuotes(text, separator))) {
        AppendBytes(out, text);
        continue;
      }
      const QString padded = kSpaceUnit.repeated(padding) + text.toString();
      AppendBytes(out, csv ? CsvQuoteField(padded, separator) : padded);
    }
    Sink.EndLine();
  }
}

void WriteHtml(const TFileRecords& Store, const TExportOptions& Options, TByteSink& Sink)
{
  QByteArray& out = Sink.Buffer();
  QString scratch;
  auto line = [&](const char* Text) {
    out.append(Text);
    Sink.EndLine();
  };
  line("<html>");
  line("<head>");
  out.append("<title>");
  AppendHtmlText(out, Options.Title);
  line("</title>");
  line("<style>table, th, td {border-collapse: collapse; border: 1px solid #000}</style>");
  line("</head>");
  line("<body>");
  // With an empty store the header row, when wanted, still stands in a table.
  const bool table = !Store.empty() || Options.Headers;
  if (table) line("<table>");
  TRowTexts row(Options);
  const size_t count = row.Columns().size();
  if (Options.Headers) {
    out.append("<tr>");
    for (size_t c = 0; c < count; ++c) {
      out.append("<th>");
      AppendHtmlText(out, row.Columns()[c].Header);
      out.append("</th>");
    }
    line("</tr>");
  }
  for (const TMyRecord& record : Store) {
    out.append("<tr>");
    for (size_t c = 0; c < count; ++c) {
      int padding = 0;
      const QStringView text = row.Cell(c, record, scratch, padding);
      out.append("<td>");
      for (int k = 0; k < padding; ++k) out.append("&nbsp;");
      AppendHtmlText(out, text);
      out.append("</td>");
    }
    line("</tr>");
  }
  if (table) line("</table>");
  line("</body>");
  line("</html>");
}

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

int KacTaneSlashVar(const QString& dosyaadi)
{
  return int(dosyaadi.count(u'/'));
}

QString TreeviewYap(const QString& dosyaadi, const QString& bosluk, int KacTaneSlashGozardiEt)
{
  const int n = KacTaneSlashVar(dosyaadi) - KacTaneSlashGozardiEt;
  if (n <= 0) return dosyaadi;
  return bosluk.repeated(4 * n) + dosyaadi;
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

void WriteExport(const TFileRecords& Store, const TExportOptions& Options, QIODevice& Out)
{
  if (Options.Format == TExportFormat::Spreadsheet)
    throw EError(QStringLiteral("A workbook can only be written to a file."));
  TByteSink sink(Out);
  sink.Buffer().append("\xEF\xBB\xBF", 3);
  if (Options.Format == TExportFormat::Html)
    WriteHtml(Store, Options, sink);
  else
    WriteDelimited(Store, Options, sink);
  sink.Flush();
}

void ExportToFile(const TFileRecords& Store, const TExportOptions& Options, const QString& FileName)
{
  if (Options.Format == TExportFormat::Spreadsheet) {
    WriteSpreadsheet(CsvLineSource(Store, Options), Options.Separator, FileName);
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
