/*
 * Shows a fixed-size dialog that collects a like or dislike, a message and an optional address,
 * and posts them as one form. The constructor builds the rows and wires the signals; a click on
 * the send button checks the input, builds the fields and hands them to SendOnWorker, which runs
 * the request on a thread while a local event loop keeps the windows alive. FSending is the shared
 * gate: while it is set, the event filter drops user input, and the close, reject and send paths
 * return early. It is set and cleared in SendOnWorker only, on the GUI thread.
 */
#include "web/feedback.h"

#include "common/text.h"
#include "dialogs/messagedialog.h"
#include "platform/desktop.h"
#include "web/webui.h"
#include "widgets/choicepanel.h"
#include "widgets/screenfit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

constexpr int ClientWidth = 525;
constexpr int ClientHeight = 326;

QFrame* NewPanel(QWidget* Parent, bool Bevel)
{
  auto* p = new QFrame(Parent);
  p->setFrameShape(Bevel ? QFrame::Panel : QFrame::NoFrame);
  p->setFrameShadow(QFrame::Raised);
  p->setLineWidth(Bevel ? 2 : 0);
  return p;
}

// A picture and a caption on a panel that acts as one choice; Tab reaches
// it and Enter or Space chooses it, and screen readers name it by its caption.
TChoicePanel* NewChoice(QWidget* Parent, const char* Image, const QString& Caption, QLabel*& Picture, QLabel*& Text)
{
  auto* panel = new TChoicePanel(Parent);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  panel->setLineWidth(2);
  panel->setAccessibleName(Caption);
  panel->setCursor(Qt::PointingHandCursor);
  // Qt then fills the panel with its palette's Window colour, the role ShowChoice changes to mark
  // the selected choice.
  panel->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(10);
  // Picture and Text are handed back through the references for the event filter and the
  // colouring; the panel stays their owner.
  Picture = new QLabel(panel);
  Picture->setFixedSize(32, 32);
  Picture->setScaledContents(true);
  Picture->setPixmap(WebImage(Image).pixmap(32, 32));
  Text = new QLabel(Caption, panel);
  Text->setFont(WebFont(16));
  row->addWidget(Picture);
  row->addWidget(Text, 1);
  return panel;
}

