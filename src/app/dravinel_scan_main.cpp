// dravinel-scan: walks a folder like the window's Start command and writes
// the resulting records in store order, in one of several forms, optionally
// with PE details, filtered and checked against rules (see --help).

#include "about/versioninfo.h"
#include "app/scancli/scanarchives.h"
#include "app/scancli/scandiff.h"
#include "app/scancli/scanoptions.h"
#include "app/scancli/scanoutput.h"
#include "app/scancli/scanpolicy.h"
#include "common/formatsettings.h"
#include "platform/error.h"
#include "platform/fsname.h"
#include "platform/fsquery.h"
#include "platform/process.h"
#include "common/filerecords.h"
#include "scan/filesearcher.h"

#include <QCoreApplication>
#include <QIODevice>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <memory>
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

// Takes the records as the walk hands them over: filters them, checks them
// against the rules and writes them at once, keeping none.
class TStreamSink : public TScanSink {
public:
  TStreamSink(const TScanCliOptions& Options, const TFormatSettings& Format)
      : FOptions(Options), FPolicy(Options), FMembers(Options, Format)
  {
  }

  TScanWriter* Writer = nullptr;  // where the records go while a scan runs

  std::optional<QString> Failure;       // the walk ended with this error
  std::optional<QString> WriteFailure;  // writing the output failed: the walk was stopped
  qsizetype UnreadableFolders = 0;
  qsizetype UnreadArchives = 0;  // archives not read completely (--archives)
  TFileSearcher* Thread = nullptr;

  const TPolicyCheck& Policy() const { return FPolicy; }

  void AppendFacts(std::vector<TRecordFacts>& Batch) override { FFacts.swap(Batch); }

  void AppendRecords(std::vector<TMyRecord>& Batch) override
  {
    const bool haveFacts = FFacts.size() == Batch.size();
    for (size_t i = 0; i < Batch.size() && !WriteFailure; ++i) {
      const TRecordFacts* facts = haveFacts ? &FFacts[i] : nullptr;
      // With --archives the walk hands archives over whatever their names.
      if (!FOptions.Archives || FMembers.PassesFilter(Batch[i].FName)) Write(Batch[i], facts, nullptr);
      if (FOptions.Archives && !WriteFailure) ReadMembers(Batch[i]);
    }
    Batch.clear();
    FFacts.clear();
  }

  // A folder or a file that could not be read fails a policy check: it was not seen.
  void FoldersUnreadable(std::vector<TUnreadableFolder>& Batch) override
  {
    UnreadableFolders += qsizetype(Batch.size());
    if (FOptions.Expect.empty()) return;  // skipped quietly, as in the window
    for (const TUnreadableFolder& F : Batch)
      WriteError(EscapedPathBytes(F.Path) + (F.File ? ": file not read (" : ": folder not read (") +
                 QByteArray(std::strerror(F.Error)) + ")");
  }

  void MyThreadTerminate(TFileSearcher* T) override
  {
    if (T->Failed()) Failure = T->ErrorText();
  }

private:
  // Filters, checks and writes one record; its versions and hashes, when
  // asked for, were read with its other facts.
  void Write(const TMyRecord& Record, const TRecordFacts* Facts, const TMemberOf* Member)
  {
    const TPeDetails* details = Facts ? &Facts->Details : nullptr;
    if (!PassesFilters(FOptions, Record, details)) return;
    if (!FOptions.Expect.empty())
      for (const QByteArray& Line : FPolicy.Check(Record, Facts)) WriteError(Line);
    const TModuleFacts* module = Facts && FOptions.Inputs.ModuleFacts ? &Facts->Module : nullptr;
    try {
      Writer->Add(Record, Facts, module, Member);
    } catch (const EError& E) {
      WriteFailure = E.Message();
      if (Thread) Thread->Abandon();  // nothing more can be written: the walk stops here
    }
  }

  // The members of the record's file when it is an archive. An archive not
  // read completely is always named on standard error: it is not skipped
  // quietly as an unreadable folder is, since its own row was listed.
  void ReadMembers(const TMyRecord& Record)
  {
    const bool facts = FOptions.Inputs.CollectsFacts();
    UnreadArchives += FMembers.Read(
        Record,
        [&](const TMyRecord& Member, const TRecordFacts& Facts, const TMemberOf& Where) {
          if (!WriteFailure) Write(Member, facts ? &Facts : nullptr, &Where);
        },
        [](const QByteArray& Line) { WriteError(Line); }, [this] { return WriteFailure.has_value(); });
  }

  const TScanCliOptions& FOptions;
  TPolicyCheck FPolicy;
  TMemberRows FMembers;
  std::vector<TRecordFacts> FFacts;
};

// Runs one scan to its end, with the program's format settings and a
// stopwatch and cancel flag of the scan's own.
void RunScan(const TScanInputs& Inputs, const TFormatSettings& Format, TStreamSink& Sink)
{
  TScanInputs In = Inputs;
  In.Format = Format;
  In.Stopwatch.Start();
  In.CancelRequested = std::make_shared<std::atomic<bool>>(false);
  TFileSearcher* Thread = TFileSearcher::Launch(In, &Sink);
  Sink.Thread = Thread;
  // The thread deletes itself after the termination step: that ends the run.
  QObject::connect(Thread, &QObject::destroyed, QCoreApplication::instance(), [&Sink] {
    Sink.Thread = nullptr;
    QCoreApplication::quit();
  }, Qt::QueuedConnection);
  QCoreApplication::exec();
}

