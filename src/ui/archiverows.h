#pragma once
// The rows of archive members for the window's scan (View > Look Inside
// Archives): each member of an archive the walk finds whose name passes the
// filter becomes a complete record on the scan thread, named
// "archive!/member", with its own kind, date, size and, when the scan reads
// them, details and signature. The walk lets archives through whatever the
// filter; their own rows are listed only when their names pass it.

#include "archive/archivescan.h"
#include "scan/filesearcher.h"
#include "scan/filtermask.h"

#include <QStringList>

#include <mutex>

class TArchiveRows : public TRecordExpander {
public:
  // Inputs: the scan's inputs, its filter as typed (before WithArchiveNameMasks).
  explicit TArchiveRows(const TScanInputs& Inputs);

  bool Lists(const TMyRecord& Record) override;
  void Expand(const QString& Path, const TPush& Push, const std::function<bool()>& Stop) override;

  // The archives not read or cut short so far, one line each: "path: archive
  // not read (reason)" or "path: archive cut short (reason)". Any thread.
  QStringList Problems() const;

private:
  class TVisitor;
  bool Passes(const QString& Name);

  TFileFilter FFilter;
  TArchiveOptions FOptions;
  const TFormatSettings FFormat;
  const bool FCalculateSize;
  const bool FReadSignatures;
  const std::shared_ptr<const TTrustAnchors> FTrust;
  mutable std::mutex FLock;
  QStringList FProblems;
};
