#include "scan/filtermask.h"

#include "platform/error.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace {

bool IsSeparatorSpace(char16_t C)
{
  return C >= 0x0001 && C <= 0x0020;
}

// Only the ASCII letters compare without regard to case.
inline char16_t Fold(char16_t C)
{
  return (C >= u'a' && C <= u'z') ? char16_t(C - (u'a' - u'A')) : C;
}

// Most elements of a mask may directly follow a "*" (the end of the mask
// counts as one).
constexpr int MaxStarElements = 30;

}  // namespace

QString LowerAsciiLetters(QString Text)
{
  // A text without capitals is handed back as it is, uncopied.
  const auto Capital = [](QChar C) { return C.unicode() >= u'A' && C.unicode() <= u'Z'; };
  if (std::none_of(Text.cbegin(), Text.cend(), Capital)) return Text;
  for (QChar& C : Text) {
    const char16_t U = C.unicode();
    if (U >= u'A' && U <= u'Z') C = QChar(char16_t(U + (u'a' - u'A')));
  }
  return Text;
}

QStringList SplitFilterText(const QString& FilterText)
{
  QStringList Items;
  const qsizetype N = FilterText.size();
  const char16_t* T = QStringView(FilterText).utf16();
  qsizetype i = 0;
  auto SkipSpaces = [&] {
    while (i < N && IsSeparatorSpace(T[i]))
      ++i;
  };

  SkipSpaces();
  while (i < N) {
    QString Item;
    if (T[i] == u'"') {
      // Runs to the next lone quote (or the end); "" inside stands for one.
      ++i;
      while (i < N) {
        if (T[i] == u'"') {
          if (i + 1 < N && T[i + 1] == u'"') {
            Item += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        Item += QChar(T[i]);
        ++i;
      }
    } else {
      const qsizetype Start = i;
      while (i < N && T[i] != u';' && !IsSeparatorSpace(T[i]))
        ++i;
      Item = FilterText.mid(Start, i - Start);
    }
    Items << Item;
    SkipSpaces();
    if (i < N && T[i] == u';') {
      ++i;
      if (i == N) {
        Items << QString();  // a ";" that ends the text adds one empty item
        break;
      }
      SkipSpaces();
    }
  }
  return Items;
}

// ---------------------------------------------------------------------------
// A compiled wildcard mask.
//
// Position in the invalid-mask message: the 1-based index (in UTF-16 units)
// of the character at which reading the mask stopped, or the length of the
// mask + 1 when the end of the mask is where it failed:
//   set not closed ("[abc", "[a-")      -> length + 1, where "]" was missing
//   empty set ("[]", "[!]")             -> the "]" that closes it
//   "-" with no single character before ("[-a]", "[a-c-e]") -> that "-"
//   31st element directly after a "*"   -> the last character of that
//                                          element (a set's "]"), or
//                                          length + 1 for the end of the mask

struct TFileFilter::TItem {
  struct TSet {
    std::array<uint64_t, 2> Ascii{};  // folded characters 0..127
    std::vector<std::pair<char16_t, char16_t>> Ranges;  // folded characters from 128 on
    bool Negate = false;

    void Add(char16_t Lo, char16_t Hi)
    {
      for (unsigned C = Lo; C <= Hi && C < 128; ++C)
        Ascii[C >> 6] |= uint64_t(1) << (C & 63);
      if (Hi >= 128)
        Ranges.emplace_back(std::max<char16_t>(Lo, 128), Hi);
    }
    bool Contains(char16_t C) const
    {
      bool In = false;
      if (C < 128) {
        In = (Ascii[C >> 6] >> (C & 63)) & 1;
      } else {
        for (const auto& [Lo, Hi] : Ranges)
          if (C >= Lo && C <= Hi) {
            In = true;
            break;
          }
      }
      return In != Negate;
    }
  };

  struct TToken {
    enum TKind : uint8_t { Star, Any, Literal, Set } Kind;
    char16_t Char = 0;  // Literal, folded
    uint32_t SetIndex = 0;
  };

  QString Text;
  bool Compiled = false;
  std::vector<TToken> Tokens;
  std::vector<TSet> Sets;
  // The common mask "*" followed by plain characters ("*.exe"): the name
  // matches when it ends with them. Folded.
  bool SuffixOnly = false;
  std::u16string Suffix;

  explicit TItem(QString T) : Text(std::move(T)) {}

  [[noreturn]] void Invalid(qsizetype Position) const
  {
    throw EMaskException(QStringLiteral("'%1' is an invalid mask at (%2)").arg(Text, QString::number(Position)));
  }

  void Compile();
  bool Match(QStringView Name) const;
};

void TFileFilter::TItem::Compile()
{
  std::vector<TToken> Out;
  std::vector<TSet> OutSets;
  const char16_t* M = QStringView(Text).utf16();
  const qsizetype N = Text.size();
  bool AfterStar = false;
  int StarElements = 0;

  // Called with the 1-based position of each element as it is completed.
  auto Element = [&](qsizetype Position) {
    if (!AfterStar)
      return;
    if (++StarElements > MaxStarElements)
      Invalid(Position);
    Out.push_back({TToken::Star});
    AfterStar = false;
  };

  for (qsizetype i = 0; i < N; ++i) {
    const char16_t C = M[i];
    if (C == u'*') {
      AfterStar = true;  // a run of stars is one
    } else if (C == u'?') {
      if (!AfterStar) {  // "*?" matches like "*"
        Element(i + 1);
        Out.push_back({TToken::Any});
      }
    } else if (C == u'[') {
      TSet Set;
      qsizetype j = i + 1;
      if (j < N && M[j] == u'!') {
        Set.Negate = true;
        ++j;
      }
      bool Empty = true, HaveSingle = false;
      char16_t Last = 0;
      while (j < N && M[j] != u']') {
        if (M[j] == u'-') {
          if (!HaveSingle)
            Invalid(j + 1);
          ++j;
          if (j >= N)
            break;  // not closed
          // The character after "-" ends the range, whatever it is. A range
          // whose end lies before its start adds nothing; Last stays in.
          const char16_t Hi = Fold(M[j]);
          if (Last <= Hi)
            Set.Add(Last, Hi);
          HaveSingle = false;  // a "-" right after a range has no single character before it
        } else {
          Last = Fold(M[j]);
          Set.Add(Last, Last);
          HaveSingle = true;
          Empty = false;
        }
        ++j;
      }
      if (j >= N)
        Invalid(N + 1);
      if (Empty)
        Invalid(j + 1);
      Element(j + 1);
      Out.push_back({TToken::Set, 0, uint32_t(OutSets.size())});
      OutSets.push_back(std::move(Set));
      i = j;
    } else {
      Element(i + 1);
      Out.push_back({TToken::Literal, Fold(C)});
    }
  }
  Element(N + 1);  // the end of the mask

  Tokens = std::move(Out);
  Sets = std::move(OutSets);
  SuffixOnly = !Tokens.empty() && Tokens[0].Kind == TToken::Star &&
               std::all_of(Tokens.begin() + 1, Tokens.end(), [](const TToken& T) { return T.Kind == TToken::Literal; });
  if (SuffixOnly)
    for (size_t k = 1; k < Tokens.size(); ++k) Suffix += Tokens[k].Char;
  Compiled = true;
}

// Greedy matching with one backtrack point: the last "*" seen takes one more
// character each time the rest fails. Time is bounded by name length times
// mask length, however many stars the mask holds.
bool TFileFilter::TItem::Match(QStringView Name) const
{
  const char16_t* S = Name.utf16();
  const size_t N = size_t(Name.size()), M = Tokens.size();
  if (SuffixOnly) {
    const size_t K = Suffix.size();
    if (N < K)
      return false;
    for (size_t k = 0; k < K; ++k)
      if (Fold(S[N - K + k]) != Suffix[k])
        return false;
    return true;
  }
  size_t p = 0, s = 0;
  size_t StarP = SIZE_MAX, StarS = 0;
  while (s < N) {
    if (p < M) {
      const TToken& T = Tokens[p];
      if (T.Kind == TToken::Star) {
        StarP = ++p;
        StarS = s;
        continue;
      }
      bool Ok;
      switch (T.Kind) {
      case TToken::Any:
        Ok = true;
        break;
      case TToken::Literal:
        Ok = Fold(S[s]) == T.Char;
        break;
      default:
        Ok = Sets[T.SetIndex].Contains(Fold(S[s]));
        break;
      }
      if (Ok) {
        ++p;
        ++s;
        continue;
      }
    }
    if (StarP == SIZE_MAX)
      return false;
    p = StarP;
    s = ++StarS;
  }
  while (p < M && Tokens[p].Kind == TToken::Star)
    ++p;
  return p == M;
}

// ---------------------------------------------------------------------------

TFileFilter::TFileFilter(const QString& FilterText, bool CaseSensitive) : FCaseSensitive(CaseSensitive)
{
  const QStringList Items = SplitFilterText(FilterText);
  FItems.reserve(size_t(Items.size()));
  for (const QString& Item : Items)
    FItems.push_back(std::make_unique<TItem>(Item));
}

TFileFilter::~TFileFilter() = default;
TFileFilter::TFileFilter(TFileFilter&&) noexcept = default;
TFileFilter& TFileFilter::operator=(TFileFilter&&) noexcept = default;

bool TFileFilter::Matches(const QString& FileName)
{
  return Matches(QStringView(FileName));
}

bool TFileFilter::Matches(QStringView FileName)
{
  for (const auto& Item : FItems) {
    if (FCaseSensitive) {
      // A substring test; "*" and "?" are plain characters here.
      if (Item->Text.isEmpty() || FileName.contains(Item->Text, Qt::CaseSensitive))
        return true;
      continue;
    }
    if (!Item->Compiled)
      Item->Compile();  // raises for an invalid mask, each time it is reached
    if (Item->Match(FileName))
      return true;
  }
  return false;
}

bool MatchesFilter(const QString& FileName, const QString& FilterText, bool CaseSensitive)
{
  return TFileFilter(FilterText, CaseSensitive).Matches(FileName);
}

QString FilterTextForCase(QString FilterText, bool CaseSensitive)
{
  if (!CaseSensitive) return WrapFilterItems(FilterText);
  FilterText.remove(u'*');
  FilterText.remove(u'?');
  return FilterText;
}

QString WrapFilterItems(const QString& FilterText)
{
  if (!FilterText.contains(u';')) return FilterText.isEmpty() ? QStringLiteral("*") : u'*' + FilterText + u'*';
  QStringList items = FilterText.split(u';');
  for (QString& item : items) {
    qsizetype first = 0, end = item.size();
    while (first < end && item.at(first).isSpace()) ++first;
    while (end > first && item.at(end - 1).isSpace()) --end;
    if (first == end) continue;
    item.insert(end, u'*');
    item.insert(first, u'*');
  }
  return items.join(u';');
}
