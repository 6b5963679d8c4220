#pragma once
// The reading side of one thread of a walk: opens a route's folder, reads
// its listing and, for each file that passes the filter, the file's record
// and facts from one open relative to the folder. Each thread that reads has
// its own (a compiled filter is not shared).

#include "platform/safeopen.h"
#include "scan/filtermask.h"
#include "scan/turnclock.h"
#include "scan/walkjob.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

// What every reader of one walk shares.
struct TListingSetup {
  const TScanInputs& Inputs;
  bool Threaded;                    // helpers may read: the walk-order keys are kept
  const std::atomic<bool>& Stop;    // the walk is ending
  const std::atomic<bool>& Cancel;  // STOP of this scan
};

class TListingReader {
public:
  explicit TListingReader(const TListingSetup& Setup);

  // Opens the job's folder: by path for the top, else relative to its parent.
  void Open(TJob& J);
  // Reads up to MaxEntries kept entries of an opened job's listing into Out,
  // the subfolders met into Children too. What is thrown while reading
  // becomes an Error entry that ends the listing.
  void Read(TJob& J, size_t MaxEntries, std::vector<TEntry>& Out, std::vector<TJobPtr>& Children);

  // The walk is ending or STOP was seen.
  bool Halted() const;
  // What this thread slept and fetched from the device (the paced walk's measure).
  TThreadWaits& Waits() { return FWaits; }

private:
  void ReadListing(TJob& J, size_t MaxEntries, std::vector<TEntry>& Out, std::vector<TJobPtr>& Children);
  void ReadFile(const TJob& J, const QString& FileName, bool IsRegular, int DirFd, const char* Name, TEntry& E);
  QString SharedExtension(const QString& Extension);

  const TListingSetup FSetup;
  const bool FCollect;
  TFileFilter FFilter;
  std::optional<TFileFilter> FModuleFactsFilter;  // Inputs.ModuleFactsFilterText, when given
  // The distinct extension texts met so far. Records share them (QString is
  // implicitly shared), so a million records hold a few dozen copies.
  QHash<QString, QString> FExtensions;
  static constexpr qsizetype MaxSharedExtensions = 4096;
  TThreadWaits FWaits;
  platform::TDescriptorFolder FFds;
};
