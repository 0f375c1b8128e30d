/*
 * Builds the Schelling saw file from the current order grid. SchellingLines walks the grid rows
 * and assembles fixed-width records from the SchellingText and SchellingNum field formatters and
 * from SchellingBarcode. ExportSchelling picks the folder, names the file through
 * SchellingFileName and writes the records. The order grid, its header and the main settings are
 * read when the export runs, so the file reflects whatever order is loaded then. Nothing is
 * written when no row qualifies as a part.
 */
#include "export/SchellingFile.h"

#include "workspace/OrderModel.h"
#include "workspace/PathMacros.h"
#include "workspace/SettingsFiles.h"
#include "export/ExportFiles.h"
#include "export/MachineExport.h"
#include "export/SykaplanFile.h"
#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/Dialogs.h"
#include "workspace/OrderReading.h"

#include <QDir>

QString SchellingText(const QString& text, int width)
{
    return SykaplanFixedText(text, width);
}

QString SchellingNum(const QString& text, int width, int decimals)
{
    const double value = TextToFloat(text);
    // Decimals widen the field by their count plus the point: width 6 with 3 decimals prints 562.5
    // with "%10.3f" as "   562.500", while with no decimals the width stands as given.
    const int w = decimals > 0 ? width + decimals + 1 : width;
    // Any comma the formatting yields becomes a point, so the number carries a decimal point.
    return QString::asprintf("%*.*f", w, decimals, value).replace(QLatin1Char(','), QLatin1Char('.'));
}

QString SchellingBarcode(int row, const QStringList& definitions)
{
    QString code;
    // At most six definitions count, and an empty one adds nothing to the code.
    for (int k = 0; k < 6 && k < definitions.size(); ++k) {
        const QString& def = definitions[k];
        if (def.isEmpty())
            continue;
        // A definition takes its grid column from characters 0-1 and its field length from
        // characters 3-4; an unreadable value gives 0.
        const int column = ParseInt(def.mid(0, 2), 0);
        const int n = ParseInt(def.mid(3, 2), 0);
        QString piece;
        const QStringList words =
            Order().SG_Quorix.Cell(column, row).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Each blank-separated word is read as an integer and right-aligned in four characters:
        // cell "12 7" with length 10 gives "  12   7", padded to "  12   700", then blanks zeroed
        // to "0012000700".
        for (const QString& word : words)
            piece += QString::number(ParseInt(word, 0)).rightJustified(4, QLatin1Char(' '));
        if (piece.size() < n)
            piece = piece.leftJustified(n, QLatin1Char('0'));
        for (int i = 0; i < n && i < piece.size(); ++i)
            if (piece[i] == QLatin1Char(' '))
                piece[i] = QLatin1Char('0');
        code += piece;
    }
    return code;
}

QString SchellingFileName(const QString& chosenFile)
{
    QString name = FileNameNoExt(chosenFile);
    const struct {
        const char16_t* from;
        char to;
    } map[] = {{u"äÄ", 'A'}, {u"öÖ", 'O'}, {u"üÜ", 'U'}, {u"ß", 'S'}};
    // Each umlaut, lower or upper case, becomes its plain capital and ß becomes S; every other
    // character stays.
    for (const auto& m : map)
        for (const QChar c : QString::fromUtf16(m.from))
            name.replace(c, QLatin1Char(m.to));
    return name + QStringLiteral(".SCH");
}

namespace {

QString num(double value, int width, int decimals) { return SchellingNum(QString::number(value), width, decimals); }

} // namespace

