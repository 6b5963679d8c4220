// The update popup, the feedback dialog and the window's side of the check.

#include "about/versioninfo.h"
#include "platform/desktop.h"
#include "ui/modalanswer.h"
#include "web/feedback.h"
#include "web/newversion.h"
#include "web/scrambler.h"
#include "web/testserver.h"
#include "web/updatecontroller.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrlQuery>
#include <QTest>

namespace {

// The .invalid top-level domain is reserved, so an address under it cannot reach a real site even
// if one were opened by mistake. popupLink expects this page whenever the offered download address
// is refused.
const QString Home = QStringLiteral("https://www.dravinel.invalid");
using TFields = QMap<QString, QString>;

// Decodes a posted form body into a map so that tests can compare it whole. A missing or an extra
// field then fails the comparison, but the order of fields is lost and a repeated key keeps its
// last value.
QMap<QString, QString> FormFields(const QString& Body)
{
  QMap<QString, QString> out;
  // QUrlQuery does not read a plus sign as a blank, though form encoding writes blanks that way,
  // so the swap has to come before parsing. A real plus arrives as %2B and survives: "a+b%2Bc"
  // becomes "a%20b%2Bc" and decodes to "a b+c".
  for (const auto& [k, v] : QUrlQuery(QString(Body).replace('+', "%20")).queryItems(QUrl::FullyDecoded)) out[k] = v;
  return out;
}

// Delivers one mouse event straight to the widget, before returning. The caller gives global
// coordinates and the local ones are worked out on each call, because during a drag the widget
// moves under a pointer whose global position is what counts.
void SendMouse(QWidget* W, QEvent::Type Type, QPoint Global)
{
  // Qt reports the buttons still down after the event, so a release carries none. A move names no
  // button as its cause but still has the left one held, which is how a drag differs from plain
  // hovering.
  const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent e(Type, W->mapFromGlobal(Global), Global, Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                Qt::NoModifier);
  QApplication::sendEvent(W, &e);
}

}  // namespace

// Qt Test runs the private slots on one object, so the server and the members are shared by all
// the tests. The server starts once in initTestCase(); init() runs before each test and each data
// row and gives it a new directory, the standard update reply and an empty request log. Slots
// ending in _data supply the rows for the test of the same name. Clicks and keys go to real
// widgets, and the outcome is read from the widgets, the recorded requests and the replaced
// ShellOpen hooks.
class TestWebWindows : public QObject {
  Q_OBJECT

  TTestServer FServer;
  // Assigning a new directory in init() deletes the previous one with its files, so a ShowUpdate
  // value stored by one test cannot change the next.
  std::unique_ptr<QTemporaryDir> FDir;

  // The program's identity and popup countdown, as the window's context holds them.
  const QString AppTitle = "ORMVALE - Dravinel";
  const QString AppVersion = "1.0";
  // Tests set this to 1 after building a popup and then tick by hand, which works because the
  // popup counts on this very variable. init() does not reset it, so a value left by one test
  // carries over to the next.
  qint64 PopupCountdown = 11;

  // Name and title differ on purpose of the checks: the dialog's caption uses the name ("Dravinel
  // feedback"), while the form's appname field must carry the title ("ORMVALE - Dravinel").
  TAppIdentity Identity() const
  {
    TAppIdentity id;
    id.AppName = "Dravinel";
    id.AppTitle = AppTitle;
    id.AppVersion = AppVersion;
    return id;
  }

  // Listener and Status select how the test server behaves for this client, so a test picks its
  // network conditions through the host alone. The server's own CA file goes along for the https
  // connections.
  TServiceTarget Target(const QString& Listener = "dual", int Status = 200) const
  {
    TServiceTarget t;
    t.Host = FServer.Host(Listener, Status);
    t.Post.CaFile = FServer.CaFile();
    return t;
  }

  TCheckInputs CheckInputs(const QString& Listener = "dual") const
  {
    TCheckInputs in;
    in.AppTitle = AppTitle;
    in.AppVersion = AppVersion;
    in.Target = Target(Listener);
    // The controller tests open this same file themselves, to preset ShowUpdate or to read back
    // what the menu item stored.
    in.StorePath = FDir->filePath("userstore.ini");
    in.MachineIdFile = FDir->filePath("machine-id");
    // Far longer than the tests that use it should take. closingWhileWaiting relies on that: a
    // close that waited for the time-out would overrun its 2000 ms limit by a wide margin.
    in.TimeoutMs = 20000;
    return in;
  }

