// The shown columns of a table model: column numbers mapped both ways, the
// headers and cells of the shown columns only, the model's changes passed on
// for shown cells, and persistent indexes that follow the model's rows.

#include "ui/showncolumns.h"

#include <QAbstractItemModelTester>
#include <QItemSelection>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

namespace {

constexpr int Rows = 4, Columns = 5;

// Cell (r, c) reads "rc", header c reads "Hc".
std::unique_ptr<QStandardItemModel> Grid()
{
  auto model = std::make_unique<QStandardItemModel>(Rows, Columns);
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Columns; ++c) model->setItem(r, c, new QStandardItem(QString::number(r * 10 + c)));
  for (int c = 0; c < Columns; ++c) model->setHorizontalHeaderItem(c, new QStandardItem(QStringLiteral("H%1").arg(c)));
  return model;
}

// Steps, one per word: "h2" hides the model's column 2, "s2@0" shows it at
// position 0, "m3>1" moves the column shown at 3 to 1.
void Apply(TShownColumns& Shown, const QString& Steps)
{
  for (const QString& step : Steps.split(u' ', Qt::SkipEmptyParts)) {
    const QStringList n = step.mid(1).split(QRegularExpression(QStringLiteral("[@>]")));
    if (step[0] == u'h') Shown.Hide(n[0].toInt());
    if (step[0] == u's') Shown.Show(n[0].toInt(), n[1].toInt());
    if (step[0] == u'm') Shown.Move(n[0].toInt(), n[1].toInt());
  }
}

}  // namespace

class TestShownColumns : public QObject {
  Q_OBJECT

private slots:
  void mapping_data()
  {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("every column at first") << "" << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("hidden columns left out") << "h1 h3" << QList<int>{0, 2, 4};
    QTest::newRow("shown again where asked") << "h1 s1@0" << QList<int>{1, 0, 2, 3, 4};
    QTest::newRow("a place past either end is an end") << "h4 s4@99 h0 s0@-3" << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("moved right") << "m0>3" << QList<int>{1, 2, 3, 0, 4};
    QTest::newRow("moved left among hidden") << "h1 h2 m2>0" << QList<int>{4, 0, 3};
    QTest::newRow("none shown") << "h0 h1 h2 h3 h4" << QList<int>{};
    QTest::newRow("unknown and repeated steps change nothing") << "h9 s7@0 s2@0 m8>0 m1>1" << QList<int>{0, 1, 2, 3, 4};
  }
  void mapping()
  {
    QFETCH(QString, steps);
    QFETCH(QList<int>, shown);
    auto model = Grid();
    TShownColumns proxy(model.get());
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Apply(proxy, steps);

    QCOMPARE(proxy.Columns(), shown);
    QCOMPARE(proxy.columnCount(), shown.size());
    QCOMPARE(proxy.rowCount(), Rows);
    for (int c = 0; c < shown.size(); ++c) {
      QCOMPARE(proxy.headerData(c, Qt::Horizontal).toString(), QStringLiteral("H%1").arg(shown[c]));
      QCOMPARE(proxy.FromSource(proxy.ToSource(c)), c);
      for (int r = 0; r < Rows; ++r) {
        const QModelIndex i = proxy.index(r, c);
        QCOMPARE(i.data().toString(), QString::number(r * 10 + shown[c]));
        QCOMPARE(proxy.mapFromSource(proxy.mapToSource(i)), i);
      }
    }
    for (int c = 0; c < Columns; ++c)
      if (!shown.contains(c)) {
        QCOMPARE(proxy.FromSource(c), -1);
        QVERIFY(!proxy.mapFromSource(model->index(0, c)).isValid());
      }
    QCOMPARE(proxy.ToSource(int(shown.size())), -1);
    QVERIFY(!proxy.index(0, int(shown.size())).isValid());
    QVERIFY(!proxy.headerData(int(shown.size()), Qt::Horizontal).isValid());
  }

