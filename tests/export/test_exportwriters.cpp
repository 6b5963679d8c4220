// The text forms byte for byte, the tree layout, CSV quoting and splitting,
// and how every form replaces its file: only when complete, keeping modes,
// through links, in place in a locked folder, naming a full disk.

#include "export/exportwriters.h"
#include "platform/error.h"
#include "platform/fsname.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only path, size and bits vary; extension and date are the same for every record, which is why
// "/x" is still expected with "exe". The default size of -1 is exported as the text "-1".
TMyRecord Record(const QString& Path, qint64 Size = -1, const QString& Bits = QString())
{
  TMyRecord r;
  r.FFullName = Path;
  // For "/data/sub/b.dll" the last slash is at 9, so the name starts at 10. Without a slash the
  // index is -1 and the whole path is taken.
  r.FName = Path.mid(Path.lastIndexOf(u'/') + 1);
  r.FSize = Size;
  r.FBits = Bits;
  r.FExtension = QStringLiteral("exe");
  r.FDate = QStringLiteral("01/02/2024 10:30");
  return r;
}

// Filled by position, so the order of the fields fixes the meaning of constants such as kNameSize.
struct TColumns {
  bool Name, Bits, Extension, Date, Size;
};

// The title is fixed because kHtmlHead spells it out; change both together.
TExportOptions Options(TExportFormat Format, bool Headers, TColumns C, bool Tree = false, QChar Separator = u',')
{
  TExportOptions o;
  o.Format = Format;
  o.Headers = Headers;
  o.Name = C.Name;
  o.Bits = C.Bits;
  o.Extension = C.Extension;
  o.Date = C.Date;
  o.Size = C.Size;
  o.Treeview = Tree;
  o.Separator = Separator;
  o.Title = QStringLiteral("ORMVALE - Dravinel");
  return o;
}

// Writes to memory through WriteExport, so the bytes are compared without the file replacement
// that ExportToFile adds.
QByteArray Export(const TFileRecords& Store, const TExportOptions& O)
{
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  WriteExport(Store, O, buffer);
  return buffer.data();
}

// The UTF-8 byte order mark, three bytes, which starts every text form, even an export without any
// line.
const QByteArray kBom("\xEF\xBB\xBF");
const TColumns kNameOnly{true, false, false, false, false};
const TColumns kNameSize{true, false, false, false, true};
const TColumns kNone{false, false, false, false, false};
const TColumns kAll{true, true, true, true, true};

// The tree example: the first record sets the baseline.
TFileRecords TreeStore()
{
  // The paths have 2, 3, 4, 2 and 1 slashes. Against the first record's 2 that makes 0, 4 and 8
  // spaces of padding, then none for the last two.
  return {Record(QStringLiteral("/data/a.exe")), Record(QStringLiteral("/data/sub/b.dll")),
          Record(QStringLiteral("/data/sub/deep/c.sys")), Record(QStringLiteral("/data/z.ocx")),
          Record(QStringLiteral("/top.exe"))};
}

const char kHtmlHead[] =
  "<html>\r\n<head>\r\n<title>ORMVALE - Dravinel</title>\r\n"
  "<style>table, th, td {border-collapse: collapse; border: 1px solid #000}</style>\r\n</head>\r\n<body>\r\n";
const char kHtmlTail[] = "</body>\r\n</html>\r\n";

}  // namespace

