#include "widgets/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {

const QScreen* ScreenOf(const QWidget* Window)
{
  const QScreen* screen = Window->screen();
  return screen ? screen : QGuiApplication::primaryScreen();
}

// Room for the window manager's frame, which is known only once the window
// has been shown; before that, a title bar of the style's height.
QSize FrameRoom(const QWidget* Window)
{
  if (Window->isVisible()) return Window->frameGeometry().size() - Window->size();
  if (Window->windowFlags() & Qt::FramelessWindowHint) return {};
  const int title = Window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Window);
  return {0, title};
}

}  // namespace

QSize FittedSize(const QWidget* Window, QSize Wanted)
{
  QSize size = Wanted;
  if (const QScreen* screen = ScreenOf(Window)) size = size.boundedTo(screen->availableGeometry().size() - FrameRoom(Window));
  return size.expandedTo(Window->minimumSizeHint()).expandedTo(Window->minimumSize());
}

void CentreOnScreen(QWidget* Window)
{
  const QScreen* screen = ScreenOf(Window);
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize outer = Window->size() + FrameRoom(Window);
  Window->move(qMax(area.left(), area.center().x() - outer.width() / 2),
               qMax(area.top(), area.center().y() - outer.height() / 2));
}
