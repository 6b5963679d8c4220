#pragma once
// The result record, the result store and its operations, and the scan's
// stopwatch. The texts a record holds come from formatsettings.h (numbers)
// and datetext.h (dates).

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <vector>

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
  QString FFullName;    // folder + "/" + FName; the record's identity
};

// The details id fills the padding after FImageIndex.
static_assert(sizeof(TMyRecord) == 5 * sizeof(QString) + 2 * sizeof(qint64));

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
