#pragma once
// A label that acts as a link: a left click on it, or Enter or Space while it
// has the keyboard focus, emits Clicked. It takes the focus with Tab and shows
// it with a focus frame; screen readers see a link named after its text.

#include <QLabel>

class TLinkLabel : public QLabel {
  Q_OBJECT
public:
  explicit TLinkLabel(QWidget* Parent = nullptr);

public slots:
  void Press();

signals:
  void Clicked();

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
};
