#pragma once
// The about box: the product logo and line, the site link, "OK" and the
// "Info" menu, a rain of falling letters on the black background around the
// central panel, and a picture that the panel uncovers when it slides away.

#include "about/aboutpopup.h"
#include "about/rain.h"
#include "about/rainimage.h"
#include "about/versioninfo.h"

#include <QDialog>
#include <QTimer>
#include <QUrl>

#include <functional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;

class TAboutBox : public QDialog {
  Q_OBJECT
public:
  // Identity: the program's name and version, shown in the title and the product line.
  explicit TAboutBox(const TAppIdentity& Identity, QWidget* parent = nullptr,
                     quint32 RainSeed = QRandomGenerator::global()->generate());

  // Creates a box, shows it modally and destroys it when it closes.
  static void Execute(const TAppIdentity& Identity, QWidget* parent);

  // Hands web pages and the licence text to the desktop; tests put a stand-in
  // here (or nothing, and nothing is opened). The default goes through platform::OpenUrl.
  std::function<void(const QUrl&)> Opener;

  // Base address of the vendor's web site (a build-time setting).
  static QString VendorHomePage();

  // The folder searched for "license.txt" (the executable's folder unless set).
  void SetProgramFolder(const QString& Folder) { FProgramFolder = Folder; }

  // Handlers.
  void tmTimerTimer();
  void TimerEggTimer();
  void HighDPIImageYukle();
  void BitBtn1Click();
  void BitBtn2Click();
  void Credits1Click();
  void Howtouninstall1Click();
  void LicensePrivacyPolicy1Click();
  void Label5Click();
  void Image1DblClick();
  void ImageEggDblClick();

  // Controls, by their designer names.
  QWidget* Panel1;         // the central panel
  QLabel* Image2;          // the product logo
  QFrame* Bevel1;          // frame around the icon
  QLabel* Image1;          // the program's icon
  QLabel* Label1;          // the product line
  QPushButton* BitBtn1;    // "OK"
  QPushButton* BitBtn2;    // "Info"
  QLabel* Label5;          // the site link
  QWidget* PanelEgg;       // the hidden picture panel
  QLabel* ImageEgg;        // the hidden picture
  QMenu* PopupMenu1;       // the "Info" menu
  QAction* Credits1;
  QAction* Howtouninstall1;
  QAction* LicensePrivacyPolicy1;
  QTimer tmTimer;          // rain, 50 ms
  QTimer TimerEgg;         // slide, 5 ms

  const TRain& Rain() const { return FRain; }
  const TRainImage& RainImage() const { return FRainImage; }
  bool Dragging() const { return dragging; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  void FormCreate();
  void CreateControls();
  void RainStart();
  void FormResize();
  void FormAfterMonitorDpiChanged();
  void FollowScale();
  bool FormMouseEvent(QEvent* Event);
  void OpenPage(const QString& Path);

  const TAppIdentity FIdentity;
  TLastPopup FLastPopup;  // the Info menu, shown under BitBtn2
  TRain FRain;
  TRainImage FRainImage;
  int bitmapWidth = 0;
  int bitmapHeight = 0;
  bool dragging = false;
  int dx = 0;
  int dy = 0;
  bool FCentred = false;
  QString FProgramFolder;
};
