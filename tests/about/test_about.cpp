/*
 * Drives the about box as a user would, and checks its texts, sliding panel, dragging, links,
 * licence lookup and falling letters. The tests of the box build a fresh TQuietAboutBox, whose
 * empty Opener keeps the desktop out of it; where opened addresses matter, a TOpenerStandIn is
 * then set on the box to record them. Mouse input is partly sent as hand-made events in global
 * coordinates, because the window moves while it is dragged. The popup rule is tested without the
 * box, on a plain window with a button and two menus.
 */
#include "about/about.h"
#include "about/aboutpopup.h"
#include "about/versioninfo.h"
#include "ui/modalanswer.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The identity the boxes show, as the program's own version resource gives it.
TAppIdentity MakeIdentity()
{
  TAppIdentity Id;
  Id.AppName = QStringLiteral("Dravinel");
  Id.AppVersion = QStringLiteral("1.0");
  return Id;
}
// Initialised before main, and so before QTEST_MAIN creates the application; MakeIdentity must not
// need one.
const TAppIdentity Identity = MakeIdentity();

// Records what Box hands to the desktop.
struct TOpenerStandIn {
  QList<QUrl> Urls;
  explicit TOpenerStandIn(TAboutBox& Box)
  {
    Box.Opener = [this](const QUrl& Url) { Urls << Url; };
  }
};

// A box that hands nothing to the desktop.
struct TQuietAboutBox : TAboutBox {
  // The seed is random by default, so a test that doesn't pass one must hold for whatever rain
  // falls.
  explicit TQuietAboutBox(quint32 RainSeed = QRandomGenerator::global()->generate())
      : TAboutBox(Identity, nullptr, RainSeed)
  {
    Opener = nullptr;
  }
};

// Sends one mouse event straight to Target, whatever lies above it on the screen. The local
// position is worked out from Global at each call, so it stays right after the window has moved
// under the pointer.
void SendMouse(QWidget* Target, QEvent::Type Type, QPoint Global, Qt::MouseButton Button)
{
  // The held buttons are those after the event: none after a release, Button during a press or a
  // move. A move names no button as its cause, so in a drag Button appears only among the held
  // ones.
  const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Button);
  QMouseEvent e(Type, QPointF(Target->mapFromGlobal(Global)), QPointF(Global),
                Type == QEvent::MouseMove ? Qt::NoButton : Button, held, Qt::NoModifier);
  QApplication::sendEvent(Target, &e);
}

void DoubleClick(QWidget* Target)
{
  QTest::mouseDClick(Target, Qt::LeftButton, Qt::NoModifier, Target->rect().center());
}

}  // namespace

// QTest runs the private slots as tests. A slot named like a test with _data added isn't a test
// itself: it fills the rows, and the test runs once per row, reading the values with QFETCH.
class TestAbout : public QObject {
  Q_OBJECT
private slots:
  void identityTexts();
  void slideAndDoubleClicks();
  void dragging_data();
  void dragging();
  void escapeCloses_data();
  void escapeCloses();
  void popupUnderRule();
  void links_data();
  void links();
  void license_data();
  void license();
  void rainAroundPanelOnly();
  void imagesNamedForScreenReaders();
};

// The pictures and the icon's border are read by name; the border is marked decorative.
void TestAbout::imagesNamedForScreenReaders()
{
  TQuietAboutBox box;
  auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
  QCOMPARE(name(box.Image1), QString("Program icon"));
  QCOMPARE(name(box.Image2), QString("Company logo"));
  QCOMPARE(name(box.ImageEgg), QString("Cat"));
  QCOMPARE(name(box.Bevel1), QString("Icon border"));
  QCOMPARE(QAccessible::queryAccessibleInterface(box.Bevel1)->text(QAccessible::Description), QString("Decorative"));
}

