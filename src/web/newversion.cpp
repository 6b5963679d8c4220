/*
 * Builds the popup and runs it from timers. The constructor lays out the widgets, fills them
 * through FormCreate and starts three timers, but shows nothing itself. The first TimerStart tick
 * shows the window and fades it in, TimerClose counts the caller's seconds down and fades it out
 * when they run out, and TimerLink colours the link while the pointer is over it. Clicking the
 * link opens LinkAddress and closes the popup, while eventFilter handles dragging and Enter on the
 * close button.
 */
#include "web/newversion.h"

#include "platform/desktop.h"
#include "web/webui.h"
#include "widgets/linklabel.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int ClientWidth = 320;
constexpr int ClientHeight = 68;
constexpr int AnimationMs = 100;

QFrame* NewPanel(QWidget* Parent, bool Bevel)
{
  auto* p = new QFrame(Parent);
  p->setFrameShape(Bevel ? QFrame::Panel : QFrame::NoFrame);
  p->setFrameShadow(QFrame::Raised);
  return p;
}

}  // namespace

TNewVer::TNewVer(QWidget* Owner, const QString& AppName, const QString& AnnouncedVersion, const QString& DownloadUrl,
                 const QString& HomePage, const QIcon& Icon, qint64& PopupCountdown)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ShellOpen(&platform::OpenUrl), FDownloadUrl(DownloadUrl), FHomePage(HomePage), FPopupCountdown(PopupCountdown)
{
  // No taskbar entry, no focus taken from the main window when it appears
  // (the keyboard can still reach its link and close button), and the
  // program still ends when its main window closes.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_QuitOnClose, false);
  setFixedSize(ClientWidth, ClientHeight);
  setFont(WebFont(11));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  Panel1 = NewPanel(this, true);
  outer->addWidget(Panel1);
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);

  Image1 = new QLabel(Panel1);
  Image1->setFixedSize(60, 60);
  Image1->setAlignment(Qt::AlignCenter);
  row->addWidget(Image1);

  Panel2 = NewPanel(Panel1, false);
  auto* column = new QVBoxLayout(Panel2);
  column->setContentsMargins(0, 2, 0, 0);
  column->setSpacing(0);
  Label1 = new QLabel(Panel2);
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setFont(WebFont(13, true));
  // Held as TLinkLabel here because Clicked belongs to that class, while the Label2 member is a
  // plain QLabel pointer.
  auto* link = new TLinkLabel(Panel2);
  connect(link, &TLinkLabel::Clicked, this, &TNewVer::Label2Click);
  Label2 = link;
  Label2->setAlignment(Qt::AlignCenter);
  Label2->setWordWrap(true);
  Label2->setCursor(Qt::PointingHandCursor);
  Label2->setFont(WebFont(13, false, true));
  column->addWidget(Label1);
  column->addWidget(Label2, 1);
  row->addWidget(Panel2, 1);

  Panel3 = NewPanel(Panel1, false);
  Panel3->setFixedWidth(22);
  auto* side = new QVBoxLayout(Panel3);
  side->setContentsMargins(0, 0, 0, 0);
  Button1 = new QToolButton(Panel3);
  Button1->setFixedSize(22, 22);
  Button1->setAutoRaise(true);
  Button1->setIcon(WebImage("close"));
  Button1->setCursor(Qt::PointingHandCursor);
  // Focus comes by click as well as by Tab, which the Enter handling in eventFilter relies on.
  Button1->setFocusPolicy(Qt::StrongFocus);
  // The button shows only an icon, so screen readers need this text.
  Button1->setAccessibleName(QStringLiteral("Close"));
  side->addWidget(Button1);
  side->addStretch(1);
  row->addWidget(Panel3);

  // The popup appears from the event loop, after the constructor has returned, which leaves the
  // creator time to replace ShellOpen first.
  TimerStart = new QTimer(this);
  TimerStart->setInterval(1);
  TimerClose = new QTimer(this);
  TimerClose->setInterval(1000);
  TimerLink = new QTimer(this);
  TimerLink->setInterval(100);
  connect(TimerStart, &QTimer::timeout, this, &TNewVer::TimerStartTimer);
  connect(TimerClose, &QTimer::timeout, this, &TNewVer::TimerCloseTimer);
  connect(TimerLink, &QTimer::timeout, this, &TNewVer::TimerLinkTimer);
  connect(Button1, &QToolButton::clicked, this, &TNewVer::Button1Click);

  // The window and these parts move the popup when dragged; the link, its
  // panel and the close button do not.
  for (QWidget* w : std::initializer_list<QWidget*>{this, Panel1, Image1, Label1, Panel3}) w->installEventFilter(this);
  Button1->installEventFilter(this);

  // Must come after the labels exist and the size is fixed, since FormCreate fills the labels and
  // uses width().
  FormCreate(AppName, AnnouncedVersion, Icon);
  TimerStart->start();
  TimerClose->start();
  TimerLink->start();
}

