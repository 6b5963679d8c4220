#include "ui/resultsmodel.h"

#include "platform/desktop.h"
#include "platform/error.h"
#include "scan/filesearcher.h"
#include "support/namebytes.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <utility>

// The format settings the program keeps in its context; each test sets the locale it needs.
TFormatSettings AppFormatSettings = TFormatSettings::FromLocale(QLocale::c());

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

TPeDetails Pe(quint16 Machine, quint16 Subsystem, quint32 ClrFlags = 0, bool Clr = false)
{
  TPeDetails d;
  d.Valid = true;
  d.Machine = Machine;
  d.HaveSubsystem = true;
  d.Subsystem = Subsystem;
  d.HaveClr = Clr;
  d.ClrFlags = ClrFlags;
  return d;
}

// The texts of one column, row by row.
QStringList Column(const TResultsModel& Model, int C)
{
  QStringList out;
  for (int r = 0; r < Model.rowCount(); ++r) out << Model.data(Model.index(r, C)).toString();
  return out;
}

// A model over a store of its own, filled as a scan fills it (AppendBatch),
// with QAbstractItemModelTester checking every change against the model protocol.
struct TWatchedModel {
  TFileRecords Store;
  TResultsModel Model{Store, AppFormatSettings};
  QAbstractItemModelTester Tester{&Model, QAbstractItemModelTester::FailureReportingMode::QtTest};

