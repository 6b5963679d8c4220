#pragma once
// Writing the records of dravinel-scan in the chosen form.

#include "app/scancli/scanpolicy.h"
#include "common/formatsettings.h"
#include "modulefacts/modulefacts.h"

#include <QByteArray>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;

// The walk's prefix of the records under Folder: Folder with a final "/".
QString FolderPrefix(const QString& Folder);
// FullName relative to the folder whose prefix is Prefix (FullName itself
// when it does not lie under it).
QString RelativePath(const QString& FullName, const QString& Prefix);
// Where the record of an archive member lies: the archive on disk and the
// member's names from the outermost archive inward.
struct TMemberOf {
  QString Archive;
  QStringList Names;
};

// The bytes of a path (original bytes for names that are not UTF-8) with a
// backslash, TAB, CR and LF written as \\, \t, \r and \n.
QByteArray EscapedPathBytes(QStringView Path);

// Appends Text as a JSON string literal. A character U+DC80..U+DCFF, which
// stands for a byte of a name that is not valid UTF-8, is written as the
// escape \udcXX; every other character as UTF-8 or the usual JSON escapes.
void AppendJsonString(QByteArray& Out, QStringView Text);

// The local time of Seconds since the epoch as ISO 8601 with its offset from
// UTC ("2024-05-01T13:45:10+02:00"); empty when the time cannot be expressed.
QByteArray IsoLocalTime(std::int64_t Seconds);

// Writes the records of a scan in Options.Form, as they come. The tsv, json,
// txt, csv and html forms write each record to the device when it is added and
// keep none; the workbook forms (xls, xlsx) keep the records, and the details
// only when a details column is written, and write Options.OutputFile on
// Finish: a workbook's tables before its cells cover every row. Every method
// throws EError when writing fails.
class TScanWriter {
public:
  // Whether the form writes as records come (to a device), or only on Finish.
  static bool Streams(TScanForm Form);
  // Format: the locale of the CSV separator and of the numbers in failure
  // texts. Device: where a form that streams writes; unused by the others.
  static std::unique_ptr<TScanWriter> Make(const TScanCliOptions& Options, const QString& Title,
                                           const TFormatSettings& Format, QIODevice* Device);
  virtual ~TScanWriter() = default;

  // Facts: the record's facts when the scan collects them, else null; Module:
  // its versions and hashes when they were read, else null. Member: where it
  // lies when the record is an archive member (its FFullName is then the
  // "archive!/member" text), else null.
  virtual void Add(const TMyRecord& Record, const TRecordFacts* Facts, const TModuleFacts* Module,
                   const TMemberOf* Member = nullptr) = 0;
  virtual void Finish() = 0;
};

// Runs Write on FileName, replaced as export/filereplace.h tells, or on
// standard output when FileName is empty. Throws EError when the file cannot
// be made or writing fails (an EError thrown by Write included).
void WriteOutput(const QString& FileName, const std::function<void(QIODevice& Device)>& Write);
