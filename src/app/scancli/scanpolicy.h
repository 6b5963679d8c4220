#pragma once
// The record filters (--kind, --machine) and the policy check (--expect).

#include "app/scancli/scanoptions.h"

#include <QByteArray>
#include <QList>

// The records of one scan and, when the scan collected them, their facts
// (one per record, same order; empty otherwise).
struct TScanResult {
  TFileRecords Records;
  std::vector<TRecordFacts> Facts;

  const TPeDetails* DetailsAt(size_t Index) const { return Index < Facts.size() ? &Facts[Index].Details : nullptr; }
};

// Keeps only the records that pass --kind and --machine, in their order.
void ApplyFilters(const TScanCliOptions& Options, TScanResult& Result);

struct TPolicyReport {
  QList<QByteArray> Violations;  // "path: kind EXE32, expected DLL64|EXE64", one per broken rule
  qsizetype BrokenFiles = 0;
  QByteArray Summary;            // counts of the kinds seen and of the files that broke a rule
};

// Checks every record against every --expect rule.
TPolicyReport CheckExpectations(const TScanCliOptions& Options, const TScanResult& Result);

// The value a record has for a kind rule or filter ("EXE64", ..., "none").
QString RecordKind(const TMyRecord& Record);
// The value for a machine rule or filter: the machine name of a PE image, "none"
// for a PE image without readable details and for every other file.
QString RecordMachine(const TMyRecord& Record, const TPeDetails* Details);
// Whether the record is a PE image (EXE32, DLL32, EXE64, DLL64 or ROM).
bool IsPeKind(const TMyRecord& Record);
