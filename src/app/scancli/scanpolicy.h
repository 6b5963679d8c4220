#pragma once
// The record filters (--kind, --machine) and the policy check (--expect).

#include "app/scancli/scanoptions.h"

#include <QByteArray>
#include <QList>

#include <array>

// Whether a record passes --kind and --machine (Details: its PE details, or null).
bool PassesFilters(const TScanCliOptions& Options, const TMyRecord& Record, const TPeDetails* Details);

// Checks the records against every --expect rule, one record at a time, and
// counts what it has seen for the summary.
class TPolicyCheck {
public:
  explicit TPolicyCheck(const TScanCliOptions& Options) : FOptions(Options) {}

  // The rules Record breaks: "path: kind EXE32, expected DLL64|EXE64", one line per broken rule.
  QList<QByteArray> Check(const TMyRecord& Record, const TRecordFacts* Facts);

  qsizetype BrokenFiles() const { return FBrokenFiles; }
  // Counts of the kinds seen and of the files that broke a rule.
  QByteArray Summary() const;

private:
  static constexpr size_t KindCount = 10;
  const TScanCliOptions& FOptions;
  std::array<qsizetype, KindCount> FCounts{};
  qsizetype FFiles = 0;
  qsizetype FBrokenFiles = 0;
};

// The value a record has for a kind rule or filter ("EXE64", ..., "none").
QString RecordKind(const TMyRecord& Record);
// The value for a machine rule or filter: the machine name of a PE image, "none"
// for a PE image without readable details and for every other file.
QString RecordMachine(const TMyRecord& Record, const TPeDetails* Details);
// The value for a signature rule: the status text, "none" when not read.
QString RecordSignature(const TRecordFacts* Facts);
// Whether the record is a PE image (EXE32, DLL32, EXE64, DLL64 or ROM).
bool IsPeKind(const TMyRecord& Record);
