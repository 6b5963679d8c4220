#include "common/filerecords.h"

#include <algorithm>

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
