#pragma once
// The background walk of one scan and its hand-over to the window thread.

#include "classify/pedetails.h"
#include "common/formatsettings.h"
#include "common/filerecords.h"
#include "modulefacts/modulefacts.h"
#include "signature/signaturestatus.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TTrustAnchors;
struct TRecordFacts;

// Rows a scan finds inside the files it lists (the members of archives). Its
// methods run on the scan thread, one record at a time, in walk order.
class TRecordExpander {
public:
  virtual ~TRecordExpander() = default;
  using TPush = std::function<void(TMyRecord&& Record, const TRecordFacts& Facts)>;
  // Whether a record the walk found is listed itself (the walk's filter may
  // let more names through than the list shows).
  virtual bool Lists(const TMyRecord& Record) = 0;
  // Hands each record found inside the file at Path to Push, after that
  // file's own record; Stop is polled and ends the reading when true.
  virtual void Expand(const QString& Path, const TPush& Push, const std::function<bool()>& Stop) = 0;
};

// The inputs of one scan, copied on the window thread when it starts.
struct TScanInputs {
  QString Folder;
  QString FilterText;  // as typed when CaseSensitive, else ASCII letters lower-cased
  bool CaseSensitive = false;
  bool CalculateSize = true;
  bool IncludeSubfolders = true;
  // Hand a TRecordFacts along with every record (TScanSink::AppendFacts).
  bool CollectFacts = false;
  // Read the details of every PE image into its facts (implies CollectFacts).
  bool ReadDetails = false;
  // Check the signature of every PE image into its facts (implies
  // CollectFacts), judging trust against these anchors when there are any.
  bool ReadSignatures = false;
  std::shared_ptr<const TTrustAnchors> Trust;
  // Read these facts of every regular file (TModuleFactsWanted: versions,
  // hashes) into its facts from the file the classifier has open (implies
  // CollectFacts).
  unsigned ModuleFacts = 0;
  // When given, the module facts are read only for files whose names pass
  // this filter (same case rule as FilterText), not for every file listed.
  std::optional<QString> ModuleFactsFilterText;
  // Threads that list folders and read files ahead of the walk's order; 1 is
  // the walk on the scan thread alone; 0, the default, starts on the scan
  // thread alone, then reads with a helper for each processor and one more
  // while the reads come from memory, and adds threads while they wait on the
  // device, up to DefaultScanJobs().
  int Jobs = 0;
  // The window thread's format settings and the scan's clock, started when
  // the scan starts: the walk writes its date and elapsed texts with these
  // copies and reads nothing the window thread may change.
  TFormatSettings Format = TFormatSettings::FromLocale(QLocale::c());
  TStopwatch Stopwatch;
  // This scan's cancel flag: set by STOP (whoever started the scan keeps the
  // other reference) and by Abandon, polled by the walk.
  std::shared_ptr<std::atomic<bool>> CancelRequested = std::make_shared<std::atomic<bool>>(false);
  // Rows found inside the listed files, or none.
  std::shared_ptr<TRecordExpander> Inside;

  // A TRecordFacts goes along with every record.
  bool CollectsFacts() const { return CollectFacts || ReadDetails || ReadSignatures || ModuleFacts != 0; }
};

// The most threads a scan may be given, and the most a scan that is not told
// a number grows to.
constexpr int MaxScanJobs = 64;
int DefaultScanJobs();

// What a scan that asks for it hands along with each record. Kept beside the
// store, not in TMyRecord, so scans that do not ask for it cost nothing more.
struct TRecordFacts {
  bool HaveTime = false;
  std::int64_t MTime = 0;  // last-write time, seconds since the epoch
  TPeDetails Details;      // empty unless the scan reads details
  TSignatureInfo Signature;  // Status None unless the scan reads signatures
  TModuleFacts Module;       // empty unless the scan reads versions or hashes
};

// The filter text a scan works with: as typed when CaseSensitive, else with
// the ASCII letters A-Z made lower case (other characters unchanged).
QString ScanFilterText(const QString& Typed, bool CaseSensitive);

// A folder the walk met but could not read (opened or listed), and the
// system's error number; the walk skips it and goes on.
struct TUnreadableFolder {
  QString Path;
  int Error = 0;
  bool File = false;  // a regular file whose contents could not be read, listed all the same
};

