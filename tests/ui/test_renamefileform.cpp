#include "support/clocaleformat.h"
#include "support/namebytes.h"
#include "ui/renamefileform.h"

#include "platform/fsname.h"
#include "support/removetree.h"
#include "ui/resultsmodel.h"

#include "modalanswer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::DecodeName;
using platform::EncodeName;

namespace {

void MakeFile(const QString& Path)
{
  const int fd = ::open(EncodeName(Path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  QVERIFY2(fd >= 0, qPrintable(Path));
  ::close(fd);
}

TMyRecord Record(const QString& FullName)
{
  TMyRecord r;
  r.FFullName = FullName;
  r.FName = FullName.mid(FullName.lastIndexOf(u'/') + 1);
  r.FExtension = QStringLiteral("EXE");
  r.FBits = QStringLiteral("EXE32");
  r.FDate = QStringLiteral("01/02/2024 10:00");
  r.FSize = 7;
  return r;
}

}  // namespace

class TestRenameFileForm : public QObject {
  Q_OBJECT

  QTemporaryDir FTmp;
  QString FDir;  // this test's folder, with its trailing "/"
  TFileRecords FStore;
  std::unique_ptr<TResultsModel> FModel;
  QPointer<TFormRenameFile> FormRenameFile;  // the newest rename dialog, as the window's context keeps it

  // Files Names in FDir, one record each, in this order.
  void Fill(const QStringList& Names)
  {
    std::vector<TMyRecord> batch;
    for (const QString& n : Names) {
      MakeFile(FDir + n);
      batch.push_back(Record(FDir + n));
    }
    FModel->AppendBatch(batch);
  }

  QStringList FullNames() const
  {
    QStringList out;
    for (const TMyRecord& r : FStore) out << r.FFullName;
    return out;
  }

  // Opens a dialog for FullName, types Text over the whole name and presses Key in the field.
  void RenameTo(const QString& FullName, const QString& Text, Qt::Key Key = Qt::Key_Return)
  {
    QPointer<TFormRenameFile> form = TFormRenameFile::Execute(FModel.get(), FullName, nullptr, FormRenameFile);
    form->Edit1->setText(Text);
    QTest::keyClick(form->Edit1, Key);
    QTRY_VERIFY(form.isNull());  // destroyed when it closes, whichever way
  }

private slots:
  void cleanupTestCase() { RemoveTree(EncodeName(FTmp.path())); }

  void init()
  {
    FDir = FTmp.path() + u'/' + QString::fromLatin1(QTest::currentTestFunction()) + u'-' +
           QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + u'/';
    QVERIFY(QDir().mkpath(FDir));
    FStore.clear();
    FModel = std::make_unique<TResultsModel>(FStore, CLocaleFormat);
  }
  void cleanup()
  {
    for (QWidget* w : QApplication::topLevelWidgets()) delete qobject_cast<TFormRenameFile*>(w);
    FModel.reset();
  }

  // The dialog shows the folder and the name, and selects the base name so
  // that typing replaces it and keeps the extension.
  void opening_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("selected");
    QTest::newRow("setup.exe") << "setup.exe" << "setup";
    QTest::newRow("archive.tar.gz") << "archive.tar.gz" << "archive.tar";
    QTest::newRow("README") << "README" << "README";
    QTest::newRow(".hidden") << ".hidden" << "";
    QTest::newRow("newline") << "two\nlines.dll" << "two\nlines";
  }
  void opening()
  {
    QFETCH(QString, name);
    QFETCH(QString, selected);
    QPointer<TFormRenameFile> form = TFormRenameFile::Execute(FModel.get(), FDir + name, nullptr, FormRenameFile);
    QVERIFY(form->isVisible());
    QVERIFY(!form->isModal());
    QCOMPARE(form->windowTitle(), QStringLiteral("Rename File"));
    QCOMPARE(form->size(), QSize(677, 90));
    QCOMPARE(form->Label1->text(), QStringLiteral("Directory:"));
    QCOMPARE(form->Label3->text(), QStringLiteral("Filename:"));
    QCOMPARE(form->Label2->text(), FDir);
    QCOMPARE(form->Label2->toolTip(), FDir);
    QCOMPARE(form->Edit1->text(), name);
    QCOMPARE(form->Edit1->selectedText(), selected);
    QCOMPARE(form->Edit1->cursorPosition(), int(selected.size()));
    QCOMPARE(form->OldDirectory, FDir);
    QCOMPARE(form->OldName, name);
    QCOMPARE(form->Button1->text(), QStringLiteral("OK"));
    QCOMPARE(form->Button2->text(), QStringLiteral("Cancel"));
    QCOMPARE(FormRenameFile.data(), form.data());
  }

  // A folder that looks like markup is shown as written, in the label and its tooltip.
  void markupInTheFolderIsText()
  {
    QPointer<TFormRenameFile> form = TFormRenameFile::Execute(FModel.get(), QStringLiteral("/t/<b>x</b>/a.exe"), nullptr, FormRenameFile);
    QCOMPARE(form->Label2->text(), QStringLiteral("/t/<b>x</b>/"));
    QCOMPARE(form->Label2->textFormat(), Qt::PlainText);
    QTextDocument tip;
    tip.setHtml(form->Label2->toolTip());
    QCOMPARE(tip.toPlainText(), QStringLiteral("/t/<b>x</b>/"));
  }

  // Only the path and the name change; the other texts stay, even the extension's.
  void renamesFileAndRecord_data()
  {
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QByteArray>("newName");
    QTest::newRow("new extension") << QByteArray("a.exe") << QByteArray("b.dll") << QByteArray("b.dll");
    QTest::newRow("into a subfolder") << QByteArray("a.exe") << QByteArray("sub/x.exe") << QByteArray("x.exe");
    QTest::newRow("from invalid utf-8") << QByteArray("bad\xff.exe") << QByteArray("good.exe") << QByteArray("good.exe");
    QTest::newRow("odd names") << QByteArray("-rf \"q\"\n*?[.exe") << QByteArray("-x '*'.exe") << QByteArray("-x '*'.exe");
  }
  void renamesFileAndRecord()
  {
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QByteArray, newName);
    QVERIFY(QDir().mkpath(FDir + "sub"));
    Fill({QStringLiteral("first.exe"), Q(from), QStringLiteral("last.exe")});

    RenameTo(FDir + Q(from), Q(to));
    QVERIFY(!Exists(FDir + Q(from)));
    QVERIFY(Exists(FDir + Q(to)));
    QCOMPARE(FullNames(), (QStringList{FDir + "first.exe", FDir + Q(to), FDir + "last.exe"}));
    const TMyRecord& r = FStore[1];
    QCOMPARE(r.FName, Q(newName));
    QCOMPARE(r.FExtension, QStringLiteral("EXE"));
    QCOMPARE(r.FBits, QStringLiteral("EXE32"));
    QCOMPARE(r.FDate, QStringLiteral("01/02/2024 10:00"));
    QCOMPARE(r.FSize, qint64(7));
    QCOMPARE(FModel->data(FModel->index(1, 0)).toString(), FDir + Q(to));
  }

