// The real window on a private X server, session bus and accessibility bus,
// driven and read over AT-SPI by python3-pyatspi (atspi_list.py), as a screen
// reader and the pointer reach it: the details columns, whose texts must be
// those dravinel-scan --details gives for the same real modules, a table of
// exactly the columns on the screen in their order, rows dragged and dropped
// back on the window, and rows dragged into another program's window
// (file_drop_target), which takes their files as a file manager's folder does.

#include "ui/appcontext.h"
#include "appformaccess.h"
#include "support/namebytes.h"
#include "support/removetree.h"
#include "support/sessionbus.h"
#include "support/xserver.h"
#include "ui/application.h"
#include "ui/main.h"
#include "ui/resultsmodel.h"
#include "ui/showncolumns.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

const QByteArray Bom("\xEF\xBB\xBF");

// Folders of real modules from Debian packages the tests install.
const char* const ModuleFolders[][2] = {
    {"nsis-plugins", "/usr/share/nsis/Plugins"},
    {"nsis-uis", "/usr/share/nsis/Contrib/UIs"},
    {"efi", "/usr/lib/systemd/boot/efi"},
    {"mono", "/usr/lib/mono/4.5"},
};

const QStringList Headers{"Filename", "Bits", "Extension", "Date Modified", "Size (bytes)", "Machine", "Subsystem", ".NET"};

// What atspi_list.py printed; a null document when it failed.
struct TProbe {
  QJsonObject Out;
  QString Error;
};

TProbe Probe(const QStringList& Args)
{
  QProcess python;
  QSignalSpy done(&python, &QProcess::finished);
  python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(DRAVINEL_ATSPI_LIST)} + Args);
  // The window answers the script's questions from this event loop.
  if (!done.wait(120000)) return {{}, QStringLiteral("no answer")};
  const QByteArray out = python.readAllStandardOutput();
  if (python.exitCode() != 0) return {{}, QString::fromUtf8(python.readAllStandardError())};
  return {QJsonDocument::fromJson(out).object(), QString()};
}

// The column headers of a table probe.
QStringList ShownHeaders(const QJsonObject& Table)
{
  QStringList headers;
  for (const QJsonValue& h : Table["headers"].toArray()) headers << h.toString();
  return headers;
}

// One column of a table probe, row by row.
QStringList ColumnTexts(const QJsonObject& Table, int Column)
{
  QStringList texts;
  for (const QJsonValue& row : Table["rows"].toArray()) texts << row.toArray().at(Column).toString();
  return texts;
}

// Notes that a child (the drag) was added to the object it watches.
class TChildWatch : public QObject {
public:
  bool Added = false;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Event->type() == QEvent::ChildAdded) Added = true;
    return QObject::eventFilter(Watched, Event);
  }
};

// Counts the pointer moves widgets get while the left button is held.
class THeldMoves : public QObject {
public:
  int Count = 0;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Event->type() == QEvent::MouseMove && Watched->isWidgetType() &&
        (static_cast<QMouseEvent*>(Event)->buttons() & Qt::LeftButton))
      ++Count;
    return QObject::eventFilter(Watched, Event);
  }
};

// The X key code of the left Shift key on the private server's keyboard.
const QString ShiftKeyCode = QStringLiteral("50");

// Presses the pointer's button at a point of the screen and moves it a little;
// the window has taken both when it returns. The rest of a drag is sent after
// that: the X connection merges moves that wait together, and a view starts
// its drag only at the second move after the press. An empty text when done.
QString Press(QPoint At)
{
  THeldMoves held;
  qApp->installEventFilter(&held);
  const TProbe pressed = Probe({"press", QString::number(At.x()), QString::number(At.y())});
  const bool moved = pressed.Error.isEmpty() && QTest::qWaitFor([&] { return held.Count > 0; }, 30000);
  qApp->removeEventFilter(&held);
  if (!pressed.Error.isEmpty()) return pressed.Error;
  return moved ? QString() : QStringLiteral("the window did not get the press and the first move");
}

// Where Press left the pointer.
QPoint Pressed(QPoint At)
{
  return At + QPoint(3, 0);
}

