/*
 * Builds the lines of the order-export lists from the order grid of Order(). The parts list copies
 * every displayed data column of every row. The cut list reads its choices once into
 * CutListSettings. CutListRowLines then turns each grid row into lines (a part line and top and
 * bottom coating lines, repeated per piece when pieces are single), and CutListFieldValue gives
 * each line's values: special field names first, otherwise a grid column found by its title.
 * Barcodes join definitions "name[:range]" cut and zero-padded by the helpers, and
 * CutListTextLines adds the header and ";" separators for the text format.
 */
#include "export/OrderLists.h"

#include "workspace/HeaderValues.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "foundation/CutSize.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/Settings.h"
#include "workspace/OrderReading.h"

QStringList PartsListLines(const OrderGrid& grid)
{
    // Only displayed columns that map to data column 1 or higher are kept, so column 0 is dropped
    // and the grid's displayed order is used.
    QList<int> columns;
    for (int d = 0; d < grid.ColCount(); ++d) {
        const int c = grid.DataColOf(d);
        if (c >= 1)
            columns << c;
    }
    QStringList lines;
    // Row 0 is included, so the title row becomes the first line; each line ends with ";" after
    // its last cell.
    for (int r = 0; r < grid.RowCount(); ++r) {
        QString line;
        for (int c : columns)
            line += grid.Cell(c, r) + QLatin1Char(';');
        lines << line;
    }
    return lines;
}

bool GridHoldsARow(const OrderGrid& grid)
{
    // Starts at row 1 and column 1, so the title row and column 0 never count, and a cell holding
    // only spaces counts as empty.
    for (int r = 1; r < grid.RowCount(); ++r)
        for (int c = 1; c < grid.ColCount(); ++c)
            if (!grid.Cell(c, r).trimmed().isEmpty())
                return true;
    return false;
}

QString PurchaseListHeader()
{
    return QStringLiteral("\"Lieferant\";\"Materialart\";\"Material\";\"Bestellnr\";\"Auftragsmenge\";"
                          "\"Lagerbestand\";\"Disposition\";\"Länge\";\"Breite\"");
}

QString RawMaterialListHeader()
{
    return QStringLiteral("\"Materialart\";\"RohmaterialNummer\";\"Auftragsmenge\";\"Länge\";\"Breite\";"
                          "\"Coil-Breite\";\"OptimierungslaufNummer\";\"Lfd.Nr. der Optimierung\"");
}

CutListSettings CutListSettings::fromSettings(const QString& structureOverride)
{
    CutListSettings s;
    s.fields = SettingsFieldRows(QStringLiteral("ZuschnittListbox2"));
    s.format = settings::index(QStringLiteral("ZuschnittDateiformat"), 0);
    s.boards = settings::checked(QStringLiteral("ZuschnittPlatten"));
    s.bars = settings::checked(QStringLiteral("ZuschnittProfile"));
    s.laminate = settings::checked(QStringLiteral("ZuschnittSchichtstoff"));
    // The caller's text overrides the setting: "J" forces coating lines on, "N" forces them off,
    // and any other text, empty included, keeps ZuschnittSchichtstoff.
    if (structureOverride == QLatin1String("J"))
        s.laminate = true;
    else if (structureOverride == QLatin1String("N"))
        s.laminate = false;
    s.singlePieces = settings::checked(QStringLiteral("AuftragslisteTeileEinzeln"));
    s.barcodeFields = MainSettings().BarcodeFields;
    s.orderName = FileNameNoExt(Order().CurrentOrderFile);
    return s;
}

QString PadLeftZeros(const QString& value, int n)
{
    // left(n) cuts a longer value, and a shorter one is padded: "12345" with n 3 gives "123", "7"
    // with n 3 gives "007".
    if (n <= 0)
        return QString();
    return value.left(n).rightJustified(n, QLatin1Char('0'));
}

QString ZeroPaddedRange(const QString& value, int from, int to)
{
    // Example: value "ABCDE", from 2, to 4 gives n 3 and mid(1, 3) = "BCD". A `from` below 1 is
    // clamped for the cut, but n still counts from it: "AB", from 0, to 2 gives "AB" padded to
    // "0AB".
    const int n = to - from + 1;
    if (n <= 0)
        return QString();
    const int start = qMax(from, 1);
    const QString part = start <= to ? value.mid(start - 1, to - start + 1) : QString();
    return part.rightJustified(n, QLatin1Char('0'));
}

