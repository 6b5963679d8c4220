#include "common/filerecords.h"

#include <QHashFunctions>

#include <algorithm>

// ---------------------------------------------------------------------------
// Members of archives

QStringList MemberNamesOf(const TMyRecord& Record)
{
  return Record.FMember ? Record.FMember->Names : QStringList();
}

QString DiskPathOf(const TMyRecord& Record)
{
  if (!Record.FMember) return Record.FFullName;
  qsizetype tail = 0;
  for (const QString& n : Record.FMember->Names) tail += 2 + n.size();
  return Record.FFullName.left(qMax<qsizetype>(0, Record.FFullName.size() - tail));
}

TRecordKey RecordKeyOf(const TMyRecord& Record)
{
  return {Record.FFullName, MemberNamesOf(Record)};
}

size_t qHash(const TRecordKey& Key, size_t Seed) noexcept
{
  return qHashMulti(Seed, Key.Path, Key.Member);
}

// ---------------------------------------------------------------------------
// Store operations

void RemoveRecordAt(qsizetype Index, TFileRecords& Store)
{
  if (Index < 0 || Index >= qsizetype(Store.size()))
    return;
  Store.erase(Store.begin() + Index);
}

void RemoveRecordsByFullName(const QString& Path, TFileRecords& Store)
{
  // One pass; the records that stay keep their relative order.
  Store.erase(std::remove_if(Store.begin(), Store.end(),
                             [&Path](const TMyRecord& R) { return R.FFullName == Path; }),
              Store.end());
}

void RemoveFlaggedRecords(const std::vector<bool>& Remove, TFileRecords& Store)
{
  // remove_if tests each record once, in order, before anything moves over it,
  // so a record's address still gives its original index.
  const TMyRecord* const First = Store.data();
  Store.erase(std::remove_if(Store.begin(), Store.end(),
                             [&Remove, First](const TMyRecord& R) {
                               const size_t Index = size_t(&R - First);
                               return Index < Remove.size() && Remove[Index];
                             }),
              Store.end());
}
