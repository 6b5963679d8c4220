// The window program answers --help and --version on the terminal and exits,
// without a display and without opening its window.

#include <QProcess>
#include <QTest>

class TestWindowOptions : public QObject {
  Q_OBJECT

private slots:
  void answersOnTheTerminal_data()
  {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("start");
    // The newline is part of the expected start, so a longer version string would not pass; the
    // help rows pin only the first line.
    QTest::newRow("--version") << "--version" << QByteArray("dravinel " DRAVINEL_VERSION "\n");
    QTest::newRow("-v") << "-v" << QByteArray("dravinel " DRAVINEL_VERSION "\n");
    QTest::newRow("--help") << "--help" << QByteArray("Usage: dravinel [OPTION]\n");
    QTest::newRow("-h") << "-h" << QByteArray("Usage: dravinel [OPTION]\n");
  }

  void answersOnTheTerminal()
  {
    QFETCH(QString, option);
    QFETCH(QByteArray, start);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, since an inherited value such as offscreen would let a window open
    // without a display.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(DRAVINEL_PATH), {option});
    // The time limit turns a program that stays in its event loop into a failure instead of a
    // hang.
    QVERIFY2(p.waitForFinished(60000), "the program did not exit");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QByteArray out = p.readAllStandardOutput();
    QVERIFY2(out.startsWith(start), out.constData());
    // Even a warning on standard error fails the test.
    QCOMPARE(p.readAllStandardError(), QByteArray());
  }
};

QTEST_GUILESS_MAIN(TestWindowOptions)
#include "test_window_options.moc"
