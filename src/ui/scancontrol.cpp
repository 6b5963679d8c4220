/*
 * Runs a scan from the window's side: checks the folder, turns the window busy, gathers the
 * options into a TScanInputs and launches a TFileSearcher. What the searcher finds comes back
 * through TWindowScanSink, which passes it to TScanControl for the model and the status fields.
 * Start and STOP share one button, whose text is also the state that StartOrStop and ThreadEnded
 * test. A scan that ends normally gets its closing text from IslemBitti; after a failure,
 * ThreadEnded brings the window back to idle.
 */
#include "ui/scancontrol.h"

#include "ui/appcontext.h"
#include "ui/archiverows.h"
#include "common/formatsettings.h"
#include "dialogs/messagedialog.h"
#include "platform/desktop.h"
#include "ui/controlchanges.h"
#include "ui/listcolumns.h"
#include "ui/mainlayout.h"
#include "ui/resultsmodel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// ---------------------------------------------------------------------------
// The scan's hand-overs.

TWindowScanSink::TWindowScanSink(TScanControl* Control)
    : TScanSink(Control), FControl(Control)
{
}

// The facts of a batch must arrive before its records: AppendFacts parks them in FFacts and this
// call uses them up. An empty FFacts is passed on as null, and the clear keeps the facts of one
// batch from being paired with the next.
void TWindowScanSink::AppendRecords(std::vector<TMyRecord>& Batch)
{
  FControl->AppendBatch(Batch, FFacts.empty() ? nullptr : &FFacts);
  FFacts.clear();
}

void TWindowScanSink::AppendFacts(std::vector<TRecordFacts>& Batch)
{
  // The swap takes the batch over without copying; the caller gets back what FFacts held, which is
  // empty once AppendRecords has run.
  FFacts.swap(Batch);
}

void TWindowScanSink::ScanInterrupted(const QString& ElapsedStr)
{
  FControl->Interrupted(ElapsedStr);
}

void TWindowScanSink::IslemBitti()
{
  FControl->IslemBitti();
}

void TWindowScanSink::ScanBeep()
{
  platform::Beep();
}

void TWindowScanSink::MyThreadTerminate(TFileSearcher* Thread)
{
  FControl->ThreadEnded(Thread);
}

// ---------------------------------------------------------------------------
// Scan control.

TScanControl::TScanControl(TAppContext& Context, TAppFormControls& Controls, TControlChanges& Changes, QWidget* Window)
    : QObject(Window), Ctx(Context), C(Controls), FChanges(Changes), FWindow(Window), FSink(new TWindowScanSink(this))
{
}

TScanControl::~TScanControl()
{
  Abandon();
}

void TScanControl::StartOrStop()
{
  const QString folder = C.LabelDirectory->text();
  if (!platform::FolderExists(folder)) {
    MessageDialog(QStringLiteral("Directory not found!\n\n") + folder, mtWarning, {mbOK}, {QStringLiteral("OK")},
                  QStringLiteral("Warning"));
    return;
  }
  // Setting the flag is only a request: the window stays busy, and the button keeps its STOP text,
  // until the scan's end is reported.
  if (C.Button1->text() == QLatin1String(StopText)) {
    *Ctx.CancelRequested = true;
    return;
  }
  Start();
}

void TScanControl::Start()
{
  // An empty filter finds every file. Made first: a failing settings write
  // ends the command before the window turns busy.
  if (C.EditFile->text().isEmpty() && !C.CheckBoxFile->isChecked())
    FChanges.Make([this] { C.EditFile->setText(QStringLiteral("*")); });
  SetBusyCursor(true);
  // STOP of this scan: a flag of its own, which no earlier scan still holds.
  Ctx.CancelRequested = std::make_shared<std::atomic<bool>>(false);
  FInterruptShown = false;
  SetOptionsEnabled(false);
  C.Button1->setText(QString::fromLatin1(StopText));
  C.Button2->setEnabled(false);
  SetStatusText(0, QStringLiteral("Searching..."));
  SetStatusText(1, QString());
  Ctx.ScanStopwatch.Start();
  C.ListModel->Clear();
  C.ListModel->ImageListSifirla();
  // Dropped before ShowArchiveProblems runs, which then finds no problems and hides the field left
  // over from the scan before.
  FArchiveRows.reset();
  ShowArchiveProblems();
  emit Started();
  // Handles the pending events, so that the busy state can be painted before the scan is launched.
  QCoreApplication::processEvents();

  TScanInputs inputs;
  inputs.Folder = Ctx.SelectedDir;
  inputs.CaseSensitive = C.CheckBoxFile->isChecked();
  inputs.FilterText = ScanFilterText(C.EditFile->text(), inputs.CaseSensitive);
  inputs.CalculateSize = C.CheckBox1->isChecked();
  inputs.IncludeSubfolders = C.CheckBox3->isChecked();
  // The details are read only while a column shows them.
  inputs.ReadDetails = C.ListColumns->DetailsShown();
  // So are the signatures, judged against the anchors the list's model has.
  inputs.ReadSignatures = C.ListColumns->SignaturesShown();
  inputs.Trust = C.ListModel->SignatureTrust();
  inputs.Format = Ctx.AppFormatSettings;
  inputs.Stopwatch = Ctx.ScanStopwatch;
  inputs.CancelRequested = Ctx.CancelRequested;
  if (FLookInside) {
    // Made while the inputs still hold the user's own filter. The masks for archive names are
    // added afterwards, so swapping these steps would give the archive rows the widened filter.
    FArchiveRows = std::make_shared<TArchiveRows>(inputs);
    inputs.Inside = FArchiveRows;
    inputs.FilterText = WithArchiveNameMasks(inputs.FilterText, inputs.CaseSensitive);
  }
  FSearcher = TFileSearcher::Launch(inputs, FSink);
}