void TestAbout::identityTexts()
{
  TQuietAboutBox box;
  QCOMPARE(box.windowTitle(), QStringLiteral("About Dravinel"));
  QCOMPARE(box.Label1->text(), QStringLiteral("Dravinel 1.0"));
  QCOMPARE(box.Label5->toolTip(), TAboutBox::VendorHomePage());
  // The link shows just the host, while its tool tip carries the whole address.
  QCOMPARE(box.Label5->text(), QUrl(TAboutBox::VendorHomePage()).host());
  QCOMPARE(box.size(), QSize(446, 374));
  // The picture's panel is centred in the box: (446 - 324) / 2 = 61 and (374 - 220) / 2 = 77.
  QCOMPARE(box.PanelEgg->geometry(), QRect(61, 77, 324, 220));
  QVERIFY(!box.PanelEgg->isVisible());
  QVERIFY(box.tmTimer.isActive());
  QCOMPARE(box.tmTimer.interval(), 50);
  QVERIFY(!box.Image2->pixmap().isNull());
  QVERIFY(!box.ImageEgg->pixmap().isNull());
  QStringList entries;
  for (QAction* a : box.PopupMenu1->actions()) entries << a->text();
  QCOMPARE(entries, (QStringList{"Acknowledgements...", "How to uninstall...", "License..."}));
}

void TestAbout::slideAndDoubleClicks()
{
  TQuietAboutBox box;
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  const QPoint home = box.Panel1->pos();
  QCOMPARE(home, QPoint(48, 42));

  // The picture cannot be dismissed before it has been uncovered.
  box.Image1DblClick();
  QVERIFY(box.TimerEgg.isActive());
  QVERIFY(box.PanelEgg->isVisible());
  QCOMPARE(box.TimerEgg.interval(), 5);
  DoubleClick(box.ImageEgg);
  QVERIFY(box.PanelEgg->isVisible());

  // The panel moves 5 pixels a step until its left edge is past the client width.
  QTRY_VERIFY_WITH_TIMEOUT(!box.TimerEgg.isActive(), 20000);
  // 398 / 5 gives 79 whole steps, which end at 48 + 395 = 443, still inside the width of 446. The
  // 80th step reaches 448, and there the timer stops.
  QCOMPARE(box.Panel1->x(), 48 + 5 * ((446 - 48) / 5 + 1));
  QCOMPARE(box.Panel1->y(), 42);

  // Back at once, centred.
  DoubleClick(box.ImageEgg);
  QVERIFY(!box.PanelEgg->isVisible());
  QCOMPARE(box.Panel1->pos(), home);

  // Double-clicking the icon while the panel slides changes nothing.
  DoubleClick(box.Image1);
  QVERIFY(box.TimerEgg.isActive());
  QTest::qWait(30);
  const int x = box.Panel1->x();
  DoubleClick(box.Image1);
  // Steps taken between the two readings can only raise x, whereas a panel sent back to its start
  // would show a smaller one.
  QVERIFY(box.Panel1->x() >= x);
  QVERIFY(box.TimerEgg.isActive());
}

// An empty control means the box itself; the other names are object names, looked up with
// findChild. The rows expect the left and middle buttons to carry the window and the right one not
// to, while the OK button and the link keep the mouse to themselves.
void TestAbout::dragging_data()
{
  QTest::addColumn<QString>("control");
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::addColumn<bool>("moves");
  QTest::newRow("window, left") << "" << Qt::LeftButton << true;
  QTest::newRow("window, middle") << "" << Qt::MiddleButton << true;
  QTest::newRow("window, right") << "" << Qt::RightButton << false;
  QTest::newRow("panel") << "Panel1" << Qt::LeftButton << true;
  QTest::newRow("logo") << "Image2" << Qt::LeftButton << true;
  QTest::newRow("icon") << "Image1" << Qt::LeftButton << true;
  QTest::newRow("product line") << "Label1" << Qt::LeftButton << true;
  QTest::newRow("product line, right") << "Label1" << Qt::RightButton << false;
  QTest::newRow("hidden picture") << "ImageEgg" << Qt::LeftButton << true;
  QTest::newRow("OK button") << "BitBtn1" << Qt::LeftButton << false;
  QTest::newRow("site link") << "Label5" << Qt::LeftButton << false;
}