  // Cells of the model that changed, and the cells of the view said to change.
  void changesOfShownCellsOnly_data()
  {
    QTest::addColumn<QRect>("changed");  // left, top, right, bottom of the model's cells
    QTest::addColumn<QRect>("told");     // the same in shown columns; null when nothing is told
    // Shown: model columns 3, 0, 4.
    QTest::newRow("one shown cell stays one cell") << QRect(QPoint(0, 1), QPoint(0, 1)) << QRect(QPoint(1, 1), QPoint(1, 1));
    QTest::newRow("a hidden cell is no change") << QRect(QPoint(2, 1), QPoint(2, 1)) << QRect();
    QTest::newRow("hidden columns inside a span") << QRect(QPoint(0, 0), QPoint(3, 2)) << QRect(QPoint(0, 0), QPoint(1, 2));
    QTest::newRow("every column") << QRect(QPoint(0, 3), QPoint(4, 3)) << QRect(QPoint(0, 3), QPoint(2, 3));
  }
  void changesOfShownCellsOnly()
  {
    QFETCH(QRect, changed);
    QFETCH(QRect, told);
    auto model = Grid();
    TShownColumns proxy(model.get());
    Apply(proxy, "h1 h2 m1>0");
    QCOMPARE(proxy.Columns(), (QList<int>{3, 0, 4}));
    QSignalSpy spy(&proxy, &QAbstractItemModel::dataChanged);
    emit model->dataChanged(model->index(changed.top(), changed.left()), model->index(changed.bottom(), changed.right()),
                            {Qt::DecorationRole});
    if (told.isNull()) {
      QCOMPARE(spy.count(), 0);
      return;
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].value<QModelIndex>(), proxy.index(told.top(), told.left()));
    QCOMPARE(spy[0][1].value<QModelIndex>(), proxy.index(told.bottom(), told.right()));
    QCOMPARE(spy[0][2].value<QList<int>>(), QList<int>{Qt::DecorationRole});
  }

  // Rows come, go and are sorted by the model; what the view holds on to
  // (its selection, its current cell) follows the rows.
  void rowsFollowTheModel()
  {
    auto model = Grid();
    TShownColumns proxy(model.get());
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Apply(proxy, "h1 m2>0");  // 3, 0, 2, 4
    const QPersistentModelIndex held = proxy.index(1, 2);  // "12"
    model->sort(0, Qt::DescendingOrder);
    QCOMPARE(held.row(), 2);
    QCOMPARE(held.column(), 2);
    QCOMPARE(held.data().toString(), QString("12"));

    model->insertRow(0, {new QStandardItem("new"), new QStandardItem, new QStandardItem, new QStandardItem, new QStandardItem});
    QCOMPARE(proxy.rowCount(), Rows + 1);
    QCOMPARE(proxy.index(0, 1).data().toString(), QString("new"));
    QCOMPARE(held.row(), 3);
    model->removeRows(3, 1);
    QVERIFY(!held.isValid());
    model->setRowCount(0);
    QCOMPARE(proxy.rowCount(), 0);
    QCOMPARE(proxy.Columns(), (QList<int>{3, 0, 2, 4}));
  }

  void selectionsByColumn()
  {
    auto model = Grid();
    TShownColumns proxy(model.get());
    Apply(proxy, "h2 h4 m2>0");  // 3, 0, 1
    // Shown side by side, apart in the model.
    const QItemSelection source = proxy.mapSelectionToSource(QItemSelection(proxy.index(0, 0), proxy.index(1, 2)));
    QCOMPARE(source.size(), 2);
    QCOMPARE(source[0], QItemSelectionRange(model->index(0, 0), model->index(1, 1)));
    QCOMPARE(source[1], QItemSelectionRange(model->index(0, 3), model->index(1, 3)));
    // Whole rows of the model: whole rows here.
    const QItemSelection shown = proxy.mapSelectionFromSource(QItemSelection(model->index(2, 0), model->index(3, 4)));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0], QItemSelectionRange(proxy.index(2, 0), proxy.index(3, 2)));
  }
};

QTEST_MAIN(TestShownColumns)
#include "test_showncolumns.moc"
