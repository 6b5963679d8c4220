#pragma once
// The result record, the process-wide result store and its operations. The
// texts a record holds come from formatsettings.h (numbers) and datetext.h
// (dates).

#include <QElapsedTimer>
#include <QString>

#include <atomic>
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

using TFileRecords = std::vector<TMyRecord>;

// The result store. Touched only on the window thread: the scan thread hands
// complete records over (see filesearcher.h). While a window shows it, every
// change goes through the window's results model (TResultsModel).
extern TFileRecords FileRecords;

// Set by STOP, cleared when a scan starts, polled by the scan thread.
extern std::atomic<bool> CancelRequested;

// Monotonic stopwatch, restarted when a scan starts and never stopped.
class TStopwatch {
public:
  void Start() { FTimer.start(); }
  double ElapsedSeconds() const { return FTimer.isValid() ? double(FTimer.nsecsElapsed()) / 1e9 : 0.0; }

private:
  QElapsedTimer FTimer;
};
extern TStopwatch ScanStopwatch;

// Store operations.
void RemoveRecordAt(qsizetype Index, TFileRecords& Store = FileRecords);
void RemoveRecordsByFullName(const QString& Path, TFileRecords& Store = FileRecords);
// Removes every record whose index is flagged in Remove (indices past its end
// stay); the records that stay keep their order.
void RemoveFlaggedRecords(const std::vector<bool>& Remove, TFileRecords& Store = FileRecords);
