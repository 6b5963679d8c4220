#pragma once
// Reads the versions and hashes of listed records for the version and hash
// columns while one of them is shown: on a worker, Chunk records at a time,
// one chunk in flight, as the details fill does (ui/detailsfill.h). Only the
// facts the shown columns need are read; a hash reads the whole file.

#include "common/filerecords.h"
#include "modulefacts/modulefacts.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <vector>

class TResultsModel;

class TFactsFill : public QObject {
  Q_OBJECT
public:
  static constexpr size_t Chunk = 32;

  explicit TFactsFill(TResultsModel* Model, QObject* parent = nullptr);
  // Waits for the chunk being read; its facts are not handed over.
  ~TFactsFill() override;

  // Reads Wanted (TModuleFactsWanted) for every record that lacks them; a
  // running fill takes the new Wanted from its next chunk on. 0 stops.
  void Start(unsigned Wanted);
  // Stops after the chunk in flight, whose facts are not handed over.
  void Stop();
  bool Running() const { return FRunning; }

signals:
  // Every record's facts were read (or the fill was stopped).
  void Finished();

private:
  struct TItem {
    qsizetype Row;
    TRecordKey Key;
    QString DiskPath;  // the file, or the archive holding the member
    QString Kind;
    unsigned Wanted;
    TModuleFacts Facts;
  };
  void NextChunk();
  void Arrived(std::vector<TItem>& Items, quint64 Round);

  TResultsModel* FModel;
  unsigned FWanted = 0;
  qsizetype FCursor = 0;
  bool FRunning = false;
  bool FInFlight = false;
  bool FMoved = false;
  quint64 FRound = 0;
  std::atomic<bool> FClosing{false};
  QThreadPool FPool;
};
