#include "scan/recordsort.h"

#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using TIndex = uint32_t;

// Puts Store into the order given by Keys (Keys[k].second is the index of the
// record that goes to place k), moving each record once along the cycles of
// the permutation. Moves of records do not throw.
template <class TKey>
void Permute(TFileRecords& Store, const std::vector<std::pair<TKey, TIndex>>& Keys)
{
  const size_t N = Store.size();
  std::vector<TIndex> From(N);
  for (size_t k = 0; k < N; ++k)
    From[k] = Keys[k].second;
  for (size_t Start = 0; Start < N; ++Start) {
    if (From[Start] == Start)
      continue;
    TMyRecord Held = std::move(Store[Start]);
    size_t To = Start;
    while (From[To] != Start) {
      const size_t Next = From[To];
      Store[To] = std::move(Store[Next]);
      From[To] = TIndex(To);
      To = Next;
    }
    Store[To] = std::move(Held);
    From[To] = TIndex(To);
  }
}

// Sorts (key, index) pairs by a three-way comparison of the keys, negated
// when descending (ties stay ties), then reorders the store once.
template <class TKey, class TCompare>
void SortByKeys(TFileRecords& Store, std::vector<std::pair<TKey, TIndex>>& Keys, TCompare Compare,
                bool Descending)
{
  if (Descending)
    std::sort(Keys.begin(), Keys.end(), [&](const auto& A, const auto& B) { return Compare(A.first, B.first) > 0; });
  else
    std::sort(Keys.begin(), Keys.end(), [&](const auto& A, const auto& B) { return Compare(A.first, B.first) < 0; });
  Permute(Store, Keys);
}

template <class TValue>
int CompareValues(const TValue& A, const TValue& B)
{
  return A < B ? -1 : (B < A ? 1 : 0);
}

void SortByText(TFileRecords& Store, QString TMyRecord::*Field, bool Descending)
{
  std::vector<std::pair<QStringView, TIndex>> Keys;
  Keys.reserve(Store.size());
  for (size_t i = 0; i < Store.size(); ++i)
    Keys.emplace_back(QStringView(Store[i].*Field), TIndex(i));
  // Case-sensitive QStringView comparison orders by UTF-16 code units, not by
  // locale or code point: "Z" < "\\" < "a", and a surrogate before U+E000.
  SortByKeys(Store, Keys, [](QStringView A, QStringView B) { return A.compare(B, Qt::CaseSensitive); },
             Descending);
}

}  // namespace

void SortRecords(TFileRecords& Store, int Column, bool Descending)
{
  const size_t N = Store.size();
  if (N < 2)
    return;
  switch (Column) {
  case 0:
    SortByText(Store, &TMyRecord::FFullName, Descending);
    break;
  case 1:
    SortByText(Store, &TMyRecord::FBits, Descending);
    break;
  case 2:
    SortByText(Store, &TMyRecord::FExtension, Descending);
    break;
  case 3: {
    // Every text is read before anything moves: one that does not parse
    // throws with the store untouched.
    const TDateTextReader Reader(AppFormatSettings);
    std::vector<std::pair<qint64, TIndex>> Keys;
    Keys.reserve(N);
    const QString* Previous = nullptr;
    qint64 PreviousKey = 0;
    for (size_t i = 0; i < N; ++i) {
      const QString& Text = Store[i].FDate;
      // Records written in the same minute usually share one text buffer.
      if (!Previous || Text.constData() != Previous->constData() || Text.size() != Previous->size()) {
        PreviousKey = Reader.Key(Text);
        Previous = &Text;
      }
      Keys.emplace_back(PreviousKey, TIndex(i));
    }
    SortByKeys(Store, Keys, CompareValues<qint64>, Descending);
    break;
  }
  case 4: {
    std::vector<std::pair<qint64, TIndex>> Keys;
    Keys.reserve(N);
    for (size_t i = 0; i < N; ++i)
      Keys.emplace_back(Store[i].FSize, TIndex(i));
    SortByKeys(Store, Keys, CompareValues<qint64>, Descending);
    break;
  }
  default:
    break;  // no such column: nothing to sort by
  }
}
