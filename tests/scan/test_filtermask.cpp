/*
 * Tests how a filter text is split into items and how file names are matched against them.
 * Splitting is checked by itself. Matching starts from such a text: case-sensitive mode looks for
 * each item as a plain substring, the other mode reads it as a mask for the whole name. The
 * remaining tests cover masks that raise EMaskException with a position, the limit on elements
 * after a star, and a filter object that meets a bad item only when a name gets that far.
 */
#include "platform/error.h"
#include "scan/filtermask.h"

#include <QTest>

namespace {

QString Repeat(const QString& Part, int Count)
{
  QString S;
  for (int i = 0; i < Count; ++i)
    S += Part;
  return S;
}

}  // namespace

class TestFilterMask : public QObject {
  Q_OBJECT

private slots:
  void split_data()
  {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("semicolon and space") << "*.exe; *.dll" << QStringList{"*.exe", "*.dll"};
    QTest::newRow("space separates") << "my file.exe" << QStringList{"my", "file.exe"};
    QTest::newRow("quoted") << "\"my file.exe\"" << QStringList{"my file.exe"};
    // Between quotes a semicolon is text and a doubled quote stands for one, so the item is a"b;c;
    // the space after the closing quote ends it.
    QTest::newRow("quote escape, ; inside") << "\"a\"\"b;c\" d" << QStringList{"a\"b;c", "d"};
    QTest::newRow("quote inside item") << "a\"b c" << QStringList{"a\"b", "c"};
    QTest::newRow("unclosed quote") << "x; \"open end" << QStringList{"x", "open end"};
    QTest::newRow("empty quoted") << "\"\";a" << QStringList{"", "a"};
    // The literal is in two pieces because a hex escape takes in every hex digit after it: \x01b
    // would be one character.
    QTest::newRow("control characters") << "\t a\r\n\x01" "b " << QStringList{"a", "b"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blank") << "  \t" << QStringList{};
    QTest::newRow("trailing ;") << "a;" << QStringList{"a", ""};
    QTest::newRow("trailing ; after space") << "a ;" << QStringList{"a", ""};
    // A blank after the last semicolon suppresses the empty item that "a;" gives.
    QTest::newRow("; then space at end") << "a; " << QStringList{"a"};
    QTest::newRow("a;;b") << "a;;b" << QStringList{"a", "", "b"};
    QTest::newRow("leading ;") << ";a" << QStringList{"", "a"};
    QTest::newRow("lone ;") << ";" << QStringList{"", ""};
    QTest::newRow("spaces around ;") << "a ; b" << QStringList{"a", "b"};
  }
  void split()
  {
    QFETCH(QString, filter);
    QFETCH(QStringList, items);
    QCOMPARE(SplitFilterText(filter), items);
  }

  void match_data()
  {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    // Case-sensitive: substring tests.
    QTest::newRow("cs .EXE vs a.exe") << ".EXE" << true << "a.exe" << false;
    QTest::newRow("cs .exe a.exe") << ".exe" << true << "a.exe" << true;
    QTest::newRow("cs .exe b.exe.bak") << ".exe" << true << "b.exe.bak" << true;
    QTest::newRow("cs .exe my.executable.txt") << ".exe" << true << "my.executable.txt" << true;
    QTest::newRow("cs empty filter") << "" << true << "a.exe" << false;
    // The text splits into .dll and an empty item, and an empty text is a substring of every name.
    QTest::newRow("cs trailing ;") << ".dll;" << true << "a.exe" << true;
    QTest::newRow("cs a;;b") << "a;;b" << true << "zzz" << true;
    QTest::newRow("cs star is plain") << "*" << true << "a.exe" << false;
    QTest::newRow("cs star present") << "*" << true << "a*b" << true;
    QTest::newRow("cs second item") << "x y" << true << "my" << true;
    // Masks.
    QTest::newRow("*.EXE a.exe") << "*.EXE" << false << "a.exe" << true;
    QTest::newRow("*.exe;*.dll lib.DLL") << "*.exe;*.dll" << false << "lib.DLL" << true;
    QTest::newRow("whole name") << "*.exe" << false << "a.exe.bak" << false;
    QTest::newRow("a?c ac") << "a?c" << false << "ac" << false;
    QTest::newRow("a?c abc") << "a?c" << false << "abc" << true;
    QTest::newRow("*? one char") << "*?" << false << "x" << true;
    QTest::newRow("a*? = a*") << "a*?" << false << "a" << true;
    QTest::newRow("*?? = *") << "x*??" << false << "x" << true;
    QTest::newRow("?* needs one") << "a?*" << false << "a" << false;
    // A range written backwards takes its first letter in either case, but not its last letter or,
    // as the y row shows, one between.
    QTest::newRow("[z-a]x zx") << "[z-a]x" << false << "zx" << true;
    QTest::newRow("[z-a]x Zx") << "[z-a]x" << false << "Zx" << true;
    QTest::newRow("[z-a]x ax") << "[z-a]x" << false << "ax" << false;
    QTest::newRow("[z-a]x yx") << "[z-a]x" << false << "yx" << false;
    QTest::newRow("range folds") << "[a-c]*" << false << "B.txt" << true;
    QTest::newRow("negated set") << "[!a-c]*" << false << "b.txt" << false;
    QTest::newRow("negated set other") << "[!a-c]*" << false << "d.txt" << true;
    QTest::newRow("set with ]-range end") << "[a-]]x" << false << "ax" << true;
    QTest::newRow("non-ASCII exact") << "\u00e9*" << false << "\u00c9.txt" << false;
    QTest::newRow("non-ASCII same") << "\u00e9*" << false << "\u00e9.txt" << true;
    QTest::newRow("non-ASCII set range") << "[\u0100-\u0200]" << false << "\u0150" << true;
    QTest::newRow("*.* needs a dot") << "*.*" << false << "noext" << false;
    QTest::newRow("empty mask") << "" << false << "a" << false;
    // The text abc fits only at index 8: the tries at 4 and 6 fail on the third character, so the
    // second star has to move on.
    QTest::newRow("backtrack") << "*ab*abc" << false << "xabyabababc" << true;
    // Trying every way to spread the stars over 200 letters would not end in practice, so the
    // matcher must fail without doing that.
    QTest::newRow("many stars fail fast") << Repeat("*a", 25) + "*b" << false << Repeat("a", 200) << false;
    QTest::newRow("many stars match") << Repeat("*a", 25) + "*b" << false << Repeat("a", 200) + "b" << true;
  }
  void match()
  {
    QFETCH(QString, filter);
    QFETCH(bool, caseSensitive);
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(MatchesFilter(name, filter, caseSensitive), expected);
  }

  void invalidMask_data()
  {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("position");
    // Positions count from 1; a set still open at the end reports the mask's length plus one, as 5
    // for [abc.
    QTest::newRow("[]") << "[]" << 2;
    QTest::newRow("[!]") << "*[!]" << 4;
    QTest::newRow("[abc unclosed") << "[abc" << 5;
    QTest::newRow("[ at end") << "x[" << 3;
    QTest::newRow("range without end") << "[a-" << 4;
    QTest::newRow("- first") << "[-a]" << 2;
    QTest::newRow("- after !") << "[!-a]" << 3;
    QTest::newRow("- after range") << "[a-c-e]" << 5;
    QTest::newRow("]-range end leaves set open") << "[a-]" << 5;
    QTest::newRow("%-sign in mask") << "[%1" << 4;
    // Each pair is two characters, so the 31st letter after a star stands at 2 * 31 = 62.
    QTest::newRow("31st element after *") << Repeat("*a", 31) + "bc" << 62;
    // The end of the mask counts as an element too: 30 pairs and a star make 61 characters, so it
    // lies at 62.
    QTest::newRow("end is the 31st") << Repeat("*a", 30) + "*" << 62;
    QTest::newRow("31st is a set") << Repeat("*[ab]", 31) << 155;
  }
  void invalidMask()
  {
    QFETCH(QString, mask);
    QFETCH(int, position);
    try {
      MatchesFilter(QStringLiteral("name"), u'"' + mask + u'"', false);
      QFAIL("no error");
    } catch (const EMaskException& E) {
      // Both values go in with one arg call; with two in a row, the %1 inside the mask [%1 would
      // be replaced as well.
      QCOMPARE(E.Message(), QStringLiteral("'%1' is an invalid mask at (%2)").arg(mask, QString::number(position)));
    }
    // The same mask is plain text in case-sensitive mode.
    QVERIFY(!MatchesFilter(QStringLiteral("name"), u'"' + mask + u'"', true));
  }

  void starElementLimit()
  {
    // 30 elements directly after a "*" are allowed; ? and * after a * add none.
    QVERIFY(MatchesFilter(Repeat("a", 30), Repeat("*a", 30), false));
    QVERIFY(MatchesFilter(QStringLiteral("xa"), Repeat("*??*", 40) + QStringLiteral("a"), false));
  }

  // An invalid item raises only when a name reaches it, and every time.
  void lazyCompile()
  {
    // a.exe stops at the first item, while a.dll is rejected there and meets the bad [ before
    // *.dll could accept it.
    TFileFilter Filter(QStringLiteral("*.exe;[;*.dll"), false);
    QVERIFY(Filter.Matches(QStringLiteral("a.exe")));
    QVERIFY_THROWS_EXCEPTION(EMaskException, Filter.Matches(QStringLiteral("a.dll")));
    QVERIFY_THROWS_EXCEPTION(EMaskException, Filter.Matches(QStringLiteral("a.dll")));
    QVERIFY(Filter.Matches(QStringLiteral("b.EXE")));
    TFileFilter Moved = std::move(Filter);
    QVERIFY(Moved.Matches(QStringLiteral("c.exe")));
  }
};

QTEST_GUILESS_MAIN(TestFilterMask)
#include "test_filtermask.moc"
