#!/usr/bin/python3
# Dumps an xls workbook as python3-xlrd reads it, for the xls oracle test: a first line with the date
# system and sheet names, then one JSON object per cell that is not empty: sheet, row, column, the
# format id of its style, its kind (text, number, date, bool, error, blank) and its value.
import json
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
print(json.dumps({"date1904": book.datemode == 1, "sheets": book.sheet_names()}, ensure_ascii=False))
kinds = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_DATE: "date",
         xlrd.XL_CELL_BOOLEAN: "bool", xlrd.XL_CELL_ERROR: "error", xlrd.XL_CELL_BLANK: "blank"}
for s, sheet in enumerate(book.sheets()):
    for r in range(sheet.nrows):
        for c, cell in enumerate(sheet.row(r)):
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            value = cell.value
            if cell.ctype == xlrd.XL_CELL_ERROR:
                value = xlrd.error_text_from_code.get(value, "#N/A")
            elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                value = bool(value)
            elif cell.ctype == xlrd.XL_CELL_BLANK:
                value = None
            xf = book.xf_list[cell.xf_index]
            print(json.dumps({"s": s, "r": r, "c": c, "fmt": xf.format_key,
                              "code": book.format_map[xf.format_key].format_str,
                              "kind": kinds[cell.ctype], "value": value}, ensure_ascii=False))
