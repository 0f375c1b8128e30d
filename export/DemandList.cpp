/*
 * Names and writes the export lists of an order: a file name built from a folder and a pattern,
 * the order list built column by column from the order grid, and the material demand list. The
 * demand list is built in three steps that run in this order: AddDemandRecord merges edge,
 * article, board and bar amounts, FillDemandMasterData adds supplier, stock and disposition, and
 * DemandRowsInOrder picks and groups the rows to export. Every reader uses the current order's
 * grids and header, and the settings, as they stand at the time of the call.
 */
#include "export/DemandList.h"

#include "workspace/OrderModel.h"
#include "workspace/PathMacros.h"
#include "workspace/SettingsFiles.h"
#include "workspace/HeaderValues.h"
#include "export/ExcelOutput.h"
#include "export/ExportFiles.h"
#include "export/ListFiles.h"
#include "export/OrderLists.h"
#include "export/Services.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"
#include "workspace/ResultLine.h"
#include "platform/Dialogs.h"
#include "workspace/OrderReading.h"

#include <QFileInfo>

// ---- the file name ---------------------------------------------------------------------

void BuildExportFileName(const QString& folder, const QString& pattern, const QString& extension, QString& fileName,
                         const QString& source, const QString& control)
{
    // An empty folder means the list home folder, and it also skips the folder refusal check
    // below.
    QString dir = folder.isEmpty() ? ListHomeFolder() : ToDiskPath(ResolvePathMacros(folder));
    QString name = FileNameNoExt(source);
    QString ext = extension;
    // A '*' in the pattern stands for the source name without its extension. Any text after the
    // star is appended, and a dot in that text supplies the extension: pattern "L_*_x.csv" with
    // source "Auftrag" gives the name "L_Auftrag_x" and the extension ".csv". Without a star the
    // pattern is only a prefix, so "P" gives "PAuftrag".
    const qsizetype star = pattern.indexOf(QLatin1Char('*'));
    if (star < 0) {
        name = pattern + name;
    } else {
        const QString after = pattern.mid(star + 1);
        if (!after.isEmpty()) {
            // Only the last dot splits, so in "_a.b.csv" the part "_a.b" stays in the name and
            // ".csv" becomes the extension.
            const qsizetype dot = after.lastIndexOf(QLatin1Char('.'));
            if (dot >= 0) {
                name += after.left(dot);
                ext = after.mid(dot);
            } else {
                name += after;
            }
        }
        name = pattern.left(star) + name;
    }
    name = WithExtension(name, ext);
    // On either failure the error is reported first and the caller then gets an empty fileName.
    if (!QFileInfo(dir).isDir()) {
        ReportExportError(QStringLiteral("Das Verzeichnis kann nicht geöffnet werden.\r\n") + folder);
        fileName.clear();
        return;
    }
    // The refusal check only runs when both a control and an explicit folder are given.
    if (const QString refused = control.isEmpty() || folder.isEmpty() ? QString() : settings::folderRefusal(control, dir);
        !refused.isEmpty()) {
        ReportExportError(refused);
        fileName.clear();
        return;
    }
    fileName = QFileInfo(JoinPath(dir, name)).absoluteFilePath();
}

// ---- the order list --------------------------------------------------------------------

void OrderListColumns(const QString& fields, QString& header, QList<OrderListColumn>& columns)
{
    // Commas and semicolons both separate names. Quotes and dots are dropped, so "Lfd. Nr" matches
    // "Lfd Nr".
    QString text = fields;
    text.replace(QLatin1Char(','), QLatin1Char(';'));
    text.remove(QLatin1Char('"'));
    text.remove(QLatin1Char('.'));
    const OrderGrid& g = Order().SG_Quorix;
    columns.clear();
    // The special text gives the running number, then every grid column from 1 on under its grid
    // heading.
    if (text == QLatin1String("[Alle Felder]")) {
        header = QStringLiteral("Lfd Nr;");
        columns << OrderListColumn{OrderListColumn::Running, 0};
        for (int c = 1; c < g.ColCount(); ++c) {
            header += g.Heading(c) + QLatin1Char(';');
            columns << OrderListColumn{OrderListColumn::Cell, c};
        }
        return;
    }
    // The header is the cleaned text itself. A name that matches no heading, "Lfd Nr" or "Barcode"
    // adds no column.
    header = text;
    for (const QString& name : text.split(QLatin1Char(';'))) {
        int found = -1;
        for (int c = 1; c < g.ColCount(); ++c)
            if (g.Heading(c) == name)
                found = c; // the last equal title wins
        if (found >= 0)
            columns << OrderListColumn{OrderListColumn::Cell, found};
        else if (name == QLatin1String("Lfd Nr"))
            columns << OrderListColumn{OrderListColumn::Running, 0};
        else if (name == QLatin1String("Barcode"))
            columns << OrderListColumn{OrderListColumn::Barcode, 0};
    }
}

