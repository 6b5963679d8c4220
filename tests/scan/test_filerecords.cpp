/*
 * Tests the helpers that take records out of a record store: by index, by exact full path and by a
 * list of flags. Each test fills a fresh store, lets the helper change it in place and joins what
 * is left into one value, so a lost, extra or reordered record fails a single comparison.
 */
#include "common/filerecords.h"

#include <QTest>

class TestFileRecords : public QObject {
  Q_OBJECT

private slots:
  void removeRecordAt_data()
  {
    QTest::addColumn<qsizetype>("index");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first") << qsizetype(0) << "bcd";
    QTest::newRow("middle") << qsizetype(2) << "abd";
    QTest::newRow("last") << qsizetype(3) << "abc";
    // With four records the valid indexes are 0 to 3; one past them or below zero must change
    // nothing.
    QTest::newRow("past the end") << qsizetype(4) << "abcd";
    QTest::newRow("negative") << qsizetype(-1) << "abcd";
  }
  void removeRecordAt()
  {
    QFETCH(qsizetype, index);
    QFETCH(QString, expected);
    TFileRecords Store;
    for (QChar C : QStringLiteral("abcd"))
      Store.push_back({C, {}, {}, {}, -1, -1, 0, QStringLiteral("/d/") + C, {}});
    RemoveRecordAt(index, Store);
    QString Names;
    for (const TMyRecord& R : Store)
      Names += R.FName;
    QCOMPARE(Names, expected);
  }

  void removeRecordsByFullName()
  {
    TFileRecords Store;
    const QStringList Paths = {"/d/a", "/d/x", "/d/x", "/d/X", "/d/b", "/d/x", "/d/x/"};
    // The name is the original position, so the result shows which of the equal paths went: 1, 2
    // and 5.
    for (int i = 0; i < Paths.size(); ++i)
      Store.push_back({QString::number(i), {}, {}, {}, i, -1, 0, Paths[i], {}});
    RemoveRecordsByFullName(QStringLiteral("/d/x"), Store);
    QStringList Left;
    for (const TMyRecord& R : Store)
      Left << R.FName + u'=' + R.FFullName;
    // Every exact duplicate goes (also adjacent ones); other case and a
    // longer path stay, in their order.
    QCOMPARE(Left, QStringList({"0=/d/a", "3=/d/X", "4=/d/b", "6=/d/x/"}));
    RemoveRecordsByFullName(QStringLiteral("/d/none"), Store);
    QCOMPARE(Store.size(), size_t(4));
  }

  void removeFlaggedRecords()
  {
    TFileRecords Store;
    for (QChar C : QStringLiteral("abcdef"))
      Store.push_back({C, {}, {}, {}, -1, -1, 0, QStringLiteral("/d/") + C, {}});
    // Flags shorter than the store leave the records past their end.
    RemoveFlaggedRecords({false, false, true, false, false}, Store);
    // These flags index the shortened store "abdef", so they take out a and e and leave bdf.
    RemoveFlaggedRecords({true, false, false, true}, Store);
    QString Names;
    for (const TMyRecord& R : Store)
      Names += R.FName;
    QCOMPARE(Names, QStringLiteral("bdf"));
  }
};

QTEST_GUILESS_MAIN(TestFileRecords)
#include "test_filerecords.moc"
