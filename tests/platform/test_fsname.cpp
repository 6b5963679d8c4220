/*
 * Pins down the mapping between the bytes of a file name and a QString. Valid UTF-8 decodes to the
 * usual text, and a byte B that is not part of it becomes the lone low surrogate 0xDC00 + B, which
 * encoding turns back into B. One table is checked in both directions, another holds texts that
 * are only encoded, loops cover the short sequences, and the last test takes such a name through
 * the file system.
 */
#include "platform/fsname.h"

#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string_view>

using platform::DecodeName;
using platform::EncodeName;

namespace {

// Builds the text unit by unit, so that lone surrogates, which valid UTF-8 cannot express, get in
// unchanged.
QString U(std::initializer_list<char16_t> units)
{
  QString s;
  for (char16_t u : units) s.append(QChar(u));
  return s;
}

// Passes the size along, so a zero byte does not end the name. The view owns nothing: b must
// outlive its use.
std::string_view View(const QByteArray& b)
{
  return std::string_view(b.constData(), size_t(b.size()));
}

}  // namespace

class TestFsName : public QObject {
  Q_OBJECT

private slots:
  void roundTrip_data();
  void roundTrip();
  void foreignText_data();
  void foreignText();
  void everyShortSequence();
  void realFileWithInvalidName();
};

void TestFsName::roundTrip_data()
{
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");

  QTest::newRow("empty") << QByteArray() << QString();
  QTest::newRow("ASCII path") << QByteArray("/usr/lib/a b.exe") << "/usr/lib/a b.exe";
  QTest::newRow("2-byte") << QByteArray("caf\xC3\xA9") << QString::fromUtf8("caf\u00E9");
  QTest::newRow("3-byte") << QByteArray("\xE2\x82\xAC") << U({0x20AC});
  // U+1F600 less 0x10000 is 0xF600: the upper ten bits 0x3D give 0xD83D, the lower ten 0x200 give
  // 0xDE00.
  QTest::newRow("4-byte") << QByteArray("\xF0\x9F\x98\x80") << U({0xD83D, 0xDE00});
  // The low half of this pair lies in the range that stands for raw bytes.
  QTest::newRow("4-byte, low half DC80") << QByteArray("\xF0\x90\x82\x80") << U({0xD800, 0xDC80});
  QTest::newRow("U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF") << U({0xDBFF, 0xDFFF});
  QTest::newRow("Latin-1 byte") << QByteArray("caf\xE9") << (QStringLiteral("caf") + U({0xDCE9}));
  QTest::newRow("lone continuation") << QByteArray("\x80") << U({0xDC80});
  QTest::newRow("FE FF") << QByteArray("\xFE\xFF") << U({0xDCFE, 0xDCFF});
  QTest::newRow("C1 lead") << QByteArray("\xC1\xBF") << U({0xDCC1, 0xDCBF});
  // Read loosely this would be a '/'; as two escaped bytes it adds no separator to the text.
  QTest::newRow("overlong 2-byte /") << QByteArray("\xC0\xAF") << U({0xDCC0, 0xDCAF});
  QTest::newRow("overlong 3-byte") << QByteArray("\xE0\x80\xAF") << U({0xDCE0, 0xDC80, 0xDCAF});
  QTest::newRow("overlong 4-byte") << QByteArray("\xF0\x80\x80\xAF") << U({0xDCF0, 0xDC80, 0xDC80, 0xDCAF});
  QTest::newRow("encoded high surrogate") << QByteArray("\xED\xA0\x80") << U({0xDCED, 0xDCA0, 0xDC80});
  // Taken as a character this would be U+DC80, the text of the raw byte 0x80, and two names would
  // share one text.
  QTest::newRow("encoded DC80") << QByteArray("\xED\xB2\x80") << U({0xDCED, 0xDCB2, 0xDC80});
  QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << U({0xDCF4, 0xDC90, 0xDC80, 0xDC80});
  QTest::newRow("truncated at end") << QByteArray("a\xE2\x82") << (QStringLiteral("a") + U({0xDCE2, 0xDC82}));
  // The bytes of the unfinished sequence are escaped one by one, and the 'x' after them stays
  // itself.
  QTest::newRow("truncated before ASCII") << QByteArray("\xF0\x9F\x98x") << (U({0xDCF0, 0xDC9F, 0xDC98}) + u'x');
  QTest::newRow("invalid then valid") << QByteArray("\xFF\xC3\xA9") << U({0xDCFF, 0x00E9});
}

void TestFsName::roundTrip()
{
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  QCOMPARE(DecodeName(View(bytes)), text);
  QCOMPARE(EncodeName(text), bytes);
}