// Slots ending in _data fill the rows for the slot of the same name, which runs once per row. The
// tests of the forms compare bytes in memory; those of the replacement go through real files in a
// temporary folder of their own, using the static helpers at the end.
class TestExportWriters : public QObject {
  Q_OBJECT
private slots:
  void textForms_data()
  {
    QTest::addColumn<TFileRecords>("store");
    QTest::addColumn<TExportOptions>("options");
    QTest::addColumn<QByteArray>("expected");

    const TFileRecords none;
    const TFileRecords one{Record(QStringLiteral("/tools/a.exe"), 1024)};
    const TFileRecords two{Record(QStringLiteral("/tools/a.exe"), 1024), Record(QStringLiteral("/x"), -1)};

    // With neither records nor headers the file is not empty: it still holds the byte order mark.
    QTest::newRow("txt empty, no headers") << none << Options(TExportFormat::Txt, false, kNameOnly) << kBom;
    QTest::newRow("csv empty, no headers") << none << Options(TExportFormat::Csv, false, kNameOnly) << kBom;
    QTest::newRow("txt empty, headers") << none << Options(TExportFormat::Txt, true, kNameOnly)
                                        << kBom + "Name\r\n";
    QTest::newRow("txt name and size") << one << Options(TExportFormat::Txt, true, kNameSize)
                                       << kBom + "Name\tSize\r\n/tools/a.exe\t1024\r\n";
    // The empty Bits cell keeps its place, hence two tabs in a row after the name.
    QTest::newRow("txt all columns, fixed order, -1 kept")
      << two << Options(TExportFormat::Txt, true, kAll)
      << kBom + "Name\tBits\tExtension\tDate\tSize\r\n"
                "/tools/a.exe\t\texe\t01/02/2024 10:30\t1024\r\n/x\t\texe\t01/02/2024 10:30\t-1\r\n";
    // Lines are kept even when they have no cells: one for the header and one for each of the two
    // records make three line ends. Without headers, as in the next row, two remain.
    QTest::newRow("txt no column") << two << Options(TExportFormat::Txt, true, kNone) << kBom + "\r\n\r\n\r\n";
    QTest::newRow("csv no column") << two << Options(TExportFormat::Csv, false, kNone) << kBom + "\r\n\r\n";

    // Quoting only for the separator and double quotes; never spaces or header words.
    const TFileRecords csvNames{Record(QStringLiteral("/a;b/x.exe"), 5), Record(QStringLiteral("/a b/\"q\".exe"), 6),
                                Record(QStringLiteral("/a,b/y.exe"), 7)};
    // With a semicolon as separator the first name is quoted for it, and the second for its double
    // quotes, which are doubled inside. The comma in the third is an ordinary character here and
    // needs no quoting.
    QTest::newRow("csv semicolon") << csvNames << Options(TExportFormat::Csv, true, kNameSize, false, u';')
                                   << kBom + "Name;Size\r\n\"/a;b/x.exe\";5\r\n\"/a b/\"\"q\"\".exe\";6\r\n/a,b/y.exe;7\r\n";
    // A line break inside a name is quoted, so that a reader sees one record per line of the store.
    const TFileRecords breaks{Record(QStringLiteral("/a\r\nb.exe"), 1), Record(QStringLiteral("/c\nd.exe"), 2),
                              Record(QStringLiteral("/e\rf.exe"), 3)};
    QTest::newRow("csv quotes CR and LF") << breaks << Options(TExportFormat::Csv, true, kNameSize)
                                          << kBom + "Name,Size\r\n\"/a\r\nb.exe\",1\r\n\"/c\nd.exe\",2\r\n\"/e\rf.exe\",3\r\n";
    QTest::newRow("txt never quotes") << csvNames << Options(TExportFormat::Txt, false, kNameOnly)
                                      << kBom + "/a;b/x.exe\r\n/a b/\"q\".exe\r\n/a,b/y.exe\r\n";

    QTest::newRow("txt tree") << TreeStore() << Options(TExportFormat::Txt, false, kNameOnly, true)
                              << kBom + "/data/a.exe\r\n    /data/sub/b.dll\r\n        /data/sub/deep/c.sys\r\n"
                                        "/data/z.ocx\r\n/top.exe\r\n";
    // Treeview only pads the name, so without that column the sizes come out unindented.
    QTest::newRow("tree needs the name column")
      << TreeStore() << Options(TExportFormat::Txt, false, {false, false, false, false, true}, true)
      << kBom + "-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n";
    // The baseline is 4 slashes and the second record has 2; a negative depth gives no padding
    // rather than an error.
    QTest::newRow("first record deepest: nothing indented")
      << TFileRecords{Record(QStringLiteral("/a/b/c/d.exe")), Record(QStringLiteral("/a/e.exe"))}
      << Options(TExportFormat::Txt, false, kNameOnly, true) << kBom + "/a/b/c/d.exe\r\n/a/e.exe\r\n";
    // Padding comes before quoting, so the four spaces sit inside the quotes and a reader gets
    // them back as part of the field.
    QTest::newRow("csv tree quotes the whole padded name")
      << TFileRecords{Record(QStringLiteral("/d/a.exe")), Record(QStringLiteral("/d/s;t/b.exe"))}
      << Options(TExportFormat::Csv, false, kNameOnly, true, u';') << kBom + "/d/a.exe\r\n\"    /d/s;t/b.exe\"\r\n";

    // The table element appears only if there is a row to put in it, be it the header or a record;
    // the next row has just the header.
    QTest::newRow("html empty, no headers: no table")
      << none << Options(TExportFormat::Html, false, kNameOnly) << kBom + kHtmlHead + kHtmlTail;
    QTest::newRow("html empty, headers: table around the header row")
      << none << Options(TExportFormat::Html, true, kNameSize)
      << kBom + kHtmlHead + "<table>\r\n<tr><th>Name</th><th>Size</th></tr>\r\n</table>\r\n" + kHtmlTail;
    QTest::newRow("html rows") << two << Options(TExportFormat::Html, true, kNameSize)
                               << kBom + kHtmlHead +
                                    "<table>\r\n<tr><th>Name</th><th>Size</th></tr>\r\n"
                                    "<tr><td>/tools/a.exe</td><td>1024</td></tr>\r\n<tr><td>/x</td><td>-1</td></tr>\r\n"
                                    "</table>\r\n" + kHtmlTail;
    // The header and the record each keep an empty row, as the text forms keep their empty lines.
    QTest::newRow("html no column") << one << Options(TExportFormat::Html, true, kNone)
                                    << kBom + kHtmlHead + "<table>\r\n<tr></tr>\r\n<tr></tr>\r\n</table>\r\n" + kHtmlTail;
    // Markup characters of a name are escaped; the tree padding stays an entity.
    QTest::newRow("html escaping and tree")
      << TFileRecords{Record(QStringLiteral("/d/a.exe")), Record(QStringLiteral("/d/<b>&\"x\"/c.exe"))}
      << Options(TExportFormat::Html, false, kNameOnly, true)
      << kBom + kHtmlHead +
           "<table>\r\n<tr><td>/d/a.exe</td></tr>\r\n"
           "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;/d/&lt;b&gt;&amp;&quot;x&quot;/c.exe</td></tr>\r\n</table>\r\n" + kHtmlTail;
  }

