// The window's trust file for signatures: chosen from the Settings menu,
// stored under its own key only once chosen, read back at the next start;
// the Signature column says "trusted" only with it.

#include "ui/appcontext.h"
#include "appformaccess.h"
#include "modalanswer.h"
#include "support/signfixture.h"
#include "ui/listcolumns.h"
#include "ui/main.h"
#include "ui/resultsmodel.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString DefaultMask = "*.exe;*.dll;*.sys;*.ocx;*.cpl;*.scr;*.drv;*.efi;*.acm;*.ax";

QByteArray ReadAll(const QString& Path)
{
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Saves Image when the environment names a folder for the pictures.
void Shot(const QImage& Image, const QString& Name)
{
  const QString dir = qEnvironmentVariable("DRAVINEL_TEST_SHOTS");
  if (dir.isEmpty()) return;
  const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
  Image.save(QDir(dir).filePath(Name + "-x" + scale + ".png"));
}

}  // namespace

class TestTrustSetting : public QObject {
  Q_OBJECT

  QTemporaryDir FFixtures;
  QString FSkip;  // why the signed fixtures could not be made
  std::unique_ptr<QTemporaryDir> FSettings, FConfig;
  std::unique_ptr<TAppContext> FCtx;
  std::unique_ptr<TAppForm> FForm;

  QString SettingsPath() const { return FSettings->filePath("settings.ini"); }
  QString Fixture(const QString& Name) const { return FFixtures.filePath(Name); }
  QString Tree() const { return FFixtures.filePath("tree"); }

  // A new window, as at a start of the program, its signature columns shown.
  TAppForm* Start()
  {
    FForm.reset();
    FCtx = std::make_unique<TAppContext>();
    FForm = std::make_unique<TAppForm>(*FCtx);
    FForm->resize(1000, 400);
    FForm->show();
    if (!QTest::qWaitForWindowExposed(FForm.get())) return nullptr;
    return FForm.get();
  }

  static void ShowSignatureColumns(TAppForm* Form)
  {
    for (QAction* a : Ui(Form).ListColumns->Actions())
      if ((a->text() == u"Signature" || a->text() == u"Signer") && !a->isChecked()) a->trigger();
  }

  // The texts of one signature column (0: Signature, 1: Signer), by file name.
  static QHash<QString, QString> Texts(TAppForm* Form, int Column = 0)
  {
    const TResultsModel* model = Ui(Form).ListModel;
    QHash<QString, QString> texts;
    for (int r = 0; r < model->rowCount(); ++r)
      texts.insert(QFileInfo(model->data(model->index(r, 0)).toString()).fileName(),
                   model->data(model->index(r, TResultsModel::FirstSignatureColumn + Column)).toString());
    return texts;
  }

  // Scans Root; the Signature texts once the worker has filled every row.
  static QHash<QString, QString> ScanSignatures(TAppForm* Form, const QString& Root)
  {
    Ctx(Form).SelectedDir = Root;
    Form->AddMyFolder(Root);
    QSignalSpy ended(Form, &TAppForm::ScanEnded);
    Form->Button1Click();
    if (!ended.wait(30000)) return {};
    if (!QTest::qWaitFor([Form] { return !Texts(Form).values().contains(QString()); }, 30000)) return {};
    return Texts(Form);
  }

  // Chooses Path in the trust file dialog of the Settings menu.
  static bool ChooseTrustFile(TAppForm* Form, const QString& Path, const QString& ShotName = QString())
  {
    TModalAnswer<QFileDialog> pick([&](QFileDialog* Dialog) {
      Dialog->selectFile(Path);
      if (!ShotName.isEmpty()) Shot(Dialog->grab().toImage(), ShotName);
      static_cast<QDialog*>(Dialog)->accept();
    });
    Ui(Form).TrustFile1->trigger();
    return pick.Seen;
  }

private slots:
  void initTestCase()
  {
    LeaveNetwork();
    FSkip = MakeSignatureFixtures(FFixtures.path(), QStringLiteral(SIGN_FIXTURES_SCRIPT));
    if (!FSkip.isEmpty()) return;
    QVERIFY(QDir().mkpath(Tree()));
    for (const char* name : {"sha256.dll:signed.dll", "stranger.dll:stranger.dll", "unsigned.dll:unsigned.dll"}) {
      const QStringList from = QString::fromLatin1(name).split(u':');
      QVERIFY(QFile::copy(Fixture(from[0]), Tree() + u'/' + from[1]));
    }
    QVERIFY(PutFileBytes(Fixture("not-certificates.pem"), "not a certificate\n"));
  }

