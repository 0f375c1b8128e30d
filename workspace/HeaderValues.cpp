/*
 * Turns short codes typed into the order header into edge and coating names, tracks which header
 * panels are shown, and serves the calculation schemes, the price choice and the header texts.
 * Calculation values come from the settings grid KalkulationsGrid when one exists, else from a
 * built-in grid filled once by FillCalculationBuiltIns. Both grids hold the scheme names in row 1
 * of columns 2 to 6 and the five rates in rows 3 to 7. The other functions read the order header
 * or the customer table on each call.
 */
#include "workspace/HeaderValues.h"

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "foundation/MasterTable.h"
#include "foundation/Grid.h"

// ------------------------------------------------------------------ codes

namespace {

// Indexed by HeaderPanel; all panels start shown.
bool panelsShown[3] = {true, true, true};

bool isOneDigit(const QString& text)
{
    // True only for exactly one character from 0 to 9, so "10" and "05" fail.
    return text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9');
}

} // namespace

QString EdgeNameOfCode(const QString& text)
{
    // "10" is tested before the one-digit test because it has two characters.
    if (text == QLatin1String("10"))
        return Order().Header.text(QStringLiteral("Kante10"));
    if (!isOneDigit(text))
        return text;
    const int n = text[0].unicode() - '0';
    // Digit 0 stands for edge 10, so "0" and "10" give the same name; "3" reads header field
    // Kante3.
    return Order().Header.text(QStringLiteral("Kante") + QString::number(n == 0 ? 10 : n));
}

QString CoatingNameOfCode(const QString& text)
{
    // Only 1 to 5 are coating codes; anything else, 0 included, comes back unchanged.
    if (text.size() != 1 || text[0] < QLatin1Char('1') || text[0] > QLatin1Char('5'))
        return text;
    return Order().Header.text(QStringLiteral("Belag") + text);
}

void SetHeaderPanelShown(HeaderPanel panel, bool shown) { panelsShown[int(panel)] = shown; }

bool HeaderPanelShown(HeaderPanel panel) { return panelsShown[int(panel)]; }

bool IsEdgeDigitCode(const QString& text)
{
    // A digit counts as an edge code when either edge panel is shown.
    return (HeaderPanelShown(HeaderPanel::Kante1Panel) || HeaderPanelShown(HeaderPanel::Kante2Panel)) &&
           isOneDigit(text);
}

bool IsCoatingDigitCode(const QString& text)
{
    return HeaderPanelShown(HeaderPanel::BelagPanel) && isOneDigit(text);
}

// ------------------------------------------------------------ calculation

namespace {

// The settings grid of the schemes; the built-in sets while the settings
// dialog does not exist.
const GridModel& calculationGrid()
{
    if (GridModel* m = SettingsGrid(QStringLiteral("KalkulationsGrid")))
        return *m;
    // Built once on first use and never freed; whenever the settings grid exists, it is read
    // directly instead.
    static GridModel* builtIn = [] {
        auto* m = new GridModel(6, 7);
        FillCalculationBuiltIns(*m, false);
        return m;
    }();
    return *builtIn;
}

} // namespace

