#pragma once
// The update-available popup: a small frameless always-on-top window in the
// top-right corner of the primary screen that links to the download and
// hides itself after eleven seconds.

#include <QIcon>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;
class QToolButton;

class TNewVer : public QWidget {
  Q_OBJECT
public:
  // Owner: the main window (the popup is destroyed with it). HomePage is
  // opened when DownloadUrl is empty or not a web address. PopupCountdown:
  // the seconds left before a popup hides itself, kept by the program for
  // its whole run and never reset; it outlives the popup.
  TNewVer(QWidget* Owner, const QString& AppName, const QString& AnnouncedVersion, const QString& DownloadUrl,
          const QString& HomePage, const QIcon& Icon, qint64& PopupCountdown);

  QWidget* Panel1;
  QLabel* Image1;
  QWidget* Panel2;
  QLabel* Label1;  // "UPDATE AVAILABLE"
  QLabel* Label2;  // the link
  QWidget* Panel3;
  QToolButton* Button1;  // close
  QTimer* TimerStart;
  QTimer* TimerClose;
  QTimer* TimerLink;

  // Drag state: the last pointer position of a drag, in screen coordinates.
  bool dragging = false;
  int dx = 0;
  int dy = 0;

  // How the link is handed to the desktop (tests replace it).
  std::function<bool(const QUrl&)> ShellOpen;

  // The address the link opens: DownloadUrl when it is an http or https
  // address with a host, else the home page. A reply never makes the
  // program open a local file or start a program.
  QUrl LinkAddress() const;

  void TimerStartTimer();
  void TimerCloseTimer();
  void TimerLinkTimer();
  void Label2Click();
  void Button1Click();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void FormCreate(const QString& AppName, const QString& AnnouncedVersion, const QIcon& Icon);
  void AnimateOpacity(qreal From, qreal To, std::function<void()> Done);

  QString FDownloadUrl;
  QString FHomePage;
  qint64& FPopupCountdown;
};
