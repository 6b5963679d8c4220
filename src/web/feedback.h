#pragma once
// The feedback dialog: like or dislike, a message, an optional e-mail
// address, sent to the vendor's web service.

#include "common/identity.h"
#include "web/feedbacksend.h"

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFeedbackForm : public QDialog {
  Q_OBJECT
public:
  // Identity: the program's name (the title) and the title and version the message is sent with.
  explicit TFeedbackForm(const TAppIdentity& Identity, QWidget* Parent = nullptr, TServiceTarget Target = {});
  ~TFeedbackForm() override;

  QFrame* Panel3;
  QFrame* Panel4;  // "I like it!"
  QLabel* Image1;
  QFrame* Panel5;  // "I dislike it!"
  QLabel* Image2;
  QLabel* Label1;
  QLabel* Label2;
  QPlainTextEdit* Memo1;
  QFrame* Panel1;
  QLabel* Label3;
  QLineEdit* Edit1;
  QFrame* Panel2;
  QPushButton* BitBtn1;  // "Send"

  static constexpr int MemoMaxLength = 10000;
  static constexpr int EditMaxLength = 100;

  // How long each attempt of a send may wait (tests shorten it).
  int SendTimeoutMs = FeedbackTimeoutMs;

  TFeedbackChoice Choice() const { return FChoice; }
  // True while a send is in progress (the dialog then takes no input).
  bool Sending() const { return FSending; }

  void Image1Click();
  void Image2Click();
  void BitBtn1Click();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

public slots:
  void reject() override;

private:
  void ShowChoice();
  void LimitMemo();
  QString SendOnWorker(const QStringList& Fields);

  const TAppIdentity FIdentity;
  TServiceTarget FTarget;
  TFeedbackChoice FChoice = TFeedbackChoice::None;
  bool FSending = false;
  QLabel* FCaption4 = nullptr;
  QLabel* FCaption5 = nullptr;
};