QString CutListBarcodePart(const QString& definition, int row, int piece, const QString& orderName)
{
    // Example "3:2-4": name "3" reads grid column 3 of the row, and range "2-4" goes to
    // ZeroPaddedRange. A name that is none of the three words is parsed as a column number, 0 when
    // it is no number.
    const qsizetype colon = definition.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? definition : definition.left(colon);
    const QString range = colon < 0 ? QString() : definition.mid(colon + 1);
    QString value;
    if (name.compare(QLatin1String("Dateiname"), Qt::CaseInsensitive) == 0)
        value = orderName;
    else if (name.compare(QLatin1String("LFD"), Qt::CaseInsensitive) == 0)
        value = QString::number(row);
    else if (name.compare(QStringLiteral("Stück"), Qt::CaseInsensitive) == 0)
        value = QString::number(piece);
    else
        value = Order().SG_Quorix.Cell(ParseInt(name, 0), row);
    // Without a range the whole value is used; a range without "-" is a length for PadLeftZeros,
    // as in "Dateiname:5".
    if (range.isEmpty())
        return value;
    const qsizetype dash = range.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return PadLeftZeros(value, ParseInt(range, 0));
    return ZeroPaddedRange(value, ParseInt(range.left(dash), 0), ParseInt(range.mid(dash + 1), 0));
}

QString CutListBarcode(int row, int piece, const QStringList& definitions, const QString& orderName)
{
    QString code;
    // The parts are joined with no separator, and empty definitions add nothing.
    for (const QString& d : definitions)
        if (!d.isEmpty())
            code += CutListBarcodePart(d, row, piece, orderName);
    return code;
}

QString StructureFlagText(const QString& material, const QString& first, const QString& second)
{
    // `first` only when the material is found in Platten and its field 7 reads exactly "J"; a
    // material not found gives `second`.
    return orderreading::Locate(Platten, material) && orderreading::Field(Platten, 7) == QLatin1String("J") ? first
                                                                                                            : second;
}

