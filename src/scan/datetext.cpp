#include "scan/datetext.h"

#include "platform/error.h"
#include "platform/fsquery.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <array>
#include <cstring>

// ---------------------------------------------------------------------------
// Writing date texts

namespace {

QString FormatDateTime(const TFormatSettings& S, int Year, int Month, int Day, int Hour, int Minute)
{
  return S.Locale.toString(QDate(Year, Month, Day), S.ShortDateFormat) + u' ' +
         S.Locale.toString(QTime(Hour, Minute), S.ShortTimeFormat);
}

// Files of one folder tend to share a minute: the last texts made, one slot
// per local minute (direct-mapped), per thread.
struct TWriterCache {
  static constexpr size_t Slots = 64;
  struct TEntry {
    qint64 Minute = -1;
    QString Text;
  };
  bool Valid = false;
  TFormatSettings Settings;
  std::array<TEntry, Slots> Entries;
};

}  // namespace

QString DateTextOf(std::time_t mtime, const TFormatSettings& Settings)
{
  struct tm Local;
  if (!localtime_r(&mtime, &Local) || Local.tm_year + 1900 < 1 || Local.tm_year + 1900 > 9999) {
    // A time the calendar cannot show with a four-digit year: written as the
    // epoch, like a time that cannot be read, so that the text reads back.
    return mtime == 0 ? QString() : DateTextOf(0, Settings);
  }
  const int Year = Local.tm_year + 1900;
  const qint64 Minute =
      ((((qint64(Year) * 12 + Local.tm_mon) * 31 + (Local.tm_mday - 1)) * 24 + Local.tm_hour) * 60) +
      Local.tm_min;

  thread_local TWriterCache Cache;
  if (!Cache.Valid || !SameDateTimeFormat(Cache.Settings, Settings)) {
    Cache.Settings = Settings;
    Cache.Entries.fill({});
    Cache.Valid = true;
  }
  TWriterCache::TEntry& Entry = Cache.Entries[size_t(Minute) % TWriterCache::Slots];
  if (Entry.Minute != Minute) {
    Entry.Text = FormatDateTime(Cache.Settings, Year, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour,
                                Local.tm_min);
    Entry.Minute = Minute;
  }
  return Entry.Text;
}

QStringList LongDateTexts(const TFormatSettings& Settings)
{
  QStringList texts;
  // Days 22 to 28 of each month fall on every weekday; 2028 has four-digit
  // years and no narrow digits; 10 and 22 o'clock are two-digit hours in both clocks.
  for (int month = 1; month <= 12; ++month)
    for (int day = 22; day <= 28; ++day)
      for (int hour : {10, 22}) texts << FormatDateTime(Settings, 2028, month, day, hour, 58);
  return texts;
}

QString FileDateText(const QString& Path, const TFormatSettings& Settings)
{
  // A file whose time cannot be read (missing, no permission on a folder of
  // its path, a dangling link, a path over PATH_MAX) shows the epoch: a real
  // date text that reads back, so a sort by date never fails on it.
  std::time_t MTime = 0;
  if (!platform::PathModifiedTime(Path, MTime))
    return DateTextOf(0, Settings);
  return DateTextOf(MTime, Settings);
}

// ---------------------------------------------------------------------------
// Reading date texts back

namespace {

enum TField : uint8_t { FYear, FMonth, FDay, FHour24, FHour12, FMinute, FWeekday, FPm, FieldCount };

struct TElement {
  enum TKind : uint8_t { Literal, Number, Name } Kind;
  uint8_t Field = 0;
  uint8_t MinDigits = 0, MaxDigits = 0;
  int List = -1;  // index into TImpl::Lists for Name
  QString Text;   // Literal
};

// Texts that stand for a value, longest first so that a name that begins
// with another is taken whole.
using TNameList = std::vector<std::pair<QString, int>>;

qint64 KeyOf(const QDate& Date, int Hour, int Minute)
{
  return Date.toJulianDay() * 1440 + Hour * 60 + Minute;
}

}  // namespace

