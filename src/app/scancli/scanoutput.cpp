/*
 * Turns scan records into tab-separated lines, JSON Lines, text exports or workbooks, and holds
 * the escaping and time helpers these forms share. TScanWriter::Make picks a writer by
 * Options.Form; the caller then calls Add for each record and Finish once at the end, which
 * completes the output. The tsv and JSON writers collect bytes in a buffer and pass it on in
 * blocks, the text exports feed a TExportStream, and the workbook writer keeps copies of the
 * records until Finish. Options or the device are held by reference in the writers, so both must
 * outlive them. WriteOutput supplies the device, either a replaced file or standard output.
 */
#include "app/scancli/scanoutput.h"

#include "common/formatsettings.h"
#include "export/exportwriters.h"
#include "export/filereplace.h"
#include "platform/error.h"
#include "platform/fsname.h"

#include <QFile>

#include <cstdio>
#include <functional>
#include <memory>
#include <ctime>
#include <utility>

namespace {

// The buffer is handed to the device once it reaches 65536 bytes; the test comes after a whole
// record, so a block may be longer.
constexpr qsizetype kBlock = 1 << 16;

const char Hex[] = "0123456789abcdef";

void AppendNumberOrNull(QByteArray& Out, bool Known, qint64 Value)
{
  if (Known) Out += QByteArray::number(Value);
  else Out += "null";
}

// An empty text counts as unknown, so a value that was read but is empty also comes out as null
// and not as "".
void AppendStringOrNull(QByteArray& Out, const QString& Text)
{
  if (Text.isEmpty()) Out += "null";
  else AppendJsonString(Out, Text);
}

// Writes blocks to a device; a failed write throws with the system's reason.
class TOutput {
public:
  explicit TOutput(QIODevice& Device) : FDevice(Device) {}

  QIODevice& Device() { return FDevice; }

  // Buffer is emptied only after WriteAll has returned; if that throws, the bytes are still in it.
  void Write(QByteArray& Buffer)
  {
    WriteAll(FDevice, Buffer.constData(), Buffer.size());
    Buffer.clear();
  }

private:
  QIODevice& FDevice;
};

// Null details and a column outside these three both give an empty text, which the tsv form writes
// as an empty field and the JSON form as null.
QString DetailText(unsigned Column, const TPeDetails* Details)
{
  if (!Details) return QString();
  switch (Column) {
    case scMachine: return MachineName(*Details);
    case scSubsystem: return SubsystemName(*Details);
    case scDotnet: return DotnetName(*Details);
    default: return QString();
  }
}

// The text of a version or hash column; empty when not known.
QString ModuleText(unsigned Column, const TModuleFacts* Module)
{
  if (!Module) return QString();
  // Hashes can be present without a version, so the three string columns test v on their own while
  // the hash columns read Module directly.
  const TModuleVersion* v = Module->Version ? &*Module->Version : nullptr;
  switch (Column) {
    case scFileVersion: return FileVersionText(*Module);
    case scProductVersion: return ProductVersionText(*Module);
    case scCompany: return v ? v->Company : QString();
    case scDescription: return v ? v->Description : QString();
    case scProduct: return v ? v->Product : QString();
    case scSha256: return QString::fromLatin1(Module->Sha256);
    case scImphash: return QString::fromLatin1(Module->ImpHash);
    default: return QString();
  }
}

// The version and hash columns in their fixed order, with their names (the
// header of the export forms, the key of JSON Lines).
constexpr std::pair<unsigned, const char*> ModuleColumns[] = {
    {scFileVersion, "file_version"}, {scProductVersion, "product_version"}, {scCompany, "company"},
    {scDescription, "description"},  {scProduct, "product"},                {scSha256, "sha256"},
    {scImphash, "imphash"},
};

// A record's text with control characters a line cannot hold escaped as in
// paths (version texts are read from the file and may hold any character).
QByteArray EscapedText(const QString& Text)
{
  // A TAB inside a company name would otherwise start a new column, and a line feed a new record.
  return EscapedPathBytes(Text);
}

QString SignatureText(unsigned Column, const TSignatureInfo* Signature)
{
  if (!Signature) return QString();
  return Column == scSignature ? SignatureStatusText(Signature->Status) : Signature->Signer;
}

// The signature keys of the JSON form; null for a file that has no signature status.
void AppendSignature(QByteArray& Out, const TSignatureInfo* Signature)
{
  // Both cases write the same four keys, so a reader finds them whether or not the file is signed.
  const bool known = Signature && Signature->Status != TSignatureStatus::None;
  Out += ",\"signature\":";
  AppendStringOrNull(Out, known ? SignatureStatusText(Signature->Status) : QString());
  Out += ",\"signer\":";
  AppendStringOrNull(Out, known ? Signature->Signer : QString());
  Out += ",\"signed_at\":";
  AppendStringOrNull(Out, known ? SignedAtText(*Signature) : QString());
  Out += ",\"signature_notes\":";
  // Unknown gives null, while a known signature without notes gives [], so the two can be told
  // apart.
  if (!known) {
    Out += "null";
    return;
  }
  Out += '[';
  for (qsizetype i = 0; i < Signature->Notes.size(); ++i) {
    if (i) Out += ',';
    AppendJsonString(Out, Signature->Notes[i]);
  }
  Out += ']';
}

// The tab-separated form: one line per record, the path escaped.
class TTsvWriter : public TScanWriter {
public:
  TTsvWriter(const TScanCliOptions& Options, QIODevice& Device) : FOptions(Options), FOut(Device)
  {
    // The flush comes after a whole record, so the extra 4096 bytes leave room for the record that
    // crosses kBlock.
    FBuffer.reserve(kBlock + 4096);
  }