void FillCalculationBuiltIns(GridModel& m, bool onlyEmpty)
{
    // Grows the grid to at least 6 columns and 7 rows but never shrinks it.
    if (m.Cols() < 6)
        m.SetCols(6);
    if (m.Rows() < 7)
        m.SetRows(7);
    const QStringList titles{QStringLiteral("Bezeichnung"), QStringLiteral("Berechnung der Auftragsmenge"),
                             QStringLiteral("Berechnung der Reste"), QStringLiteral("Berechnung des Verschnitts"),
                             QStringLiteral("Gemeinkosten Platten"), QStringLiteral("Gemeinkosten Profile"),
                             QStringLiteral("Gemeinkosten Artikel / Kanten")};
    // The rates for rows 3 to 7, the same in every scheme column.
    const int rates[] = {50, 100, 30, 25, 20};
    auto put = [&](int c, int r, const QString& t) {
        if (!onlyEmpty || m.CellText(c, r).isEmpty())
            m.SetCellText(c, r, t);
    };
    // The row titles in column 1 and the "100 %" in row 2 are always overwritten; only the scheme
    // names and rates respect onlyEmpty.
    for (int r = 1; r <= 7; ++r)
        m.SetCellText(1, r, titles.at(r - 1));
    for (int c = 2; c <= 6; ++c) {
        // Column c gets the name Kalku(c-1), so columns 2 to 6 hold Kalku1 to Kalku5.
        put(c, 1, QStringLiteral("Kalku%1").arg(c - 1));
        m.SetCellText(c, 2, QStringLiteral("100 %"));
        for (int r = 3; r <= 7; ++r)
            put(c, r, QStringLiteral("%1 %").arg(rates[r - 3]));
    }
}

TKalkulation CurrentCalculation()
{
    const int item = Order().Header.index(QStringLiteral("KalkAuswahl"));
    // Combo item i maps to grid column i+2; with no item chosen (-1), column 2 is used. For
    // example, item 2 reads column 4.
    const int col = item >= 0 ? item + 2 : 2;
    const GridModel& g = calculationGrid();
    TKalkulation k;
    k.Name = g.CellText(col, 1);
    for (int i = 0; i < 5; ++i)
        k.Values[i] = int(g.CellInt(col, i + 3));
    return k;
}

QStringList CalculationNames()
{
    const GridModel& g = calculationGrid();
    QStringList names;
    for (int col = 2; col <= 6; ++col)
        names << g.CellText(col, 1);
    return names;
}

QString CalculationChoiceText() { return CurrentCalculation().Name; }

const QStringList& PriceChoiceNames()
{
    static const QStringList names{QStringLiteral("Preis1"), QStringLiteral("Preis2")};
    return names;
}

QString PriceChoiceText()
{
    const QVariant v = Order().Header.value(QStringLiteral("Preisauswahl"));
    bool number = false;
    // A stored number selects from PriceChoiceNames, and a number outside 0..1 gives an empty text
    // through value(). A non-number string is returned as it is; any other non-number value reads
    // as index 0.
    const int index = v.toString().trimmed().toInt(&number);
    if (!number && v.typeId() == QMetaType::QString)
        return v.toString();
    return PriceChoiceNames().value(index);
}

// ---- header texts --------------------------------------------------------------------------

QStringList& UserHeaderLines()
{
    static QStringList lines;
    return lines;
}

QString UserHeaderText()
{
    // Starts with two spaces and puts two more before each of the first five lines; a missing line
    // adds only the spaces.
    QString text = QStringLiteral("  ");
    for (int i = 0; i < 5; ++i)
        text += QStringLiteral("  ") + UserHeaderLines().value(i);
    return text;
}

QString WorkshopAddressText()
{
    QString text;
    // Takes every line, not just the first five, and ends each with CRLF.
    for (const QString& line : UserHeaderLines())
        text += line + QStringLiteral("\r\n");
    return text;
}

QString OrderAddressText()
{
    const QString memo = Order().Header.text(QStringLiteral("Adresse"));
    if (memo.isEmpty())
        return {};
    QString text;
    // Lines are split at LF and stray CRs removed, so memos with LF or CRLF both come out as CRLF
    // lines, the last one ended too.
    for (const QString& line : memo.split(QLatin1Char('\n')))
        text += QString(line).remove(QLatin1Char('\r')) + QStringLiteral("\r\n");
    return text;
}

QString CustomerNumberText()
{
    const QString key = Order().Header.text(QStringLiteral("Kunde"));
    // Empty when there is no customer table, no key, or no matching record.
    if (!Kunden || key.isEmpty() || !LocateKey(key, Kunden))
        return {};
    // Field 12 and field 1 of the located customer record, joined by a space.
    return Kunden->GetField(12) + QLatin1Char(' ') + Kunden->GetField(1);
}