// Input that a dialog busy with a send swallows.
bool IsUserInput(QEvent::Type T)
{
  // Close, paint and timer events fall to the default, so windows still repaint during a send and
  // a close request reaches closeEvent.
  switch (T) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

TFeedbackForm::TFeedbackForm(const TAppIdentity& Identity, QWidget* Parent, TServiceTarget Target)
    : QDialog(Parent), FIdentity(Identity), FTarget(std::move(Target))
{
  // CustomizeWindowHint drops the default window decorations, so the title and the close button
  // have to be asked for by name.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFont(WebFont(11));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Panel3 = NewPanel(this, false);
  Panel3->setFixedHeight(46);
  auto* choices = new QHBoxLayout(Panel3);
  choices->setContentsMargins(4, 4, 4, 4);
  choices->setSpacing(4);
  auto* like = NewChoice(Panel3, "like", QStringLiteral("I like it!"), Image1, FCaption4);
  auto* dislike = NewChoice(Panel3, "dislike", QStringLiteral("I dislike it!"), Image2, FCaption5);
  connect(like, &TChoicePanel::Clicked, this, &TFeedbackForm::Image1Click);
  connect(dislike, &TChoicePanel::Clicked, this, &TFeedbackForm::Image2Click);
  // Both members are plain QFrame pointers but hold TChoicePanel objects; ShowChoice relies on
  // that when it casts them back.
  Panel4 = like;
  Panel5 = dislike;
  Panel5->setFixedWidth(256);
  // The first choice takes the width left over: at 525 pixels, less 8 for margins, 4 for spacing
  // and 256 for the second choice, it gets 257.
  choices->addWidget(Panel4, 1);
  choices->addWidget(Panel5);
  layout->addWidget(Panel3);

  auto label = [this](const QString& Text, const QFont& Font) {
    auto* l = new QLabel(Text, this);
    l->setFont(Font);
    l->setContentsMargins(8, 4, 8, 4);
    return l;
  };
  Label1 = label(QStringLiteral("We would really appreciate your feedback."), WebFont(16));
  Label2 = label(QStringLiteral("What did you like or dislike?"), WebFont(13, true));
  layout->addWidget(Label1);
  layout->addWidget(Label2);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setFont(WebFont(13));
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab moves on to the address instead of entering a tab character in the message.
  Memo1->setTabChangesFocus(true);
  Memo1->setAccessibleName(Label2->text());
  auto* memoBox = new QWidget(this);
  auto* memoLayout = new QVBoxLayout(memoBox);
  memoLayout->setContentsMargins(8, 0, 8, 4);
  memoLayout->addWidget(Memo1);
  // The only row with a stretch, so the message takes the height the other rows leave.
  layout->addWidget(memoBox, 1);

  Panel1 = NewPanel(this, false);
  Panel1->setFixedHeight(30);
  auto* mailRow = new QHBoxLayout(Panel1);
  mailRow->setContentsMargins(8, 2, 8, 2);
  Label3 = new QLabel(QStringLiteral("Include my e-mail:"), Panel1);
  Label3->setFont(WebFont(13));
  Edit1 = new QLineEdit(Panel1);
  Edit1->setFont(WebFont(13));
  Edit1->setMaxLength(EditMaxLength);
  Label3->setBuddy(Edit1);
  Edit1->setAccessibleName(Label3->text());
  mailRow->addWidget(Label3, 0, Qt::AlignVCenter);
  mailRow->addWidget(Edit1, 1);
  layout->addWidget(Panel1);

  Panel2 = NewPanel(this, false);
  Panel2->setFixedHeight(39);
  auto* buttonRow = new QHBoxLayout(Panel2);
  buttonRow->setContentsMargins(8, 3, 8, 3);
  BitBtn1 = new QPushButton(WebImage("send"), QStringLiteral("Send"), Panel2);
  BitBtn1->setFont(WebFont(16));
  BitBtn1->setFixedSize(172, 33);
  BitBtn1->setIconSize(QSize(22, 22));
  // Enter presses the button while it has the focus; elsewhere Enter is no
  // key of this dialog: it starts a new line in the message only.
  BitBtn1->setAutoDefault(true);
  BitBtn1->setDefault(false);
  buttonRow->addStretch(1);
  buttonRow->addWidget(BitBtn1);
  layout->addWidget(Panel2);

  // A release goes first to the widget under the pointer, which may be the picture or the caption,
  // so both are watched along with their panel.
  for (QWidget* w : std::initializer_list<QWidget*>{Panel4, Image1, FCaption4, Panel5, Image2, FCaption5})
    w->installEventFilter(this);
  connect(BitBtn1, &QPushButton::clicked, this, &TFeedbackForm::BitBtn1Click);
  // QPlainTextEdit has no length limit of its own, unlike the line edit above, so the limit is
  // applied after each change.
  connect(Memo1, &QPlainTextEdit::textChanged, this, &TFeedbackForm::LimitMemo);

  // FormCreate: the caption; centred on the screen.
  setWindowTitle(FIdentity.AppName + u' ' + QStringLiteral("feedback"));
  // Not resizable; smaller on a small screen, never below what the controls need.
  setFixedSize(FittedSize(this, QSize(ClientWidth, ClientHeight)));
  CentreOnScreen(this);
  ShowChoice();
}

TFeedbackForm::~TFeedbackForm()
{
  if (FSending) qApp->removeEventFilter(this);
}

// Redraws both choices from FChoice, so it must follow each change of that field. With None
// neither comparison holds and both panels stay raised.
void TFeedbackForm::ShowChoice()
{
  auto paint = [this](QFrame* Panel, QLabel* Caption, bool Selected) {
    QPalette p = Panel->palette();
    // The colours come from the dialog's palette, not the panel's, so a choice that loses its
    // selection gets the normal colours back.
    p.setColor(QPalette::Window, palette().color(Selected ? QPalette::Highlight : QPalette::Button));
    p.setColor(QPalette::WindowText, palette().color(Selected ? QPalette::HighlightedText : QPalette::WindowText));
    Panel->setPalette(p);
    Caption->setPalette(p);
    Panel->setFrameShadow(Selected ? QFrame::Sunken : QFrame::Raised);
    static_cast<TChoicePanel*>(Panel)->SetChecked(Selected);
  };
  paint(Panel4, FCaption4, FChoice == TFeedbackChoice::Like);
  paint(Panel5, FCaption5, FChoice == TFeedbackChoice::Dislike);
}

// Choosing the same option again changes nothing further, so it does not matter if one click
// arrives by both the signal and the event filter.
void TFeedbackForm::Image1Click()
{
  FChoice = TFeedbackChoice::Like;
  ShowChoice();
}

void TFeedbackForm::Image2Click()
{
  FChoice = TFeedbackChoice::Dislike;
  ShowChoice();
}

// The end of the text is what gets cut, wherever the insertion was: 300 characters pasted into the
// middle of 9,900 make 10,200, and the last 200 of the whole text go.
void TFeedbackForm::LimitMemo()
{
  const QString text = Memo1->toPlainText();
  if (text.size() <= MemoMaxLength) return;
  // Typing or pasting past the limit keeps the first characters only.
  QSignalBlocker block(Memo1);
  // setPlainText would emit textChanged and enter this slot again if signals were not blocked. It
  // also puts the cursor at the start, hence the move to the end below.
  Memo1->setPlainText(text.left(MemoMaxLength));
  QTextCursor c = Memo1->textCursor();
  c.movePosition(QTextCursor::End);
  Memo1->setTextCursor(c);
}

void TFeedbackForm::BitBtn1Click()
{
  // The event loop of a running send still dispatches events, so a second click must not start
  // another send.
  if (FSending) return;
  QString message = TrimBlanksAndControls(Memo1->toPlainText());
  // Done after the limit was applied to the memo, so the text sent can exceed MemoMaxLength by one
  // character per line break.
  message.replace(u'\n', QStringLiteral("\r\n"));
  const QString feedback = FeedbackText(FChoice, message);
  // Tests the message without the choice line, so a like or dislike alone is not sent.
  if (message.isEmpty()) {
    Memo1->setFocus();
    platform::Beep();
    return;
  }
  const QString address = TrimBlanksAndControls(Edit1->text());
  // An empty address is allowed; FeedbackFields then leaves the field out.
  if (!address.isEmpty() && !IsValidEmail(address)) {
    Edit1->setFocus();
    ShowMessageBox(mtError, QStringLiteral("Failure"), QStringLiteral("Invalid e-mail address!"), this);
    return;
  }

  const QStringList fields = FeedbackFields(FIdentity.AppTitle, FIdentity.AppVersion, feedback, address);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QString reply = SendOnWorker(fields);
  // Restored before the message boxes open, so they show the normal cursor.
  QApplication::restoreOverrideCursor();

  // A failed send gives an empty reply and lands in the else branch; the dialog stays open with
  // its text, ready for another try.
  if (IsFeedbackAccepted(reply)) {
    ShowMessageBox(mtInformation, QStringLiteral("Success"), QStringLiteral("Your feedback is received.\n\nThank you!"),
                   this);
    accept();
  } else {
    ShowMessageBox(mtError, QStringLiteral("Failure"),
                   QStringLiteral("Something went wrong. Your feedback could not be delivered.\n\n"
                                  "Please try again later."),
                   this);
  }
}

QString TFeedbackForm::SendOnWorker(const QStringList& Fields)
{
  // The request runs on a worker so that the windows keep repainting; the
  // dialog stays modal and swallows every input until it is done.
  QString reply;
  // The worker gets copies of the fields, target and time-out and never touches the dialog. Only
  // reply is shared, and it is read after wait() has returned.
  std::unique_ptr<QThread> worker(
      QThread::create([&reply, Fields, Target = FTarget, Timeout = SendTimeoutMs] {
        reply = SendFeedback(Fields, Target, Timeout);
      }));
  QEventLoop loop;
  // The signal comes from another thread, so the quit is queued to this one. A worker that
  // finishes before exec() is therefore not missed.
  connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  FSending = true;
  // On the application object the filter sees the events of every window in this thread, not just
  // those of the dialog.
  qApp->installEventFilter(this);
  worker->start();
  loop.exec();
  // finished is emitted shortly before the thread really ends, and a QThread must not be destroyed
  // while it runs.
  worker->wait();
  qApp->removeEventFilter(this);
  FSending = false;
  return reply;
}

// Serves two installations: the one on the choice widgets, which turns a left-button release into
// a choice, and the application-wide one during a send.
bool TFeedbackForm::eventFilter(QObject* Watched, QEvent* Event)
{
  if (FSending) {
    return IsUserInput(Event->type());
  }
  if (Event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
    if (Watched == Panel4 || Watched == Image1 || Watched == FCaption4) Image1Click();
    else if (Watched == Panel5 || Watched == Image2 || Watched == FCaption5) Image2Click();
  }
  return QDialog::eventFilter(Watched, Event);
}

void TFeedbackForm::closeEvent(QCloseEvent* Event)
{
  // A close request is no user input to the filter, so it has to be refused here.
  if (FSending) {
    Event->ignore();
    return;
  }
  QDialog::closeEvent(Event);
}

void TFeedbackForm::keyPressEvent(QKeyEvent* Event)
{
  // Escape in the message, the address or on Send closes the dialog; Enter
  // does nothing outside the message.
  if (Event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    // QDialog's own handler would press a default button on Enter; accepting the event here keeps
    // it from getting that far.
    Event->accept();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void TFeedbackForm::reject()
{
  // Escape ends up here too. The accept() after a successful send is not affected, as FSending is
  // cleared by then.
  if (FSending) return;
  QDialog::reject();
}
