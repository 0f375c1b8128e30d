#!/usr/bin/python3
# Writes Auftrag.xls, the two-sheet workbook the spreadsheet tests read:
#   /usr/bin/python3 make_xls.py   (needs python3-xlwt)
# The tests write the same cells as .xlsx with the program's own writer and
# expect both files to read alike.
import datetime
import os
import xlwt

book = xlwt.Workbook(encoding="utf-8")
date_style = xlwt.easyxf(num_format_str="DD.MM.YYYY")

parts = book.add_sheet("Teile")
rows = [
    ["Bezeichnung", "Menge", "Länge", "Breite", "Text"],
    ["Tür", 2, 1234.5, 600, "1.234,5"],
    [],                                   # a blank row
    ["Größe Ü", 3, 60.55, 0.5, "ohne"],
    ["  ", "", None, None, None],          # blanks only
    ["Seite", 1, -7, 1e-05, 12345678901234],
]
for r, row in enumerate(rows):
    for c, value in enumerate(row):
        if value is None:
            continue
        parts.write(r, c, value)
parts.write(6, 0, datetime.date(2026, 12, 12), date_style)
parts.write(6, 1, True)

edges = book.add_sheet("Kanten")
edges.write(0, 0, "ABS weiß")
edges.write(0, 1, 2)
edges.write(1, 27, "AB2")                 # column AB

book.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "Auftrag.xls"))
