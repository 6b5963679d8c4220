/*
 * Turns the arguments of the command-line scanner into one TScanCliOptions, or throws TUsageError
 * with a text for the user. ParseScanCommandLine declares the options, parses them, and then works
 * out which facts have to be read, since a filter, a rule or a column can switch on reading that
 * no option asked for directly. List values pass through ListItems and Normalised, so the rest of
 * the program compares one fixed spelling. The steps build on each other: rules and columns settle
 * the reading flags first, and those flags are copied into Inputs last. A comparison of two sides
 * takes its own branch and returns early.
 */
#include "app/scancli/scanoptions.h"

#include "archive/archivescan.h"
#include "platform/error.h"
#include "scan/filtermask.h"
#include "signature/signaturestatus.h"
#include "signature/trustanchors.h"

#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>

namespace {

// This text is decoded as Latin-1 and then passed through QString::arg, so it has to stay within
// Latin-1. The %1 near the end is the place for the default thread count; another percent sign
// followed by a digit would be taken as a place marker too.
const char* const Description =
    "Lists the executable modules in FOLDER and tells which kind each one is.\n"
    "\n"
    "Forms (--format):\n"
    "  tsv   the default: one line per file whose name passes the filter, in walk\n"
    "        order, LF-terminated, tab-separated fields: full path, kind (DOS,\n"
    "        EXE16, EXE32, EXE64, DLL16, DLL32, DLL64, VXD, ROM or empty),\n"
    "        extension, date modified, size in bytes (-1 when not measured), then\n"
    "        machine, subsystem, dotnet with --details, file_version,\n"
    "        product_version, company, description, product with --versions,\n"
    "        sha256, imphash with --hash and signature, signer with --signatures.\n"
    "        Inside the path, the extension and the version texts a backslash,\n"
    "        TAB, CR and LF are written as \\\\, \\t, \\r and \\n, so every file is\n"
    "        exactly one line; no header line.\n"
    "  txt, csv, html\n"
    "        the export forms: UTF-8 with a byte-order mark, CR LF line ends, a\n"
    "        header line unless --no-headers; CSV uses the locale's list separator.\n"
    "        Names are written with their original bytes.\n"
    "  xls, xlsx\n"
    "        workbooks of text cells; they need -o FILE.\n"
    "  json  JSON Lines: one object per file with the keys \"path\", \"relpath\"\n"
    "        (the path relative to FOLDER), \"kind\", \"extension\", \"modified\"\n"
    "        (ISO 8601 with the local offset, from the file's time), \"size\", with\n"
    "        --details \"machine\", \"subsystem\", \"dotnet\", with --versions\n"
    "        \"file_version\", \"product_version\", \"company\", \"description\",\n"
    "        \"product\", with --hash \"sha256\", \"imphash\", and with --signatures\n"
    "        \"signature\", \"signer\", \"signed_at\" (ISO 8601 in UTC) and\n"
    "        \"signature_notes\" (a list of texts). A value that is not known is null\n"
    "        (the empty kind, a size not measured, a time that cannot be read,\n"
    "        details, versions, imports or a signature a file lacks).\n"
    "        Paths are JSON strings of the name's text; a byte that is not part of\n"
    "        valid UTF-8 is written as the escape \\udcXX, XX being the byte in hex\n"
    "        (0x80 to 0xFF): the lone surrogate Python's 'surrogateescape' reads it\n"
    "        as, so os.fsencode() of the decoded string gives the original bytes.\n"
    "        Valid UTF-8 can never yield such an escape, so the rule is lossless.\n"
    "\n"
    "Details (--details): for PE images, machine (x86, x64, arm64, arm64ec,\n"
    "arm64x, x86-chpe, arm, ia64 or 0x and four hex digits; arm64ec, arm64x and\n"
    "x86-chpe are the hybrid images whose load configuration points at CHPE\n"
    "metadata), subsystem (native, gui, console, efi-application,\n"
    "efi-boot-driver, efi-runtime-driver, efi-rom, xbox, boot-application, posix,\n"
    "windows-ce, os2 or its number) and, for .NET assemblies, dotnet (anycpu,\n"
    "anycpu-32bit-preferred, x86, or the machine an assembly is tied to; for\n"
    "ReadyToRun code built for another system readytorun-linux, readytorun-macos,\n"
    "readytorun-freebsd, readytorun-netbsd or readytorun-sunos, the machine\n"
    "being the real one). An image whose headers do not hold together has no\n"
    "details.\n"
    "\n"
    "Versions (--versions): from the version resource of PE and 16-bit NE\n"
    "modules, file_version and product_version from its fixed part (a.b.c.d) and\n"
    "company, description and product from the string table of the first\n"
    "language its translation list names. A module without a version resource,\n"
    "or whose resource is malformed, has none.\n"
    "\n"
    "Hashes (--hash): sha256 of every byte of each file (read only when asked)\n"
    "and, for PE images, imphash: the MD5 of the imported functions in table\n"
    "order as \"library.function\" joined by commas, in lower case, the library\n"
    "without its .dll, .ocx or .sys, an import by ordinal named by the ordinal\n"
    "(\"ord\" and its number, or the function's name for ws2_32, wsock32 and\n"
    "oleaut32), as analysts' tools compute it. null without imports.\n"
    "\n"
    "Comparing (--diff OLD NEW): each side is a folder, scanned now with the\n"
    "options given, or a file an earlier --format json run wrote. Records are\n"
    "matched by relpath, byte for byte. Each difference is one change record:\n"
    "\"change\" is added, removed, changed or moved, \"relpath\" the new side's\n"
    "(the old side's for removed). An unmatched old and new record whose\n"
    "relpaths differ only in case are moved with \"case_only\": true; others are\n"
    "moved when both sides read hashes and their sha256 is the same; moved\n"
    "records have \"old_relpath\". \"fields\" holds each field that differs as\n"
    "[old, new] (kind, machine, subsystem, dotnet, signature, signer,\n"
    "file_version, product_version, sha256, size; a field is compared when both\n"
    "records have it), and \"version\" is up or down when a version, compared\n"
    "part by part as numbers, changed. Forms: json (JSON Lines), txt (grouped\n"
    "by change; the default on a terminal) and html (one table, the changed\n"
    "fields marked). --fail-on LIST (added, removed, moved, kind, machine,\n"
    "subsystem, dotnet, signature, version-down, hash) ends with 1 when a listed\n"
    "change occurs, each named on standard error. A side that cannot be read, a\n"
    "line that is not a record and a record without relpath (written before\n"
    "records had one) end with 2, naming the file and line.\n"
    "\n"
    "Signatures (--signatures): the Authenticode signature of every PE image,\n"
    "checked offline (nothing is fetched, no revocation list is read):\n"
    "  unsigned       no certificate table, or an empty one (system files signed\n"
    "                 only through a catalog are unsigned here)\n"
    "  signed         the signature holds and signs the image as it is now; trust\n"
    "                 is not judged\n"
    "  trusted        signed, and the signer's chain reaches a certificate of the\n"
    "                 --trust file (each one an anchor) with code-signing usage,\n"
    "                 valid at the time of a valid timestamp, otherwise now\n"
    "  untrusted      signed, --trust given, and the chain does not reach it\n"
    "  bad-digest     the file was changed after it was signed\n"
    "  bad-signature  the signer's signature does not verify\n"
    "  malformed      a certificate table or signature that cannot be read\n"
    "The signer is the signing certificate's common name (or its whole subject);\n"
    "signed_at is the time of a valid timestamp (RFC 3161 or counter-signature).\n"
    "Notes: the digest algorithms (sha1, sha256, ...), nested:N (N further\n"
    "signatures, each checked; a failing one as nested-K:STATUS),\n"
    "data-after-signature, padding-in-certificate-table (bytes hidden inside the\n"
    "table), expired (no valid timestamp and the signer is out of date),\n"
    "bad-timestamp, timestamp-untrusted, untrusted:REASON (no-anchor, expired,\n"
    "not-yet-valid, wrong-usage, ...). Only images with a certificate table are\n"
    "read whole. The --trust FILE holds PEM or DER certificates; the system's\n"
    "certificate bundle is never used.\n"
    "\n"
    "Policy (--expect kind=LIST, machine=LIST or signature=LIST, repeatable, all\n"
    "must hold): each\n"
    "listed file that breaks a rule is reported on standard error as\n"
    "\"path: kind EXE32, expected DLL64|EXE64\" (the path escaped as in tsv); the\n"
    "output is still written and a summary line counts the kinds seen. Files with\n"
    "the empty kind pass kind rules; machine rules apply to PE images, where an\n"
    "image without a readable machine counts as \"none\"; signature rules apply to\n"
    "PE images (signature=trusted needs --trust). Each folder that could\n"
    "not be read is reported as \"path: folder not read (reason)\", each regular\n"
    "file that could not be read (it is still listed) as \"path: file not read\n"
    "(reason)\"; either fails the check. Without --expect both pass quietly.\n"
    "\n"
    "Archives (--archives): zip and the packages that are zips (.nupkg, .jar,\n"
    ".apk, .appx, .msix, .vsix), 7z (self-extracting ones too), tar with gzip,\n"
    "bzip2, xz or zstd, ISO 9660, cabinets, MSI installers and SZDD/KWAJ files\n"
    "(SETUP.EX_) are read in memory, nothing extracted: each member whose name\n"
    "passes the filter is a row of its own, named \"archive!/member\" (\"!/\"\n"
    "between nested levels); in json its \"path\" is the archive on disk and\n"
    "\"member\" the list of names from the outermost archive inward. Archives\n"
    "inside archives are read to --archive-depth levels (default 3, 0: none).\n"
    "Only the bytes of a member that classification needs are decompressed;\n"
    "all the bytes decompressed for one archive on disk count against\n"
    "--archive-budget (default 1 GiB), and at most --archive-entries entries of\n"
    "each archive are read (default 100000). With --versions, --hash or\n"
    "--signatures each member whose name passes the filter is read whole in\n"
    "memory (up to 64 MiB, the budget counting it) for its versions, hashes and\n"
    "signature; one that cannot be is reported as \"path: member not read whole\n"
    "(reason)\" and listed without them. An archive that cannot be read\n"
    "(encrypted, an unsupported method, part of a multi-volume set, truncated or\n"
    "damaged) is reported as \"path: archive not read (reason)\", one cut short\n"
    "by a limit as \"path: archive cut short (reason)\", with its members found\n"
    "so far kept; with --expect either fails the check as an unread folder does.\n"
    "A cabinet an installer names outside itself is reported as \"path: external\n"
    "cabinet NAME\", and fails the check when it is missing.\n"
    "\n"
    "Threads (--jobs N): folders are listed and files read by N threads ahead of\n"
    "the output, which keeps the order of a walk by one thread; --jobs 1 walks\n"
    "on one thread. Default: while the files come from memory, a thread for each\n"
    "processor and one more (a few at most) where there are folders for them;\n"
    "more while reading waits on the disk, up to %1.\n"
    "\n"
    "Output is written as the walk finds files, except the workbooks, which are\n"
    "written at the end.\n"
    "\n"
    "Exit codes: 0 done (and every rule held), 1 a file broke an --expect rule\n"
    "or a change listed in --fail-on occurred,\n"
    "2 a usage error, a missing FOLDER, an invalid mask, a failed walk, output\n"
    "that could not be written, or with --expect a folder, a file or an archive\n"
    "that could not be read. Records found before an invalid mask are still\n"
    "written.";

// The noreturn mark matters to callers: ParseForm ends in this call without a return value, and
// the checks below carry on as if the bad case were gone. A version that returned would let them
// continue with refused input.
[[noreturn]] void Usage(const QString& Text)
{
  throw TUsageError{Text};
}

// Flattens repeated options and comma lists into one list in the order given: the values "a, b"
// and "c" give a, b, c. Empty parts are dropped before trimming, so "a,,b" gives two items, while
// "a, ,b" keeps an empty middle item that the later name checks refuse.
QStringList ListItems(const QStringList& Values)
{
  QStringList items;
  for (const QString& v : Values)
    for (const QString& item : v.split(u',', Qt::SkipEmptyParts)) items << item.trimmed();
  return items;
}

// The spellings NormalisedKind hands back, whatever case the user typed. The empty kind is not in
// the table; it is asked for with the word "none".
const char* const KindNames[] = {"DOS", "EXE16", "EXE32", "EXE64", "DLL16", "DLL32", "DLL64", "VXD", "ROM"};
// Entries have to be lower case, because NormalisedMachine lowers the item and then compares
// exactly; an entry with a capital letter would not be found.
const char* const MachineNames[] = {"x86", "x64", "arm64", "arm64ec", "arm64x", "x86-chpe", "arm", "ia64"};

// Maps each item through the given function, keeps the first-seen order and drops repeats. Repeats
// are judged after mapping, so "exe64,EXE64" leaves the single entry EXE64. What is the noun used
// in the error texts.
QStringList Normalised(const QStringList& Items, QString (*Normalise)(const QString&), const char* What)
{
  QStringList out;
  for (const QString& item : Items) {
    const QString n = Normalise(item);
    // An empty result is the mapping function's sign for an unknown item, which is why the empty
    // kind or machine has to travel as "none". Both texts go into one arg call, so an item that
    // itself contains %1 is shown as typed and not filled in again.
    if (n.isEmpty()) Usage(QStringLiteral("Unknown %1 '%2'.").arg(QLatin1StringView(What), item));
    if (!out.contains(n)) out << n;
  }
  // Reached by values such as "" or ",". Letting an empty list through would turn a filter into
  // "keep all", since an empty Kinds or Machines means exactly that.
  if (out.isEmpty()) Usage(QStringLiteral("An empty %1 list.").arg(QLatin1StringView(What)));
  return out;
}

// Pairs the spelling accepted by --columns with its bit in the column mask.
struct TColumnName {
  const char* Name;
  TScanColumn Column;
};
// Names are lower case, as ParseColumns lowers the item before comparing. The order here has no
// effect on the output, because only the bits are kept. A new column needs an entry here and a
// mention in the error text of ParseColumns.
const TColumnName ColumnNames[] = {
    {"name", scName},       {"bits", scBits},           {"extension", scExtension}, {"date", scDate},
    {"size", scSize},       {"machine", scMachine},     {"subsystem", scSubsystem}, {"dotnet", scDotnet},
    {"file_version", scFileVersion}, {"product_version", scProductVersion}, {"company", scCompany},
    {"description", scDescription},  {"product", scProduct},                {"sha256", scSha256},
    {"imphash", scImphash},
    {"signature", scSignature}, {"signer", scSigner},
};

// The accepted --fail-on names, in lower case because the items are lowered before the comparison.
// The error text in ParseScanCommandLine lists the same names and has to be kept in step.
const char* const FailOnNames[] = {"added",  "removed",   "moved",        "kind", "machine", "subsystem",
                                   "dotnet", "signature", "version-down", "hash"};

// Gathers the named columns into a bit mask, so the order and repeats in the list are lost:
// "size,name" and "name,size,name" both give 16 + 1 = 17. The first unknown name ends parsing.
unsigned ParseColumns(const QString& Text)
{
  unsigned columns = 0;
  for (const QString& item : Text.split(u',', Qt::SkipEmptyParts)) {
    const QString name = item.trimmed().toLower();
    bool known = false;
    for (const TColumnName& c : ColumnNames) {
      if (name == QLatin1StringView(c.Name)) {
        columns |= c.Column;
        known = true;
      }
    }
    if (!known)
      Usage(QStringLiteral("Unknown column '%1' (expected name, bits, extension, date, size, machine, "
                           "subsystem, dotnet, file_version, product_version, company, description, product, "
                           "sha256, imphash, signature or signer).")
                .arg(item));
  }
  return columns;
}

// Looks the name up without regard to case. The text is not trimmed, so a name with a space around
// it is unknown.
TScanForm ParseForm(const QString& Text)
{
  static const struct {
    const char* Name;
    TScanForm Form;
  } forms[] = {{"tsv", TScanForm::Tsv},   {"txt", TScanForm::Txt},   {"csv", TScanForm::Csv},
               {"html", TScanForm::Html}, {"xls", TScanForm::Xls},   {"xlsx", TScanForm::Xlsx},
               {"json", TScanForm::Json}};
  const QString name = Text.toLower();
  for (const auto& f : forms)
    if (name == QLatin1StringView(f.Name)) return f.Form;
  // Stands in for the final return: Usage throws, so no path leaves this function without a form.
  Usage(QStringLiteral("Unknown format '%1' (expected tsv, txt, csv, html, xls, xlsx or json).").arg(Text));
}

// Splits at the first '=' and normalises both halves: "Kind = exe64, dll64" becomes a Kind rule
// allowing EXE64 and DLL64. The word on the left picks the function that checks the items on the
// right.
TExpectRule ParseRule(const QString& Text)
{
  const qsizetype eq = Text.indexOf(u'=');
  // Without '=' the word stays empty, matches none of the branches below and ends in the "Unknown
  // rule" error. With "kind=" the word is known but the list is empty, so Normalised reports that
  // instead.
  const QString what = eq < 0 ? QString() : Text.left(eq).trimmed().toLower();
  const QStringList items = eq < 0 ? QStringList() : ListItems({Text.mid(eq + 1)});
  TExpectRule rule;
  if (what == u"kind") {
    rule.What = TExpectRule::Kind;
    rule.Allowed = Normalised(items, NormalisedKind, "kind");
  } else if (what == u"machine") {
    rule.What = TExpectRule::Machine;
    rule.Allowed = Normalised(items, NormalisedMachine, "machine");
  } else if (what == u"signature") {
    rule.What = TExpectRule::Signature;
    rule.Allowed = Normalised(items, NormalisedSignature, "signature status");
  } else {
    Usage(QStringLiteral("Unknown rule '%1' (expected kind=LIST, machine=LIST or signature=LIST).").arg(Text));
  }
  return rule;
}

// A byte count: a number with an optional unit K, M, G or T (powers of 1024,
// "KiB" and "k" too); 0 when the text is not one.
std::uint64_t ParseByteCount(const QString& Text)
{
  QString t = Text.trimmed();
  qsizetype digits = 0;
  while (digits < t.size() && t.at(digits).isDigit()) ++digits;
  // At least one leading digit is required, so "G" and "-5" both give 0.
  if (digits == 0) return 0;
  bool ok = false;
  const std::uint64_t n = t.left(digits).toULongLong(&ok);
  // Conversion fails when the digits do not fit in 64 bits; that counts as not a size rather than
  // as a very large one.
  if (!ok) return 0;
  QString unit = t.mid(digits).trimmed().toUpper();
  // "IB" has to be tried before "B": "KIB" loses two letters and becomes K, whereas dropping just
  // the B would leave the unknown unit KI. "KB" also becomes K, and a lone "B" becomes the empty
  // unit, plain bytes.
  if (unit.endsWith(u"IB")) unit.chop(2);
  else if (unit.endsWith(u'B')) unit.chop(1);
  // The unit is kept as a power of two: K multiplies by 1024, a shift of 10, and each larger unit
  // adds 10 more. With no unit the shift stays 0 and the number is taken as bytes.
  int shift = 0;
  if (unit == u"K") shift = 10;
  else if (unit == u"M") shift = 20;
  else if (unit == u"G") shift = 30;
  else if (unit == u"T") shift = 40;
  else if (!unit.isEmpty()) return 0;
  // Refuses a number whose high bits the shift would push out, which would otherwise give a small
  // wrong size. For T the limit is 2^24 - 1, so 16777215T passes and 16777216T gives 0.
  if (shift && n > (~std::uint64_t(0) >> shift)) return 0;
  // "2G" gives 2 shifted by 30, which is 2147483648. A typed "0" also gives 0, so a caller cannot
  // tell it from text that is not a size.
  return n << shift;
}

}  // namespace

