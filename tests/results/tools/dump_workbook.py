"""Prints what the workbook tests check of an .xlsx file, read by openpyxl.

Usage: dump_workbook.py FILE [SHEET!CELL ...]
Prints "sheets: a|b", "active: n", "merged N: ranges" per sheet, "max_column N: c",
then "SHEET!CELL=value|number format|data type" for each cell asked for, and
"SHEET!COL width=w" for each "SHEET!COL:width" asked for (w as stored, "none" unset).
"""
import sys

import openpyxl


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    print("sheets: " + "|".join(book.sheetnames))
    print("active: %d" % book.index(book.active))
    for n, sheet in enumerate(book.worksheets, 1):
        ranges = sorted(str(r) for r in sheet.merged_cells.ranges)
        print("merged %d: %s" % (n, " ".join(ranges)))
        print("max_column %d: %d" % (n, sheet.max_column))
    for ref in sys.argv[2:]:
        if ref.endswith(":width"):
            sheet_no, col = ref[: -len(":width")].split("!")
            dims = book.worksheets[int(sheet_no) - 1].column_dimensions
            width = dims[col].width if col in dims and dims[col].customWidth else None
            print("%s!%s width=%s" % (sheet_no, col, "none" if width is None else "%g" % width))
            continue
        sheet_no, cell = ref.split("!")
        c = book.worksheets[int(sheet_no) - 1][cell]
        print("%s=%s|%s|%s" % (ref, "" if c.value is None else c.value, c.number_format, c.data_type))


if __name__ == "__main__":
    main()
