#include "common/formatsettings.h"

// ---------------------------------------------------------------------------
// Locale snapshot

namespace {

// Every unquoted run of 'y' becomes "yyyy". A two-digit year would read back
// into the 1900s (QLocale's rule), so a file from 2024 would sort before one
// from 1999; four digits keep the century.
QString WidenYear(const QString& Pattern)
{
  QString Out;
  bool Quoted = false;
  for (qsizetype i = 0; i < Pattern.size();) {
    const QChar C = Pattern[i];
    if (C == u'\'') {
      Quoted = !Quoted;  // "''" toggles twice: a literal quote either way
      Out += C;
      ++i;
    } else if (!Quoted && C == u'y') {
      while (i < Pattern.size() && Pattern[i] == u'y')
        ++i;
      Out += QStringLiteral("yyyy");
    } else {
      Out += C;
      ++i;
    }
  }
  return Out;
}

// Drops the seconds (and any fraction) from a time pattern together with the
// ':' or '.' written before them: "HH:mm:ss" -> "HH:mm", "h.mm.ss AP" -> "h.mm AP".
QString DropSeconds(const QString& Pattern)
{
  QString Out;
  bool Quoted = false;
  qsizetype SeparatorAt = -1;  // index in Out of an unquoted ':' or '.' just written
  for (qsizetype i = 0; i < Pattern.size();) {
    const QChar C = Pattern[i];
    if (C == u'\'') {
      Quoted = !Quoted;
      Out += C;
      SeparatorAt = -1;
      ++i;
    } else if (!Quoted && (C == u's' || C == u'z')) {
      while (i < Pattern.size() && (Pattern[i] == u's' || Pattern[i] == u'z'))
        ++i;
      if (SeparatorAt >= 0 && SeparatorAt == Out.size() - 1)
        Out.chop(1);
      SeparatorAt = -1;
    } else {
      SeparatorAt = (!Quoted && (C == u':' || C == u'.')) ? Out.size() : -1;
      Out += C;
      ++i;
    }
  }
  return Out;
}

}  // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale)
{
  TFormatSettings S;
  S.Locale = locale;
  S.ShortDateFormat = WidenYear(locale.dateFormat(QLocale::ShortFormat));
  S.ShortTimeFormat = DropSeconds(locale.timeFormat(QLocale::ShortFormat));
  S.ThousandSeparator = locale.groupSeparator();
  S.DecimalSeparator = locale.decimalPoint();
  S.ListSeparator = S.DecimalSeparator == QStringLiteral(",") ? QStringLiteral(";") : QStringLiteral(",");
  return S;
}

// ---------------------------------------------------------------------------
// Numbers

QString FormatGrouped(qint64 Value, const TFormatSettings& Settings)
{
  // Grouped as the locale groups (sizes of groups, minimum grouping digits);
  // QLocale::c() omits the separator unless told otherwise.
  QLocale L = Settings.Locale;
  L.setNumberOptions(L.numberOptions() & ~QLocale::OmitGroupSeparator);
  return L.toString(Value);
}

QString FormatElapsed(double Seconds, const TFormatSettings& Settings)
{
  QString Text = QString::number(Seconds, 'f', 3);
  const qsizetype Dot = Text.indexOf(u'.');
  if (Dot >= 0)
    Text.replace(Dot, 1, Settings.DecimalSeparator);
  return Text;
}


bool SameDateTimeFormat(const TFormatSettings& A, const TFormatSettings& B)
{
  return A.Locale == B.Locale && A.ShortDateFormat == B.ShortDateFormat &&
         A.ShortTimeFormat == B.ShortTimeFormat;
}
