// The icons of the results rows: a module's own icon at the list's scale,
// the desktop's icon of the file's type for other files, none for a missing
// file; rows whose images are alike share one icon.

#include "support/clocaleformat.h"
#include "support/pefixture.h"
#include "support/resourcefixture.h"
#include "support/tempfile.h"
#include "ui/resultsmodel.h"
#include "ui/rowicons.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestRowIcons : public QObject {
  Q_OBJECT
  QTemporaryDir FDir;

  QString Write(const QString& Name, const QByteArray& Data) { return WriteIn(FDir, Name, Data); }

private slots:
  void ownIconAtScale_data()
  {
    QTest::addColumn<qreal>("Scale");
    QTest::addColumn<int>("Side");
    QTest::newRow("scale 1") << 1.0 << 16;
    QTest::newRow("scale 1.5") << 1.5 << 32;
    QTest::newRow("scale 2") << 2.0 << 32;
  }
  void ownIconAtScale()
  {
    QFETCH(qreal, Scale);
    QFETCH(int, Side);
    const QRgb tint = Side == 16 ? qRgb(200, 0, 0) : qRgb(0, 0, 200);
    const QString path = Write(QStringLiteral("module.exe"), PeWithResources(IconResources(
        IcoFile({Picture(16, qRgb(200, 0, 0)), Picture(32, qRgb(0, 0, 200))}))));
    TRowIcons icons;
    const QIcon icon = icons.Icon(path, Scale);
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(Side, Side)});
    QCOMPARE(icon.pixmap(Side).toImage().convertToFormat(QImage::Format_ARGB32),
             Picture(Side, tint).convertToFormat(QImage::Format_ARGB32));
  }

  void sharedAndFallbacks()
  {
    const QByteArray module = PeWithResources(IconResources(IcoFile({Picture(16, qRgb(1, 2, 3))})));
    TRowIcons icons;
    const QIcon a = icons.Icon(Write(QStringLiteral("a.dll"), module), 1);
    const QIcon b = icons.Icon(Write(QStringLiteral("b.dll"), module), 1);
    QVERIFY(!a.isNull());
    QCOMPARE(a.cacheKey(), b.cacheKey());

    // No icon resources: the desktop's icon for the type, one per type.
    const QIcon plain = icons.Icon(Write(QStringLiteral("plain.exe"), Pe32Image(false)), 1);
    QVERIFY(!plain.isNull());
    QVERIFY(plain.cacheKey() != a.cacheKey());
    QCOMPARE(icons.Icon(Write(QStringLiteral("other.exe"), Pe32Image(true)), 1).cacheKey(), plain.cacheKey());
    QVERIFY(!icons.Icon(Write(QStringLiteral("notes.txt"), "text"), 1).isNull());
    QVERIFY(icons.Icon(FDir.filePath(QStringLiteral("missing.exe")), 1).isNull());
  }

  // A model served by the reader: a drawn row shows stock entry 0 until its
  // file was read on the worker, then its own icon at the scale of the moment.
  void servedToAModel()
  {
    const QString path = Write(QStringLiteral("served.exe"), PeWithResources(IconResources(IcoFile(
        {Picture(16, qRgb(200, 0, 0)), Picture(32, qRgb(0, 0, 200))}))));
    TFileRecords store;
    TResultsModel model(store, CLocaleFormat);
    std::vector<TMyRecord> batch(1);
    batch[0].FFullName = path;
    model.AppendBatch(batch);
    {
      TRowIcons icons;
      icons.Serve(&model, [] { return 2.0; });
      QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
      const auto icon = [&] { return model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>(); };
      QCOMPARE(icon().cacheKey(), model.ImageList16().at(0).cacheKey());
      QVERIFY(changed.wait(10000));
      QCOMPARE(icon().availableSizes(), QList<QSize>{QSize(32, 32)});
      QCOMPARE(icon().pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32),
               Picture(32, qRgb(0, 0, 200)).convertToFormat(QImage::Format_ARGB32));
    }
    // The reader is gone: the model falls back to its own source.
    model.ImageListSifirla();
    store[0].FImageIndex = -1;
    QVERIFY(model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>().cacheKey() !=
            model.ImageList16().at(0).cacheKey());
  }
  // 300 distinct icons of 256 pixels (256 KiB each, 75 MiB in all) leave
  // the icon cache within its bound of 4 MiB, the most recently used kept,
  // the oldest dropped; the key of a module's image is a digest, not its data.
  void cacheStaysWithinItsBound()
  {
    TRowIcons icons;
    std::vector<TFetchedImage> fetched;
    for (int i = 0; i < 300; ++i) {
      QImage image(256, 256, QImage::Format_ARGB32);
      image.fill(QColor::fromRgb(QRgb(0xFF000000u | quint32(i))));
      const QByteArray data = QByteArray::number(i).repeated(1000);
      fetched.push_back({IconDigest(data, 256, 256, 0, 32), image, QString()});
      const qint64 key = icons.Icon(fetched.back()).cacheKey();
      QCOMPARE(icons.Icon(fetched.back()).cacheKey(), key);  // shared while held
      QVERIFY(icons.IconBytes() <= TRowIcons::MaxCacheBytes);
    }
    QVERIFY(icons.IconBytes() > TRowIcons::MaxCacheBytes / 2);
    const qint64 recent = icons.Icon(fetched[299]).cacheKey();
    QCOMPARE(icons.Icon(fetched[299]).cacheKey(), recent);
    const qint64 first = icons.Icon(fetched[0]).cacheKey();  // dropped long ago: made anew
    QVERIFY(first != icons.Icon(fetched[1]).cacheKey());

    const QString path = Write(QStringLiteral("digest.exe"), PeWithResources(IconResources(IcoFile({Picture(16, qRgb(1, 2, 3))}))));
    QCOMPARE(TRowIcons::Read(path, 16).Key.size(), 32);
  }

  // Rows whose image data are alike are decoded once; the caches are emptied
  // with the list.
  void alikeDataDecodedOnceAndClearedWithTheList()
  {
    const QByteArray module = PeWithResources(IconResources(IcoFile({Picture(16, qRgb(9, 9, 9))})));
    TFileRecords store;
    TResultsModel model(store, CLocaleFormat);
    TRowIcons icons;
    icons.Serve(&model, [] { return 1.0; });
    for (int i = 0; i < 5; ++i) QVERIFY(!icons.ReadCached(Write(QString("alike%1.exe").arg(i), module), 16).Image.isNull());
    QCOMPARE(icons.Decoded(), qint64(1));
    icons.Icon(icons.ReadCached(Write(QStringLiteral("alike.exe"), module), 16));
    QVERIFY(icons.IconBytes() > 0);
    QVERIFY(icons.DecodedBytes() > 0);
    model.ImageListSifirla();
    QCOMPARE(icons.IconBytes(), qint64(0));
    QCOMPARE(icons.DecodedBytes(), qint64(0));
  }
};

QTEST_MAIN(TestRowIcons)
#include "test_rowicons.moc"