// Texts that no decoded name contains still encode to something sensible.
void TestFsName::foreignText_data()
{
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("bytes");

  // The literal is split because a 'b' straight after \xBD would be read as another hex digit.
  QTest::newRow("lone high surrogate") << (QStringLiteral("a") + U({0xD800}) + u'b') << QByteArray("a\xEF\xBF\xBD" "b");
  QTest::newRow("high surrogate at end") << (QStringLiteral("a") + U({0xD83D})) << QByteArray("a\xEF\xBF\xBD");
  // Escapes start at 0xDC80, as bytes below 0x80 are ASCII and need none; 0xDC7F is therefore an
  // ordinary lone surrogate.
  QTest::newRow("low surrogate below DC80") << U({0xDC7F}) << QByteArray("\xEF\xBF\xBD");
  QTest::newRow("U+FFFD itself") << U({0xFFFD}) << QByteArray("\xEF\xBF\xBD");
}

void TestFsName::foreignText()
{
  QFETCH(QString, text);
  QFETCH(QByteArray, bytes);
  QCOMPARE(EncodeName(text), bytes);
}

// Every byte string of up to two bytes, and every lead byte from 0xC0 up with
// three bytes from a set of boundary values, survives decode + encode; where the
// bytes are valid UTF-8 the text is the usual decoding.
void TestFsName::everyShortSequence()
{
  auto check = [](const QByteArray& b) {
    const QString text = DecodeName(View(b));
    if (EncodeName(text) != b) return false;
    const QString utf8 = QString::fromUtf8(b);
    // fromUtf8 marks invalid bytes with U+FFFD, so a result without it means that b was valid and
    // both decodings must agree.
    if (!utf8.contains(QChar(0xFFFD)) && text != utf8) return false;
    return true;
  };

  for (int a = 0; a < 256; ++a) {
    QByteArray one(1, char(a));
    QVERIFY2(check(one), one.toHex().constData());
    for (int b = 0; b < 256; ++b) {
      const QByteArray two = one + char(b);
      QVERIFY2(check(two), two.toHex().constData());
    }
  }

  // The values sit on both sides of the limits for continuation bytes (0x80 to 0xBF) and of the
  // narrower ones (0x8F/0x90, 0x9F/0xA0) that some lead bytes put on the second byte. With 64
  // leads that makes 64 * 11 * 11 * 11 = 85184 strings.
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (int lead = 0xC0; lead < 0x100; ++lead)
    for (unsigned char x : edges)
      for (unsigned char y : edges)
        for (unsigned char z : edges) {
          const QByteArray b = QByteArray() + char(lead) + char(x) + char(y) + char(z);
          QVERIFY2(check(b), b.toHex().constData());
        }
}

// A file whose name is not valid UTF-8, made with POSIX calls, is found by
// listing the folder and opened again through its decoded text.
void TestFsName::realFileWithInvalidName()
{
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QByteArray dirBytes = EncodeName(dir.path());
  // Two stray bytes, a valid two-byte character and an encoded surrogate, with ASCII between and
  // after them.
  const QByteArray rawName("n\xE9\xFFm\xC3\xA9\xED\xA0\x80.bin");
  const QByteArray content("payload");

  int fd = ::open((dirBytes + '/' + rawName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  QVERIFY(fd >= 0);
  QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
  ::close(fd);

  QString decoded;
  DIR* d = ::opendir(dirBytes.constData());
  QVERIFY(d != nullptr);
  // The folder holds just the one file, so the entry left in decoded is that file whatever the
  // listing order.
  while (const dirent* e = ::readdir(d)) {
    if (std::string_view(e->d_name) == "." || std::string_view(e->d_name) == "..") continue;
    decoded = DecodeName(e->d_name);
  }
  ::closedir(d);
  QCOMPARE(decoded, QStringLiteral("n") + U({0xDCE9, 0xDCFF}) + QStringLiteral("m\u00E9") +
                        U({0xDCED, 0xDCA0, 0xDC80}) + QStringLiteral(".bin"));

  // Folder and name are joined as text and encoded as a whole, which must give the same bytes as
  // the path used to create the file.
  const QString path = DecodeName(View(dirBytes)) + u'/' + decoded;
  fd = ::open(EncodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  QVERIFY(fd >= 0);
  char buf[32] = {};
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  // Removed before the comparisons, since a failing one returns at once and would leave the file
  // behind.
  const int removed = ::unlink(EncodeName(path).constData());
  QCOMPARE(QByteArray(buf, int(n)), content);
  QCOMPARE(removed, 0);
}

QTEST_GUILESS_MAIN(TestFsName)
#include "test_fsname.moc"
