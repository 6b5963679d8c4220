/*
 * Lays out a framed tooltip window and places it under a control, within the available area of
 * that control's screen. SetContent fills the labels, then ShowAt settles the size before the
 * position, since both centring and clamping use it.
 */
#include "ui/balloonhint.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

TBalloonHint::TBalloonHint(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint),
      FTitle(new QLabel(this)),
      FPicture(new QLabel(this)),
      FDescription(new QLabel(this))
{
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::ToolTipBase);
  setForegroundRole(QPalette::ToolTipText);
  QFont bold = FTitle->font();
  bold.setBold(true);
  FTitle->setFont(bold);
  // Plain text shows characters such as "<" as they are instead of reading them as markup.
  FTitle->setTextFormat(Qt::PlainText);
  FDescription->setTextFormat(Qt::PlainText);
  FDescription->setWordWrap(true);
  FDescription->setMinimumWidth(360);
  FPicture->setAlignment(Qt::AlignTop);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(10, 8, 10, 8);
  grid->setHorizontalSpacing(10);
  grid->addWidget(FPicture, 0, 0, 2, 1);
  grid->addWidget(FTitle, 0, 1);
  grid->addWidget(FDescription, 1, 1);
}

void TBalloonHint::SetContent(const QString& Title, const QPixmap& Picture, const QString& Description)
{
  FTitle->setText(Title);
  FPicture->setPixmap(Picture);
  FDescription->setText(Description);
  adjustSize();
}

QString TBalloonHint::Title() const
{
  return FTitle->text();
}

QString TBalloonHint::Description() const
{
  return FDescription->text();
}

void TBalloonHint::ShowAt(QWidget* Anchor)
{
  adjustSize();
  QPoint pos = Anchor->mapToGlobal(QPoint(Anchor->width() / 2, Anchor->height()));
  pos.rx() -= width() / 2;
  if (const QScreen* screen = Anchor->screen()) {
    const QRect area = screen->availableGeometry();
    // With an area from 0 to 1919 and a hint 400 wide, x is held to 0..1519. For a hint wider than
    // the area qMax raises the upper bound to the left edge, as qBound needs its minimum not above
    // its maximum.
    pos.setX(qBound(area.left(), pos.x(), qMax(area.left(), area.right() - width())));
    pos.setY(qBound(area.top(), pos.y(), qMax(area.top(), area.bottom() - height())));
  }
  move(pos);
  show();
  raise();
}
