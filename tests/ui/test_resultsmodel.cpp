#include "ui/resultsmodel.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QtTest>

namespace {

TMyRecord Record(const QString& path, const QString& bits, qint64 size)
{
  TMyRecord r;
  r.FFullName = path;
  r.FName = path.mid(path.lastIndexOf('/') + 1);
  r.FBits = bits;
  r.FExtension = "EXE";
  r.FDate = "2024-01-02 03:04";
  r.FSize = size;
  return r;
}

QIcon Coloured(Qt::GlobalColor colour)
{
  QPixmap pixmap(16, 16);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

}  // namespace

class TestResultsModel : public QObject {
  Q_OBJECT

private slots:
  void initTestCase()
  {
    AppFormatSettings = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  }

  void rowTexts_data()
  {
    QTest::addColumn<QString>("bits");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("sizeText");

    QTest::newRow("size not calculated") << "EXE32" << qint64(-1) << "-";
    QTest::newRow("empty file") << "DLL64" << qint64(0) << "0";
    QTest::newRow("grouped size") << "DOS" << qint64(1234567) << "1,234,567";
    QTest::newRow("unknown kind") << "" << qint64(5) << "5";
  }

  void rowTexts()
  {
    QFETCH(QString, bits);
    QFETCH(qint64, size);
    QFETCH(QString, sizeText);

    TFileRecords store{Record("/a/x.exe", bits, size)};
    TResultsModel model(store);
    model.SetCount(1);
    const QStringList expected{"/a/x.exe", bits, "EXE", "2024-01-02 03:04", sizeText};
    for (int c = 0; c < TResultsModel::ColumnCount; ++c)
      QCOMPARE(model.data(model.index(0, c)).toString(), expected.at(c));
    QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(model.data(model.index(0, 3), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QString("Size (bytes)"));
  }

  void rowsBeyondThePublishedCountAreNotShown()
  {
    TFileRecords store{Record("/a", "", 1), Record("/b", "", 2)};
    TResultsModel model(store);
    model.SetCount(1);
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(!model.data(model.index(1, 0)).isValid());
  }

  void iconsFetchedOncePerRecordAndCached()
  {
    TFileRecords store{Record("/a", "", 1), Record("/missing", "", 2)};
    TResultsModel model(store);
    bool showIcons = true;
    QStringList fetched;
    model.SetShowIcons([&] { return showIcons; });
    model.SetIconSource([&](const QString& path) {
      fetched << path;
      return path == "/missing" ? QIcon() : Coloured(Qt::red);
    });
    model.SetCount(2);
    const QModelIndex a = model.index(0, 0), missing = model.index(1, 0);

    const qint64 redKey = model.data(a, Qt::DecorationRole).value<QIcon>().cacheKey();
    model.data(a, Qt::DecorationRole);
    QCOMPARE(store[0].FImageIndex, 2);  // appended after the two stock entries
    QCOMPARE(model.ImageList16Temp().size(), 3);

    // No icon: nothing shown, nothing cached, tried again on the next request.
    QVERIFY(!model.data(missing, Qt::DecorationRole).isValid());
    model.data(missing, Qt::DecorationRole);
    QCOMPARE(store[1].FImageIndex, -1);
    QCOMPARE(fetched, (QStringList{"/a", "/missing", "/missing"}));

    // "Show Icons" off: stock entry 1 for every row; on again: the cached icon, not fetched anew.
    showIcons = false;
    const qint64 stock1 = model.ImageList16Temp().at(1).cacheKey();
    QCOMPARE(model.data(a, Qt::DecorationRole).value<QIcon>().cacheKey(), stock1);
    QCOMPARE(model.data(missing, Qt::DecorationRole).value<QIcon>().cacheKey(), stock1);
    showIcons = true;
    QCOMPARE(model.data(a, Qt::DecorationRole).value<QIcon>().cacheKey(), redKey);
    QCOMPARE(fetched.size(), 3);

    // A new scan starts from the two stock pictures.
    model.ImageListSifirla();
    QCOMPARE(model.ImageList16Temp().size(), 2);
    QCOMPARE(model.ImageList16Temp().at(0).cacheKey(), model.ImageList16().at(0).cacheKey());
  }

  void countChangesAndRefresh()
  {
    TFileRecords store{Record("/a", "", 1), Record("/b", "", 2), Record("/c", "", 3)};
    TResultsModel model(store);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.SetCount(2);
    model.SetCount(3);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted.at(1).at(1).toInt(), 2);  // only the new row
    QCOMPARE(inserted.at(1).at(2).toInt(), 2);

    // A refresh after the store was reordered keeps the selected row positions.
    QItemSelectionModel selection(&model);
    selection.select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    std::swap(store[0], store[1]);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.RefreshAll();
    QCOMPARE(changed.size(), 1);
    QVERIFY(selection.isRowSelected(1, QModelIndex()));
    QCOMPARE(model.data(model.index(1, 0)).toString(), QString("/a"));

    model.SetCount(1);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rowCount(), 1);
  }
};

QTEST_MAIN(TestResultsModel)
#include "test_resultsmodel.moc"
