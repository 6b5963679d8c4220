/*
 * Runs a modal, fixed-size dialog with letters falling behind a central panel that can slide aside
 * to uncover a picture. The constructor creates the child widgets first, because FormCreate then
 * fills in their texts, starts the rain and loads the pictures. After that tmTimer drives the
 * background: FRain reports the changed cells, FRainImage draws them, and paintEvent copies the
 * uncovered part to the screen. An event filter on the window, the panel and several labels turns
 * mouse events into window drags and double-click actions.
 */
#include "about/about.h"

#include "about/aboutlicense.h"
#include "about/aboutpopup.h"
#include "about/versioninfo.h"
#include "dialogs/messagedialog.h"
#include "platform/desktop.h"
#include "widgets/linklabel.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QWindow>

// Defined outside any namespace, as the resource initialiser requires.
static void RegisterAboutImages()
{
  // Resources linked from a static library are not registered unless this runs; running it again
  // for a later box does no harm.
  Q_INIT_RESOURCE(about);
}

namespace {

// Sizes at 96 dots per inch; Qt scales them with the screen.
constexpr int ClientWidth = 446;
constexpr int ClientHeight = 374;
constexpr QSize LogoSize(344, 105);
constexpr QSize EggPictureSize(320, 214);

QFont TahomaFont()
{
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(16);
  return font;
}

// The image item Name rendered at Size logical pixels for the given scale.
QPixmap RenderImage(const char* Name, QSize Size, qreal Scale)
{
  QSvgRenderer renderer(QStringLiteral(":/about/") + QLatin1String(Name));
  // The image has device pixels: the 344 by 105 logo at scale 1.5 becomes 516 by 158.
  QImage image((QSizeF(Size) * Scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  renderer.render(&p);
  p.end();
  // Set only after painting, so that the renderer filled the image in device pixels; from here on
  // the picture counts as Size logical pixels again.
  image.setDevicePixelRatio(Scale);
  return QPixmap::fromImage(image);
}

void SetColors(QWidget* w, const QColor& Background, const QColor& Text)
{
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, Background);
  pal.setColor(QPalette::WindowText, Text);
  w->setPalette(pal);
}

}  // namespace

void TAboutBox::Execute(const TAppIdentity& Identity, QWidget* parent)
{
  TAboutBox box(Identity, parent);
  box.exec();
}

QString TAboutBox::VendorHomePage()
{
  return QStringLiteral(DRAVINEL_VENDOR_HOMEPAGE);
}

TAboutBox::TAboutBox(const TAppIdentity& Identity, QWidget* parent, quint32 RainSeed)
    : QDialog(parent), Opener([](const QUrl& Url) { platform::OpenUrl(Url); }), FIdentity(Identity), FRain(RainSeed), FProgramFolder(QCoreApplication::applicationDirPath())
{
  // Has to come before CreateControls, which already loads an icon from ":/about/".
  RegisterAboutImages();
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setFixedSize(ClientWidth, ClientHeight);
  // Qt no longer clears the background before a paint, so paintEvent must cover every pixel of the
  // region it is given.
  setAttribute(Qt::WA_OpaquePaintEvent);
  SetColors(this, Qt::black, Qt::white);
  CreateControls();
  FormCreate();
}

void TAboutBox::CreateControls()
{
  // The hidden picture panel lies below the central panel.
  PanelEgg = new QWidget(this);
  PanelEgg->setObjectName(QStringLiteral("PanelEgg"));
  PanelEgg->resize(324, 220);
  PanelEgg->setAutoFillBackground(true);
  SetColors(PanelEgg, Qt::black, Qt::white);
  // A press on the rim around the picture stops here; passed on to the dialog, it would start a
  // drag.
  PanelEgg->setAttribute(Qt::WA_NoMousePropagation);
  PanelEgg->hide();
  ImageEgg = new QLabel(PanelEgg);
  ImageEgg->setObjectName(QStringLiteral("ImageEgg"));
  // The picture leaves a rim of 2 pixels at the sides and (220 - 214) / 2 = 3 above and below.
  ImageEgg->setGeometry(2, (220 - EggPictureSize.height()) / 2, EggPictureSize.width(), EggPictureSize.height());
  ImageEgg->setAccessibleName(QStringLiteral("Cat"));

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  // 48 is (446 - 350) / 2, the same x that ImageEggDblClick computes to bring the panel back.
  Panel1->setGeometry(48, 42, 350, 291);
  Panel1->setAutoFillBackground(true);
  SetColors(Panel1, Qt::black, Qt::white);

  Image2 = new QLabel(Panel1);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setGeometry((350 - LogoSize.width()) / 2, 6, LogoSize.width(), LogoSize.height());
  Image2->setAccessibleName(QStringLiteral("Company logo"));

  Bevel1 = new QFrame(Panel1);
  Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Bevel1->setGeometry(10, 123, 34, 34);
  // Only the sunken border of the program's icon.
  Bevel1->setAccessibleName(QStringLiteral("Icon border"));
  Bevel1->setAccessibleDescription(QStringLiteral("Decorative"));
  Bevel1->setAttribute(Qt::WA_NoMousePropagation);
  QPalette bevel = Bevel1->palette();
  bevel.setColor(QPalette::Light, QColor(0x80, 0x80, 0x80));
  bevel.setColor(QPalette::Dark, QColor(0x40, 0x40, 0x40));
  Bevel1->setPalette(bevel);

  Image1 = new QLabel(Panel1);
  Image1->setObjectName(QStringLiteral("Image1"));
  // One pixel inside the 34 by 34 bevel on each side; created after it, the icon lies on top of
  // it.
  Image1->setGeometry(11, 124, 32, 32);
  Image1->setAccessibleName(QStringLiteral("Program icon"));

  Label1 = new QLabel(Panel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(49, 122, 290, 40);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setFont(TahomaFont());
  // Keeps markup characters in the program's name or version from being read as rich text.
  Label1->setTextFormat(Qt::PlainText);

  const QString buttonStyle = QStringLiteral(
      "QPushButton { color: white; background: #1c1c1c; border: 1px solid #6a6a6a; border-radius: 2px; padding: 0 8px; }"
      "QPushButton:hover { background: #2c2c2c; }"
      "QPushButton:pressed { background: #0c0c0c; }"
      "QPushButton:focus { border: 1px solid #c8c8c8; }");
  BitBtn1 = new QPushButton(Panel1);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(49, 224, 122, 33);
  BitBtn2 = new QPushButton(Panel1);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn2->setGeometry(177, 224, 122, 33);
  // The arrow sits on the right of the caption.
  BitBtn2->setLayoutDirection(Qt::RightToLeft);
  BitBtn2->setIcon(QIcon(QStringLiteral(":/about/arrow")));
  BitBtn2->setIconSize(QSize(16, 16));
  for (QPushButton* b : {BitBtn1, BitBtn2}) {
    b->setFont(TahomaFont());
    b->setStyleSheet(buttonStyle);
    // Enter presses the button that has the focus; "OK" while neither has it.
    b->setAutoDefault(true);
  }
  BitBtn1->setDefault(true);

  // The site link; Tab reaches it after the buttons.
  auto* siteLink = new TLinkLabel(Panel1);
  // Connected through the local pointer, because the QLabel pointer Label5 does not offer the
  // Clicked signal.
  connect(siteLink, &TLinkLabel::Clicked, this, &TAboutBox::Label5Click);
  Label5 = siteLink;
  Label5->setObjectName(QStringLiteral("Label5"));
  Label5->setCursor(Qt::PointingHandCursor);
  // Without this, a press the link leaves unhandled would reach Panel1, whose filter would start
  // dragging the window.
  Label5->setAttribute(Qt::WA_NoMousePropagation);
  QFont link = Label5->font();
  link.setUnderline(true);
  Label5->setFont(link);
  SetColors(Label5, Qt::black, QColor(0x00, 0xFF, 0x00));

  PopupMenu1 = new QMenu(this);
  Credits1 = PopupMenu1->addAction(QString());
  Howtouninstall1 = PopupMenu1->addAction(QString());
  LicensePrivacyPolicy1 = PopupMenu1->addAction(QString());

  connect(BitBtn1, &QPushButton::clicked, this, &TAboutBox::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TAboutBox::BitBtn2Click);
  connect(Credits1, &QAction::triggered, this, &TAboutBox::Credits1Click);
  connect(Howtouninstall1, &QAction::triggered, this, &TAboutBox::Howtouninstall1Click);
  connect(LicensePrivacyPolicy1, &QAction::triggered, this, &TAboutBox::LicensePrivacyPolicy1Click);
  tmTimer.setInterval(TRain::TickInterval);
  connect(&tmTimer, &QTimer::timeout, this, &TAboutBox::tmTimerTimer);
  TimerEgg.setInterval(5);
  TimerEgg.setTimerType(Qt::PreciseTimer);
  connect(&TimerEgg, &QTimer::timeout, this, &TAboutBox::TimerEggTimer);

  // Dragging by the window, the panel, the pictures and the product line;
  // double-clicks on the icon and on the hidden picture.
  for (QWidget* w : std::initializer_list<QWidget*>{this, Panel1, Image2, Image1, Label1, ImageEgg})
    w->installEventFilter(this);
}

void TAboutBox::FormCreate()
{
  // Sizes the rain image now, so that a paint or a tick finds it ready.
  RainStart();
  setWindowTitle(QStringLiteral("About %1").arg(FIdentity.AppName));
  Label1->setText(FIdentity.AppName + u' ' + FIdentity.AppVersion);
  BitBtn1->setText(QStringLiteral("OK"));
  BitBtn2->setText(QStringLiteral("Info"));
  Credits1->setText(QStringLiteral("Acknowledgements..."));
  Howtouninstall1->setText(QStringLiteral("How to uninstall..."));
  LicensePrivacyPolicy1->setText(QStringLiteral("License..."));

  const QString home = VendorHomePage();
  const QString host = QUrl(home).host();
  // An address without a scheme parses as a path and has no host; the whole address is shown then.
  Label5->setText(host.isEmpty() ? home : host);
  Label5->setToolTip(home);
  // The label must take the width of its new text before it can be centred.
  Label5->adjustSize();
  Label5->move((Panel1->width() - Label5->width()) / 2, Panel1->height() - Label5->height() - 6);

  HighDPIImageYukle();
  PanelEgg->move((width() - PanelEgg->width()) / 2, (height() - PanelEgg->height()) / 2);
}

void TAboutBox::RainStart()
{
  // The grid size is taken here, before FormResize hands it to FRain.Reset. 446 by 374 pixels give
  // 55 columns and 31 rows.
  bitmapWidth = width();
  bitmapHeight = height();
  FormResize();
  tmTimer.start();
}

void TAboutBox::FormResize()
{
  FRainImage.Resize(width(), height(), devicePixelRatioF());
  // The image has just been blackened, so the drops are laid out afresh with it.
  FRain.Reset(bitmapWidth, bitmapHeight);
  update();
}

void TAboutBox::FollowScale()
{
  // Called on each tick and on show, this also catches a change of scale that comes without a
  // change of screen.
  if (FRainImage.Scale() != devicePixelRatioF()) FormAfterMonitorDpiChanged();
}

void TAboutBox::FormAfterMonitorDpiChanged()
{
  HighDPIImageYukle();
  // Unlike FormResize this leaves the drops where they are: only the image starts again black, and
  // the next ticks fill it.
  FRainImage.Resize(width(), height(), devicePixelRatioF());
  update();
}

void TAboutBox::HighDPIImageYukle()
{
  const qreal scale = devicePixelRatioF();
  Image2->clear();
  Image2->setPixmap(RenderImage("ormvale-logo-big-ai-black", LogoSize, scale));
  ImageEgg->clear();
  ImageEgg->setPixmap(RenderImage("cat", EggPictureSize, scale));
  QIcon icon = windowIcon();
  if (icon.isNull()) icon = QIcon(QStringLiteral(":/about/icon"));
  Image1->setPixmap(icon.pixmap(QSize(32, 32), scale));
}

void TAboutBox::tmTimerTimer()
{
  // Must precede Draw, or the cells would go into an image of the old scale.
  FollowScale();
  // The cells under the panels stay in the image for when they are uncovered;
  // the panels and their controls need no repaint for them.
  QRegion dirty = FRainImage.Draw(FRain.Tick());
  for (const QWidget* panel : {Panel1, PanelEgg})
    if (panel->isVisible()) dirty -= panel->geometry();
  update(dirty);
}

void TAboutBox::paintEvent(QPaintEvent* Event)
{
  QPainter p(this);
  const QImage& image = FRainImage.Image();
  const qreal scale = FRainImage.Scale();
  for (const QRect& r : Event->region()) {
    const QRect inside = r & FRainImage.Rect();
    if (!inside.isEmpty()) {
      // Rounds outward so that partly covered device pixels are included. At scale 1.5, logical
      // columns 3 and 4 span 4.5 to 7.5, so the source runs from 4 to 7. QRect corners are
      // inclusive, hence the + 1 before scaling and the - 1 after.
      const QRect source(QPoint(qFloor(inside.left() * scale), qFloor(inside.top() * scale)),
                         QPoint(qCeil((inside.right() + 1) * scale) - 1, qCeil((inside.bottom() + 1) * scale) - 1));
      p.drawImage(QRectF(inside), image, QRectF(source));
    }
    // Whatever lies outside the image is painted black, as the opaque-paint attribute demands; if
    // nothing was inside, that is the whole rectangle.
    for (const QRect& rest : QRegion(r).subtracted(inside)) p.fillRect(rest, Qt::black);
  }
}

void TAboutBox::resizeEvent(QResizeEvent* Event)
{
  QDialog::resizeEvent(Event);
  FormResize();
}

void TAboutBox::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  // The native window exists by now, which it need not in the constructor. The unique connection
  // keeps repeated shows from adding further calls.
  if (QWindow* w = windowHandle()) {
    connect(w, &QWindow::screenChanged, this, &TAboutBox::FormAfterMonitorDpiChanged, Qt::UniqueConnection);
  }
  // The box may open on a screen with another scale than the one assumed during construction.
  FollowScale();
  // Only the first show centres the box, so a later one keeps the place it was dragged to.
  if (!FCentred) {
    FCentred = true;
    const QScreen* screen = this->screen();
    if (screen) move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
}

void TAboutBox::BitBtn1Click()
{
  close();
}

void TAboutBox::BitBtn2Click()
{
  // Blocks until the menu closes; FLastPopup lets the click that closed it pass without opening it
  // again.
  ShowPopupUnder(BitBtn2, PopupMenu1, FLastPopup);
}

void TAboutBox::OpenPage(const QString& Path)
{
  // Path is appended as plain text, so it is either empty, for the home page itself, or begins
  // with a slash.
  if (Opener) Opener(QUrl(VendorHomePage() + Path));
}

void TAboutBox::Credits1Click()
{
  OpenPage(QStringLiteral("/blog/credits-and-acknowledgements/"));
}

void TAboutBox::Howtouninstall1Click()
{
  OpenPage(QStringLiteral("/blog/how-to-uninstall-ormvale-software/"));
}

void TAboutBox::Label5Click()
{
  OpenPage(QString());
}

void TAboutBox::LicensePrivacyPolicy1Click()
{
  const QString path = FindLicenseFile(FProgramFolder);
  if (path.isEmpty()) {
    ShowMessageBox(mtError, QStringLiteral("License"), QStringLiteral("File not found!"), this);
    return;
  }
  if (Opener) Opener(QUrl::fromLocalFile(path));
}

void TAboutBox::Image1DblClick()
{
  // A slide under way is left to finish. The picture panel is shown before the first step, so it
  // is already there when Panel1 uncovers it.
  if (TimerEgg.isActive()) return;
  PanelEgg->show();
  TimerEgg.start();
}

void TAboutBox::TimerEggTimer()
{
  Panel1->move(Panel1->x() + 5, Panel1->y());
  // From x = 48 the panel needs 80 steps of 5 pixels to reach 448, beyond the width of 446: about
  // 400 ms. It stays visible in Qt's sense, merely outside the window.
  if (Panel1->x() > width()) TimerEgg.stop();
}

void TAboutBox::ImageEggDblClick()
{
  // During a slide the timer would push the panel straight out again, so the request is ignored.
  if (TimerEgg.isActive()) return;
  PanelEgg->hide();
  Panel1->move((width() - Panel1->width()) / 2, Panel1->y());
}

bool TAboutBox::FormMouseEvent(QEvent* Event)
{
  auto* e = static_cast<QMouseEvent*>(Event);
  // Global coordinates, because local ones would shift as the window moves under the pointer.
  const QPoint p = e->globalPosition().toPoint();
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
      if (e->button() == Qt::RightButton) return false;
      dx = p.x();
      dy = p.y();
      dragging = true;
      return true;
    case QEvent::MouseMove:
      if (dragging) {
        // Moves by the step since the last event: from (500, 300) to (503, 298) shifts the window
        // by (3, -2), and the new point becomes the reference.
        move(pos() + QPoint(p.x() - dx, p.y() - dy));
        dx = p.x();
        dy = p.y();
      }
      return true;
    case QEvent::MouseButtonRelease:
      // Releasing any button ends the drag, even the right one, which cannot start it.
      dragging = false;
      return e->button() != Qt::RightButton;
    default:
      return false;
  }
}

bool TAboutBox::eventFilter(QObject* Watched, QEvent* Event)
{
  const QEvent::Type type = Event->type();
  // The second press of a double-click arrives as this type and not as a press, so it starts no
  // drag. Returning false lets normal handling go on.
  if (type == QEvent::MouseButtonDblClick) {
    if (Watched == Image1) Image1DblClick();
    if (Watched == ImageEgg) ImageEggDblClick();
    return false;
  }
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)
    return FormMouseEvent(Event);
  return QDialog::eventFilter(Watched, Event);
}