class TFileSearcher;

// The window-thread side of a scan. Every method runs on the thread the sink
// lives in; the sink decides where the records go.
class TScanSink : public QObject {
  Q_OBJECT
public:
  explicit TScanSink(QObject* parent = nullptr) : QObject(parent) {}

  // Run on the scan thread when the walk has ended, before its end-of-scan
  // step is handed over (tests wait on it). Taken when a scan is launched.
  std::function<void()> WalkEnded;

  // A batch of complete records, in walk order; the sink may move them out.
  virtual void AppendRecords(std::vector<TMyRecord>& Batch) = 0;
  // Scans that collect facts: the facts of the next AppendRecords batch, in its order.
  virtual void AppendFacts(std::vector<TRecordFacts>& Batch) { Q_UNUSED(Batch); }
  // Folders the walk could not read, in walk order; each batch comes right
  // after the AppendRecords of the records queued with it.
  virtual void FoldersUnreadable(std::vector<TUnreadableFolder>& Batch) { Q_UNUSED(Batch); }
  // STOP was seen (once per open folder level that still had entries).
  virtual void ScanInterrupted(const QString& ElapsedStr) { Q_UNUSED(ElapsedStr); }
  // End of a walk that did not fail; the scan thread waits for it.
  virtual void IslemBitti() {}
  // After IslemBitti: the scan's beep.
  virtual void ScanBeep() {}
  // The thread has ended (Failed()/ErrorText() tell how); it is deleted afterwards.
  virtual void MyThreadTerminate(TFileSearcher* Thread) { Q_UNUSED(Thread); }
};

class QTimer;

class TFileSearcher : public QThread {
  Q_OBJECT
public:
  // Records wait in a queue of at most this many before the scan thread pauses.
  static constexpr size_t QueueBound = 8192;
  // Records reach the sink at most this often while the walk goes on.
  static constexpr int DrainIntervalMs = 30;

  // Creates and starts a scan whose hand-overs go to Sink. The thread deletes
  // itself after Sink->MyThreadTerminate has run.
  static TFileSearcher* Launch(const TScanInputs& Inputs, TScanSink* Sink);

  ~TFileSearcher() override;

  // The window is going away: stop the walk and never call the sink again.
  // Returns once the thread has ended. Safe to call more than once.
  void Abandon();

  bool Failed() const { return FFailed; }
  QString ErrorText() const { return FErrorText; }

protected:
  void run() override;  // FileSearchNow

private:
  TFileSearcher(const TScanInputs& Inputs, TScanSink* Sink);
  struct TWalker;
  friend struct TWalker;

  void FileSearchNow();
  void Push(TMyRecord&& Record, const TRecordFacts* Facts = nullptr);
  void PushUnreadable(TUnreadableFolder&& Folder);
  bool CollectsFacts() const { return FInputs.CollectsFacts(); }
  void PostDrain();
  void Drain();
  bool RunBlocking(const std::function<void()>& Fn);
  void PostToSink(const std::function<void()>& Fn);
  void MarkAbandoned();
  bool SinkReachable();

  const TScanInputs FInputs;
  TScanSink* const FSink;
  const std::function<void()> FWalkEnded;  // the sink's WalkEnded, copied at launch
  QPointer<TScanSink> FSinkAlive;  // read on the sink's thread only
  QTimer* FDrainTimer = nullptr;   // paces the batches while records keep coming

  QString ElapsedStr;  // the elapsed seconds carried by the interrupt notification

  std::mutex FMutex;
  std::condition_variable FCond;
  std::vector<TMyRecord> FPending;
  std::vector<TRecordFacts> FPendingFacts;  // beside FPending when the scan collects facts
  std::vector<TUnreadableFolder> FPendingUnreadable;
  bool FDrainPosted = false;   // a drain is posted or its timer is running
  bool FUrgentPosted = false;  // an extra drain was posted because the queue is full
  bool FAbandoned = false;
  std::atomic<bool> FStop{false};  // FAbandoned, polled by the walk without the lock
  unsigned FBlockingPosted = 0;
  unsigned FBlockingDone = 0;

  bool FFailed = false;
  QString FErrorText;
};
