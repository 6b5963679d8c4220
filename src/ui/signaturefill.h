#pragma once
// Reads the signatures of the PE images listed by a scan that did not read
// them, for while a signature column is shown: on a worker, Chunk records at
// a time, one chunk in flight, each chunk handed to the model on the window
// thread. Records that move meanwhile are looked for again from the top; a
// change of the trust anchors starts the reading over.

#include "common/filerecords.h"
#include "signature/signaturestatus.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <vector>

class TResultsModel;

class TSignatureFill : public QObject {
  Q_OBJECT
public:
  static constexpr size_t Chunk = 16;

  explicit TSignatureFill(TResultsModel* Model, QObject* parent = nullptr);
  // Waits for the chunk being read; its signatures are not handed over.
  ~TSignatureFill() override;

  // Reads the signature of every PE image whose signature was not read.
  // Nothing more when a fill runs already.
  void Start();
  // Stops after the chunk in flight, whose signatures are not handed over.
  void Stop();
  bool Running() const { return FRunning; }

signals:
  // Every PE image's signature was read (or the fill was stopped).
  void Finished();

private:
  struct TItem {
    qsizetype Row;
    TRecordKey Key;
    QString DiskPath;  // the file, or the archive holding the member
    TSignatureInfo Info;
  };
  void NextChunk();
  void Arrived(std::vector<TItem>& Items, quint64 Round);

  TResultsModel* FModel;
  qsizetype FCursor = 0;
  bool FRunning = false;
  bool FMoved = false;
  quint64 FRound = 0;
  std::atomic<bool> FClosing{false};
  QThreadPool FPool;
};
