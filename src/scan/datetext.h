#pragma once
// Date texts of records: writing a file's time in the locale's short date and
// time, and reading such a text back for sorting.

#include "common/formatsettings.h"

#include <QString>
#include <QStringList>

#include <ctime>
#include <memory>

// Last-write time of Path (links followed), local time, as short date + " " + short time
// of Settings. A time that cannot be read gives the text of the epoch, which reads back
// like any other. The scan thread passes the settings its scan was started with.
QString FileDateText(const QString& Path, const TFormatSettings& Settings);
// The same text for a given modification time (seconds since the epoch). A time
// whose local year lies outside 1..9999 is written as the epoch too.
QString DateTextOf(std::time_t mtime, const TFormatSettings& Settings);

// Date texts Settings writes that are as long as any it writes: every month
// and weekday, two-digit days, hours before and after noon. The widest of
// them in a font is as wide as a date text gets.
QStringList LongDateTexts(const TFormatSettings& Settings);

// Reads a date text written with Settings back. Returns a key that orders
// chronologically (minutes of the naive local date and time); throws
// EConvertError with "'%s' is not a valid date and time" for a text that does
// not parse.
qint64 DateTextKey(const QString& Text, const TFormatSettings& Settings);
// -1, 0 or 1 by the moments the two texts denote; throws like DateTextKey.
int CompareDateTexts(const QString& A, const QString& B, const TFormatSettings& Settings);

// The reader behind DateTextKey, bound to one snapshot of the format settings.
// DateTextKey keeps one per thread for the settings it was last asked for; a sort makes its own
// and reads every text with it. Reading is a fast scan of the exact pattern
// the texts were written with; a text it rejects goes to QLocale's parser.
class TDateTextReader {
public:
  explicit TDateTextReader(const TFormatSettings& Settings);
  ~TDateTextReader();
  TDateTextReader(const TDateTextReader&) = delete;
  TDateTextReader& operator=(const TDateTextReader&) = delete;

  // Same contract as DateTextKey.
  qint64 Key(const QString& Text) const;
  // The two readers on their own: false when the reader does not accept Text.
  bool FastKey(const QString& Text, qint64& Key) const;
  bool LocaleKey(const QString& Text, qint64& Key) const;
  // False when the pattern holds something the fast reader does not handle;
  // every text then goes to QLocale.
  bool HasFastReader() const;
  // True when this reader was made for settings equal to Settings.
  bool IsFor(const TFormatSettings& Settings) const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
