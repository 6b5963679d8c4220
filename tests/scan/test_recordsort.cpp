/*
 * Tests the sorting of whole records by column and by a given rank. The fixture tests sort a small
 * store in place and compare the order of the record names; no column of that fixture holds a
 * value twice. A large random store is checked for order between neighbours and for holding the
 * same records as before. The date column depends on the global format settings, which are
 * switched to en_US before the first test, as the dates here are written month first with AM and
 * PM.
 */
#include "common/formatsettings.h"
#include "platform/error.h"
#include "scan/datetext.h"
#include "scan/recordsort.h"

#include <QTest>

#include <algorithm>
#include <random>

// The format settings the program keeps in its context; each test sets the locale it needs.
TFormatSettings AppFormatSettings = TFormatSettings::FromLocale(QLocale::c());

namespace {

// Seven records, unique in every column; the name is the record's id.
// Text order is by UTF-16 code units: "" < "Z" < "Zebra" < "\" < "a" <
// surrogate pair (0xD800..) < U+E000.
TFileRecords Fixture()
{
  struct TRow {
    const char* Id;
    QString Full, Bits, Ext, Date;
    qint64 Size;
  };
  // The dates probe the 12-hour clock: B at 12:00 AM is midnight and precedes D at 1:00 AM, while
  // A at 12:00 PM is noon and follows both. D's size does not fit in 32 bits, and B's -1 must sort
  // below C's 0.
  const TRow Rows[] = {
      {"A", "a", "EXE32", "EXE", "1/1/2000 12:00 PM", 1000},
      {"B", "Z", "", "DLL", "1/1/2000 12:00 AM", -1},
      {"C", "\\", "DOS", "Z", "12/31/1999 11:59 PM", 0},
      {"D", "", "DLL64", "", "1/1/2000 1:00 AM", 5000000000},
      {"E", "Zebra", "VXD", "cpl", "12/31/2069 10:00 AM", 1},
      {"F", QString::fromUtf16(u"\U00010000"), "EXE16", "OCX", "1/1/2070 9:00 AM", 999},
      {"G", QString::fromUtf16(u"\uE000"), "ROM", "A", "2/29/2024 12:01 AM", 42},
  };
  TFileRecords Store;
  for (const TRow& R : Rows)
    Store.push_back({QString::fromLatin1(R.Id), R.Date, R.Bits, R.Ext, R.Size, -1, 0, R.Full, {}});
  return Store;
}

QString Ids(const TFileRecords& Store)
{
  QString S;
  for (const TMyRecord& R : Store)
    S += R.FName;
  return S;
}

}  // namespace

