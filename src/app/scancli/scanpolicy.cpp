/*
 * Works out the kind, machine and signature values of a record and tests them against the filters
 * and the --expect rules. Filters and rules take kind and machine from the same functions, so a
 * value means the same in both, with "none" for what is not known. TPolicyCheck::Check adds to the
 * counts that Summary and BrokenFiles give, so those are complete only after the last record.
 */
#include "app/scancli/scanpolicy.h"

#include "app/scancli/scanoutput.h"

namespace {

// FCounts runs parallel to this table, which also sets the order in the summary. A kind not listed
// here is counted in FFiles alone.
const char* const KindOrder[] = {"DOS", "EXE16", "EXE32", "EXE64", "DLL16", "DLL32", "DLL64", "VXD", "ROM", "none"};

}  // namespace

QString RecordKind(const TMyRecord& Record)
{
  return Record.FBits.isEmpty() ? QStringLiteral("none") : Record.FBits;
}

bool IsPeKind(const TMyRecord& Record)
{
  const QString& k = Record.FBits;
  return k == u"EXE32" || k == u"DLL32" || k == u"EXE64" || k == u"DLL64" || k == u"ROM";
}

QString RecordMachine(const TMyRecord& Record, const TPeDetails* Details)
{
  if (!IsPeKind(Record) || !Details) return QStringLiteral("none");
  const QString m = MachineName(*Details);
  return m.isEmpty() ? QStringLiteral("none") : m;
}

QString RecordSignature(const TRecordFacts* Facts)
{
  const TSignatureStatus s = Facts ? Facts->Signature.Status : TSignatureStatus::None;
  return s == TSignatureStatus::None ? QStringLiteral("none") : SignatureStatusText(s);
}

// An empty list sets no condition; when both lists are given, the record must match both.
bool PassesFilters(const TScanCliOptions& Options, const TMyRecord& Record, const TPeDetails* Details)
{
  if (!Options.Kinds.isEmpty() && !Options.Kinds.contains(RecordKind(Record))) return false;
  if (!Options.Machines.isEmpty() && !Options.Machines.contains(RecordMachine(Record, Details))) return false;
  return true;
}

QList<QByteArray> TPolicyCheck::Check(const TMyRecord& Record, const TRecordFacts* Facts)
{
  static_assert(std::size(KindOrder) == KindCount);
  const TPeDetails* Details = Facts ? &Facts->Details : nullptr;
  QList<QByteArray> violations;
  ++FFiles;
  const QString kind = RecordKind(Record);
  for (size_t k = 0; k < KindCount; ++k)
    if (kind == QLatin1StringView(KindOrder[k])) ++FCounts[k];

  for (const TExpectRule& rule : FOptions.Expect) {
    QString value;
    if (rule.What == TExpectRule::Kind) {
      if (Record.FBits.isEmpty()) continue;  // files of the empty kind never break a kind rule
      value = kind;
    } else if (rule.What == TExpectRule::Signature) {
      if (!IsPeKind(Record)) continue;  // signature rules are about PE images
      value = RecordSignature(Facts);
    } else {
      if (!IsPeKind(Record)) continue;  // machine rules are about PE images
      value = RecordMachine(Record, Details);
    }
    if (rule.Allowed.contains(value)) continue;
    QByteArray line = EscapedPathBytes(Record.FFullName);
    line += rule.What == TExpectRule::Kind ? ": kind " : rule.What == TExpectRule::Machine ? ": machine " : ": signature ";
    line += value.toUtf8() + ", expected " + rule.Allowed.join(u'|').toUtf8();
    violations << line;
  }
  // Adds one per file, however many rules it broke.
  FBrokenFiles += !violations.isEmpty();
  return violations;
}

QByteArray TPolicyCheck::Summary() const
{
  QByteArray seen;
  for (size_t k = 0; k < KindCount; ++k) {
    if (!FCounts[k]) continue;
    if (!seen.isEmpty()) seen += ", ";
    seen += QByteArray(KindOrder[k]) + ' ' + QByteArray::number(FCounts[k]);
  }
  // Kinds that were not seen are left out, as in "3 files (EXE32 2, none 1), 1 breaking the
  // rules".
  return QByteArray::number(qint64(FFiles)) + " files" + (seen.isEmpty() ? QByteArray() : " (" + seen + ")") + ", " +
         QByteArray::number(FBrokenFiles) + " breaking the rules";
}
