#pragma once
// Reads the PE details of records listed by a scan that did not read them,
// for when a details column is shown afterwards: a chunked fill
// (ui/chunkedfill.h). A member of an archive has its details read from its
// bytes in the archive.

#include "classify/pedetails.h"
#include "ui/chunkedfill.h"

#include <QString>

class TDetailsFill : public TChunkedFill<TDetailsFill> {
public:
  static constexpr size_t Chunk = 128;

  explicit TDetailsFill(TResultsModel* Model, QObject* parent = nullptr);

  // Reads the details of every record whose details were not read. Nothing
  // more when a fill runs already.
  void Start();
  // Stops after the chunk in flight, whose details are not handed over.
  void Stop();

private:
  friend class TChunkedFill<TDetailsFill>;
  struct TItem {
    qsizetype Row;
    TRecordKey Key;
    QString DiskPath;  // the file, or the archive holding the member
    TPeDetails Details;
  };
  struct TContext {};
  void Pick(qsizetype Row, const TMyRecord& Record, std::vector<TItem>& Items);
  TContext Context() const { return {}; }
  static void Read(TItem& Item, const TContext& Context, const std::atomic<bool>& Closing);
  void HandOver(std::vector<TItem>& Items);
};