  // The member argument is unused, because FFullName already holds the joined archive and member
  // text.
  void Add(const TMyRecord& Rec, const TRecordFacts* Facts, const TModuleFacts* Module, const TMemberOf* = nullptr) override
  {
    const TPeDetails* details = Facts ? &Facts->Details : nullptr;
    bool first = true;
    // Puts a TAB before each field but the first one written, whichever column that is. An empty
    // value still takes its place, which keeps the columns aligned. The flag is needed because
    // FBuffer may still hold earlier records and so cannot tell where a line starts.
    auto field = [&](unsigned Column, const QByteArray& Bytes) {
      if (!(FOptions.Columns & Column)) return;
      if (!first) FBuffer += '\t';
      first = false;
      FBuffer += Bytes;
    };
    // The column bit is tested here as well as in field, so that no text is built for a column
    // that is not wanted. The order of these calls is the order of the columns.
    if (FOptions.Columns & scName) field(scName, EscapedPathBytes(Rec.FFullName));
    if (FOptions.Columns & scBits) field(scBits, Rec.FBits.toUtf8());
    if (FOptions.Columns & scExtension) field(scExtension, EscapedPathBytes(Rec.FExtension));
    if (FOptions.Columns & scDate) field(scDate, Rec.FDate.toUtf8());
    if (FOptions.Columns & scSize) field(scSize, QByteArray::number(Rec.FSize));
    for (unsigned c : {scMachine, scSubsystem, scDotnet})
      if (FOptions.Columns & c) field(c, DetailText(c, details).toUtf8());
    for (const auto& [c, name] : ModuleColumns)
      if (FOptions.Columns & c) field(c, EscapedText(ModuleText(c, Module)));
    for (unsigned c : {scSignature, scSigner})
      if (FOptions.Columns & c) field(c, SignatureText(c, Facts ? &Facts->Signature : nullptr).toUtf8());
    FBuffer += '\n';
    // Tested after the line feed, so a block ends where a record ends.
    if (FBuffer.size() >= kBlock) FOut.Write(FBuffer);
  }

  void Finish() override
  {
    // Up to 65535 bytes can still be waiting here, and they are lost if Finish is not called.
    FOut.Write(FBuffer);
  }

private:
  const TScanCliOptions& FOptions;
  TOutput FOut;
  QByteArray FBuffer;
};

// JSON Lines: one object per record.
class TJsonWriter : public TScanWriter {
public:
  TJsonWriter(const TScanCliOptions& Options, QIODevice& Device)
      : FOptions(Options), FOut(Device), FPrefix(FolderPrefix(Options.Inputs.Folder))
  {
    FBuffer.reserve(kBlock + 4096);
  }