// Builds the mask from the two flags: versions ask for one fact, --hash for both the SHA-256 and
// the import hash, and neither gives 0. Call it once Versions and Hash are final, since --columns
// can still raise them during parsing.
unsigned ModuleFactsWanted(const TScanCliOptions& Options)
{
  return (Options.Versions ? unsigned(mfVersion) : 0u) | (Options.Hash ? unsigned(mfSha256 | mfImpHash) : 0u);
}

// Returns the spelling from the table and not the user's, so "exe64" comes back as EXE64 and
// "None" as none. Later comparisons can then be exact.
QString NormalisedKind(const QString& Item)
{
  for (const char* k : KindNames)
    if (Item.compare(QLatin1StringView(k), Qt::CaseInsensitive) == 0) return QLatin1StringView(k);
  if (Item.compare(u"none", Qt::CaseInsensitive) == 0) return QStringLiteral("none");
  return QString();
}

// Accepts a name from the table, "none", or a raw machine number in hexadecimal, and returns it in
// lower case: "X64" gives x64 and "0x01C2" gives 0x01c2.
QString NormalisedMachine(const QString& Item)
{
  const QString m = Item.toLower();
  for (const char* k : MachineNames)
    if (m == QLatin1StringView(k)) return m;
  if (m == u"none") return m;
  bool ok = false;
  // The length test insists on 0x and four more characters, so "0x1c2" is refused although it
  // names the same number as "0x01c2"; the value stays text, and two spellings would not compare
  // equal. The converted number is thrown away, and the comma expression yields just whether the
  // conversion worked.
  if (m.size() == 6 && m.startsWith(u"0x") && (void(m.mid(2).toUShort(&ok, 16)), ok)) return m;
  return QString();
}

