// Versions and hashes read for the window's version and hash columns: only
// what the shown columns need, for every row, also when the rows are sorted
// while a chunk is being read; sorting by such a column.

#include "about/versionblock.h"
#include "support/clocaleformat.h"
#include "support/resourcefixture.h"
#include "support/tempfile.h"
#include "ui/factsfill.h"
#include "ui/resultsmodel.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray VersionedModule(quint32 MS)
{
  using namespace versionblock;
  FixedInfo fixed;
  fixed.FileVersionMS = MS;
  fixed.ProductVersionMS = 0x00050000;
  const Bytes block = Serialize(VersionInfo(
      FixedFileInfo(fixed), {StringFileInfo({StringTable(u"040904B0", {{u"CompanyName", u"Firm"},
                                                                        {u"FileDescription", u"Tool"}})}),
                             VarFileInfo({{0x0409, 0x04B0}})}));
  return PeWithResources({{16, 1, QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size()))}});
}

QString Sha(const QByteArray& Data)
{
  return QString::fromLatin1(QCryptographicHash::hash(Data, QCryptographicHash::Sha256).toHex());
}

}  // namespace

class TestFactsFill : public QObject {
  Q_OBJECT
  QTemporaryDir FDir;

private slots:
  void filledWhileShown()
  {
    const QByteArray v1 = VersionedModule(0x00010002), v2 = VersionedModule(0x00020000);
    const QStringList paths{WriteIn(FDir, "a.exe", v1), WriteIn(FDir, "b.exe", v2), WriteIn(FDir, "c.txt", "text"),
                            FDir.filePath("missing.exe")};
    const QStringList kinds{"EXE32", "EXE32", "", "EXE32"};
    TFileRecords store;
    TResultsModel model(store, CLocaleFormat);
    std::vector<TMyRecord> batch;
    const int rows = int(TFactsFill::Chunk) * 2 + 3;
    for (int i = 0; i < rows; ++i) {
      TMyRecord r;
      r.FFullName = paths[i % paths.size()];
      r.FBits = kinds[i % kinds.size()];
      batch.push_back(r);
    }
    model.AppendBatch(batch);
    const int fileVersion = TResultsModel::FirstFactsColumn, sha = TResultsModel::FactsColumnEnd - 1;
    QCOMPARE(model.headerData(fileVersion, Qt::Horizontal).toString(), QString("File Version"));
    QCOMPARE(model.headerData(sha, Qt::Horizontal).toString(), QString("SHA-256"));

    // The version columns alone: no file is hashed.
    TFactsFill fill(&model);
    QSignalSpy finished(&fill, &TFactsFill::Finished);
    fill.Start(mfVersion);
    model.SortBy(0, true);  // before the first chunk comes back
    QVERIFY(finished.wait(30000));
    const QHash<QString, QStringList> versions{{paths[0], {"1.2.0.0", "5.0.0.0", "Firm", "Tool"}},
                                               {paths[1], {"2.0.0.0", "5.0.0.0", "Firm", "Tool"}},
                                               {paths[2], {"", "", "", ""}},
                                               {paths[3], {"", "", "", ""}}};
    for (int r = 0; r < rows; ++r) {
      QStringList texts;
      for (int c = fileVersion; c < fileVersion + 4; ++c) texts << model.data(model.index(r, c)).toString();
      QCOMPARE(texts, versions[store[size_t(r)].FFullName]);
      QCOMPARE(model.data(model.index(r, sha)).toString(), QString());
    }

    // SHA-256 shown as well: only the hashes are read now.
    fill.Start(mfVersion | mfSha256);
    QVERIFY(finished.wait(30000));
    const QHash<QString, QString> sums{{paths[0], Sha(v1)}, {paths[1], Sha(v2)}, {paths[2], Sha("text")}, {paths[3], ""}};
    for (int r = 0; r < rows; ++r)
      QCOMPARE(model.data(model.index(r, sha)).toString(), sums[store[size_t(r)].FFullName]);

    // Sorted by the file version, rows without one last.
    model.SortBy(fileVersion, false);
    QCOMPARE(model.data(model.index(0, fileVersion)).toString(), QString("1.2.0.0"));
    QCOMPARE(model.data(model.index(rows - 1, fileVersion)).toString(), QString());

    // Nothing left to read: done at once; hidden columns stop the fill.
    fill.Start(mfVersion | mfSha256);
    QCOMPARE(finished.size(), 3);
    QVERIFY(!fill.Running());
  }
};

QTEST_MAIN(TestFactsFill)
#include "test_factsfill.moc"
