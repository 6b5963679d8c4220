/*
 * Turns the members of one archive file into rows and lines for the caller's callbacks. Read
 * builds a TRowVisitor for that archive and passes it to ReadArchiveFile, which reports members,
 * problems and external cabinets to it. The visitor filters by name through its TMemberRows,
 * builds the record, and reads the member's bytes only when module facts or signatures are asked
 * for. What could not be seen completely is counted in Unseen, which Read returns.
 */
#include "app/scancli/scanarchives.h"

#include "archive/archivescan.h"
#include "platform/fsquery.h"
#include "scan/memberrecord.h"
#include "signature/modulesignature.h"

#include <vector>

namespace {

// A path without a slash gives ".", so the lookup stays relative. For "/setup.exe" the result is
// empty, and the "/" the caller adds makes it the root again.
QString FolderOf(const QString& Path)
{
  const qsizetype slash = Path.lastIndexOf(u'/');
  return slash < 0 ? QStringLiteral(".") : Path.left(slash);
}

class TRowVisitor : public TArchiveVisitor {
public:
  TRowVisitor(TMemberRows& Rows, const TScanCliOptions& Options, const TFormatSettings& Format,
              const QString& Archive, const TMemberRows::TRowFn& Row, const TMemberRows::TLineFn& Line,
              const std::function<bool()>& Cancelled)
      : FRows(Rows), FOptions(Options), FFormat(Format), FRow(Row), FLine(Line), FCancelled(Cancelled)
  {
    FMember.Archive = Archive;
  }

  qsizetype Unseen = 0;

  void Member(const TArchiveMember& M, TMemberBytes& Bytes) override
  {
    // The filter sees only the base name of the innermost name, and runs first so that a rejected
    // member costs no record and no read.
    if (!FRows.PassesFilter(MemberBaseName(M.Names.last()))) return;
    auto [rec, facts] = MemberRecord(FMember.Archive, M, FFormat, FOptions.Inputs.CalculateSize);
    FMember.Names = M.Names;
    // When the read fails the row still goes out, with the facts as MemberRecord gave them.
    if (FOptions.Inputs.ModuleFacts || FOptions.Inputs.ReadSignatures) ReadWhole(M, Bytes, facts);
    FRow(rec, facts, FMember);
  }

  void Problem(const TArchiveProblem& P) override
  {
    ++Unseen;
    FLine(EscapedPathBytes(MemberPathText(FMember.Archive, P.Names)) +
          (P.CutShort ? ": archive cut short (" : ": archive not read (") + P.Reason.toUtf8() + ')');
  }

  void Reference(const QStringList& Names, const QString& Text) override
  {
    const QString where = MemberPathText(FMember.Archive, Names);
    // A cabinet beside the installer on disk is read as a file of its own.
    const bool missing = !Names.isEmpty() || !platform::FileExists(FolderOf(FMember.Archive) + u'/' + Text);
    // With Names not empty the cabinet counts as missing without a look at the disk.
    if (missing) ++Unseen;
    FLine(EscapedPathBytes(where) + ": external cabinet " + EscapedPathBytes(Text) +
          (missing ? " (not found)" : ""));
  }

  bool Cancelled() override { return FCancelled && FCancelled(); }

private:
  // The versions, hashes and signature asked for, read from the member's
  // bytes whole in memory as a loose file's are read from the file.
  void ReadWhole(const TArchiveMember& M, TMemberBytes& Bytes, TRecordFacts& Facts)
  {
    std::vector<unsigned char> bytes;
    if (!Bytes.ReadAll(TMemberBytes::MaxKeptBytes, bytes)) {
      // The order picks the reason: a reported error first, then the size limit, and what remains
      // is the budget.
      const QString reason = Bytes.Failed() ? Bytes.ErrorText()
                             : Bytes.Pulled() > TMemberBytes::MaxKeptBytes
                                 ? QStringLiteral("longer than %1").arg(ByteCountText(TMemberBytes::MaxKeptBytes))
                                 : QStringLiteral("the decompression budget is used up");
      FLine(EscapedPathBytes(MemberPathText(FMember.Archive, M.Names)) + ": member not read whole (" +
            reason.toUtf8() + ')');
      return;
    }
    if (FOptions.Inputs.ModuleFacts) {
      // fromRawData copies nothing, so bytes has to stay alive and unchanged while whole is in
      // use.
      const QByteArray whole = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
      Facts.Module = ReadModuleFactsBuffer(whole, M.Kind, FOptions.Inputs.ModuleFacts);
    }
    if (FOptions.Inputs.ReadSignatures && IsPeImageKind(M.Kind))
      Facts.Signature = ReadModuleSignatureBuffer(bytes.data(), bytes.size(), FOptions.Inputs.Trust.get());
  }

  TMemberRows& FRows;
  const TScanCliOptions& FOptions;
  const TFormatSettings& FFormat;
  const TMemberRows::TRowFn& FRow;
  const TMemberRows::TLineFn& FLine;
  const std::function<bool()>& FCancelled;
  TMemberOf FMember;
};

}  // namespace

// Options is kept by reference and must outlive this object, while Format is copied.
TMemberRows::TMemberRows(const TScanCliOptions& Options, const TFormatSettings& Format)
    : FOptions(Options), FFormat(Format), FFilter(Options.FileFilterText, Options.Inputs.CaseSensitive)
{
}

bool TMemberRows::PassesFilter(const QString& Name)
{
  try {
    return FFilter.Matches(Name);
  } catch (...) {
    return false;  // an invalid mask: the walk reports it
  }
}

qsizetype TMemberRows::Read(const TMyRecord& Archive, const TRowFn& Row, const TLineFn& Line,
                            const std::function<bool()>& Cancelled)
{
  TArchiveOptions options;
  options.Limits = FOptions.ArchiveLimits;
  options.ReadDetails = FOptions.Details;
  TRowVisitor visitor(*this, FOptions, FFormat, Archive.FFullName, Row, Line, Cancelled);
  ReadArchiveFile(Archive.FFullName, options, visitor);
  return visitor.Unseen;
}
