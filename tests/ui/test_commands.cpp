// Sorting, selection, find and the menus of the main window.

#include "ui/appcontext.h"
#include "modalanswer.h"
#include "ui/globals.h"
#include "ui/finddialog.h"
#include "ui/helppage.h"
#include "appformaccess.h"
#include "ui/listcolumns.h"
#include "ui/main.h"
#include "ui/resultsmodel.h"
#include "ui/showncolumns.h"
#include "ui/sortmenu.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolTip>
#include <QTest>

#include <memory>

namespace {

// A row as the tests write it. The pointers are only borrowed: Fill turns them into QStrings at
// once, so the bytes behind them have to live until Fill returns, which string literals do without
// further care.
struct TRow {
  const char* Path;
  const char* Bits;
  const char* Ext;
  const char* Date;
  qint64 Size;
};

// Dates in the C locale's short format ("d MMM yyyy HH:mm").
const TRow Rows[] = {
    {"/x/b.exe", "EXE32", "EXE", "5 Feb 2024 10:18", 0},
    {"/x/B.EXE", "", "EXE", "5 Feb 2024 10:17", -1},
    {"/x/a.dll", "DLL64", "DLL", "31 Dec 1999 23:59", 1234567},
    {"/x/\\z.sys", "DOS", "SYS", "1 Jan 2000 00:00", 10},
};

// Reads one column straight from the records, so a test sees the order of the store itself rather
// than what the view paints. The numbers are source columns, independent of what the header shows:
// 0 is the full path, 1 the kind, 4 the size as plain decimal text, and whatever else is passed
// gives the date.
QStringList StoreColumn(const TFileRecords& Store, int c)
{
  QStringList out;
  for (const TMyRecord& r : Store) {
    switch (c) {
      case 0: out << r.FFullName; break;
      case 1: out << r.FBits; break;
      case 4: out << QString::number(r.FSize); break;
      default: out << r.FDate; break;
    }
  }
  return out;
}

// selectedRows() lists only rows selected across their full width, in the order the selection was
// built. Sorting makes the result comparable with a literal list such as {0, 3}.
QList<int> SelectedRows(QTableView* view)
{
  QList<int> rows;
  for (const QModelIndex& i : view->selectionModel()->selectedRows()) rows << i.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The full paths of the selected rows, sorted.
QStringList SelectedPaths(QTableView* view, const TFileRecords& store)
{
  QStringList paths;
  for (int r : SelectedRows(view)) paths << store[size_t(r)].FFullName;
  paths.sort();
  return paths;
}

// Replaces the selection with exactly these rows; an empty list leaves nothing selected. The
// current index is left where it was, so a test that cares about focus sets it separately.
void SelectRows(QTableView* view, const QList<int>& rows)
{
  view->selectionModel()->clearSelection();
  for (int r : rows)
    view->selectionModel()->select(view->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace

// Qt Test runs init() and cleanup() around each test function and, for those with a _data() twin,
// around each of its rows. A test calls NewForm() first, since Fill() and Column() dereference the
// form and context that it creates.
class TestCommands : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> FSettings;
  // The form holds on to this context, so the context has to outlive it. Declared before FForm, it
  // is also destroyed after it when the test object itself goes.
  std::unique_ptr<TAppContext> FCtx;
  std::unique_ptr<TAppForm> FForm;
  QList<QUrl> FOpened;

  // Column c of the form's store, in store order.
  QStringList Column(int c) const { return StoreColumn(FCtx->FileRecords, c); }

  // Starts the program afresh: new context, new window, no rows. The returned pointer stays owned
  // by FForm and dies at cleanup() or at the next call. ShellOpen is replaced so that no test
  // launches a real browser; the replacement notes the address and reports success.
  TAppForm* NewForm()
  {
    // The old form goes before its context is replaced, as it would otherwise be left referring to
    // a destroyed one.
    FForm.reset();
    FCtx = std::make_unique<TAppContext>();
    FForm = std::make_unique<TAppForm>(*FCtx);
    FForm->ShellOpen = [this](const QUrl& u) { FOpened << u; return true; };
    return FForm.get();
  }

  // Replaces the whole list with the given rows, in their order. The rows go in through the model,
  // so the view is told of them, and Column() then reads them back from the context's store.
  void Fill(const QList<TRow>& rows)
  {
    std::vector<TMyRecord> batch;
    for (const TRow& row : rows) {
      TMyRecord r;
      r.FFullName = QString::fromUtf8(row.Path);
      // Section -1 is the part after the last slash: "/x/\\z.sys" in source gives the name
      // "\z.sys", because a backslash is an ordinary character here.
      r.FName = r.FFullName.section(u'/', -1);
      r.FBits = QString::fromUtf8(row.Bits);
      r.FExtension = QString::fromUtf8(row.Ext);
      r.FDate = QString::fromUtf8(row.Date);
      r.FSize = row.Size;
      batch.push_back(r);
    }
    Ui(FForm.get()).ListModel->Clear();
    Ui(FForm.get()).ListModel->AppendBatch(batch);
  }

  // The settings file as raw bytes. A file that is missing or can't be opened reads as empty, so
  // two such reads compare equal.
  QByteArray ReadSettings() const
  {
    QFile f(FCtx->SettingsDir + "settings.ini");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // The ShowIcons value as it stands on disk at the moment of the call, not as the check box shows
  // it. A missing file or key gives a null string.
  QString StoredShowIcons() const
  {
    QFile f(FCtx->SettingsDir + "settings.ini");
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype at = text.indexOf("ShowIcons=");
    // 10 is the length of "ShowIcons=". The value runs up to the carriage return, so
    // "ShowIcons=OFF\r\n" gives "OFF"; this relies on the file having CRLF line ends.
    return at < 0 ? QString() : text.mid(at + 10).section(u'\r', 0, 0);
  }

private slots:
  void initTestCase()
  {
    QCoreApplication::setApplicationName(QStringLiteral("Dravinel"));  // the application's title, as the program sets it
  }

  // Each run gets an empty settings folder of its own, so nothing one test stores reaches the
  // next. The variable is set here because it has to be in place before NewForm() builds the
  // context. Replacing the old QTemporaryDir also deletes its folder.
  void init()
  {
    FSettings = std::make_unique<QTemporaryDir>();
    qputenv("DRAVINEL_SETTINGS_DIR", FSettings->path().toUtf8());
    FOpened.clear();
  }

  // Runs after a failed test as well. The form is destroyed first because it still refers to the
  // context.
  void cleanup()
  {
    FForm.reset();
    FCtx.reset();
  }

  // A sequence of header clicks from program start, and the column read after the last.
  void sortByHeaderClicks_data()
  {
    // A click on another column starts it ascending, and a click on the sorted column reverses it.
    // Filename looks like an exception only because the form starts with column 0 as its sorted
    // column, ascending, while the rows are still unsorted: the first click on it already counts
    // as a repeat.
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("descending");

    // Code-unit order: "/" (47) < "B" (66) < "\" (92) < "a" (97) < "b" (98).
    QTest::newRow("first Filename click sorts descending")
        << QList<int>{0} << 0 << QStringList{"/x/b.exe", "/x/a.dll", "/x/\\z.sys", "/x/B.EXE"} << true;
    QTest::newRow("second Filename click ascending")
        << QList<int>{0, 0} << 0 << QStringList{"/x/B.EXE", "/x/\\z.sys", "/x/a.dll", "/x/b.exe"} << false;
    QTest::newRow("Size ascending, -1 before 0")
        << QList<int>{4} << 4 << QStringList{"-1", "0", "10", "1234567"} << false;
    QTest::newRow("Size again descending")
        << QList<int>{4, 4} << 4 << QStringList{"1234567", "10", "0", "-1"} << true;
    // The descending direction of Size is not carried over: a change of column begins ascending
    // again.
    QTest::newRow("then Bits ascending, empty kind first")
        << QList<int>{4, 4, 1} << 1 << QStringList{"", "DLL64", "DOS", "EXE32"} << false;
    // As text, "1 Jan 2000" would come before "31 Dec 1999". Expecting the reverse, for times one
    // minute apart, shows that the dates are parsed before they are compared.
    QTest::newRow("dates chronologically across the century")
        << QList<int>{3} << 3
        << QStringList{"31 Dec 1999 23:59", "1 Jan 2000 00:00", "5 Feb 2024 10:17", "5 Feb 2024 10:18"} << false;
  }
  void sortByHeaderClicks()
  {
    QFETCH(QList<int>, clicks);
    QFETCH(int, column);
    QFETCH(QStringList, expected);
    QFETCH(bool, descending);
    TAppForm* form = NewForm();
    Fill({std::begin(Rows), std::end(Rows)});
    // Emitting the signal stands in for a mouse click and needs no visible window. The signal
    // carries a section number, which equals the source column here because the default columns
    // are shown in their own order.
    for (int c : clicks) emit Ui(form).ListView1->horizontalHeader()->sectionClicked(c);
    QCOMPARE(Column(column), expected);
    QCOMPARE(TAppFormTestAccess::SortedColumn(*form), clicks.last());
    QCOMPARE(TAppFormTestAccess::Descending(*form), descending);
    // The header marks the sorted column and its direction.
    const QHeaderView* header = Ui(form).ListView1->horizontalHeader();
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), column);
    QCOMPARE(header->sortIndicatorOrder(), descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  }

  // Selection and focus follow their records through every sort, whichever
  // columns are shown: a row command after a sort acts on the files picked.
  void sortKeepsSelectionOnRecords_data()
  {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("shown");  // a details column shown first, or -1
    QTest::newRow("by size") << QList<int>{4} << -1;
    QTest::newRow("by size, then reversed") << QList<int>{4, 4} << -1;
    QTest::newRow("by name descending, then by kind") << QList<int>{0, 1} << -1;
    QTest::newRow("by date") << QList<int>{3} << -1;
    QTest::newRow("by size, a details column shown") << QList<int>{4} << 6;
  }
  void sortKeepsSelectionOnRecords()
  {
    QFETCH(QList<int>, clicks);
    QFETCH(int, shown);
    TAppForm* form = NewForm();
    Fill({std::begin(Rows), std::end(Rows)});
    // Actions() is indexed by source column, so 6 adds a sixth column to the five shown by
    // default.
    if (shown >= 0) Ui(form).ListColumns->Actions().at(shown)->trigger();
    QTableView* list = Ui(form).ListView1;
    auto pathAt = [form](int Row) { return Ui(form).ListModel->Store()[size_t(Row)].FFullName; };
    auto selectedPaths = [&] { return SelectedPaths(list, Ui(form).ListModel->Store()); };
    SelectRows(list, {1, 2});  // B.EXE and a.dll
    // NoUpdate moves the focus to a.dll without touching the two selected rows, so selection and
    // focus can be checked apart.
    list->selectionModel()->setCurrentIndex(list->model()->index(2, 1), QItemSelectionModel::NoUpdate);
    // The paths come sorted, so the same records compare equal whatever rows they have moved to.
    const QStringList picked = selectedPaths();
    QCOMPARE(picked, (QStringList{"/x/B.EXE", "/x/a.dll"}));
    // The header speaks in sections and the test data in source columns; FromSource translates, as
    // the two differ once columns are added, hidden or moved.
    for (int c : clicks) emit list->horizontalHeader()->sectionClicked(Ui(form).ShownColumns->FromSource(c));
    // Sorted by size the order is B.EXE (-1), b.exe (0), \z.sys (10), a.dll (1234567), so the
    // picked rows 1 and 2 have become 0 and 3. A selection kept by row number would now hold b.exe
    // and \z.sys.
    QCOMPARE(selectedPaths(), picked);
    QCOMPARE(pathAt(list->currentIndex().row()), QString("/x/a.dll"));
    QCOMPARE(list->currentIndex().column(), 1);
    // Whole rows stay selected: every shown column of them.
    QCOMPARE(list->selectionModel()->selectedIndexes().size(), 2 * list->model()->columnCount());
  }

  // A drag is taken over into ShownColumns, after which the header's sections are numbered by
  // their new places. The click therefore arrives as section 0 and has to be translated back to
  // source column 4 before sorting, while the sort mark is set on section 0.
  void draggedHeaderSortsByItsOwnColumn()
  {
    TAppForm* form = NewForm();
    // The window is shown so that the header is laid out and a real mouse click can land on a
    // section.
    form->show();
    Fill({std::begin(Rows), std::end(Rows)});
    QHeaderView* header = Ui(form).ListView1->horizontalHeader();
    header->moveSection(header->visualIndex(4), 0);  // "Size (bytes)" dragged to the far left
    QCOMPARE(Ui(form).ShownColumns->Columns(), (QList<int>{4, 0, 1, 2, 3}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 5, 5));
    QCOMPARE(TAppFormTestAccess::SortedColumn(*form), 4);
    QCOMPARE(Column(4), (QStringList{"-1", "0", "10", "1234567"}));
    QCOMPARE(header->sortIndicatorSection(), 0);
  }

  // Columns shown, hidden and dragged: the selected rows stay selected across
  // every shown column, and the sort mark stays on the sorted column's
  // section, gone while that column is hidden.
  void columnChangesKeepSelectionAndSortMark()
  {
    TAppForm* form = NewForm();
    Fill({std::begin(Rows), std::end(Rows)});
    QTableView* list = Ui(form).ListView1;
    QHeaderView* header = list->horizontalHeader();
    SelectRows(list, {1, 3});
    list->selectionModel()->setCurrentIndex(list->model()->index(3, 1), QItemSelectionModel::NoUpdate);
    emit header->sectionClicked(2);  // by Extension
    // A reference to the live store, so the later comparisons read the rows in whatever order they
    // have by then.
    const TFileRecords& store = Ui(form).ListModel->Store();
    const QStringList picked{"/x/B.EXE", "/x/\\z.sys"};
    QCOMPARE(SelectedPaths(list, store), picked);
    // Showing, hiding and dragging columns must not reorder rows, so this row number has to hold
    // through the steps below. With the extensions in order DLL, EXE, EXE, SYS it is the last row.
    const int current = list->currentIndex().row();
    QCOMPARE(store[size_t(current)].FFullName, QString("/x/\\z.sys"));
    auto entry = [form](int Column) { return Ui(form).ListColumns->Actions().at(Column); };
    // The section carrying the sort mark, or -1 when no mark is shown.
    auto marked = [header] { return header->isSortIndicatorShown() ? header->sortIndicatorSection() : -1; };

    entry(6)->trigger();  // Subsystem shown, at the end
    QCOMPARE(Ui(form).ShownColumns->Columns(), (QList<int>{0, 1, 2, 3, 4, 6}));
    QCOMPARE(SelectedPaths(list, store), picked);
    QCOMPARE(marked(), 2);
    // The first move turns {0, 1, 2, 3, 4, 6} into {6, 0, 1, 2, 3, 4}. Extension is then at 3, and
    // moving it to 1 gives {6, 2, 0, 1, 3, 4}.
    header->moveSection(5, 0);  // Subsystem dragged to the far left
    header->moveSection(3, 1);  // and Extension next to it
    QCOMPARE(Ui(form).ShownColumns->Columns(), (QList<int>{6, 2, 0, 1, 3, 4}));
    // After a drag the header keeps no permutation of its own: logical and visual numbers agree
    // again and the order lives in ShownColumns alone. Code that takes a section number for an
    // index into the shown columns depends on this.
    for (int v = 0; v < header->count(); ++v) QCOMPARE(header->logicalIndex(v), v);
    QCOMPARE(SelectedPaths(list, store), picked);
    QCOMPARE(list->currentIndex().row(), current);
    QCOMPARE(marked(), 1);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

    entry(2)->trigger();  // the sorted column hidden: no mark
    QCOMPARE(marked(), -1);
    entry(7)->trigger();  // .NET shown
    // A column shown again returns to where it was hidden, between Subsystem and Filename, while
    // .NET, never shown before, went to the end.
    entry(2)->trigger();  // Extension back at its place, marked again
    QCOMPARE(Ui(form).ShownColumns->Columns(), (QList<int>{6, 2, 0, 1, 3, 4, 7}));
    QCOMPARE(marked(), 1);
    QCOMPARE(SelectedPaths(list, store), picked);
    // The form still counts Extension as the sorted column although it was hidden meanwhile, so
    // this click is a repeat and reverses the order.
    emit header->sectionClicked(1);  // Extension again: descending
    QCOMPARE(TAppFormTestAccess::SortedColumn(*form), 2);
    QVERIFY(TAppFormTestAccess::Descending(*form));
  }

  // Starting a scan puts the sorted column back to 0 and drops the sort mark, but leaves the
  // direction as it was. Two clicks on Bits make that direction descending beforehand, so that a
  // reset of it would show.
  void scanStartResetsTheSortedColumnOnly()
  {
    TAppForm* form = NewForm();
    // An empty folder: the scan has nothing to list and ends soon.
    QTemporaryDir tree;
    FCtx->SelectedDir = tree.path();
    form->AddMyFolder(tree.path());
    Fill({std::begin(Rows), std::end(Rows)});
    emit Ui(form).ListView1->horizontalHeader()->sectionClicked(1);
    emit Ui(form).ListView1->horizontalHeader()->sectionClicked(1);
    QVERIFY(TAppFormTestAccess::Descending(*form));

    QVERIFY(Ui(form).ListView1->horizontalHeader()->isSortIndicatorShown());

    // The spy has to be connected before the scan starts. wait() then runs the event loop and
    // counts only a signal that arrives while it waits, for at most 10 seconds.
    QSignalSpy ended(form, &TAppForm::ScanEnded);
    form->Button1Click();
    QVERIFY(ended.wait(10000));
    QCOMPARE(TAppFormTestAccess::SortedColumn(*form), 0);
    QVERIFY(TAppFormTestAccess::Descending(*form));
    QVERIFY(!Ui(form).ListView1->horizontalHeader()->isSortIndicatorShown());  // rows in walk order
    // Column 0 is already the sorted column and the direction is descending, so the click counts
    // as a repeat and gives ascending, the opposite of the first click after program start.
    emit Ui(form).ListView1->horizontalHeader()->sectionClicked(0);
    QVERIFY(!TAppFormTestAccess::Descending(*form));  // the first Filename click after the scan flips to ascending
  }

  // "Sort By" in the View menu: a sequence of entries chosen from program
  // start, and the column read after the last. A column entry is a click on
  // its header; the sorted column's own entry changes nothing; a direction
  // reverses the sort it is not.
  void sortByMenu_data()
  {
    // The titles are given without their access keys. A column of -1 means that no sort must have
    // happened; the expected list is then not looked at.
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("descending");

    QTest::newRow("Size ascending") << QStringList{"Size (bytes)"} << 4 << QStringList{"-1", "0", "10", "1234567"}
                                    << false;
    QTest::newRow("Size chosen again stays ascending")
        << QStringList{"Size (bytes)", "Size (bytes)"} << 4 << QStringList{"-1", "0", "10", "1234567"} << false;
    QTest::newRow("Descending reverses") << QStringList{"Size (bytes)", "Descending"} << 4
                                         << QStringList{"1234567", "10", "0", "-1"} << true;
    QTest::newRow("Descending twice stays descending")
        << QStringList{"Size (bytes)", "Descending", "Descending"} << 4 << QStringList{"1234567", "10", "0", "-1"}
        << true;
    QTest::newRow("then Bits ascending") << QStringList{"Size (bytes)", "Descending", "Bits"} << 1
                                         << QStringList{"", "DLL64", "DOS", "EXE32"} << false;
    // Column 0 is the sorted column from the start, yet choosing it still sorts: its entry does
    // nothing only once the rows really are sorted by it.
    QTest::newRow("first Filename sorts descending, as its first header click")
        << QStringList{"Filename"} << 0 << QStringList{"/x/b.exe", "/x/a.dll", "/x/\\z.sys", "/x/B.EXE"} << true;
    QTest::newRow("directions do nothing before a sort")
        << QStringList{"Descending", "Ascending"} << -1 << QStringList{} << false;
  }
  void sortByMenu()
  {
    QFETCH(QStringList, chosen);
    QFETCH(int, column);
    QFETCH(QStringList, expected);
    QFETCH(bool, descending);
    TAppForm* form = NewForm();
    Fill({std::begin(Rows), std::end(Rows)});
    const QStringList walkOrder = Column(0);
    const QByteArray settings = ReadSettings();
    QMenu* menu = Ui(form).SortMenu->Menu();
    // Finds an entry by its title with the access key mark removed, so "Des&cending" answers to
    // "Descending". Gives null when there is none. It searches the menu anew each time, as the
    // entries may change whenever the menu is about to show.
    auto entry = [menu](const QString& text) -> QAction* {
      for (QAction* a : menu->actions())
        if (QString(a->text()).remove(u'&') == text) return a;
      return nullptr;
    };
    for (const QString& text : chosen) {
      // The menu brings itself up to date on this signal, so emitting it does the work of opening
      // the menu without a popup on screen.
      emit menu->aboutToShow();
      QAction* a = entry(text);
      QVERIFY2(a, qPrintable(text));
      a->trigger();
    }
    // Once more after the last choice, since the check marks read below are those the menu would
    // show when next opened.
    emit menu->aboutToShow();
    QCOMPARE(ReadSettings(), settings);  // sorting is not a setting
    const QHeaderView* header = Ui(form).ListView1->horizontalHeader();
    if (column < 0) {
      QCOMPARE(Column(0), walkOrder);
      QVERIFY(!header->isSortIndicatorShown());
      for (QAction* a : menu->actions()) QVERIFY(!a->isChecked());
      QVERIFY(!entry("Ascending")->isEnabled() && !entry("Descending")->isEnabled());
      return;
    }
    QCOMPARE(Column(column), expected);
    QCOMPARE(TAppFormTestAccess::SortedColumn(*form), column);
    QCOMPARE(TAppFormTestAccess::Descending(*form), descending);
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), column);
    QCOMPARE(header->sortIndicatorOrder(), descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The menu shows the same: the sorted column and its direction are checked.
    QStringList checked;
    for (QAction* a : menu->actions())
      if (a->isChecked()) checked << QString(a->text()).remove(u'&');
    // The column's entry comes before the direction in the menu, so the checked titles are
    // gathered in this order, and there must be exactly these two.
    QCOMPARE(checked, (QStringList{Ui(form).ListModel->headerData(column, Qt::Horizontal).toString(),
                                   descending ? "Descending" : "Ascending"}));
  }

  // The entries follow the header: its shown columns in their order, each
  // with an access key no other entry of the menu has.
  void sortByMenuFollowsTheHeader()
  {
    TAppForm* form = NewForm();
    QMenu* menu = Ui(form).SortMenu->Menu();
    auto texts = [menu] {
      emit menu->aboutToShow();
      QStringList out;
      for (QAction* a : menu->actions()) out << (a->isSeparator() ? QString("-") : a->text());
      return out;
    };
    // Each entry takes its first letter not yet used. Descending finds D, E and S taken by Date
    // Modified, Extension and Size, and so gets C.
    QCOMPARE(texts(), (QStringList{"&Filename", "&Bits", "&Extension", "&Date Modified", "&Size (bytes)", "-",
                                   "&Ascending", "Des&cending"}));
    QHeaderView* header = Ui(form).ListView1->horizontalHeader();
    Ui(form).ListColumns->Apply("name,extension,date,size,subsystem,dotnet");
    // With these columns Size is at section 3; moving it to 0 makes it the first entry. It claims
    // S there, so Subsystem falls back to U, and .NET passes over its dot to N.
    header->moveSection(Ui(form).ShownColumns->FromSource(4), 0);
    QCOMPARE(texts(), (QStringList{"&Size (bytes)", "&Filename", "&Extension", "&Date Modified", "S&ubsystem", ".&NET",
                                   "-", "&Ascending", "Des&cending"}));
    // Index 1 asks for the text of "Sort". "Size" before it has taken S, which leaves O.
    QCOMPARE(TSortMenu::EntryText({"Size", "Sort"}, 1), QString("S&ort"));
  }

  // One bad date stops the whole sort: a box names the text that failed and not one row moves. The
  // Date column still becomes the sorted column, but the header shows no mark because the rows are
  // not in that order.
  void dateThatDoesNotParseIsReportedAndTheStoreKept()
  {
    TAppForm* form = NewForm();
    QList<TRow> rows{std::begin(Rows), std::end(Rows)};
    rows.insert(2, {"/x/broken.exe", "EXE64", "EXE", "not a date", 5});
    Fill(rows);
    const QStringList before = Column(0);

    QString seenText, seenTitle;
    // Set up before the click, so that it is ready to answer whenever the modal box appears; an
    // unanswered box would hold up the test.
    TModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
      seenText = box->text();
      seenTitle = box->windowTitle();
      box->button(QMessageBox::Ok)->click();
    });
    emit Ui(form).ListView1->horizontalHeader()->sectionClicked(3);
    QTRY_VERIFY(answer.Seen);
    QCOMPARE(seenText, QString("'not a date' is not a valid date and time"));
    QCOMPARE(seenTitle, QString("Dravinel"));
    QCOMPARE(Column(0), before);  // complete and unchanged
    QCOMPARE(TAppFormTestAccess::SortedColumn(*form), 3);
    QVERIFY(!Ui(form).ListView1->horizontalHeader()->isSortIndicatorShown());
  }