  void textForms()
  {
    QFETCH(TFileRecords, store);
    QFETCH(TExportOptions, options);
    QFETCH(QByteArray, expected);
    QCOMPARE(Export(store, options), expected);
  }

  // A name that is not valid UTF-8 keeps its original bytes in every text form.
  void invalidUtf8NameKeepsItsBytes()
  {
    // Neither 0xE9 followed by "<" nor 0xFF is valid UTF-8. The "<" between them also shows that
    // HTML escaping leaves its neighbours untouched.
    const QByteArray bytes("/d/caf\xE9<\xFF.exe");
    TFileRecords store{Record(platform::DecodeName(bytes.toStdString()), 3)};
    QCOMPARE(Export(store, Options(TExportFormat::Txt, false, kNameOnly)), kBom + bytes + "\r\n");
    QCOMPARE(Export(store, Options(TExportFormat::Csv, false, kNameSize, false, u';')), kBom + bytes + ";3\r\n");
    QVERIFY(Export(store, Options(TExportFormat::Html, false, kNameOnly))
              .contains("<td>/d/caf\xE9&lt;\xFF.exe</td>"));
  }

  // Further columns follow the five, with their own header words.
  void extraColumnsFollowTheFive()
  {
    TExportOptions o = Options(TExportFormat::Csv, true, kNameSize);
    // The value holds a comma, the separator in use here, so the result also shows that extra
    // cells are quoted like the others.
    o.ExtraColumns.push_back({QStringLiteral("Machine"), [](const TMyRecord&) { return QStringLiteral("x86,64"); }});
    QCOMPARE(Export({Record(QStringLiteral("/a"), 1)}, o), kBom + "Name,Size,Machine\r\n/a,1,\"x86,64\"\r\n");
  }

