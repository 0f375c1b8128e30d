#include "masterdata/WebOrderImport.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "foundation/Logs.h"
#include "platform/ProgramState.h"
#include "masterdata/ImportDefinition.h"
#include "masterdata/ImportReport.h"
#include "masterdata/ImportText.h"
#include "masterdata/MasterDataCheck.h"
#include "masterdata/OrderImport.h"
#include "masterdata/SpreadsheetReading.h"
#include "platform/Dialogs.h"

#include <QSet>

#include <algorithm>

namespace {

// Part numbers name order rows; a number beyond this is no row of an order.
constexpr int kLastPartNumber = 99999;

const QStringList& noteRowKeys()
{
    static const QStringList keys = {QStringLiteral("Farbe"), QStringLiteral("ARSB"), QStringLiteral("ZuordnungPalette"),
                                     QStringLiteral("VPR"),   QStringLiteral("Reste"), QStringLiteral("BDM")};
    return keys;
}

// A display row of the notes takes a value of the file while it is empty or
// holds that key's value already.
bool noteRowFree(const OrderGrid& notes, int row, const QString& key)
{
    return notes.GetCells(2, row) == key
           || (notes.GetCells(1, row).trimmed().isEmpty() && notes.GetCells(2, row).trimmed().isEmpty());
}

// The order's values of a web order in the notes: the display rows 1 to 6
// (value and key), eight rows in all, then every value of WebOrderNoteKeys
// appended as "key=value". Notes the order holds stay: rows beyond the
// eighth are kept, and a display row holding another text keeps it (its
// value is among those appended).
void writeOrderValues(OrderGrid& notes, const QList<std::pair<QString, QString>>& values)
{
    if (notes.GetColCount() < 3)
        notes.SetColCount(3);
    int noteRows = 9;
    for (int r = notes.GetRowCount() - 1; r >= noteRows; --r) {
        bool filled = false;
        for (int c = 0; c < notes.GetColCount() && !filled; ++c)
            filled = !notes.GetCells(c, r).trimmed().isEmpty();
        if (filled)
            noteRows = r + 1;
    }
    notes.SetRowCount(noteRows);
    for (const auto& [key, value] : values) {
        if (const int at = int(noteRowKeys().indexOf(key)); at >= 0 && noteRowFree(notes, at + 1, key)) {
            notes.SetCells(1, at + 1, ImportCellText(value));
            notes.SetCells(2, at + 1, key);
        }
        for (const QString& noteKey : WebOrderNoteKeys()) {
            if (noteKey != key)
                continue;
            const int row = notes.GetRowCount();
            notes.SetRowCount(row + 1);
            notes.SetCells(1, row, ImportCellText(key + QLatin1Char('=') + value));
        }
    }
}

bool savesAtOnce()
{
    const QString edition = Program().IniVersion;
    return edition == QLatin1String("KORVANT") || edition == QLatin1String("VURIVEV");
}

} // namespace

const QStringList& WebOrderNoteKeys()
{
    static const QStringList keys = {
        ".Language", ".Version", "Datum1", "Datum2", "Gruppe", "ARSB", "ZuordnungPalette", "VPR", "Reste",
        "MaxGewicht", "Projekt", "Bemerkung", "BDM", "Unterkonstruktion", "TotalFlaeche", "TotalPaletten",
        "TotalGewicht", "TotalBohrungen", "Dicke", "Plattentyp", "MaxW", "MaxH", "Plattengroesse1",
        "Plattengroesse2", "Farbe", "TotalBohrungen", "Auftraggeber", "Visum", "Ueberlappen"};
    return keys;
}

