/*
 * Checks how numbers and elapsed seconds are formatted and which formats and separators are taken
 * from a QLocale. The formatting test installs its locale in the global AppFormatSettings and
 * passes that on, and cleanup puts the C locale back. The fromLocale test works on a local object
 * and leaves the global alone.
 */
#include "common/formatsettings.h"

#include <QTest>

// The format settings the program keeps in its context; each test sets the locale it needs.
TFormatSettings AppFormatSettings = TFormatSettings::FromLocale(QLocale::c());

namespace {

// Replaces the whole global at once, so no separator of the earlier locale stays behind.
void UseLocale(const QLocale& L)
{
  AppFormatSettings = TFormatSettings::FromLocale(L);
}

}  // namespace

class TestFormatSettings : public QObject {
  Q_OBJECT

private slots:
  // Qt Test calls this after each data row, also a failed one, so no row inherits a locale.
  void cleanup() { UseLocale(QLocale::c()); }

  void formatNumbers_data()
  {
    QTest::addColumn<QString>("locale");
    // The casts in the rows are needed, since Qt Test wants the exact column type and a bare 0 is
    // an int.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("grouped");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("elapsed");
    QTest::newRow("en 0") << "en_US" << qint64(0) << "0" << 0.0 << "0.000";
    QTest::newRow("en 999") << "en_US" << qint64(999) << "999" << 0.0004 << "0.000";
    QTest::newRow("en 1000") << "en_US" << qint64(1000) << "1,000" << 0.0005 << "0.001";
    // Seconds are rounded to three decimals but never grouped: 1234.5678 gives "1234.568", not
    // "1,234.568".
    QTest::newRow("en big") << "en_US" << qint64(1234567) << "1,234,567" << 1234.5678 << "1234.568";
    QTest::newRow("en negative") << "en_US" << qint64(-1234) << "-1,234" << 2.0 << "2.000";
    // Rounding carries into the whole seconds, and 60 does not turn into a minute.
    QTest::newRow("en 64-bit") << "en_US" << qint64(9000000000000) << "9,000,000,000,000" << 59.9999 << "60.000";
    QTest::newRow("de big") << "de_DE" << qint64(1234567) << "1.234.567" << 12.25 << "12,250";
    QTest::newRow("de 1000") << "de_DE" << qint64(1000) << "1.000" << 0.1 << "0,100";
    // The C locale groups too, with ",".
    QTest::newRow("C") << "C" << qint64(1234567) << "1,234,567" << 3.14159 << "3.142";
  }
  void formatNumbers()
  {
    QFETCH(QString, locale);
    QFETCH(qint64, value);
    QFETCH(QString, grouped);
    QFETCH(double, seconds);
    QFETCH(QString, elapsed);
    UseLocale(QLocale(locale));
    QCOMPARE(FormatGrouped(value, AppFormatSettings), grouped);
    QCOMPARE(FormatElapsed(seconds, AppFormatSettings), elapsed);
  }

  void fromLocale_data()
  {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("list");
    QTest::newRow("C") << "C" << "d MMM yyyy" << "HH:mm" << ",";
    QTest::newRow("en_US") << "en_US" << "M/d/yyyy" << "h:mm AP" << ",";
    // German and Bulgarian use "," as the decimal separator, and their lists are separated by ";".
    QTest::newRow("de_DE") << "de_DE" << "dd.MM.yyyy" << "HH:mm" << ";";
    QTest::newRow("ko_KR") << "ko_KR" << "yyyy. M. d." << "AP h:mm" << ",";
    QTest::newRow("bg_BG quoted") << "bg_BG" << "d.MM.yyyy 'г'." << "H:mm 'ч'." << ";";
  }
  void fromLocale()
  {
    QFETCH(QString, locale);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, list);
    const TFormatSettings S = TFormatSettings::FromLocale(QLocale(locale));
    QCOMPARE(S.ShortDateFormat, date);
    QCOMPARE(S.ShortTimeFormat, time);
    QCOMPARE(S.ListSeparator, list);
    QCOMPARE(S.DecimalSeparator, QLocale(locale).decimalPoint());
    QCOMPARE(S.ThousandSeparator, QLocale(locale).groupSeparator());
  }

};

QTEST_GUILESS_MAIN(TestFormatSettings)
#include "test_formatsettings.moc"
