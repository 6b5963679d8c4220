#include "app/scancli/scanoutput.h"

#include "export/exportwriters.h"
#include "export/filereplace.h"
#include "platform/error.h"
#include "platform/fsname.h"

#include <QFile>

#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>

namespace {

constexpr qsizetype kBlock = 1 << 16;

const char Hex[] = "0123456789abcdef";

void AppendNumberOrNull(QByteArray& Out, bool Known, qint64 Value)
{
  if (Known) Out += QByteArray::number(Value);
  else Out += "null";
}

void AppendStringOrNull(QByteArray& Out, const QString& Text)
{
  if (Text.isEmpty()) Out += "null";
  else AppendJsonString(Out, Text);
}

// Writes blocks to a device; a failed write throws with the system's reason.
class TOutput {
public:
  explicit TOutput(QIODevice& Device) : FDevice(Device) {}

  void Write(QByteArray& Buffer)
  {
    WriteAll(FDevice, Buffer.constData(), Buffer.size());
    Buffer.clear();
  }

private:
  QIODevice& FDevice;
};

// Runs Write on a file, replaced as every export form replaces its file, or
// on standard output when FileName is empty.
void WriteOutput(const QString& FileName, const std::function<void(QIODevice& Device)>& Write)
{
  if (!FileName.isEmpty()) {
    ReplaceFile(FileName, Write);
    return;
  }
  QFile out;
  if (!out.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
    throw EError(QStringLiteral("Cannot write the output. %1").arg(out.errorString()));
  try {
    Write(out);
    if (!out.flush() || std::fflush(stdout) != 0) throw EError(out.errorString());
  } catch (const EError& e) {
    throw EError(QStringLiteral("Cannot write the output. %1").arg(e.Message()));
  }
}

QString DetailText(unsigned Column, const TPeDetails* Details)
{
  if (!Details) return QString();
  switch (Column) {
    case scMachine: return PeDetailText(TPeDetail::Machine, *Details);
    case scSubsystem: return PeDetailText(TPeDetail::Subsystem, *Details);
    case scDotnet: return PeDetailText(TPeDetail::Dotnet, *Details);
    default: return QString();
  }
}

void WriteTsv(const TScanCliOptions& O, const TScanResult& R, TOutput& Out)
{
  QByteArray buffer;
  buffer.reserve(kBlock + 4096);
  for (size_t i = 0; i < R.Records.size(); ++i) {
    const TMyRecord& rec = R.Records[i];
    bool first = true;
    auto field = [&](unsigned Column, const QByteArray& Bytes) {
      if (!(O.Columns & Column)) return;
      if (!first) buffer += '\t';
      first = false;
      buffer += Bytes;
    };
    field(scName, EscapedPathBytes(rec.FFullName));
    field(scBits, rec.FBits.toUtf8());
    field(scExtension, EscapedPathBytes(rec.FExtension));
    field(scDate, rec.FDate.toUtf8());
    field(scSize, QByteArray::number(rec.FSize));
    for (unsigned c : {scMachine, scSubsystem, scDotnet})
      if (O.Columns & c) field(c, DetailText(c, R.DetailsAt(i)).toUtf8());
    buffer += '\n';
    if (buffer.size() >= kBlock) Out.Write(buffer);
  }
  Out.Write(buffer);
}

void WriteJson(const TScanCliOptions& O, const TScanResult& R, TOutput& Out)
{
  QByteArray buffer;
  buffer.reserve(kBlock + 4096);
  for (size_t i = 0; i < R.Records.size(); ++i) {
    const TMyRecord& rec = R.Records[i];
    const TRecordFacts* facts = i < R.Facts.size() ? &R.Facts[i] : nullptr;
    buffer += "{\"path\":";
    AppendJsonString(buffer, rec.FFullName);
    buffer += ",\"kind\":";
    AppendStringOrNull(buffer, rec.FBits);
    buffer += ",\"extension\":";
    AppendJsonString(buffer, rec.FExtension);
    buffer += ",\"modified\":";
    const QByteArray time = facts && facts->HaveTime ? IsoLocalTime(facts->MTime) : QByteArray();
    if (time.isEmpty()) buffer += "null";
    else buffer += '"' + time + '"';
    buffer += ",\"size\":";
    AppendNumberOrNull(buffer, rec.FSize >= 0, rec.FSize);
    if (O.Details) {
      const TPeDetails* d = facts ? &facts->Details : nullptr;
      buffer += ",\"machine\":";
      AppendStringOrNull(buffer, DetailText(scMachine, d));
      buffer += ",\"subsystem\":";
      AppendStringOrNull(buffer, DetailText(scSubsystem, d));
      buffer += ",\"dotnet\":";
      AppendStringOrNull(buffer, DetailText(scDotnet, d));
    }
    buffer += "}\n";
    if (buffer.size() >= kBlock) Out.Write(buffer);
  }
  Out.Write(buffer);
}

TExportOptions ExportOptionsFor(const TScanCliOptions& O, const TScanResult& R, const QString& Title)
{
  TExportOptions E;
  switch (O.Form) {
    case TScanForm::Txt: E.Format = TExportFormat::Txt; break;
    case TScanForm::Csv: E.Format = TExportFormat::Csv; break;
    case TScanForm::Html: E.Format = TExportFormat::Html; break;
    default: E.Format = TExportFormat::Spreadsheet; break;
  }
  E.Headers = O.Headers;
  E.Name = O.Columns & scName;
  E.Bits = O.Columns & scBits;
  E.Extension = O.Columns & scExtension;
  E.Date = O.Columns & scDate;
  E.Size = O.Columns & scSize;
  E.Treeview = O.Tree;
  E.Separator = AppFormatSettings.ListSeparator.isEmpty() ? QChar(u',') : AppFormatSettings.ListSeparator.at(0);
  E.Title = Title;
  // The details live beside the records: a record's place in the store finds them.
  const TScanResult* result = &R;
  for (const auto& [column, header] : {std::pair{scMachine, "Machine"}, std::pair{scSubsystem, "Subsystem"},
                                        std::pair{scDotnet, "Dotnet"}}) {
    if (!(O.Columns & column)) continue;
    TExportColumn extra;
    extra.Header = QString::fromLatin1(header);
    extra.Cell = [result, column = column](const TMyRecord& Rec) {
      const size_t index = size_t(&Rec - result->Records.data());
      return DetailText(column, result->DetailsAt(index));
    };
    E.ExtraColumns.push_back(std::move(extra));
  }
  return E;
}

}  // namespace

QByteArray EscapedPathBytes(QStringView Path)
{
  QByteArray bytes = platform::EncodeName(Path.toString());
  qsizetype i = 0;
  while (i < bytes.size() && bytes[i] != '\\' && bytes[i] != '\t' && bytes[i] != '\r' && bytes[i] != '\n') ++i;
  if (i == bytes.size()) return bytes;
  QByteArray out = bytes.left(i);
  for (; i < bytes.size(); ++i) {
    switch (bytes[i]) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += bytes[i];
    }
  }
  return out;
}

