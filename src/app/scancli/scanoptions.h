#pragma once
// The command line of dravinel-scan.

#include "archive/archivelimits.h"
#include "scan/filesearcher.h"

#include <QString>
#include <QStringList>

#include <vector>

// The forms the records can be written in.
enum class TScanForm { Tsv, Txt, Csv, Html, Xls, Xlsx, Json };

// The columns of the delimited, table and workbook forms, in their fixed order.
enum TScanColumn : unsigned {
  scName = 1u << 0,
  scBits = 1u << 1,
  scExtension = 1u << 2,
  scDate = 1u << 3,
  scSize = 1u << 4,
  scMachine = 1u << 5,
  scSubsystem = 1u << 6,
  scDotnet = 1u << 7,
  scFileVersion = 1u << 8,
  scProductVersion = 1u << 9,
  scCompany = 1u << 10,
  scDescription = 1u << 11,
  scProduct = 1u << 12,
  scSha256 = 1u << 13,
  scImphash = 1u << 14,
  scSignature = 1u << 15,
  scSigner = 1u << 16,
};
constexpr unsigned BasicColumns = scName | scBits | scExtension | scDate | scSize;
constexpr unsigned DetailColumns = scMachine | scSubsystem | scDotnet;
constexpr unsigned VersionColumns = scFileVersion | scProductVersion | scCompany | scDescription | scProduct;
constexpr unsigned HashColumns = scSha256 | scImphash;
constexpr unsigned SignatureColumns = scSignature | scSigner;

// One --expect rule: the records it applies to must have one of Allowed.
struct TExpectRule {
  enum TWhat { Kind, Machine, Signature } What = Kind;
  QStringList Allowed;  // normalised values, as given order; "none" for the empty value
};

struct TScanCliOptions {
  TScanInputs Inputs;
  TScanForm Form = TScanForm::Tsv;
  unsigned Columns = BasicColumns;
  bool Headers = true;
  bool Tree = false;
  QString OutputFile;       // empty: standard output
  bool Details = false;     // read machine, subsystem and .NET details
  bool Versions = false;    // read the version resource of PE and NE modules
  bool Hash = false;        // read the SHA-256 of every file and the import hash of PE images
  QString DiffOld;          // --diff OLD: compare OLD with the positional NEW (a folder or JSON Lines)
  bool FormGiven = false;   // --format was given
  QStringList FailOn;       // --fail-on: the changes that fail a --diff (normalised names)
  QStringList Kinds;        // --kind: keep only these (empty: keep all)
  QStringList Machines;     // --machine: keep only these (empty: keep all)
  std::vector<TExpectRule> Expect;
  bool Signatures = false;  // check the signatures of PE images (Inputs.Trust: the --trust anchors)
  // --archives: look inside archives. The walk's filter then takes archive
  // names too (Inputs.FilterText); FileFilterText is the filter as given,
  // which the rows of files and members must pass.
  bool Archives = false;
  QString FileFilterText;
  TArchiveLimits ArchiveLimits;
};

// The versions and hashes Options asks for (TModuleFactsWanted).
unsigned ModuleFactsWanted(const TScanCliOptions& Options);

// A command line that cannot be followed; its text goes to standard error and
// the program ends with exit code 2.
struct TUsageError {
  QString Text;
};

// Reads the arguments (program name first). Throws TUsageError. Prints the help
// and ends the process with 0 on --help.
TScanCliOptions ParseScanCommandLine(const QStringList& Args);

// The normalised kind ("EXE64", ..., "none") or machine name ("x64", ...,
// "0x01c2", "none") of a list item; empty when the item is not one.
QString NormalisedKind(const QString& Item);
QString NormalisedMachine(const QString& Item);
// The status text of a signature rule item ("signed", ...); empty when it is not one.
QString NormalisedSignature(const QString& Item);
