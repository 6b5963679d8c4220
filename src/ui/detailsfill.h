#pragma once
// Reads the PE details of records listed by a scan that did not read them,
// for when a details column is shown afterwards. The files are read on a
// worker, Chunk records at a time, one chunk in flight; each chunk's details
// are handed to the model on the window thread. Records that move in the
// meantime (a sort, a removal) are looked for again from the top.

#include "classify/pedetails.h"
#include "common/filerecords.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <vector>

class TResultsModel;

class TDetailsFill : public QObject {
  Q_OBJECT
public:
  static constexpr size_t Chunk = 128;

  explicit TDetailsFill(TResultsModel* Model, QObject* parent = nullptr);
  // Waits for the chunk being read; its details are not handed over.
  ~TDetailsFill() override;

  // Reads the details of every record whose details were not read. Nothing
  // more when a fill runs already.
  void Start();
  // Stops after the chunk in flight, whose details are not handed over.
  void Stop();
  bool Running() const { return FRunning; }

signals:
  // Every record's details were read (or the fill was stopped).
  void Finished();

private:
  struct TItem {
    qsizetype Row;
    TRecordKey Key;
    QString DiskPath;  // the file, or the archive holding the member
    TPeDetails Details;
  };
  void NextChunk();
  void Arrived(std::vector<TItem>& Items, quint64 Round);

  TResultsModel* FModel;
  qsizetype FCursor = 0;  // rows before it were looked at in this pass
  bool FRunning = false;
  bool FMoved = false;       // records moved while the chunk was read
  quint64 FRound = 0;        // a stop makes the chunk in flight stale
  std::atomic<bool> FClosing{false};
  QThreadPool FPool;
};
