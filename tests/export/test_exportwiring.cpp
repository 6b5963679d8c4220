// The main window's "Export to File..." command opens a new export dialog
// each time, without blocking the window.

#include "ui/appcontext.h"
#include "export/exportform.h"
#include "common/filerecords.h"
#include "ui/appformaccess.h"
#include "ui/mainlayout.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTest>

class TestExportWiring : public QObject {
  Q_OBJECT
private slots:
  void menuCommandOpensIndependentDialogs()
  {
    QTemporaryDir programDir, configDir;
    // Both variables are set before the context is built, so that whatever it looks up through
    // them lands in fresh temporary folders.
    qputenv("DRAVINEL_SETTINGS_DIR", programDir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8());
    TAppContext ctx;
    TAppForm form(ctx);
    form.show();
    Ui(&form).ExporttoFile1->trigger();
    Ui(&form).ExporttoFile1->trigger();
    const QList<TFormExport*> dialogs = form.findChildren<TFormExport*>();
    // Two triggers must give two dialogs; reusing the first one would leave the count at 1.
    QCOMPARE(dialogs.size(), 2);
    for (TFormExport* d : dialogs) {
      QVERIFY(d->isVisible());
      QVERIFY(!d->isModal());
      QVERIFY(d->CheckBox1->isChecked());
    }
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    dialogs.first()->close();
    // A closed dialog is deleted through the event loop, so the count is polled until it drops;
    // the other dialog must survive.
    QTRY_COMPARE(form.findChildren<TFormExport*>().size(), 1);
  }
};

QTEST_MAIN(TestExportWiring)
#include "test_exportwiring.moc"
