#pragma once
// Answers modal dialogs from a timer, so GUI tests never wait for a person.

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

// Polls for the next modal widget of type T and runs Answer on it once.
// Gives up (and leaves Seen false) after TimeoutMs.
template <typename T>
class TModalAnswer : public QObject {
public:
  explicit TModalAnswer(std::function<void(T*)> Answer, int TimeoutMs = 10000) : FAnswer(std::move(Answer))
  {
    FClock.start();
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this, TimeoutMs] {
      if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
        if (w->isVisible()) {
          FTimer.stop();
          Seen = true;
          FAnswer(w);
          return;
        }
      }
      if (FClock.elapsed() > TimeoutMs) FTimer.stop();
    });
    FTimer.start();
  }

  bool Seen = false;

private:
  std::function<void(T*)> FAnswer;
  QTimer FTimer;
  QElapsedTimer FClock;
};

// Answers every modal widget of type T that shows up while it lives, and
// counts them. Answer must close the widget.
template <typename T>
class TModalAnswers : public QObject {
public:
  explicit TModalAnswers(std::function<void(T*)> Answer) : FAnswer(std::move(Answer))
  {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
      auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
      if (w && w->isVisible()) {
        ++Count;
        FAnswer(w);
      }
    });
    FTimer.start();
  }

  int Count = 0;

private:
  std::function<void(T*)> FAnswer;
  QTimer FTimer;
};
