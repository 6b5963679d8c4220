// What the window shows of its list, whatever the scale the test runs at
// (registered once as it is and once at QT_SCALE_FACTOR=2): a column turned
// on lands in view, and the date column is as wide as its longest text.

#include "ui/appcontext.h"
#include "appformaccess.h"
#include "scan/datetext.h"
#include "ui/cuttexttooltip.h"
#include "ui/listcolumns.h"
#include "ui/main.h"
#include "ui/resultsmodel.h"
#include "ui/showncolumns.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestListWidths : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> FSettings;
  std::unique_ptr<TAppContext> FCtx;
  std::unique_ptr<TAppForm> FForm;

  TAppForm* NewForm()
  {
    FForm.reset();
    FCtx = std::make_unique<TAppContext>();
    FForm = std::make_unique<TAppForm>(*FCtx);
    FForm->show();
    if (!QTest::qWaitForWindowExposed(FForm.get())) return nullptr;
    return FForm.get();
  }

  // Saves the window's picture when the environment names a folder for them.
  void Shot(const QString& Name)
  {
    const QString dir = qEnvironmentVariable("DRAVINEL_TEST_SHOTS");
    if (dir.isEmpty()) return;
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
    FForm->grab().save(QDir(dir).filePath(Name + "-x" + scale + ".png"));
  }

private slots:
  void init()
  {
    FSettings = std::make_unique<QTemporaryDir>();
    qputenv("DRAVINEL_SETTINGS_DIR", FSettings->path().toUtf8());
  }

  void cleanup()
  {
    FForm.reset();
    FCtx.reset();
  }

  // Each details column, from the View menu or the header's menu (the same
  // entries), lands inside the list's visible width: the Filename column
  // gives it room and the list does not scroll.
  void detailsColumnLandsInView_data()
  {
    QTest::addColumn<QList<int>>("columns");
    QTest::newRow("Machine") << QList<int>{5};
    QTest::newRow("Subsystem") << QList<int>{6};
    QTest::newRow(".NET") << QList<int>{7};
    QTest::newRow("Machine, then Subsystem") << QList<int>{5, 6};
    QTest::newRow("all three") << QList<int>{5, 6, 7};
    QTest::newRow("File Version") << QList<int>{8};
    QTest::newRow("SHA-256") << QList<int>{12};
    QTest::newRow("Signature and Signer") << QList<int>{13, 14};
  }
  void detailsColumnLandsInView()
  {
    QFETCH(QList<int>, columns);
    TAppForm* form = NewForm();
    QVERIFY(form);
    // The width of the trial; the offscreen screen is smaller at twice the scale.
    form->resize(1280, form->height());
    QTableView* list = Ui(form).ListView1;
    QHeaderView* header = list->horizontalHeader();
    QTRY_VERIFY(list->viewport()->width() > 1200);
    const int filenameBefore = header->sectionSize(0);
    QVERIFY(filenameBefore > 300);  // the Filename column has grown with the window
    for (int c : columns) Ui(form).ListColumns->Actions().at(c)->trigger();
    QTRY_COMPARE(list->horizontalScrollBar()->maximum(), 0);
    for (int c : columns) {
      const int section = Ui(form).ShownColumns->FromSource(c);
      QVERIFY(section >= 0);
      QVERIFY2(header->sectionViewportPosition(section) + header->sectionSize(section) <= list->viewport()->width(),
               qPrintable(QString("column %1 ends past the list's visible width").arg(c)));
    }
    const int filename = header->sectionSize(Ui(form).ShownColumns->FromSource(0));
    QVERIFY(filename < filenameBefore);
    QVERIFY(filename >= 10 * list->fontMetrics().averageCharWidth());
    int total = 0;
    for (int s = 0; s < header->count(); ++s) total += header->sectionSize(s);
    QVERIFY(total <= list->viewport()->width());
    Shot(QString("columns-%1-%2").arg(columns.first()).arg(columns.size()));

    // Turned off again, the Filename column takes its room back.
    for (int c : columns) Ui(form).ListColumns->Actions().at(c)->trigger();
    QTRY_COMPARE(header->sectionSize(Ui(form).ShownColumns->FromSource(0)), filenameBefore);
  }

  // Every date text the locale writes fits its cell uncut.
  void dateColumnShowsTheLongestDate()
  {
    TAppForm* form = NewForm();
    QVERIFY(form);
    const QStringList dates = LongDateTexts(FCtx->AppFormatSettings);
    std::vector<TMyRecord> batch;
    for (const QString& d : dates) {
      TMyRecord r;
      r.FFullName = "/x/" + d;
      r.FName = d;
      r.FDate = d;
      r.FSize = 1;
      batch.push_back(r);
    }
    Ui(form).ListModel->AppendBatch(batch);
    QTableView* list = Ui(form).ListView1;
    auto* cells = qobject_cast<TCutTextToolTipDelegate*>(list->itemDelegate());
    QVERIFY(cells);
    const int section = Ui(form).ShownColumns->FromSource(3);
    for (int row = 0; row < dates.size(); ++row) {
      const QModelIndex index = list->model()->index(row, section);
      QStyleOptionViewItem opt;
      opt.initFrom(list->viewport());
      opt.widget = list;
      opt.font = list->font();
      opt.fontMetrics = list->fontMetrics();
      opt.rect = list->visualRect(index);
      opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
      opt.decorationSize = list->iconSize();
      QVERIFY2(!cells->IsCut(opt, index), qPrintable(dates.at(row)));
    }
    // The date column keeps its width when hidden and shown again.
    const int width = list->horizontalHeader()->sectionSize(section);
    Ui(form).ListColumns->Actions().at(3)->trigger();
    Ui(form).ListColumns->Actions().at(3)->trigger();
    QCOMPARE(list->horizontalHeader()->sectionSize(Ui(form).ShownColumns->FromSource(3)), width);
    Shot("dates");
  }
};

QTEST_MAIN(TestListWidths)
#include "test_listwidths.moc"
