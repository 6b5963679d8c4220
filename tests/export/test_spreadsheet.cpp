// Workbooks read back by independent readers (openpyxl for XLSX, xlrd for
// XLS): text cells with the "@" format, 40-character columns, the limits.

#include "export/spreadsheet.h"
#include "platform/error.h"
#include "platform/fsname.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Numbers of the failure texts as the C locale groups them.
const TFormatSettings CLocale = TFormatSettings::FromLocale(QLocale::c());

// What ReadBack returns. Rows is nested, while Kinds and Formats are flat lists in the order the
// cells arrive, so in a sheet of three columns the cell at row 2, column 1 has index 2 * 3 + 1 = 7
// in both.
struct TSheet {
  QList<QStringList> Rows;  // cell texts; a blank cell is an empty text
  QStringList Kinds;        // "text", "blank" (formatted, no text) or "empty" per cell, row by row
  QStringList Formats;      // number format per cell
  QMap<int, double> Widths;
};

// Runs the reader script in a process of its own and turns its JSON into a TSheet. A timeout or a
// non-zero exit puts the reader's stderr in the test log and gives an empty sheet.
TSheet ReadBack(const QString& Path)
{
  QProcess reader;
  reader.start(QStringLiteral(DRAVINEL_PYTHON), {QStringLiteral(WORKBOOK_READER), Path});
  TSheet sheet;
  if (!reader.waitForFinished(120000) || reader.exitCode() != 0) {
    qWarning("%s", reader.readAllStandardError().constData());
    return sheet;
  }
  const QJsonObject json = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
  // Each cell is an array whose items 0, 2, 3 and 4 are row, kind, text and format. Texts are
  // appended as they come, so a row's cells have to arrive from left to right.
  for (const QJsonValue& v : json.value(QStringLiteral("cells")).toArray()) {
    const QJsonArray c = v.toArray();
    const int row = c[0].toInt();
    while (sheet.Rows.size() <= row) sheet.Rows.append(QStringList());
    sheet.Rows[row].append(c[3].toString());
    sheet.Kinds << c[2].toString();
    sheet.Formats << c[4].toString();
  }
  const QJsonObject widths = json.value(QStringLiteral("widths")).toObject();
  // JSON keys are text; as ints the map sorts them by number, which the comparison of keys()
  // relies on.
  for (auto it = widths.begin(); it != widths.end(); ++it) sheet.Widths.insert(it.key().toInt(), it.value().toDouble());
  return sheet;
}

// Exports Lines with ';' as the separator. An empty result means success; a failure without a
// warning gets a text of its own, so that it can't pass for success.
QString Write(const QStringList& Lines, const QString& Path)
{
  QString warning;
  qsizetype next = 0;
  const TLineSource source = [&](QString& Line) {
    if (next >= Lines.size()) return false;
    Line = Lines.at(next++);
    return true;
  };
  if (!ExportToSpreadsheet(source, u';', Path, [&](const QString& Text) { warning = Text; }, CLocale))
    return warning.isEmpty() ? QStringLiteral("failed without a text") : warning;
  return QString();
}

