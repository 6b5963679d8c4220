/*
 * Checks selecting all rows, no rows and the inverse, a text search that folds case, and a search
 * that selects the matching rows. A plain QStandardItemModel with empty cells stands behind each
 * selection. The searched names come from a separate TFileRecords store, tied to the model only by
 * row number, so both must hold the same count of rows.
 */
#include "ui/rowselection.h"

#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTest>

class TestRowSelection : public QObject {
  Q_OBJECT

  static QList<int> SelectedRows(QItemSelectionModel& sel)
  {
    QList<int> rows;
    // selectedRows lists a row only when all its columns are selected, and promises no order,
    // hence the sort before comparing.
    for (const QModelIndex& i : sel.selectedRows()) rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
  }

private slots:
  void selectAllNoneInvert()
  {
    QStandardItemModel model(6, 5);
    QItemSelectionModel sel(&model);
    SelectAllRows(&sel, 6);
    QCOMPARE(SelectedRows(sel), (QList<int>{0, 1, 2, 3, 4, 5}));
    SelectNoRows(&sel);
    QVERIFY(SelectedRows(sel).isEmpty());

    sel.select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel.select(model.index(4, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Rows 1 and 4 of 0 to 5 are selected, so the inverse is 0, 2, 3, 5; inverting again must
    // restore 1 and 4.
    InvertRows(&sel, 6);
    QCOMPARE(SelectedRows(sel), (QList<int>{0, 2, 3, 5}));
    InvertRows(&sel, 6);
    QCOMPARE(SelectedRows(sel), (QList<int>{1, 4}));

    // Empty list: nothing to change, nothing breaks.
    QStandardItemModel empty(0, 5);
    QItemSelectionModel none(&empty);
    SelectAllRows(&none, 0);
    InvertRows(&none, 0);
    QVERIFY(!none.hasSelection());
  }

  void foldingOnlyAtoZ_data()
  {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("found");
    QTest::newRow("upper path, lower needle") << "/opt/Tools/setup.EXE" << "exe" << true;
    QTest::newRow("folder name matches") << "/home/u/Exeter/readme" << "exe" << true;
    QTest::newRow("upper needle") << "/tmp/a.dll" << "A.DLL" << true;
    // The two texts differ only in the case of the accented letter, which must not match although
    // C, A and F do.
    QTest::newRow("accented letters are not folded") << QString::fromUtf8("/tmp/caf\xC3\xA9.exe")
                                                     << QString::fromUtf8("CAF\xC3\x89") << false;
    QTest::newRow("same accented letter") << QString::fromUtf8("/tmp/caf\xC3\xA9.exe")
                                          << QString::fromUtf8("CAF\xC3\xA9") << true;
    QTest::newRow("no match") << "/tmp/a.dll" << "exe" << false;
    QTest::newRow("needle longer than text") << "ab" << "abc" << false;
  }
  void foldingOnlyAtoZ()
  {
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(bool, found);
    QCOMPARE(ContainsFoldingAZ(text, needle), found);
  }

  void findReplacesSelectionWithMatchingRanges()
  {
    TFileRecords store;
    for (const char* p : {"/a/x.exe", "/a/y.EXE", "/b/z.dll", "/exe/q.sys", "/c/w.dll"}) {
      TMyRecord r;
      r.FFullName = QString::fromLatin1(p);
      store.push_back(r);
    }
    QStandardItemModel model(5, 5);
    QItemSelectionModel sel(&model);
    // Row 2 matches neither search below, so it must vanish once ClearAndSelect replaces the
    // selection.
    sel.select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Row 3 matches by its folder, "/exe/", as the full name is searched.
    sel.select(RowsContaining(&model, store, 5, "Exe"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(SelectedRows(sel), (QList<int>{0, 1, 3}));
    // An empty result still clears the rows selected before.
    sel.select(RowsContaining(&model, store, 5, "nothing"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(!sel.hasSelection());
  }
};

QTEST_GUILESS_MAIN(TestRowSelection)
#include "test_rowselection.moc"