  // The caller owns the popup. Opened is kept as a bare pointer inside the hook, so the list must
  // outlive the popup; the tests declare it first for that reason.
  std::unique_ptr<TNewVer> NewPopup(const QString& Url, QList<QUrl>* Opened)
  {
    auto popup = std::make_unique<TNewVer>(nullptr, "Dravinel", "2.0", Url, Home, QIcon(), PopupCountdown);
    // Replaces the call that would hand the address to the desktop. It records the address and
    // reports success, so no browser starts during a test.
    popup->ShellOpen = [Opened](const QUrl& u) {
      *Opened << u;
      return true;
    };
    return popup;
  }

private slots:
  void initTestCase()
  {
    // If this fails, Qt Test skips the test functions, so none of them has to check that the
    // server is up.
    QVERIFY(FServer.Start());
  }
  void init()
  {
    FDir = std::make_unique<QTemporaryDir>();
    // The update tests depend on this reply for version 2.0 and its address. send() replaces it
    // with its own, and the next init() puts it back.
    FServer.SetReply("<version>2.0</version>\n<url>https://dl.invalid/setup.exe</url>\n\n<result>1</result>\n");
    // Drops requests left over from the test before, so that the counts in the tests start at
    // zero.
    FServer.TakeRequests();
  }

  // Created hidden in the top-right corner, shown a moment later.
  void popupShowsItself()
  {
    QList<QUrl> opened;
    auto popup = NewPopup("https://dl.invalid/setup.exe", &opened);
    // The event loop has not run since the constructor, so a delayed show cannot have happened
    // yet. QTRY_VERIFY further down runs the loop and lets it happen.
    QVERIFY(!popup->isVisible());
    QCOMPARE(popup->Label1->text(), QString("UPDATE AVAILABLE"));
    QCOMPARE(popup->Label2->text(), QString("Click to download Dravinel 2.0"));
    QCOMPARE(popup->size(), QSize(320, 68));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::right() is the last column inside the screen, hence the + 1. On a screen 1920 wide
    // starting at 0, right() is 1919 and the popup's x is 1919 + 1 - 320 - 5 = 1595, which leaves
    // a margin of 5 at the right and at the top.
    QCOMPARE(popup->pos(), QPoint(screen.right() + 1 - 320 - 5, screen.top() + 5));
    QVERIFY(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(popup->windowFlags() & Qt::FramelessWindowHint);
    // With this attribute off, Qt does not count the popup when it decides whether the last window
    // has closed, so a popup still on screen cannot keep the program running.
    QVERIFY(!popup->testAttribute(Qt::WA_QuitOnClose));
    QTRY_VERIFY(popup->isVisible());
  }

  // Only http and https addresses with a host are opened; anything else
  // opens the home page. The popup hides after the click.
  void popupLink_data()
  {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QUrl>("opened");
    QTest::newRow("https") << "https://dl.invalid/setup.exe?v=2" << QUrl("https://dl.invalid/setup.exe?v=2");
    // QUrl turns the scheme into lower case while parsing, so the accepted address comes out as
    // "http" and a test for the scheme need not care about case.
    QTest::newRow("http, upper-case scheme") << "HTTP://dl.invalid/x" << QUrl("http://dl.invalid/x");
    QTest::newRow("empty") << "" << QUrl(Home);
    QTest::newRow("local file") << "file:///usr/bin/xterm" << QUrl(Home);
    QTest::newRow("bare path") << "/usr/bin/xterm" << QUrl(Home);
    QTest::newRow("other scheme") << "javascript:alert(1)" << QUrl(Home);
    // Three slashes leave the host empty and make the rest a path, so the scheme alone is not
    // enough to accept an address.
    QTest::newRow("no host") << "https:///etc/passwd" << QUrl(Home);
  }
  void popupLink()
  {
    QFETCH(QString, url);
    QFETCH(QUrl, opened);
    QList<QUrl> got;
    auto popup = NewPopup(url, &got);
    QTRY_VERIFY(popup->isVisible());
    QTest::mouseClick(popup->Label2, Qt::LeftButton);
    // Comparing the whole list also proves that one click opens exactly one address.
    QCOMPARE(got, QList<QUrl>{opened});
    QVERIFY(!popup->isVisible());
  }

  // The keyboard reaches the link and the close button, and Enter works them;
  // screen readers see a link named by its text and a button named Close.
  void popupByKeyboard()
  {
    PopupCountdown = 11;
    QList<QUrl> opened;
    auto popup = NewPopup("https://dl.invalid/setup.exe", &opened);
    QTRY_VERIFY(popup->isVisible());
    QVERIFY(!(popup->windowFlags() & Qt::WindowDoesNotAcceptFocus));
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(popup->Label2);
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), QString("Click to download Dravinel 2.0"));
    QVERIFY(link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QAccessibleInterface* close = QAccessible::queryAccessibleInterface(popup->Button1);
    QCOMPARE(close->text(QAccessible::Name), QString("Close"));
    // QTest::keyClick hands the key to the named widget whether or not it has focus, so the key
    // presses below do not prove that Tab gets there. The focus policies are checked separately
    // for that.
    QVERIFY(popup->Label2->focusPolicy() & Qt::TabFocus);
    QVERIFY(popup->Button1->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(popup->Button1, Qt::Key_Return);
    QVERIFY(!popup->isVisible());
    QVERIFY(opened.isEmpty());

    auto second = NewPopup("https://dl.invalid/setup.exe", &opened);
    QTRY_VERIFY(second->isVisible());
    // Qt has two codes here: Key_Return is the main key and Key_Enter the one on the keypad. The
    // close button is tried with the first and the link with the second.
    QTest::keyClick(second->Label2, Qt::Key_Enter);
    QCOMPARE(opened, QList<QUrl>{QUrl("https://dl.invalid/setup.exe")});
    QVERIFY(!second->isVisible());
  }

  // The close button hides it; the countdown goes on and its end changes nothing.
  void popupCloseAndCountdown()
  {
    QList<QUrl> opened;
    auto popup = NewPopup("", &opened);
    QTRY_VERIFY(popup->isVisible());
    QTest::mouseClick(popup->Button1, Qt::LeftButton);
    QVERIFY(!popup->isVisible());
    // A countdown of 1 makes the next tick the last one. Calling the timer's slot by hand spares
    // the test the real waiting time.
    PopupCountdown = 1;
    popup->TimerCloseTimer();
    QVERIFY(!popup->TimerClose->isActive());
    QVERIFY(!popup->isVisible());
    QVERIFY(opened.isEmpty());

    // The same last tick, now on a popup that is still open: here the end of the countdown has to
    // hide it. The wait allows the hiding to come a little later than the tick.
    auto second = NewPopup("", &opened);
    QTRY_VERIFY(second->isVisible());
    PopupCountdown = 1;
    second->TimerCloseTimer();
    QTRY_VERIFY(!second->isVisible());
  }

  // Dragging by the title moves the popup; the link does not start a drag.
  void popupDrag()
  {
    QList<QUrl> opened;
    auto popup = NewPopup("", &opened);
    QTRY_VERIFY(popup->isVisible());
    const QPoint start = popup->pos();
    // Taken once, before anything moves. Later points are offsets from it, so the expected shift
    // is exactly (-30, 12), and the release at the same point adds nothing.
    const QPoint g = popup->Label1->mapToGlobal(QPoint(5, 5));
    SendMouse(popup->Label1, QEvent::MouseButtonPress, g);
    SendMouse(popup->Label1, QEvent::MouseMove, g + QPoint(-30, 12));
    SendMouse(popup->Label1, QEvent::MouseButtonRelease, g + QPoint(-30, 12));
    QCOMPARE(popup->pos(), start + QPoint(-30, 12));
    // If the flag stayed set after the release, later mouse moves would go on dragging the popup.
    QVERIFY(!popup->dragging);

    const QPoint l = popup->Label2->mapToGlobal(QPoint(5, 5));
    SendMouse(popup->Label2, QEvent::MouseButtonPress, l);
    QVERIFY(!popup->dragging);
  }

  void emailPattern_data()
  {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("simple") << "a@b.c" << true;
    QTest::newRow("all classes") << "First.Last+tag_1-x@sub-domain.example.co.uk" << true;
    // The part after the first dot may itself contain dots, even two in a row. The check is about
    // the rough shape of an address, not full mail syntax.
    QTest::newRow("dots after the first") << "a@b..c" << true;
    QTest::newRow("no dot after at") << "user@localhost" << false;
    QTest::newRow("ends with dot") << "a@b.c." << false;
    QTest::newRow("ends with dash") << "a@b.c-" << false;
    QTest::newRow("blank inside") << "a b@c.d" << false;
    QTest::newRow("outside the classes") << QString::fromUtf8("j\xC3\xBCrgen@b.de") << false;
    QTest::newRow("two at signs") << "a@b@c.d" << false;
    QTest::newRow("dot right after at") << "a@.b.c" << false;
    // The first line alone would pass. The whole text has to match, so a valid line followed by
    // another must be refused.
    QTest::newRow("line break inside") << "a@b.c\nx@y.z" << false;
    QTest::newRow("empty") << "" << false;
  }
  void emailPattern()
  {
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(IsValidEmail(address), valid);
  }

  // White space around the reply is ignored, but what remains has to be exactly "OK": case counts,
  // and nothing may follow, neither on the same line nor on the next.
  void acceptedReply_data()
  {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("OK") << "OK" << true;
    QTest::newRow("OK and line break") << "OK\r\n" << true;
    QTest::newRow("blanks around") << " \t OK \n" << true;
    QTest::newRow("lower case") << "ok" << false;
    QTest::newRow("more after") << "OK." << false;
    QTest::newRow("second line") << "OK\nmore" << false;
    QTest::newRow("empty") << "" << false;
  }
  void acceptedReply()
  {
    QFETCH(QString, reply);
    QFETCH(bool, accepted);
    QCOMPARE(IsFeedbackAccepted(reply), accepted);
  }

  void dialogLayout()
  {
    TFeedbackForm form(Identity());
    QCOMPARE(form.windowTitle(), QString("Dravinel feedback"));
    QCOMPARE(form.size(), QSize(525, 326));
    QCOMPARE(form.Edit1->maxLength(), 100);
    // The limit has to hold for text set by code as well as for typing: 10050 characters go in and
    // 10000 stay.
    form.Memo1->setPlainText(QString(10050, u'x'));
    QCOMPARE(form.Memo1->toPlainText().size(), 10000);
    QCOMPARE(form.Choice(), TFeedbackChoice::None);
    // A choice can be made on the picture or on the panel, so one of each is clicked. The second
    // click on Panel4 below shows that choosing again does not clear the choice.
    QTest::mouseClick(form.Image2, Qt::LeftButton);
    QCOMPARE(form.Choice(), TFeedbackChoice::Dislike);
    QTest::mouseClick(form.Panel4, Qt::LeftButton);
    QCOMPARE(form.Choice(), TFeedbackChoice::Like);
    QTest::mouseClick(form.Panel4, Qt::LeftButton);
    QCOMPARE(form.Choice(), TFeedbackChoice::Like);
    QCOMPARE(form.Panel4->frameShadow(), QFrame::Sunken);
    QCOMPARE(form.Panel5->frameShadow(), QFrame::Raised);
  }

  // Sends: the fields, the boxes, and whether the dialog closes.
  void send_data()
  {
    QTest::addColumn<QString>("listener");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("choice");  // 0 none, 1 like, 2 dislike
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<TFields>("fields");
    const QMap<QString, QString> base{{"cmd", "feedback"}, {"appname", "ORMVALE - Dravinel"}, {"version", "1.0"}};
    // Without an address the email key must be missing altogether, not sent empty; the map
    // comparison in send() would notice an empty one.
    auto with = [&base](QString Feedback, QString Email) {
      QMap<QString, QString> m = base;
      m["feedback"] = Feedback;
      if (!Email.isEmpty()) m["email"] = Email;
      return m;
    };
    QTest::newRow("dislike, trimmed address") << "dual" << 200 << QByteArray("OK\r\n") << 2 << "  me@x.org \t"
                                              << "Success" << with("I dislike it!\rGreat\r\ntool", "me@x.org");
    QTest::newRow("no choice, no address") << "dual" << 200 << QByteArray("OK") << 0 << ""
                                           << "Success" << with("Great\r\ntool", "");
    QTest::newRow("like, over plain") << "plain" << 200 << QByteArray("OK") << 1 << ""
                                      << "Success" << with("I like it!\rGreat\r\ntool", "");
    QTest::newRow("other reply") << "dual" << 200 << QByteArray("OK!") << 0 << ""
                                 << "Failure" << with("Great\r\ntool", "");
    QTest::newRow("error page over https") << "dual" << 500 << QByteArray("Internal error") << 0 << ""
                                           << "Failure" << with("Great\r\ntool", "");
    // The body says OK but the status is 503, so a good body alone must not count as success.
    QTest::newRow("both attempts fail") << "plain" << 503 << QByteArray("OK") << 0 << ""
                                        << "Failure" << with("Great\r\ntool", "");
  }
  void send()
  {
    QFETCH(QString, listener);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(int, choice);
    QFETCH(QString, email);
    QFETCH(QString, caption);
    QFETCH(TFields, fields);
    FServer.SetReply(reply);
    TFeedbackForm form(Identity(), nullptr, Target(listener, status));
    form.Memo1->setPlainText("\n  Great\ntool \n\n");
    if (choice == 1) form.Image1Click();
    if (choice == 2) form.Image2Click();
    form.Edit1->setText(email);
    QString seenCaption, seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    // This has to exist before the click, because the click returns only after the modal box has
    // been answered. Caption, text and icon are copied out for checking afterwards, since a failed
    // QCOMPARE in the lambda would leave just the lambda and not the test.
    TModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
      seenCaption = box->windowTitle();
      seenText = box->text();
      seenIcon = box->icon();
      box->accept();
    });
    form.show();
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    QVERIFY(answer.Seen);
    QCOMPARE(seenCaption, caption);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    const QList<QJsonObject> requests = FServer.TakeRequests();
    QVERIFY(!requests.isEmpty());
    // A send can make more than one attempt and leave several requests, so the last one is
    // compared.
    QCOMPARE(FormFields(requests.last()["body"].toString()), fields);
    // The map above forgets the order of the fields, so the start of the raw body is checked here.
    QVERIFY(requests.last()["body"].toString().startsWith("cmd=feedback&appname="));
    if (caption == "Success") {
      QCOMPARE(seenText, QString("Your feedback is received.\n\nThank you!"));
      QCOMPARE(seenIcon, QMessageBox::Information);
      QCOMPARE(form.result(), int(QDialog::Accepted));
      QVERIFY(!form.isVisible());
    } else {
      QCOMPARE(seenText, QString("Something went wrong. Your feedback could not be delivered.\n\nPlease try again later."));
      QCOMPARE(seenIcon, QMessageBox::Critical);
      QVERIFY(form.isVisible());
      // After a failure the user can try again: the message is still there untrimmed, and so is
      // the address as typed. Trimming must work on copies, not on the fields.
      QCOMPARE(form.Memo1->toPlainText(), QString("\n  Great\ntool \n\n"));
      QCOMPARE(form.Edit1->text(), email);
    }
  }

  // Keyboard users pick a choice with Space or Enter and send with Enter on
  // the focused Send button; screen readers see the choices as radio buttons.
  void feedbackByKeyboard()
  {
    TFeedbackForm form(Identity(), nullptr, Target());
    form.Memo1->setPlainText("Great");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.Panel4->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(form.Panel5, Qt::Key_Space);
    QCOMPARE(form.Choice(), TFeedbackChoice::Dislike);
    QTest::keyClick(form.Panel4, Qt::Key_Return);
    QCOMPARE(form.Choice(), TFeedbackChoice::Like);
    // Return on a panel must only choose; it must not also close the dialog.
    QVERIFY(form.isVisible());
    for (QFrame* panel : {form.Panel4, form.Panel5}) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(panel);
      QCOMPARE(a->role(), QAccessible::RadioButton);
      QCOMPARE(a->state().checked, panel == form.Panel4);
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(form.Panel4)->text(QAccessible::Name), QString("I like it!"));
    QCOMPARE(QAccessible::queryAccessibleInterface(form.Edit1)->text(QAccessible::Name), QString("Include my e-mail:"));

    TModalAnswer<QMessageBox> answer([](QMessageBox* box) { box->accept(); });
    form.BitBtn1->setFocus();
    QTest::keyClick(form.BitBtn1, Qt::Key_Return);
    QVERIFY(answer.Seen);
    QCOMPARE(FServer.TakeRequests().size(), 1);
  }

  // Nothing is sent for an empty message (a beep) or a bad address (a box).
  void rejectedBeforeSending_data()
  {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("beeps");
    // The address is valid here, so the blank message is the sole reason for refusal. The next row
    // shows that a chosen like, which test code always sets, does not stand in for a message.
    QTest::newRow("blanks and line breaks") << " \n\t\n  " << "me@x.org" << true;
    QTest::newRow("choice alone") << "" << "" << true;
    QTest::newRow("address without dot") << "hi" << "me@localhost" << false;
    QTest::newRow("address ending in dash") << "hi" << " me@x.org- " << false;
  }
  void rejectedBeforeSending()
  {
    QFETCH(QString, message);
    QFETCH(QString, email);
    QFETCH(bool, beeps);
    TFeedbackForm form(Identity(), nullptr, Target());
    form.Image1Click();
    form.Memo1->setPlainText(message);
    form.Edit1->setText(email);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The counter runs on across rows, so the test compares the difference and not the total.
    const int before = platform::BeepCount();
    QString seenText;
    TModalAnswer<QMessageBox> answer(
        [&](QMessageBox* box) {
          seenText = box->windowTitle() + ": " + box->text();
          box->accept();
        },
        beeps ? 300 : 10000);
    // The box is modal: had one come up, the click would have returned only once it was answered.
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    QCOMPARE(platform::BeepCount() - before, beeps ? 1 : 0);
    QCOMPARE(answer.Seen, !beeps);
    if (!beeps) QCOMPARE(seenText, QString("Failure: Invalid e-mail address!"));
    // Focus goes to the field that needs correcting. The cast gives both branches of the
    // conditional a common pointer type.
    QCOMPARE(form.focusWidget(), beeps ? static_cast<QWidget*>(form.Memo1) : form.Edit1);
    QVERIFY(form.isVisible());
    QCOMPARE(FServer.TakeRequests().size(), 0);
  }

  // Escape closes the dialog from the message, the address and the button;
  // Enter in the address sends nothing.
  void keys_data()
  {
    QTest::addColumn<int>("widget");  // 0 Memo1, 1 Edit1, 2 BitBtn1
    QTest::newRow("message") << 0;
    QTest::newRow("address") << 1;
    QTest::newRow("send button") << 2;
  }
  void keys()
  {
    QFETCH(int, widget);
    TFeedbackForm form(Identity(), nullptr, Target());
    form.Memo1->setPlainText("hello");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget* w = widget == 0 ? static_cast<QWidget*>(form.Memo1) : widget == 1 ? static_cast<QWidget*>(form.Edit1) : form.BitBtn1;
    w->setFocus();
    // Return is tried in the address alone: in the message it would be a line break, and on the
    // button it would send.
    if (widget == 1) {
      QTest::keyClick(w, Qt::Key_Return);
      QVERIFY(form.isVisible());
    }
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(FServer.TakeRequests().size(), 0);
  }

  // While the send waits (a server that never answers), the dialog stays up,
  // takes no input, shows the hourglass, and the event loop keeps running.
  void sendKeepsTheWindowAlive()
  {
    TFeedbackForm form(Identity(), nullptr, Target("silent"));
    // Short enough to keep the test quick, yet long enough for the probe's second tick, about 100
    // ms in, to fall inside the first attempt.
    form.SendTimeoutMs = 400;
    form.Memo1->setPlainText("hello");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    int ticks = 0;
    bool escapeIgnored = false, closeIgnored = false, cursorWaits = false;
    QTimer probe;
    probe.setInterval(50);
    // The click below does not return until the send is over, so this timer can fire in between
    // only if the event loop keeps running. Results go into flags because a failed QVERIFY in here
    // would leave just the lambda.
    connect(&probe, &QTimer::timeout, [&] {
      ++ticks;
      if (ticks == 2 && form.Sending()) {
        cursorWaits = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        QTest::keyClick(form.Memo1, Qt::Key_Escape);
        escapeIgnored = form.isVisible();
        form.close();
        closeIgnored = form.isVisible();
        // These keys must be dropped; the test compares the message with "hello" at the end.
        QTest::keyClicks(form.Memo1, "typed");
      }
    });
    probe.start();
    QString seen;
    TModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
      seen = box->windowTitle();
      box->accept();
    }, 20000);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    QVERIFY(answer.Seen);
    QCOMPARE(seen, QString("Failure"));
    // With 400 ms for each attempt the lower bound is 2 * 400 - 100 = 700 ms, the 100 being slack
    // for timers.
    QVERIFY(clock.elapsed() >= 2 * form.SendTimeoutMs - 100);  // two attempts, each waiting the full time-out
    // 400 / 100 asks for 4 ticks, where about 16 would fit into 800 ms at one every 50 ms. A slow
    // machine still passes, a blocked event loop does not.
    QVERIFY(ticks >= form.SendTimeoutMs / 100);
    QVERIFY(cursorWaits);
    QVERIFY(escapeIgnored);
    QVERIFY(closeIgnored);
    QCOMPARE(form.Memo1->toPlainText(), QString("hello"));
    QVERIFY(form.isVisible());
  }

  // The window's side: the first tick starts the check, a later one sees it
  // done, enables the menu item and shows the popup once.
  void controllerShowsPopupOnce()
  {
    QWidget window;
    // Declared after the window, so it is destroyed first and takes itself off its parent's list;
    // the window then does not try to delete an object on the stack.
    QAction action("Update Notifications", &window);
    action.setCheckable(true);
    action.setChecked(true);
    action.setEnabled(false);
    auto* controller = new TUpdateController(&window, &action, Home, "Dravinel", PopupCountdown, CheckInputs());
    QList<QUrl> opened;
    // Set before any popup exists. The click on the popup's link must still end up here, so the
    // controller has to pass the hook on.
    controller->ShellOpen = [&opened](const QUrl& u) {
      opened << u;
      return true;
    };
    connect(&action, &QAction::triggered, controller, &TUpdateController::UpdateNotifications1Click);
    controller->TimerChecker->setInterval(20);
    // Popup() is null until there is one, so it is tested before it is used.
    QTRY_VERIFY_WITH_TIMEOUT(controller->Popup() && controller->Popup()->isVisible(), 10000);
    QVERIFY(!controller->TimerChecker->isActive());
    QVERIFY(action.isEnabled());
    QVERIFY(action.isChecked());
    QCOMPARE(controller->Popup()->Label2->text(), QString("Click to download Dravinel 2.0"));
    QCOMPARE(FServer.TakeRequests().size(), 1);
    TNewVer* popup = controller->Popup();
    QTest::mouseClick(popup->Label2, Qt::LeftButton);
    QCOMPARE(opened, QList<QUrl>{QUrl("https://dl.invalid/setup.exe")});
    controller->TimerCheckerTimer();  // a stray tick shows nothing again
    QCOMPARE(controller->Popup(), popup);
    QVERIFY(!popup->isVisible());

    // The menu item stores the choice for the next start.
    TUpdateSettings store(TUserStore(FDir->filePath("userstore.ini")), UpdateSettingsSection(AppTitle));
    action.trigger();
    QVERIFY(!action.isChecked());
    // The default of -1 tells a missing entry from a stored 0. trigger() first flips the check
    // mark and then emits triggered, so the slot stores the new state.
    QCOMPARE(store.ReadInteger("ShowUpdate", -1), 0);
    action.trigger();
    QCOMPARE(store.ReadInteger("ShowUpdate", -1), 1);
  }

  void controllerWithNotificationsOff()
  {
    // Written before the controller is built, so its first tick already finds notifications turned
    // off.
    TUpdateSettings(TUserStore(FDir->filePath("userstore.ini")), UpdateSettingsSection(AppTitle)).WriteInteger("ShowUpdate", 0);
    QWidget window;
    QAction action("Update Notifications", &window);
    action.setCheckable(true);
    // Starts checked, against the stored 0, so that the unchecked state below can only come from
    // the store.
    action.setChecked(true);
    action.setEnabled(false);
    auto* controller = new TUpdateController(&window, &action, Home, "Dravinel", PopupCountdown, CheckInputs());
    controller->TimerChecker->setInterval(20);
    // The item must be enabled even though no check is made, or the user could never turn
    // notifications on again.
    QTRY_VERIFY_WITH_TIMEOUT(action.isEnabled(), 10000);
    QVERIFY(!action.isChecked());
    QVERIFY(!controller->Popup());
    QCOMPARE(FServer.TakeRequests().size(), 0);
  }

  // Closing the window while the check waits on a silent server returns at once.
  void closingWhileWaiting()
  {
    auto window = std::make_unique<QWidget>();
    auto* action = new QAction("Update Notifications", window.get());
    auto* controller = new TUpdateController(window.get(), action, Home, "Dravinel", PopupCountdown, CheckInputs("silent"));
    controller->TimerChecker->setInterval(10);
    QTest::qWait(300);  // the check has started and waits
    // Makes sure the check is still pending; otherwise the close below would prove nothing.
    QVERIFY(!controller->Results().CheckDone.load());
    QElapsedTimer clock;
    clock.start();
    window.reset();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
  }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestWebWindows)
#include "test_webwindows.moc"