namespace {

QString edgeText(const QString& cell)
{
    // Codes 1 to 9 name the header texts Kante1 to Kante9, and both 0 and 10 name Kante10. Any
    // other cell, including text that does not parse (-1), is returned unchanged.
    const int code = ParseInt(cell, -1);
    if (code >= 1 && code <= 9)
        return Order().Header.text(QStringLiteral("Kante") + QString::number(code));
    if (code == 0 || code == 10)
        return Order().Header.text(QStringLiteral("Kante10"));
    return cell;
}

} // namespace

namespace {

// The columns of an order list and what its barcodes read.
struct OrderListPlan {
    QString header;
    QList<OrderListColumn> columns;
    // The barcode fields and the order name are read once, when the plan is built, so every row of
    // one list uses the same values.
    QStringList barcodes = MainSettings().BarcodeFields;
    QString orderName = FileNameNoExt(Order().CurrentOrderFile);
    explicit OrderListPlan(const QString& fields) { OrderListColumns(fields, header, columns); }
    QString barcode(int row, int piece) const { return CutListBarcode(row, piece, barcodes, orderName); }
};

} // namespace

// With singlePieces each row gives one line per piece. A quantity of 2.5 rounds half away from
// zero to 3 lines, each with quantity "1" and piece numbers 1 to 3 in its barcode, and a quantity
// of 0 or less gives no line. Without it, each row gives one line with piece 1.
QStringList OrderListTextLines(const QString& fields, bool withHeader, bool singlePieces)
{
    const OrderListPlan plan(fields);
    const OrderGrid& g = Order().SG_Quorix;
    QStringList lines;
    if (withHeader)
        lines << plan.header;
    // Row 0 holds the headings, so the data starts at row 1.
    for (int r = 1; r < g.RowCount(); ++r) {
        const qint64 pieces = singlePieces ? RoundHalfAway(ParseFloat(g.Cell(ColMenge, r), 0)) : 1;
        for (qint64 p = 1; p <= pieces; ++p) {
            QString line;
            for (const OrderListColumn& col : plan.columns) {
                QString value;
                if (col.kind == OrderListColumn::Running)
                    value = QString::number(r);
                else if (col.kind == OrderListColumn::Barcode)
                    value = plan.barcode(r, int(p));
                else if (col.column == ColMenge && singlePieces)
                    value = QStringLiteral("1");
                else if (col.column >= ColKanteVorne && col.column <= ColKanteRechts)
                    value = edgeText(g.Cell(col.column, r));
                else
                    value = g.Cell(col.column, r);
                // Every value, the last one included, ends with a semicolon.
                line += value + QLatin1Char(';');
            }
            lines << line;
        }
    }
    return lines;
}

bool ExportOrderList(int formatIndex, const QString& target, const QString& fields)
{
    // Format 0 writes an Excel file and formats 1 and 2 write the text lines. Any other index
    // writes nothing and returns false without a message.
    const QString path = ListTargetPath(ListHomeFolder(), target);
    const bool withHeader = !settings::checked(QStringLiteral("AuftragslisteOhneKopfzeile"));
    QString error;
    if (formatIndex == 0) {
        const OrderListPlan plan(fields);
        const OrderGrid& g = Order().SG_Quorix;
        ExcelStart(path);
        if (withHeader)
            ExcelSetRowFromText(plan.header);
        for (int r = 1; r < g.RowCount(); ++r) {
            ExcelNextRow();
            for (int k = 0; k < plan.columns.size(); ++k) {
                const OrderListColumn& col = plan.columns.at(k);
                if (col.kind == OrderListColumn::Running)
                    ExcelSetInt(k, r);
                else if (col.kind == OrderListColumn::Barcode)
                    ExcelSetText(k, plan.barcode(r, 1));
                else if (col.column == ColMenge || col.column == ColLaenge || col.column == ColBreite)
                    ExcelSetFloat(k, TextToFloat(g.Cell(col.column, r)));
                else
                    ExcelSetText(k, g.Cell(col.column, r));
            }
        }
        if (!ExcelFinish(&error)) {
            ReportExportError(QStringLiteral("Fehler ") + error + QStringLiteral(" beim Schreiben der Datei\r\n") + target);
            return false;
        }
    } else if (formatIndex == 1 || formatIndex == 2) {
        const QStringList lines =
            OrderListTextLines(fields, withHeader, settings::checked(QStringLiteral("AuftragslisteTeileEinzeln")));
        if (!WriteListFile(path, lines, &error)) {
            ReportExportError(QStringLiteral("Fehler ") + error + QStringLiteral(" beim Schreiben der Datei\r\n") + target);
            return false;
        }
    } else {
        return false;
    }
    // The order is marked as exported only after its file has been written.
    Order().Header.set(QStringLiteral("ExportStatus"), true);
    return true;
}

