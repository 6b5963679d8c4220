#include "scan/recordsort.h"

#include "common/formatsettings.h"
#include "scan/datetext.h"

#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// The store is sorted through a separate array of (key, record index) pairs,
// then reordered once. Keys are small and contiguous; the records and their
// texts are scattered over the heap, and a comparison that had to reach them
// would wait on memory far longer than it computes.

namespace {

using TIndex = uint32_t;

inline void Prefetch(const void* P)
{
  __builtin_prefetch(P);
}

// Puts Store into the order given by From (From[k] is the index of the record
// that goes to place k), moving each record once along the cycles of the
// permutation. Record moves do not throw, so the store stays whole.
void Permute(TFileRecords& Store, std::vector<TIndex>& From, std::vector<TIndex>* Moved)
{
  if (Moved)
    *Moved = From;
  constexpr int Ahead = 4;  // records fetched ahead along a cycle
  const size_t N = Store.size();
  for (size_t Start = 0; Start < N; ++Start) {
    if (From[Start] == Start)
      continue;
    size_t Lead = From[Start];
    for (int k = 0; k < Ahead && Lead != Start; ++k) {
      Prefetch(&Store[Lead]);
      Lead = From[Lead];
    }
    TMyRecord Held = std::move(Store[Start]);
    size_t To = Start;
    while (From[To] != Start) {
      if (Lead != Start) {
        Prefetch(&Store[Lead]);
        Prefetch(reinterpret_cast<const char*>(&Store[Lead]) + 64);
        Lead = From[Lead];
      }
      const size_t Next = From[To];
      Store[To] = std::move(Store[Next]);
      From[To] = TIndex(To);
      To = Next;
    }
    Store[To] = std::move(Held);
    From[To] = TIndex(To);
  }
}

template <class TKey>
void PermuteByKeys(TFileRecords& Store, const std::vector<std::pair<TKey, TIndex>>& Keys, std::vector<TIndex>* Moved)
{
  std::vector<TIndex> From(Keys.size());
  for (size_t k = 0; k < Keys.size(); ++k)
    From[k] = Keys[k].second;
  Permute(Store, From, Moved);
}

void SortNumberKeys(TFileRecords& Store, std::vector<std::pair<qint64, TIndex>>& Keys, bool Descending,
                    std::vector<TIndex>* Moved)
{
  // Negating the comparison: ties stay ties.
  if (Descending)
    std::sort(Keys.begin(), Keys.end(), [](const auto& A, const auto& B) { return B.first < A.first; });
  else
    std::sort(Keys.begin(), Keys.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  PermuteByKeys(Store, Keys, Moved);
}

// ---------------------------------------------------------------------------
// Text columns: code-unit order, by most-significant-chunk refinement. Each
// round copies the next 16 code units of every text still tied into its key
// (one visit to the text per round), sorts the keys by those chunks, and
// goes on with each group of keys whose chunks are equal and whose texts go
// on further. Small groups are finished by direct comparison.

constexpr qsizetype ChunkUnits = 16;

struct TTextKey {
  uint64_t Chunk[4];  // 16 code units, most significant first, 0 past the end
  uint32_t End;       // units left in the chunk (0..16), 17 when the text goes on
  TIndex Index;
};

struct TTextRef {
  const char16_t* Data;
  qsizetype Size;
};

inline int CompareChunks(const TTextKey& A, const TTextKey& B)
{
  for (int i = 0; i < 4; ++i)
    if (A.Chunk[i] != B.Chunk[i])
      return A.Chunk[i] < B.Chunk[i] ? -1 : 1;
  // Equal chunks: a text that ends in the chunk is a prefix of one that ends
  // later (the padding zeros equal the other's real U+0000), so it goes first.
  return A.End < B.End ? -1 : (A.End > B.End ? 1 : 0);
}

inline void FillChunk(TTextKey& Key, const TTextRef& Text, qsizetype Offset)
{
  const qsizetype Left = std::max<qsizetype>(0, Text.Size - Offset);
  const qsizetype Take = std::min(Left, ChunkUnits);
  char16_t Units[ChunkUnits] = {};
  std::copy_n(Text.Data + Offset, Take, Units);
  for (int i = 0; i < 4; ++i)
    Key.Chunk[i] = (uint64_t(Units[4 * i]) << 48) | (uint64_t(Units[4 * i + 1]) << 32) |
                   (uint64_t(Units[4 * i + 2]) << 16) | uint64_t(Units[4 * i + 3]);
  Key.End = Left > ChunkUnits ? uint32_t(ChunkUnits + 1) : uint32_t(Left);
}

void SortByText(TFileRecords& Store, QString TMyRecord::*Field, bool Descending, std::vector<TIndex>* Moved)
{
  const size_t N = Store.size();
  std::vector<TTextRef> Texts(N);
  for (size_t i = 0; i < N; ++i) {
    const QStringView Text(Store[i].*Field);
    Texts[i] = {Text.utf16(), Text.size()};
  }
  std::vector<TTextKey> Keys(N);
  for (size_t i = 0; i < N; ++i)
    Keys[i].Index = TIndex(i);

  auto Before = [Descending](int Compare) { return Descending ? Compare > 0 : Compare < 0; };

  struct TRange {
    size_t Lo, Hi;
    qsizetype Offset;
  };
  std::vector<TRange> Work{{0, N, 0}};
  while (!Work.empty()) {
    const TRange R = Work.back();
    Work.pop_back();

    if (R.Hi - R.Lo <= 32) {
      // A small group: compare the rest of the texts directly.
      std::sort(Keys.begin() + ptrdiff_t(R.Lo), Keys.begin() + ptrdiff_t(R.Hi),
                [&](const TTextKey& A, const TTextKey& B) {
                  const TTextRef& TA = Texts[A.Index];
                  const TTextRef& TB = Texts[B.Index];
                  const QStringView VA(TA.Data + std::min(R.Offset, TA.Size), TA.Size - std::min(R.Offset, TA.Size));
                  const QStringView VB(TB.Data + std::min(R.Offset, TB.Size), TB.Size - std::min(R.Offset, TB.Size));
                  return Before(VA.compare(VB, Qt::CaseSensitive));
                });
      continue;
    }

    constexpr size_t Distance = 8;
    for (size_t k = R.Lo; k < R.Hi; ++k) {
      if (k + 2 * Distance < R.Hi)
        Prefetch(&Texts[Keys[k + 2 * Distance].Index]);
      if (k + Distance < R.Hi) {
        const TTextRef& Soon = Texts[Keys[k + Distance].Index];
        if (Soon.Size > R.Offset)
          Prefetch(Soon.Data + R.Offset);
      }
      FillChunk(Keys[k], Texts[Keys[k].Index], R.Offset);
    }
    std::sort(Keys.begin() + ptrdiff_t(R.Lo), Keys.begin() + ptrdiff_t(R.Hi),
              [&](const TTextKey& A, const TTextKey& B) { return Before(CompareChunks(A, B)); });

    for (size_t Lo = R.Lo; Lo < R.Hi;) {
      size_t Hi = Lo + 1;
      while (Hi < R.Hi && CompareChunks(Keys[Lo], Keys[Hi]) == 0)
        ++Hi;
      if (Hi - Lo > 1 && Keys[Lo].End > ChunkUnits)
        Work.push_back({Lo, Hi, R.Offset + ChunkUnits});
      Lo = Hi;
    }
  }

  std::vector<TIndex> From(N);
  for (size_t k = 0; k < N; ++k)
    From[k] = Keys[k].Index;
  Permute(Store, From, Moved);
}

}  // namespace

void SortRecords(TFileRecords& Store, int Column, bool Descending, const TFormatSettings& Format,
                 std::vector<std::uint32_t>* Moved)
{
  if (Moved)
    Moved->clear();
  const size_t N = Store.size();
  if (N < 2)
    return;
  switch (Column) {
  case 0:
    SortByText(Store, &TMyRecord::FFullName, Descending, Moved);
    break;
  case 1:
    SortByText(Store, &TMyRecord::FBits, Descending, Moved);
    break;
  case 2:
    SortByText(Store, &TMyRecord::FExtension, Descending, Moved);
    break;
  case 3: {
    // Every text is read before anything moves: one that does not parse
    // throws with the store untouched.
    const TDateTextReader Reader(Format);
    std::vector<std::pair<qint64, TIndex>> Keys;
    Keys.reserve(N);
    const QString* Previous = nullptr;
    qint64 PreviousKey = 0;
    constexpr size_t Distance = 8;
    for (size_t i = 0; i < N; ++i) {
      if (i + Distance < N)
        Prefetch(Store[i + Distance].FDate.constData());
      const QString& Text = Store[i].FDate;
      // Records written in the same minute usually share one text buffer.
      if (!Previous || Text.constData() != Previous->constData() || Text.size() != Previous->size()) {
        PreviousKey = Reader.Key(Text);
        Previous = &Text;
      }
      Keys.emplace_back(PreviousKey, TIndex(i));
    }
    SortNumberKeys(Store, Keys, Descending, Moved);
    break;
  }
  case 4: {
    std::vector<std::pair<qint64, TIndex>> Keys;
    Keys.reserve(N);
    for (size_t i = 0; i < N; ++i)
      Keys.emplace_back(Store[i].FSize, TIndex(i));
    SortNumberKeys(Store, Keys, Descending, Moved);
    break;
  }
  default:
    break;  // no such column: nothing to sort by
  }
}

void SortRecordsByRank(TFileRecords& Store, const std::function<std::uint32_t(const TMyRecord&)>& Rank,
                       bool Descending, std::vector<std::uint32_t>* Moved)
{
  if (Moved)
    Moved->clear();
  const size_t N = Store.size();
  if (N < 2)
    return;
  std::vector<std::pair<std::uint32_t, TIndex>> Keys;
  Keys.reserve(N);
  for (size_t i = 0; i < N; ++i)
    Keys.emplace_back(Rank(Store[i]), TIndex(i));
  // Stable: ties keep the order they had, whichever the direction.
  if (Descending)
    std::stable_sort(Keys.begin(), Keys.end(), [](const auto& A, const auto& B) { return B.first < A.first; });
  else
    std::stable_sort(Keys.begin(), Keys.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  PermuteByKeys(Store, Keys, Moved);
}
