// Details read after the scan, for rows listed while no details column was
// shown: every row gets its file's details, also when the rows are sorted
// while a chunk is being read.

#include "support/clocaleformat.h"
#include "support/pefixture.h"
#include "support/tempfile.h"
#include "ui/detailsfill.h"
#include "ui/resultsmodel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestDetailsFill : public QObject {
  Q_OBJECT
  QTemporaryDir FDir;

  QString Write(const QString& Name, const QByteArray& Data) { return WriteIn(FDir, Name, Data); }

private slots:
  void everyRowFilledThroughASort()
  {
    TPeSpec x64;
    x64.Machine = 0x8664;
    x64.Pe64 = true;
    x64.Subsystem = 2;
    TPeSpec net;
    net.Clr = true;
    const QStringList paths{Write("a.dll", PeImage(x64)), Write("b.exe", PeImage(net)), Write("c.txt", "text"),
                            FDir.filePath("missing.exe")};
    const QHash<QString, QStringList> expected{{paths[0], {"x64", "gui", ""}},
                                               {paths[1], {"x86", "console", "anycpu"}},
                                               {paths[2], {"", "", ""}},
                                               {paths[3], {"", "", ""}}};
    // More rows than one chunk holds, the same files over and over.
    TFileRecords store;
    TResultsModel model(store, CLocaleFormat);
    std::vector<TMyRecord> batch;
    const int rows = int(TDetailsFill::Chunk) * 2 + 5;
    for (int i = 0; i < rows; ++i) {
      TMyRecord r;
      r.FFullName = paths[i % paths.size()];
      r.FSize = i;
      batch.push_back(r);
    }
    model.AppendBatch(batch);

    TDetailsFill fill(&model);
    QSignalSpy finished(&fill, &TDetailsFill::Finished);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    fill.Start();
    QVERIFY(fill.Running());
    model.SortBy(0, true);  // before the first chunk comes back
    QVERIFY(finished.wait(30000));
    QVERIFY(!fill.Running());
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.first().at(0).toModelIndex().column(), TResultsModel::FirstDetailsColumn);

    for (int r = 0; r < rows; ++r) {
      const QString path = model.data(model.index(r, 0)).toString();
      QVERIFY(TResultsModel::DetailsRead(store[size_t(r)]));
      QStringList texts;
      for (int c = 5; c < 8; ++c) texts << model.data(model.index(r, c)).toString();
      QCOMPARE(texts, expected[path]);
    }

    // Nothing left to read: done at once.
    fill.Start();
    QCOMPARE(finished.size(), 2);
  }
};

QTEST_MAIN(TestDetailsFill)
#include "test_detailsfill.moc"
