/*
 * Finds one member again by reading the archive with a visitor that compares names and ignores the
 * rest. The first match goes to Found while its bytes are still readable, then Cancelled ends the
 * reading.
 */
#include "archive/memberlookup.h"

namespace {

class TLookup : public TArchiveVisitor {
public:
  TLookup(const QStringList& Names, const std::function<void(const TArchiveMember&, TMemberBytes&)>& Found,
          const std::function<bool()>& Stop)
      : FNames(Names), FFound(Found), FStop(Stop)
  {
  }

  bool Met = false;

  void Member(const TArchiveMember& M, TMemberBytes& Bytes) override
  {
    // The names of all levels must match in order, and a later member with the same names is
    // ignored.
    if (Met || M.Names != FNames) return;
    Met = true;
    FFound(M, Bytes);
  }
  void Problem(const TArchiveProblem&) override {}
  bool Cancelled() override { return Met || (FStop && FStop()); }

private:
  const QStringList& FNames;
  const std::function<void(const TArchiveMember&, TMemberBytes&)>& FFound;
  const std::function<bool()>& FStop;
};

}  // namespace

bool FindArchiveMember(const QString& Path, const QStringList& Names, const TArchiveOptions& Options,
                       const std::function<void(const TArchiveMember& Member, TMemberBytes& Bytes)>& Found,
                       const std::function<bool()>& Stop)
{
  if (Names.isEmpty()) return false;
  // A copy, as the depth may be raised: three names need a depth of at least 2.
  TArchiveOptions options = Options;
  // Deep enough for the member, whatever the limits the listing had.
  options.Limits.Depth = qMax(options.Limits.Depth, int(Names.size()) - 1);
  TLookup lookup(Names, Found, Stop);
  ReadArchiveFile(Path, options, lookup);
  return lookup.Met;
}
