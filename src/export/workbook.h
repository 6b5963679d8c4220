#pragma once
// A small workbook interface: one worksheet of text cells (number format
// "@"), column widths, save. Two writers stand behind it: XLSX and the
// Excel 97-2003 format (XLS).

#include <QString>

#include <memory>

class QIODevice;

class TWorkbookWriter {
public:
  virtual ~TWorkbookWriter() = default;

  virtual int MaxRows() const = 0;
  virtual int MaxColumns() const = 0;
  // Characters a cell holds at most (UTF-16 code units).
  static constexpr int MaxCellText = 32767;

  // A text cell at the 0-based position. Cells come row by row, left to
  // right; an empty text gives an empty cell of the text format.
  virtual void SetTextCell(int Row, int Column, const QString& Text) = 0;
  // Width of a column in characters.
  virtual void SetColumnWidth(int Column, int Characters) = 0;
  // Writes the whole workbook to Out. Throws EError with the reason.
  virtual void Save(QIODevice& Out) = 0;
};

std::unique_ptr<TWorkbookWriter> NewXlsxWorkbook();
std::unique_ptr<TWorkbookWriter> NewXlsWorkbook();
