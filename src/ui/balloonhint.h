#pragma once
// A balloon hint: a title, a picture and a description, shown beside a control.

#include <QFrame>
#include <QPixmap>

class QLabel;

class TBalloonHint : public QFrame {
  Q_OBJECT
public:
  explicit TBalloonHint(QWidget* parent = nullptr);

  void SetContent(const QString& Title, const QPixmap& Picture, const QString& Description);
  QString Title() const;
  QString Description() const;

  // Shows the hint at once, just below the middle of Anchor.
  void ShowAt(QWidget* Anchor);

private:
  QLabel* FTitle;
  QLabel* FPicture;
  QLabel* FDescription;
};