void ImportWebOrder(const QString& fileName)
{
    QStringList lines;
    if (!ReadImportLines(fileName, &lines))
        return;
    if (TestMode())
        platform::showMessage(QStringLiteral("IMPORT Tessavo:") + fileName);
    OrderModel& order = Order();
    OrderGrid& grid = order.SG_Quorix;
    // Part numbers count from the first row of this import: a new order's
    // part 1 is row 1, and an order the file is added to keeps its rows,
    // the file's parts following them.
    const int first = std::max(ImportRow(), RowAfterLastFilledRow());
    const int offset = first - 1;
    // Each part goes into the row its number names; a row without a part
    // (part 1 missing) stays, so that no part moves up.
    ImportState().RowsByNumber = true;
    // The order's values go into the notes once the file has brought a
    // part: a file without parts changes nothing.
    QList<std::pair<QString, QString>> orderValues;
    bool anyPart = false;

    QString boardType;
    // A missing board is asked for (or logged) once per row and material.
    QSet<QString> boardsAsked;
    const int rowsBefore = grid.GetRowCount();
    int stoppedAt = -1;
    int stoppedInPart = 0; // the part whose field without a value stopped the reading
    QSet<int> leftOut;     // parts named and left out for want of a size
    QStringList tooLarge;   // part numbers above the last one, in file order
    QSet<int> partsNamed;   // the part numbers the file gives fields for
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (value.isEmpty()) {
            stoppedAt = int(i);
            if (const qsizetype underscore = key.lastIndexOf(QLatin1Char('_')); underscore >= 0) {
                int32_t part = 0;
                if (StrictTextToInt(key.mid(underscore + 1), &part) && part >= 1 && part <= kLastPartNumber)
                    stoppedInPart = part;
            }
            break;
        }
        if (key.contains(QLatin1String("_Color")))
            continue;
        const qsizetype underscore = key.lastIndexOf(QLatin1Char('_'));
        if (underscore < 0) {
            if (key == QLatin1String("Plattentyp"))
                boardType = value;
            orderValues.append({key, value});
            continue;
        }
        const QString name = key.left(underscore);
        int32_t part = 0;
        const QString number = key.mid(underscore + 1);
        if (!StrictTextToInt(number, &part) || part < 1 || part > kLastPartNumber) {
            // A part number beyond the last order row: its fields are left
            // out, and the user is told which parts.
            const bool digits = !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); });
            if (digits && number.toULongLong() > quint64(kLastPartNumber) && !tooLarge.contains(number))
                tooLarge << number;
            continue;
        }
        const int row = offset + part;
        anyPart = true;
        partsNamed.insert(part);
        if (row >= grid.GetRowCount()) {
            grid.SetRowCount(row + 1);
            grid.SetCells(ColPosition, row, QString::number(part));
        }
        auto set = [&](int column, const QString& text) { grid.SetCells(column, row, ImportCellText(text)); };
        // The format writes a decimal point.
        auto sizeOf = [&](const QString& text) {
            const QString stored = PointsToDecimal(text);
            NameImportedSize(text, stored, true, QStringLiteral("Auftragszeile %1").arg(row));
            return stored;
        };
        if (name == QLatin1String("Anzahl") || name == QLatin1String("Cell5"))
            set(ColMenge, value);
        else if (name == QLatin1String("Laenge") || name == QLatin1String("Cell6"))
            set(ColLaenge, sizeOf(value));
        else if (name == QLatin1String("Breite") || name == QLatin1String("Cell7"))
            set(ColBreite, sizeOf(value));
        else if (name == QLatin1String("Material"))
            set(ColMaterial, value);
        else if (name == QLatin1String("Bemerkung") || name == QLatin1String("Cell3"))
            set(ColBemerkung, value);
        else if (name == QLatin1String("KanteV"))
            set(ColKanteVorne, value);
        else if (name == QLatin1String("KanteH"))
            set(ColKanteHinten, value);
        else if (name == QLatin1String("KanteL"))
            set(ColKanteLinks, value);
        else if (name == QLatin1String("KanteR"))
            set(ColKanteRechts, value);
        else if (name == QLatin1String("BelagO"))
            set(ColBelagOben, value);
        else if (name == QLatin1String("BelagU"))
            set(ColBelagUnten, value);
        else if (name == QLatin1String("Cell2")) {
            set(ColInfo, value);
            if (value.startsWith(QLatin1Char('#')))
                set(ColNichtOptimieren, QStringLiteral("J"));
        } else if (name == QLatin1String("Cell4"))
            set(ColKennung, value);
        else if (name == QLatin1String("Cell8"))
            set(ColMaterial, boardType);
        else if (name == QLatin1String("CellAnzGes"))
            set(ColAnzahlGesamt, value);
        else if (name == QLatin1String("CAT"))
            set(ColCnc, value);
        else if (name == QLatin1String("CellTyp"))
            set(ColRegel, value);
        else if (name == QLatin1String("CellAbR"))
            set(ColAbstand, value);
        else if (name.startsWith(QLatin1String("WelleBohrung"))) {
            const int p = ParseInt(name.mid(12, 2), 0);
            if (p > 0) {
                QString text = grid.GetCells(ColFlags, row);
                if (text.size() < p)
                    text = text.leftJustified(p, QLatin1Char(' '));
                text[p - 1] = value.at(0);
                set(ColFlags, text);
            }
        } else if ((name.startsWith(QLatin1String("CellW")) || name.startsWith(QLatin1String("CellH")))
                   && name != QLatin1String("CellWGes") && name != QLatin1String("CellHGes")) {
            set(ColCnc, grid.GetCells(ColCnc, row) + name + QLatin1Char('=') + value + QLatin1Char(';'));
        }
        if (!grid.GetCells(ColLaenge, row).isEmpty() && !grid.GetCells(ColBreite, row).isEmpty()) {
            const QString material = grid.GetCells(ColMaterial, row).trimmed();
            const QString asked = QString::number(part) + QLatin1Char('|') + material.toUpper();
            if (!material.isEmpty() && !boardsAsked.contains(asked)
                && !CreateMissingBoard(material, QStringList(), true) && !LocateKey(material, Platten))
                boardsAsked.insert(asked);
        }
    }
    bool linesFollow = false;
    for (qsizetype i = stoppedAt + 1; stoppedAt >= 0 && i < lines.size() && !linesFollow; ++i)
        linesFollow = !lines.at(i).trimmed().isEmpty();
    // A part without its length or width (the reading stopped before it,
    // or the file gives none) is no part to cut: it is named and left out,
    // its row stays empty as a skipped number's does.
    if (anyPart) {
        QList<int> parts(partsNamed.cbegin(), partsNamed.cend());
        std::sort(parts.begin(), parts.end());
        auto sized = [&](int part) {
            return !grid.GetCells(ColLaenge, offset + part).trimmed().isEmpty()
                && !grid.GetCells(ColBreite, offset + part).trimmed().isEmpty();
        };
        int lastKept = 0;
        for (int part : std::as_const(parts))
            if (sized(part))
                lastKept = part;
        for (int part : std::as_const(parts)) {
            const int row = offset + part;
            const bool length = !grid.GetCells(ColLaenge, row).trimmed().isEmpty();
            const bool width = !grid.GetCells(ColBreite, row).trimmed().isEmpty();
            const QString where = QStringLiteral("Teil %1").arg(part);
            const QString stop = stoppedInPart == part
                                     ? QStringLiteral("\"%1\" hat keinen Wert, dort endet das Einlesen; ").arg(lines.at(stoppedAt))
                                     : QString();
            if (length && width) {
                if (!stop.isEmpty() && linesFollow)
                    ImportReport::row(where, stop + QStringLiteral("was die Datei danach zu dem Teil angibt, fehlt ihm."));
                continue;
            }
            // Emptied as it stands, check boxes too: a cleared "Vorrang" or
            // "Teil nicht Optimieren" would keep its unchecked letter.
            for (int c = 1; c < grid.GetColCount(); ++c)
                if (c != ColPosition)
                    grid.SetCell(c, row, QString());
            ImportReport::row(where, stop
                                         + (length ? QStringLiteral("die Breite fehlt")
                                            : width ? QStringLiteral("die Länge fehlt")
                                                    : QStringLiteral("Länge und Breite fehlen"))
                                         + (part < lastKept ? QStringLiteral("; das Teil wurde nicht übernommen, "
                                                                             "Auftragszeile %1 bleibt leer.")
                                                                  .arg(row)
                                                            : QStringLiteral("; das Teil wurde nicht übernommen.")));
            partsNamed.remove(part);
            leftOut.insert(part);
        }
        // Rows after the last part that came in go again.
        grid.SetRowCount(std::max(rowsBefore, offset + lastKept + 1));
        anyPart = lastKept > 0;
    }
    if (anyPart) {
        grid.SetCells(ColPosition, first, QStringLiteral("1"));
        writeOrderValues(order.Notiz1, orderValues);
        // A part number the file skips keeps its row, empty, so that every
        // later part stands in the row its number names: named.
        const int last = *std::max_element(partsNamed.cbegin(), partsNamed.cend());
        for (int part = 1; part < last; ++part)
            if (!partsNamed.contains(part) && !leftOut.contains(part))
                ImportReport::row(QStringLiteral("Teil %1").arg(part),
                                  QStringLiteral("Die Datei enthält kein Teil mit dieser Nummer; Auftragszeile %1 "
                                                 "bleibt leer.")
                                      .arg(offset + part));
    }
    if (!tooLarge.isEmpty()) {
        const QString text = QStringLiteral("Die Datei %1 enthält Teile mit einer Teilenummer über %2; sie wurden nicht "
                                            "übernommen: %3")
                                 .arg(fileName)
                                 .arg(kLastPartNumber)
                                 .arg(tooLarge.join(QStringLiteral(", ")));
        if (Program().BatchRunning)
            ReportOrderError(text, QString());
        else
            platform::showNotice(text, platform::Icon::Warning);
    }
    if (stoppedAt >= 0 && linesFollow)
        ImportReport::note(QStringLiteral("Die Datei %1 wurde nur bis Zeile %2 eingelesen: \"%3\" hat keinen Wert.")
                               .arg(fileName)
                               .arg(stoppedAt + 1)
                               .arg(lines.at(stoppedAt)));
    const double oversize = MainSettings().BAZUebermass;
    if (TestMode())
        platform::showMessage(QStringLiteral("BAZÜbermaß=") + FloatToStrGeneral(oversize));
    if (oversize > 0)
        MarkCncParts(first);
    if (savesAtOnce()) {
        order.CurrentOrderFile = FolderPart(fileName) + FileNameNoExt(FileNameOnly(fileName)) + QStringLiteral(".WOP");
        OrderFileWrite(false, false, false);
    }
}