QStringList Points(QPoint From, QPoint To)
{
  return {QString::number(From.x()), QString::number(From.y()), QString::number(To.x()), QString::number(To.y())};
}

// Drags with the pointer from one point of the screen to another and drops
// there. An empty text when the drag was sent.
QString Drag(QPoint From, QPoint To)
{
  const QString pressed = Press(From);
  if (!pressed.isEmpty()) return pressed;
  return Probe(QStringList{"drop"} + Points(Pressed(From), To)).Error;
}

// Writes Data to a file whose path is given as bytes.
bool WriteBytes(const QByteArray& Path, const QByteArray& Data)
{
  FILE* f = std::fopen(Path.constData(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(Data.constData(), 1, size_t(Data.size()), f) == size_t(Data.size());
  return std::fclose(f) == 0 && written;
}

// The bytes of a file whose path is given as bytes; empty when it cannot be read.
QByteArray ReadBytes(const QByteArray& Path)
{
  QByteArray data;
  FILE* f = std::fopen(Path.constData(), "rb");
  if (!f) return data;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) data.append(buffer, qsizetype(n));
  std::fclose(f);
  return data;
}

}  // namespace

class TestWindowAtspi : public QObject {
  Q_OBJECT

  QProcess FLauncher;  // the accessibility bus
  QTemporaryDir FProgramDir, FModules;
  std::unique_ptr<TAppContext> FCtx;
  std::unique_ptr<TAppForm> FForm;

  QString SettingsPath() const { return FProgramDir.filePath("settings.ini"); }