  void init()
  {
    if (!FSkip.isEmpty()) QSKIP(qPrintable(FSkip));
    FSettings = std::make_unique<QTemporaryDir>();
    FConfig = std::make_unique<QTemporaryDir>();
    qputenv("DRAVINEL_SETTINGS_DIR", FSettings->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", FConfig->path().toUtf8());
  }

  void cleanup()
  {
    FForm.reset();
    FCtx.reset();
  }

  // Nothing stored at a first start, no "trusted" without anchors; the file
  // chosen is stored, judges the rows at once and is read back at the next start.
  void chosenStoredAndReadBack()
  {
    TAppForm* form = Start();
    QVERIFY(form);
    const QByteArray first = ReadAll(SettingsPath());
    QVERIFY2(!first.contains("SignatureTrustFile"), first.constData());
    ShowSignatureColumns(form);
    const QHash<QString, QString> untrusted = ScanSignatures(form, Tree());
    QCOMPARE(untrusted.value("signed.dll"), "signed");
    QCOMPARE(untrusted.value("stranger.dll"), "signed");
    QCOMPARE(untrusted.value("unsigned.dll"), "unsigned");
    QVERIFY(!ReadAll(SettingsPath()).contains("SignatureTrustFile"));

    QVERIFY(ChooseTrustFile(form, Fixture("ca.pem"), "trust-file-dialog"));
    const QByteArray stored = ReadAll(SettingsPath());
    QVERIFY2(stored.contains("\r\nSignatureTrustFile=" + QFile::encodeName(Fixture("ca.pem")) + "\r\n"), stored.constData());
    QTRY_COMPARE_WITH_TIMEOUT(Texts(form).value("signed.dll"), "trusted", 30000);
    QTRY_COMPARE_WITH_TIMEOUT(Texts(form).value("stranger.dll"), "untrusted", 30000);
    Shot(form->grab().toImage(), "signature-columns");
    QMenu* settings = Ui(form).Settings1;
    QMenuBar* bar = Ui(form).MainMenu1;
    settings->popup(bar->mapToGlobal(bar->actionGeometry(settings->menuAction()).bottomLeft()));
    QVERIFY(QTest::qWaitForWindowExposed(settings));
    Shot(settings->grab().toImage(), "settings-menu");
    settings->hide();

    // The next start reads it back and writes nothing new.
    form = Start();
    QVERIFY(form);
    const QHash<QString, QString> again = ScanSignatures(form, Tree());
    QCOMPARE(again.value("signed.dll"), "trusted");
    QCOMPARE(again.value("stranger.dll"), "untrusted");
    QCOMPARE(Texts(form, 1).value("signed.dll"), "Test Code Signer");
    QCOMPARE(ReadAll(SettingsPath()), stored);
  }

  // A file without certificates is refused with the reason; the anchors and
  // the stored name stay. A stored file that is gone trusts nothing and says so.
  void refusedAndMissingFiles()
  {
    TAppForm* form = Start();
    QVERIFY(form);
    ShowSignatureColumns(form);
    QVERIFY(ChooseTrustFile(form, Fixture("ca.pem")));
    const QByteArray stored = ReadAll(SettingsPath());
    QString error;
    TModalAnswer<QMessageBox> box([&](QMessageBox* Box) {
      error = Box->text();
      Box->close();
    });
    QVERIFY(ChooseTrustFile(form, Fixture("not-certificates.pem")));
    QTRY_VERIFY(box.Seen);
    QVERIFY2(error.contains(Fixture("not-certificates.pem")), qPrintable(error));
    QCOMPARE(ReadAll(SettingsPath()), stored);
    QCOMPARE(ScanSignatures(form, Tree()).value("signed.dll"), "trusted");

    QVERIFY(QFile::copy(Fixture("ca.pem"), Fixture("gone.pem")));
    QVERIFY(ChooseTrustFile(form, Fixture("gone.pem")));
    QVERIFY(QFile::remove(Fixture("gone.pem")));
    form = Start();
    QVERIFY(form);
    QVERIFY2(form->StatusText(1).contains(Fixture("gone.pem")), qPrintable(form->StatusText(1)));
    const QHash<QString, QString> texts = ScanSignatures(form, Tree());
    QCOMPARE(texts.value("signed.dll"), "signed");
    QVERIFY(!texts.values().contains("trusted"));
  }
};

QTEST_MAIN(TestTrustSetting)
#include "test_trustsetting.moc"
