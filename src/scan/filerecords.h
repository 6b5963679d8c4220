#pragma once
// The result record, the process-wide result store and the text helpers that
// turn a file's properties into the texts a record holds.

#include <QElapsedTimer>
#include <QLocale>
#include <QString>

#include <atomic>
#include <ctime>
#include <memory>
#include <vector>

struct TMyRecord {
  QString FName;        // name as listed, without folder
  QString FDate;        // FileDateText of the file
  QString FBits;        // ExeKindText: "DOS", "EXE32", ... or empty
  QString FExtension;   // ExtensionText of FFullName
  qint64 FSize = -1;    // bytes; -1 when not requested or not readable
  int FImageIndex = -1; // row-icon index; -1 until the list fetched it
  QString FFullName;    // folder + "/" + FName; the record's identity
};

using TFileRecords = std::vector<TMyRecord>;

// The result store. Touched only on the window thread: the scan thread hands
// complete records over (see filesearcher.h).
extern TFileRecords FileRecords;

// Set by STOP, cleared when a scan starts, polled by the scan thread.
extern std::atomic<bool> CancelRequested;

// Monotonic stopwatch, restarted when a scan starts and never stopped.
class TStopwatch {
public:
  void Start() { FTimer.start(); }
  double ElapsedSeconds() const { return FTimer.isValid() ? double(FTimer.nsecsElapsed()) / 1e9 : 0.0; }

private:
  QElapsedTimer FTimer;
};
extern TStopwatch ScanStopwatch;

// Store operations.
void RemoveRecordAt(qsizetype Index, TFileRecords& Store = FileRecords);
void RemoveRecordsByFullName(const QString& Path, TFileRecords& Store = FileRecords);
// Removes every record whose index is flagged in Remove (indices past its end
// stay); the records that stay keep their order.
void RemoveFlaggedRecords(const std::vector<bool>& Remove, TFileRecords& Store = FileRecords);

// A snapshot of the user's locale, taken once when the window (or the
// headless scanner) starts.
struct TFormatSettings {
  QLocale Locale = QLocale::c();
  QString ShortDateFormat;  // QLocale pattern, with a four-digit year
  QString ShortTimeFormat;  // QLocale pattern, hours and minutes only
  QString ThousandSeparator;
  QString DecimalSeparator;
  QString ListSeparator;    // ";" where the decimal separator is ",", else ","

  static TFormatSettings FromLocale(const QLocale& locale);
};
extern TFormatSettings AppFormatSettings;

// Decimal number with the locale's thousands separator and no decimals.
QString FormatGrouped(qint64 Value);
// Seconds with three decimals and the locale's decimal separator ("0.000").
QString FormatElapsed(double Seconds);

// Last-write time of Path (links followed), local time, as short date + " " + short time.
// A time that cannot be read gives the text of the epoch, which reads back like any other.
QString FileDateText(const QString& Path);
// The same text for a given modification time (seconds since the epoch). A time
// whose local year lies outside 1..9999 is written as the epoch too.
QString DateTextOf(std::time_t mtime);

// Reads a date text back. Returns a key that orders chronologically (minutes
// of the naive local date and time); throws EConvertError with
// "'%s' is not a valid date and time" for a text that does not parse.
qint64 DateTextKey(const QString& Text);
// -1, 0 or 1 by the moments the two texts denote; throws like DateTextKey.
int CompareDateTexts(const QString& A, const QString& B);

// The reader behind DateTextKey, bound to one snapshot of the format settings.
// DateTextKey keeps one per thread for AppFormatSettings; a sort makes its own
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

// Linux has no extended-length prefix: the path is returned unchanged.
QString ToLongPath(const QString& Path);
