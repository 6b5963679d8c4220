#include "app/scancli/scanpolicy.h"

#include "app/scancli/scanoutput.h"

#include <iterator>
#include <utility>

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

void ApplyFilters(const TScanCliOptions& Options, TScanResult& Result)
{
  if (Options.Kinds.isEmpty() && Options.Machines.isEmpty()) return;
  const bool haveFacts = !Result.Facts.empty();
  size_t kept = 0;
  for (size_t i = 0; i < Result.Records.size(); ++i) {
    const TMyRecord& r = Result.Records[i];
    if (!Options.Kinds.isEmpty() && !Options.Kinds.contains(RecordKind(r))) continue;
    if (!Options.Machines.isEmpty() && !Options.Machines.contains(RecordMachine(r, Result.DetailsAt(i)))) continue;
    if (kept != i) {
      Result.Records[kept] = std::move(Result.Records[i]);
      if (haveFacts) Result.Facts[kept] = Result.Facts[i];
    }
    ++kept;
  }
  Result.Records.resize(kept);
  if (haveFacts) Result.Facts.resize(kept);
}

TPolicyReport CheckExpectations(const TScanCliOptions& Options, const TScanResult& Result)
{
  TPolicyReport report;
  if (Options.Expect.empty()) return report;

  static const char* const order[] = {"DOS",   "EXE16", "EXE32", "EXE64", "DLL16",
                                      "DLL32", "DLL64", "VXD",   "ROM",   "none"};
  qsizetype counts[std::size(order)] = {};
  for (size_t i = 0; i < Result.Records.size(); ++i) {
    const TMyRecord& r = Result.Records[i];
    const QString kind = RecordKind(r);
    for (size_t k = 0; k < std::size(order); ++k)
      if (kind == QLatin1StringView(order[k])) ++counts[k];

    bool broken = false;
    for (const TExpectRule& rule : Options.Expect) {
      QString value;
      if (rule.What == TExpectRule::Kind) {
        if (r.FBits.isEmpty()) continue;  // files of the empty kind never break a kind rule
        value = kind;
      } else {
        if (!IsPeKind(r)) continue;  // machine rules are about PE images
        value = RecordMachine(r, Result.DetailsAt(i));
      }
      if (rule.Allowed.contains(value)) continue;
      broken = true;
      QByteArray line = EscapedPathBytes(r.FFullName);
      line += rule.What == TExpectRule::Kind ? ": kind " : ": machine ";
      line += value.toUtf8() + ", expected " + rule.Allowed.join(u'|').toUtf8();
      report.Violations << line;
    }
    report.BrokenFiles += broken;
  }

  QByteArray seen;
  for (size_t k = 0; k < std::size(order); ++k) {
    if (!counts[k]) continue;
    if (!seen.isEmpty()) seen += ", ";
    seen += QByteArray(order[k]) + ' ' + QByteArray::number(counts[k]);
  }
  report.Summary = QByteArray::number(qint64(Result.Records.size())) + " files" +
                   (seen.isEmpty() ? QByteArray() : " (" + seen + ")") + ", " +
                   QByteArray::number(report.BrokenFiles) + " breaking the rules";
  return report;
}
