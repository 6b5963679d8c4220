// XLSX writer on libxlsxwriter in its constant-memory mode: each row goes to
// a temporary file as soon as the next one starts, so memory stays bounded
// whatever the row count.

#include "export/workbook.h"

#include "platform/error.h"

#include <QFile>

#include <xlsxwriter.h>

namespace {

class TXlsxWorkbook final : public TWorkbookWriter {
public:
  explicit TXlsxWorkbook(const QString& Path)
  {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    FBook = workbook_new_opt(QFile::encodeName(Path).constData(), &options);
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

  void Save() override
  {
    lxw_workbook* book = FBook;
    FBook = nullptr;
    Check(workbook_close(book));
  }

private:
  static void Check(lxw_error Error)
  {
    if (Error != LXW_NO_ERROR) throw EError(QString::fromUtf8(lxw_strerror(Error)));
  }

  lxw_workbook* FBook = nullptr;
  lxw_worksheet* FSheet = nullptr;
  lxw_format* FText = nullptr;
};

}  // namespace

std::unique_ptr<TWorkbookWriter> NewXlsxWorkbook(const QString& Path)
{
  return std::make_unique<TXlsxWorkbook>(Path);
}
