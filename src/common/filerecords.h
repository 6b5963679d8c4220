#pragma once
// The result record, the result store and its operations, and the scan's
// stopwatch. The texts a record holds come from formatsettings.h (numbers)
// and datetext.h (dates).

#include <QElapsedTimer>
#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Where a row found inside an archive lies: the member's name in each
// archive, from the one on disk inward. Shared by the copies of its record.
struct TMemberNames : QSharedData {
  explicit TMemberNames(QStringList N) : Names(std::move(N)) {}
  QStringList Names;
};
using TMemberRef = QExplicitlySharedDataPointer<const TMemberNames>;

struct TMyRecord {
  QString FName;        // name as listed, without folder
  QString FDate;        // FileDateText of the file
  QString FBits;        // ExeKindText: "DOS", "EXE32", ... or empty
  QString FExtension;   // ExtensionText of FFullName
  qint64 FSize = -1;    // bytes; -1 when not requested or not readable
  int FImageIndex = -1; // row-icon index; -1 until the list fetched it
  // The PE details the scan read for this file, as an entry of the details
  // table of whoever keeps the store (the list's model); 0 when none were read.
  // Beside FImageIndex it takes no room the record did not have already.
  std::uint32_t FDetails = 0;
  QString FFullName;    // folder + "/" + FName; with FMember, the record's identity
  // Null for a file on disk. For a member of an archive: its names, and
  // FFullName is the archive's path and those names, "!/" before each
  // ("tools.zip!/bin/x.dll"); FName is the last name's last part.
  TMemberRef FMember;
};

// The details id fills the padding after FImageIndex; a file's record pays
// one null pointer for the members of archives.
static_assert(sizeof(TMyRecord) == 5 * sizeof(QString) + 2 * sizeof(qint64) + sizeof(void*));

// Whether Record is a member of an archive rather than a file on disk.
inline bool IsMemberRecord(const TMyRecord& Record) { return bool(Record.FMember); }
// The member names of Record, from the archive on disk inward; empty for a file.
QStringList MemberNamesOf(const TMyRecord& Record);
// The path on disk Record stands for: the file itself, or for a member the
// archive on disk that holds it.
QString DiskPathOf(const TMyRecord& Record);

// The identity of a record: its full name and, for a member, its names (a
// file on disk may bear a name that looks like a member's).
struct TRecordKey {
  QString Path;
  QStringList Member;
  friend bool operator==(const TRecordKey& A, const TRecordKey& B) { return A.Path == B.Path && A.Member == B.Member; }
};
TRecordKey RecordKeyOf(const TMyRecord& Record);
size_t qHash(const TRecordKey& Key, size_t Seed = 0) noexcept;

// A result store. The window's (its context's FileRecords) is touched only on
// the window thread: the scan thread hands complete records over (see
// filesearcher.h). While a window shows it, every change goes through the
// window's results model (TResultsModel).
using TFileRecords = std::vector<TMyRecord>;

// Monotonic stopwatch, restarted when a scan starts and never stopped.
class TStopwatch {
public:
  void Start() { FTimer.start(); }
  double ElapsedSeconds() const { return FTimer.isValid() ? double(FTimer.nsecsElapsed()) / 1e9 : 0.0; }

private:
  QElapsedTimer FTimer;
};

// Store operations.
void RemoveRecordAt(qsizetype Index, TFileRecords& Store);
void RemoveRecordsByFullName(const QString& Path, TFileRecords& Store);
// Removes every record whose index is flagged in Remove (indices past its end
// stay); the records that stay keep their order.
void RemoveFlaggedRecords(const std::vector<bool>& Remove, TFileRecords& Store);