// The title of the HTML form: the program's identity, as the window shows it.
QString ProgramTitle()
{
  QString AppTitle;
  try {
    AppTitle = LoadAppIdentity(QCoreApplication::applicationFilePath()).AppTitle;
  } catch (const EError&) {
  }
  return AppTitle.isEmpty() ? QCoreApplication::applicationName() : AppTitle;
}

// --diff: each side is a folder scanned now (through the JSON Lines writer,
// so both kinds of side are read alike) or a saved JSON Lines file.
int RunDiff(const TScanCliOptions& Options, const TFormatSettings& Format)
{
  TDiffSide sides[2];
  const QString paths[2] = {Options.DiffOld, Options.Inputs.Folder};
  for (int s = 0; s < 2; ++s) {
    if (!platform::FolderExists(paths[s])) {
      try {
        LoadDiffFile(paths[s], sides[s]);
      } catch (const TDiffInputError& E) {
        WriteError(platform::EncodeName(E.Text));
        return ExitFailed;
      }
      continue;
    }
    TScanCliOptions side = Options;
    side.Form = TScanForm::Json;
    side.Inputs.Folder = paths[s];
    side.Expect.clear();
    TStreamSink sink(side, Format);
    const std::unique_ptr<QIODevice> device = DiffSideDevice(sides[s]);
    const std::unique_ptr<TScanWriter> writer = TScanWriter::Make(side, QString(), Format, device.get());
    sink.Writer = writer.get();
    RunScan(side.Inputs, Format, sink);
    QString failure = sink.Failure.value_or(sink.WriteFailure.value_or(QString()));
    if (failure.isEmpty()) {
      try {
        writer->Finish();
      } catch (const EError& E) {
        failure = E.Message();
      }
    }
    if (!failure.isEmpty()) {
      WriteError(EscapedPathBytes(paths[s]) + ": " + platform::EncodeName(failure));
      return ExitFailed;
    }
  }

  const std::vector<TChange> changes = CompareSides(sides[0], sides[1]);
  TDiffForm form = TDiffForm::Json;
  if (Options.Form == TScanForm::Html) form = TDiffForm::Html;
  if (Options.Form == TScanForm::Txt || (!Options.FormGiven && Options.OutputFile.isEmpty() && ::isatty(1)))
    form = TDiffForm::Text;
  try {
    const QString title = form == TDiffForm::Html ? ProgramTitle() : QString();
    WriteOutput(Options.OutputFile,
                [&](QIODevice& Device) { WriteChanges(changes, sides[0], sides[1], form, title, Device); });
  } catch (const EError& E) {
    WriteError(platform::EncodeName(E.Message()));
    return ExitFailed;
  }

  bool failed = false;
  for (const TChange& c : changes) {
    for (const QString& name : FailNames(c)) {
      if (!Options.FailOn.contains(name)) continue;
      WriteError(FailLine(c, name, sides[0], sides[1]));
      failed = true;
    }
  }
  return failed ? ExitRuleBroken : ExitOk;
}

}  // namespace

int main(int argc, char** argv)
{
  platform::RaiseOpenFileLimit();
  QCoreApplication App(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("dravinel-scan"));
  const TFormatSettings Format = TFormatSettings::FromLocale(QLocale::system());

  TScanCliOptions Options;
  try {
    Options = ParseScanCommandLine(DecodedArguments(argc, argv));
  } catch (const TUsageError& E) {
    WriteError(platform::EncodeName(E.Text));
    return ExitFailed;
  }
  if (!Options.DiffOld.isEmpty()) return RunDiff(Options, Format);
  if (!platform::FolderExists(Options.Inputs.Folder)) {
    WriteError("Directory not found: " + EscapedPathBytes(Options.Inputs.Folder));
    return ExitFailed;
  }

  const QString title = Options.Form == TScanForm::Html ? ProgramTitle() : QString();
  TStreamSink Sink(Options, Format);
  // Walks the tree into a writer and finishes it. Records found before a
  // failure of the walk are still written; a failed write stops the walk.
  auto scanInto = [&](QIODevice* Device) {
    const std::unique_ptr<TScanWriter> writer = TScanWriter::Make(Options, title, Format, Device);
    Sink.Writer = writer.get();
    RunScan(Options.Inputs, Format, Sink);
    Sink.Writer = nullptr;
    if (Sink.WriteFailure) throw EError(*Sink.WriteFailure);
    writer->Finish();
  };
  std::optional<QString> WriteFailure;
  try {
    if (TScanWriter::Streams(Options.Form))
      WriteOutput(Options.OutputFile, [&](QIODevice& Device) { scanInto(&Device); });
    else
      scanInto(nullptr);
  } catch (const EError& E) {
    WriteFailure = E.Message();
  }
  if (Sink.Failure) {
    WriteError(platform::EncodeName(*Sink.Failure));
    return ExitFailed;
  }
  if (WriteFailure) {
    WriteError(platform::EncodeName(*WriteFailure));
    return ExitFailed;
  }

  if (Options.Expect.empty()) return ExitOk;
  WriteError(Sink.Policy().Summary());
  // A gate must not pass what it did not see, a folder, a file or an archive.
  if (Sink.UnreadableFolders > 0 || Sink.UnreadArchives > 0) return ExitFailed;
  return Sink.Policy().BrokenFiles() > 0 ? ExitRuleBroken : ExitOk;
}