struct TDateTextReader::TImpl {
  TFormatSettings Settings;
  QString Pattern;
  bool Fast = false;
  std::vector<TElement> Elements;
  std::vector<TNameList> Lists;
  char16_t ZeroHigh = 0;  // first unit of a two-unit digit, else 0
  char16_t Zero = u'0';   // (last) unit of the digit 0
  int DigitUnits = 1;

  void Build();
  bool ReadDigit(const char16_t*& P, const char16_t* End, int& Digit) const;
};

namespace {

// One token of a QLocale pattern: the letter and how many of it QLocale takes.
int TokenLength(QChar Letter, qsizetype Run)
{
  switch (Letter.unicode()) {
  case u'd':
  case u'M':
    return int(std::min<qsizetype>(Run, 4));
  case u'h':
  case u'H':
  case u'm':
    return int(std::min<qsizetype>(Run, 2));
  default:
    return int(Run);
  }
}

}  // namespace

void TDateTextReader::TImpl::Build()
{
  const QLocale& L = Settings.Locale;
  Pattern = Settings.ShortDateFormat + u' ' + Settings.ShortTimeFormat;

  // Digits as the locale writes them: ten consecutive code points.
  {
    QString Digits[10];
    for (int i = 0; i < 10; ++i)
      Digits[i] = L.toString(QTime(i, 0), QStringLiteral("H"));
    DigitUnits = int(Digits[0].size());
    if (DigitUnits < 1 || DigitUnits > 2)
      return;
    for (int i = 0; i < 10; ++i) {
      if (Digits[i].size() != DigitUnits || Digits[i].back().unicode() != Digits[0].back().unicode() + i ||
          (DigitUnits == 2 && Digits[i].front() != Digits[0].front()))
        return;
    }
    Zero = Digits[0].back().unicode();
    ZeroHigh = DigitUnits == 2 ? Digits[0].front().unicode() : 0;
  }

  auto AddLiteral = [this](const QString& Text) {
    if (Text.isEmpty())
      return;
    if (!Elements.empty() && Elements.back().Kind == TElement::Literal)
      Elements.back().Text += Text;
    else
      Elements.push_back({TElement::Literal, 0, 0, 0, -1, Text});
  };
  auto AddNumber = [this](TField Field, int MinDigits, int MaxDigits) {
    Elements.push_back({TElement::Number, uint8_t(Field), uint8_t(MinDigits), uint8_t(MaxDigits), -1, {}});
  };
  auto AddNames = [this](TField Field, TNameList List) {
    std::stable_sort(List.begin(), List.end(),
                     [](const auto& A, const auto& B) { return A.first.size() > B.first.size(); });
    Lists.push_back(std::move(List));
    Elements.push_back({TElement::Name, uint8_t(Field), 0, 0, int(Lists.size() - 1), {}});
  };

  // First pass: does the pattern hold an AM/PM marker (then h is 1..12)?
  bool HasAmPm = false;
  {
    bool Quoted = false;
    for (QChar C : Pattern) {
      if (C == u'\'')
        Quoted = !Quoted;
      else if (!Quoted && (C == u'a' || C == u'A'))
        HasAmPm = true;
    }
  }

  bool Seen[FieldCount] = {};
  bool Quoted = false;
  for (qsizetype i = 0; i < Pattern.size();) {
    const QChar C = Pattern[i];
    if (C == u'\'') {
      if (i + 1 < Pattern.size() && Pattern[i + 1] == u'\'') {
        AddLiteral(QStringLiteral("'"));
        i += 2;
        continue;
      }
      Quoted = !Quoted;
      ++i;
      continue;
    }
    if (Quoted) {
      AddLiteral(QString(C));
      ++i;
      continue;
    }
    qsizetype Run = 1;
    while (i + Run < Pattern.size() && Pattern[i + Run] == C)
      ++Run;
    const int Len = TokenLength(C, Run);
    switch (C.unicode()) {
    case u'd':
      if (Len <= 2) {
        AddNumber(FDay, Len, 2);
        Seen[FDay] = true;
      } else {
        TNameList Names;
        for (int k = 0; k < 7; ++k) {
          const QDate D = QDate(2001, 1, 1).addDays(k);
          Names.emplace_back(L.toString(D, QString(Len, u'd')), D.dayOfWeek());
        }
        AddNames(FWeekday, std::move(Names));
      }
      break;
    case u'M':
      if (Len <= 2) {
        AddNumber(FMonth, Len, 2);
      } else {
        TNameList Names;
        for (int m = 1; m <= 12; ++m)
          Names.emplace_back(L.toString(QDate(2001, m, 1), QString(Len, u'M')), m);
        AddNames(FMonth, std::move(Names));
      }
      Seen[FMonth] = true;
      break;
    case u'y':
      if (Len != 4)
        return;  // only the four-digit year we write
      AddNumber(FYear, 4, 4);
      Seen[FYear] = true;
      break;
    case u'h':
    case u'H': {
      const TField F = (C == u'h' && HasAmPm) ? FHour12 : FHour24;
      AddNumber(F, Len, 2);
      Seen[F] = true;
      break;
    }
    case u'm':
      AddNumber(FMinute, Len, 2);
      Seen[FMinute] = true;
      break;
    case u'a':
    case u'A': {
      const int TokenLen = (i + 1 < Pattern.size() && (Pattern[i + 1] == u'p' || Pattern[i + 1] == u'P')) ? 2 : 1;
      const QString Token = Pattern.mid(i, TokenLen);
      const QString Am = L.toString(QTime(1, 0), Token), Pm = L.toString(QTime(13, 0), Token);
      if (Am.isEmpty() || Pm.isEmpty() || Am == Pm)
        return;
      AddNames(FPm, {{Am, 0}, {Pm, 1}});
      Seen[FPm] = true;
      i += TokenLen;
      continue;
    }
    case u's':
    case u'z':
    case u't':
      return;  // not in a pattern we write
    default:
      AddLiteral(QString(C));
      i += 1;
      continue;
    }
    i += Len;
  }
  if (Quoted || !Seen[FYear] || !Seen[FMonth] || !Seen[FDay] || !Seen[FMinute] ||
      !(Seen[FHour12] || Seen[FHour24]))
    return;
  // A number of varying width right before another number cannot be split
  // without guessing ("112" under "dM"): leave such patterns to QLocale.
  for (size_t k = 0; k + 1 < Elements.size(); ++k) {
    const TElement& A = Elements[k];
    if (A.Kind == TElement::Number && A.MinDigits != A.MaxDigits && Elements[k + 1].Kind == TElement::Number)
      return;
  }
  Fast = true;
}

