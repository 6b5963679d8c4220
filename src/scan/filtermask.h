#pragma once
// The filter: a list of items separated by ";" or white space, each either a
// substring (case-sensitive mode) or a wildcard mask (otherwise).

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

// The filter a new installation starts with, and the headless scanner's default.
inline const QString DefaultFileMask = QStringLiteral("*.exe;*.dll;*.sys;*.ocx;*.cpl;*.scr;*.drv;*.efi;*.acm;*.ax");

// Lower-cases the letters A to Z only; every other character stays.
QString LowerAsciiLetters(QString Text);

// Splits a filter text into its items (quotes, ";" and white space rules).
QStringList SplitFilterText(const QString& FilterText);

// The filter text of the wildcard mode made from a case-sensitive one: each
// ";"-separated item wrapped in stars of its own ("*.exe*;*.dll*"), so every
// substring item stays a mask matching the same names; blanks around an item
// and empty items stay as they are. A text without ";" is wrapped whole, "*"
// when empty.
QString WrapFilterItems(const QString& FilterText);
// The filter text after its case option changed: case-sensitive text loses
// its wildcards (it matches substrings), wildcard text has its items wrapped.
QString FilterTextForCase(QString FilterText, bool CaseSensitive);

// A compiled filter. Each mask item is compiled the first time a name reaches
// it, so an invalid mask raises EMaskException ("'%s' is an invalid mask at (%d)")
// exactly when a name is first tested against it.
class TFileFilter {
public:
  TFileFilter(const QString& FilterText, bool CaseSensitive);
  ~TFileFilter();
  TFileFilter(TFileFilter&&) noexcept;
  TFileFilter& operator=(TFileFilter&&) noexcept;

  bool Matches(const QString& FileName);
  bool Matches(QStringView FileName);

private:
  struct TItem;
  std::vector<std::unique_ptr<TItem>> FItems;
  bool FCaseSensitive;
};

// One-shot form of TFileFilter.
bool MatchesFilter(const QString& FileName, const QString& FilterText, bool CaseSensitive);
