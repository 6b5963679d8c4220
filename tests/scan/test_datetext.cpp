/*
 * Checks that a file time written as text in a locale's short format reads back to the same local
 * minute, and that such texts compare by time and not by spelling. The expected value throughout
 * is a key counting minutes: the Julian day times 1440 plus the minute of the day. The tests share
 * the global AppFormatSettings, so each sets its locale before it writes a text or builds a
 * reader. Times come from the C library under a fixed zone, which has to be set before the first
 * row is built.
 */
#include "platform/error.h"
#include "scan/datetext.h"

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

// The format settings the program keeps in its context; each test sets the locale it needs.
TFormatSettings AppFormatSettings = TFormatSettings::FromLocale(QLocale::c());

namespace {

// Goes through mktime, so the result depends on the zone that initTestCase sets. A clock time that
// the change to summer time skips comes back shifted, which does no harm where ExpectedKey is
// worked out again from the result.
std::time_t LocalTime(int Y, int Mo, int D, int H, int Mi)
{
  struct tm T {};
  T.tm_year = Y - 1900;
  T.tm_mon = Mo - 1;
  T.tm_mday = D;
  T.tm_hour = H;
  T.tm_min = Mi;
  T.tm_sec = 17;  // seconds are not shown and must not matter
  // Lets mktime find out whether summer time holds. With 0 here, 8 September 2001 18:46 would be
  // taken as standard time and shown as 19:46.
  T.tm_isdst = -1;
  return mktime(&T);
}

// The key a text of mtime must read back to: the local date and minute.
qint64 ExpectedKey(std::time_t mtime)
{
  struct tm T;
  localtime_r(&mtime, &T);
  // A day has minutes 0 to 1439, so days never overlap and keys sort as the times do. 13:05 adds
  // 13 * 60 + 5 = 785 to the day's multiple of 1440.
  return QDate(T.tm_year + 1900, T.tm_mon + 1, T.tm_mday).toJulianDay() * 1440 + T.tm_hour * 60 + T.tm_min;
}

// Times that catch the usual mistakes: 12 AM/PM, both sides of the two-digit
// year pivots, leap day, single- and two-digit days, months and hours.
std::vector<std::time_t> SampleTimes()
{
  // 31 October 2021 02:30 occurs twice in Berlin, when the clock goes back; both moments have the
  // same text and key, so either will do. The loop below adds 96 times from 1975 to 2070; its days
  // are 1, 8, 15 or 22, so each date exists in its month.
  std::vector<std::time_t> Times = {
      LocalTime(1999, 12, 31, 23, 59), LocalTime(2000, 1, 1, 0, 0),  LocalTime(2000, 1, 1, 12, 0),
      LocalTime(2000, 1, 1, 12, 59),   LocalTime(2069, 6, 15, 0, 30), LocalTime(2070, 1, 1, 13, 5),
      LocalTime(2024, 2, 29, 11, 59),  LocalTime(1970, 1, 2, 9, 9),   LocalTime(2038, 1, 19, 3, 14),
      LocalTime(2021, 10, 31, 2, 30),  LocalTime(1985, 5, 7, 22, 45), LocalTime(2100, 12, 12, 18, 1),
      LocalTime(1960, 8, 1, 6, 0),
  };
  // Every month and weekday, every hour, spread over the years.
  for (int i = 0; i < 96; ++i)
    Times.push_back(LocalTime(1975 + i, 1 + i % 12, 1 + (i * 7) % 28, i % 24, (i * 13) % 60));
  return Times;
}

const char* const SampleLocales[] = {"C",     "en_US", "en_GB", "de_DE", "fr_FR", "ja_JP", "ar_EG", "ko_KR",
                                     "bg_BG", "hi_IN", "fa_IR", "my_MM", "zh_CN", "hu_HU", "es_ES", "ru_RU"};

// Changes the global settings for whatever runs next. Call it before building a TDateTextReader,
// which is given the settings in its constructor.
void UseLocale(const QLocale& L)
{
  AppFormatSettings = TFormatSettings::FromLocale(L);
}

}  // namespace