QStringList SchellingLines(const QString& chosenFile, const QDate& today)
{
    const QString blank = QStringLiteral(" ");
    // The header keeps the chosen name as typed, umlauts included, unlike the file name.
    QString name = FileNameNoExt(chosenFile);
    const QString date = today.toString(QStringLiteral("dd.MM.yyyy"));
    // Day, month and the last two year digits, each followed by a blank; the header carries this
    // group twice.
    const QString dayMonthYear = date.mid(0, 2) + blank + date.mid(3, 2) + blank + date.mid(8, 2) + blank;
    QStringList lines{QStringLiteral("I ") + SchellingText(name, 20) + blank
                      + SchellingText(Order().Header.text(QStringLiteral("Kunde")), 20) + blank + dayMonthYear
                      + dayMonthYear + QStringLiteral("0 0")};

    const QStringList barcodeDefs = MainSettings().BarcodeFields;
    const OrderGrid& g = Order().SG_Quorix;
    // Every grid row from 1 on is a candidate part, and its number r is written into its T, Z, O
    // and U records so they can be matched up.
    for (int r = 1; r < g.RowCount(); ++r) {
        // Read as numbers, not as integers: "2,0" and "562,5" are sizes too.
        if (!(ParseFloat(g.Cell(ColMenge, r), 0) > 0 && ParseFloat(g.Cell(ColLaenge, r), 0) > 0
              && ParseFloat(g.Cell(ColBreite, r), 0) > 0))
            continue;
        QString material = g.Cell(ColMaterial, r);
        QString thickness = orderreading::FieldOf(Platten, material, 4);
        // For a material written as "name/thickness", the text after the slash is used only when
        // the table's thickness reads zero, and the material is cut at the slash either way:
        // "Spanplatte/19" becomes "Spanplatte", with 19 unless the table holds a thickness.
        const qsizetype slash = material.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            if (TextToFloat(thickness) == 0)
                thickness = material.mid(slash + 1);
            material = material.left(slash);
        }
        // Length and width each appear twice in the T record, and the empty numeric fields come
        // out as zeros in their widths.
        const QString length = SchellingNum(g.Cell(ColLaenge, r), 6, 3) + blank;
        const QString width = SchellingNum(g.Cell(ColBreite, r), 6, 3) + blank;
        lines << QStringLiteral("T ") + num(r, 4, 0) + blank + SchellingNum(g.Cell(ColMenge, r), 6, 0) + blank
                + SchellingText(material, 16) + blank + SchellingNum(thickness, 3, 3) + blank
                + SchellingText(g.Cell(ColBemerkung, r), 24) + blank + length + width + length + width
                + QStringLiteral("X 9 9 0  0 ") + SchellingNum(QString(), 6, 0) + blank
                + SchellingNum(QString(), 3, 0) + blank + SchellingNum(QString(), 6, 0) + blank
                + SchellingNum(QString(), 3, 0) + blank + QStringLiteral("1 ")
                + SchellingText(QString::number(r) + blank + g.Cell(ColKennung, r), 14) + blank
                + SchellingText(QString(), 10) + blank + SchellingText(SchellingBarcode(r, barcodeDefs), 40);
        QString z = QStringLiteral("Z ") + num(r, 4, 0) + blank;
        for (int i = 0; i < 4; ++i)
            z += SchellingNum(QString(), 6, 3) + blank;
        z += QStringLiteral("0 0 ") + SchellingText(g.Cell(ColBemerkung, r), 20) + blank + SchellingText(QString(), 20)
            + blank;
        // The edge cells go in the order front, back, left, right.
        for (int column : {ColKanteVorne, ColKanteHinten, ColKanteLinks, ColKanteRechts})
            z += SchellingText(g.Cell(column, r), 20) + blank;
        lines << z + SchellingText(QString(), 8);
        for (const auto& [letter, column] : {std::pair{'O', int(ColBelagOben)}, std::pair{'U', int(ColBelagUnten)}}) {
            const QString coating = g.Cell(column, r);
            if (coating.isEmpty())
                continue;
            // The row number is padded to four characters, the same width that num(r, 4, 0) gives
            // in the T and Z records.
            lines << QLatin1Char(letter) + blank + QString::number(r).rightJustified(4, QLatin1Char(' ')) + blank
                    + SchellingText(coating, 16) + blank + SchellingNum(QString(), 3, 3) + blank
                    + SchellingText(QString(), 16) + blank + SchellingNum(QString(), 6, 3) + blank
                    + SchellingNum(QString(), 6, 3) + blank + QStringLiteral("0");
        }
    }
    return lines;
}

bool ExportSchelling(const QString& fileName, bool automatic)
{
    // The folder falls back from the machine export folder to the chosen file's folder, then to
    // the current directory.
    QString folder = MachineExportWorkingFolder();
    if (folder.isEmpty())
        folder = FolderOfFile(fileName);
    if (folder.isEmpty())
        folder = QDir::currentPath();
    const QString name = SchellingFileName(fileName);
    const QString path = JoinPath(ToDiskPath(folder), name);
    const SawExportFiles older([path] { return QStringList{path}; });
    const QStringList lines = SchellingLines(fileName, wallclock::Date());
    // The header alone: no row with a quantity, a length and a width.
    if (lines.size() <= 1) {
        // Only the header record means no row passed the quantity, length and width test.
        ReportExportRefused(QStringLiteral("Der Auftrag enthält kein Teil mit Stückzahl, Länge und Breite: "
                                           "keine Schelling-Datei geschrieben."));
        return false;
    }
    QString error;
    // Records end in CR LF, the last one too, and the whole text goes through codepage::toAnsi
    // before it is written.
    if (!WriteExportFile(path, codepage::toAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")),
                         &error)) {
        ReportFileWriteError(path, error);
        return false;
    }
    // Automatic exports stay silent; an interactive one reports the written path.
    if (!automatic)
        platform::showMessage(path + QStringLiteral("\r\n") + QStringLiteral("Export für Schelling beendet"));
    return true;
}
