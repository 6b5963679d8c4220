// The window's signature columns: filled by a worker for rows listed without
// them, the same texts as the scanner, read again when the trust anchors
// change, and sortable.

#include "support/clocaleformat.h"
#include "support/signfixture.h"
#include "signature/trustanchors.h"
#include "ui/resultsmodel.h"
#include "ui/signaturefill.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSignatureFill : public QObject {
  Q_OBJECT
  QTemporaryDir FDir;
  QString FSkip;

  QString P(const QString& Name) const { return FDir.filePath(Name); }

  static TMyRecord Record(const QString& Path, const char* Kind)
  {
    TMyRecord r;
    r.FFullName = Path;
    r.FBits = QString::fromLatin1(Kind);
    return r;
  }

  // The texts of the signature columns, by path.
  static QHash<QString, QStringList> Texts(const TResultsModel& Model)
  {
    QHash<QString, QStringList> texts;
    for (int r = 0; r < Model.Count(); ++r)
      texts.insert(Model.Store()[size_t(r)].FFullName,
                   {Model.data(Model.index(r, TResultsModel::FirstSignatureColumn)).toString(),
                    Model.data(Model.index(r, TResultsModel::FirstSignatureColumn + 1)).toString()});
    return texts;
  }

private slots:
  void initTestCase()
  {
    LeaveNetwork();
    FSkip = MakeSignatureFixtures(FDir.path(), QStringLiteral(SIGN_FIXTURES_SCRIPT));
  }

  void filledSortedAndJudgedAgain()
  {
    if (!FSkip.isEmpty()) QSKIP(qPrintable(FSkip));
    TFileRecords store;
    TResultsModel model(store, CLocaleFormat);
    QCOMPARE(model.headerData(TResultsModel::FirstSignatureColumn, Qt::Horizontal).toString(), "Signature");
    QCOMPARE(model.headerData(TResultsModel::FirstSignatureColumn + 1, Qt::Horizontal).toString(), "Signer");
    // More rows than a chunk holds; a text file and an NE image are not read.
    std::vector<TMyRecord> batch;
    for (int i = 0; i < int(TSignatureFill::Chunk) + 3; ++i) {
      batch.push_back(Record(P(i % 2 ? "sha256.dll" : "stranger.dll"), "DLL64"));
    }
    batch.push_back(Record(P("unsigned.dll"), "DLL64"));
    batch.push_back(Record(P("ca.pem"), ""));
    batch.push_back(Record(P("sha1.dll"), "DLL16"));
    model.AppendBatch(batch);

    TSignatureFill fill(&model);
    QSignalSpy finished(&fill, &TSignatureFill::Finished);
    fill.Start();
    model.SortBy(0, true);  // before the first chunk comes back
    QVERIFY(finished.wait(30000));
    QHash<QString, QStringList> texts = Texts(model);
    QCOMPARE(texts[P("sha256.dll")], (QStringList{"signed", "Test Code Signer"}));
    QCOMPARE(texts[P("stranger.dll")], (QStringList{"signed", "Stranger Code Signer"}));
    QCOMPARE(texts[P("unsigned.dll")], (QStringList{"unsigned", ""}));
    QCOMPARE(texts[P("ca.pem")], (QStringList{"", ""}));
    QCOMPARE(texts[P("sha1.dll")], (QStringList{"", ""}));

    // New anchors: the texts are judged again, by a fill that runs or is started.
    QSignalSpy forgotten(&model, &TResultsModel::SignaturesForgotten);
    model.SetSignatureTrust(TTrustAnchors::Load(P("ca.pem")));
    QCOMPARE(forgotten.size(), 1);
    QCOMPARE(Texts(model)[P("sha256.dll")], (QStringList{"", ""}));
    finished.clear();
    fill.Start();
    QVERIFY(finished.wait(30000));
    texts = Texts(model);
    QCOMPARE(texts[P("sha256.dll")], (QStringList{"trusted", "Test Code Signer"}));
    QCOMPARE(texts[P("stranger.dll")], (QStringList{"untrusted", "Stranger Code Signer"}));

    // Sorted by status: the texts in order, rows without one last.
    model.SortBy(TResultsModel::FirstSignatureColumn, false);
    QStringList order;
    for (int r = 0; r < model.Count(); ++r) {
      const QString t = model.data(model.index(r, TResultsModel::FirstSignatureColumn)).toString();
      if (order.isEmpty() || order.last() != t) order << t;
    }
    QCOMPARE(order, (QStringList{"trusted", "unsigned", "untrusted", ""}));
    model.SortBy(TResultsModel::FirstSignatureColumn + 1, false);
    QCOMPARE(model.data(model.index(0, TResultsModel::FirstSignatureColumn + 1)).toString(), "Stranger Code Signer");
    QCOMPARE(model.data(model.index(model.Count() - 1, TResultsModel::FirstSignatureColumn + 1)).toString(), "");
  }
};

QTEST_MAIN(TestSignatureFill)
#include "test_signaturefill.moc"