// Qt Test runs the private slots in the order they are declared; a slot whose name ends in _data
// first fills the rows for the slot it is named after.
class TestDateText : public QObject {
  Q_OBJECT

private slots:
  void initTestCase()
  {
    // A zone with daylight saving: texts hold the naive local time.
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take up the new TZ; localtime_r alone need not look at it again. This
    // slot runs before the _data slots, so rows that call LocalTime are already in this zone.
    tzset();
  }
  // Runs after each row, also after a failed one, so no locale leaks into the next test.
  void cleanup() { UseLocale(QLocale::c()); }

  void dateTextExamples_data()
  {
    QTest::addColumn<QString>("locale");
    // A qint64 and not a time_t, because QFETCH must name exactly the type the column was declared
    // with.
    QTest::addColumn<qint64>("mtime");
    QTest::addColumn<QString>("text");
    // Hour 0 and hour 12 are both written as 12; only AM or PM tells them apart.
    QTest::newRow("en midnight") << "en_US" << qint64(LocalTime(2000, 1, 1, 0, 5)) << "1/1/2000 12:05 AM";
    QTest::newRow("en noon") << "en_US" << qint64(LocalTime(2069, 12, 31, 12, 0)) << "12/31/2069 12:00 PM";
    QTest::newRow("de") << "de_DE" << qint64(LocalTime(1999, 3, 9, 7, 8)) << "09.03.1999 07:08";
    QTest::newRow("C") << "C" << qint64(LocalTime(2070, 3, 9, 23, 59)) << "9 Mar 2070 23:59";
  }
  void dateTextExamples()
  {
    QFETCH(QString, locale);
    QFETCH(qint64, mtime);
    QFETCH(QString, text);
    UseLocale(QLocale(locale));
    QCOMPARE(DateTextOf(std::time_t(mtime), AppFormatSettings), text);
  }

  // What is written reads back to the same local minute, through the fast
  // reader, for every locale Qt knows.
  void everyLocaleReadsBack()
  {
    const std::vector<std::time_t> Times = SampleTimes();
    // Failures are gathered and not raised at once, so one run names all locales that fail, each
    // with the first text that went wrong.
    QStringList Failures;
    for (const QLocale& L : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
      UseLocale(L);
      const TDateTextReader Reader(AppFormatSettings);
      if (!Reader.HasFastReader()) {
        Failures << L.name() + QStringLiteral(": no fast reader for ") + AppFormatSettings.ShortDateFormat +
                        u' ' + AppFormatSettings.ShortTimeFormat;
        continue;
      }
      for (std::time_t T : Times) {
        const QString Text = DateTextOf(T, AppFormatSettings);
        qint64 Key = 0;
        // The order matters: Key holds a result only once FastKey has succeeded. DateTextKey must
        // then arrive at the same number.
        if (!Reader.FastKey(Text, Key) || Key != ExpectedKey(T) || DateTextKey(Text, AppFormatSettings) != Key) {
          Failures << L.name() + QStringLiteral(": ") + Text;
          break;
        }
      }
    }
    QVERIFY2(Failures.isEmpty(), qPrintable(Failures.join(u'\n')));
  }

