#pragma once
// Scan control: owns the running TFileSearcher and the window-thread sink of
// its hand-overs, switches the window between its busy and idle states and
// writes the scan's status texts. The window hears of a scan through the
// signals below.

#include "scan/filesearcher.h"

#include <QObject>

#include <memory>

class QWidget;
class TArchiveRows;
struct TAppContext;
class TControlChanges;
class TScanControl;
struct TAppFormControls;

// The window-thread side of a scan: records go into the list's model, the
// scan's other hand-overs to the scan control.
class TWindowScanSink : public TScanSink {
  Q_OBJECT
public:
  explicit TWindowScanSink(TScanControl* Control);

  void AppendRecords(std::vector<TMyRecord>& Batch) override;
  void AppendFacts(std::vector<TRecordFacts>& Batch) override;
  void ScanInterrupted(const QString& ElapsedStr) override;
  void IslemBitti() override;
  void ScanBeep() override;
  void MyThreadTerminate(TFileSearcher* Thread) override;

private:
  TScanControl* FControl;
  std::vector<TRecordFacts> FFacts;  // of the next batch, when the scan reads details
};

class TScanControl : public QObject {
  Q_OBJECT
public:
  // Ctx: the program's context (the folder to walk); C: the window's controls;
  // Changes: runs the scan's own changes of controls; Window: owner of the
  // boxes the scan shows.
  TScanControl(TAppContext& Ctx, TAppFormControls& C, TControlChanges& Changes, QWidget* Window);
  ~TScanControl() override;

  // Start/STOP: a missing folder is reported; STOP asks the walk to end;
  // otherwise a scan of the context's SelectedDir starts.
  void StartOrStop();
  bool Running() const { return FSearcher != nullptr; }
  TAppContext& Context() const { return Ctx; }
  // Whether the next scans list the members of archives too.
  void SetLookInsideArchives(bool On) { FLookInside = On; }
  bool LookInsideArchives() const { return FLookInside; }
  // The archives the last scan could not read completely, one line each.
  QStringList ArchiveProblems() const;

  // The window-thread side of every scan (tests hook its WalkEnded).
  TScanSink* Sink() const { return FSink; }
  // Lets go of a running scan at once (the window closes): its walk never
  // reaches the window or the store afterwards.
  void Abandon();

  // A batch of records found, with their facts when the scan read details: new rows of the list.
  void AppendBatch(std::vector<TMyRecord>& Batch, const std::vector<TRecordFacts>* Facts = nullptr);
  // The end-of-scan step: idle state and the finished text.
  void IslemBitti();
  // STOP was seen by the walk.
  void Interrupted(const QString& ElapsedStr);
  // The scan thread has ended; a failure is reported here.
  void ThreadEnded(TFileSearcher* Thread);

  void SetStatusText(int Panel, const QString& Text);
  QString StatusText(int Panel) const;

signals:
  // A scan started: the list was emptied.
  void Started();
  // The item count shown must be brought up to date.
  void ItemCountChanged();
  // The scan thread has ended (after its error report, if it failed).
  void Ended();

private:
  void Start();
  void ReturnToIdle();
  void SetOptionsEnabled(bool Enabled);
  void SetBusyCursor(bool Busy);
  // The status texts of a scan that ended: Text, and the archives not read.
  void SetEndText(const QString& Text);
  // Shows the field of the archives not read when there are some.
  void ShowArchiveProblems();

  TAppContext& Ctx;
  TAppFormControls& C;
  TControlChanges& FChanges;
  QWidget* FWindow;
  TWindowScanSink* FSink;
  TFileSearcher* FSearcher = nullptr;
  bool FBusyCursor = false;
  // The current scan's walk has shown the interrupt text.
  bool FInterruptShown = false;
  bool FLookInside = false;
  // The members of archives of the current or last scan, when it lists them.
  std::shared_ptr<TArchiveRows> FArchiveRows;
};