// ---- the demand list -------------------------------------------------------------------

void AddDemandRecord(QList<TDatenRec>& list, QChar kind, const QString& material, const QString& unit, double amount,
                     double length, double width, const QString& description, const QString& remnantId)
{
    // Empty material, zero amount and a blank or null kind add nothing, so grid cells without an
    // edge or an item drop out here.
    if (material.isEmpty() || amount == 0 || kind == QLatin1Char(' ') || kind.isNull())
        return;
    for (TDatenRec& rec : list) {
        // Length and width must be equal as doubles. Description and remnant id are not compared,
        // so a merged record keeps the ones it was first made with.
        if (rec.Kind == kind && rec.Material.compare(material, Qt::CaseInsensitive) == 0 && rec.Length == length
            && rec.Width == width) {
            rec.Amount += amount;
            // A later non-empty unit replaces the stored one, and an empty one keeps it.
            if (!unit.isEmpty())
                rec.Unit = unit;
            return;
        }
    }
    TDatenRec rec;
    rec.Kind = kind;
    rec.Material = material;
    rec.Unit = unit;
    // Without a unit, edge banding defaults to metres and boards to square metres. Other kinds
    // keep an empty unit.
    if (unit.isEmpty()) {
        if (kind == QLatin1Char('K'))
            rec.Unit = QStringLiteral("m");
        else if (kind == QLatin1Char('P'))
            rec.Unit = QStringLiteral("m²");
    }
    rec.Amount = amount;
    rec.Length = length;
    rec.Width = width;
    rec.Description = description;
    rec.RemnantId = remnantId;
    list << rec;
}

void FillDemandMasterData(TDatenRec& rec)
{
    using orderreading::Field;
    using orderreading::Locate;
    auto number = [](TDatenBank* t, int column) { return ParseFloat(Field(t, column), 0); };
    if (rec.Kind == QLatin1Char('P') && Locate(Platten, rec.Material)) {
        rec.Supplier = Field(Platten, 45);
        rec.Weight = TextToFloat(Field(Platten, 13));
        // Each of the ten size slots of a board row gives the columns of a length, a width, an
        // order number and a stock. Every slot whose length and width equal the record's is
        // applied, so the last match wins. A record that matches no slot keeps its order number
        // and stock.
        static const int sizeSlots[10][4] = {{2, 3, 14, 15},   {8, 9, 50, 16},   {10, 11, 51, 17}, {22, 23, 52, 36},
                                         {24, 25, 53, 37}, {26, 27, 54, 38}, {28, 29, 55, 39}, {30, 31, 56, 40},
                                         {32, 33, 57, 41}, {34, 35, 58, 42}};
        for (const auto& slot : sizeSlots)
            if (number(Platten, slot[0]) == rec.Length && number(Platten, slot[1]) == rec.Width) {
                rec.OrderNumber = Field(Platten, slot[2]);
                rec.Stock = number(Platten, slot[3]);
            }
    } else if (rec.Kind == QLatin1Char('S') && Locate(Stangen, rec.Material)) {
        rec.Supplier = Field(Stangen, 20);
        rec.Weight = TextToFloat(Field(Stangen, 8));
        static const int lengths[10] = {2, 5, 6, 21, 22, 23, 24, 25, 26, 27};
        static const int stocks[10] = {10, 11, 12, 38, 39, 40, 41, 42, 43, 44};
        // Bars match on length alone, and again the last matching slot wins.
        for (int k = 0; k < 10; ++k)
            if (number(Stangen, lengths[k]) == rec.Length) {
                // Only a table that has the order-number field of the slot gives it.
                const QString field = QStringLiteral("Bestellnummer") + QString::number(k + 1);
                rec.OrderNumber = Stangen->HasField(field) ? Stangen->GetFieldByName(field) : QString();
                rec.Stock = number(Stangen, stocks[k]);
            }
    } else if (rec.Kind == QLatin1Char('A') && Locate(Artikel, rec.Material)) {
        rec.Supplier = Field(Artikel, 6);
        rec.OrderNumber = Field(Artikel, 5);
        rec.Stock = number(Artikel, 4);
    } else if (rec.Kind == QLatin1Char('K') && Locate(Kanten, rec.Material)) {
        rec.Supplier = Field(Kanten, 7);
        rec.OrderNumber = Field(Kanten, 9);
    }
    // Disposition is the part of the amount that stock does not cover, and it is never negative:
    // an amount of 12 with a stock of 5 gives 7, and with a stock of 20 gives 0.
    rec.Disposition = qMax(0.0, rec.Amount - rec.Stock);
}

