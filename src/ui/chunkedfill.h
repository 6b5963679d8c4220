#pragma once
// What the fills of the list share (ui/detailsfill.h, factsfill.h,
// signaturefill.h): values read on a worker for the records that lack them,
// Chunk records at a time, one chunk in flight, each chunk handed to the
// model on the window thread. Records that move in the meantime (a sort, a
// removal) are looked for again from the top; a stopped chunk's values are
// never handed over.

#include "common/filerecords.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <utility>
#include <vector>

class TResultsModel;

// The signal and the state of every fill (a class with signals cannot be a template).
class TFillBase : public QObject {
  Q_OBJECT
public:
  bool Running() const { return FRunning; }

signals:
  // Every record's values were read (or the fill was stopped).
  void Finished();

protected:
  TFillBase(TResultsModel* Model, QObject* parent);
  // Waits for the chunk being read; its values are not handed over.
  ~TFillBase() override;

  // A pass over every record from the top; it starts now unless a chunk is
  // still in flight, which starts it when it arrives.
  void BeginPass();
  // Ends the pass: the chunk in flight is stale. False when none ran.
  bool EndPass();

  const TFileRecords& Store() const;
  qsizetype RowCount() const;

  TResultsModel* FModel;
  qsizetype FCursor = 0;    // rows before it were looked at in this pass
  bool FRunning = false;
  bool FInFlight = false;
  bool FMoved = false;      // records moved while the chunk was read
  quint64 FRound = 0;       // a stop makes the chunk in flight stale
  std::atomic<bool> FClosing{false};
  QThreadPool FPool;

private:
  virtual void NextChunk() = 0;
};

// TFill, the fill itself, gives:
//   TItem, what is read for one record, and TContext, what its reads share;
//   static constexpr size_t Chunk;
//   void Pick(qsizetype Row, const TMyRecord& Record, std::vector<TItem>& Items):
//     appends the item of a record that lacks its values (window thread);
//   TContext Context() const: the context of the next chunk (window thread);
//   static void Read(TItem& Item, const TContext& Context, const std::atomic<bool>& Closing):
//     reads one item on the worker, touching nothing but its arguments;
//   void HandOver(std::vector<TItem>& Items): gives a chunk's values to the model.
template <typename TFill>
class TChunkedFill : public TFillBase {
protected:
  using TFillBase::TFillBase;

private:
  void NextChunk() override
  {
    using TItem = typename TFill::TItem;
    if (FMoved) {
      FCursor = 0;
      FMoved = false;
    }
    TFill& self = static_cast<TFill&>(*this);
    const TFileRecords& store = Store();
    const qsizetype count = RowCount();
    std::vector<TItem> items;
    for (; FCursor < count && items.size() < TFill::Chunk; ++FCursor) self.Pick(FCursor, store[size_t(FCursor)], items);
    if (items.empty()) {
      FRunning = false;
      emit Finished();
      return;
    }
    FInFlight = true;
    FPool.start([this, items = std::move(items), round = FRound, context = self.Context()]() mutable {
      for (TItem& item : items) {
        if (FClosing) return;
        TFill::Read(item, context, FClosing);
      }
      QMetaObject::invokeMethod(
          this, [this, items = std::move(items), round]() mutable { Arrived(items, round); }, Qt::QueuedConnection);
    });
  }

  // Items: the chunk's TFill::TItem values (TFill is not complete where this class is).
  template <typename TItems>
  void Arrived(TItems& Items, quint64 Round)
  {
    FInFlight = false;
    if (Round == FRound) static_cast<TFill&>(*this).HandOver(Items);
    if (FRunning) NextChunk();
  }
};
