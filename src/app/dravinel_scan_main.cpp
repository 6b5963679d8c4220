// dravinel-scan: walks a folder like the window's Start command and prints
// the resulting records, one tab-separated line each, in store order.

#include "platform/fsname.h"
#include "platform/process.h"
#include "scan/filerecords.h"
#include "scan/filesearcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <sys/stat.h>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitWriteFailed = 1;
constexpr int ExitScanFailed = 2;

const char* const DefaultFilter = "*.exe;*.dll;*.sys;*.ocx;*.cpl;*.scr;*.drv;*.efi;*.acm;*.ax";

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

// Reads the command line into the scan inputs; exits on --help and on usage errors.
TScanInputs ParseCommandLine(const QStringList& Args)
{
  QCommandLineParser Parser;
  Parser.setApplicationDescription(
      "Lists the executable modules in FOLDER and tells which kind each one is.\n"
      "Prints one line per file whose name passes the filter, in walk order, with\n"
      "tab-separated fields: full path, kind (DOS, EXE16, EXE32, EXE64, DLL16, DLL32,\n"
      "DLL64, VXD, ROM or empty), extension, date modified, size in bytes (-1 when\n"
      "not measured). Exits with 2 when FOLDER is missing or the filter holds an\n"
      "invalid mask; records found before an invalid mask are still printed.");
  Parser.addHelpOption();
  const QCommandLineOption FilterOpt(
      "filter",
      "Filter: items separated by ';' or spaces; wildcard masks matched against the whole "
      "name (ASCII letters in any case), or substrings with --case-sensitive. Default: " +
          QString::fromLatin1(DefaultFilter),
      "TEXT", QString::fromLatin1(DefaultFilter));
  const QCommandLineOption CaseOpt("case-sensitive", "Treat filter items as case-sensitive substrings.");
  const QCommandLineOption NoSubOpt("no-subfolders", "List only the files directly in FOLDER.");
  const QCommandLineOption NoSizeOpt("no-size", "Do not measure sizes (the size field is -1).");
  Parser.addOptions({FilterOpt, CaseOpt, NoSubOpt, NoSizeOpt});
  Parser.addPositionalArgument("FOLDER", "The folder to walk.");

  if (!Parser.parse(Args)) {
    WriteError(platform::EncodeName(Parser.errorText()));
    std::exit(ExitScanFailed);
  }
  if (Parser.isSet("help")) Parser.showHelp(ExitOk);
  const QStringList Folders = Parser.positionalArguments();
  if (Folders.size() != 1) {
    WriteError("Exactly one FOLDER is expected (see --help).");
    std::exit(ExitScanFailed);
  }

  TScanInputs Inputs;
  Inputs.Folder = Folders.first();
  Inputs.CaseSensitive = Parser.isSet(CaseOpt);
  QString Filter = Parser.value(FilterOpt);
  if (Filter.isEmpty() && !Inputs.CaseSensitive) Filter = QStringLiteral("*");  // as the window's Start
  Inputs.FilterText = ScanFilterText(Filter, Inputs.CaseSensitive);
  Inputs.IncludeSubfolders = !Parser.isSet(NoSubOpt);
  Inputs.CalculateSize = !Parser.isSet(NoSizeOpt);
  return Inputs;
}

bool IsFolder(const QString& Path)
{
  struct stat st;
  return ::stat(platform::EncodeName(Path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Collects the records and the way the walk ended.
class TCollectSink : public TScanSink {
public:
  explicit TCollectSink(TFileRecords& Store) : TScanSink(Store) {}
  std::optional<QString> Failure;

  void MyThreadTerminate(TFileSearcher* Thread) override
  {
    if (Thread->Failed()) Failure = Thread->ErrorText();
  }
};

// Runs one scan to its end; returns the error text when the walk failed.
std::optional<QString> RunScan(const TScanInputs& Inputs, TFileRecords& Store)
{
  CancelRequested = false;
  ScanStopwatch.Start();
  TCollectSink Sink(Store);
  TFileSearcher* Thread = TFileSearcher::Launch(Inputs, &Sink);
  // The thread deletes itself after the termination step: that ends the run.
  QObject::connect(Thread, &QObject::destroyed, QCoreApplication::instance(), &QCoreApplication::quit,
                   Qt::QueuedConnection);
  QCoreApplication::exec();
  return Sink.Failure;
}

// One line per record: full path, kind, extension, date, size.
bool WriteTabLines(const TFileRecords& Store, std::FILE* Out)
{
  QByteArray Buffer;
  Buffer.reserve(1 << 16);
  for (const TMyRecord& R : Store) {
    Buffer += platform::EncodeName(R.FFullName);
    Buffer += '\t';
    Buffer += R.FBits.toUtf8();
    Buffer += '\t';
    Buffer += platform::EncodeName(R.FExtension);
    Buffer += '\t';
    Buffer += R.FDate.toUtf8();
    Buffer += '\t';
    Buffer += QByteArray::number(R.FSize);
    Buffer += '\n';
    if (Buffer.size() >= (1 << 16)) {
      if (std::fwrite(Buffer.constData(), 1, size_t(Buffer.size()), Out) != size_t(Buffer.size())) return false;
      Buffer.clear();
    }
  }
  if (std::fwrite(Buffer.constData(), 1, size_t(Buffer.size()), Out) != size_t(Buffer.size())) return false;
  return std::fflush(Out) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
  platform::RaiseOpenFileLimit();
  QCoreApplication App(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("dravinel-scan"));
  AppFormatSettings = TFormatSettings::FromLocale(QLocale::system());

  const TScanInputs Inputs = ParseCommandLine(DecodedArguments(argc, argv));
  if (!IsFolder(Inputs.Folder)) {
    WriteError("Directory not found: " + platform::EncodeName(Inputs.Folder));
    return ExitScanFailed;
  }

  const std::optional<QString> Failure = RunScan(Inputs, FileRecords);
  const bool Written = WriteTabLines(FileRecords, stdout);
  if (Failure) {
    WriteError(platform::EncodeName(*Failure));
    return ExitScanFailed;
  }
  if (!Written) {
    WriteError(QByteArray("Cannot write the output: ") + std::strerror(errno));
    return ExitWriteFailed;
  }
  return ExitOk;
}