inline bool TDateTextReader::TImpl::ReadDigit(const char16_t*& P, const char16_t* End, int& Digit) const
{
  if (DigitUnits == 1) {
    if (P >= End)
      return false;
    const unsigned D = unsigned(*P) - Zero;
    if (D > 9)
      return false;
    Digit = int(D);
    ++P;
    return true;
  }
  if (End - P < 2 || P[0] != ZeroHigh)
    return false;
  const unsigned D = unsigned(P[1]) - Zero;
  if (D > 9)
    return false;
  Digit = int(D);
  P += 2;
  return true;
}

TDateTextReader::TDateTextReader(const TFormatSettings& Settings) : FImpl(std::make_unique<TImpl>())
{
  FImpl->Settings = Settings;
  FImpl->Build();
}

TDateTextReader::~TDateTextReader() = default;

bool TDateTextReader::HasFastReader() const
{
  return FImpl->Fast;
}

bool TDateTextReader::IsFor(const TFormatSettings& Settings) const
{
  return SameDateTimeFormat(FImpl->Settings, Settings);
}

bool TDateTextReader::FastKey(const QString& Text, qint64& Key) const
{
  const TImpl& I = *FImpl;
  if (!I.Fast)
    return false;
  const char16_t* P = QStringView(Text).utf16();
  const char16_t* const End = P + Text.size();
  int Value[FieldCount];
  std::fill(std::begin(Value), std::end(Value), -1);
  auto Set = [&Value](int Field, int V) {
    if (Value[Field] >= 0 && Value[Field] != V)
      return false;  // a field written twice must say the same
    Value[Field] = V;
    return true;
  };

  for (const TElement& E : I.Elements) {
    switch (E.Kind) {
    case TElement::Literal: {
      const qsizetype N = E.Text.size();
      if (End - P < N || std::memcmp(P, E.Text.utf16(), size_t(N) * sizeof(char16_t)) != 0)
        return false;
      P += N;
      break;
    }
    case TElement::Number: {
      int V = 0, Count = 0, Digit = 0;
      while (Count < E.MaxDigits && I.ReadDigit(P, End, Digit)) {
        V = V * 10 + Digit;
        ++Count;
      }
      if (Count < E.MinDigits || !Set(E.Field, V))
        return false;
      break;
    }
    case TElement::Name: {
      bool Found = false;
      for (const auto& [Name, V] : I.Lists[size_t(E.List)]) {
        const qsizetype N = Name.size();
        if (End - P >= N && std::memcmp(P, Name.utf16(), size_t(N) * sizeof(char16_t)) == 0) {
          if (!Set(E.Field, V))
            return false;
          P += N;
          Found = true;
          break;
        }
      }
      if (!Found)
        return false;
      break;
    }
    }
  }
  if (P != End)
    return false;

  const int Year = Value[FYear], Month = Value[FMonth], Day = Value[FDay];
  if (Year < 1 || !QDate::isValid(Year, Month, Day))
    return false;
  const QDate Date(Year, Month, Day);
  if (Value[FWeekday] >= 0 && Value[FWeekday] != Date.dayOfWeek())
    return false;
  int Hour = Value[FHour24];
  if (Value[FHour12] >= 0) {
    if (Value[FHour12] < 1 || Value[FHour12] > 12 || Value[FPm] < 0)
      return false;
    const int H = Value[FHour12] % 12 + (Value[FPm] ? 12 : 0);
    if (Hour >= 0 && Hour != H)
      return false;
    Hour = H;
  }
  if (Hour < 0 || Hour > 23 || Value[FMinute] > 59)
    return false;
  if (Value[FPm] >= 0 && (Hour >= 12) != (Value[FPm] == 1))
    return false;
  Key = KeyOf(Date, Hour, Value[FMinute]);
  return true;
}

