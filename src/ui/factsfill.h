#pragma once
// Reads the versions and hashes of listed records for the version and hash
// columns while one of them is shown: a chunked fill (ui/chunkedfill.h).
// Only the facts the shown columns need are read; a hash reads the whole
// file. A member of an archive has its hash read from its bytes in the
// archive; its versions stay unknown.

#include "modulefacts/modulefacts.h"
#include "ui/chunkedfill.h"

#include <QString>

class TFactsFill : public TChunkedFill<TFactsFill> {
public:
  static constexpr size_t Chunk = 32;

  explicit TFactsFill(TResultsModel* Model, QObject* parent = nullptr);

  // Reads Wanted (TModuleFactsWanted) for every record that lacks them; a
  // running fill takes the new Wanted from its next chunk on. 0 stops.
  void Start(unsigned Wanted);
  // Stops after the chunk in flight, whose facts are not handed over.
  void Stop();

private:
  friend class TChunkedFill<TFactsFill>;
  struct TItem {
    qsizetype Row;
    TRecordKey Key;
    QString DiskPath;  // the file, or the archive holding the member
    QString Kind;
    unsigned Wanted;
    TModuleFacts Facts;
  };
  struct TContext {};
  void Pick(qsizetype Row, const TMyRecord& Record, std::vector<TItem>& Items);
  TContext Context() const { return {}; }
  static void Read(TItem& Item, const TContext& Context, const std::atomic<bool>& Closing);
  void HandOver(std::vector<TItem>& Items);

  unsigned FWanted = 0;
};