  // For a member, path names the archive on disk and member lists the names inside it, while
  // relpath is still cut from the joined FFullName. With the folder /data, x.dll in /data/a.zip
  // gives the path "/data/a.zip", the member ["x.dll"] and the relpath "a.zip!/x.dll".
  void Add(const TMyRecord& Rec, const TRecordFacts* Facts, const TModuleFacts* Module,
           const TMemberOf* Member = nullptr) override
  {
    QByteArray& buffer = FBuffer;
    buffer += "{\"path\":";
    AppendJsonString(buffer, Member ? Member->Archive : Rec.FFullName);
    if (Member) {
      buffer += ",\"member\":[";
      for (qsizetype i = 0; i < Member->Names.size(); ++i) {
        if (i) buffer += ',';
        AppendJsonString(buffer, Member->Names[i]);
      }
      buffer += ']';
    }
    buffer += ",\"relpath\":";
    AppendJsonString(buffer, RelativePath(Rec.FFullName, FPrefix));
    buffer += ",\"kind\":";
    AppendStringOrNull(buffer, Rec.FBits);
    buffer += ",\"extension\":";
    AppendJsonString(buffer, Rec.FExtension);
    buffer += ",\"modified\":";
    // Missing facts, an unknown time and a time that cannot be expressed all end as null. The text
    // needs no JSON escaping, as it holds only digits, signs, colons and the letter T.
    const QByteArray time = Facts && Facts->HaveTime ? IsoLocalTime(Facts->MTime) : QByteArray();
    if (time.isEmpty()) buffer += "null";
    else buffer += '"' + time + '"';
    buffer += ",\"size\":";
    // A negative size means unknown and becomes null; an empty file still gets 0. The tsv form
    // writes the number as it is.
    AppendNumberOrNull(buffer, Rec.FSize >= 0, Rec.FSize);
    // These three keys come or go together with Options.Details, whereas the version and hash keys
    // below follow their single column bits.
    if (FOptions.Details) {
      const TPeDetails* d = Facts ? &Facts->Details : nullptr;
      buffer += ",\"machine\":";
      AppendStringOrNull(buffer, DetailText(scMachine, d));
      buffer += ",\"subsystem\":";
      AppendStringOrNull(buffer, DetailText(scSubsystem, d));
      buffer += ",\"dotnet\":";
      AppendStringOrNull(buffer, DetailText(scDotnet, d));
    }
    for (const auto& [column, name] : ModuleColumns) {
      if (!(FOptions.Columns & column)) continue;
      buffer += ",\"";
      buffer += name;
      buffer += "\":";
      AppendStringOrNull(buffer, ModuleText(column, Module));
    }
    if (FOptions.Signatures) AppendSignature(buffer, Facts ? &Facts->Signature : nullptr);
    buffer += "}\n";
    if (buffer.size() >= kBlock) FOut.Write(buffer);
  }

  void Finish() override
  {
    FOut.Write(FBuffer);
  }

private:
  const TScanCliOptions& FOptions;
  TOutput FOut;
  const QString FPrefix;
  QByteArray FBuffer;
};

// What the extra columns of one record are read from.
struct TRowFacts {
  // Borrowed pointers, null where that part is not available; they are good only while the row is
  // being written.
  const TPeDetails* Details = nullptr;
  const TModuleFacts* Module = nullptr;
  const TSignatureInfo* Signature = nullptr;
};

// The export's options for Options; the details, version, hash and signature
// columns read the facts of the record being written from Facts.
TExportOptions ExportOptionsFor(const TScanCliOptions& O, const QString& Title, const TFormatSettings& Format,
                                std::function<TRowFacts(const TMyRecord&)> Facts)
{
  TExportOptions E;
  // Xls and Xlsx both take the default. Tsv and Json do not come here, since Make gives them
  // writers of their own.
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
  E.Separator = Format.CsvSeparator();
  E.FormatSettings = Format;
  E.Title = Title;
  // The extra columns are added in the order details, version and hash, signature, which is also
  // their order in the tsv form.
  for (const auto& [column, header] : {std::pair{scMachine, "Machine"}, std::pair{scSubsystem, "Subsystem"},
                                        std::pair{scDotnet, "Dotnet"}}) {
    if (!(O.Columns & column)) continue;
    TExportColumn extra;
    extra.Header = QString::fromLatin1(header);
    // Facts and column are captured by value because the cell function lives on in E after this
    // call and its loop have ended. Facts is asked again for each cell.
    extra.Cell = [Facts, column = column](const TMyRecord& Rec) { return DetailText(column, Facts(Rec).Details); };
    E.ExtraColumns.push_back(std::move(extra));
  }
  for (const auto& [column, name] : ModuleColumns) {
    if (!(O.Columns & column)) continue;
    TExportColumn extra;
    extra.Header = QString::fromLatin1(name);
    extra.Cell = [Facts, column = column](const TMyRecord& Rec) { return ModuleText(column, Facts(Rec).Module); };
    E.ExtraColumns.push_back(std::move(extra));
  }
  for (const auto& [column, header] : {std::pair{scSignature, "Signature"}, std::pair{scSigner, "Signer"}}) {
    if (!(O.Columns & column)) continue;
    TExportColumn extra;
    extra.Header = QString::fromLatin1(header);
    extra.Cell = [Facts, column = column](const TMyRecord& Rec) { return SignatureText(column, Facts(Rec).Signature); };
    E.ExtraColumns.push_back(std::move(extra));
  }
  return E;
}

// The text export forms (txt, csv, html), written record by record.
class TTextExportWriter : public TScanWriter {
public:
  // FOut must be declared before FStream, since members are built in that order and FStream takes
  // its device from FOut. The lambda keeps this, so the writer must not be moved or copied once it
  // is built.
  TTextExportWriter(const TScanCliOptions& Options, const QString& Title, const TFormatSettings& Format,
                    QIODevice& Device)
      : FOut(Device),
        FStream(ExportOptionsFor(Options, Title, Format, [this](const TMyRecord&) { return FRow; }), FOut.Device())
  {
  }