// Goes from text to status and back, which yields the one spelling SignatureStatusText uses. The
// status None maps to the empty string, so Normalised treats it as an unknown item and a rule
// cannot name it.
QString NormalisedSignature(const QString& Item)
{
  const TSignatureStatus s = SignatureStatusFromText(Item.toLower());
  return s == TSignatureStatus::None ? QString() : SignatureStatusText(s);
}

// Stops at the first problem, so the order of the checks decides which message the user sees.
// Options are read into O, the reading flags are derived from them, and then either the --diff
// branch or the plain scan branch checks its own combinations and fills the remaining Inputs.
TScanCliOptions ParseScanCommandLine(const QStringList& Args)
{
  QCommandLineParser Parser;
  Parser.setApplicationDescription(QString::fromLatin1(Description).arg(DefaultScanJobs()));
  Parser.addHelpOption();
  // The default mask is given to the parser as the option's default value, so value() returns it
  // when --filter is absent. The help shows it with spaces instead of semicolons; both separate
  // items.
  const QCommandLineOption FilterOpt(
      "filter",
      "Filter: items separated by ';' or spaces; wildcard masks matched against the whole "
      "name (ASCII letters in any case), or substrings with --case-sensitive. Default: " +
          QString(DefaultFileMask).replace(u';', u' '),
      "TEXT", DefaultFileMask);
  const QCommandLineOption CaseOpt("case-sensitive", "Treat filter items as case-sensitive substrings.");
  const QCommandLineOption NoSubOpt("no-subfolders", "List only the files directly in FOLDER.");
  const QCommandLineOption NoSizeOpt("no-size", "Do not measure sizes (the size field is -1, or null in JSON).");
  // The default "tsv" makes value() usable without a test, while isSet() still tells whether the
  // user gave the option. The --diff branch relies on that difference.
  const QCommandLineOption FormatOpt("format", "Output form: tsv (default), txt, csv, html, xls, xlsx or json.",
                                     "FORM", "tsv");
  const QCommandLineOption ColumnsOpt(
      "columns",
      "Columns of the tsv, txt, csv, html, xls and xlsx forms, comma-separated, always written in the "
      "order name, bits, extension, date, size, machine, subsystem, dotnet, file_version, "
      "product_version, company, description, product, sha256, imphash, signature, signer whatever order "
      "is given (the details columns imply --details, the version columns --versions, sha256 and imphash "
      "--hash, signature and signer --signatures). Default: the first five, and the columns of --details, "
      "--versions, --hash and --signatures when given. In tsv, name is the full path.",
      "LIST");
  const QCommandLineOption NoHeadersOpt("no-headers", "Leave out the header line of txt, csv, html, xls and xlsx.");
  const QCommandLineOption TreeOpt("tree", "Indent the name by folder depth (txt, csv, html, xls and xlsx).");
  // Two names for one option; asking the parser with this object covers both -o and --output.
  const QCommandLineOption OutputOpt(QStringList{"o", "output"},
                                     "Write to FILE, replacing it only when complete (default: standard output).",
                                     "FILE");
  const QCommandLineOption DetailsOpt("details", "Read machine, subsystem and .NET details of PE images.");
  const QCommandLineOption KindOpt("kind", "Keep only files of these kinds (comma-separated; 'none' for the empty kind).",
                                   "LIST");
  const QCommandLineOption MachineOpt(
      "machine", "Keep only files for these machines (comma-separated; 'none' for files without one). Implies --details.",
      "LIST");
  // Each occurrence is read through values() further down, so several rules can be given in one
  // command line.
  const QCommandLineOption ExpectOpt(
      "expect", "A rule every listed file must keep: kind=LIST, machine=LIST or signature=LIST (repeatable).", "RULE");
  const QCommandLineOption VersionsOpt(
      "versions", "Read the version resource of PE and NE modules: file_version, product_version, company, "
                  "description, product.");
  const QCommandLineOption HashOpt("hash", "Read every byte of each file for its sha256, and the imphash of PE images.");
  const QCommandLineOption DiffOpt("diff",
                                   "Compare OLD with NEW (the positional argument): each a folder, scanned now with "
                                   "the options given, or a JSON Lines file written by --format json.",
                                   "OLD");
  const QCommandLineOption FailOnOpt("fail-on",
                                     "With --diff: exit with 1 when one of these changes occurs (comma-separated: "
                                     "added, removed, moved, kind, machine, subsystem, dotnet, signature, "
                                     "version-down, hash).",
                                     "LIST");
  const QCommandLineOption SignaturesOpt("signatures", "Check the Authenticode signatures of PE images.");
  const QCommandLineOption TrustOpt(
      "trust", "Judge trust against the certificates of FILE (PEM or DER), every one an anchor. Implies --signatures.",
      "FILE");
  const QCommandLineOption JobsOpt("jobs", QStringLiteral("Threads that read folders and files (1 to %1).").arg(MaxScanJobs),
                                   "N");
  const QCommandLineOption ArchivesOpt("archives", "Look inside archives, packages and installers (see below).");
  const QCommandLineOption DepthOpt("archive-depth", "Levels of archives inside archives read (default 3; 0: none).",
                                    "N");
  const QCommandLineOption BudgetOpt(
      "archive-budget", "Bytes decompressed for one archive at most, with K, M, G or T for powers of 1024 (default 1G).",
      "SIZE");
  const QCommandLineOption EntriesOpt("archive-entries", "Entries read from each archive at most (default 100000).",
                                      "N");
  // The parser knows just the options in this list. One that is declared above but left out here
  // would be refused on the command line as unknown.
  Parser.addOptions({FilterOpt, CaseOpt, NoSubOpt, NoSizeOpt, FormatOpt, ColumnsOpt, NoHeadersOpt, TreeOpt,
                     OutputOpt, DetailsOpt, KindOpt, MachineOpt, ExpectOpt, VersionsOpt, HashOpt, DiffOpt,
                     FailOnOpt, SignaturesOpt, TrustOpt, JobsOpt, ArchivesOpt, DepthOpt, BudgetOpt, EntriesOpt});
  Parser.addPositionalArgument("FOLDER", "The folder to walk (with --diff: NEW, a folder or a JSON Lines file).");

  // parse() reports failure to the caller, where process() would print the message and end the
  // program itself. That keeps the exit code in the hands of whoever catches TUsageError.
  if (!Parser.parse(Args)) Usage(Parser.errorText());
  // parse() does not act on --help, so it is handled here. showHelp ends the process, and it comes
  // before the folder check so that --help works without a FOLDER.
  if (Parser.isSet("help")) Parser.showHelp(0);
  const QStringList Folders = Parser.positionalArguments();
  // With --diff the single positional argument is NEW; it is stored in Inputs.Folder just as a
  // plain scan's folder is.
  if (Folders.size() != 1)
    Usage(Parser.isSet(DiffOpt) ? QStringLiteral("--diff OLD needs exactly one NEW (see --help).")
                                : QStringLiteral("Exactly one FOLDER is expected (see --help)."));

  TScanCliOptions O;
  O.Inputs.Folder = Folders.first();
  O.Inputs.CaseSensitive = Parser.isSet(CaseOpt);
  QString Filter = Parser.value(FilterOpt);
  // The star is put in for masks only. With --case-sensitive the items are plain substrings, and a
  // star would be searched for as a character.
  if (Filter.isEmpty() && !O.Inputs.CaseSensitive) Filter = QStringLiteral("*");  // as the window's Start
  O.Inputs.FilterText = ScanFilterText(Filter, O.Inputs.CaseSensitive);
  O.Inputs.IncludeSubfolders = !Parser.isSet(NoSubOpt);
  O.Inputs.CalculateSize = !Parser.isSet(NoSizeOpt);

  // Jobs is written only when the option is given, so that otherwise the default held by
  // TScanInputs stands. Text that is not a number fails through ok, and 0 or a value above
  // MaxScanJobs fails through the range.
  if (Parser.isSet(JobsOpt)) {
    bool ok = false;
    const int jobs = Parser.value(JobsOpt).toInt(&ok);
    if (!ok || jobs < 1 || jobs > MaxScanJobs)
      Usage(QStringLiteral("--jobs needs a number from 1 to %1.").arg(MaxScanJobs));
    O.Inputs.Jobs = jobs;
  }

  O.Form = ParseForm(Parser.value(FormatOpt));
  O.Headers = !Parser.isSet(NoHeadersOpt);
  O.Tree = Parser.isSet(TreeOpt);
  O.OutputFile = Parser.value(OutputOpt);
  // An empty OutputFile means standard output, so an explicit empty name has to be refused here;
  // afterwards the two cases would look the same.
  if (Parser.isSet(OutputOpt) && O.OutputFile.isEmpty()) Usage(QStringLiteral("-o needs a file name."));
  // Repeated options are joined before checking, so "--kind exe64 --kind dll64" equals "--kind
  // exe64,dll64". The test for the option is needed because Normalised refuses an empty list,
  // which is the normal state when no filter is given.
  if (Parser.isSet(KindOpt)) O.Kinds = Normalised(ListItems(Parser.values(KindOpt)), NormalisedKind, "kind");
  if (Parser.isSet(MachineOpt))
    O.Machines = Normalised(ListItems(Parser.values(MachineOpt)), NormalisedMachine, "machine");
  // Unlike the lists above, repeated rules are not merged: each one keeps its own Allowed list.
  for (const QString& r : Parser.values(ExpectOpt)) O.Expect.push_back(ParseRule(r));

  // A machine filter or a machine rule needs the machine of each image, so either one turns on the
  // reading of details even without --details.
  O.Details = Parser.isSet(DetailsOpt) || !O.Machines.isEmpty();
  for (const TExpectRule& r : O.Expect) O.Details |= r.What == TExpectRule::Machine;
  O.Versions = Parser.isSet(VersionsOpt);
  O.Hash = Parser.isSet(HashOpt);
  // Naming anchors makes sense only when signatures are checked, so --trust switches the check on.
  // A signature rule does the same in the loop below.
  O.Signatures = Parser.isSet(SignaturesOpt) || Parser.isSet(TrustOpt);
  for (const TExpectRule& r : O.Expect) {
    O.Signatures |= r.What == TExpectRule::Signature;
    // A gate must never pass on anchors nobody chose.
    if (r.What == TExpectRule::Signature && r.Allowed.contains(u"trusted") && !Parser.isSet(TrustOpt))
      Usage(QStringLiteral("--expect signature=trusted needs --trust FILE."));
  }
  // Chosen columns turn on the reading they need. "name,sha256" gives 1 + 8192 = 8193, which
  // shares a bit with HashColumns (24576), so Hash becomes true. It does not work the other way:
  // --hash beside an explicit list adds no column to it.
  if (Parser.isSet(ColumnsOpt)) {
    O.Columns = ParseColumns(Parser.value(ColumnsOpt));
    O.Details |= (O.Columns & DetailColumns) != 0;
    O.Versions |= (O.Columns & VersionColumns) != 0;
    O.Hash |= (O.Columns & HashColumns) != 0;
    O.Signatures |= (O.Columns & SignatureColumns) != 0;
  } else {
    // The default set follows the flags, so they have to be settled by now. Plain use gives the
    // five basic columns, mask 31; --hash makes it 31 + 24576 = 24607; and --machine x64 brings in
    // all three detail columns through Details.
    O.Columns = BasicColumns | (O.Details ? DetailColumns : 0u) | (O.Versions ? VersionColumns : 0u) |
                (O.Hash ? HashColumns : 0u) | (O.Signatures ? SignatureColumns : 0u);
  }
  // The anchors are loaded during parsing, so a file that cannot be loaded ends the run before a
  // folder is walked.
  if (Parser.isSet(TrustOpt)) {
    if (Parser.value(TrustOpt).isEmpty()) Usage(QStringLiteral("--trust needs a file name."));
    try {
      O.Inputs.Trust = TTrustAnchors::Load(Parser.value(TrustOpt));
    } catch (const EError& E) {
      // Turns the loading error into a usage error, so it reaches the user by the same route as
      // the other bad arguments.
      Usage(E.Message());
    }
  }
  // Has to come from isSet(), because O.Form already holds Tsv when --format was left out.
  O.FormGiven = Parser.isSet(FormatOpt);

  if (Parser.isSet(DiffOpt)) {
    O.DiffOld = Parser.value(DiffOpt);
    // DiffOld is also empty when --diff is not given, so an empty OLD could not be told from a
    // plain scan later.
    if (O.DiffOld.isEmpty()) Usage(QStringLiteral("--diff needs OLD."));
    // Checks the names against FailOnNames in lower case and keeps each one once, so "Kind,kind"
    // leaves a single kind.
    for (const QString& item : ListItems(Parser.values(FailOnOpt))) {
      const QString name = item.toLower();
      bool known = false;
      for (const char* n : FailOnNames) known |= name == QLatin1StringView(n);
      if (!known)
        Usage(QStringLiteral("Unknown change '%1' (expected added, removed, moved, kind, machine, subsystem, "
                             "dotnet, signature, version-down or hash).")
                  .arg(item));
      if (!O.FailOn.contains(name)) O.FailOn << name;
    }
    // An empty list is normal without the option, hence the isSet() test. With it, a value such as
    // "," would set up a check that no change could fail.
    if (Parser.isSet(FailOnOpt) && O.FailOn.isEmpty()) Usage(QStringLiteral("An empty --fail-on list."));
    // Must run before the form check below: without --format the form is still Tsv at this point,
    // and a plain --diff would be refused.
    if (!O.FormGiven) O.Form = TScanForm::Json;  // the program shows text on a terminal
    if (O.Form != TScanForm::Json && O.Form != TScanForm::Txt && O.Form != TScanForm::Html)
      Usage(QStringLiteral("--diff writes json, txt or html."));
    // Expect is tested through its parsed rules and Columns through the option itself, because
    // O.Columns holds a default set even when --columns was not given.
    if (!O.Expect.empty() || Parser.isSet(ColumnsOpt) || O.Tree)
      Usage(QStringLiteral("--expect, --columns and --tree do not apply to --diff."));
    // The sides are scanned as JSON Lines records.
    O.Inputs.ReadDetails = O.Details;
    // The early return skips the assignments at the end of the function, so this branch has to
    // pass the flags on to Inputs itself. A new reading flag needs a line in both places.
    O.Inputs.ReadSignatures = O.Signatures;
    O.Inputs.ModuleFacts = ModuleFactsWanted(O);
    // Set whatever output form was chosen, because the form describes the change records and not
    // how the two sides are scanned.
    O.Inputs.CollectFacts = true;
    return O;
  }
  // Reached only without --diff, where there are no changes that could fail the run.
  if (Parser.isSet(FailOnOpt)) Usage(QStringLiteral("--fail-on applies to --diff."));

  const bool workbook = O.Form == TScanForm::Xls || O.Form == TScanForm::Xlsx;
  // The workbooks are written at the end to a named file, so there is no fallback to standard
  // output for them.
  if (workbook && O.OutputFile.isEmpty())
    Usage(QStringLiteral("The %1 form needs -o FILE.").arg(Parser.value(FormatOpt).toLower()));
  // The option is tested rather than O.Columns, which is filled with defaults for json too.
  if (O.Form == TScanForm::Json && Parser.isSet(ColumnsOpt))
    Usage(QStringLiteral("--columns does not apply to json, whose keys are fixed."));
  if (O.Tree && (O.Form == TScanForm::Json || O.Form == TScanForm::Tsv))
    Usage(QStringLiteral("--tree applies to the txt, csv, html, xls and xlsx forms."));

  // Keeps the filter as the user gave it. The copy has to be taken before the archive masks are
  // added to Inputs.FilterText below, or files that merely have an archive's name would pass as
  // rows.
  O.FileFilterText = O.Inputs.FilterText;
  O.Archives = Parser.isSet(ArchivesOpt);
  // A limit without --archives would have no effect, so it is reported instead of being ignored.
  if (!O.Archives && (Parser.isSet(DepthOpt) || Parser.isSet(BudgetOpt) || Parser.isSet(EntriesOpt)))
    Usage(QStringLiteral("--archive-depth, --archive-budget and --archive-entries apply with --archives."));
  if (Parser.isSet(DepthOpt)) {
    bool ok = false;
    const int depth = Parser.value(DepthOpt).toInt(&ok);
    // Zero is a valid depth and means that archives inside archives are not opened, so the failure
    // of the conversion has to be told by ok and not by the value.
    if (!ok || depth < 0 || depth > 32) Usage(QStringLiteral("--archive-depth needs a number from 0 to 32."));
    O.ArchiveLimits.Depth = depth;
  }
  if (Parser.isSet(BudgetOpt)) {
    const std::uint64_t budget = ParseByteCount(Parser.value(BudgetOpt));
    // ParseByteCount uses 0 for text it cannot read, and a budget of zero is refused with the same
    // message. "512M" arrives here as 536870912.
    if (budget == 0) Usage(QStringLiteral("--archive-budget needs a size such as 512M or 2G."));
    O.ArchiveLimits.Budget = budget;
  }
  if (Parser.isSet(EntriesOpt)) {
    bool ok = false;
    const qulonglong entries = Parser.value(EntriesOpt).toULongLong(&ok);
    // Zero is refused along with text that is not a number, so the cap on entries is at least 1
    // when set from here. Without the option the default of TArchiveLimits stays.
    if (!ok || entries == 0) Usage(QStringLiteral("--archive-entries needs a number of 1 or more."));
    O.ArchiveLimits.EntryCap = std::uint64_t(entries);
  }
  if (O.Archives) {
    // The walk hands archives over whatever their names; their own rows
    // still pass the filter as given, and only those rows are worth their
    // versions and hashes.
    O.Inputs.ModuleFactsFilterText = O.FileFilterText;
    // Widens just the filter of the walk. FileFilterText and ModuleFactsFilterText keep the
    // narrower text, so an archive let in by these masks does not become a row or have its hashes
    // read unless its own name passes.
    O.Inputs.FilterText = WithArchiveNameMasks(O.Inputs.FilterText, O.Inputs.CaseSensitive);
  }

  // Copied last, because rules, filters, --trust and --columns may each have raised these flags
  // above.
  O.Inputs.ReadDetails = O.Details;
  O.Inputs.ReadSignatures = O.Signatures;
  O.Inputs.ModuleFacts = ModuleFactsWanted(O);
  // JSON output needs the collected facts even when no extra reading was asked for. Versions and
  // hashes do not count here, as they are requested through ModuleFacts: a tsv run with just
  // --hash leaves this false.
  O.Inputs.CollectFacts = O.Details || O.Signatures || O.Form == TScanForm::Json;
  return O;
}
