// dravinel-scan: walks a folder like the window's Start command and writes
// the resulting records in store order, in one of several forms, optionally
// with PE details, filtered and checked against rules (see --help).

#include "about/versioninfo.h"
#include "app/scancli/scanoptions.h"
#include "app/scancli/scanoutput.h"
#include "app/scancli/scanpolicy.h"
#include "platform/error.h"
#include "platform/fsname.h"
#include "platform/fsquery.h"
#include "platform/process.h"
#include "scan/filerecords.h"
#include "scan/filesearcher.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitRuleBroken = 1;
constexpr int ExitFailed = 2;

void WriteError(const QByteArray& Line)
{
  std::fwrite(Line.constData(), 1, size_t(Line.size()), stderr);
  std::fputc('\n', stderr);
}

// Arguments as given, bytes decoded losslessly (a folder name need not be UTF-8).
QStringList DecodedArguments(int argc, char** argv)
{
  QStringList Args;
  for (int i = 0; i < argc; ++i) Args << platform::DecodeName(argv[i]);
  return Args;
}

// Collects the records, their facts and the way the walk ended.
class TCollectSink : public TScanSink {
public:
  explicit TCollectSink(TScanResult& Result) : TScanSink(Result.Records), FResult(Result) {}
  std::optional<QString> Failure;

  void AppendFacts(std::vector<TRecordFacts>& Batch) override
  {
    FResult.Facts.insert(FResult.Facts.end(), Batch.begin(), Batch.end());
  }

  void MyThreadTerminate(TFileSearcher* Thread) override
  {
    if (Thread->Failed()) Failure = Thread->ErrorText();
  }

private:
  TScanResult& FResult;
};

// Runs one scan to its end; returns the error text when the walk failed.
std::optional<QString> RunScan(const TScanInputs& Inputs, TScanResult& Result)
{
  CancelRequested = false;
  ScanStopwatch.Start();
  TCollectSink Sink(Result);
  TFileSearcher* Thread = TFileSearcher::Launch(Inputs, &Sink);
  // The thread deletes itself after the termination step: that ends the run.
  QObject::connect(Thread, &QObject::destroyed, QCoreApplication::instance(), &QCoreApplication::quit,
                   Qt::QueuedConnection);
  QCoreApplication::exec();
  return Sink.Failure;
}

// The title of the HTML form: the program's identity, as the window shows it.
QString ProgramTitle()
{
  try {
    LoadAppIdentity(QCoreApplication::applicationFilePath());
  } catch (const EError&) {
  }
  return AppTitle.isEmpty() ? QCoreApplication::applicationName() : AppTitle;
}

}  // namespace

int main(int argc, char** argv)
{
  platform::RaiseOpenFileLimit();
  QCoreApplication App(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("dravinel-scan"));
  AppFormatSettings = TFormatSettings::FromLocale(QLocale::system());

  TScanCliOptions Options;
  try {
    Options = ParseScanCommandLine(DecodedArguments(argc, argv));
  } catch (const TUsageError& E) {
    WriteError(platform::EncodeName(E.Text));
    return ExitFailed;
  }
  if (!platform::FolderExists(Options.Inputs.Folder)) {
    WriteError("Directory not found: " + EscapedPathBytes(Options.Inputs.Folder));
    return ExitFailed;
  }

  TScanResult Result;
  const std::optional<QString> Failure = RunScan(Options.Inputs, Result);
  ApplyFilters(Options, Result);
  // Records found before a failure are still written.
  std::optional<QString> WriteFailure;
  try {
    WriteScanOutput(Options, Result, Options.Form == TScanForm::Html ? ProgramTitle() : QString());
  } catch (const EError& E) {
    WriteFailure = E.Message();
  }
  if (Failure) {
    WriteError(platform::EncodeName(*Failure));
    return ExitFailed;
  }
  if (WriteFailure) {
    WriteError(platform::EncodeName(*WriteFailure));
    return ExitFailed;
  }

  const TPolicyReport Report = CheckExpectations(Options, Result);
  for (const QByteArray& Line : Report.Violations) WriteError(Line);
  if (!Options.Expect.empty()) WriteError(Report.Summary);
  return Report.BrokenFiles > 0 ? ExitRuleBroken : ExitOk;
}
