#pragma once
// The locale snapshot the program formats with, and number formatting.

#include <QLocale>
#include <QString>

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
QString FormatElapsed(double Seconds, const TFormatSettings& Settings = AppFormatSettings);

// True when A and B write and read date texts the same way.
bool SameDateTimeFormat(const TFormatSettings& A, const TFormatSettings& B);