  // Each command is given by the name of its action, once from the Select menu and once from the
  // context menu, with the selected rows before and after. Inverting {1, 2} among four rows leaves
  // {0, 3}.
  void selectionCommandsWriteShowIconsOffThenOn_data()
  {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("after");
    QTest::newRow("Select All") << "SelectAll1" << QList<int>{2} << QList<int>{0, 1, 2, 3};
    QTest::newRow("Select None") << "SelectNone1" << QList<int>{1, 2} << QList<int>{};
    QTest::newRow("Invert Selection") << "InvertSelection1" << QList<int>{1, 2} << QList<int>{0, 3};
    QTest::newRow("context Select All") << "SelectAll2" << QList<int>{} << QList<int>{0, 1, 2, 3};
    QTest::newRow("context Select None") << "SelectNone2" << QList<int>{0} << QList<int>{};
    QTest::newRow("context Invert Selection") << "InvertSelection2" << QList<int>{0, 3} << QList<int>{1, 2};
  }
  void selectionCommandsWriteShowIconsOffThenOn()
  {
    QFETCH(QString, command);
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    TAppForm* form = NewForm();
    Fill({std::begin(Rows), std::end(Rows)});
    SelectRows(Ui(form).ListView1, before);
    // The focus starts outside the list, so the last check shows that the command itself moved it
    // there.
    Ui(form).EditFile->setFocus();

    QStringList written;
    // Each switch of the icons box notes what the settings file holds at that moment. Slots run in
    // the order they were connected, so this one comes after those the form made when it was
    // built, and "OFF" then "ON" means that both states reached the disk, one after the other.
    connect(Ui(form).CheckBox4, &QCheckBox::toggled, this, [&] { written << StoredShowIcons(); });
    const QMap<QString, QAction*> actions{{"SelectAll1", Ui(form).SelectAll1},     {"SelectNone1", Ui(form).SelectNone1},
                                          {"InvertSelection1", Ui(form).InvertSelection1}, {"SelectAll2", Ui(form).SelectAll2},
                                          {"SelectNone2", Ui(form).SelectNone2}, {"InvertSelection2", Ui(form).InvertSelection2}};
    QAction* action = actions.value(command);
    QVERIFY2(action, qPrintable(command));
    action->trigger();
    QCOMPARE(SelectedRows(Ui(form).ListView1), after);
    QCOMPARE(written, (QStringList{"OFF", "ON"}));
    QVERIFY(Ui(form).CheckBox4->isChecked());
    QCOMPARE(form->focusWidget(), Ui(form).ListView1);
  }

