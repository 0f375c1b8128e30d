#!/usr/bin/python3
# Writes Formen.xlsx: a small workbook whose XML uses the forms the program's
# own writer does not write (inline strings, rich-text shared strings,
# phonetic runs, cached formula values, booleans, error values, cells
# formatted as dates and times, cells without a reference, a sheet part under
# an unusual name):  /usr/bin/python3 make_xlsx.py
import os
import zipfile

NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"

parts = {
    "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
    "_rels/.rels": f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
    "xl/workbook.xml": f'<?xml version="1.0" encoding="UTF-8"?><workbook {NS}><sheets>'
                       '<sheet name="Zweites" sheetId="2" r:id="rId2"/>'
                       '<sheet name="Erstes" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels": f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                                  f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/eins.xml"/>'
                                  f'<Relationship Id="rId2" Type="{REL}/worksheet" Target="/xl/worksheets/zwei.xml"/>'
                                  f'<Relationship Id="rId3" Type="{REL}/sharedStrings" Target="strings.xml"/>'
                                  f'<Relationship Id="rId4" Type="{REL}/styles" Target="styles.xml"/></Relationships>',
    "xl/strings.xml": f'<?xml version="1.0" encoding="UTF-8"?><sst {NS} count="3" uniqueCount="3">'
                      '<si><t>Kante</t></si>'
                      '<si><r><rPr><b/></rPr><t>Tür </t></r><r><t xml:space="preserve">links</t></r>'
                      '<rPh sb="0" eb="1"><t>x</t></rPh></si>'
                      '<si><t>a_x000D_b</t></si></sst>',
    "xl/styles.xml": f'<?xml version="1.0" encoding="UTF-8"?><styleSheet {NS}>'
                     '<numFmts count="1"><numFmt numFmtId="164" formatCode="dd/mm/yyyy;@"/></numFmts>'
                     '<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>'
                     '<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="14"/><xf numFmtId="21"/></cellXfs>'
                     '</styleSheet>',
    "xl/worksheets/eins.xml": f'<?xml version="1.0" encoding="UTF-8"?><worksheet {NS}><sheetData>'
                              '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>Größe</t></is></c>'
                              '<c r="C1" t="inlineStr"><is><r><t>Ü</t></r><r><t>ber</t></r></is></c></row>'
                              '<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2"><v>1234.5</v></c>'
                              '<c r="C2" t="str"><f>A1&amp;"x"</f><v>Kantex</v></c><c r="D2" t="b"><v>1</v></c>'
                              '<c r="E2" t="e"><v>#DIV/0!</v></c><c r="F2" s="1"/></row>'
                              '<row r="4"><c r="A4" s="1"><v>46368</v></c><c r="B4" s="2"><v>46368.5</v></c>'
                              '<c r="C4" s="3"><v>0.75</v></c><c r="D4" t="s"><v>2</v></c></row>'
                              '<row><c><v>7</v></c><c t="inlineStr"><is><t>ohne Adresse</t></is></c></row>'
                              '<row r="9"><c r="A9" s="1"/></row>'
                              '</sheetData></worksheet>',
    "xl/worksheets/zwei.xml": f'<?xml version="1.0" encoding="UTF-8"?><worksheet {NS}><sheetData>'
                              '<row r="3"><c r="AB3" t="inlineStr"><is><t>AB3</t></is></c></row>'
                              '</sheetData></worksheet>',
}

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Formen.xlsx")
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text.encode("utf-8"))