  // The fast reader and QLocale's parser give the same moment.
  void fastReaderAgreesWithLocale_data()
  {
    QTest::addColumn<QString>("locale");
    for (const char* Name : SampleLocales)
      QTest::newRow(Name) << QString::fromLatin1(Name);
  }
  void fastReaderAgreesWithLocale()
  {
    QFETCH(QString, locale);
    UseLocale(QLocale(locale));
    const TDateTextReader Reader(AppFormatSettings);
    const QString Pattern = AppFormatSettings.ShortDateFormat + u' ' + AppFormatSettings.ShortTimeFormat;
    std::vector<std::time_t> Times = SampleTimes();
    // Each step adds 8640000 seconds, which is 100 days, and 437 minutes, so the hour and minute
    // shift along with the date.
    for (int i = 0; i < 400; ++i)  // about every 9 days and 7 minutes, 1970 to 2080
      Times.push_back(std::time_t(i) * 8640000 + std::time_t(i) * 437 * 60);
    for (std::time_t T : Times) {
      const QString Text = DateTextOf(T, AppFormatSettings);
      qint64 Fast = 0, ByLocale = 0;
      QVERIFY2(Reader.FastKey(Text, Fast), qPrintable(Text));
      QVERIFY2(Reader.LocaleKey(Text, ByLocale), qPrintable(Text));
      QCOMPARE(Fast, ByLocale);
      // A second opinion from Qt itself, reading date and time in one go with the joined pattern.
      const QDateTime Whole = AppFormatSettings.Locale.toDateTime(Text, Pattern);
      QVERIFY2(Whole.isValid(), qPrintable(Text));
      QCOMPARE(Fast, Whole.date().toJulianDay() * 1440 + Whole.time().hour() * 60 + Whole.time().minute());
      // Ties the result to the C library's clock; the checks above would also pass if the text
      // itself showed a wrong time.
      QCOMPARE(Fast, ExpectedKey(T));
    }
  }