  // A rename that fails changes nothing on disk or in the list, shows the
  // system's reason in an error box and keeps the dialog open with the typed
  // name, so that it can be corrected.
  void failuresShowTheReason_data()
  {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("vanish");
    QTest::addColumn<int>("reason");  // errno whose text the box shows; 0: any text
    QTest::newRow("existing name") << "taken.exe" << false << EEXIST;
    QTest::newRow("empty name") << "" << false << 0;
    QTest::newRow("missing subfolder") << "nosub/a.exe" << false << ENOENT;
    QTest::newRow("file vanished") << "b.exe" << true << ENOENT;
  }
  void failuresShowTheReason()
  {
    QFETCH(QString, typed);
    QFETCH(bool, vanish);
    QFETCH(int, reason);
    Fill({QStringLiteral("a.exe"), QStringLiteral("taken.exe")});
    if (vanish) QVERIFY(QFile::remove(FDir + "a.exe"));

    QPointer<TFormRenameFile> form = TFormRenameFile::Execute(FModel.get(), FDir + "a.exe", nullptr, FormRenameFile);
    form->Edit1->setText(typed);
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    TModalAnswer<QMessageBox> box([&](QMessageBox* b) {
      text = b->text();
      icon = b->icon();
      b->button(QMessageBox::Ok)->click();
    });
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QVERIFY(box.Seen);
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY(!text.isEmpty());
    if (reason) QCOMPARE(text, QString::fromLocal8Bit(std::strerror(reason)));
    QVERIFY(form && form->isVisible());
    QCOMPARE(form->Edit1->text(), typed);

    QCOMPARE(FullNames(), (QStringList{FDir + "a.exe", FDir + "taken.exe"}));
    QCOMPARE(FStore[0].FName, QStringLiteral("a.exe"));
    QCOMPARE(Exists(FDir + "a.exe"), !vanish);
    QVERIFY(Exists(FDir + "taken.exe"));
    if (!typed.isEmpty() && typed != "taken.exe") QVERIFY(!Exists(FDir + typed));
  }