QList<TDatenRec> BuildDemandList(const QStringList& result)
{
    QList<TDatenRec> list;
    const OrderGrid& g = Order().SG_Quorix;
    for (int r = 1; r < g.RowCount(); ++r) {
        const double q = ParseFloat(g.Cell(ColMenge, r), 0);
        const double l = ParseFloat(g.Cell(ColLaenge, r), 0);
        const double w = ParseFloat(g.Cell(ColBreite, r), 0);
        // Front and back edges run along the length, left and right edges along the width. The
        // amount is in metres, so 4 pieces 600 mm long need 4 × 600 / 1000 = 2.4 m of front edge.
        for (int c = ColKanteVorne; c <= ColKanteRechts; ++c) {
            const bool frontOrBack = c == ColKanteVorne || c == ColKanteHinten;
            AddDemandRecord(list, QLatin1Char('K'), EdgeNameOfCode(g.Cell(c, r)), QString(),
                            q * (frontOrBack ? l : w) / 1000, 0, 0, QString(), QString());
        }
    }
    const OrderGrid& extra = Order().SG_Zusatz;
    // Extra items: column 1 is the article, column 2 its amount and column 3 its unit.
    for (int r = 1; r < extra.RowCount(); ++r)
        AddDemandRecord(list, QLatin1Char('A'), extra.Cell(1, r), extra.Cell(3, r), ParseFloat(extra.Cell(2, r), 0), 0,
                        0, QString(), QString());
    for (const resultline::PlanView& plan : resultline::parseResult(result).plans) {
        const resultline::PlanHeader& h = plan.header;
        // Plan sizes are in tenths of a millimetre, so 28000 becomes 2800 mm. Bars get width 0,
        // and any plan at least 10 mm wide counts as a board.
        const double length = h.length / 10.0;
        const double width = h.isBar() ? 0.0 : h.width / 10.0;
        const bool board = width >= 10;
        // Boards are described by material, length and width in mm, bars by material and length in
        // metres with one decimal.
        QString description = board ? h.material + QLatin1Char(' ') + FormatNumber(length, 0) + QStringLiteral(" x ")
                                          + FormatNumber(width, 0)
                                    : h.material + QLatin1Char(' ') + FormatNumber(length / 1000, 1);
        const QString id = h.remnant ? h.remnantId : QString();
        // A remnant plan carries its id as an "R" prefix in the description and in RemnantId,
        // which DemandRowsInOrder filters on.
        if (h.remnant)
            description = QLatin1Char('R') + id + QLatin1Char(' ') + description;
        // Each plan adds its board count under the unit "Platten", so the unit defaults of
        // AddDemandRecord never apply to plans.
        AddDemandRecord(list, board ? QLatin1Char('P') : QLatin1Char('S'), h.material, QStringLiteral("Platten"),
                        h.count, length, width, description, id);
    }
    // Master data is filled only after all amounts are merged, so disposition works on the total
    // amount.
    for (TDatenRec& rec : list)
        FillDemandMasterData(rec);
    return list;
}