  void Add(const TMyRecord& Rec, const TRecordFacts* Facts, const TModuleFacts* Module, const TMemberOf* = nullptr) override
  {
    // Must be set before FStream.Add: the cell functions get only the record and take its facts
    // from FRow, so a later assignment would show the facts of the record before.
    FRow = {Facts ? &Facts->Details : nullptr, Module, Facts ? &Facts->Signature : nullptr};
    FStream.Add(Rec);
  }

  void Finish() override { FStream.Finish(); }

private:
  TOutput FOut;
  TRowFacts FRow;
  TExportStream FStream;
};

// The workbook forms (xls, xlsx): a workbook's cells come after tables that
// cover every row (the shared strings, the sheet's dimensions), so the records
// are kept until the end; of the facts only the details and the signature,
// and only when a column of theirs is written.
class TWorkbookWriter : public TScanWriter {
public:
  TWorkbookWriter(const TScanCliOptions& Options, const TFormatSettings& Format)
      : FOptions(Options), FFormat(Format), FKeepDetails(Options.Columns & DetailColumns),
        FKeepModule(Options.Columns & (VersionColumns | HashColumns)), FKeepSignature(Options.Columns & SignatureColumns)
  {
  }

  void Add(const TMyRecord& Rec, const TRecordFacts* Facts, const TModuleFacts* Module, const TMemberOf* = nullptr) override
  {
    FRecords.push_back(Rec);
    // Each vector that is kept gets one entry per record, a default one when the facts are null.
    // Leaving an entry out would shift the facts of the later rows, because Finish looks them up
    // by the record's index.
    if (FKeepDetails) FDetails.push_back(Facts ? Facts->Details : TPeDetails());
    if (FKeepModule) FModule.push_back(Module ? *Module : TModuleFacts());
    if (FKeepSignature) FSignatures.push_back(Facts ? Facts->Signature : TSignatureInfo());
  }

  void Finish() override
  {
    const TExportOptions E = ExportOptionsFor(FOptions, QString(), FFormat, [this](const TMyRecord& Rec) {
      // The index is worked out from the record's address, so the export must pass references to
      // the elements of FRecords themselves and not to copies. For the third record the difference
      // is 2, and FDetails[2] is read.
      const size_t i = size_t(&Rec - FRecords.data());
      // An empty vector here means that this kind of facts is not kept, since with at least one
      // record a kept vector has entries.
      return TRowFacts{FDetails.empty() ? nullptr : &FDetails[i], FModule.empty() ? nullptr : &FModule[i],
                       FSignatures.empty() ? nullptr : &FSignatures[i]};
    });
    // The output file is not touched before this call, so a scan that ends without Finish writes
    // no workbook.
    ExportToFile(FRecords, E, FOptions.OutputFile);
  }

private:
  const TScanCliOptions& FOptions;
  // A copy, because it is first used in Finish and the caller's settings need not last that long.
  const TFormatSettings FFormat;
  bool FKeepDetails;
  bool FKeepModule;
  bool FKeepSignature;
  TFileRecords FRecords;
  std::vector<TPeDetails> FDetails;
  std::vector<TModuleFacts> FModule;
  std::vector<TSignatureInfo> FSignatures;
};

}  // namespace

// The final slash keeps /database from counting as part of /data. The root "/" already has it and
// stays as it is.
QString FolderPrefix(const QString& Folder)
{
  return Folder.endsWith(u'/') ? Folder : Folder + u'/';
}

// With the prefix "/data/", "/data/a/b.dll" gives "a/b.dll", while "/database/c.dll" comes back
// whole.
QString RelativePath(const QString& FullName, const QString& Prefix)
{
  return FullName.startsWith(Prefix) ? FullName.mid(Prefix.size()) : FullName;
}

