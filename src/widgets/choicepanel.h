#pragma once
// A panel that stands for one choice among several: its owner handles clicks
// and shows whether it is chosen; Enter or Space while it has the keyboard
// focus emits Clicked as a click would. It takes the focus with Tab and shows
// it with a focus frame; screen readers see a radio button, checked while
// the panel is chosen, named after its accessible name.

#include <QFrame>

class TChoicePanel : public QFrame {
  Q_OBJECT
  Q_PROPERTY(bool checked READ IsChecked)
public:
  explicit TChoicePanel(QWidget* Parent = nullptr);

  bool IsChecked() const { return FChecked; }
  void SetChecked(bool Checked);

public slots:
  void Press();

signals:
  void Clicked();

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

private:
  bool FChecked = false;
};
