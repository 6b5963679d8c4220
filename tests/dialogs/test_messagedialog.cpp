/*
 * Checks what MessageDialog returns and shows by driving the QMessageBox it opens. Each test first
 * creates a TModalAnswer with a callback for the box and then calls MessageDialog, so the answer
 * object has to exist before the call. The callback presses a key, clicks, closes the box or
 * copies its texts into locals of the test, which are compared after the call. Seen is checked
 * first, so that a box that was not met is not taken for a wrong answer.
 */
#include "ui/modalanswer.h"
#include "dialogs/messagedialog.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>

Q_DECLARE_METATYPE(TMsgDlgButtons)
Q_DECLARE_METATYPE(TMsgDlgBtn)

namespace {

// The box's push buttons from left to right.
QList<QPushButton*> ButtonsLeftToRight(QMessageBox* box)
{
  QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
  // The child list does not promise screen order, and a button's own x() is relative to its parent
  // widget; mapping to the box gives positions that can be compared.
  std::sort(buttons.begin(), buttons.end(), [box](QPushButton* a, QPushButton* b) {
    return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
  });
  return buttons;
}

}  // namespace

class TestMessageDialog : public QObject {
  Q_OBJECT

private slots:
  void answers_data()
  {
    QTest::addColumn<TMsgDlgButtons>("buttons");
    QTest::addColumn<QString>("action");
    QTest::addColumn<TMsgDlgBtn>("expected");

    const TMsgDlgButtons ok{mbOK}, yesNo{mbYes, mbNo}, retryCancel{mbRetry, mbCancel};
    QTest::newRow("OK, Enter") << ok << "enter" << mbOK;
    QTest::newRow("OK, Escape") << ok << "escape" << mbOK;
    // The close box counts as mbCancel even where no Cancel button is offered, whereas Escape on
    // the same box gives mbOK.
    QTest::newRow("OK, close box") << ok << "close" << mbCancel;
    QTest::newRow("Yes/No, Enter") << yesNo << "enter" << mbYes;
    QTest::newRow("Yes/No, Escape") << yesNo << "escape" << mbNo;
    QTest::newRow("Yes/No, close box") << yesNo << "close" << mbCancel;
    QTest::newRow("Yes/No, click No") << yesNo << "click1" << mbNo;
    QTest::newRow("Retry/Cancel, Enter") << retryCancel << "enter" << mbRetry;
    QTest::newRow("Retry/Cancel, Escape") << retryCancel << "escape" << mbCancel;
  }

  void answers()
  {
    QFETCH(TMsgDlgButtons, buttons);
    QFETCH(QString, action);
    QFETCH(TMsgDlgBtn, expected);

    // Any other action is "click" plus an index: "click1" loses its first five characters, and 1
    // picks the second button from the left, No for yesNo.
    TModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
      if (action == "enter")
        QTest::keyClick(box, Qt::Key_Return);
      else if (action == "escape")
        QTest::keyClick(box, Qt::Key_Escape);
      else if (action == "close")
        box->close();
      else
        ButtonsLeftToRight(box).at(action.mid(5).toInt())->click();
    });
    const TMsgDlgBtn result = MessageDialog("Message", mtConfirmation, buttons, {}, "Caption");
    QVERIFY(answer.Seen);
    QCOMPARE(result, expected);
  }

  void layoutCaptionsIconAndTitle_data()
  {
    QTest::addColumn<TMsgDlgButtons>("buttons");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("shown");

    // The buttons are given as No, Yes but shown as Yes, No.
    QTest::newRow("confirmation captions") << TMsgDlgButtons{mbNo, mbYes} << QStringList{"Yes", "No"}
                                           << QStringList{"Yes", "No"};
    // Captions go by position on the screen: "Ja" lands on the leftmost button, Yes, and the other
    // two keep their default texts.
    QTest::newRow("fewer captions than buttons")
        << TMsgDlgButtons{mbCancel, mbNo, mbYes} << QStringList{"Ja"} << QStringList{"Ja", "&No", "Cancel"};
    QTest::newRow("surplus captions ignored") << TMsgDlgButtons{mbOK} << QStringList{"Fine", "Extra"}
                                              << QStringList{"Fine"};
  }

  void layoutCaptionsIconAndTitle()
  {
    QFETCH(TMsgDlgButtons, buttons);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, shown);

    QStringList texts;
    QString title, body;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    TModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
      for (QPushButton* b : ButtonsLeftToRight(box)) texts << b->text();
      title = box->windowTitle();
      body = box->text();
      icon = box->icon();
      box->close();
    });
    MessageDialog("Directory not found!\n\n/some/folder", mtWarning, buttons, captions, "Warning");
    QVERIFY(answer.Seen);
    QCOMPARE(texts, shown);
    QCOMPARE(title, QString("Warning"));
    QCOMPARE(body, QString("Directory not found!\n\n/some/folder"));
    QCOMPARE(icon, QMessageBox::Warning);
  }
};

QTEST_MAIN(TestMessageDialog)
#include "test_messagedialog.moc"