void TestAbout::dragging()
{
  QFETCH(QString, control);
  QFETCH(Qt::MouseButton, button);
  QFETCH(bool, moves);
  TQuietAboutBox box;
  TOpenerStandIn opener(box);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  // The panel starts hidden, and the ImageEgg row needs its picture shown. It can't get in the way
  // of the other rows, as the events go straight to their target.
  box.PanelEgg->show();
  QWidget* target = control.isEmpty() ? &box : box.findChild<QWidget*>(control);
  QVERIFY(target);

  const QPoint start = box.pos();
  // The start is fixed in global coordinates before the window moves; the later points are offsets
  // from it, as a real pointer's would be.
  const QPoint p = target->mapToGlobal(QPoint(2, 2));
  SendMouse(target, QEvent::MouseButtonPress, p, button);
  SendMouse(target, QEvent::MouseMove, p + QPoint(30, 20), button);
  SendMouse(target, QEvent::MouseMove, p + QPoint(35, 10), button);
  SendMouse(target, QEvent::MouseButtonRelease, p + QPoint(35, 10), button);
  // The window follows the pointer's distance from the press, not the sum of the moves: after (30,
  // 20) and then (35, 10) it stands at (35, 10) from its start, not at (65, 30).
  QCOMPARE(box.pos(), moves ? start + QPoint(35, 10) : start);
  QVERIFY(!box.Dragging());

  // After the release the pointer no longer carries the window.
  SendMouse(target, QEvent::MouseMove, p + QPoint(80, 80), Qt::NoButton);
  QCOMPARE(box.pos(), moves ? start + QPoint(35, 10) : start);
}

void TestAbout::escapeCloses_data()
{
  QTest::addColumn<QString>("button");
  QTest::newRow("OK") << "BitBtn1";
  QTest::newRow("Info") << "BitBtn2";
}

void TestAbout::escapeCloses()
{
  QFETCH(QString, button);
  TQuietAboutBox box;
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  auto* b = box.findChild<QPushButton*>(button);
  b->setFocus();
  // The key goes to the focused button and not to the box, so the rows show that Escape closes the
  // box from either button.
  QTest::keyClick(b, Qt::Key_Escape);
  QVERIFY(!box.isVisible());
}

void TestAbout::popupUnderRule()
{
  QWidget window;
  auto* button = new QPushButton(QStringLiteral("Info"), &window);
  button->setGeometry(20, 30, 100, 25);
  QMenu menu, other;
  menu.addAction(QStringLiteral("One"));
  other.addAction(QStringLiteral("Two"));
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  // Whatever popup opens is closed again by the "user", who notes where it was.
  int shown = 0;
  QPoint at;
  QTimer closer;
  closer.setInterval(5);
  connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      ++shown;
      at = popup->pos();
      popup->close();
    }
  });
  // The count is checked right after each call with no event loop run in between, so a popup has
  // to open and be closed within the call. The timer must therefore be running before the first
  // one.
  closer.start();
  // One record serves all the calls, since what a call does depends on the popup closed before it.
  TLastPopup last;

  ShowPopupUnder(button, &menu, last);
  QCOMPARE(shown, 1);
  QCOMPARE(at, button->mapToGlobal(QPoint(0, button->height())));

  // The click that closed the menu arrives at once: not shown again, and forgotten.
  ShowPopupUnder(button, &menu, last);
  QCOMPARE(shown, 1);
  ShowPopupUnder(button, &menu, last);
  QCOMPARE(shown, 2);

  // Another menu right away is not the click that closed the last one.
  ShowPopupUnder(button, &other, last);
  QCOMPARE(shown, 3);

  // Past 100 ms the same button opens its menu again.
  ShowPopupUnder(button, &menu, last);
  // The popup closed last was the other menu, so this one opens although no time has passed.
  QCOMPARE(shown, 4);
  // Without the wait the next call would count as the closing click, as the second call did.
  QTest::qWait(150);
  ShowPopupUnder(button, &menu, last);
  QCOMPARE(shown, 5);
}

// The path is added to VendorHomePage(), and an empty one means the home page itself. The last row
// names a way of pressing the link rather than an object.
void TestAbout::links_data()
{
  QTest::addColumn<QString>("what");
  QTest::addColumn<QString>("path");
  QTest::newRow("acknowledgements") << "Credits1" << "/blog/credits-and-acknowledgements/";
  QTest::newRow("uninstall") << "Howtouninstall1" << "/blog/how-to-uninstall-ormvale-software/";
  QTest::newRow("site link") << "Label5" << "";
  QTest::newRow("site link by keyboard") << "Label5 Enter" << "";
}

void TestAbout::links()
{
  QFETCH(QString, what);
  QFETCH(QString, path);
  TQuietAboutBox box;
  TOpenerStandIn opener(box);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  if (what == "Credits1") box.Credits1->trigger();
  if (what == "Howtouninstall1") box.Howtouninstall1->trigger();
  if (what == "Label5") QTest::mouseClick(box.Label5, Qt::LeftButton, Qt::NoModifier, box.Label5->rect().center());
  if (what == "Label5 Enter") {
    // Tab reaches the link after the two buttons.
    box.BitBtn2->setFocus();
    QTest::keyClick(box.BitBtn2, Qt::Key_Tab);
    QCOMPARE(box.focusWidget(), static_cast<QWidget*>(box.Label5));
    QTest::keyClick(box.Label5, Qt::Key_Return);
  }
  // Comparing the whole list also shows that the address was opened just once.
  QCOMPARE(opener.Urls, QList<QUrl>{QUrl(TAboutBox::VendorHomePage() + path)});
  QVERIFY(box.isVisible());
}

