/*
 * Builds spreadsheet fixtures in two independent ways. FillOrderWorkbook drives the program's
 * XlsxWriter cell by cell over two sheets. WriteRawXlsx writes hand-made package XML parts into a
 * temporary directory and has python3 zip them into an .xlsx file.
 */
#include "tests/support/Workbooks.h"

#include "platform/Spreadsheet.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// Cells are addressed row first, then column, from zero. Row 0 gets the five headings, and the
// data rows follow with gaps and edge values.
void FillOrderWorkbook(platform::XlsxWriter& w)
{
    const QStringList head = {QStringLiteral("Bezeichnung"), QStringLiteral("Menge"), QStringLiteral("Länge"),
                              QStringLiteral("Breite"), QStringLiteral("Text")};
    for (int c = 0; c < head.size(); ++c)
        w.setText(0, c, head[c]);
    // Column 4 repeats the figure of column 2 as text, with a comma decimal and dot grouping.
    w.setText(1, 0, QStringLiteral("Tür"));
    w.setNumber(1, 1, 2);
    w.setNumber(1, 2, 1234.5);
    w.setNumber(1, 3, 600);
    w.setText(1, 4, QStringLiteral("1.234,5"));
    w.setText(3, 0, QStringLiteral("Größe Ü"));
    w.setNumber(3, 1, 3);
    w.setNumber(3, 2, 60.55);
    w.setNumber(3, 3, 0.5);
    w.setText(3, 4, QStringLiteral("ohne"));
    // Row 4 holds only blanks and an empty string, so the row has cells but no content.
    w.setText(4, 0, QStringLiteral("  "));
    w.setText(4, 1, QString());
    w.setText(5, 0, QStringLiteral("Seite"));
    w.setNumber(5, 1, 1);
    w.setNumber(5, 2, -7);
    w.setNumber(5, 3, 1e-05);
    w.setNumber(5, 4, 12345678901234.0);
    w.setValue(6, 0, QDate(2026, 12, 12));
    w.setValue(6, 1, true);
    // The following calls write to the new sheet, which is why the writer is left on it.
    w.addSheet(QStringLiteral("Kanten"));
    w.setText(0, 0, QStringLiteral("ABS weiß"));
    w.setNumber(0, 1, 2);
    // Column 27 lies past the single-letter columns, so its reference needs two letters.
    w.setText(1, 27, QStringLiteral("AB2"));
}

bool WriteRawXlsx(const QString& path, const QByteArray& sheetData, const QByteArray& sharedItems)
{
    // Without python3 at this fixed path no zip can be made, and the caller gets false before
    // anything is written.
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        return false;
    // The directory is removed when the function returns, so the zip step must finish before then.
    QTemporaryDir parts;
    auto put = [&](const QString& name, const QByteArray& xml) {
        const QString file = parts.filePath(name);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(xml) == xml.size();
    };
    QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    // A null array, the default, means no shared-string part. An empty but non-null array still
    // adds the relationship and an empty table.
    if (!sharedItems.isNull())
        rels += "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    rels += "</Relationships>";
    const bool written =
        put(QStringLiteral("xl/workbook.xml"),
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<sheets><sheet name=\"Tabelle1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
        && put(QStringLiteral("xl/_rels/workbook.xml.rels"), rels)
        && put(QStringLiteral("xl/worksheets/sheet1.xml"),
               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                   + sheetData + "</sheetData></worksheet>")
        && (sharedItems.isNull()
            || put(QStringLiteral("xl/sharedStrings.xml"),
                   "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + sharedItems + "</sst>"));
    if (!written)
        return false;
    // The script stores each file under its path relative to the parts directory, which gives
    // entry names such as xl/workbook.xml.
    QProcess zip;
    zip.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral("-c"),
               QStringLiteral("import os, sys, zipfile\n"
                              "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                              "for root, _, files in os.walk(sys.argv[2]):\n"
                              "    for f in files:\n"
                              "        p = os.path.join(root, f)\n"
                              "        z.write(p, os.path.relpath(p, sys.argv[2]))\n"
                              "z.close()\n"),
               path, parts.path()});
    // Success needs the process to finish within 60 seconds, exit normally with code 0, and leave
    // the output file behind.
    return zip.waitForFinished(60000) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0
        && QFile::exists(path);
}

} // namespace testsupport
