// Each control that takes the keyboard focus shows it plainly, whatever the
// scale the test runs at (registered once as it is and once at
// QT_SCALE_FACTOR=2): the control's picture with the focus holds a frame of
// pixels in the highlight colour where the picture without it has none.

#include "about/about.h"
#include "ui/appcontext.h"
#include "appformaccess.h"
#include "ui/main.h"
#include "widgets/focusstyle.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

// How many pixels of Focused are in the highlight colour where Unfocused is of
// a clearly different colour.
int MarkPixels(const QImage& Unfocused, const QImage& Focused, const QColor& Highlight)
{
  const auto distance = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
  };
  const QImage before = Unfocused.convertToFormat(QImage::Format_RGB32);
  const QImage after = Focused.convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 0; x < after.width(); ++x) {
      const QRgb now = after.pixel(x, y);
      if (distance(now, Highlight.rgb()) <= 24 && distance(now, before.pixel(x, y)) >= 96) ++count;
    }
  }
  return count;
}

TAppIdentity MakeIdentity()
{
  TAppIdentity id;
  id.AppName = QStringLiteral("Dravinel");
  id.AppVersion = QStringLiteral("1.0");
  return id;
}

}  // namespace

class TestFocusMarks : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> FSettings;
  std::unique_ptr<TAppContext> FCtx;
  std::unique_ptr<TAppForm> FForm;
  std::unique_ptr<TAboutBox> FAbout;

  // Saves Image when the environment names a folder for the pictures.
  static void Shot(const QImage& Image, const QString& Name)
  {
    const QString dir = qEnvironmentVariable("DRAVINEL_TEST_SHOTS");
    if (dir.isEmpty()) return;
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
    Image.save(QDir(dir).filePath(Name + "-x" + scale + ".png"));
  }

private slots:
  void initTestCase()
  {
    InstallFocusStyle();
    FSettings = std::make_unique<QTemporaryDir>();
    qputenv("DRAVINEL_SETTINGS_DIR", FSettings->path().toUtf8());
  }

  void cleanup()
  {
    FAbout.reset();
    FForm.reset();
    FCtx.reset();
  }

  void focusedControlShowsMark_data()
  {
    QTest::addColumn<QString>("control");
    QTest::newRow("start button") << "Button1";
    QTest::newRow("export button") << "Button2";
    QTest::newRow("empty results list") << "ListView1";
    QTest::newRow("about box site link") << "Label5";
  }
  void focusedControlShowsMark()
  {
    QFETCH(QString, control);
    QWidget* window = nullptr;
    QWidget* target = nullptr;
    QWidget* elsewhere = nullptr;
    if (control == QLatin1String("Label5")) {
      FAbout = std::make_unique<TAboutBox>(MakeIdentity(), nullptr, 1);
      FAbout->Opener = nullptr;
      window = FAbout.get();
      target = FAbout->Label5;
      elsewhere = FAbout->BitBtn1;
    } else {
      FCtx = std::make_unique<TAppContext>();
      FForm = std::make_unique<TAppForm>(*FCtx);
      TAppFormControls& c = Ui(FForm.get());
      window = FForm.get();
      elsewhere = c.EditFile;
      target = control == QLatin1String("Button1")   ? static_cast<QWidget*>(c.Button1)
               : control == QLatin1String("Button2") ? static_cast<QWidget*>(c.Button2)
                                                     : static_cast<QWidget*>(c.ListView1);
      QCOMPARE(c.ListView1->model()->rowCount(), 0);
      // Export waits for results; the test lends it the focus all the same.
      c.Button2->setEnabled(true);
    }
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    elsewhere->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(elsewhere->hasFocus());
    const QImage unfocused = target->grab().toImage();
    target->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(target->hasFocus());
    const QImage focused = target->grab().toImage();
    Shot(unfocused, control + "-unfocused");
    Shot(focused, control + "-focused");

    QCOMPARE(focused.size(), unfocused.size());
    // A frame around the control is at least as long as its width and
    // height together; noise of a few pixels is far less.
    const int marked = MarkPixels(unfocused, focused, target->palette().color(QPalette::Highlight));
    QVERIFY2(marked >= focused.width() + focused.height(),
             qPrintable(QStringLiteral("%1 pixels of the focus mark").arg(marked)));
  }
};

QTEST_MAIN(TestFocusMarks)
#include "test_focusmarks.moc"
