// XLSX writer on libxlsxwriter in its constant-memory mode: each row goes to
// a temporary file as soon as the next one starts, so memory stays bounded
// whatever the row count. The library writes the workbook to a private file
// of the temporary folder, which is then copied to the destination.

#include "export/workbook.h"

#include "export/filereplace.h"
#include "platform/error.h"

#include <QFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

namespace {

class TXlsxWorkbook final : public TWorkbookWriter {
public:
  TXlsxWorkbook()
  {
    if (!FScratch.open())
      throw EError(QStringLiteral("The workbook could not be created. %1").arg(FScratch.errorString()));
    FScratch.close();  // the name stays taken until the writer is freed
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    FBook = workbook_new_opt(QFile::encodeName(FScratch.fileName()).constData(), &options);
    if (!FBook) throw EError(QStringLiteral("The workbook could not be created."));
    FSheet = workbook_add_worksheet(FBook, nullptr);
    FText = workbook_add_format(FBook);
    if (!FSheet || !FText) throw EError(QStringLiteral("The workbook could not be created."));
    format_set_num_format(FText, "@");
  }

  ~TXlsxWorkbook() override
  {
    // A workbook that was not saved is freed without writing anything.
    if (FBook) lxw_workbook_free(FBook);
  }

  int MaxRows() const override { return LXW_ROW_MAX; }
  int MaxColumns() const override { return LXW_COL_MAX; }

  void SetTextCell(int Row, int Column, const QString& Text) override
  {
    const lxw_error error =
      Text.isEmpty() ? worksheet_write_blank(FSheet, lxw_row_t(Row), lxw_col_t(Column), FText)
                     : worksheet_write_string(FSheet, lxw_row_t(Row), lxw_col_t(Column), Text.toUtf8().constData(), FText);
    Check(error);
  }

  void SetColumnWidth(int Column, int Characters) override
  {
    Check(worksheet_set_column(FSheet, lxw_col_t(Column), lxw_col_t(Column), Characters, nullptr));
  }

  void Save(QIODevice& Out) override
  {
    lxw_workbook* book = FBook;
    FBook = nullptr;
    Check(workbook_close(book));
    QFile written(FScratch.fileName());
    if (!written.open(QIODevice::ReadOnly)) throw EError(written.errorString());
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
      const qint64 n = written.read(block.data(), block.size());
      if (n < 0) throw EError(written.errorString());
      if (n == 0) break;
      WriteAll(Out, block.constData(), n);
    }
  }

private:
  static void Check(lxw_error Error)
  {
    if (Error != LXW_NO_ERROR) throw EError(QString::fromUtf8(lxw_strerror(Error)));
  }

  QTemporaryFile FScratch;
  lxw_workbook* FBook = nullptr;
  lxw_worksheet* FSheet = nullptr;
  lxw_format* FText = nullptr;
};

}  // namespace

std::unique_ptr<TWorkbookWriter> NewXlsxWorkbook()
{
  return std::make_unique<TXlsxWorkbook>();
}