  void treeLayout_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("baseline");
    QTest::addColumn<int>("slashes");
    // Dots stand for the padding so that its width can be read in the table; the writers
    // themselves use spaces or entities.
    QTest::addColumn<QString>("padded");
    QTest::newRow("empty") << QString() << 0 << 0 << QString();
    // One slash above the baseline gives one level, four characters wide: (3 - 2) * 4 = 4.
    QTest::newRow("one level") << QStringLiteral("/d/s/b") << 2 << 3 << QStringLiteral("....") + "/d/s/b";
    QTest::newRow("two levels") << QStringLiteral("/d/s/t/c") << 2 << 4 << QStringLiteral("........") + "/d/s/t/c";
    QTest::newRow("shallower") << QStringLiteral("/top") << 2 << 1 << QStringLiteral("/top");
    // Both leading slashes count, so the path has 4 and is padded by 4 * 4 = 16 against a baseline
    // of 0.
    QTest::newRow("network path") << QStringLiteral("//server/share/f") << 0 << 4
                                  << QStringLiteral("................//server/share/f");
    QTest::newRow("backslash is no separator") << QStringLiteral("a\\b\\c") << 0 << 0 << QStringLiteral("a\\b\\c");
  }

  void treeLayout()
  {
    QFETCH(QString, name);
    QFETCH(int, baseline);
    QFETCH(int, slashes);
    QFETCH(QString, padded);
    QCOMPARE(KacTaneSlashVar(name), slashes);
    // QString::repeated gives an empty string for a count below one, so the shallower row accepts
    // zero and negative widths alike.
    QCOMPARE(QStringLiteral(".").repeated(TreeviewYap(name, baseline)) + name, padded);
  }

  void splitDelimitedLine_data()
  {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    // An empty line has no fields at all, while a lone separator has two empty ones.
    QTest::newRow("empty line: no field") << QString() << QStringList();
    QTest::newRow("plain") << QStringLiteral("a;b;c") << QStringList{"a", "b", "c"};
    QTest::newRow("spaces kept") << QStringLiteral("  a ;\tb") << QStringList{"  a ", "\tb"};
    QTest::newRow("trailing separator") << QStringLiteral("a;") << QStringList{"a", ""};
    QTest::newRow("only a separator") << QStringLiteral(";") << QStringList{"", ""};
    // The separator inside the quotes is text, and each doubled quote becomes one: the first field
    // reads x;"y" and the second z.
    QTest::newRow("quoted separator and quotes") << QStringLiteral("\"x;\"\"y\"\"\";z") << QStringList{"x;\"y\"", "z"};
    QTest::newRow("quoted padded") << QStringLiteral("\"    /d/s;t\";-1") << QStringList{"    /d/s;t", "-1"};
    QTest::newRow("quoted empty") << QStringLiteral("\"\";a") << QStringList{"", "a"};
    // An open quote runs to the end of the line, taking the separator with it; what was read is
    // still returned as a field.
    QTest::newRow("quote never closed") << QStringLiteral("\"a;\"\"b") << QStringList{"a;\"b"};
    // Text after the closing quote is joined to the field until the next separator.
    QTest::newRow("text after the closing quote") << QStringLiteral("\"a\"b;c") << QStringList{"ab", "c"};
    QTest::newRow("quoted line break") << QStringLiteral("\"a\r\nb\";c") << QStringList{"a\r\nb", "c"};
  }

  void splitDelimitedLine()
  {
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    // Starts with an old entry, because the splitter must replace the list's content, not append
    // to it.
    QStringList got{QStringLiteral("stale")};
    SplitDelimitedLine(u';', line, got);
    QCOMPARE(got, fields);
  }

  // Whatever the texts, splitting a line of quoted fields gives them back.
  void csvLinesSplitBackToTheirCells()
  {
    // Covers each character that forces quoting, at the start, in the middle and at the end of a
    // cell. The empty first cell survives because the joined line itself is not empty.
    const QStringList cells{"", " lead", "a;b", "\"", "x\"\";\"", "tab\there", "end;", "cr\rlf\n"};
    QStringList quoted;
    for (const QString& c : cells) quoted << CsvQuoteField(c, u';');
    QStringList back;
    SplitDelimitedLine(u';', quoted.join(u';'), back);
    QCOMPARE(back, cells);
  }

  // The spreadsheet lines are the CSV form's lines without the line ends.
  void csvLineSourceMatchesTheCsvForm()
  {
    TExportOptions o = Options(TExportFormat::Csv, true, kAll, true, u';');
    TFileRecords store = TreeStore();
    // Still 3 slashes deep, so this name is both padded and quoted, and the two sources have to
    // agree on the combination.
    store[1].FFullName = QStringLiteral("/data/s;b/b.dll");
    const QByteArray csv = Export(store, o);
    QStringList lines;
    auto next = CsvLineSource(store, o);
    // The source fills the line and returns false once there is none left; the header comes
    // through it as the first line.
    for (QString line; next(line);) lines << line;
    // Skips the three bytes of the byte order mark, which the line source does not give. Joining
    // leaves out the last line end, so it is added back.
    QCOMPARE(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n", csv.mid(3));
  }

  void exportReplacesAnEarlierFile()
  {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.txt"));
    // Longer than the new content, so that bytes left over from the old file would show up in the
    // comparison.
    WriteFile(target, "earlier content that is longer than the export\r\n");
    ExportToFile({Record(QStringLiteral("/a"), 1)}, Options(TExportFormat::Txt, false, kNameOnly), target);
    QCOMPARE(ReadFile(target), kBom + "/a\r\n");
    // The name list also proves that no temporary file stays behind after a success.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.txt"});
  }

  // A failure part-way leaves the earlier file as it was and no temporary file.
  void failedExportLeavesTheEarlierFile()
  {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.html"));
    WriteFile(target, "earlier");
    TExportOptions o = Options(TExportFormat::Html, true, kNameOnly);
    int calls = 0;
    // Fails late on purpose: by call 20000 the column has already supplied 19999 * 200, nearly 4
    // million characters, so the failure comes in the middle of a large output and not before its
    // first write.
    o.ExtraColumns.push_back({QStringLiteral("X"), [&calls](const TMyRecord&) -> QString {
                                if (++calls == 20000) throw EError(QStringLiteral("No space left on device"));
                                return QString(200, u'x');
                              }});
    // Must hold more than the 20000 records at which the column throws, or the export would
    // succeed.
    TFileRecords store(30000, Record(QStringLiteral("/a")));
    try {
      ExportToFile(store, o, target);
      QFAIL("the export should have failed");
    } catch (const EError& e) {
      QVERIFY2(e.Message().contains(QStringLiteral("No space left on device")), qPrintable(e.Message()));
    }
    QCOMPARE(ReadFile(target), QByteArray("earlier"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.html"});
  }

  void missingFolderNamesTheFile()
  {
    QTemporaryDir dir;
    // The folder "gone" is never created, so the failure comes when creating the file, before
    // anything is written.
    const QString target = dir.filePath(QStringLiteral("gone/out.csv"));
    try {
      ExportToFile({}, Options(TExportFormat::Csv, true, kNameOnly), target);
      QFAIL("the export should have failed");
    } catch (const EError& e) {
      QVERIFY2(e.Message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(target)), qPrintable(e.Message()));
      QVERIFY2(e.Message().size() > target.size() + 22, qPrintable(e.Message()));
    }
    QVERIFY(!QFile::exists(target));
  }

  // Every form, text and workbook, replaces its file the same way.
  void replacing_data()
  {
    QTest::addColumn<QString>("file");
    // The file name is both the row's label and its value, and its ending selects the form through
    // FormatOf. The four replacement tests below share these rows.
    for (const char* file : {"out.txt", "out.csv", "out.html", "out.xls", "out.xlsx"}) QTest::newRow(file) << file;
  }

  // A new file gets 0666 less the umask; a file replaced keeps its mode.
  void replacingKeepsModes_data() { replacing_data(); }
  void replacingKeepsModes()
  {
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString target = dir.filePath(file);
    const mode_t before = umask(077);
    // The umask belongs to the whole process, and a failing check leaves the function early; the
    // guard restores it on every way out.
    const auto restore = qScopeGuard([before] { umask(before); });
    ExportTo(target);
    // 0666 without the bits of 077 is 0600; with 022 further down it is 0644.
    QCOMPARE(ModeOf(target), 0600u);
    // Removed so that the next export creates the file anew; otherwise it would keep 0600 and the
    // second umask would not be tested.
    QVERIFY(QFile::remove(target));
    umask(022);
    ExportTo(target);
    QCOMPARE(ModeOf(target), 0644u);
    // 0640 is neither of the two modes a umask gave above, so finding it afterwards means it was
    // carried over from the replaced file.
    QCOMPARE(chmod(QFile::encodeName(target).constData(), 0640), 0);
    ExportTo(target);
    QCOMPARE(ModeOf(target), 0640u);
    QVERIFY(IsForm(ReadFile(target), file));
  }

  // A symbolic link is written through: the link stays, its target is replaced.
  void linkIsWrittenThrough_data() { replacing_data(); }
  void linkIsWrittenThrough()
  {
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real-") + file);
    const QString link = dir.filePath(file);
    WriteFile(real, "earlier");
    // The link holds a bare file name, which counts from the link's own folder and not from the
    // current directory.
    QVERIFY(QFile::link(QStringLiteral("real-") + file, link));
    ExportTo(link);
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(IsForm(ReadFile(real), file));
    // Exactly the link and the real file: no temporary file is left. QDir::System lists a broken
    // link too, so it would be counted as well.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 2);
  }

  // A file that may be written in a folder that may not is written in place.
  void lockedFolderIsWrittenInPlace_data() { replacing_data(); }
  void lockedFolderIsWrittenInPlace()
  {
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    const QString target = folder + u'/' + file;
    QVERIFY(QDir().mkdir(folder));
    // Far longer than the small export: if the file were not cut to its new length, the text forms
    // would end in "e" instead of a line end.
    WriteFile(target, QByteArray(100000, 'e'));
    QCOMPARE(chmod(QFile::encodeName(target).constData(), 0666), 0);
    // Nothing can be created, renamed or removed in the folder now, while the file's own mode of
    // 0666 still lets anyone write to it.
    QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // A temporary folder is private to its owner, so it is opened for the other user to pass
    // through.
    QCOMPARE(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // The folder must be writable again before the temporary folder is deleted. Locals are
    // destroyed in reverse order, so this runs after the user has been switched back and before
    // dir cleans up.
    const auto unlock = qScopeGuard([&] { chmod(QFile::encodeName(folder).constData(), 0755); });
    // The super-user may write anywhere: the export runs as another user on the file system.
    TUnprivileged unprivileged;
    // A folder further up may also shut the other user out. Trying the file first tells that case
    // apart from an export that fails.
    const int fd = open(QFile::encodeName(target).constData(), O_WRONLY);
    if (fd < 0) QSKIP("the test folder cannot be reached by an unprivileged user");
    close(fd);
    ExportTo(target);
    // Switched back before the checks, so that they read the result with the rights the test
    // started with.
    unprivileged.End();
    QVERIFY(IsForm(ReadFile(target), file));
    QCOMPARE(ModeOf(target), 0666u);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{file});
  }

  // A full disk is named as such, and the earlier file stays as it was.
  void fullDiskGivesTheReason_data() { replacing_data(); }
  void fullDiskGivesTheReason()
  {
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QByteArray small = QFile::encodeName(dir.filePath(QStringLiteral("small")));
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("small"))));
    // The user is tested first, so the mount is tried only as super-user. The file system is
    // limited to 64 KiB, which makes the disk fill up for real.
    if (geteuid() != 0 || mount("tmpfs", small.constData(), "tmpfs", 0, "size=64k") != 0)
      QSKIP("a small file system can only be mounted by the super-user");
    // Declared after dir, so the unmount comes before the temporary folder is deleted. MNT_DETACH
    // lets it succeed even if something is still open there.
    const auto unmount = qScopeGuard([&] { umount2(small.constData(), MNT_DETACH); });
    const QString target = dir.filePath(QStringLiteral("small/") + file);
    WriteFile(target, "earlier");
    // Names that compress badly, so that even the XLSX form is far past 64 KiB.
    TFileRecords store;
    // A fixed start value gives the same names, and so the same sizes, on every run.
    quint32 x = 12345;
    // 4000 names of 48 letters are 192,000 letters. At about 4.7 bits for one of 26 letters, even
    // ideal packing needs some 113,000 bytes, well above the 65,536 available.
    for (int i = 0; i < 4000; ++i) {
      QString name = QStringLiteral("/");
      for (int k = 0; k < 48; ++k) {
        x = x * 1103515245u + 12345u;
        // Takes the upper half of the number, since the low bits of such a generator repeat after
        // short periods.
        name += QChar(u'a' + char16_t((x >> 16) % 26));
      }
      store.push_back(Record(name));
    }
    try {
      ExportToFile(store, Options(FormatOf(file), true, kNameOnly), target);
      QFAIL("the export should have failed");
    } catch (const EError& e) {
      // The wording differs from that for a missing folder: here the file can be created and it is
      // the writing that fails.
      QVERIFY2(e.Message().startsWith(QStringLiteral("Cannot write file \"%1\". ").arg(target)), qPrintable(e.Message()));
      QVERIFY2(e.Message().endsWith(QStringLiteral("No space left on device")), qPrintable(e.Message()));
    }
    QCOMPARE(ReadFile(target), QByteArray("earlier"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("small"))).entryList(QDir::Files), QStringList{file});
  }

