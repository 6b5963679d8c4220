/*
 * Loads two scans into compact in-memory sides, works out what was added, removed, changed or
 * moved between them, and writes the result as JSON Lines, text or HTML. Lines come from a file
 * through LoadDiffFile or from a writer through the device of DiffSideDevice, and both ways end in
 * TDiffSide::AddLine, which stores values as normalised JSON text in an arena. CompareSides needs
 * both sides fully loaded, because its hash keys are views into those arenas. Its changes refer to
 * records by index, so WriteChanges and FailLine must get the same two sides in the same order.
 */
#include "app/scancli/scandiff.h"

#include "app/scancli/scanoutput.h"
#include "export/filereplace.h"
#include "platform/error.h"
#include "platform/fsname.h"

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <deque>
#include <limits>

namespace {

// The order must match TDiffField, since the enum value is the index here. The same strings are
// the keys looked up in a record and the names written out.
constexpr const char* FieldNames[DiffFieldCount] = {
    "kind",           "machine",         "subsystem", "dotnet", "signature",
    "signer",         "file_version",    "product_version", "sha256", "size",
};

// The compact JSON text of a value of a record; null when it is not a scalar.
QByteArray ScalarJson(const QJsonValue& Value)
{
  switch (Value.type()) {
    case QJsonValue::Null: return QByteArrayLiteral("null");
    case QJsonValue::Bool: return Value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QJsonValue::Double: {
      const double d = Value.toDouble();
      // The lowest qint64 marks "not a whole number". A whole value is written as an integer, so
      // 1e3 and 1000 both become "1000" and compare equal as text. 0.5 takes the path with 17
      // digits, enough to keep distinct doubles distinct.
      const qint64 i = Value.toInteger(std::numeric_limits<qint64>::min());
      if (i != std::numeric_limits<qint64>::min() && double(i) == d) return QByteArray::number(i);
      return QByteArray::number(d, 'g', 17);
    }
    case QJsonValue::String: {
      QByteArray out;
      AppendJsonString(out, Value.toString());
      return out;
    }
    default: return QByteArray();
  }
}

// The string a JSON string literal stands for; empty for any other value.
QString StringOf(QByteArrayView Json)
{
  if (Json.size() < 2 || Json.front() != '"') return QString();
  // QJsonDocument holds an array or an object rather than a bare string, so the literal is wrapped
  // as a one-element array and the parser undoes the escapes.
  QByteArray doc;
  doc.reserve(Json.size() + 2);
  doc += '[';
  doc += Json;
  doc += ']';
  return QJsonDocument::fromJson(doc).array().at(0).toString();
}

// A value as a person reads it: the string itself, a number, or "none".
QByteArray ReadableValue(QByteArrayView Json)
{
  if (Json.isEmpty() || Json == "null") return QByteArrayLiteral("none");
  if (Json.front() == '"') return EscapedPathBytes(StringOf(Json));
  return Json.toByteArray();
}

// Version A "a.b.c.d" against B, part by part as numbers: <0 (A is lower),
// 0 or >0; 0 as well when either is not a version.
int CompareVersions(QByteArrayView A, QByteArrayView B)
{
  // Both arguments are JSON literals, so the quotes are checked first and cut off before the
  // split. A null, a number or an absent value yields 0.
  if (A.size() < 2 || B.size() < 2 || A.front() != '"' || B.front() != '"') return 0;
  const QList<QByteArray> a = A.sliced(1, A.size() - 2).toByteArray().split('.');
  const QList<QByteArray> b = B.sliced(1, B.size() - 2).toByteArray().split('.');
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    // A part missing at the end counts as 0, so "1.2" equals "1.2.0", while "1.10" is above "1.9"
    // because 10 > 9. The first differing part decides, so a non-number after it is not reached.
    bool okA = true, okB = true;
    const qulonglong x = i < a.size() ? a[i].toULongLong(&okA) : 0;
    const qulonglong y = i < b.size() ? b[i].toULongLong(&okB) : 0;
    if (!okA || !okB) return 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// A device that hands every complete line written to it to a side.
class TSideDevice : public QIODevice {
public:
  explicit TSideDevice(TDiffSide& Side) : FSide(Side) { open(QIODevice::WriteOnly); }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* Data, qint64 Size) override
  {
    // Writes may break a line anywhere, so the bytes gather here until a '\n' arrives. A last line
    // without one stays in FPending and does not reach the side, so the writer has to end its last
    // line too.
    FPending.append(Data, Size);
    qsizetype start = 0;
    for (qsizetype nl; (nl = FPending.indexOf('\n', start)) >= 0; start = nl + 1) {
      const TDiffSide::TLine line = FSide.AddLine(QByteArrayView(FPending).sliced(start, nl - start));
      if (line == TDiffSide::TLine::NotRecord || line == TDiffSide::TLine::NoRelpath) {
        setErrorString(QStringLiteral("A scanned record could not be read back."));
        return -1;
      }
    }
    FPending.remove(0, start);
    return Size;
  }

private:
  TDiffSide& FSide;
  QByteArray FPending;
};

QByteArray HtmlEscaped(const QByteArray& Text)
{
  QByteArray out;
  out.reserve(Text.size());
  for (char c : Text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

bool HasField(const TChange& C, TDiffField F)
{
  return std::find(C.Fields.begin(), C.Fields.end(), F) != C.Fields.end();
}

}  // namespace

const char* DiffFieldName(TDiffField Field)
{
  return FieldNames[int(Field)];
}

const char* ChangeName(TChange::TKind Kind)
{
  switch (Kind) {
    case TChange::Added: return "added";
    case TChange::Removed: return "removed";
    case TChange::Changed: return "changed";
    case TChange::Moved: return "moved";
  }
  return "";
}

// ---------------------------------------------------------------- the sides

TDiffSide::TSpan TDiffSide::Keep(const QByteArray& Json)
{
  // The sum is done in 64 bits so that it cannot wrap. Staying below Absent keeps offsets and
  // lengths within 32 bits, and keeps a real length from being mistaken for the absent mark.
  if (quint64(FArena.size()) + quint64(Json.size()) >= TSpan::Absent) throw std::bad_alloc();
  const TSpan span{std::uint32_t(FArena.size()), std::uint32_t(Json.size())};
  FArena += Json;
  return span;
}

void TDiffSide::Reserve(qint64 Bytes)
{
  // A record keeps about a third of its line (the path and the texts not
  // compared are dropped); lines are a few hundred bytes.
  const qint64 arena = std::min<qint64>(Bytes / 3, qint64(TSpan::Absent));
  FArena.reserve(qsizetype(arena));
  // For 256 MiB (2^28 bytes) this reserves 2^20 records; the cap of 2^24 bounds the first
  // allocation for huge inputs. Both reservations are only capacity, so a wrong estimate costs
  // time or memory, not records.
  FRecords.reserve(size_t(std::min<qint64>(Bytes / 256, 1 << 24)));
}

TDiffSide::TLine TDiffSide::AddLine(QByteArrayView Line)
{
  if (Line.trimmed().isEmpty()) return TLine::Blank;
  QJsonParseError error;
  // The document is parsed straight from the caller's bytes. The record keeps only offsets to
  // copies in the arena, so the caller may reuse its buffer after the return.
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(Line.data(), Line.size()), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return TLine::NotRecord;
  const QJsonObject object = doc.object();
  const auto relpath = object.constFind(QLatin1StringView("relpath"));
  if (relpath == object.constEnd()) return TLine::NoRelpath;
  if (!relpath->isString()) return TLine::NotRecord;
  TRecord record;
  QByteArray literal;
  AppendJsonString(literal, relpath->toString());
  record.RelPath = Keep(literal);
  for (int f = 0; f < DiffFieldCount; ++f) {
    const auto value = object.constFind(QLatin1StringView(FieldNames[f]));
    // A missing key leaves the span absent, which CompareSides does not count as a difference; an
    // explicit null is kept as text and is compared.
    if (value == object.constEnd()) continue;
    const QByteArray json = ScalarJson(*value);
    // An array or object as a value rejects the whole line. Texts kept so far remain in the arena,
    // but no record points to them.
    if (json.isNull()) return TLine::NotRecord;
    record.Fields[size_t(f)] = Keep(json);
  }
  FRecords.push_back(record);
  return TLine::Record;
}

QByteArrayView TDiffSide::Text(TSpan Span) const
{
  if (!Span.Present()) return QByteArrayView();
  return QByteArrayView(FArena).sliced(Span.At, Span.Length);
}

QString TDiffSide::RelPath(qsizetype I) const
{
  return StringOf(Text(Record(I).RelPath));
}

void LoadDiffFile(const QString& Path, TDiffSide& Side)
{
  const QByteArray shown = EscapedPathBytes(Path);
  auto fail = [&](const QByteArray& Why) {
    const QByteArray text = shown + ": " + Why;
    throw TDiffInputError{platform::DecodeName(std::string_view(text.constData(), size_t(text.size())))};
  };
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) fail(file.errorString().toUtf8());
  Side.Reserve(file.size());
  qint64 number = 0;
  auto take = [&](QByteArrayView Line) {
    // Blank lines count too, so the number in a message is the line's place in the file.
    ++number;
    if (Line.endsWith('\r')) Line.chop(1);
    switch (Side.AddLine(Line)) {
      case TDiffSide::TLine::Record:
      case TDiffSide::TLine::Blank: break;
      case TDiffSide::TLine::NotRecord: fail("line " + QByteArray::number(number) + " is not a record"); break;
      case TDiffSide::TLine::NoRelpath:
        fail("line " + QByteArray::number(number) +
             " has no relpath (written by an earlier version: scan the folder again)");
        break;
    }
  };
  // Read in large blocks; a line is taken once its end is in.
  constexpr qint64 Block = 1 << 22;
  QByteArray pending;
  for (;;) {
    const qsizetype kept = pending.size();
    // The new block goes behind the unfinished line of the round before, and the buffer is then
    // cut to the bytes really read. A line longer than a block simply grows the buffer over
    // several rounds.
    pending.resize(kept + Block);
    const qint64 n = file.read(pending.data() + kept, Block);
    if (n < 0) fail(file.errorString().toUtf8());
    pending.resize(kept + qsizetype(n));
    if (n == 0) break;
    qsizetype start = 0;
    for (qsizetype nl; (nl = pending.indexOf('\n', start)) >= 0; start = nl + 1)
      take(QByteArrayView(pending).sliced(start, nl - start));
    pending.remove(0, start);
  }
  // At the end of the file pending holds only a last line without its '\n', which still counts as
  // a line.
  if (!pending.isEmpty()) take(pending);
}

std::unique_ptr<QIODevice> DiffSideDevice(TDiffSide& Side)
{
  return std::make_unique<TSideDevice>(Side);
}

// ---------------------------------------------------------------- comparing

std::vector<TChange> CompareSides(const TDiffSide& Old, const TDiffSide& New)
{
  auto relpath = [](const TDiffSide& S, qsizetype I) { return S.Text(S.Record(I).RelPath); };
  // The keys are views into the arena of Old, so no relpath is copied; they hold as long as Old
  // gets no further lines.
  QHash<QByteArrayView, qsizetype> oldIndex;
  oldIndex.reserve(Old.Size());
  for (qsizetype i = 0; i < Old.Size(); ++i) oldIndex.insert(relpath(Old, i), i);  // the last one wins

  auto fillFields = [&](TChange& C) {
    const TDiffSide::TRecord& o = Old.Record(C.Old);
    const TDiffSide::TRecord& n = New.Record(C.New);
    for (int f = 0; f < DiffFieldCount; ++f) {
      const auto a = o.Fields[size_t(f)], b = n.Fields[size_t(f)];
      // The texts can be compared as bytes because AddLine wrote both in the same form. A key that
      // only one side has is skipped, so comparing with a scan that has no hashes does not mark
      // its files as changed.
      if (a.Present() && b.Present() && Old.Text(a) != New.Text(b)) C.Fields.push_back(TDiffField(f));
    }
    for (TDiffField v : {TDiffField::FileVersion, TDiffField::ProductVersion}) {
      if (!HasField(C, v)) continue;
      // New is the first argument, so a positive result means up. When file_version goes from
      // "2.0" to "2.1" the result is 1 and product_version is not looked at; it decides only when
      // file_version is unchanged or gives 0.
      C.Version = CompareVersions(New.Text(n.Fields[size_t(v)]), Old.Text(o.Fields[size_t(v)]));
      if (C.Version != 0) break;
    }
  };

  std::vector<TChange> changes;
  std::vector<bool> oldMatched(size_t(Old.Size()), false);
  std::vector<qsizetype> added;
  // Index into changes of each new record's change, or -1.
  for (qsizetype i = 0; i < New.Size(); ++i) {
    const auto found = oldIndex.constFind(relpath(New, i));
    // An old record can be matched once. A second new record with the same relpath goes to the
    // added list and may still become a move.
    if (found == oldIndex.constEnd() || oldMatched[size_t(*found)]) {
      added.push_back(i);
      continue;
    }
    oldMatched[size_t(*found)] = true;
    TChange c;
    c.Kind = TChange::Changed;
    c.Old = *found;
    c.New = i;
    fillFields(c);
    // A pair without differing fields yields no change, but the old record stays marked as matched
    // and so is not reported as removed.
    if (!c.Fields.empty()) changes.push_back(std::move(c));
  }
  std::vector<qsizetype> removed;
  for (qsizetype i = 0; i < Old.Size(); ++i)
    if (!oldMatched[size_t(i)]) removed.push_back(i);

  // Moves among the unmatched: first relpaths that differ only in case, then same bytes.
  std::vector<bool> removedTaken(removed.size(), false);
  std::vector<qsizetype> stillAdded;
  if (!added.empty() && !removed.empty()) {
    QHash<QString, std::deque<size_t>> byFolded;
    QHash<QByteArrayView, std::deque<size_t>> byHash;
    // The queues hold positions in removed, not indexes on the old side, to fit removedTaken.
    // Filling them in ascending order lets the earliest old record be taken first.
    for (size_t r = 0; r < removed.size(); ++r) {
      byFolded[Old.RelPath(removed[r]).toCaseFolded()].push_back(r);
      const auto sha = Old.Record(removed[r]).Fields[size_t(TDiffField::Sha256)];
      // A null hash is not a string and is left out, so records without a hash do not pair up with
      // each other.
      if (sha.Present() && Old.Text(sha).startsWith('"')) byHash[Old.Text(sha)].push_back(r);
    }
    auto take = [&](std::deque<size_t>& Queue) -> qsizetype {
      while (!Queue.empty()) {
        const size_t r = Queue.front();
        Queue.pop_front();
        // A removed record can sit in a case queue and a hash queue at once, so an entry already
        // taken through the other one has to be skipped.
        if (!removedTaken[r]) {
          removedTaken[r] = true;
          return qsizetype(r);
        }
      }
      return -1;
    };
    std::vector<TChange> moves;
    // Added records choose in the new side's order, case first and hash second. Old "Lib.dll" and
    // new "lib.dll" become a case-only move even when the hash differs; old "a/x.dll" and new
    // "b/x.dll" need the same sha256.
    for (qsizetype n : added) {
      qsizetype r = -1;
      bool caseOnly = false;
      const auto folded = byFolded.find(New.RelPath(n).toCaseFolded());
      if (folded != byFolded.end()) {
        r = take(*folded);
        caseOnly = r >= 0;
      }
      if (r < 0) {
        const auto sha = New.Record(n).Fields[size_t(TDiffField::Sha256)];
        const auto same = sha.Present() ? byHash.find(New.Text(sha)) : byHash.end();
        if (same != byHash.end()) r = take(*same);
      }
      if (r < 0) {
        stillAdded.push_back(n);
        continue;
      }
      TChange c;
      c.Kind = TChange::Moved;
      c.Old = removed[size_t(r)];
      c.New = n;
      c.CaseOnly = caseOnly;
      fillFields(c);
      changes.push_back(std::move(c));
    }
  } else {
    stillAdded = added;
  }
  for (qsizetype n : stillAdded) {
    TChange c;
    c.Kind = TChange::Added;
    c.New = n;
    changes.push_back(std::move(c));
  }
  // So far each change has an index on the new side, which is what the sort goes by. Removed
  // records have New = -1 and would land in front, so they are appended only after it.
  std::stable_sort(changes.begin(), changes.end(), [](const TChange& A, const TChange& B) { return A.New < B.New; });
  for (size_t r = 0; r < removed.size(); ++r) {
    if (removedTaken[r]) continue;
    TChange c;
    c.Kind = TChange::Removed;
    c.Old = removed[r];
    changes.push_back(std::move(c));
  }
  return changes;
}

QStringList FailNames(const TChange& Change)
{
  QStringList names;
  switch (Change.Kind) {
    case TChange::Added: return {QStringLiteral("added")};
    case TChange::Removed: return {QStringLiteral("removed")};
    case TChange::Moved: names << QStringLiteral("moved"); break;
    case TChange::Changed: break;
  }
  for (TDiffField f : {TDiffField::Kind, TDiffField::Machine, TDiffField::Subsystem, TDiffField::Dotnet})
    if (HasField(Change, f)) names << QLatin1StringView(DiffFieldName(f));
  // Two fields share this name, so one test covers both and the name is added once.
  if (HasField(Change, TDiffField::Signature) || HasField(Change, TDiffField::Signer))
    names << QStringLiteral("signature");
  // A changed record that differs only in size or in a rising version gets no name at all, so the
  // list can be empty.
  if (Change.Version < 0) names << QStringLiteral("version-down");
  if (HasField(Change, TDiffField::Sha256)) names << QStringLiteral("hash");
  return names;
}

// ---------------------------------------------------------------- writing

namespace {

// The path a change is known by: the new side's, the old side's for removed.
QByteArray ShownPath(const TChange& C, const TDiffSide& Old, const TDiffSide& New)
{
  return C.New >= 0 ? EscapedPathBytes(New.RelPath(C.New)) : EscapedPathBytes(Old.RelPath(C.Old));
}

// Reads both records, so the change must have an old and a new index. A rise from "1.9" to "1.10"
// gives "file_version 1.9 -> 1.10 (up)". The direction is worked out for this field alone and can
// differ from C.Version, which may come from the other version field.
QByteArray FieldLine(const TChange& C, TDiffField F, const TDiffSide& Old, const TDiffSide& New)
{
  const QByteArray a = ReadableValue(Old.Text(Old.Record(C.Old).Fields[size_t(F)]));
  const QByteArray b = ReadableValue(New.Text(New.Record(C.New).Fields[size_t(F)]));
  QByteArray line = QByteArray(DiffFieldName(F)) + ' ' + a + " -> " + b;
  const bool version = F == TDiffField::FileVersion || F == TDiffField::ProductVersion;
  if (version) {
    const int dir = CompareVersions(New.Text(New.Record(C.New).Fields[size_t(F)]),
                                    Old.Text(Old.Record(C.Old).Fields[size_t(F)]));
    if (dir != 0) line += dir > 0 ? " (up)" : " (down)";
  }
  return line;
}

void WriteJson(const std::vector<TChange>& Changes, const TDiffSide& Old, const TDiffSide& New, QIODevice& Device)
{
  QByteArray buffer;
  for (const TChange& c : Changes) {
    buffer += "{\"change\":\"";
    buffer += ChangeName(c.Kind);
    buffer += "\",\"relpath\":";
    // The kept text is already a quoted and escaped JSON literal, so it goes in as it stands;
    // quotes added here would break the output.
    buffer += c.New >= 0 ? New.Text(New.Record(c.New).RelPath) : Old.Text(Old.Record(c.Old).RelPath);
    if (c.Kind == TChange::Moved) {
      buffer += ",\"old_relpath\":";
      buffer += Old.Text(Old.Record(c.Old).RelPath);
      if (c.CaseOnly) buffer += ",\"case_only\":true";
    }
    if (!c.Fields.empty()) {
      buffer += ",\"fields\":{";
      bool first = true;
      for (TDiffField f : c.Fields) {
        if (!first) buffer += ',';
        first = false;
        buffer += '"';
        buffer += DiffFieldName(f);
        buffer += "\":[";
        // Both spans are present, because CompareSides lists a field only when both records have
        // it, so neither half of the pair is blank.
        buffer += Old.Text(Old.Record(c.Old).Fields[size_t(f)]);
        buffer += ',';
        buffer += New.Text(New.Record(c.New).Fields[size_t(f)]);
        buffer += ']';
      }
      buffer += '}';
    }
    if (c.Version != 0) buffer += c.Version > 0 ? ",\"version\":\"up\"" : ",\"version\":\"down\"";
    buffer += "}\n";
    if (buffer.size() >= (1 << 16)) {
      WriteAll(Device, buffer.constData(), buffer.size());
      buffer.clear();
    }
  }
  WriteAll(Device, buffer.constData(), buffer.size());
}

void WriteText(const std::vector<TChange>& Changes, const TDiffSide& Old, const TDiffSide& New, QIODevice& Device)
{
  QByteArray out;
  if (Changes.empty()) out += "No changes.\n";
  for (TChange::TKind kind : {TChange::Added, TChange::Removed, TChange::Moved, TChange::Changed}) {
    const qsizetype count = std::count_if(Changes.begin(), Changes.end(), [kind](const TChange& C) { return C.Kind == kind; });
    if (count == 0) continue;
    QByteArray title = ChangeName(kind);
    // This works because the names ChangeName returns for these kinds start with a lower-case
    // ASCII letter.
    title[0] = char(title[0] - 'a' + 'A');
    out += title + " (" + QByteArray::number(count) + ")\n";
    for (const TChange& c : Changes) {
      if (c.Kind != kind) continue;
      out += "  " + ShownPath(c, Old, New);
      if (kind == TChange::Moved)
        out += " (was " + EscapedPathBytes(Old.RelPath(c.Old)) + (c.CaseOnly ? ", case only)" : ")");
      out += '\n';
      // The list is empty for added and removed records, which lack one of the two indexes
      // FieldLine needs.
      for (TDiffField f : c.Fields) out += "    " + FieldLine(c, f, Old, New) + '\n';
    }
    if (out.size() >= (1 << 16)) {
      WriteAll(Device, out.constData(), out.size());
      out.clear();
    }
  }
  WriteAll(Device, out.constData(), out.size());
}

void WriteHtml(const std::vector<TChange>& Changes, const TDiffSide& Old, const TDiffSide& New, const QString& Title,
               QIODevice& Device)
{
  QByteArray out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                   HtmlEscaped(Title.toUtf8()) +
                   "</title>\n<style>table{border-collapse:collapse}th,td{border:1px solid #999;padding:2px 6px;"
                   "text-align:left}td.changed{background:#ffe08a;font-weight:bold}</style></head>\n<body>\n<table>\n"
                   "<tr><th>change</th><th>relpath</th><th>old_relpath</th>";
  for (int f = 0; f < DiffFieldCount; ++f) out += "<th>" + QByteArray(FieldNames[f]) + "</th>";
  out += "</tr>\n";
  for (const TChange& c : Changes) {
    out += "<tr><td>" + QByteArray(ChangeName(c.Kind)) + (c.CaseOnly ? " (case only)" : "") + "</td><td>" +
           HtmlEscaped(ShownPath(c, Old, New)) + "</td><td>" +
           (c.Kind == TChange::Moved ? HtmlEscaped(EscapedPathBytes(Old.RelPath(c.Old))) : QByteArray()) + "</td>";
    for (int f = 0; f < DiffFieldCount; ++f) {
      const TDiffField field = TDiffField(f);
      if (HasField(c, field)) {
        QByteArray line = FieldLine(c, field, Old, New);
        // Cuts the name and the one space after it, so "size 10 -> 12" becomes "10 -> 12"; it
        // depends on how FieldLine begins its text.
        line.remove(0, qstrlen(FieldNames[f]) + 1);
        out += "<td class=\"changed\">" + HtmlEscaped(line) + "</td>";
        continue;
      }
      // An unchanged cell shows the new side's value, or the old side's for a removed record. An
      // absent key leaves the cell empty, while a null shows as "none".
      const TDiffSide& side = c.New >= 0 ? New : Old;
      const auto span = side.Record(c.New >= 0 ? c.New : c.Old).Fields[size_t(f)];
      out += "<td>" + (span.Present() ? HtmlEscaped(ReadableValue(side.Text(span))) : QByteArray()) + "</td>";
    }
    out += "</tr>\n";
    if (out.size() >= (1 << 16)) {
      WriteAll(Device, out.constData(), out.size());
      out.clear();
    }
  }
  out += "</table>\n</body></html>\n";
  WriteAll(Device, out.constData(), out.size());
}

}  // namespace

void WriteChanges(const std::vector<TChange>& Changes, const TDiffSide& Old, const TDiffSide& New, TDiffForm Form,
                  const QString& Title, QIODevice& Device)
{
  switch (Form) {
    case TDiffForm::Json: WriteJson(Changes, Old, New, Device); break;
    case TDiffForm::Text: WriteText(Changes, Old, New, Device); break;
    case TDiffForm::Html: WriteHtml(Changes, Old, New, Title, Device); break;
  }
}

QByteArray FailLine(const TChange& Change, const QString& Name, const TDiffSide& Old, const TDiffSide& New)
{
  QByteArray line = ShownPath(Change, Old, New) + ": ";
  // Added and removed have to leave here, as they have one record only and FieldLine reads both.
  if (Name == u"added" || Name == u"removed") return line + Name.toUtf8();
  if (Name == u"moved")
    return line + "moved from " + EscapedPathBytes(Old.RelPath(Change.Old)) + (Change.CaseOnly ? " (case only)" : "");
  // Name is expected to be one that FailNames gave for this change. Two names stand for two fields
  // each: "signature" shows the signature field before the signer, and "version-down" shows
  // file_version when that itself falls, otherwise product_version, as when file_version did not
  // change.
  TDiffField field = TDiffField::Kind;
  if (Name == u"signature")
    field = HasField(Change, TDiffField::Signature) ? TDiffField::Signature : TDiffField::Signer;
  else if (Name == u"version-down")
    field = HasField(Change, TDiffField::FileVersion) && Change.Version < 0 &&
                    CompareVersions(New.Text(New.Record(Change.New).Fields[size_t(TDiffField::FileVersion)]),
                                    Old.Text(Old.Record(Change.Old).Fields[size_t(TDiffField::FileVersion)])) < 0
                ? TDiffField::FileVersion
                : TDiffField::ProductVersion;
  else if (Name == u"hash")
    field = TDiffField::Sha256;
  else
    for (int f = 0; f < DiffFieldCount; ++f)
      if (Name == QLatin1StringView(FieldNames[f])) field = TDiffField(f);
  return line + FieldLine(Change, field, Old, New);
}