void MarkCncParts(int firstRow)
{
    const double oversize = MainSettings().BAZUebermass;
    OrderGrid& grid = Order().SG_Quorix;
    static const QString mark = QStringLiteral("/(BAZ)");
    const QChar decimal = CurrentNumberFormat().DecimalSeparator;
    for (int r = std::max(1, firstRow); r < grid.GetRowCount(); ++r) {
        QString cnc = grid.GetCells(ColCnc, r);
        if (NeedsCncMachining(r)) {
            if (TestMode())
                platform::showMessage(QStringLiteral("ROW ") + QString::number(r) + QStringLiteral(" ist BAZ"));
            // A marked row was widened before (an earlier import into this
            // order): its sizes already hold the oversize.
            if (cnc.contains(mark))
                continue;
            for (int c : {ColLaenge, ColBreite})
                grid.SetCells(c, r, FloatToStrFixed(ParseFloat(grid.GetCells(c, r), 0) + 2 * oversize, 1, decimal));
            grid.SetCells(ColCnc, r, cnc + QLatin1Char(' ') + mark);
        } else if (cnc.contains(mark)) {
            cnc.remove(mark);
            grid.SetCells(ColCnc, r, cnc.trimmed());
        }
    }
}

void ImportPellomarSheet(const QString& fileName)
{
    ExcelZugriffNeu::TExcel x;
    if (!x.OpenWorkbook(ToDiskPath(SplitSheetSuffix(fileName))))
        return;
    QString error;
    if (!x.SelectSheetByIndex(0)) {
        x.FreeCursor();
        return;
    }
    const QString tag = x.CellByAddress(QStringLiteral("A1")).trimmed();
    if (tag != QLatin1String("Verschnittoptimierung Ver 1.0") && !tag.startsWith(QLatin1String("Morvi-Pellomar")))
        error = QStringLiteral("Falsche Datei-Version: ") + tag;
    enum class Section { None, Materials, Cutting } section = Section::None;
    QString previous;
    int slot = 0;
    x.First();
    while (x.Next()) {
        const QString a = x.CellText(0);
        if (a == QLatin1String("Materialdaten:")) {
            section = Section::Materials;
            continue;
        }
        if (a == QLatin1String("Zuschnittsliste:")) {
            section = Section::Cutting;
            continue;
        }
        if (section == Section::None)
            continue;
        const QString material = a.isEmpty() ? previous : a;
        const double length = x.CellFloat(1);
        const double width = x.CellFloat(2);
        if (section == Section::Materials) {
            slot = material == previous ? slot + 1 : 1;
            previous = material;
            if (!material.isEmpty() && length > 0) {
                TMaterialSizeSlot s;
                s.Name = material;
                s.Slot = slot;
                s.Kerf = x.CellFloat(6);
                s.Trim = x.CellFloat(5);
                s.Structure = x.CellText(4);
                s.Width = width;
                s.Length = length;
                StoreMaterialSizeSlot(s);
            }
            continue;
        }
        previous = material;
        if (material.isEmpty() || !(length > 0))
            continue;
        SetImportCell(ColMaterial, material);
        for (int column : {1, 2})
            ImportedSheetSize(x, column);
        SetImportCell(ColLaenge, FloatToStrGeneral(length));
        if (width > 0)
            SetImportCell(ColBreite, FloatToStrGeneral(width));
        if (const int quantity = x.CellInt(3); quantity != 0)
            SetImportCell(ColMenge, QString::number(quantity));
        SetImportCell(ColKennung, x.CellText(5));
        SetImportCell(ColBemerkung, x.CellText(4));
        NextImportRow();
    }
    if (section != Section::Cutting)
        error = QStringLiteral("Keine Zuschnittsliste gefunden");
    x.FreeCursor();
    for (TDatenBank* table : {Platten, Stangen})
        if (table)
            table->TryPost();
    if (!error.isEmpty())
        platform::showMessage(QStringLiteral("Fehler beim Einlesen der Datei:\r\n") + error);
}
