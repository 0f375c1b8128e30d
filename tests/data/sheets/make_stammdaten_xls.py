#!/usr/bin/python3
# Writes Stammdaten.xls, the board sheet the master-data import tests read:
#   /usr/bin/python3 make_stammdaten_xls.py   (needs python3-xlwt)
# The tests write the same cells as .xlsx with the program's own writer.
import os
import xlwt

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Platten")
rows = [
    ["Plattenart", "Länge", "Breite", "Preis", "Stärke"],
    ["", "m", "m", "EUR", "mm"],
    ["HPL1", 2.5, 1.3, "12,5", 19],
    ["", 2, 1, "", 8],
    ["SP19", 2.8, 2.07, "9", 19],
    ["", 3, 1.5, "", 10],
]
for r, row in enumerate(rows):
    for c, value in enumerate(row):
        if value == "":
            continue
        sheet.write(r, c, value)
book.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "Stammdaten.xls"))