void TNewVer::FormCreate(const QString& AppName, const QString& AnnouncedVersion, const QIcon& Icon)
{
  Image1->setPixmap(Icon.pixmap(48, 48));
  // On a 1920 pixel wide screen starting at x 0, the left edge is 1920 - 320 - 5 = 1595 and the
  // top edge is 5. Without a primary screen the window is not moved.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().x() + screen->geometry().width() - width() - 5, screen->geometry().y() + 5);
  Label1->setText(QStringLiteral("UPDATE AVAILABLE"));
  Label2->setText(QStringLiteral("Click to download") + u' ' + AppName + u' ' + AnnouncedVersion);
}

QUrl TNewVer::LinkAddress() const
{
  const QUrl url(FDownloadUrl.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme();
  if (url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty())
    return url;
  return QUrl(FHomePage);
}

// Returns at once; the fade runs in the event loop and Done, which may be null, is called when it
// has finished.
void TNewVer::AnimateOpacity(qreal From, qreal To, std::function<void()> Done)
{
  // The compositor, where there is one, fades the window; elsewhere it
  // simply appears and disappears.
  auto* a = new QPropertyAnimation(this, "windowOpacity", this);
  a->setDuration(AnimationMs);
  a->setStartValue(From);
  a->setEndValue(To);
  // With the popup as context object, Done is not called once the popup has been destroyed, so it
  // may capture this.
  connect(a, &QPropertyAnimation::finished, this, [Done = std::move(Done)] {
    if (Done) Done();
  });
  a->start(QAbstractAnimation::DeleteWhenStopped);
}

void TNewVer::TimerStartTimer()
{
  // The timer repeats by default; stopping it makes this a single run.
  TimerStart->stop();
  // Set before show() so that the window does not flash at full opacity ahead of the fade.
  setWindowOpacity(0.0);
  show();
  AnimateOpacity(0.0, 1.0, nullptr);
}

void TNewVer::TimerCloseTimer()
{
  // Counts in the caller's variable, so the time used up carries over to whatever reads it next.
  // From 3, two ticks leave 2 and 1 and return, and the third reaches 0 and closes. A count
  // already at 0 or below closes on the first tick.
  --FPopupCountdown;
  if (FPopupCountdown > 0) return;
  TimerClose->stop();
  // The count goes on after the user has closed the popup, and then there is nothing left to fade.
  if (!isVisible()) return;
  AnimateOpacity(windowOpacity(), 0.0, [this] {
    close();
    // Restored only after the window is hidden, so that a later show() would not bring up a
    // transparent one.
    setWindowOpacity(1.0);
  });
}

void TNewVer::TimerLinkTimer()
{
  // The pointer is polled ten times a second instead of tracked by enter and leave events; a
  // hidden popup skips the work.
  if (!isVisible()) return;
  const bool over = Label2->rect().contains(Label2->mapFromGlobal(QCursor::pos()));
  QPalette p = Label2->palette();
  // Both colours come from the popup's own palette, not the label's changed one, so the normal
  // colour returns when the pointer leaves.
  p.setColor(QPalette::WindowText, palette().color(over ? QPalette::Highlight : QPalette::WindowText));
  Label2->setPalette(p);
}

void TNewVer::Label2Click()
{
  try {
    if (ShellOpen) ShellOpen(LinkAddress());
  } catch (...) {
    // Opening the address fails silently.
  }
  // Hides the popup whether or not the address opened. The object is not deleted, as
  // WA_DeleteOnClose is not set, so pointers to it stay valid until its owner goes.
  close();
}

void TNewVer::Button1Click()
{
  close();
}

bool TNewVer::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == Button1) {
    // Enter presses the close button while it has the focus, as Space does.
    if (Event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(Event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Button1->click();
        // Swallows the key, so the button does not handle it a second time.
        return true;
      }
    }
    return false;
  }
  switch (Event->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(Event);
      // A press that reached here from the link, its panel or the close
      // button (Qt hands ignored presses on to the parent) starts no drag.
      QWidget* hit = childAt(mapFromGlobal(m->globalPosition().toPoint()));
      const bool fromDragPart = !hit || hit == Panel1 || hit == Image1 || hit == Label1 || hit == Panel3;
      if (m->button() != Qt::RightButton && fromDragPart) {
        dragging = true;
        const QPoint p = m->globalPosition().toPoint();
        dx = p.x();
        dy = p.y();
      }
      break;
    }
    case QEvent::MouseMove:
      if (dragging) {
        const QPoint p = static_cast<QMouseEvent*>(Event)->globalPosition().toPoint();
        // Moves by the distance since the last event: from dx 100 to a pointer at 110 the window
        // goes 10 to the right and dx becomes 110. Should the same event come again through a
        // parent, the distance is 0 and nothing moves twice.
        move(x() + p.x() - dx, y() + p.y() - dy);
        dx = p.x();
        dy = p.y();
      }
      break;
    case QEvent::MouseButtonRelease:
      dragging = false;
      break;
    default:
      break;
  }
  return QWidget::eventFilter(Watched, Event);
}