  QByteArray Settings() const
  {
    QFile f(SettingsPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  TAppForm* NewForm()
  {
    FForm.reset();
    FCtx = std::make_unique<TAppContext>();
    FForm = std::make_unique<TAppForm>(*FCtx);
    FForm->show();
    return QTest::qWaitForWindowExposed(FForm.get()) ? FForm.get() : nullptr;
  }

  // dravinel-scan --details: machine, subsystem and .NET texts by path.
  QMap<QString, QStringList> ScannerDetails()
  {
    QProcess scan;
    scan.start(QStringLiteral(DRAVINEL_SCAN_PATH), {"--details", "--format", "json", FModules.path()});
    scan.waitForFinished(120000);
    QMap<QString, QStringList> details;
    for (const QByteArray& line : scan.readAllStandardOutput().split('\n')) {
      if (line.isEmpty()) continue;
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      details[o["path"].toString()] = {o["machine"].toString(), o["subsystem"].toString(), o["dotnet"].toString()};
    }
    return details;
  }

  void Scan(TAppForm* Form)
  {
    QSignalSpy ended(Form, &TAppForm::ScanEnded);
    Form->Button1Click();
    QVERIFY(ended.wait(60000));
  }

  // The table a screen reader reads. Its column count, header children and
  // column descriptions must agree, and each of its columns be on the screen:
  // a hidden column is no column of it.
  TProbe Table()
  {
    TProbe table = Probe({"table"});
    if (!table.Error.isEmpty()) return table;
    const QJsonObject& o = table.Out;
    const QJsonArray shown = o["shown"].toArray();
    if (o["headers"].toArray().size() != o["columns"].toInt() || o["descriptions"] != o["headers"] ||
        shown.size() != o["columns"].toInt() || shown.contains(QJsonValue(false)))
      table.Error = QStringLiteral("columns: ") + QString::fromUtf8(QJsonDocument(o).toJson());
    return table;
  }

private slots:
  void initTestCase()
  {
    for (const auto& [name, target] : ModuleFolders) {
      if (!QFileInfo::exists(QString::fromLatin1(target))) QSKIP("the real modules are not installed");
      QVERIFY(QFile::link(QString::fromLatin1(target), FModules.filePath(QString::fromLatin1(name))));
    }
    // A DOS program: a module without details.
    QFile dos(FModules.filePath("dos.exe"));
    QVERIFY(dos.open(QIODevice::WriteOnly));
    dos.write("MZ" + QByteArray(200, '\0'));
    dos.close();
    qputenv("DRAVINEL_SETTINGS_DIR", FProgramDir.path().toUtf8());
    QFile settings(SettingsPath());
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(Bom + "[Settings]\r\nLastFolder=" + FModules.path().toUtf8() + "\r\n\r\n");
    settings.close();

    // The accessibility bus, found by the window and by the script through the session bus.
    FLauncher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {"--launch-immediately"});
    QVERIFY(FLauncher.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.a11y.Bus"), 30000);
  }

  void cleanupTestCase()
  {
    FForm.reset();
    FCtx.reset();
    if (FLauncher.state() != QProcess::NotRunning) {
      FLauncher.terminate();
      FLauncher.waitForFinished(10000);
    }
  }

  // Two rows dragged with the pointer and dropped on the window's folder
  // label: the drag runs, and its end changes nothing.
  void rowsDroppedBackOnTheWindowDoNothing()
  {
    TAppForm* form = NewForm();
    QVERIFY(form);
    Scan(form);
    QTableView* list = Ui(form).ListView1;
    const int rows = Ui(form).ListModel->rowCount();
    for (int r : {0, 1})
      list->selectionModel()->select(list->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString folder = Ui(form).LabelDirectory->text();

    TChildWatch watch;
    list->installEventFilter(&watch);
    const QPoint from = list->viewport()->mapToGlobal(list->visualRect(list->model()->index(0, 1)).center());
    const QPoint to = Ui(form).LabelDirectory->mapToGlobal(QPoint(10, 5));
    const QString dragged = Drag(from, to);
    QVERIFY2(dragged.isEmpty(), qPrintable(dragged));
    // The drag began (its object was made) and is over (its object is gone).
    QTRY_VERIFY_WITH_TIMEOUT(watch.Added && !list->findChild<QDrag*>(), 30000);
    list->removeEventFilter(&watch);

    QCOMPARE(Ui(form).LabelDirectory->text(), folder);
    QCOMPARE(FCtx->SelectedDir, folder);
    QCOMPARE(Ui(form).ListModel->rowCount(), rows);
  }

  // Two rows dragged with the pointer into another program's window, as into
  // a file manager's folder: it gets both files with their contents under
  // their own names, one of them not valid UTF-8; copied, or moved with Shift
  // held. The other program moves them; the window's rows stay as they were.
  void rowsDraggedIntoAnotherProgram_data()
  {
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("action");
    QTest::newRow("copied") << false << "copy";
    QTest::newRow("moved with Shift held") << true << "move";
  }

  void rowsDraggedIntoAnotherProgram()
  {
    QFETCH(bool, shift);
    QFETCH(QString, action);
    QTemporaryDir from, into;
    const QByteArray source = QFile::encodeName(from.path()), target = QFile::encodeName(into.path());
    const QList<QByteArray> names{"a.exe", "caf\xe9.exe"};
    std::vector<TMyRecord> batch;
    for (const QByteArray& name : names) {
      QVERIFY(WriteBytes(source + "/" + name, "MZ contents of " + name));
      TMyRecord r;
      r.FFullName = Q(source + "/" + name);
      r.FName = Q(name);
      batch.push_back(std::move(r));
    }

    TAppForm* form = NewForm();
    QVERIFY(form);
    Ui(form).ListModel->Clear();
    Ui(form).ListModel->AppendBatch(batch);
    QTableView* list = Ui(form).ListView1;
    list->selectAll();

    // The other program's window, on top of the window's list.
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QPoint corner = list->viewport()->mapToGlobal(QPoint(list->viewport()->width() / 2, 0));
    other.start(QStringLiteral(DRAVINEL_DROP_TARGET),
                {into.path(), QString::number(corner.x()), QString::number(corner.y() + 80)});
    QVERIFY(other.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return other.canReadLine(); }, 30000));
    const QList<QByteArray> ready = other.readLine().trimmed().split(' ');
    QCOMPARE(ready.value(0), QByteArray("ready"));
    const QPoint to(ready.value(1).toInt(), ready.value(2).toInt());

    // Pressed on a row, Shift held when asked, and moved over the other
    // program's window; released once that program takes the drag, as a user
    // lets go over a folder that shows it takes the files.
    const QPoint start = list->viewport()->mapToGlobal(list->visualRect(list->model()->index(0, 1)).center());
    const QString pressed = Press(start);
    QVERIFY2(pressed.isEmpty(), qPrintable(pressed));
    if (shift) QVERIFY(Probe({"key", ShiftKeyCode, "press"}).Error.isEmpty());
    QProcess releaser;
    QSignalSpy released(&releaser, &QProcess::finished);
    const QMetaObject::Connection over = connect(&other, &QProcess::readyReadStandardOutput, &releaser, [&] {
      if (!other.canReadLine() || other.readLine().trimmed() != "over") return;
      disconnect(over);
      releaser.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(DRAVINEL_ATSPI_LIST), "release", QString::number(to.x()), QString::number(to.y())});
    });
    TChildWatch watch;
    list->installEventFilter(&watch);
    const TProbe moved = Probe(QStringList{"move"} + Points(Pressed(start), to));
    QVERIFY2(moved.Error.isEmpty(), qPrintable(moved.Error));
    QVERIFY(QTest::qWaitFor([&] { return watch.Added && !list->findChild<QDrag*>(); }, 30000));
    list->removeEventFilter(&watch);
    if (shift) QVERIFY(Probe({"key", ShiftKeyCode, "release"}).Error.isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 30000));
    QVERIFY(!released.isEmpty() || released.wait(30000));
    QCOMPARE(releaser.exitCode(), 0);

    const QByteArray rest = other.readAllStandardOutput();
    const QJsonObject out = QJsonDocument::fromJson(rest).object();
    QVERIFY2(!out.isEmpty(), rest.constData());
    QCOMPARE(out["action"].toString(), action);
    QCOMPARE(out["errors"].toArray(), QJsonArray());
    QCOMPARE(out["names"].toArray(), (QJsonArray{QString::fromLatin1(names[0].toHex()), QString::fromLatin1(names[1].toHex())}));
    for (const QByteArray& name : names) {
      QCOMPARE(ReadBytes(target + "/" + name), "MZ contents of " + name);
      QCOMPARE(Exists(Q(source + "/" + name)), !shift);
    }
    QCOMPARE(Ui(form).ListModel->rowCount(), 2);
    for (int r : {0, 1}) QCOMPARE(Ui(form).ListModel->Store()[size_t(r)].FFullName, Q(source + "/" + names[r]));
    RemoveTree(source);
    RemoveTree(target);
  }

  // Hidden at first; shown from the View menu and filled by the next scan
  // with the texts dravinel-scan gives; sorted by a click on a header; hidden
  // again; the choice remembered at the next start.
  void detailsColumns()
  {
    TAppForm* form = NewForm();
    QVERIFY(form);
    Scan(form);
    TProbe table = Table();
    QVERIFY2(table.Error.isEmpty(), qPrintable(table.Error));
    QCOMPARE(ShownHeaders(table.Out), Headers.mid(0, 5));

    for (const char* entry : {"Machine", "Subsystem", ".NET"}) {
      const TProbe toggled = Probe({"toggle", "View", QString::fromLatin1(entry)});
      QVERIFY2(toggled.Error.isEmpty(), qPrintable(toggled.Error));
      QVERIFY(toggled.Out["checked"].toBool());
    }
    QVERIFY(Settings().contains("\r\nVisibleColumns=name,bits,extension,date,size,machine,subsystem,dotnet\r\n"));

    Scan(form);
    table = Table();
    QVERIFY2(table.Error.isEmpty(), qPrintable(table.Error));
    QCOMPARE(ShownHeaders(table.Out), Headers);

    // Row by row, the texts of the scanner's --details.
    const QMap<QString, QStringList> expected = ScannerDetails();
    const QJsonArray rows = table.Out["rows"].toArray();
    QVERIFY(rows.size() > 40);
    QCOMPARE(rows.size(), expected.size());
    QSet<QString> machines, dotnets;
    for (const QJsonValue& row : rows) {
      const QJsonArray cells = row.toArray();
      const QString path = cells.at(0).toString();
      QVERIFY2(expected.contains(path), qPrintable(path));
      QCOMPARE((QStringList{cells.at(5).toString(), cells.at(6).toString(), cells.at(7).toString()}), expected[path]);
      machines << cells.at(5).toString();
      dotnets << cells.at(7).toString();
    }
    // The modules cover more than one CPU, files without details and a .NET assembly.
    QVERIFY(machines.contains("x86") && machines.contains("x64") && machines.contains(QString()));
    QVERIFY(dotnets.size() > 1);

    // A click on "Machine": ascending text order, empty texts last.
    QTableView* list = Ui(form).ListView1;
    const int machineAt = Ui(form).ShownColumns->FromSource(5);
    list->scrollTo(list->model()->index(0, machineAt));
    QHeaderView* header = list->horizontalHeader();
    const QPoint at = header->mapToGlobal(
        QPoint(header->sectionViewportPosition(machineAt) + header->sectionSize(machineAt) / 2, header->height() / 2));
    const TProbe clicked = Probe({"click", QString::number(at.x()), QString::number(at.y())});
    QVERIFY2(clicked.Error.isEmpty(), qPrintable(clicked.Error));
    QTRY_COMPARE_WITH_TIMEOUT(TAppFormTestAccess::SortedColumn(*form), 5, 30000);
    table = Table();
    const QStringList machine = ColumnTexts(table.Out, 5);
    QStringList named = machine;
    named.removeAll(QString());
    QStringList sorted = named;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(machine.mid(0, named.size()), sorted);

    const TProbe hidden = Probe({"toggle", "View", "Machine"});
    QVERIFY(!hidden.Out["checked"].toBool());
    table = Table();
    QVERIFY2(table.Error.isEmpty(), qPrintable(table.Error));
    QCOMPARE(ShownHeaders(table.Out), (Headers.mid(0, 5) + QStringList{"Subsystem", ".NET"}));
    QVERIFY(Settings().contains("\r\nVisibleColumns=name,bits,extension,date,size,subsystem,dotnet\r\n"));

    // "Size (bytes)" dragged with the pointer to the far left: the table reads
    // it first, its cells first in every row.
    list->horizontalScrollBar()->setValue(0);
    const int sizeAt = Ui(form).ShownColumns->FromSource(4);
    const QPoint from = header->mapToGlobal(
        QPoint(header->sectionViewportPosition(sizeAt) + header->sectionSize(sizeAt) / 2, header->height() / 2));
    const QPoint to = header->mapToGlobal(QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    const QString dragged = Drag(from, to);
    QVERIFY2(dragged.isEmpty(), qPrintable(dragged));
    QTRY_COMPARE_WITH_TIMEOUT(Ui(form).ShownColumns->FromSource(4), 0, 30000);
    table = Table();
    QVERIFY2(table.Error.isEmpty(), qPrintable(table.Error));
    QCOMPARE(ShownHeaders(table.Out), (QStringList{"Size (bytes)", "Filename", "Bits", "Extension", "Date Modified",
                                                   "Subsystem", ".NET"}));
    QStringList sizes;
    for (int r = 0; r < Ui(form).ListModel->rowCount(); ++r)
      sizes << Ui(form).ListModel->index(r, 4).data().toString();
    QCOMPARE(ColumnTexts(table.Out, 0), sizes);

    // The next start shows the same columns.
    form = NewForm();
    QVERIFY(form);
    Scan(form);
    QCOMPARE(ShownHeaders(Table().Out), (Headers.mid(0, 5) + QStringList{"Subsystem", ".NET"}));
  }

};

int main(int argc, char** argv)
{
  TPrivateXServer x;
  TPrivateSessionBus bus;
  if (!x.Start() || !bus.Start()) {
    fprintf(stderr, "Xvfb or the session bus did not start\n");
    return 1;
  }
  qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  TDravinelApp app(argc, argv);
  TestWindowAtspi tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}

#include "test_window_atspi.moc"