void AppendJsonString(QByteArray& Out, QStringView Text)
{
  Out += '"';
  const char16_t* u = Text.utf16();
  const qsizetype n = Text.size();
  qsizetype run = 0;  // start of the characters not yet appended
  auto flush = [&](qsizetype End) {
    if (End > run) Out += QStringView(u + run, End - run).toUtf8();
  };
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = u[i];
    const bool lowSurrogate = c >= 0xDC00 && c <= 0xDFFF && (i == 0 || !(u[i - 1] >= 0xD800 && u[i - 1] <= 0xDBFF));
    const bool loneHigh = c >= 0xD800 && c <= 0xDBFF && (i + 1 == n || !(u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF));
    if (c >= 0x20 && c != u'"' && c != u'\\' && !lowSurrogate && !loneHigh) continue;
    flush(i);
    run = i + 1;
    switch (c) {
      case u'"': Out += "\\\""; break;
      case u'\\': Out += "\\\\"; break;
      case u'\n': Out += "\\n"; break;
      case u'\r': Out += "\\r"; break;
      case u'\t': Out += "\\t"; break;
      case u'\b': Out += "\\b"; break;
      case u'\f': Out += "\\f"; break;
      default: {
        const char esc[] = {'\\', 'u', Hex[(c >> 12) & 0xF], Hex[(c >> 8) & 0xF], Hex[(c >> 4) & 0xF], Hex[c & 0xF]};
        Out.append(esc, sizeof esc);
      }
    }
  }
  flush(n);
  Out += '"';
}

QByteArray IsoLocalTime(std::int64_t Seconds)
{
  const std::time_t t = std::time_t(Seconds);
  std::tm tm{};
  if (std::int64_t(t) != Seconds || !::localtime_r(&t, &tm)) return QByteArray();
  const long long year = 1900LL + tm.tm_year;
  const long offset = tm.tm_gmtoff;
  const long absOffset = offset < 0 ? -offset : offset;
  char text[64];
  // Years past 9999 or before 0 take a sign, as ISO 8601's expanded form does.
  const bool expanded = year < 0 || year > 9999;
  std::snprintf(text, sizeof text, expanded ? "%+06lld-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld"
                                            : "%04lld-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+',
                absOffset / 3600, (absOffset % 3600) / 60);
  return QByteArray(text);
}

void WriteScanOutput(const TScanCliOptions& Options, const TScanResult& Result, const QString& Title)
{
  switch (Options.Form) {
    case TScanForm::Tsv:
    case TScanForm::Json:
      WriteOutput(Options.OutputFile, [&](QIODevice& Device) {
        TOutput out(Device);
        if (Options.Form == TScanForm::Tsv) WriteTsv(Options, Result, out);
        else WriteJson(Options, Result, out);
      });
      return;
    case TScanForm::Txt:
    case TScanForm::Csv:
    case TScanForm::Html:
    case TScanForm::Xls:
    case TScanForm::Xlsx: break;
  }
  const TExportOptions E = ExportOptionsFor(Options, Result, Title);
  if (!Options.OutputFile.isEmpty()) {
    ExportToFile(Result.Records, E, Options.OutputFile);
    return;
  }
  WriteOutput(QString(), [&](QIODevice& Device) { WriteExport(Result.Records, E, Device); });
}