QString DemandFieldText(const TDatenRec& rec, const QString& field, bool* known)
{
    // known starts true and turns false only when no field name matches. A null pointer skips both
    // steps.
    if (known)
        *known = true;
    if (field == QLatin1String("Lieferant"))
        return rec.Supplier;
    if (field == QLatin1String("Materialart"))
        return QString(rec.Kind);
    if (field == QLatin1String("Material"))
        return rec.Description.isEmpty() ? rec.Material : rec.Description;
    if (field == QLatin1String("Bestellnummer"))
        return rec.OrderNumber;
    if (field == QLatin1String("Auftragsmenge"))
        return FloatToStrGeneral(rec.Amount);
    if (field == QLatin1String("Lagerbestand"))
        return FloatToStrGeneral(rec.Stock);
    if (field == QLatin1String("Disposition"))
        return FloatToStrGeneral(rec.Disposition);
    if (field == QLatin1String("Gewicht"))
        return FloatToStrGeneral(rec.Weight);
    if (field == QLatin1String("Einheit"))
        return rec.Unit;
    if (field == QStringLiteral("Länge"))
        return FormatNumber(rec.Length, 1, true);
    if (field == QLatin1String("Breite"))
        return FormatNumber(rec.Width, 1, true);
    if (known)
        *known = false;
    return QString();
}

QList<TDatenRec> DemandRowsInOrder(const QList<TDatenRec>& list, const QString& kindsTicked)
{
    // The letter at position i belongs to kind i: 0 boards, 1 bars, 2 remnants, 3 articles, 4
    // edges. A missing letter counts as not ticked. For example, "JNNJJ" exports boards without a
    // remnant id, then articles, then edges.
    auto ticked = [&](int i) { return i < kindsTicked.size() && kindsTicked.at(i).toUpper() == QLatin1Char('J'); };
    // The remnant tick only admits records that have a remnant id. A remnant board still needs the
    // board tick as well.
    const bool remnants = ticked(2);
    const struct {
        int item;
        QChar kind;
    } order[] = {{0, QLatin1Char('P')}, {1, QLatin1Char('S')}, {3, QLatin1Char('A')}, {4, QLatin1Char('K')}};
    QList<TDatenRec> rows;
    // Rows are grouped by kind in the order boards, bars, articles, edges, and keep list order
    // within each group.
    for (const auto& k : order) {
        if (!ticked(k.item))
            continue;
        for (const TDatenRec& rec : list)
            if (rec.Kind == k.kind && (rec.RemnantId.isEmpty() || remnants))
                rows << rec;
    }
    return rows;
}

// fileName is both input and output: its extension is replaced to match the chosen format.
bool ExportMaterialDemand(QString& fileName, const QStringList& result)
{
    if (result.isEmpty()) {
        platform::showMessage(QStringLiteral("Der Auftrag ist noch nicht optimiert"));
        return false;
    }
    const QList<TDatenRec> rows =
        DemandRowsInOrder(BuildDemandList(result), settings::text(QStringLiteral("MatListbox")));
    const QStringList fields = SettingsListItems(QStringLiteral("MatListBox2"));
    const int format = settings::index(QStringLiteral("MatDateiformat"), 0);
    // An unknown field name is reported once for every exported row and is written as an empty
    // value.
    auto values = [&](const TDatenRec& rec) {
        QStringList out;
        for (const QString& f : fields) {
            bool known = true;
            out << DemandFieldText(rec, f, &known);
            if (!known)
                platform::showMessage(QStringLiteral("Unbekanntes Feld: ") + f);
        }
        return out;
    };
    QString error;
    bool ok = false;
    // Format 0 writes Excel with a plain header, format 1 writes CSV with quoted header names, and
    // any other value writes TXT without a header.
    if (format == 0) {
        fileName = WithExtension(fileName, QStringLiteral(".XLS"));
        ExcelStart(ListTargetPath(ListHomeFolder(), fileName));
        QString header;
        for (const QString& f : fields)
            header += f + QLatin1Char(';');
        ExcelSetRowFromText(header);
        for (const TDatenRec& rec : rows) {
            ExcelNextRow();
            const QStringList v = values(rec);
            for (int k = 0; k < v.size(); ++k)
                ExcelSetValue(k, v.at(k));
        }
        ok = ExcelFinish(&error);
    } else {
        fileName = WithExtension(fileName, format == 1 ? QStringLiteral(".CSV") : QStringLiteral(".TXT"));
        QStringList lines;
        if (format == 1) {
            QString header;
            for (const QString& f : fields)
                header += QLatin1Char('"') + f + QStringLiteral("\";");
            lines << header;
        }
        for (const TDatenRec& rec : rows)
            lines << values(rec).join(QLatin1Char(';')) + (fields.isEmpty() ? QString() : QStringLiteral(";"));
        ok = WriteListFile(ListTargetPath(ListHomeFolder(), fileName), lines, &error);
    }
    if (!ok)
        ReportExportError(QStringLiteral("FEHLER: ") + error);
    return ok;
}
