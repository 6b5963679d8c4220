/*
 * Turns the members of one archive into result records during a scan. Expand lets the archive
 * reader call a TVisitor, which drops members the filter rejects and collects records and
 * problems. After the read, Expand adds the problems to the shared list and pushes the records on
 * in the order found. FLock guards FProblems alone, which another thread may ask for meanwhile.
 */
#include "ui/archiverows.h"

#include "classify/UExeType.h"
#include "scan/memberrecord.h"
#include "signature/modulesignature.h"

#include <utility>
#include <vector>

class TArchiveRows::TVisitor : public TArchiveVisitor {
public:
  TVisitor(TArchiveRows& Rows, const QString& Archive, const std::function<bool()>& Stop)
      : FRows(Rows), FArchive(Archive), FStop(Stop)
  {
  }

  std::vector<std::pair<TMyRecord, TRecordFacts>> Found;
  QStringList Problems;

  void Member(const TArchiveMember& M, TMemberBytes& Bytes) override
  {
    // Tested first, so that a rejected member costs neither a record nor a read of its bytes.
    if (!FRows.Passes(MemberBaseName(M.Names.last()))) return;
    auto [rec, facts] = MemberRecord(FArchive, M, FRows.FFormat, FRows.FCalculateSize);
    rec.FMember = TMemberRef(new TMemberNames(M.Names));
    // A signature covers the whole member: it is read whole only when asked for.
    std::vector<unsigned char> whole;
    // When ReadAll fails the member is still listed, with Signature as MemberRecord left it.
    if (FRows.FReadSignatures && IsPeImageKind(M.Kind) && Bytes.ReadAll(TMemberBytes::MaxKeptBytes, whole))
      facts.Signature = ReadModuleSignatureBuffer(whole.data(), whole.size(), FRows.FTrust.get());
    Found.emplace_back(std::move(rec), std::move(facts));
  }

  void Problem(const TArchiveProblem& P) override
  {
    Problems << MemberPathText(FArchive, P.Names) +
                    (P.CutShort ? QStringLiteral(": archive cut short (") : QStringLiteral(": archive not read (")) +
                    P.Reason + u')';
  }

  // An empty FStop means nothing can cancel; calling it would throw std::bad_function_call.
  bool Cancelled() override { return FStop && FStop(); }

private:
  // References suffice because the visitor lives only inside Expand, whose arguments outlast it.
  TArchiveRows& FRows;
  const QString& FArchive;
  const std::function<bool()>& FStop;
};

TArchiveRows::TArchiveRows(const TScanInputs& Inputs)
    : FFilter(Inputs.FilterText, Inputs.CaseSensitive),
      FFormat(Inputs.Format),
      FCalculateSize(Inputs.CalculateSize),
      FReadSignatures(Inputs.ReadSignatures),
      FTrust(Inputs.Trust)
{
  // The reader's defaults: depth, budget and entry cap as the scanner's.
  FOptions.ReadDetails = Inputs.ReadDetails;
}

bool TArchiveRows::Passes(const QString& Name)
{
  return FFilter.Matches(Name);
}

bool TArchiveRows::Lists(const TMyRecord& Record)
{
  return Passes(Record.FName);
}

void TArchiveRows::Expand(const QString& Path, const TPush& Push, const std::function<bool()>& Stop)
{
  TVisitor visitor(*this, Path, Stop);
  ReadArchiveFile(Path, FOptions, visitor);
  if (!visitor.Problems.isEmpty()) {
    std::lock_guard lock(FLock);
    FProblems << visitor.Problems;
  }
  // Handed over once the archive is read: the reader is never left by an exception.
  for (auto& [rec, facts] : visitor.Found) Push(std::move(rec), facts);
}

QStringList TArchiveRows::Problems() const
{
  std::lock_guard lock(FLock);
  return FProblems;
}