  void cancelAndEscapeRenameNothing()
  {
    Fill({QStringLiteral("a.exe")});
    RenameTo(FDir + "a.exe", QStringLiteral("b.exe"), Qt::Key_Escape);
    QPointer<TFormRenameFile> form = TFormRenameFile::Execute(FModel.get(), FDir + "a.exe", nullptr, FormRenameFile);
    form->Edit1->setText(QStringLiteral("c.exe"));
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    QTRY_VERIFY(form.isNull());
    QVERIFY(Exists(FDir + "a.exe"));
    QCOMPARE(FullNames(), QStringList{FDir + "a.exe"});
  }

  // Two dialogs at once, the list sorted and a row removed in between: each
  // OK finds its own record by its old path wherever it stands now; a dialog
  // whose record left the list renames nothing.
  void dialogsFindTheirRecordsAgain()
  {
    Fill({QStringLiteral("a.exe"), QStringLiteral("b.exe"), QStringLiteral("c.exe")});
    QPointer<TFormRenameFile> forA = TFormRenameFile::Execute(FModel.get(), FDir + "a.exe", nullptr, FormRenameFile);
    QPointer<TFormRenameFile> forC = TFormRenameFile::Execute(FModel.get(), FDir + "c.exe", nullptr, FormRenameFile);
    QPointer<TFormRenameFile> forB = TFormRenameFile::Execute(FModel.get(), FDir + "b.exe", nullptr, FormRenameFile);
    QCOMPARE(FormRenameFile.data(), forB.data());

    FModel->SortBy(0, true);  // c, b, a
    QCOMPARE(FullNames(), (QStringList{FDir + "c.exe", FDir + "b.exe", FDir + "a.exe"}));
    QVERIFY(FModel->RemoveRecordsByFullName(FDir + "b.exe"));

    forA->Edit1->setText(QStringLiteral("a2.exe"));
    forC->Edit1->setText(QStringLiteral("c2.exe"));
    forB->Edit1->setText(QStringLiteral("b2.exe"));
    QTest::mouseClick(forC->Button1, Qt::LeftButton);
    QTest::mouseClick(forA->Button1, Qt::LeftButton);
    QTest::mouseClick(forB->Button1, Qt::LeftButton);
    QTRY_VERIFY(forA.isNull() && forB.isNull() && forC.isNull());

    QCOMPARE(FullNames(), (QStringList{FDir + "c2.exe", FDir + "a2.exe"}));
    QVERIFY(Exists(FDir + "a2.exe") && Exists(FDir + "c2.exe"));
    QVERIFY(Exists(FDir + "b.exe"));
    QVERIFY(!Exists(FDir + "b2.exe"));
  }

  // Two records of one path: the first renames the file, the second finds no file.
  void twoRecordsOfOnePath()
  {
    Fill({QStringLiteral("a.exe")});
    std::vector<TMyRecord> again{Record(FDir + "a.exe")};
    FModel->AppendBatch(again);
    RenameTo(FDir + "a.exe", QStringLiteral("b.exe"));
    QCOMPARE(FullNames(), (QStringList{FDir + "b.exe", FDir + "a.exe"}));
    QVERIFY(Exists(FDir + "b.exe"));
  }
};

QTEST_MAIN(TestRenameFileForm)
#include "test_renamefileform.moc"