void TScanControl::AppendBatch(std::vector<TMyRecord>& Batch, const std::vector<TRecordFacts>* Facts)
{
  C.ListModel->AppendBatch(Batch, Facts);
}

void TScanControl::Interrupted(const QString& ElapsedStr)
{
  // Keeps IslemBitti from replacing this text with the finished one, and ThreadEnded from clearing
  // it after a failure.
  FInterruptShown = true;
  SetEndText(QStringLiteral("Interrupted by user (Elapsed Time: ") + ElapsedStr + QStringLiteral(" s)"));
  emit ItemCountChanged();
}

void TScanControl::IslemBitti()
{
  ReturnToIdle();
  // STOP pressed after the walk had ended was never seen by it: the scan finished.
  if (!FInterruptShown) {
    SetEndText(QStringLiteral("Finished (Elapsed Time: ") + FormatElapsed(Ctx.ScanStopwatch.ElapsedSeconds(), Ctx.AppFormatSettings) +
               QStringLiteral(" s)"));
    emit ItemCountChanged();
  }
}

void TScanControl::ThreadEnded(TFileSearcher* Thread)
{
  // After Abandon the pointer is already null, and it may by then belong to a newer scan, so it is
  // cleared only for the thread that ended.
  if (Thread == FSearcher) FSearcher = nullptr;
  if (Thread->Failed()) {
    // The end-of-scan step did not run: back to the idle state with the records found so far.
    if (C.Button1->text() == QLatin1String(StopText)) {
      // Without an interrupt text the field would go on saying that the search is running.
      if (!FInterruptShown) SetStatusText(0, QString());
      emit ItemCountChanged();
      ReturnToIdle();
    }
    ShowMessageBox(mtError, QStringLiteral("ERROR"), Thread->ErrorText(), FWindow);
  }
  emit Ended();
}

// Does nothing when no scan is running, so the destructor may call it even after the window has
// done so. FSearcher is cleared first, which makes Running() false before the searcher is told to
// let go.
void TScanControl::Abandon()
{
  if (!FSearcher) return;
  TFileSearcher* searcher = FSearcher;
  FSearcher = nullptr;
  searcher->Abandon();
  ReturnToIdle();
}

void TScanControl::ReturnToIdle()
{
  SetOptionsEnabled(true);
  C.Button1->setText(QString::fromLatin1(StartText));
  C.Button2->setEnabled(true);
  SetBusyCursor(false);
}

void TScanControl::SetOptionsEnabled(bool Enabled)
{
  for (QWidget* w : std::initializer_list<QWidget*>{C.EditFile, C.CheckBox1, C.CheckBox3, C.CheckBox4, C.CheckBoxFile,
                                                    C.BitBtn1})
    w->setEnabled(Enabled);
  C.LookInsideArchives1->setEnabled(Enabled);
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore. FBusyCursor makes
// repeated calls harmless: a second ReturnToIdle does not take away an override cursor that other
// code has set.
void TScanControl::SetBusyCursor(bool Busy)
{
  if (Busy == FBusyCursor) return;
  FBusyCursor = Busy;
  if (Busy)
    QApplication::setOverrideCursor(Qt::BusyCursor);
  else
    QApplication::restoreOverrideCursor();
}

// FArchiveRows is kept after the scan ends, so the problems can be asked for until the next Start
// drops it. A scan that did not look inside archives gives an empty list.
QStringList TScanControl::ArchiveProblems() const
{
  return FArchiveRows ? FArchiveRows->Problems() : QStringList();
}

void TScanControl::SetEndText(const QString& Text)
{
  SetStatusText(0, Text);
  ShowArchiveProblems();
}

void TScanControl::ShowArchiveProblems()
{
  // Archives not read completely are counted in a field of their own, whose
  // tooltip names each with its reason.
  const QStringList problems = ArchiveProblems();
  QLabel* field = C.StatusPanel2;
  field->setVisible(!problems.isEmpty());
  if (problems.isEmpty()) {
    field->clear();
    field->setToolTip(QString());
    field->setAccessibleName(StatusPanelName(2));
    field->setAccessibleDescription(QString());
    return;
  }
  field->setText(problems.size() == 1 ? QStringLiteral("1 archive not read")
                                      : QStringLiteral("%1 archives not read").arg(problems.size()));
  // Bounds the height of the tooltip: 23 problems give 20 lines and then "... and 3 more", while
  // exactly 20 give no extra line.
  constexpr qsizetype MaxNamed = 20;
  QStringList named = problems.mid(0, MaxNamed);
  if (problems.size() > MaxNamed) named << QStringLiteral("... and %1 more").arg(problems.size() - MaxNamed);
  field->setToolTip(named.join(u'\n'));
  field->setAccessibleName(field->text());
  field->setAccessibleDescription(field->toolTip());
}

// Any Panel other than 0 writes the second field; the field of the archive problems is not reached
// from here and is kept by ShowArchiveProblems.
void TScanControl::SetStatusText(int Panel, const QString& Text)
{
  QLabel* field = Panel == 0 ? C.StatusPanel0 : C.StatusPanel1;
  field->setText(Text);
  // Screen readers read a field by its text, an empty one by what it is for.
  field->setAccessibleName(Text.isEmpty() ? StatusPanelName(Panel) : Text);
}

QString TScanControl::StatusText(int Panel) const
{
  return (Panel == 0 ? C.StatusPanel0 : C.StatusPanel1)->text();
}
