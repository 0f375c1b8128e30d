#!/usr/bin/python3
# Writes the .XLS workbooks of the CAD and cutting-service import tests:
#   /usr/bin/python3 make_xls.py   (needs python3-xlwt)
# They hold the same cells as the .xlsx workbooks the tests write with the
# program's own writer, and must read into the same order rows.
import os
import xlwt

here = os.path.dirname(os.path.abspath(__file__))


def col(letters):
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n - 1


def sheet(book, name, rows):
    s = book.add_sheet(name)
    for r, cells in enumerate(rows):
        for letters, value in cells.items():
            s.write(r, col(letters), value)


book = xlwt.Workbook(encoding="utf-8")
sheet(book, "Zuschnitt (2)", [
    {"A": "Anz"},
    {"A": 2.0, "B": "Z|1", "C": "Seite", "D": "SP19", "G": 720.0, "H": 560.0, "L": "ABS2",
     "M": "KM", "J": "KJ", "K": "KK", "P": "C:\\a\\p.dxf", "Q": "q.mpr"},
    {"A": 1.0, "C": "Leiste", "G": 900.0},
])
sheet(book, "Fertigteile", [
    {"A": "Menge", "B": "Material"},
    {"A": 4.0, "B": "Griff", "C": "mehr"},
])
book.save(os.path.join(here, "TRUNZ2.XLS"))

book = xlwt.Workbook(encoding="utf-8")
sheet(book, "Tabelle1", [
    {"A": "Morvi-Pellomar 2.1"},
    {"A": "Materialdaten:"},
    {"A": "NEU19", "B": 2800.0, "C": 2070.0, "E": "J", "F": 10.0, "G": 4.4},
    {"B": 2500.0, "C": 1250.0, "E": "J", "F": 10.0, "G": 4.4},
    {"B": 2000.0, "C": 1000.0, "E": "J", "F": 10.0, "G": 4.4},
    {"A": "PROF", "B": 6000.0, "C": 0.0, "E": "N", "F": 5.0, "G": 3.0},
    {"A": "Zuschnittsliste:"},
    {"B": 500.0, "C": 0.0, "D": 2.0, "E": "Leiste", "F": "ID1"},
    {"A": "NEU19", "B": 700.5, "C": 400.0, "D": 1.0, "E": "Seite", "F": "ID2"},
    {"A": "MDF19", "B": 0.0, "C": 100.0, "D": 1.0},
])
book.save(os.path.join(here, "PELLO.XLS"))
