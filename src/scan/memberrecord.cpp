/*
 * Builds a member's row and facts by copying: base name and extension come from its last name, the
 * full path from all its names.
 */
#include "scan/memberrecord.h"

#include "classify/UExeType.h"
#include "scan/datetext.h"

std::pair<TMyRecord, TRecordFacts> MemberRecord(const QString& ArchivePath, const TArchiveMember& Member,
                                                const TFormatSettings& Format, bool CalculateSize)
{
  // Names must hold at least one entry, as last() needs an element.
  const QString& last = Member.Names.last();
  TMyRecord rec;
  rec.FName = MemberBaseName(last);
  rec.FFullName = MemberPathText(ArchivePath, Member.Names);
  rec.FBits = KindText(Member.Kind);
  rec.FExtension = ExtensionText(last);
  rec.FDate = DateTextOf(Member.HaveTime ? std::time_t(Member.MTime) : 0, Format);
  // An empty member gives 0, distinct from -1.
  rec.FSize = CalculateSize ? qint64(Member.Size) : -1;
  TRecordFacts facts;
  // MTime is copied even without a time, so check HaveTime first.
  facts.HaveTime = Member.HaveTime;
  facts.MTime = Member.MTime;
  facts.Details = Member.Details;
  return {std::move(rec), std::move(facts)};
}
