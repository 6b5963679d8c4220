/*
 * Puts file lists and text on the X clipboard and compares what the xclip program gets back for
 * named targets, so that the bytes checked are those another program would paste. The tests share
 * one clipboard, which keeps its content from test to test.
 */
#include "support/namebytes.h"
#include "platform/clipboard.h"

#include "platform/fsname.h"
#include "support/xserver.h"

#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using platform::DecodeName;

namespace {

// What another program reads from the clipboard. xclip asks us over the X
// server, so the event loop must run while it does.
QByteArray ReadClipboard(const QByteArray& Target)
{
  QProcess xclip;
  // Made before the start, so that the signal can't be missed. If xclip fails to start or hangs,
  // the wait ends after 20 seconds and the text returned matches no expected value.
  QSignalSpy done(&xclip, &QProcess::finished);
  xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", QString::fromLatin1(Target), "-o"});
  if (!done.wait(20000)) return "<no answer>";
  return xclip.readAllStandardOutput();
}

}  // namespace

class TestClipboard : public QObject {
  Q_OBJECT

private slots:
  void fileListAsFileManagersPasteIt()
  {
    platform::PutFileDropList({Q("/tmp/a.exe"), Q("/srv/my files/\"b\" #1.dll"), Q("/x/bad\xff\n.sys")});

    const QList<QByteArray> targets = ReadClipboard("TARGETS").split('\n');
    for (const char* t : {"text/uri-list", "x-special/gnome-copied-files", "application/x-kde-cutselection"})
      QVERIFY2(targets.contains(t), t);
    // Names are encoded from their raw bytes: 0xFF gives %FF and the newline %0A, so a name can't
    // break a line. Here each line ends in CRLF; the GNOME form starts with "copy" and has no
    // newline after the last name.
    QCOMPARE(ReadClipboard("text/uri-list"), QByteArray("file:///tmp/a.exe\r\n"
                                                        "file:///srv/my%20files/%22b%22%20%231.dll\r\n"
                                                        "file:///x/bad%FF%0A.sys\r\n"));
    QCOMPARE(ReadClipboard("x-special/gnome-copied-files"), QByteArray("copy\n"
                                                                       "file:///tmp/a.exe\n"
                                                                       "file:///srv/my%20files/%22b%22%20%231.dll\n"
                                                                       "file:///x/bad%FF%0A.sys"));
    QCOMPARE(ReadClipboard("application/x-kde-cutselection"), QByteArray("0"));
  }

  // One "\n" after every line (the last too); a byte that is not UTF-8 shows as U+FFFD.
  void textLines()
  {
    platform::PutTextLines({Q("/tmp/a.exe"), Q("/x/bad\xff.sys"), Q("/y/\xc3\xa9.dll")});
    const QByteArray expected("/tmp/a.exe\n/x/bad\xef\xbf\xbd.sys\n/y/\xc3\xa9.dll\n");
    QCOMPARE(ReadClipboard("UTF8_STRING"), expected);
    QCOMPARE(ReadClipboard("text/plain"), expected);
    // The text takes the place of a file list put earlier.
    QVERIFY(!ReadClipboard("TARGETS").split('\n').contains("text/uri-list"));
  }

  void nothingToPutLeavesTheClipboardAsItWas()
  {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Empty lists have to return before they take the clipboard over.
    platform::PutFileDropList({});
    platform::PutTextLines({});
    QCOMPARE(ReadClipboard("UTF8_STRING"), QByteArray("before"));
  }
};

DRAVINEL_TEST_MAIN_WITH_X(TestClipboard)
#include "test_clipboard.moc"