void TestAbout::license_data()
{
  QTest::addColumn<bool>("beside");
  QTest::addColumn<bool>("installed");
  QTest::addColumn<QString>("opened");  // relative to the temporary root; empty: not found
  QTest::newRow("beside the program") << true << false << "bin/license.txt";
  QTest::newRow("installed documentation") << false << true << "share/doc/dravinel/license.txt";
  QTest::newRow("beside wins") << true << true << "bin/license.txt";
  QTest::newRow("missing") << false << false << "";
}

void TestAbout::license()
{
  QFETCH(bool, beside);
  QFETCH(bool, installed);
  QFETCH(QString, opened);
  QTemporaryDir root;
  QVERIFY(root.isValid());
  const QDir dir(root.path());
  QVERIFY(dir.mkpath("bin") && dir.mkpath("share/doc/dravinel"));
  if (beside) {
    QFile f(dir.filePath("bin/license.txt"));
    // An empty file will do, because the test looks at which path is opened and not at the
    // contents.
    QVERIFY(f.open(QIODevice::WriteOnly));
  } else {
    QVERIFY(dir.mkpath("bin/license.txt"));  // a folder of that name is not the licence text
  }
  // Otherwise the documentation folder exists but is empty.
  if (installed) {
    QFile f(dir.filePath("share/doc/dravinel/license.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }

  TQuietAboutBox box;
  TOpenerStandIn opener(box);
  // The documentation is looked for in share next to bin, so pointing the box at this bin keeps
  // the whole lookup inside the temporary root.
  box.SetProgramFolder(dir.filePath("bin"));
  QString text, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Set up before the trigger, because a modal message box would otherwise wait there for a user.
  // The texts are copied out while the message box exists, and accept() closes it.
  TModalAnswer<QMessageBox> answer([&](QMessageBox* m) {
    text = m->text();
    caption = m->windowTitle();
    icon = m->icon();
    m->accept();
  });
  box.LicensePrivacyPolicy1->trigger();

  if (opened.isEmpty()) {
    QVERIFY(answer.Seen);
    QCOMPARE(text, QStringLiteral("File not found!"));
    QCOMPARE(caption, QStringLiteral("License"));
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY(opener.Urls.isEmpty());
  } else {
    QVERIFY(!answer.Seen);
    QCOMPARE(opener.Urls, QList<QUrl>{QUrl::fromLocalFile(dir.filePath(opened))});
  }
}

void TestAbout::rainAroundPanelOnly()
{
  // A fixed seed gives the same letters on each run, and with the timer stopped the rain advances
  // by the 60 direct calls below.
  TQuietAboutBox box(11);
  box.tmTimer.stop();
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  // The reference picture of the panel, to be compared after the rain has fallen.
  const QImage panelAlone = box.Panel1->grab().toImage();
  for (int i = 0; i < 60; ++i) box.tmTimerTimer();
  QApplication::processEvents();

  // QImage compares as unequal when the formats differ, so both pictures are converted to the same
  // one.
  const QImage shot = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The picture is in device pixels but geometry() in logical ones: at scale 2 a panel at (48, 42)
  // is cut out at (96, 84).
  const qreal scale = shot.devicePixelRatio();
  const QRect panel = box.Panel1->geometry();
  // The panel and its children look as they do alone.
  QCOMPARE(shot.copy(QRect(panel.topLeft() * scale, panel.size() * scale)),
           panelAlone.convertToFormat(QImage::Format_RGB32));
  // Around it the letters fall.
  int lit = 0;
  // Device pixels are scaled back to logical ones to leave out the panel. A green value of 40 or
  // less counts as dark, so faint trails don't add to the count.
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (!panel.contains(QPoint(int(x / scale), int(y / scale))) && qGreen(shot.pixel(x, y)) > 40) ++lit;
  QVERIFY(lit > 100);
}

// The moc file is included below because a class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestAbout)
#include "test_about.moc"
