#pragma once
// The locale snapshot the program formats with, and number formatting.

#include <QLocale>
#include <QString>

// A snapshot of the user's locale, taken once when the window (or the
// headless scanner) starts (the window keeps it in its context as
// AppFormatSettings); the units that write numbers or dates are handed it.
struct TFormatSettings {
  QLocale Locale = QLocale::c();
  QString ShortDateFormat;  // QLocale pattern, with a four-digit year
  QString ShortTimeFormat;  // QLocale pattern, hours and minutes only
  QString ThousandSeparator;
  QString DecimalSeparator;
  QString ListSeparator;    // ";" where the decimal separator is ",", else ","

  static TFormatSettings FromLocale(const QLocale& locale);

  // The field separator of CSV texts: the list separator's first character,
  // "," when the locale has none.
  QChar CsvSeparator() const { return ListSeparator.isEmpty() ? QChar(u',') : ListSeparator.at(0); }
};

// Decimal number with the locale's thousands separator and no decimals.
QString FormatGrouped(qint64 Value, const TFormatSettings& Settings);
// Seconds with three decimals and the locale's decimal separator ("0.000").
QString FormatElapsed(double Seconds, const TFormatSettings& Settings);

// True when A and B write and read date texts the same way.
bool SameDateTimeFormat(const TFormatSettings& A, const TFormatSettings& B);