private:
  // Runs file-system calls of this thread as an unprivileged user while the
  // tests run as the super-user (whose file-system rights are dropped with it).
  class TUnprivileged {
  public:
    // Does nothing unless the tests run as super-user; an ordinary user is already bound by the
    // folder's mode.
    TUnprivileged() : FActive(geteuid() == 0)
    {
      // Changes only the user for file access. The effective user stays 0, which is what allows
      // End to switch back.
      if (FActive) setfsuid(65534);
    }
    ~TUnprivileged() { End(); }
    // May be called more than once: the flag is cleared, so the destructor has nothing to do after
    // an explicit call.
    void End()
    {
      if (FActive) setfsuid(0);
      FActive = false;
    }

  private:
    bool FActive;
  };

  // Both workbook endings give the same format, so the choice between XLS and XLSX can come only
  // from the target's name.
  static TExportFormat FormatOf(const QString& File)
  {
    if (File.endsWith(QStringLiteral(".txt"))) return TExportFormat::Txt;
    if (File.endsWith(QStringLiteral(".csv"))) return TExportFormat::Csv;
    if (File.endsWith(QStringLiteral(".html"))) return TExportFormat::Html;
    return TExportFormat::Spreadsheet;
  }
  // Exports a single record named "/a", the text that IsForm looks for. The form follows the name
  // as given, so for a link it is the link's name that counts.
  static void ExportTo(const QString& Target)
  {
    const QString file = QFileInfo(Target).fileName();
    ExportToFile({Record(QStringLiteral("/a"), 1)}, Options(FormatOf(file), true, kNameOnly), Target);
  }
  // The file holds the form its name asks for, complete.
  static bool IsForm(const QByteArray& Bytes, const QString& File)
  {
    // The first four bytes of the compound file format that XLS uses; only the start is checked.
    if (File.endsWith(QStringLiteral(".xls"))) return Bytes.startsWith("\xD0\xCF\x11\xE0");
    // An XLSX file is a ZIP archive. Its end record is written last, so finding it shows that the
    // archive was finished.
    if (File.endsWith(QStringLiteral(".xlsx"))) return Bytes.startsWith("PK\x03\x04") && Bytes.contains("PK\x05\x06");
    return Bytes.startsWith(kBom) && Bytes.endsWith("\r\n") && Bytes.contains("/a");
  }
  static unsigned ModeOf(const QString& Path)
  {
    struct stat st {};
    // stat follows links. The mask drops the file type and keeps the permission bits; a file that
    // cannot be read gives 0, which matches none of the expected modes.
    return stat(QFile::encodeName(Path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
  }
  static void WriteFile(const QString& Path, const QByteArray& Bytes)
  {
    // Closed when it goes out of scope, so the content is on file before the caller starts an
    // export.
    QFile f(Path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
  }
  static QByteArray ReadFile(const QString& Path)
  {
    QFile f(Path);
    // A file that cannot be opened reads as empty, so a missing file fails the comparisons with
    // real content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

// Runs without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TestExportWriters)
#include "test_exportwriters.moc"
