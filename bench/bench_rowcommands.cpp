// bench_rowcommands [files]
//
// Times the row commands that touch the disk or the clipboard on a list of
// real files (default 50,000 empty files in a temporary folder): Copy Files
// and Copy to Clipboard (Include Paths) of all rows, Send to Recycle Bin of
// 5,000 rows (the home trash lives in the temporary folder too), Permanently
// Delete of every second row and then of all the rest. The confirmations are
// answered Yes at once.

#include "benchclock.h"
#include "platform/fsname.h"
#include "support/clocaleformat.h"
#include "ui/resultsmodel.h"
#include "ui/rowcommands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir tmp;
  qputenv("HOME", QFile::encodeName(tmp.path()));
  qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path()) + "/data");
  QApplication app(argc, argv);
  const long files = argc > 1 ? std::max(20000L, std::atol(argv[1])) : 50000L;

  const QString dir = tmp.path() + QStringLiteral("/files/");
  QDir().mkpath(dir);
  std::vector<TMyRecord> batch(static_cast<size_t>(files));
  for (long i = 0; i < files; ++i) {
    TMyRecord& r = batch[size_t(i)];
    r.FName = QStringLiteral("module%1.dll").arg(i);
    r.FFullName = dir + r.FName;
    const int fd = ::open(platform::EncodeName(r.FFullName).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    ::close(fd);
  }

  TFileRecords store;
  QTableView view;
  auto* model = new TResultsModel(store, CLocaleFormat, &view);
  view.setModel(model);
  view.resize(800, 600);
  view.show();
  model->AppendBatch(batch);
  QPointer<TFormRenameFile> formRenameFile;
  TRowCommands rows(model, view.selectionModel(), formRenameFile, &view);

  QTimer yes;
  QObject::connect(&yes, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      for (QAbstractButton* b : box->buttons())
        if (b->text() == QLatin1String("Yes")) b->click();
  });
  yes.start(1);

  auto selectRows = [&](const std::function<bool(qsizetype)>& Pick) {
    QItemSelection selection;
    for (qsizetype r = 0; r < model->Count(); ++r)
      if (Pick(r)) selection.select(model->index(int(r), 0), model->index(int(r), TResultsModel::ColumnCount - 1));
    view.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  };

  std::printf("bench_rowcommands: %ld files\n", files);

  view.selectAll();
  Timed("Copy Files to Clipboard, all rows", [&] { rows.CopyFiles(); });
  Timed("Copy to Clipboard (Include Paths), all", [&] { rows.CopyNames(true); });
  selectRows([](qsizetype r) { return r < 5000; });
  Timed("Send to Recycle Bin, 5,000 rows", [&] { rows.SendToTrash(); });
  selectRows([](qsizetype r) { return r % 2 == 0; });
  Timed("Permanently Delete, every second row", [&] { rows.DeletePermanently(); });
  view.selectAll();
  Timed("Permanently Delete, all the rest", [&] { rows.DeletePermanently(); });
  std::printf("  rows left: %zu\n", store.size());
  return store.empty() ? 0 : 1;
}
