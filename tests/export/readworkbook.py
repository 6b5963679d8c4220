#!/usr/bin/python3
"""Reads a workbook with an independent reader and prints what the export
tests check, as JSON: the first sheet's cells (row, column, kind, text,
number format) and the widths of the columns that have one."""
import json
import sys


def read_xlsx(path):
    import openpyxl
    sheet = openpyxl.load_workbook(path).worksheets[0]
    cells = []
    for row in sheet.iter_rows():
        for c in row:
            if c.value is None:
                kind = "empty" if c.number_format == "General" else "blank"
            else:
                kind = "text" if c.data_type == "s" else c.data_type
            cells.append([c.row - 1, c.column - 1, kind, c.value or "", c.number_format])
    widths = {}
    for letter, dim in sheet.column_dimensions.items():
        if dim.customWidth:
            for col in range(dim.min, dim.max + 1):
                widths[col - 1] = dim.width
    if len(cells) == 1 and cells[0][2] == "empty":
        cells = []  # the one cell openpyxl shows for an empty sheet
    return cells, widths


def read_xls(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    kinds = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_BLANK: "blank", xlrd.XL_CELL_EMPTY: "empty"}
    cells = []
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            xf = book.xf_list[cell.xf_index]
            fmt = book.format_map[xf.format_key].format_str
            cells.append([r, c, kinds.get(cell.ctype, str(cell.ctype)), cell.value, fmt])
    widths = {col: info.width / 256 for col, info in sheet.colinfo_map.items()}
    return cells, widths


path = sys.argv[1]
with open(path, "rb") as f:
    magic = f.read(4)
# The content decides, not the name: a zip package is XLSX, a compound file XLS.
cells, widths = read_xlsx(path) if magic == b"PK\x03\x04" else read_xls(path)
print(json.dumps({"cells": cells, "widths": {str(k): v for k, v in sorted(widths.items())}}))
