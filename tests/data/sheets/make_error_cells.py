#!/usr/bin/python3
# Writes Fehlerzellen.xlsx: a parts list whose quantity and size cells hold
# what is no number, as other spreadsheet programs save it: error values,
# a word, and formulas stored without their result (the writer left the
# computing to the program that opens the file):  /usr/bin/python3 make_error_cells.py
import os
import zipfile

NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def text(ref, t):
    return f'<c r="{ref}" t="inlineStr"><is><t>{t}</t></is></c>'


def num(ref, v):
    return f'<c r="{ref}"><v>{v}</v></c>'


def error(ref, v):
    return f'<c r="{ref}" t="e"><v>{v}</v></c>'


def formula(ref, f):
    return f'<c r="{ref}"><f>{f}</f></c>'


def row(n, cells):
    return f'<row r="{n}">' + "".join(cells) + '</row>'


rows = [
    row(1, [text("A1", "Teil"), text("B1", "Anzahl"), text("C1", "Material"), text("D1", "Länge"), text("E1", "Breite")]),
    row(2, [text("A2", "Seite"), num("B2", 2), text("C2", "SP19"), num("D2", 720), num("E2", 560)]),
    row(3, [text("A3", "Boden"), error("B3", "#DIV/0!"), text("C3", "SP19"), num("D3", 600), num("E3", 400)]),
    row(4, [text("A4", "Deckel"), formula("B4", "B2*2"), text("C4", "SP19"), num("D4", 600), num("E4", 400)]),
    row(5, [text("A5", "Tür"), text("B5", "viele"), text("C5", "SP19"), num("D5", 700), num("E5", 400)]),
    row(6, [text("A6", "Leiste"), num("B6", 1), text("C6", "SP19"), num("D6", 900), error("E6", "#N/A")]),
    row(7, [text("A7", "Sockel"), num("B7", 3), text("C7", "SP19"), formula("D7", "D2/2"), formula("E7", "E2")]),
    row(8, [text("A8", "Null"), num("B8", 0), text("C8", "SP19"), num("D8", 100), num("E8", 100)]),
    row(9, [text("A9", "Notiz ohne Menge")]),
]

parts = {
    "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
    "_rels/.rels": f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
    "xl/workbook.xml": f'<?xml version="1.0" encoding="UTF-8"?><workbook {NS}><sheets>'
                       '<sheet name="Teile" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels": f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                                  f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/></Relationships>',
    "xl/worksheets/sheet1.xml": f'<?xml version="1.0" encoding="UTF-8"?><worksheet {NS}><sheetData>'
                                + "".join(rows) + '</sheetData></worksheet>',
}

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Fehlerzellen.xlsx")
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for name, content in parts.items():
        z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), content.encode("utf-8"), zipfile.ZIP_DEFLATED)
