#pragma once
// Reads the signatures of the PE images listed by a scan that did not read
// them, for while a signature column is shown: a chunked fill
// (ui/chunkedfill.h). A change of the trust anchors starts the reading over.
// A member of an archive has its signature read from its bytes in the archive.

#include "signature/signaturestatus.h"
#include "ui/chunkedfill.h"

#include <QString>

#include <memory>

class TTrustAnchors;

class TSignatureFill : public TChunkedFill<TSignatureFill> {
public:
  static constexpr size_t Chunk = 16;

  explicit TSignatureFill(TResultsModel* Model, QObject* parent = nullptr);

  // Reads the signature of every PE image whose signature was not read.
  // Nothing more when a fill runs already.
  void Start();
  // Stops after the chunk in flight, whose signatures are not handed over.
  void Stop();

private:
  friend class TChunkedFill<TSignatureFill>;
  struct TItem {
    qsizetype Row;
    TRecordKey Key;
    QString DiskPath;  // the file, or the archive holding the member
    TSignatureInfo Info;
  };
  // The anchors the chunk's signatures are judged against.
  using TContext = std::shared_ptr<const TTrustAnchors>;
  void Pick(qsizetype Row, const TMyRecord& Record, std::vector<TItem>& Items);
  TContext Context() const;
  static void Read(TItem& Item, const TContext& Trust, const std::atomic<bool>& Closing);
  void HandOver(std::vector<TItem>& Items);
};