QByteArray EscapedPathBytes(QStringView Path)
{
  QByteArray bytes = platform::EncodeName(Path.toString());
  // Looks for the first byte to escape; a path without one is returned as encoded, and otherwise
  // the bytes before it are copied unchanged. The backslash is escaped too so that the text can be
  // read back: a TAB becomes \t, but a backslash followed by the letter t becomes \\t.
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
  // Converts a whole run at once, as a surrogate pair gives valid UTF-8 only when both halves are
  // converted together.
  auto flush = [&](qsizetype End) {
    if (End > run) Out += QStringView(u + run, End - run).toUtf8();
  };
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = u[i];
    // True only for a low surrogate with no high one before it. A proper pair such as D83D DE00
    // leaves both flags false and stays in the run; an unpaired half must be escaped, since UTF-8
    // has no form for it. The tests for the first and last position come first, so no unit outside
    // the text is read.
    const bool lowSurrogate = c >= 0xDC00 && c <= 0xDFFF && (i == 0 || !(u[i - 1] >= 0xD800 && u[i - 1] <= 0xDBFF));
    const bool loneHigh = c >= 0xD800 && c <= 0xDBFF && (i + 1 == n || !(u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF));
    if (c >= 0x20 && c != u'"' && c != u'\\' && !lowSurrogate && !loneHigh) continue;
    // Appends what lies before this unit and moves run past it, because the switch writes the unit
    // itself. For a"b this appends a, then \", and the last flush adds b.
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
  // The cast back notices a time_t too narrow for Seconds, and localtime_r returns null when the
  // year does not fit into tm.
  if (std::int64_t(t) != Seconds || !::localtime_r(&t, &tm)) return QByteArray();
  // Added as long long, since tm_year near the top of int would overflow with 1900 added.
  const long long year = 1900LL + tm.tm_year;
  // Seconds east of UTC, daylight saving included. The sign is split off so that the divisions
  // work on a positive number: -12600 gives '-', 3 hours and 1800 / 60 = 30 minutes, so -03:30.
  const long offset = tm.tm_gmtoff;
  const long absOffset = offset < 0 ? -offset : offset;
  char text[64];
  // Years past 9999 or before 0 take a sign, as ISO 8601's expanded form does.
  const bool expanded = year < 0 || year > 9999;
  // The width 6 counts the sign, so 12024 becomes +12024 and -5 becomes -00005, while the plain
  // form pads 33 to 0033.
  std::snprintf(text, sizeof text, expanded ? "%+06lld-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld"
                                            : "%04lld-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+',
                absOffset / 3600, (absOffset % 3600) / 60);
  return QByteArray(text);
}

// Must agree with Make, which dereferences Device for the forms that give true here.
bool TScanWriter::Streams(TScanForm Form)
{
  return Form != TScanForm::Xls && Form != TScanForm::Xlsx;
}

std::unique_ptr<TScanWriter> TScanWriter::Make(const TScanCliOptions& Options, const QString& Title,
                                               const TFormatSettings& Format, QIODevice* Device)
{
  // Device may be null only for the two workbook forms. A form not listed here would also get the
  // workbook writer below.
  switch (Options.Form) {
    case TScanForm::Tsv: return std::make_unique<TTsvWriter>(Options, *Device);
    case TScanForm::Json: return std::make_unique<TJsonWriter>(Options, *Device);
    case TScanForm::Txt:
    case TScanForm::Csv:
    case TScanForm::Html: return std::make_unique<TTextExportWriter>(Options, Title, Format, *Device);
    case TScanForm::Xls:
    case TScanForm::Xlsx: break;
  }
  return std::make_unique<TWorkbookWriter>(Options, Format);
}

void WriteOutput(const QString& FileName, const std::function<void(QIODevice& Device)>& Write)
{
  if (!FileName.isEmpty()) {
    ReplaceFile(FileName, Write);
    return;
  }
  QFile out;
  // DontCloseHandle leaves stdout open for the rest of the process when out is destroyed.
  if (!out.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
    throw EError(QStringLiteral("Cannot write the output. %1").arg(out.errorString()));
  try {
    Write(out);
    // Both flushes are needed, in this order: the first empties QFile's buffer into stdout, the
    // second empties stdout's own. Without them a full disk could go unnoticed until after this
    // function had returned normally.
    if (!out.flush() || std::fflush(stdout) != 0) throw EError(out.errorString());
  } catch (const EError& e) {
    // An EError from Write and the one thrown just above get the same opening words; exceptions of
    // other types pass through unchanged.
    throw EError(QStringLiteral("Cannot write the output. %1").arg(e.Message()));
  }
}