  // Texts the fast reader refuses; DateTextKey then asks QLocale.
  void readerRejects_data()
  {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("localeReads");
    QTest::newRow("empty") << "en_US" << "" << false;
    QTest::newRow("garbage") << "en_US" << "yesterday" << false;
    QTest::newRow("no such day") << "en_US" << "2/30/2021 1:00 PM" << false;
    QTest::newRow("minute 60") << "en_US" << "2/3/2021 1:60 PM" << false;
    QTest::newRow("trailing text") << "en_US" << "2/3/2021 1:10 PMx" << false;
    QTest::newRow("no time") << "de_DE" << "03.02.2021" << false;
    // The day comes first and U+0645 marks the afternoon, so this is 3 February 2021, 13:10.
    // U+200F is the right-to-left mark next to the slashes.
    QTest::newRow("ASCII digits in ar_EG") << "ar_EG" << QString::fromUtf16(u"3\u200F/2\u200F/2021 1:10 \u0645") << true;
  }
  void readerRejects()
  {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, localeReads);
    UseLocale(QLocale(locale));
    const TDateTextReader Reader(AppFormatSettings);
    qint64 Key = 0;
    QVERIFY(!Reader.FastKey(text, Key));
    if (localeReads) {
      QCOMPARE(DateTextKey(text, AppFormatSettings), QDate(2021, 2, 3).toJulianDay() * 1440 + 13 * 60 + 10);
    } else {
      // When QLocale cannot read the text either, the caller gets an exception and not some
      // default key.
      QVERIFY_THROWS_EXCEPTION(EConvertError, DateTextKey(text, AppFormatSettings));
    }
  }

  void compareDateTexts_data()
  {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // Compared exactly, so the result must be -1, 0 or 1; the right sign alone is not enough.
    QTest::addColumn<int>("expected");
    QTest::newRow("one minute") << "en_US" << "3/9/2007 1:05 PM" << "3/9/2007 1:06 PM" << -1;
    QTest::newRow("one minute back") << "en_US" << "3/9/2007 1:06 PM" << "3/9/2007 1:05 PM" << 1;
    QTest::newRow("equal") << "en_US" << "3/9/2007 1:05 PM" << "3/9/2007 1:05 PM" << 0;
    // Minute 59 against minute 720 of the same day, though 12:59 looks later than 12:00.
    QTest::newRow("midnight before noon") << "en_US" << "1/1/2000 12:59 AM" << "1/1/2000 12:00 PM" << -1;
    QTest::newRow("11 PM before next day") << "en_US" << "12/31/1999 11:59 PM" << "1/1/2000 12:00 AM" << -1;
    QTest::newRow("2069 before 2070") << "en_US" << "12/31/2069 1:00 PM" << "1/1/2070 1:00 AM" << -1;
    QTest::newRow("de text order lies") << "de_DE" << "31.01.2020 10:00" << "01.02.2020 09:00" << -1;
    QTest::newRow("same text written twice") << "C" << "9 Mar 2007 00:05" << "9 Mar 2007 00:05" << 0;
  }
  void compareDateTexts()
  {
    QFETCH(QString, locale);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    UseLocale(QLocale(locale));
    QCOMPARE(CompareDateTexts(a, b, AppFormatSettings), expected);
  }

  void invalidDateText()
  {
    UseLocale(QLocale("en_US"));
    // The first has month 13 in a month-first locale. The second holds %1, which must reach the
    // message unchanged and not be taken for a placeholder.
    for (const QString& Bad : {QStringLiteral("13/1/2021 1:00 PM"), QStringLiteral("%1 o'clock")}) {
      try {
        CompareDateTexts(QStringLiteral("1/1/2021 1:00 PM"), Bad, AppFormatSettings);
        QFAIL("no error");
      } catch (const EConvertError& E) {
        QCOMPARE(E.Message(), u'\'' + Bad + QStringLiteral("' is not a valid date and time"));
        QCOMPARE(E.ClassName(), QStringLiteral("EConvertError"));
      }
    }
  }

  // The writer's cache must not hand out texts of an earlier locale.
  void writerFollowsSettings()
  {
    // The same time is written under both locales, so a cache that looked at the time alone would
    // return the English text again.
    const std::time_t T = LocalTime(2007, 3, 9, 13, 5);
    UseLocale(QLocale("en_US"));
    QCOMPARE(DateTextOf(T, AppFormatSettings), QStringLiteral("3/9/2007 1:05 PM"));
    UseLocale(QLocale("de_DE"));
    QCOMPARE(DateTextOf(T, AppFormatSettings), QStringLiteral("09.03.2007 13:05"));
    QCOMPARE(DateTextKey(DateTextOf(T, AppFormatSettings), AppFormatSettings), ExpectedKey(T));
  }

  void fileDateText()
  {
    UseLocale(QLocale("en_US"));
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString File = Dir.filePath(QStringLiteral("a file.exe"));
    {
      QFile F(File);
      QVERIFY(F.open(QIODevice::WriteOnly));
    }
    const std::time_t T = LocalTime(2001, 9, 8, 18, 46);
    const struct utimbuf Times = {T, T};
    QVERIFY(utime(QFile::encodeName(File).constData(), &Times) == 0);
    QCOMPARE(FileDateText(File, AppFormatSettings), QStringLiteral("9/8/2001 6:46 PM"));

    // A link shows its target's time.
    const QString Link = Dir.filePath(QStringLiteral("link.exe"));
    // The link itself is new, so a text from 2001 can only come from its target.
    QVERIFY(symlink(QFile::encodeName(File).constData(), QFile::encodeName(Link).constData()) == 0);
    QCOMPARE(FileDateText(Link, AppFormatSettings), QStringLiteral("9/8/2001 6:46 PM"));

    // An unreadable time is written as the epoch, and reads back.
    const QString Missing = Dir.filePath(QStringLiteral("missing.exe"));
    QCOMPARE(FileDateText(Missing, AppFormatSettings), DateTextOf(0, AppFormatSettings));
    QCOMPARE(DateTextKey(FileDateText(Missing, AppFormatSettings), AppFormatSettings), ExpectedKey(0));
    // A name of 5000 characters is longer than the system accepts, so its time cannot be read.
    QCOMPARE(FileDateText(QString(5000, u'x'), AppFormatSettings), DateTextOf(0, AppFormatSettings));
    // So is a time beyond what a four-digit year can show.
    QCOMPARE(DateTextOf(std::time_t(253402300800) + 86400 * 400, AppFormatSettings), DateTextOf(0, AppFormatSettings));
  }

};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestDateText)
#include "test_datetext.moc"