QByteArray ReadFile(const QString& Path)
{
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestSpreadsheet : public QObject {
  Q_OBJECT
private slots:
  // Only the part after the last dot of the file name counts, in any letter case: "b.xlsx.csv" and
  // the folder "a.xlsx" don't make an XLSX workbook.
  void formatByExtension_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("xlsx");
    QTest::newRow("xlsx") << QStringLiteral("/a/b.xlsx") << true;
    QTest::newRow("upper case") << QStringLiteral("/a/b.XLSX") << true;
    QTest::newRow("mixed case") << QStringLiteral("b.XlSx") << true;
    QTest::newRow("xls") << QStringLiteral("/a/b.xls") << false;
    QTest::newRow("none") << QStringLiteral("/a/b") << false;
    QTest::newRow("other") << QStringLiteral("/a/b.xlsx.csv") << false;
    QTest::newRow("dot in the folder only") << QStringLiteral("/a.xlsx/b") << false;
  }

  void formatByExtension()
  {
    QFETCH(QString, name);
    QFETCH(bool, xlsx);
    QCOMPARE(WorkbookFormatOf(name) == TWorkbookFormat::Xlsx, xlsx);
  }

  void cellsReadBack_data()
  {
    QTest::addColumn<QString>("file");
    QTest::newRow("xls") << QStringLiteral("book.xls");
    QTest::newRow("no extension is xls") << QStringLiteral("book");
    QTest::newRow("xlsx") << QStringLiteral("book.xlsx");
    QTest::newRow("XLSX") << QStringLiteral("book.XLSX");
  }

  void cellsReadBack()
  {
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    // 5,000 characters of two bytes each make 10,000 bytes, more than the 8,224 a single XLS
    // record can hold.
    const QString longWide = QString(5000, QChar(0x65E5));  // runs across record boundaries in XLS
    // The lone byte E9 is not valid UTF-8; in the cell it has to come out as U+FFFD.
    const QString badName = platform::DecodeName("/d/caf\xE9.exe");
    // The third line quotes a field with leading blanks and a separator inside. "007" would lose
    // its zeros if it were stored as a number, and the last line is one field short.
    const QStringList lines{
      QStringLiteral("Name;Bits;Size"),
      QStringLiteral("/d/a.exe;EXE32;1024"),
      QStringLiteral("\"    /d/s;t/b.dll\";;-1"),
      badName + QStringLiteral(";DOS;007"),
      QStringLiteral("/d/\u00FC\u00DF;") + longWide + QStringLiteral(";01/02/2024 10:30"),
      QStringLiteral("  /d/last;x"),
    };
    QCOMPARE(Write(lines, path), QString());
    const TSheet sheet = ReadBack(path);
    const QList<QStringList> expected{
      {"Name", "Bits", "Size"},
      {"/d/a.exe", "EXE32", "1024"},
      {"    /d/s;t/b.dll", "", "-1"},
      {QStringLiteral("/d/caf\uFFFD.exe"), "DOS", "007"},
      {QStringLiteral("/d/\u00FC\u00DF"), longWide, "01/02/2024 10:30"},
      {"  /d/last", "x", ""},
    };
    QCOMPARE(sheet.Rows, expected);
    // Every field is a text cell of the "@" format; an empty field is a blank
    // one of that format. The last row's third cell is only the sheet's padding.
    QStringList kinds(18, QStringLiteral("text"));
    // Row 2, column 1 (2 * 3 + 1); index 17 below is row 5, column 2.
    kinds[7] = QStringLiteral("blank");
    kinds[17] = QStringLiteral("empty");
    QCOMPARE(sheet.Kinds, kinds);
    QCOMPARE(sheet.Formats.mid(0, 17), QStringList(17, QStringLiteral("@")));
    // Columns 1 to the field count of the last line are 40 characters wide.
    QCOMPARE(sheet.Widths.keys(), (QList<int>{0, 1}));
    for (double w : sheet.Widths) QVERIFY2(w >= 40 && w < 41, qPrintable(QString::number(w)));
    // No temporary file may be left beside the workbook.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{file});
  }

  // Many distinct strings: the XLS string table spans many records.
  void manyStringsReadBack_data()
  {
    // Three other tests take these rows too, so a row added here runs in all four.
    QTest::addColumn<QString>("file");
    QTest::newRow("xls") << QStringLiteral("many.xls");
    QTest::newRow("xlsx") << QStringLiteral("many.xlsx");
  }

  void manyStringsReadBack()
  {
    QFETCH(QString, file);
    QTemporaryDir dir;
    QStringList lines;
    QList<QStringList> expected;
    // The 9,000 cells hold 6,700 distinct texts: 3,000 names, 3,000 numbers and 700 of the middle
    // field, which repeats from row 700 on.
    for (int i = 0; i < 3000; ++i) {
      const QStringList fields{QStringLiteral("/folder %1/file \u00E9 %1.exe").arg(i),
                               QStringLiteral("\u65E5\u672C %1").arg(i % 700), QString::number(i)};
      lines << fields.join(u';');
      expected << fields;
    }
    QCOMPARE(Write(lines, dir.filePath(file)), QString());
    QCOMPARE(ReadBack(dir.filePath(file)).Rows, expected);
  }

  // Characters outside the Basic Multilingual Plane are surrogate pairs: the
  // XLS string table never splits one between two records.
  void pairsAcrossRecordsReadBack_data() { manyStringsReadBack_data(); }
  void pairsAcrossRecordsReadBack()
  {
    QFETCH(QString, file);
    QTemporaryDir dir;
    QStringList lines;
    QList<QStringList> expected;
    // The count goes from 1 to 37 pairs, and the number at the end keeps each name distinct. For i
    // = 36 that is 1 + 74 + 2 = 77 UTF-16 units.
    for (int i = 0; i < 2000; ++i) {
      // Lengths vary, so that record ends fall on either half of a pair.
      const QString name = QStringLiteral("/") + QStringLiteral("\U0001F600").repeated(i % 37 + 1) + QString::number(i);
      lines << name;
      expected << QStringList{name};
    }
    QCOMPARE(Write(lines, dir.filePath(file)), QString());
    QCOMPARE(ReadBack(dir.filePath(file)).Rows, expected);
  }

  void emptyWorkbook_data() { manyStringsReadBack_data(); }

  void emptyWorkbook()
  {
    QFETCH(QString, file);
    QTemporaryDir dir;
    QCOMPARE(Write({}, dir.filePath(file)), QString());
    const TSheet sheet = ReadBack(dir.filePath(file));
    // ReadBack also gives an empty sheet when the reader fails, so the file is looked for
    // separately.
    QVERIFY(QFile::exists(dir.filePath(file)));
    QVERIFY(sheet.Rows.isEmpty());
    QVERIFY(sheet.Widths.isEmpty());
  }

  void limits_data()
  {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("cellLength");
    QTest::addColumn<QString>("error");  // empty: the workbook is written
    // Null, not merely empty: warning stays null when nothing is reported, and on a null string
    // Qt's startsWith accepts only a null argument.
    const QString none;
    QTest::newRow("xls rows at the limit") << "a.xls" << 65536 << 1 << 1 << none;
    QTest::newRow("xls rows over") << "a.xls" << 65537 << 1 << 1 << "An XLS workbook holds at most 65,536 rows";
    QTest::newRow("xls columns at the limit") << "a.xls" << 2 << 256 << 1 << none;
    QTest::newRow("xls columns over") << "a.xls" << 2 << 257 << 1 << "An XLS workbook holds at most 256 columns";
    QTest::newRow("xls cell at the limit") << "a.xls" << 1 << 1 << 32767 << none;
    QTest::newRow("xls cell over") << "a.xls" << 1 << 1 << 32768 << "A cell holds at most 32,767 characters";
    QTest::newRow("xlsx rows over") << "a.xlsx" << 1048577 << 1 << 1 << "An XLSX workbook holds at most 1,048,576 rows";
    QTest::newRow("xlsx columns over") << "a.xlsx" << 1 << 16385 << 1 << "An XLSX workbook holds at most 16,384 columns";
    QTest::newRow("xlsx cell at the limit") << "a.xlsx" << 1 << 1 << 32767 << none;
    QTest::newRow("xlsx cell over") << "a.xlsx" << 1 << 1 << 32768 << "A cell holds at most 32,767 characters";
  }

  // Past a limit: a clear text, and the earlier file of that name stays as it was.
  void limits()
  {
    QFETCH(QString, file);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, cellLength);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    {
      // The inner scope closes the file, so its bytes are written out before the export starts.
      QFile earlier(path);
      QVERIFY(earlier.open(QIODevice::WriteOnly));
      earlier.write("earlier");
    }
    const QString line = QStringList(columns, QString(cellLength, u'x')).join(u';');
    int made = 0;
    QString warning;
    // Lines are made on demand, so that the row over the XLSX limit does not need a list of
    // 1,048,577 strings.
    const bool ok = ExportToSpreadsheet(
      [&](QString& Line) {
        if (made == rows) return false;
        ++made;
        Line = line;
        return true;
      },
      u';', path, [&](const QString& Text) { warning = Text; }, CLocale);
    QCOMPARE(ok, error.isEmpty());
    QVERIFY2(warning.startsWith(error), qPrintable(warning));
    if (ok) {
      // A signature at the start shows that the new workbook replaced the earlier bytes.
      const QByteArray head = ReadFile(path).left(4);
      QVERIFY(head == QByteArray("PK\x03\x04") || head == QByteArray("\xD0\xCF\x11\xE0"));
    } else {
      QCOMPARE(ReadFile(path), QByteArray("earlier"));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{file});
  }

  void missingFolderIsReported_data() { manyStringsReadBack_data(); }

  // The folder "gone" is never created. The text has to begin with the full path in quotes; what
  // follows it is left open. If the export succeeded, Write would give an empty text and fail the
  // check.
  void missingFolderIsReported()
  {
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gone/") + file);
    const QString warning = Write({QStringLiteral("a")}, path);
    QVERIFY2(warning.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)), qPrintable(warning));
    QVERIFY(!QFile::exists(path));
  }
};

QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "test_spreadsheet.moc"