bool TDateTextReader::LocaleKey(const QString& Text, qint64& Key) const
{
  const TFormatSettings& S = FImpl->Settings;
  // The date and the time apart, split at each space in turn: the naive
  // local date and time, whatever the time zone says about that moment.
  for (qsizetype i = Text.indexOf(u' '); i >= 0; i = Text.indexOf(u' ', i + 1)) {
    const QDate Date = S.Locale.toDate(Text.left(i), S.ShortDateFormat);
    if (!Date.isValid())
      continue;
    const QTime Time = S.Locale.toTime(Text.mid(i + 1), S.ShortTimeFormat);
    if (!Time.isValid())
      continue;
    Key = KeyOf(Date, Time.hour(), Time.minute());
    return true;
  }
  const QDateTime DateTime = S.Locale.toDateTime(Text, FImpl->Pattern);
  if (!DateTime.isValid())
    return false;
  Key = KeyOf(DateTime.date(), DateTime.time().hour(), DateTime.time().minute());
  return true;
}

qint64 TDateTextReader::Key(const QString& Text) const
{
  qint64 K = 0;
  if (FastKey(Text, K) || LocaleKey(Text, K))
    return K;
  throw EConvertError(u'\'' + Text + QStringLiteral("' is not a valid date and time"));
}

qint64 DateTextKey(const QString& Text, const TFormatSettings& Settings)
{
  // A cache: the reader of the settings last asked for on this thread.
  thread_local std::unique_ptr<TDateTextReader> Reader;
  if (!Reader || !Reader->IsFor(Settings))
    Reader = std::make_unique<TDateTextReader>(Settings);
  return Reader->Key(Text);
}

int CompareDateTexts(const QString& A, const QString& B, const TFormatSettings& Settings)
{
  const qint64 KA = DateTextKey(A, Settings), KB = DateTextKey(B, Settings);
  return KA < KB ? -1 : (KA > KB ? 1 : 0);
}
