// bench_commands [rows]
//
// Times the list commands of the main window on a large result list (default
// 1,000,000 rows): Select All, Invert Selection, Select None, Find and a sort
// through a header click, and Remove from List of scattered rows and of all,
// each with the list repainted on the headless platform.

#include "benchclock.h"
#include "scan/datetext.h"
#include "support/clocaleformat.h"
#include "ui/appformaccess.h"
#include "ui/application.h"
#include "ui/finddialog.h"
#include "ui/main.h"
#include "ui/resultsmodel.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir settings;
  qputenv("DRAVINEL_SETTINGS_DIR", settings.path().toUtf8());
  TDravinelApp app(argc, argv);
  const long rows = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1000000L;

  TAppContext ctx;
  TAppForm form(ctx);
  form.show();
  std::vector<TMyRecord> batch;
  batch.reserve(size_t(rows));
  for (long i = 0; i < rows; ++i) {
    TMyRecord r;
    r.FFullName = QStringLiteral("/srv/tree/d%1/sub%2/file%3.%4").arg(i % 97).arg(i % 13).arg(i).arg(i % 3 ? "dll" : "exe");
    r.FName = r.FFullName.section(u'/', -1);
    r.FBits = i % 3 ? QStringLiteral("DLL32") : QStringLiteral("EXE64");
    r.FExtension = i % 3 ? QStringLiteral("DLL") : QStringLiteral("EXE");
    r.FDate = DateTextOf(std::time_t(1600000000 + (i * 7919) % 100000000), CLocaleFormat);
    r.FSize = (i * 104729) % 50000000;
    batch.push_back(std::move(r));
  }
  Ui(&form).ListModel->AppendBatch(batch);
  QCoreApplication::processEvents();

  std::printf("window commands on %ld rows (icons on):\n", rows);
  Timed("Select All", [&] { form.SelectAll1Click(); });
  Timed("Invert Selection", [&] { form.InvertSelection1Click(); });
  Timed("Select None", [&] { form.Selectnone1Click(); });
  Ui(&form).FindDialog1->SetFindText(QStringLiteral("SUB7/FILE1"));
  Timed("Find", [&] { Ui(&form).FindDialog1->FindNextButton()->click(); });
  form.SelectAll1Click();
  Timed("Invert all -> none", [&] { form.InvertSelection1Click(); });
  static const char* const Names[] = {"Filename", "Bits", "Extension", "Date Modified", "Size (bytes)"};
  for (int c = 0; c < 5; ++c)
    Timed((std::string("sort ") + Names[c]).c_str(),
          [&] { emit Ui(&form).ListView1->horizontalHeader()->sectionClicked(c); });
  // With about 8,500 scattered rows selected: a sort keeps them on their row
  // positions, then Remove from List takes them off; last, the rest of the list.
  const auto removeSelected = [&](const char* label) {
    const long long before = Ui(&form).ListModel->Count();
    Timed(label, [&] { form.DeletefromList1Click(); });
    std::printf("    %lld of %lld rows\n", before - static_cast<long long>(Ui(&form).ListModel->Count()), before);
  };
  Ui(&form).FindDialog1->FindNextButton()->click();
  Timed("sort Filename, rows selected", [&] { emit Ui(&form).ListView1->horizontalHeader()->sectionClicked(0); });
  // One scattered selection replaced by another (about 330,000 ranges each way).
  Ui(&form).FindDialog1->SetFindText(QStringLiteral(".EXE"));
  Timed("Find, scattered result", [&] { Ui(&form).FindDialog1->FindNextButton()->click(); });
  Timed("Invert, scattered", [&] { form.InvertSelection1Click(); });
  Ui(&form).FindDialog1->SetFindText(QStringLiteral("SUB7/FILE1"));
  Ui(&form).FindDialog1->FindNextButton()->click();
  removeSelected("remove scattered rows");
  form.SelectAll1Click();
  removeSelected("remove all rows");
  return 0;
}