  void selectionCommandsOnAnEmptyList()
  {
    TAppForm* form = NewForm();
    // Switched off before the connection below is made, so this change is not noted as one of the
    // command's.
    Ui(form).CheckBox4->setChecked(false);
    QStringList written;
    connect(Ui(form).CheckBox4, &QCheckBox::toggled, this, [&] { written << StoredShowIcons(); });
    Ui(form).SelectAll1->trigger();
    Ui(form).InvertSelection1->trigger();
    QVERIFY(written.isEmpty());  // icons were off: nothing to switch
    QVERIFY(!Ui(form).ListView1->selectionModel()->hasSelection());
    QCOMPARE(form->focusWidget(), Ui(form).ListView1);
  }

  // Only A to Z and a to z are treated as equal; other letters have to match exactly. The whole
  // path is searched, so "EXE" also finds the fourth row through its folder "Exeter".
  void findSelectsRowsContainingTheText_data()
  {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("selected");
    QTest::newRow("folds A to Z") << "EXE" << QList<int>{0, 1, 3};
    QTest::newRow("matches folders too") << "opt/EXE" << QList<int>{3};
    // The list holds the small-letter form of this word. Its plain T would fold, but the accented
    // letters around it don't, so nothing matches.
    QTest::newRow("accented capital does not fold") << QString::fromUtf8("\xC3\x89T\xC3\x89") << QList<int>{};
    QTest::newRow("accented exact") << QString::fromUtf8("\xC3\xa9t\xC3\xa9") << QList<int>{2};
    QTest::newRow("nothing") << "zzz" << QList<int>{};
  }
  void findSelectsRowsContainingTheText()
  {
    QFETCH(QString, text);
    QFETCH(QList<int>, selected);
    TAppForm* form = NewForm();
    Fill({{"/a/setup.EXE", "", "EXE", "1 Jan 2000 00:00", 1},
          {"/a/b.exe", "", "EXE", "1 Jan 2000 00:00", 1},
          {"/a/\xC3\xa9t\xC3\xa9.dll", "", "DLL", "1 Jan 2000 00:00", 1},
          {"/opt/Exeter/readme", "", "", "1 Jan 2000 00:00", 1}});
    SelectRows(Ui(form).ListView1, {2});  // replaced, not added to
    Ui(form).Find1->trigger();
    QVERIFY(Ui(form).FindDialog1->isVisible());
    Ui(form).FindDialog1->SetFindText(text);
    Ui(form).FindDialog1->FindNextButton()->click();
    QCOMPARE(SelectedRows(Ui(form).ListView1), selected);
    QCOMPARE(form->focusWidget(), Ui(form).ListView1);
    QVERIFY(Ui(form).FindDialog1->isVisible());  // stays open

    // Hiding and reopening the dialog must bring back the text last searched for.
    Ui(form).FindDialog1->hide();
    Ui(form).Find1->trigger();
    QCOMPARE(Ui(form).FindDialog1->FindText(), text);  // kept from one use to the next
  }