  explicit TWatchedModel(std::vector<TMyRecord> Records = {}) { Model.AppendBatch(Records); }
};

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

    TWatchedModel watched({Record("/a/x.exe", bits, size)});
    TResultsModel& model = watched.Model;
    const QStringList expected{"/a/x.exe", bits, "EXE", "2024-01-02 03:04", sizeText, "", "", "", "", "", "", "", "", "", ""};
    for (int c = 0; c < TResultsModel::ColumnCount; ++c)
      QCOMPARE(model.data(model.index(0, c)).toString(), expected.at(c));
    QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(model.data(model.index(0, 3), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QString("Size (bytes)"));
    QCOMPARE(model.headerData(7, Qt::Horizontal).toString(), QString(".NET"));
  }

  // Details handed beside a batch show in the details columns and stay with
  // their records when the store is sorted or shrinks; equal details share
  // one entry; records without details show nothing.
  void detailsStayWithTheirRecords()
  {
    TWatchedModel watched;
    TResultsModel& model = watched.Model;
    TFileRecords& store = watched.Store;
    std::vector<TMyRecord> batch{Record("/d", "DLL64", 1), Record("/a", "DOS", 2), Record("/c", "EXE32", 3),
                                 Record("/b", "DLL64", 4)};
    std::vector<TRecordFacts> facts(batch.size());
    facts[0].Details = Pe(0x8664, 2);
    facts[2].Details = Pe(0x14C, 3, 0x1, true);
    facts[3].Details = Pe(0x8664, 2);
    model.AppendBatch(batch, &facts);
    QCOMPARE(Column(model, 5), (QStringList{"x64", "", "x86", "x64"}));
    QCOMPARE(Column(model, 6), (QStringList{"gui", "", "console", "gui"}));
    QCOMPARE(Column(model, 7), (QStringList{"", "", "anycpu", ""}));
    QCOMPARE(store[0].FDetails, store[3].FDetails);
    QVERIFY(!model.Details(store[1]));
    QVERIFY(TResultsModel::DetailsRead(store[1]));

    model.SortBy(0, false);
    QCOMPARE(Column(model, 0), (QStringList{"/a", "/b", "/c", "/d"}));
    QCOMPARE(Column(model, 7), (QStringList{"", "", "anycpu", ""}));
    model.RemoveFlaggedRows({true, true});
    QCOMPARE(Column(model, 5), (QStringList{"x86", "x64"}));

    // A batch without facts (a scan that read no details) shows none.
    model.Clear();
    std::vector<TMyRecord> plain{Record("/e", "EXE32", 5)};
    model.AppendBatch(plain);
    QCOMPARE(Column(model, 5), QStringList{""});
    QVERIFY(!TResultsModel::DetailsRead(store[0]));
  }

  // Texts in code-unit order, empty texts after all others when ascending.
  void sortByDetailsColumn_data()
  {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("order");
    QTest::newRow("Machine ascending") << 5 << false << "EADCBF";
    QTest::newRow("Machine descending") << 5 << true << "BFCADE";
    QTest::newRow("Subsystem ascending") << 6 << false << "CDAEBF";
    QTest::newRow(".NET ascending") << 7 << false << "CABDEF";
    QTest::newRow(".NET descending") << 7 << true << "ABDEFC";
  }

  void sortByDetailsColumn()
  {
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QString, order);
    TWatchedModel watched;
    TResultsModel& model = watched.Model;
    std::vector<TMyRecord> batch;
    for (const char* id : {"A", "B", "C", "D", "E", "F"}) batch.push_back(Record(id, "", 0));
    std::vector<TRecordFacts> facts(batch.size());
    facts[0].Details = Pe(0x8664, 2);            // A x64 gui
    facts[2].Details = Pe(0x14C, 3, 0x1, true);  // C x86 console anycpu
    facts[3].Details = Pe(0x8664, 3);            // D x64 console
    facts[4].Details = Pe(0xAA64, 2);            // E arm64 gui
    model.AppendBatch(batch, &facts);
    model.SortBy(column, descending);
    QCOMPARE(Column(model, 0).join(QString()), order);
  }

  // Records with equal texts keep their order, in both directions.
  void sortByDetailsColumnIsStable()
  {
    TWatchedModel watched;
    TResultsModel& model = watched.Model;
    TFileRecords& store = watched.Store;
    std::vector<TMyRecord> batch;
    std::vector<TRecordFacts> facts;
    const quint16 machines[] = {0x8664, 0x14C, 0};
    for (int i = 0; i < 300; ++i) {
      batch.push_back(Record(QString::number(i), "", i));
      TRecordFacts f;
      if (machines[i % 3]) f.Details = Pe(machines[i % 3], 2);
      facts.push_back(f);
    }
    model.AppendBatch(batch, &facts);
    for (bool descending : {false, true}) {
      model.SortBy(5, descending);
      QStringList machine = Column(model, 5);
      for (int r = 1; r < model.rowCount(); ++r) {
        if (machine[r] != machine[r - 1]) continue;
        QVERIFY2(store[size_t(r - 1)].FSize < store[size_t(r)].FSize, qPrintable(QString::number(r)));
      }
      machine.removeDuplicates();
      QCOMPARE(machine, descending ? (QStringList{"", "x86", "x64"}) : (QStringList{"x64", "x86", ""}));
    }
  }

  // A drag of rows carries their files as a text/uri-list in row order, one
  // address per row whatever cells were picked, names that are not UTF-8 kept
  // byte for byte; it offers copy and move.
  void dragOfTwoRows()
  {
    TWatchedModel watched({Record("/d/a b.exe", "", 1), Record(Q("/d/caf\xe9 #1.dll"), "", 2), Record("/d/c.exe", "", 3)});
    TResultsModel& model = watched.Model;
    TFileRecords& store = watched.Store;
    const QModelIndexList picked{model.index(1, 4), model.index(0, 0), model.index(1, 0), model.index(0, 3)};
    std::unique_ptr<QMimeData> data(model.mimeData(picked));
    QVERIFY(data);
    QCOMPARE(data->formats(), QStringList{"text/uri-list"});
    QCOMPARE(model.mimeTypes(), QStringList{"text/uri-list"});
    QCOMPARE(data->data("text/uri-list"), QByteArray("file:///d/a%20b.exe\r\nfile:///d/caf%E9%20%231.dll\r\n"));
    // What a drop of them hands back is the same paths.
    const QList<QUrl> urls = data->urls();
    QCOMPARE(urls.size(), 2);
    QCOMPARE(platform::DropUrlToLocalPath(urls[1]), store[1].FFullName);
    QCOMPARE(model.supportedDragActions(), Qt::CopyAction | Qt::MoveAction);
    QVERIFY(model.flags(model.index(2, 6)) & Qt::ItemIsDragEnabled);
    QVERIFY(!model.mimeData({}));
  }

  void iconsFetchedOncePerRecordAndCached()
  {
    TWatchedModel watched({Record("/a", "", 1), Record("/missing", "", 2)});
    TResultsModel& model = watched.Model;
    TFileRecords& store = watched.Store;
    bool showIcons = true;
    QStringList fetched;
    model.SetShowIcons([&] { return showIcons; });
    model.SetIconSource([&](const QString& path) {
      fetched << path;
      return path == "/missing" ? QIcon() : Coloured(Qt::red);
    });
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

  // Icons read later: stock entry 0 meanwhile, one read in flight per path,
  // answers of an earlier list ignored, answers for records that moved kept
  // for them, dropped reads asked for again.
  void iconsFetchedLater()
  {
    TWatchedModel watched({Record("/a", "", 1), Record("/b", "", 2), Record("/c", "", 3)});
    TResultsModel& model = watched.Model;
    const TFileRecords& store = watched.Store;
    std::vector<TIconTicket> asked;
    std::vector<TIconTicket> drop;
    int cancels = 0;
    model.SetIconFetch(
        [&](TIconTicket t) {
          asked.push_back(t);
          return std::exchange(drop, {});
        },
        [&] { ++cancels; });
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const auto icon = [&](int row) { return model.data(model.index(row, 0), Qt::DecorationRole).value<QIcon>().cacheKey(); };
    const qint64 stock0 = model.ImageList16().at(0).cacheKey();
    const QIcon redIcon = Coloured(Qt::red);
    const qint64 red = redIcon.cacheKey();

    QCOMPARE(icon(0), stock0);
    QCOMPARE(icon(0), stock0);
    QCOMPARE(asked.size(), size_t(1));
    QCOMPARE(asked[0].Row, 0);
    QCOMPARE(asked[0].Path, QString("/a"));

    model.IconsFetched({{asked[0], redIcon}});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex(), model.index(0, 0));
    QCOMPARE(icon(0), red);
    QCOMPARE(store[0].FImageIndex, 2);

    // A null answer: asked again when the row is drawn again, nothing redrawn.
    icon(1);
    model.IconsFetched({{asked.back(), QIcon()}});
    QCOMPARE(changed.size(), 1);
    icon(1);
    QCOMPARE(asked.size(), size_t(3));

    // The reader dropped the read of /b to keep its queue short: /b is asked again.
    drop = {asked.back()};
    icon(2);
    icon(1);
    QCOMPARE(asked.size(), size_t(5));
    QCOMPARE(asked.back().Path, QString("/b"));

    // The records moved before the answers came: each icon finds its record.
    const TIconTicket forB = asked[4], forC = asked[3];
    model.SortBy(0, true);  // c, b, a
    model.IconsFetched({{forB, Coloured(Qt::green)}, {forC, Coloured(Qt::blue)}});
    QCOMPARE(changed.size(), 2);
    QCOMPARE(icon(0), model.ImageList16Temp().at(4).cacheKey());
    QCOMPARE(icon(1), model.ImageList16Temp().at(3).cacheKey());
    QCOMPARE(asked.size(), size_t(5));

    // A new list: the reads in flight are cancelled and their answers ignored.
    model.Clear();
    std::vector<TMyRecord> next{Record("/a", "", 1)};
    model.AppendBatch(next);
    model.ImageListSifirla();
    QCOMPARE(cancels, 1);
    icon(0);
    TIconTicket old = asked.back();
    --old.Generation;
    changed.clear();
    model.IconsFetched({{old, Coloured(Qt::red)}});
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model.ImageList16Temp().size(), 2);
    QCOMPARE(model.IconsInFlight(), 1);
    model.IconsFetched({{asked.back(), Coloured(Qt::red)}});
    QCOMPARE(model.IconsInFlight(), 0);
    QCOMPARE(store[0].FImageIndex, 2);
  }

  // A scan's batches: each inserts only its own rows, after the selection,
  // which stays; an empty batch changes nothing; Clear empties store and list.
  void appendAndClear()
  {
    TWatchedModel watched({Record("/a", "", 1)});
    TResultsModel& model = watched.Model;
    QItemSelectionModel selection(&model);
    selection.select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    std::vector<TMyRecord> batch{Record("/b", "", 2), Record("/c", "", 3)};
    model.AppendBatch(batch);
    QVERIFY(batch.empty());
    std::vector<TMyRecord> none;
    model.AppendBatch(none);
    std::vector<TMyRecord> last{Record("/d", "", 4)};
    model.AppendBatch(last);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted.at(0).at(1).toInt(), 1);
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);
    QCOMPARE(inserted.at(1).at(1).toInt(), 3);  // only the new row
    QCOMPARE(inserted.at(1).at(2).toInt(), 3);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.Count(), 4);
    QCOMPARE(model.data(model.index(2, 0)).toString(), QString("/c"));
    QCOMPARE(selection.selectedRows(), (QModelIndexList{model.index(0, 0)}));

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.Clear();
    QCOMPARE(reset.size(), 1);
    QVERIFY(watched.Store.empty());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!selection.hasSelection());
  }

  // Rows to remove; the paths that stay, in order.
  void removeRows_data()
  {
    QTest::addColumn<QList<int>>("flagged");
    QTest::addColumn<QString>("byName");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("scattered rows") << QList<int>{0, 2, 4} << QString() << QStringList{"/b", "/b"};
    QTest::newRow("nothing flagged") << QList<int>{} << QString() << QStringList{"/a", "/b", "/c", "/b", "/d"};
    QTest::newRow("every record of a path") << QList<int>{} << "/b" << QStringList{"/a", "/c", "/d"};
    QTest::newRow("a path not listed") << QList<int>{} << "/x" << QStringList{"/a", "/b", "/c", "/b", "/d"};
  }
  void removeRows()
  {
    QFETCH(QList<int>, flagged);
    QFETCH(QString, byName);
    QFETCH(QStringList, kept);
    TWatchedModel watched({Record("/a", "", 1), Record("/b", "", 2), Record("/c", "", 3), Record("/b", "", 4),
                           Record("/d", "", 5)});
    TResultsModel& model = watched.Model;
    TFileRecords& store = watched.Store;
    QItemSelectionModel selection(&model);
    selection.select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The views must see the old rows up to the reset and the new ones after it.
    int rowsAtStart = -1;
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [&] { rowsAtStart = int(store.size()); });

    bool removed = false;
    if (byName.isEmpty()) {
      std::vector<bool> flags(5, false);
      for (int r : flagged) flags[size_t(r)] = true;
      removed = model.RemoveFlaggedRows(flags);
    } else {
      removed = model.RemoveRecordsByFullName(byName);
    }
    QStringList paths;
    for (const TMyRecord& r : store) paths << r.FFullName;
    QCOMPARE(paths, kept);
    QCOMPARE(model.rowCount(), kept.size());
    QCOMPARE(removed, kept.size() != 5);
    QCOMPARE(reset.size(), removed ? 1 : 0);
    if (removed) {
      QCOMPARE(rowsAtStart, 5);
      QVERIFY(!selection.hasSelection());
    }
  }

  void sortMovesSelectionAndCurrentWithTheirRecords()
  {
    TWatchedModel watched({Record("/c", "", 3), Record("/a", "", 1), Record("/b", "", 2)});
    TResultsModel& model = watched.Model;
    TFileRecords& store = watched.Store;
    QItemSelectionModel selection(&model);
    selection.setCurrentIndex(model.index(2, 0), QItemSelectionModel::NoUpdate);
    selection.select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy aboutToChange(&model, &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::layoutChanged);

    model.SortBy(0, false);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString("/a"));
    QCOMPARE(model.data(model.index(2, 0)).toString(), QString("/c"));
    QCOMPARE(aboutToChange.size(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(selection.selectedRows(), (QModelIndexList{model.index(2, 0)}));  // /c
    QCOMPARE(selection.currentIndex(), model.index(1, 0));                     // /b

    // A date that does not read back: the error comes through, the store and the layout stay.
    store[1].FDate = "not a date";
    QVERIFY_THROWS_EXCEPTION(EConvertError, model.SortBy(3, false));
    QCOMPARE(changed.size(), 2);  // every layout change that began has ended
    QCOMPARE(store[0].FFullName, QString("/a"));
    QCOMPARE(selection.selectedRows(), (QModelIndexList{model.index(2, 0)}));
    QCOMPARE(selection.currentIndex(), model.index(1, 0));
  }

  void renameChangesNameAndPathOfOneRow()
  {
    TWatchedModel watched({Record("/d/a.exe", "EXE32", 1), Record("/d/b.exe", "", 2)});
    TResultsModel& model = watched.Model;
    TFileRecords& store = watched.Store;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.RenameRecord(1, "/d/c.exe", "c.exe");
    QCOMPARE(store[1].FFullName, QString("/d/c.exe"));
    QCOMPARE(store[1].FName, QString("c.exe"));
    QCOMPARE(store[1].FSize, qint64(2));
    QCOMPARE(store[0].FFullName, QString("/d/a.exe"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(1, TResultsModel::ColumnCount - 1));
  }

  // What is read after the scan goes to the record of one identity: a file
  // whose path reads like a member's, and two members of one archive, each
  // keep their own facts and signature, through sorts and a change of trust.
  void readValuesKeptByIdentity()
  {
    auto member = [](const QString& Archive, const QStringList& Names) {
      TMyRecord r = Record(Archive, "EXE64", 1);
      for (const QString& n : Names) r.FFullName += "!/" + n;
      r.FMember = TMemberRef(new TMemberNames(Names));
      return r;
    };
    // Row 0: a file on disk named "/d/t.zip!/a.exe" (in a folder "t.zip!").
    TWatchedModel watched({Record("/d/t.zip!/a.exe", "EXE64", 1), member("/d/t.zip", {"a.exe"}),
                           member("/d/t.zip", {"b.exe"}), member("/d/u.zip", {"in.zip", "a.exe"})});
    TResultsModel& model = watched.Model;
    const TFileRecords& store = watched.Store;
    QCOMPARE(store[0].FFullName, store[1].FFullName);
    QCOMPARE(DiskPathOf(store[0]), QString("/d/t.zip!/a.exe"));
    QCOMPARE(DiskPathOf(store[1]), QString("/d/t.zip"));
    QCOMPARE(DiskPathOf(store[3]), QString("/d/u.zip"));
    QVERIFY(model.HasMembers());

    auto facts = [](qsizetype Row, const TMyRecord& R, const char* Hash) {
      TModuleFacts f;
      f.Sha256 = Hash;
      return TResultsModel::TReadFacts{Row, RecordKeyOf(R), unsigned(mfSha256), f};
    };
    std::vector<TResultsModel::TReadFacts> read{facts(1, store[1], "11"), facts(2, store[2], "22"),
                                                // stale: the record at row 3 is not the one of row 0
                                                facts(3, store[0], "33")};
    model.SetFacts(read);
    TSignatureInfo signed_;
    signed_.Status = TSignatureStatus::Signed;
    std::vector<TResultsModel::TReadSignature> sigs{{0, RecordKeyOf(store[0]), signed_}};
    model.SetSignatures(sigs);

    const int hash = TResultsModel::FactsColumnEnd - 1, sig = TResultsModel::FirstSignatureColumn;
    QCOMPARE(Column(model, hash), (QStringList{"", "11", "22", ""}));
    QCOMPARE(model.FactsMissing(store[0], mfSha256), unsigned(mfSha256));
    QCOMPARE(model.FactsMissing(store[1], mfSha256), 0u);
    QVERIFY(!model.SignatureText(store[0], sig).isEmpty());
    QCOMPARE(model.SignatureText(store[1], sig), QString());

    // Sorted by name, the values go with their records.
    model.SortBy(0, true);
    for (const TMyRecord& r : store) {
      const QString expected = !IsMemberRecord(r) || r.FFullName.startsWith("/d/u") ? ""
                               : r.FFullName.endsWith("b.exe")                       ? "22"
                                                                                     : "11";
      QCOMPARE(model.FactsText(r, hash), expected);
    }
    // A change of trust forgets the signatures only.
    model.SetSignatureTrust(nullptr);
    QCOMPARE(model.Signature(store[0]), nullptr);
    QStringList hashes = Column(model, hash);
    hashes.sort();
    QCOMPARE(hashes, (QStringList{"", "", "11", "22"}));
    model.Clear();
    QVERIFY(!model.HasMembers());
  }
};

QTEST_MAIN(TestResultsModel)
#include "test_resultsmodel.moc"