class TestRecordSort : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { AppFormatSettings = TFormatSettings::FromLocale(QLocale("en_US")); }

  void sortColumns_data()
  {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("ascending");
    QTest::newRow("0 full path") << 0 << "DBECAFG";
    QTest::newRow("1 bits") << 1 << "BDCFAGE";
    QTest::newRow("2 extension") << 2 << "DGBAFCE";
    QTest::newRow("3 date") << 3 << "CBDAGEF";
    QTest::newRow("4 size") << 4 << "BCEGFAD";
  }
  void sortColumns()
  {
    QFETCH(int, column);
    QFETCH(QString, ascending);
    TFileRecords Store = Fixture();
    SortRecords(Store, column, false, AppFormatSettings);
    QCOMPARE(Ids(Store), ascending);
    SortRecords(Store, column, true, AppFormatSettings);
    // No two records tie in a column, so descending order is the exact mirror; with ties it need
    // not be.
    std::reverse(ascending.begin(), ascending.end());
    QCOMPARE(Ids(Store), ascending);
    // Records move whole.
    const TFileRecords Original = Fixture();
    for (const TMyRecord& R : Store) {
      // The name's letter is the index in the unsorted fixture: C gives 2.
      const TMyRecord& O = Original[size_t(R.FName[0].unicode() - u'A')];
      QVERIFY(R.FFullName == O.FFullName && R.FBits == O.FBits && R.FExtension == O.FExtension &&
              R.FDate == O.FDate && R.FSize == O.FSize);
    }
  }

  void caseOrder()
  {
    TFileRecords Store;
    for (const char* Path : {"/x/b.exe", "/x/B.EXE", "/x/a.exe", "/x\\a", "/X/z"})
      Store.push_back({Path, {}, {}, {}, -1, -1, 0, Path, {}});
    // Paths compare by code unit, not by folded letters: X comes before x, B before a, and the
    // slash before the backslash.
    SortRecords(Store, 0, false, AppFormatSettings);
    QStringList Order;
    for (const TMyRecord& R : Store)
      Order << R.FFullName;
    QCOMPARE(Order, QStringList({"/X/z", "/x/B.EXE", "/x/a.exe", "/x/b.exe", "/x\\a"}));
  }

  // A large random store: every column in both directions comes out ordered
  // and holds the same records. Paths share long prefixes and differ at
  // every depth, some only in length or by U+0000, in groups large and small.
  void randomStore()
  {
    std::mt19937 Rng(7);
    TFileRecords Store;
    const char* Kinds[] = {"", "DOS", "EXE32", "DLL64"};
    const QString Prefixes[] = {QStringLiteral("/home/user/projects/dravinel/build/"),
                                QStringLiteral("/home/user/projects/dravinel/build/x"), QStringLiteral("/opt/a")};
    const char16_t Alphabet[] = {u'a', u'\0', u'b', u'\\', u'Z', u'\uE000', u'\xD800'};
    for (int i = 0; i < 3000; ++i) {
      QString Path = Prefixes[Rng() % 3];
      // Where n is a multiple of 8 the character comes from the whole alphabet, elsewhere from its
      // first three, which makes long common starts likelier.
      for (unsigned n = Rng() % 40; n > 0; --n)
        Path += QChar(Alphabet[Rng() % (n % 8 == 0 ? 7 : 3)]);
      // Days stop at 28 so that every month has them, and hours run from 1 to 12; an invalid date
      // would make the date sort throw.
      const QString Date = QStringLiteral("%1/%2/%3 %4:%5 %6")
                               .arg(1 + Rng() % 12)
                               .arg(1 + Rng() % 28)
                               .arg(1990 + Rng() % 40)
                               .arg(1 + Rng() % 12)
                               .arg(Rng() % 60, 2, 10, QChar(u'0'))
                               .arg(Rng() % 2 ? QStringLiteral("AM") : QStringLiteral("PM"));
      Store.push_back({QString::number(i), Date, Kinds[Rng() % 4], QString(QChar(char16_t(u'A' + Rng() % 5))),
                       qint64(Rng() % 50) - 1, -1, 0, Path, {}});
    }
    QStringList Ids0;
    for (const TMyRecord& R : Store)
      Ids0 << R.FName;
    std::sort(Ids0.begin(), Ids0.end());
    // The store is not refilled between sorts: each one starts from the order the last one left.
    for (int Column = 0; Column < 5; ++Column) {
      for (bool Descending : {false, true}) {
        SortRecords(Store, Column, Descending, AppFormatSettings);
        // Each column fills one half of the pair and leaves the other constant, so one comparison
        // serves texts and numbers alike.
        auto Key = [Column](const TMyRecord& R) -> std::pair<QString, qint64> {
          switch (Column) {
          case 0: return {R.FFullName, 0};
          case 1: return {R.FBits, 0};
          case 2: return {R.FExtension, 0};
          case 3: return {{}, DateTextKey(R.FDate, AppFormatSettings)};
          default: return {{}, R.FSize};
          }
        };
        for (size_t i = 1; i < Store.size(); ++i) {
          const auto A = Key(Store[i - 1]), B = Key(Store[i]);
          // Only a pair in the wrong order fails; equal neighbours pass, and with 3000 records and
          // 50 possible sizes there must be some.
          QVERIFY2(Descending ? !(A < B) : !(B < A), qPrintable(QStringLiteral("column %1 at %2").arg(Column).arg(i)));
        }
        QStringList Ids1;
        for (const TMyRecord& R : Store)
          Ids1 << R.FName;
        // Sorting the names removes the order, so the comparison shows only lost, added or doubled
        // records.
        std::sort(Ids1.begin(), Ids1.end());
        QCOMPARE(Ids1, Ids0);
      }
    }
  }

  void badDateLeavesStoreAlone()
  {
    TFileRecords Store = Fixture();
    Store[4].FDate = QStringLiteral("13/45/2020 1:00 PM");
    const QString Before = Ids(Store);
    try {
      SortRecords(Store, 3, false, AppFormatSettings);
      QFAIL("no error");
    } catch (const EConvertError& E) {
      QCOMPARE(E.Message(), QStringLiteral("'13/45/2020 1:00 PM' is not a valid date and time"));
    }
    QCOMPARE(Ids(Store), Before);
    QCOMPARE(Store.size(), size_t(7));
    QCOMPARE(Store[4].FFullName, QStringLiteral("Zebra"));
    // Other columns do not read dates.
    SortRecords(Store, 4, false, AppFormatSettings);
    QCOMPARE(Ids(Store), QStringLiteral("BCEGFAD"));
  }

  // Equal ranks keep their order in both directions.
  void sortByRankIsStable_data()
  {
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("ids");
    QTest::newRow("ascending") << false << "BEDGACF";
    QTest::newRow("descending") << true << "ACFDGBE";
  }

  void sortByRankIsStable()
  {
    QFETCH(bool, descending);
    QFETCH(QString, ids);
    TFileRecords Store = Fixture();
    // The ranks group the records as B E, D G and A C F. Descending turns the groups round but not
    // the records within them: ACFDGBE, not the mirror FCAGDEB.
    const QString Ranks = QStringLiteral("2021021");  // of A..G
    SortRecordsByRank(
        Store, [&Ranks](const TMyRecord& R) { return uint32_t(Ranks.at(R.FName.at(0).unicode() - u'A').digitValue()); },
        descending);
    QCOMPARE(Ids(Store), ids);
  }

  void smallAndUnknown()
  {
    TFileRecords Empty;
    SortRecords(Empty, 3, true, AppFormatSettings);
    QVERIFY(Empty.empty());
    TFileRecords Store = Fixture();
    // The sortable columns are 0 to 4; a number outside them leaves the order alone.
    SortRecords(Store, 5, false, AppFormatSettings);
    SortRecords(Store, -1, false, AppFormatSettings);
    QCOMPARE(Ids(Store), QStringLiteral("ABCDEFG"));
  }
};

QTEST_GUILESS_MAIN(TestRecordSort)
#include "test_recordsort.moc"