  // With the find dialog active, Find Next activates the main window so the
  // keys reach the rows just found.
  void findNextGivesTheListTheKeyboardFocus()
  {
    TAppForm* form = NewForm();
    Fill({std::begin(Rows), std::end(Rows)});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // Puts the focus in the main window on something other than the list, so that finding it on
    // the list afterwards is the work of Find Next.
    Ui(form).EditFile->setFocus();
    Ui(form).Find1->trigger();
    Ui(form).FindDialog1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Ui(form).FindDialog1));
    Ui(form).FindDialog1->SetFindText("a.dll");
    Ui(form).FindDialog1->FindNextButton()->click();
    // The window system activates windows in its own time, so this is polled rather than checked
    // once.
    QTRY_VERIFY(form->isActiveWindow());
    QCOMPARE(QApplication::focusWidget(), Ui(form).ListView1);
    QVERIFY(Ui(form).FindDialog1->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);  // reaches the list: the found row goes
    QCOMPARE(Column(0), (QStringList{"/x/b.exe", "/x/B.EXE", "/x/\\z.sys"}));
  }

  // The Filename column cuts long paths in the middle; only a cut cell has the whole path as tooltip.
  void cutFilenameShowsThePathAsTooltip_data()
  {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("cut");
    QTest::newRow("long path") << "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/some/deep/folder/kernel32.dll" << true;
    QTest::newRow("short path") << "/x/a.dll" << false;
  }
  void cutFilenameShowsThePathAsTooltip()
  {
    QFETCH(QString, path);
    QFETCH(bool, cut);
    TAppForm* form = NewForm();
    QList<TRow> rows;
    // The row below points into this array, so it has to stay alive until Fill() has read it.
    const QByteArray utf8 = path.toUtf8();
    rows.append({utf8.constData(), "DLL64", "DLL", "1 Jan 2000 00:00", 1});
    Fill(rows);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTableView* view = Ui(form).ListView1;
    QCOMPARE(view->textElideMode(), Qt::ElideMiddle);

    // A tooltip left over from the previous data row would otherwise be taken for this one's.
    QToolTip::hideText();
    const QRect cell = view->visualRect(view->model()->index(0, 0));
    // The view receives its tooltip events through the viewport, with the position given both in
    // viewport and in screen coordinates. Sending the event directly avoids waiting for the mouse
    // to rest on the cell.
    QHelpEvent help(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(view->viewport(), &help);
    QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), cut ? path : QString());
  }

  void removeFromListAndTheDeleteKey_data()
  {
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("menu") << false << QList<int>{2, 5} << QStringList{"/r/0", "/r/1", "/r/3", "/r/4"};
    QTest::newRow("Delete key") << true << QList<int>{2, 5} << QStringList{"/r/0", "/r/1", "/r/3", "/r/4"};
    // Removing a row shifts those below it: with row 0 gone, the old row 2 is row 1. Only a
    // removal that allows for this leaves exactly /r/1 and /r/5.
    QTest::newRow("a run and a single row") << false << QList<int>{0, 2, 3, 4} << QStringList{"/r/1", "/r/5"};
    QTest::newRow("nothing selected") << false << QList<int>{}
                                      << QStringList{"/r/0", "/r/1", "/r/2", "/r/3", "/r/4", "/r/5"};
  }
  void removeFromListAndTheDeleteKey()
  {
    QFETCH(bool, byKey);
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, kept);
    TAppForm* form = NewForm();
    QList<TRow> rows;
    const char* paths[] = {"/r/0", "/r/1", "/r/2", "/r/3", "/r/4", "/r/5"};
    for (const char* p : paths) rows.append({p, "", "", "1 Jan 2000 00:00", 1});
    Fill(rows);
    SelectRows(Ui(form).ListView1, selected);
    if (byKey)
      QTest::keyClick(Ui(form).ListView1, Qt::Key_Delete);
    else
      Ui(form).RemovefromList1->trigger();
    QCOMPARE(Column(0), kept);
    // The store and the model's row count are checked separately, since a view trusts the count
    // and would ask for rows that are gone if the two disagreed.
    QCOMPARE(Ui(form).ListModel->rowCount(), kept.size());
    QVERIFY(!Ui(form).ListView1->selectionModel()->hasSelection());
    QCOMPARE(form->StatusText(1), QString("%1 items").arg(kept.size()));
  }

  // "&Select" and "&Settings" share Alt+S: the key moves the highlight
  // between them and opens neither; Enter opens the one highlighted.
  void sharedAccessKeyMovesBetweenMenus()
  {
    TAppForm* form = NewForm();
    form->show();
    // Alt shortcuts are delivered only in an active window, hence the activation and the wait.
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    QMenuBar* bar = Ui(form).MainMenu1;
    Ui(form).ListView1->setFocus();
    auto highlighted = [bar] { return bar->activeAction() ? bar->activeAction()->text() : QString(); };
    auto openMenu = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };

    // Keys go to whatever has the focus at the time: the list for the first press, then the menu
    // bar, which takes the focus while one of its titles is highlighted.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(highlighted(), QString("&Select"));
    QVERIFY(!openMenu());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(highlighted(), QString("&Settings"));
    QVERIFY(!openMenu());
    // A third press goes round to the first of the two again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(highlighted(), QString("&Select"));
    QVERIFY(!openMenu());

    // Escape leaves the bar for the list; Enter opens the menu highlighted.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Ui(form).ListView1));
    QVERIFY(!bar->activeAction());
    QTest::keyClick(Ui(form).ListView1, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(highlighted(), QString("&Select"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(openMenu(), Ui(form).Select1);
    // An open popup would go on catching the keyboard and mouse, so it is closed before the test
    // ends.
    openMenu()->close();
  }

  void menusHoldEveryEntry()
  {
    TAppForm* form = NewForm();
    // Writes each entry as one string: its title, then the shortcut in brackets, "(default)" and
    // "+icon" where they apply, as in "E&xit [Alt+F4] (default) +icon". Separators become "-". One
    // comparison thus covers order, grouping and these details.
    auto entries = [](QMenu* menu) {
      QStringList out;
      for (QAction* a : menu->actions()) {
        QString e = a->isSeparator() ? QString("-") : a->text();
        if (!a->shortcut().isEmpty()) e += " [" + a->shortcut().toString() + "]";
        if (menu->defaultAction() == a) e += " (default)";
        if (!a->isSeparator() && !a->icon().isNull() && menu != nullptr) e += " +icon";
        out << e;
      }
      return out;
    };
    QStringList bar;
    for (QAction* a : Ui(form).MainMenu1->actions()) bar << a->text();
    QCOMPARE(bar, (QStringList{"&File", "&Select", "&View", "&Settings", "&Help"}));
    QCOMPARE(entries(Ui(form).File1), (QStringList{"Export to File...", "-", "E&xit [Alt+F4] (default) +icon"}));
    QCOMPARE(entries(Ui(form).Select1),
             (QStringList{"Select All", "Select None", "Invert Selection +icon", "-", "Find... [Ctrl+F]"}));
    QCOMPARE(entries(Ui(form).View1), (QStringList{"Filename", "Bits", "Extension", "Date Modified", "Size (bytes)", "-",
                                                "Machine", "Subsystem", ".NET", "-", "File Version",
                                                "Product Version", "Company", "Description", "SHA-256", "-",
                                                "Signature", "Signer", "-", "&Sort By", "-",
                                                "Look Inside Archives"}));
    QCOMPARE(entries(Ui(form).Settings1), (QStringList{"Trust File for Signatures...", "Reset to Defaults..."}));
    QCOMPARE(entries(Ui(form).Help1), (QStringList{"Online Help [F1] +icon", "-", "Update Notifications", "-",
                                                "Send &Feedback... +icon", "&About... +icon"}));
    QVERIFY(Ui(form).UpdateNotifications1->isChecked() && !Ui(form).UpdateNotifications1->isEnabled());
    QCOMPARE(entries(Ui(form).PopupMenu1),
             (QStringList{"Open (default)", "Rename [F2]", "Show in Explorer", "-", "Copy Files to Clipboard",
                          "File Names", "-", "Select All", "Select None", "Invert Selection", "-",
                          "Remove from List", "Send to Recycle Bin", "Permanently Delete"}));
    QCOMPARE(entries(Ui(form).FileNames1), (QStringList{"Copy to Clipboard", "Copy to Clipboard (Include Paths)"}));
  }

  // F2 belongs to the list alone, so that it doesn't start a rename while the user types in a
  // field. The list is empty here; what counts is whether the action fires, not a rename.
  void f2RenamesOnlyFromTheList()
  {
    TAppForm* form = NewForm();
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QSignalSpy renamed(Ui(form).Rename1, &QAction::triggered);
    Ui(form).EditFile->setFocus();
    QTest::keyClick(Ui(form).EditFile, Qt::Key_F2);
    QCOMPARE(renamed.count(), 0);
    Ui(form).ListView1->setFocus();
    QTest::keyClick(Ui(form).ListView1, Qt::Key_F2);
    QCOMPARE(renamed.count(), 1);
  }

  // The product name becomes part of the address: spaces turn into hyphens and A to Z into small
  // letters, while an accented capital stays as it is.
  void onlineHelpAddress_data()
  {
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("page");
    QTest::newRow("own name") << "Dravinel" << "/help/dravinel/";
    QTest::newRow("spaces and non-ASCII") << QString::fromUtf8("My \xC3\x89xe Tool") << QString::fromUtf8("/help/my-\xC3\x89xe-tool/");
  }
  void onlineHelpAddress()
  {
    QFETCH(QString, product);
    QFETCH(QString, page);
    QCOMPARE(TAppForm::HelpAddress(product).toString(), VendorHomePage + page);
  }

  // A build without a real vendor site opens the user guide installed with the
  // program: beside it (the build folder), else in ../share/doc/dravinel/.
  void onlineHelpPage_data()
  {
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("guides");  // where guides lie: "beside", "installed"
    QTest::addColumn<QString>("opens");   // "site", "beside" or "installed"
    QTest::newRow("placeholder site, guide beside") << "https://www.dravinel.invalid" << "beside" << "beside";
    QTest::newRow("placeholder site, guide installed") << "https://www.dravinel.invalid" << "installed" << "installed";
    QTest::newRow("placeholder site, both") << "https://www.dravinel.invalid" << "beside installed" << "beside";
    // With nothing installed to fall back on, the site's address is still what opens.
    QTest::newRow("placeholder site, no guide") << "https://www.dravinel.invalid" << "" << "site";
    QTest::newRow("the domain itself") << "http://invalid" << "installed" << "installed";
    // The host is judged without regard to case, a final dot, the port or the path.
    QTest::newRow("upper case, trailing dot, port") << "https://WWW.Example.INVALID.:8443/base" << "beside" << "beside";
    QTest::newRow("real site") << "https://www.example.com" << "beside installed" << "site";
    // Only the last label of the host counts, and only as a whole: "invalid" further left, or as
    // the tail of a longer label, is still a real site.
    QTest::newRow("invalid as a label") << "https://invalid.example.com" << "beside" << "site";
    QTest::newRow("invalid inside a label") << "https://www.notinvalid" << "beside" << "site";
  }
  void onlineHelpPage()
  {
    QFETCH(QString, home);
    QFETCH(QString, guides);
    QFETCH(QString, opens);
    // Builds an installed tree, with bin and share/doc/dravinel under one prefix, so that the
    // relative path from the program's folder leads to the guide.
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const QString bin = prefix.filePath("bin"), doc = prefix.filePath("share/doc/dravinel");
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(doc));
    const QString beside = bin + "/user-guide.html", installed = doc + "/user-guide.html";
    // SkipEmptyParts makes an empty list create no guide at all. The files stay empty, since it is
    // enough that they exist.
    for (const QString& at : guides.split(u' ', Qt::SkipEmptyParts)) {
      QFile f(at == "beside" ? beside : installed);
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QUrl site(home + "/help/dravinel/");
    const QUrl expected = opens == "site" ? site : QUrl::fromLocalFile(opens == "beside" ? beside : installed);
    QCOMPARE(HelpPageAddress(home, site, bin), expected);
  }

  void onlineHelpOpensThroughTheDesktopAndReportsNothing()
  {
    TAppForm* form = NewForm();
    QTemporaryDir programs;
    QVERIFY(programs.isValid());
    QFile guide(programs.filePath("user-guide.html"));
    QVERIFY(guide.open(QIODevice::WriteOnly));
    // Points the form at a folder that has a guide beside the program, so the result doesn't
    // depend on what lies next to the test binary.
    form->ProgramFolder = programs.path();
    Ui(form).Help2->trigger();
    // This build's own vendor site decides.
    const QUrl page = IsRealSite(VendorHomePage) ? TAppForm::HelpAddress("Dravinel")
                                                 : QUrl::fromLocalFile(guide.fileName());
    QCOMPARE(FOpened, QList<QUrl>{page});
    // From here on the desktop call fails. The form has to catch the exception itself, as one
    // leaving a slot would pass through Qt's signal code.
    form->ShellOpen = [](const QUrl&) -> bool { throw std::runtime_error("no browser"); };
    Ui(form).Help2->trigger();  // swallowed: no box, nothing escapes
    QVERIFY(!QApplication::activeModalWidget());
  }
};

QTEST_MAIN(TestCommands)
#include "test_commands.moc"
