// The form-post client against a local server: encoding, both transports,
// certificate checks, the fallback, time-outs; reply lines and tags; the
// identity values and the scrambler.

#include "platform/error.h"
#include "web/formpost.h"
#include "web/identity.h"
#include "web/scrambler.h"
#include "web/testserver.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <QTest>

// Checks the form client one layer at a time: the pure text helpers first, then single posts over
// both transports, then the secure attempt with its plain fallback, and the limits on time, size
// and cancelling. Tests talk to one local server whose listeners differ in certificate, transport
// or silence, and compare both the value returned and the requests recorded. init clears those
// records but not the reply, so a test that sets another reply has to put hello back. Rows that
// name a host need the server running, which initTestCase ensures before their data functions are
// called.
class TestWebClient : public QObject {
  Q_OBJECT

  TTestServer FServer;

  TPostOptions Trusting() const
  {
    TPostOptions o;
    o.CaFile = FServer.CaFile();
    return o;
  }

private slots:
  void initTestCase()
  {
    QVERIFY(FServer.Start());
    FServer.SetReply("hello");
  }
  void init() { FServer.TakeRequests(); }

  void encodeForm_data()
  {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("body");
    // Letters, digits and these four signs stay as they are; the signs in the last row turn into
    // percent codes.
    QTest::newRow("kept characters") << QStringList{"a=AZaz09*-._"} << QByteArray("a=AZaz09*-._");
    QTest::newRow("blank, ampersand, CR LF") << QStringList{"f=a b&c\r\nd"} << QByteArray("f=a+b%26c%0D%0Ad");
    // Encoding works on UTF-8 bytes: the two characters become two and three bytes, each with its
    // own percent code.
    QTest::newRow("UTF-8 bytes") << QStringList{QString::fromUtf8("n=\xC3\xA9\xE2\x82\xAC")}
                                 << QByteArray("n=%C3%A9%E2%82%AC");
    // Just the first equals sign parts name from value; a later one belongs to the value and is
    // encoded.
    QTest::newRow("split at the first =") << QStringList{"a=b=c"} << QByteArray("a=b%3Dc");
    QTest::newRow("name encoded too") << QStringList{"a b/=x"} << QByteArray("a+b%2F=x");
    QTest::newRow("order kept, empty value") << QStringList{"z=1", "a=", "z=2"} << QByteArray("z=1&a=&z=2");
    QTest::newRow("other signs") << QStringList{"v=~!'()+%<>"} << QByteArray("v=%7E%21%27%28%29%2B%25%3C%3E");
  }
  void encodeForm()
  {
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, body);
    QCOMPARE(EncodeForm(fields), body);
  }

  void replyLines_data()
  {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QString() << QStringList{};
    // CR LF is one break, not two, and a lone CR breaks as well.
    QTest::newRow("mixed breaks") << "a\r\nb\nc\rd" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("final break adds nothing") << "a\r\n" << QStringList{"a"};
    // The last break closes the empty line after b and adds no further one, so five lines come
    // out.
    QTest::newRow("empty lines kept") << "a\n\n\nb\r\n\r\n" << QStringList{"a", "", "", "b", ""};
  }
  void replyLines()
  {
    QFETCH(QString, reply);
    QFETCH(QStringList, lines);
    QCOMPARE(ReplyLines(reply), lines);
  }

  void extractTag_data()
  {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "<version>2.1</version>" << "version" << "2.1";
    // The tag asked for is lower-cased, the line is not, so upper-case marks in the reply do not
    // match.
    QTest::newRow("tag lower-cased") << "<version>2.1</version>" << "Version" << "2.1";
    QTest::newRow("upper-case marks") << "<VERSION>2.1</VERSION>" << "version" << "";
    // The marks have to be the very start and end of the line; nothing is trimmed.
    QTest::newRow("blank before") << " <url>x</url>" << "url" << "";
    QTest::newRow("blank after") << "<url>x</url> " << "url" << "";
    QTest::newRow("only marks") << "<url></url>" << "url" << "";
    QTest::newRow("angle brackets inside") << "<url>a<b>&amp;</url>" << "url" << "a<b>&amp;";
    QTest::newRow("other tag") << "<url>x</url>" << "result" << "";
    // An empty tag matches nothing, even where the line has empty marks.
    QTest::newRow("empty tag") << "<>x</>" << "" << "";
    QTest::newRow("marks overlap") << "<a>/a>" << "a" << "";
  }
  void extractTag()
  {
    QFETCH(QString, line);
    QFETCH(QString, tag);
    QFETCH(QString, value);
    QCOMPARE(ExtractTag(line, tag), value);
  }

  void scrambler_data()
  {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("address") << "https://www.dravinel.invalid/download/setup.exe?x=1&y=2";
    QTest::newRow("outside ASCII") << QString::fromUtf8("\xC3\xBC\xC3\xA7 \xE2\x82\xAC \xF0\x9F\x98\x80");
    QTest::newRow("repeated bytes") << QString(300, u'a');
  }
  void scrambler()
  {
    QFETCH(QString, text);
    const QString hex = ScrambleText(text);
    // Two digits for each UTF-8 byte, so the length is taken from the bytes and not from the
    // characters.
    QCOMPARE(hex.size(), text.toUtf8().size() * 2);
    QVERIFY(QRegularExpression("^[0-9A-F]*$").match(hex).hasMatch());
    QCOMPARE(UnscrambleText(hex), text);
    QCOMPARE(UnscrambleText(hex.toLower()), text);
    QCOMPARE(UnscrambleText(hex + u'7'), text);  // a final odd digit is ignored
    // The first four bytes must not show as plain hex. The empty text is left out because an empty
    // prefix is found in any string.
    if (text.size() > 4) QVERIFY(!hex.contains(QString::fromLatin1(text.toUtf8().left(4).toHex().toUpper())));
  }
  void unscrambleRejectsBadPairs()
  {
    const QString hex = ScrambleText("abc");
    // One bad pair empties the whole result, though the pairs around it are good.
    QCOMPARE(UnscrambleText(hex.left(2) + "G0" + hex.mid(2)), QString());
    // The blank shifts the pairs by one digit and is itself no digit, so a result here would mean
    // trimming.
    QCOMPARE(UnscrambleText(" " + hex), QString());
  }

  void localeTag_data()
  {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("tag");
    QTest::newRow("German, Germany") << QLocale(QLocale::German, QLocale::Germany) << "de-DE";
    QTest::newRow("Portuguese, Brazil") << QLocale(QLocale::Portuguese, QLocale::Brazil) << "pt-BR";
    // The C locale has no language or country to name, so it gets a fixed mark.
    QTest::newRow("C locale") << QLocale::c() << "xx";
  }
  void localeTag()
  {
    QFETCH(QLocale, locale);
    QFETCH(QString, tag);
    QCOMPARE(LocaleTagOf(locale), tag);
  }

  void machineId_data()
  {
    QTest::addColumn<QByteArray>("content");  // "-" for no file
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("throws");
    QTest::newRow("machine id") << QByteArray("0123456789abcdef0123456789abcdef\n")
                                << "8400a4af-dc43-4c54-a696-cc07bcc4e5ef" << false;
    QTest::newRow("upper-case digits") << QByteArray("0123456789ABCDEF0123456789ABCDEF")
                                       << "8400a4af-dc43-4c54-a696-cc07bcc4e5ef" << false;
    // An empty or missing file gives an empty id without an error; a file with other text throws.
    QTest::newRow("empty file") << QByteArray() << "" << false;
    QTest::newRow("missing file") << QByteArray("-") << "" << false;
    QTest::newRow("not an id") << QByteArray("uninitialized\n") << "" << true;
  }
  void machineId()
  {
    QFETCH(QByteArray, content);
    QFETCH(QString, id);
    QFETCH(bool, throws);
    QTemporaryDir dir;
    const QString path = dir.filePath("machine-id");
    if (content != "-") {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(content);
    }
    if (throws) {
      QVERIFY_THROWS_EXCEPTION(EError, MachineIdFrom(path));
    } else {
      QCOMPARE(MachineIdFrom(path), id);
    }
  }

  void osDescription_data()
  {
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<QString>("arch");
    QTest::addColumn<QString>("text");
    // The first two numbers of the kernel text form the version and the third the build; what
    // follows the dash is dropped, so 6.1.0-13-amd64 gives 6.1 and 0.
    QTest::newRow("x86_64") << "6.1.0-13-amd64" << "x86_64" << "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)";
    QTest::newRow("i386") << "5.10.197-1" << "i386" << "Debian GNU/Linux 12 (bookworm) (Version 5.10, Build 197, 32-bit Edition)";
    QTest::newRow("arm64, two parts") << "6.8" << "arm64" << "Debian GNU/Linux 12 (bookworm) (Version 6.8, Build 0, 64-bit Edition)";
  }
  void osDescription()
  {
    QFETCH(QString, kernel);
    QFETCH(QString, arch);
    QFETCH(QString, text);
    QCOMPARE(OsDescriptionOf("Debian GNU/Linux 12 (bookworm)", kernel, arch), text);
  }

  // Both transports send the encoded form with their own headers.
  void transportsSendTheForm_data()
  {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("contentType");
    QTest::newRow("secure") << "https" << true << "application/x-www-form-urlencoded; charset=UTF-8";
    QTest::newRow("plain") << "http" << false << "application/x-www-form-urlencoded";
  }
  void transportsSendTheForm()
  {
    QFETCH(QString, scheme);
    QFETCH(bool, tls);
    QFETCH(QString, contentType);
    const QString url = scheme + "://" + FServer.Host("dual") + "/php/check2.php";
    const QString longValue(3000, u'x');  // past the size where a client would ask to continue
    QCOMPARE(PostForm(url, {"cmd=check", "a=b c", "long=" + longValue}, 5000, Trusting()), QString("hello"));
    const QList<QJsonObject> got = FServer.TakeRequests();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0]["tls"].toBool(), tls);
    QCOMPARE(got[0]["method"].toString(), QString("POST"));
    QCOMPARE(got[0]["path"].toString(), QString("/200/php/check2.php"));
    QCOMPARE(got[0]["body"].toString(), "cmd=check&a=b+c&long=" + longValue);
    const QJsonObject h = got[0]["headers"].toObject();
    QCOMPARE(h["content-type"].toString(), contentType);
    QCOMPARE(h.contains("connection"), tls);
    if (tls) QCOMPARE(h["connection"].toString(), QString("close"));
    QVERIFY(!h.contains("expect"));
    QVERIFY(!h.contains("user-agent"));
  }

  void statusHandling_data()
  {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("fails");
    // Over the secure transport a 500 or a redirect hands back its body as the reply, while over
    // the plain one 404 and 500 are errors. PostWithFallback depends on this difference: a secure
    // error page ends the attempts.
    QTest::newRow("secure error page is a reply") << "https" << 500 << false;
    QTest::newRow("secure redirect not followed") << "https" << 302 << false;
    QTest::newRow("plain 500 fails") << "http" << 500 << true;
    QTest::newRow("plain 404 fails") << "http" << 404 << true;
    QTest::newRow("plain 204 succeeds") << "http" << 204 << false;
  }
  void statusHandling()
  {
    QFETCH(QString, scheme);
    QFETCH(int, status);
    QFETCH(bool, fails);
    FServer.SetReply(status == 204 ? "" : "error page");
    const QString url = scheme + "://" + FServer.Host("dual", status) + "/php/check2.php";
    try {
      const QString reply = PostForm(url, {"cmd=check"}, 5000, Trusting());
      QVERIFY(!fails);
      QCOMPARE(reply, status == 204 ? QString() : QString("error page"));
    } catch (const EError& e) {
      QVERIFY2(fails, qPrintable(e.Message()));
      QVERIFY(e.Message().contains(QString::number(status)));
    }
    FServer.SetReply("hello");
    // One request shows that the redirect was not followed and a failed post was not repeated.
    QCOMPARE(FServer.TakeRequests().size(), 1);
  }

  // A server whose certificate cannot be verified is a failed attempt, and
  // nothing reaches it.
  void unverifiableCertificate_data()
  {
    QTest::addColumn<QString>("listener");
    QTest::addColumn<bool>("trustTestCa");
    QTest::newRow("unknown authority") << "rogue" << true;
    QTest::newRow("other host name") << "wronghost" << true;
    // The same listener passes elsewhere; here it fails because its authority is not in the
    // system's store.
    QTest::newRow("system store only") << "dual" << false;
  }
  void unverifiableCertificate()
  {
    QFETCH(QString, listener);
    QFETCH(bool, trustTestCa);
    const QString url = "https://" + FServer.Host(listener) + "/php/check2.php";
    QVERIFY_THROWS_EXCEPTION(EError, PostForm(url, {"cmd=check"}, 5000, trustTestCa ? Trusting() : TPostOptions{}));
    // The certificate is checked during the handshake, before the form is sent, so the server has
    // nothing to record.
    QCOMPARE(FServer.TakeRequests().size(), 0);
  }

  void fallback_data()
  {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("secureFailed");
    QTest::addColumn<bool>("plainTried");
    QTest::addColumn<bool>("plainFailed");
    QTest::addColumn<QList<bool>>("tlsOfRequests");
    QTest::newRow("secure answers") << FServer.Host("dual") << "hello" << false << false << false << QList<bool>{true};
    QTest::newRow("secure error page, no plain")
        << FServer.Host("dual", 500) << "hello" << false << false << false << QList<bool>{true};
    // The server records no secure request, since the attempt ends before one is sent; the list
    // holds the plain one.
    QTest::newRow("secure refused, plain answers")
        << FServer.Host("plain") << "hello" << true << true << false << QList<bool>{false};
    QTest::newRow("untrusted secure, plain answers")
        << FServer.Host("rogue") << "hello" << true << true << false << QList<bool>{false};
    QTest::newRow("both fail") << FServer.Host("plain", 503) << "" << true << true << true << QList<bool>{false};
  }
  void fallback()
  {
    QFETCH(QString, host);
    QFETCH(QString, reply);
    QFETCH(bool, secureFailed);
    QFETCH(bool, plainTried);
    QFETCH(bool, plainFailed);
    QFETCH(QList<bool>, tlsOfRequests);
    const TFallbackResult r = PostWithFallback(host + "/php/feedback.php", {"cmd=feedback"}, 5000, Trusting());
    QCOMPARE(r.Reply, reply);
    QCOMPARE(r.SecureFailed, secureFailed);
    // The error text is filled exactly when the secure attempt failed, also when the plain one
    // then answered.
    QCOMPARE(r.SecureError.isEmpty(), !secureFailed);
    QCOMPARE(r.PlainTried, plainTried);
    QCOMPARE(r.PlainFailed, plainFailed);
    QList<bool> tls;
    for (const QJsonObject& o : FServer.TakeRequests()) tls << o["tls"].toBool();
    QCOMPARE(tls, tlsOfRequests);
  }

  // A server that accepts and never answers: each attempt ends after the time-out.
  void silentServerTimesOut()
  {
    QElapsedTimer clock;
    clock.start();
    QVERIFY_THROWS_EXCEPTION(EError, PostForm("https://" + FServer.Host("silent") + "/php/check2.php", {"cmd=check"}, 300, Trusting()));
    // The lower bound shows that the failure came from waiting and not from a refused connection;
    // 50 of the 300 ms are left for timer error.
    QVERIFY(clock.elapsed() >= 250);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));

    clock.restart();
    const TFallbackResult r = PostWithFallback(FServer.Host("silent") + "/php/check2.php", {"cmd=check"}, 300, Trusting());
    QVERIFY(r.SecureFailed && r.PlainFailed);
    QVERIFY(r.PlainError.contains("timed out"));
    // Each attempt has its own time-out: 300 ms twice makes 600, again less 50.
    QVERIFY(clock.elapsed() >= 550);
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
  }

  // A reply past 64 KiB is refused however it comes, with the size named
  // (not after its time-outs); a drip that never ends stops after two time-outs.
  void unboundedReplies_data()
  {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("message");
    for (const char* scheme : {"https", "http"}) {
      const QString prefix = QString::fromLatin1(scheme) + "://" + FServer.Host("dual");
      // The long time-out keeps the clock out of it: the size limit has to end these posts, which
      // the message proves.
      QTest::addRow("%s, endless body", scheme) << prefix + "/endless/php/check2.php" << 20000 << "larger than";
      QTest::addRow("%s, 100 GB declared", scheme) << prefix + "/huge/php/check2.php" << 20000 << "larger than";
      // Bytes keep arriving, so a limit on silence alone would not end this one; the time for the
      // whole reply has to run out.
      QTest::addRow("%s, slow drip", scheme) << prefix + "/drip/php/check2.php" << 300 << "timed out";
    }
  }
  void unboundedReplies()
  {
    QFETCH(QString, url);
    QFETCH(int, timeoutMs);
    QFETCH(QString, message);
    QElapsedTimer clock;
    clock.start();
    try {
      PostForm(url, {"cmd=check"}, timeoutMs, Trusting());
      QFAIL("the reply was taken");
    } catch (const EError& e) {
      QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
    }
    // Two time-outs and three seconds of slack: for the drip 2 * 300 + 3000 = 3600 ms.
    QVERIFY2(clock.elapsed() < 2 * timeoutMs + 3000, qPrintable(QString::number(clock.elapsed())));
    FServer.TakeRequests();
  }

  void replyAtTheLimit_data()
  {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("size");
    // 64 * 1024 = 65536 bytes is the largest reply taken; one more is refused.
    QTest::newRow("secure, 64 KiB") << "https" << 65536;
    QTest::newRow("secure, one byte more") << "https" << 65537;
    QTest::newRow("plain, 64 KiB") << "http" << 65536;
    QTest::newRow("plain, one byte more") << "http" << 65537;
  }
  void replyAtTheLimit()
  {
    QFETCH(QString, scheme);
    QFETCH(int, size);
    FServer.SetReply(QByteArray(size, 'r'));
    const QString url = scheme + "://" + FServer.Host("dual") + "/php/check2.php";
    try {
      QCOMPARE(PostForm(url, {"cmd=check"}, 5000, Trusting()), QString(size, u'r'));
      QVERIFY(size <= 65536);
    } catch (const EError& e) {
      QVERIFY2(size > 65536, qPrintable(e.Message()));
      QVERIFY2(e.Message().contains("larger than"), qPrintable(e.Message()));
    }
    FServer.SetReply("hello");
    FServer.TakeRequests();
  }

  // The reader of received bytes: "H" header lines and "B" body pieces in
  // the order they arrive, the text it gives, or "!" when it refused them.
  void replyReader_data()
  {
    QTest::addColumn<QByteArrayList>("events");
    QTest::addColumn<QString>("text");
    // FC and DF are single Latin-1 bytes that come in separate pieces and must be decoded by the
    // named charset, quotes removed. As UTF-8 they would be invalid.
    QTest::newRow("charset named")
        << QByteArrayList{"HHTTP/1.1 200 OK\r\n", "HContent-Type: text/plain; charset=\"ISO-8859-1\"\r\n", "H\r\n",
                          "BGr\xFC", "B\xDF"}
        << QString::fromUtf8("Gr\xC3\xBC\xC3\x9F");
    QTest::newRow("no charset: UTF-8")
        << QByteArrayList{"HHTTP/1.1 200 OK\r\n", "Hcontent-type: text/plain\r\n", "B\xC3\xBC", "H\r\n"}
        << QString::fromUtf8("\xC3\xBC");
    // A new status line starts over: the x and the charset of the interim response go. With the
    // old charset kept, the two bytes would read as two characters instead of one.
    QTest::newRow("interim response leaves nothing")
        << QByteArrayList{"HHTTP/1.1 100 Continue\r\n", "HContent-Type: text/plain; charset=\"ISO-8859-1\"\r\n",
                          "Bx", "HHTTP/1.1 200 OK\r\n", "B\xC3\xBC"}
        << QString::fromUtf8("\xC3\xBC");
    // 65535 + 1 is exactly the limit and passes.
    QTest::newRow("body at the limit") << QByteArrayList{"B" + QByteArray(65535, 'a'), "Bb"}
                                       << QString(65535, u'a') + u'b';
    // 65535 + 2 goes over. The piece d would still fit in the one byte left, but after a refusal
    // nothing more is taken.
    QTest::newRow("body past the limit") << QByteArrayList{"B" + QByteArray(65535, 'a'), "Bbc", "Bd"} << "!";
    // Header lines are limited as well, so they cannot grow without end before a body arrives.
    QTest::newRow("header lines past the limit")
        << QByteArrayList{"HHTTP/1.1 200 OK\r\n", "HX: " + QByteArray(65536, 'a') + "\r\n", "Bd"} << "!";
  }
  void replyReader()
  {
    QFETCH(QByteArrayList, events);
    QFETCH(QString, text);
    TReplyReader reader;
    bool refused = false;
    for (const QByteArray& e : events) {
      // The first byte is the row's own mark and is cut off before the reader sees the data.
      const QByteArrayView data = QByteArrayView(e).sliced(1);
      const bool taken = e.startsWith('H') ? reader.AddHeader(data) : reader.AddBody(data);
      QVERIFY(!(refused && taken));  // nothing is taken after a refusal
      refused = refused || !taken;
    }
    QCOMPARE(reader.Overflowed(), refused);
    QCOMPARE(refused ? QStringLiteral("!") : reader.Text(), text);
  }

  // Hosts under the reserved "invalid" domain fail at once, unresolved.
  void reservedDomainFailsAtOnce()
  {
    QElapsedTimer clock;
    clock.start();
    // The long time-out and the one second below show that no lookup was waited for. Upper case
    // and the final dot must not hide the reserved name, and the error gives it in lower case
    // without the dot.
    const TFallbackResult r = PostWithFallback("www.dravinel.INVALID./php/check2.php", {"cmd=check"}, 20000);
    QVERIFY(r.SecureFailed && r.PlainFailed);
    QCOMPARE(r.PlainError, QString("Could not resolve host: www.dravinel.invalid"));
    QVERIFY(clock.elapsed() < 1000);
  }

  // Cancelling from another thread ends a long wait at once, and later
  // requests with the same token fail at once.
  void cancelEndsTheWait()
  {
    TPostOptions options = Trusting();
    options.Cancel = std::make_shared<TCancelToken>();
    QElapsedTimer clock;
    clock.start();
    // The thread takes its own copy of the shared token, so the token lives as long as either side
    // uses it.
    std::unique_ptr<QThread> canceller(QThread::create([token = options.Cancel] {
      QThread::msleep(200);
      token->Cancel();
    }));
    canceller->start();
    // Without the cancel two attempts would wait up to 40 seconds. The token stays cancelled, so
    // the plain attempt fails as well instead of starting a wait of its own.
    const TFallbackResult r = PostWithFallback(FServer.Host("silent") + "/php/check2.php", {"cmd=check"}, 20000, options);
    // A QThread must have finished before it is destroyed.
    canceller->wait();
    QVERIFY(r.SecureFailed && r.PlainFailed);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // The dual listener would answer, so the failure can come from the token alone.
    QVERIFY_THROWS_EXCEPTION(EError, PostForm("http://" + FServer.Host("dual") + "/php/x", {}, 5000, options));
    QCOMPARE(FServer.TakeRequests().size(), 0);
  }
};

QTEST_GUILESS_MAIN(TestWebClient)
#include "test_webclient.moc"
