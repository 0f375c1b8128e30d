#!/usr/bin/python3
# Writes Formeln.xls and Formeln.xlsx: one workbook full of formulas, saved by
# a real spreadsheet program in both formats, so the tests can check that the
# two files read alike, formula results included.
#   /usr/bin/python3 make_formula_sheets.py   (needs libreoffice-calc, once;
#   the tests only read the files written here)
# The workbook is written as a flat OpenDocument file first; the spreadsheet
# program calculates every formula while converting it.
import datetime
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape, quoteattr

here = os.path.dirname(os.path.abspath(__file__))


class F:
    """A formula in OpenFormula syntax, e.g. F("[.D2]-160")."""

    def __init__(self, text, style=None):
        self.text = text
        self.style = style


class D:
    """A date or date and time, shown with a date format."""

    def __init__(self, value, style="datum"):
        self.value = value
        self.style = style


def cell(value):
    if value is None:
        return "<table:table-cell/>"
    if isinstance(value, F):
        style = f" table:style-name={quoteattr(value.style)}" if value.style else ""
        return f"<table:table-cell{style} table:formula={quoteattr('of:=' + value.text)}/>"
    if isinstance(value, D):
        return (f"<table:table-cell table:style-name={quoteattr(value.style)} office:value-type=\"date\" "
                f"office:date-value=\"{value.value.isoformat()}\"/>")
    if isinstance(value, bool):
        return (f"<table:table-cell office:value-type=\"boolean\" "
                f"office:boolean-value=\"{'true' if value else 'false'}\"/>")
    if isinstance(value, (int, float)):
        return f"<table:table-cell office:value-type=\"float\" office:value=\"{value!r}\"/>"
    return f"<table:table-cell office:value-type=\"string\"><text:p>{escape(value)}</text:p></table:table-cell>"


def table(name, rows):
    out = [f"<table:table table:name={quoteattr(name)}>"]
    for row in rows:
        out.append("<table:table-row>" + "".join(cell(v) for v in row) + "</table:table-row>")
    out.append("</table:table>")
    return "\n".join(out)


# The parts list an Excel definition imports: sizes, quantities and names
# worked out by formulas from the first part.
teile = [
    ["Bezeichnung", "Menge", "Länge", "Breite", "Material", "Kante", "Nummer"],
    ["Seite", 2, 720, 560, "SP19", "ABS2", 716],
    [F('[.A2]&" links"'), F("[.B2]*2"), F("[.C2]-38"), F("[.D2]"), F("[.E2]"), F('LEFT([.F2];3)&"1"'),
     F('TEXT([.G2];"0")')],
    ["Boden", F("1+1"), 1200.5, F("[.D2]-160"), F('IF([.B4]>1;"MDF19";"SP19")'), None, F("[.G2]+1")],
    ["Fachboden", F("[.B3]/4"), F("[.C4]*2"), F("ROUND([.D4]/3;1)"), F('"Größe "&"Ü"'), F('""'), F("1/3")],
    [F('REPT("Fach";2)'), 0, 100, 100, "SP19"],
]

# Every kind of formula result and of plain cell, side by side.
long_text = "Länge über Maß " * 700            # about 10500 characters: longer than one record
formen = [
    [F("1>0"), F("1/0"), True, F("NA()"), F("DATE(2026;12;12)", "datum"), D(datetime.date(2026, 12, 12)),
     F('"Ω Straße"'), "Ω Straße"],
    [F('REPT("Abc";4000)'), long_text, F('[.B2]&"!"')],
    [0.01, -7, 1e-05, 12345678901234, 1234.5, F("0.1+0.2"), F("-[.B3]*1000000")],
    [D(datetime.datetime(2026, 12, 12, 12, 0), "zeitpunkt"), F("DATE(2026;12;12)+0.5", "zeitpunkt"),
     F("0.75", "uhrzeit"), F("1<0"), F('"  "'), F("[.Z99]")],
]

# A longer list: many distinct texts and rows of whole numbers side by side.
liste = [["Teil", "Menge", "Länge", "Breite", "Fläche"]]
for i in range(1, 301):
    liste.append([f"Teil {i:03d} Größe {i * 7 % 13}", i % 5 + 1, 100 + i, 50 + 2 * i, F(f"[.C{i + 1}]*[.D{i + 1}]")])

document = f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
 <number:date-style style:name="N1"><number:day number:style="long"/><number:text>.</number:text>
  <number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/></number:date-style>
 <number:date-style style:name="N2"><number:day number:style="long"/><number:text>.</number:text>
  <number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/>
  <number:text> </number:text><number:hours number:style="long"/><number:text>:</number:text>
  <number:minutes number:style="long"/></number:date-style>
 <number:time-style style:name="N3"><number:hours number:style="long"/><number:text>:</number:text>
  <number:minutes number:style="long"/></number:time-style>
 <style:style style:name="datum" style:family="table-cell" style:data-style-name="N1"/>
 <style:style style:name="zeitpunkt" style:family="table-cell" style:data-style-name="N2"/>
 <style:style style:name="uhrzeit" style:family="table-cell" style:data-style-name="N3"/>
</office:automatic-styles>
<office:body><office:spreadsheet>
{table("Teile", teile)}
{table("Formen", formen)}
{table("Liste", liste)}
</office:spreadsheet></office:body></office:document>
"""

with tempfile.TemporaryDirectory() as tmp:
    source = os.path.join(tmp, "Formeln.fods")
    with open(source, "w", encoding="utf-8") as f:
        f.write(document)
    profile = "file://" + os.path.join(tmp, "profil")
    for target in ("xls:MS Excel 97", "xlsx:Calc MS Excel 2007 XML"):
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", target,
                        "--outdir", here, source], check=True, stdout=subprocess.DEVNULL)
for ext in ("xls", "xlsx"):
    if not os.path.exists(os.path.join(here, "Formeln." + ext)):
        sys.exit("Formeln." + ext + " was not written")