namespace {

// The order-grid column titled `name` (ignoring case); -1 when none.
int findOrderColumnByTitle(const QString& name)
{
    const OrderGrid& g = Order().SG_Quorix;
    for (int c = 0; c < g.ColCount(); ++c)
        if (g.Heading(c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QString cutSizeText(int row, const QString& length, const QString& width, QChar lineKind, bool wantLength)
{
    // Only the asked side is given, scaled by ten and rounded half away from zero (12.35 becomes
    // 124); the other side is passed as 0. l and w are read back after PartCutSize, divided by ten
    // again, and a 0 result gives empty text.
    int l = wantLength ? int(RoundHalfAway(ParseFloat(length, 0) * 10)) : 0;
    int w = wantLength ? 0 : int(RoundHalfAway(ParseFloat(width, 0) * 10));
    cutsize::PartCutSize(l, w, orderreading::Rows(), row, lineKind, cutsize::Options::fromSettings(),
                         orderreading::Lookup());
    const int v = wantLength ? l : w;
    return v == 0 ? QString() : FloatToStrGeneral(v / 10.0);
}

} // namespace

QString CutListFieldValue(const QString& field, int row, const QString& length, const QString& width, QChar lineKind,
                          const QString& material, int piece, const CutListSettings& s)
{
    // The special names are compared exactly and before any column lookup; the caller has already
    // trimmed them. "Drehbar" is the inverse of "Struktur": a board with Struktur "J" gives "N" or
    // "0".
    if (field == QStringLiteral("ZuschnittLänge"))
        return cutSizeText(row, length, width, lineKind, true);
    if (field == QStringLiteral("ZuschnittBreite"))
        return cutSizeText(row, length, width, lineKind, false);
    if (field == QLatin1String("Struktur als J/N"))
        return StructureFlagText(material, QStringLiteral("J"), QStringLiteral("N"));
    if (field == QLatin1String("Struktur als 1/0"))
        return StructureFlagText(material, QStringLiteral("1"), QStringLiteral("0"));
    if (field == QLatin1String("Struktur als L/_"))
        return StructureFlagText(material, QStringLiteral("L"), QStringLiteral(" "));
    if (field == QLatin1String("Drehbar als J/N"))
        return StructureFlagText(material, QStringLiteral("N"), QStringLiteral("J"));
    if (field == QLatin1String("Drehbar als 1/0"))
        return StructureFlagText(material, QStringLiteral("0"), QStringLiteral("1"));
    if (field == QLatin1String("Lfd. Nr."))
        return QString::number(row);
    if (field == QLatin1String("Barcode"))
        return CutListBarcode(row, piece, s.barcodeFields, s.orderName);
    if (field == QLatin1String("Auftragsname"))
        return s.orderName;
    if (field == QLatin1String("Leeres Feld"))
        return QString();
    // Any other name is a grid heading matched ignoring case, "N/V" when none fits. The material
    // column gives the line's own material, so coating lines show the coating name; edge columns
    // are filled only on part lines.
    const int column = findOrderColumnByTitle(field);
    if (column < 0)
        return QStringLiteral("N/V");
    if (column == ColMaterial)
        return material;
    if (column >= ColKanteVorne && column <= ColKanteRechts)
        return lineKind == QLatin1Char('P') ? EdgeNameOfCode(Order().SG_Quorix.Cell(column, row)) : QString();
    return Order().SG_Quorix.Cell(column, row);
}

QList<QStringList> CutListRowLines(int row, const CutListSettings& s)
{
    const OrderGrid& g = Order().SG_Quorix;
    const QString length = g.Cell(ColLaenge, row);
    const QString width = g.Cell(ColBreite, row);
    const QString quantity = g.Cell(ColMenge, row);
    const QString material = g.Cell(ColMaterial, row);
    QList<QStringList> lines;
    // A row without a quantity gives no lines at all.
    if (quantity.isEmpty())
        return lines;
    // A width makes a part 'P', else a length makes a bar 'S', else 'A', which never gets a part
    // line.
    const QChar kind = !width.isEmpty() ? QLatin1Char('P') : !length.isEmpty() ? QLatin1Char('S') : QLatin1Char('A');
    const bool partLine = (kind == QLatin1Char('P') && s.boards) || (kind == QLatin1Char('S') && s.bars);
    // With single pieces a quantity of 0 or a non-number gives no lines; otherwise there is one
    // pass, piece 1.
    const int count = s.singlePieces ? ParseInt(quantity, 0) : 1;
    auto line = [&](QChar lineKind, const QString& lineMaterial, int piece) {
        QStringList values;
        for (const ChosenField& f : s.fields)
            values << CutListFieldValue(f.name.trimmed(), row, length, width, lineKind, lineMaterial, piece, s);
        lines << values;
    };
    // A one-character coating cell is a code turned into its name; longer text stays as written.
    auto coating = [&](const QString& cell) { return cell.size() == 1 ? CoatingNameOfCode(cell) : cell; };
    // Per piece the order is part line, top coating, bottom coating; coating lines need only the
    // laminate choice and a filled cell, whatever the row's kind.
    for (int piece = 1; piece <= count; ++piece) {
        if (partLine)
            line(QLatin1Char('P'), material, piece);
        if (s.laminate && !g.Cell(ColBelagOben, row).isEmpty())
            line(QLatin1Char('1'), coating(g.Cell(ColBelagOben, row)), piece);
        if (s.laminate && !g.Cell(ColBelagUnten, row).isEmpty())
            line(QLatin1Char('2'), coating(g.Cell(ColBelagUnten, row)), piece);
    }
    return lines;
}

QStringList CutListTextLines(const CutListSettings& s)
{
    // Header first, then grid rows from 1 on. Value k belongs to field k, since each line holds
    // one value per chosen field, so blank-named fields can be dropped by position.
    QStringList lines{FieldRowsHeader(s.fields)};
    const OrderGrid& g = Order().SG_Quorix;
    for (int r = 1; r < g.RowCount(); ++r)
        for (const QStringList& values : CutListRowLines(r, s)) {
            QString text;
            for (int k = 0; k < values.size(); ++k)
                if (!s.fields.at(k).name.trimmed().isEmpty())
                    text += values.at(k) + QLatin1Char(';');
            lines << text;
        }
    return lines;
}

QString OrderExportFilter()
{
    // Four entries; RunOrderExport uses their 1-based position as FilterIndex to pick the list.
    return QStringLiteral("Auftrag Excel|*.CSV|Auftragsliste Excel|*.CSV|Bestellliste Excel|*.CSV|"
                          "Zuschnittliste Excel|*.CSV;*.XLS;*.TXT");
}
