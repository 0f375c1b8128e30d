#include "workspace/OrderFile.h"

#include "workspace/HeaderValues.h"
#include "workspace/NewOrder.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/OrderOnDisk.h"
#include "foundation/LibFiles.h"
#include "foundation/PathLookup.h"
#include "workspace/SettingsFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/NameGate.h"
#include "platform/SettingsOrigin.h"
#include "platform/Dialogs.h"
#include "platform/FileHandle.h"

#include <algorithm>
#include <cerrno>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>

#include "platform/Registry.h"

namespace {

const QChar SepA5(0x00A5);           // the byte 0xA5 in 1252
const QChar RowEnd(0x0001);          // end of a row in the summary codecs
const QChar CellEnd(0x0002);         // end of a cell in the summary codecs
const QString ItemsMark = QStringLiteral("\"---\"");
const int NoColour = 0x1FFFFFFF;

QFile& keptFile()
{
    static QFile file;
    return file;
}

QVector<QStringList>& oversizeStore()
{
    static QVector<QStringList> rows;
    return rows;
}

bool isSeparatorLine(const QString& line)
{
    return line.size() == 1 && (line.at(0) == QLatin1Char('|') || line.at(0) == SepA5);
}

// Takes the text up to the next "|" and removes it (with the "|") from the
// source; the whole rest when there is none.
QString takeBarField(const QString& line, qsizetype& pos)
{
    const qsizetype bar = line.indexOf(QLatin1Char('|'), pos);
    QString field;
    if (bar < 0) {
        field = line.mid(pos);
        pos = line.size();
    } else {
        field = line.mid(pos, bar - pos);
        pos = bar + 1;
    }
    return field;
}

// Numbers of a file written under another locale get the current decimal
// separator; a text that already holds it (perhaps with thousands separators)
// stays as it is.
QString localisedNumber(const QString& text)
{
    if (text.contains(CurrentNumberFormat().DecimalSeparator))
        return text;
    QString s = text;
    LocaliseDecimalSeparator(s);
    return s;
}

int colourRef(const QColor& c)
{
    if (!c.isValid())
        return NoColour;
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

QColor fromColourRef(int value)
{
    if (value == NoColour || value < 0 || value > 0xFFFFFF)
        return {};
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

void setModified(bool modified)
{
    OrderModel& order = Order();
    if (order.OrderModified == modified)
        return;
    order.OrderModified = modified;
    emit order.modifiedChanged(modified);
}

void busy(bool on)
{
    if (OrderHooks().SetBusyCursor)
        OrderHooks().SetBusyCursor(on);
}

// A line that would end its section gets a leading blank, so a file can
// never lose its structure; entry refuses such texts already.
QString guardedLine(const QString& line)
{
    return isSeparatorLine(line) ? QLatin1Char(' ') + line : line;
}

// A cell never holds "|" or a line break in the file: it would shift the
// fields or split the row.
QString fileCell(const QString& text)
{
    if (!text.contains(QLatin1Char('|')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString s = text;
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('|'), QLatin1Char('/'));
    return s;
}

QStringList addressLines(const QString& memo)
{
    return codepage::splitLines(memo);
}

// The order text as lines: its line breaks, each CR LF, LF or CR one break.
QStringList textLines(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

// A file name that names no order: nothing, or an extension alone (".WOP").
bool withoutName(const QString& fileName)
{
    const QString name = FileNameOnly(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)).trimmed().isEmpty();
}

} // namespace

QString OrderDialogFolder(const QString& folder)
{
    return QFileInfo(DiskPath(folder)).absoluteFilePath();
}

QString OrderOpenFilter() { return QStringLiteral("WOP Auftrag|*.WOP|WOG Baugruppe|*.WOG|Alle Dateien|*.*"); }
QString OrderSaveFilter() { return QStringLiteral("WOP Auftrag|*.WOP|WOG Baugruppe|*.WOG"); }

bool& OrderNameFromCustomer()
{
    static bool fromCustomer = false;
    return fromCustomer;
}

QString DueDateText() { return Order().Header.text(QStringLiteral("TerminEingabe")); }

void SetDueDate(const QString& text) { Order().Header.set(QStringLiteral("TerminEingabe"), text); }

std::optional<QString> ChooseOrderFile(bool save, const QString& folder, const QString& fileName,
                                       const QString& filter)
{
    const std::optional<platform::FileChoice> chosen =
        save ? platform::chooseSaveFile({}, filter, OrderDialogFolder(folder), fileName)
             : platform::chooseOpenFile({}, filter, OrderDialogFolder(folder), fileName);
    if (!chosen)
        return std::nullopt;
    return chosen->path;
}

OrderFileHooks& OrderHooks()
{
    static OrderFileHooks hooks;
    return hooks;
}

OrderFileCallTable& OrderFileCalls()
{
    static OrderFileCallTable calls;
    return calls;
}

QString ProductName() { return QStringLiteral("Morvi"); }

QVector<QStringList> CurrentOversizeRows()
{
    if (OrderHooks().ReadOversizeGrid)
        return OrderHooks().ReadOversizeGrid();
    return oversizeStore();
}

void SetOversizeRows(const QVector<QStringList>& rows)
{
    if (OrderHooks().WriteOversizeGrid)
        OrderHooks().WriteOversizeGrid(rows);
    else
        oversizeStore() = rows;
}

// ------------------------------------------------------------ field codecs

QString CustomerLineText()
{
    const OrderHeader& h = Order().Header;
    QString line = h.text(QStringLiteral("Kunde"));
    const QString memo = h.text(QStringLiteral("Adresse"));
    if (!memo.isEmpty()) {
        for (const QString& l : addressLines(memo))
            line += QLatin1Char('|') + l;
    }
    return line;
}

void ApplyCustomerLine(const QString& line)
{
    OrderHeader& h = Order().Header;
    const qsizetype bar = line.indexOf(QLatin1Char('|'));
    h.set(QStringLiteral("Kunde"), bar < 0 ? line : line.left(bar));
    const QString rest = bar < 0 ? QString() : line.mid(bar + 1);
    if (!rest.isEmpty()) {
        h.set(QStringLiteral("Adresse"), rest.split(QLatin1Char('|')).join(QStringLiteral("\r\n")));
        return;
    }
    if (OrderHooks().FillAddressFromCustomer)
        OrderHooks().FillAddressFromCustomer();
}

QString CalculationFieldText()
{
    const OrderHeader& h = Order().Header;
    QString s = QString::number(h.index(QStringLiteral("KalkAuswahl"))) + QLatin1Char(';') +
                h.text(QStringLiteral("Kalkulation_R")) + QLatin1Char(';') + h.text(QStringLiteral("Kalkulation_V")) +
                QStringLiteral(";;");
    if (h.checked(QStringLiteral("ExportStatus"))) {
        // The export note travels on this one line: its line breaks as the
        // byte 0x01, a "|" (never in file names) as "/".
        QString note = EncodeLineBreaks(h.hint(QStringLiteral("ExportStatus")));
        note.replace(QLatin1Char('\n'), RowEnd).replace(QLatin1Char('\r'), RowEnd).replace(QLatin1Char('|'), QLatin1Char('/'));
        s += QStringLiteral("J;") + note;
    }
    return s;
}

void ApplyCalculationField(const QString& text)
{
    OrderHeader& h = Order().Header;
    if (text.isEmpty()) {
        h.set(QStringLiteral("KalkAuswahl"), 0);
        h.set(QStringLiteral("ExportStatus"), false);
        return;
    }
    QString s = text;
    h.set(QStringLiteral("KalkAuswahl"), ParseInt(FetchField(s, QLatin1Char(';')), 0));
    h.set(QStringLiteral("Kalkulation_R"), FetchField(s, QLatin1Char(';')));
    h.set(QStringLiteral("Kalkulation_V"), FetchField(s, QLatin1Char(';')));
    FetchField(s, QLatin1Char(';'));
    if (settings::checked(QStringLiteral("AnzeigeKalkulationNichtAktuell"))) {
        // The rates stored with the order against those of its scheme today.
        const TKalkulation k = CurrentCalculation();
        if (ParseInt(h.text(QStringLiteral("Kalkulation_R")), 0) != k.Values[0] ||
            ParseInt(h.text(QStringLiteral("Kalkulation_V")), 0) != k.Values[1])
            platform::showMessage(QStringLiteral("Achtung: Die Kalkulation ist nicht mehr aktuell!\r\n"
                                                 "Bitte die Kalkulation aktualisieren!"));
    }
    const QString field5 = s.section(QLatin1Char(';'), 0, 0);
    if (field5 == QLatin1String("J")) {
        h.set(QStringLiteral("ExportStatus"), true);
        h.setHint(QStringLiteral("ExportStatus"), DecodeLineBreaks(s.mid(2)));
    } else {
        h.set(QStringLiteral("ExportStatus"), false);
        h.setHint(QStringLiteral("ExportStatus"), QString());
    }
}

QString OversizeGridText()
{
    const QVector<QStringList> rows = CurrentOversizeRows();
    QString s;
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList& cells = rows.at(r);
        if (r > 0 && cells.value(0).isEmpty())
            continue;
        for (const QString& c : cells)
            s += c + CellEnd;
        s += RowEnd;
    }
    return s;
}

void ApplyOversizeGridText(const QString& text)
{
    QVector<QStringList> rows;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf(RowEnd, pos);
        if (end < 0)
            end = text.size();
        const QString row = text.mid(pos, end - pos);
        pos = end + 1;
        QStringList cells;
        qsizetype p = 0;
        while (p < row.size() && cells.size() < OversizeGridColumns) {
            qsizetype e = row.indexOf(CellEnd, p);
            if (e < 0)
                e = row.size();
            cells << row.mid(p, e - p);
            p = e + 1;
        }
        while (cells.size() < OversizeGridColumns)
            cells << QString();
        rows << cells;
    }
    SetOversizeRows(rows);
}

QString EdgeCoatingFieldText()
{
    const OrderHeader& h = Order().Header;
    auto group = [&](const QString& prefix, int from, int to) {
        QStringList f;
        for (int i = from; i <= to; ++i)
            f << h.text(prefix + QString::number(i));
        return f.join(CellEnd);
    };
    return group(QStringLiteral("Kante"), 1, 5) + RowEnd + group(QStringLiteral("Belag"), 1, 5) + RowEnd +
           group(QStringLiteral("Kante"), 6, 10);
}

void ApplyEdgeCoatingField(const QString& text)
{
    OrderHeader& h = Order().Header;
    const QStringList groups = text.split(RowEnd);
    auto fill = [&](int g, const QString& prefix, int from) {
        const QStringList f = groups.value(g).split(CellEnd);
        for (int i = 0; i < 5; ++i)
            h.set(prefix + QString::number(from + i), f.value(i));
    };
    fill(0, QStringLiteral("Kante"), 1);
    fill(1, QStringLiteral("Belag"), 1);
    fill(2, QStringLiteral("Kante"), 6);
}

QString RowColoursText()
{
    const OrderGrid& g = Order().SG_Quorix;
    QString s;
    for (int r = 1; r < g.RowCount(); ++r) {
        const int c = colourRef(g.CellColour(ColKennung, r));
        if (c == NoColour || c == 0xFFFFFF)
            continue;
        s += QString::number(r) + QLatin1Char('=') + QString::number(c) + QLatin1Char(';');
    }
    return s;
}

void ApplyRowColours(const QString& text)
{
    QString s = text;
    while (!s.isEmpty()) {
        const int row = FetchInt(s, QLatin1Char('='), 0);
        const int colour = FetchInt(s, QLatin1Char(';'), 0);
        if (row >= 1 && row < Order().SG_Quorix.RowCount())
            Order().ColourOrderRow(row, fromColourRef(colour));
    }
}

namespace {
struct MaterialSlotState {
    QString material;
    int slot = 1;
};
MaterialSlotState& materialSlots()
{
    static MaterialSlotState state;
    return state;
}

double sizeField(QString text)
{
    text.remove(QLatin1Char(' '));
    text.remove(QStringLiteral("mm"), Qt::CaseInsensitive);
    text.replace(QLatin1Char('.'), CurrentNumberFormat().DecimalSeparator);
    return ParseFloat(text, 0);
}
} // namespace

void ResetMaterialDataSlots() { materialSlots() = MaterialSlotState(); }

int ApplyMaterialDataLine(const QString& line)
{
    MaterialSlotState& state = materialSlots();
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QString head = eq < 0 ? line : line.left(eq);
    QString rest = eq < 0 ? QString() : line.mid(eq + 1);
    if (ParseInt(head.mid(13), 0) <= 1) {
        state.material.clear();
        state.slot = 1;
    }
    const QString material = FetchField(rest, QLatin1Char('|'));
    int slot = 1;
    if (material == state.material)
        slot = state.slot + 1;
    const double length = sizeField(FetchField(rest, QLatin1Char('|')));
    const double width = sizeField(FetchField(rest, QLatin1Char('|')));
    FetchField(rest, QLatin1Char('|')); // a field the reader skips
    const QString structure = FetchField(rest, QLatin1Char('|'));
    const double trim = sizeField(FetchField(rest, QLatin1Char('|')));
    const double kerf = sizeField(FetchField(rest, QLatin1Char('|')));
    TMaterialSizeSlot size;
    size.Name = material;
    size.Slot = slot;
    size.Kerf = kerf;
    size.Trim = trim;
    size.Structure = structure;
    size.Width = width;
    size.Length = length;
    if (OrderFileCalls().StoreMaterialSizeSlot)
        OrderFileCalls().StoreMaterialSizeSlot(size);
    state.material = material;
    state.slot = slot;
    return slot;
}

// ------------------------------------------------------------- whole files

QStringList OrderFileLines(bool asWritten)
{
    OrderModel& order = Order();
    const OrderHeader& h = order.Header;
    // As written, each text is in the form the file holds (Windows-1252: a
    // character it lacks in its close Latin form, else "?") before the
    // guards below look at it, so they see what the file will hold.
    auto text = [asWritten](const QString& s) { return asWritten ? codepage::ansiForm(s) : s; };
    QStringList out;
    const int parts = order.SG_Quorix.RowCount() - 1;
    out.reserve(16 + parts + order.SG_Zusatz.RowCount() + order.OptimisationResult.size() + 16);
    // 1-3 customer, subject, separator
    out << guardedLine(text(CustomerLineText()));
    out << guardedLine(text(h.text(QStringLiteral("Betreff"))));
    out << QString(SepA5);
    // 4-7 notes
    for (int r = 1; r < order.Notiz1.RowCount(); ++r)
        out << guardedLine(text(order.Notiz1.Cell(1, r)));
    out << QString(SepA5);
    for (int r = 1; r < order.Notiz2.RowCount(); ++r)
        out << guardedLine(text(order.Notiz2.Cell(1, r)));
    out << QString(SepA5);
    // 8-9 order text
    for (const QString& l : textLines(h.text(QStringLiteral("auftragstext"))))
        out << guardedLine(text(l));
    out << QStringLiteral("|");
    // 10 part rows
    const OrderGrid& q = order.SG_Quorix;
    const int cols = q.ColCount();
    for (int r = 1; r <= parts; ++r) {
        QString line;
        line.reserve(cols * 6);
        for (int c = 1; c < cols; ++c) {
            QString cell = fileCell(text(q.Cell(c, r)));
            // A leading double quote would end the parts section; the reader
            // trims the blank away again.
            if (c == ColKennung && cell.startsWith(QLatin1Char('"')))
                cell.prepend(QLatin1Char(' '));
            line += cell;
            line += QLatin1Char('|');
        }
        out << line;
    }
    out << ItemsMark;
    // 12 extra items
    const OrderGrid& z = order.SG_Zusatz;
    const QColor hand = HandPriceColour();
    // Key, quantity, unit, price and category always; the columns after them
    // (the identification of the row that brought the item) up to the last
    // one that holds a text, so that an item without one is written with its
    // five fields alone and reads back the same.
    constexpr int kItemFields = 5;
    for (int r = 1; r < z.RowCount(); ++r) {
        QString line;
        int last = std::min(kItemFields, z.ColCount() - 1);
        for (int c = kItemFields + 1; c < z.ColCount(); ++c)
            if (!z.Cell(c, r).isEmpty())
                last = c;
        for (int c = 1; c <= last; ++c) {
            QString cell = fileCell(text(z.Cell(c, r)));
            if (c == 1 && cell.startsWith(QLatin1Char('"')))
                cell.prepend(QLatin1Char(' '));
            if (c == 4 && z.CellColour(c, r) == hand)
                line += QLatin1Char('+');
            line += cell + QLatin1Char('|');
        }
        out << line;
    }
    out << ItemsMark;
    // 14 booking mark, 15 summary line
    out << (h.checked(QStringLiteral("Verbucht")) ? QStringLiteral("Verbucht") : QStringLiteral("-"));
    QString summary;
    summary += text(CalculationFieldText()) + QLatin1Char('|');
    summary += QString::number(qMax(0, h.index(QStringLiteral("Preisauswahl")))) + QLatin1Char('|');
    summary += text(OversizeGridText()) + QLatin1Char('|');
    summary += text(EdgeCoatingFieldText()) + QLatin1Char('|');
    QString pallet = text(order.PalletBoardList);
    pallet.replace(QLatin1Char('|'), QLatin1Char('/'));
    summary += pallet + QLatin1Char('|');
    summary += fileCell(text(DueDateText())) + QLatin1Char('|');
    summary += RowColoursText() + QLatin1Char('|');
    out << summary;
    // 16 result lines
    if (!asWritten) {
        out += order.OptimisationResult;
        return out;
    }
    for (const QString& l : order.OptimisationResult)
        out << text(l);
    return out;
}

QByteArray OrderFileContent()
{
    const QStringList lines = OrderFileLines(true);
    qsizetype size = 0;
    for (const QString& l : lines)
        size += l.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString& l : lines) {
        text += l;
        text += QLatin1String("\r\n");
    }
    // The lines hold only what Windows-1252 holds (OrderTextsNotKept names
    // the texts that were converted).
    return codepage::toAnsi(text);
}

QStringList OrderFileHead(const QStringList& lines)
{
    // The second items mark closes the extra items; no line of a text or a
    // row is one (see guardedLine).
    int marks = 0;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i) == ItemsMark && ++marks == 2)
            return lines.mid(0, i + 1);
    return lines;
}

QStringList OrderTextsNotKept()
{
    const OrderModel& order = Order();
    QStringList found;
    // The place is named only for a text the file cannot hold (a large
    // order has tens of thousands of cells, nearly all of them held).
    auto check = [&](const auto& where, const QString& text) {
        if (codepage::ansiHolds(text))
            return;
        found << TextNotKeptLine(where(), text);
    };
    auto named = [](const QString& name) { return [name] { return name; }; };
    const OrderHeader& h = order.Header;
    check(named(QStringLiteral("Kunde")), CustomerLineText());
    check(named(QStringLiteral("Betreff")), h.text(QStringLiteral("Betreff")));
    for (int r = 1; r < order.Notiz1.RowCount(); ++r)
        check([r] { return QStringLiteral("Notiz 1, Zeile %1").arg(r); }, order.Notiz1.Cell(1, r));
    for (int r = 1; r < order.Notiz2.RowCount(); ++r)
        check([r] { return QStringLiteral("Notiz 2, Zeile %1").arg(r); }, order.Notiz2.Cell(1, r));
    check(named(QStringLiteral("Auftragstext")), h.text(QStringLiteral("auftragstext")));
    const OrderGrid& q = order.SG_Quorix;
    for (int r = 1; r < q.RowCount(); ++r)
        for (int c = 1; c < q.ColCount(); ++c)
            check([&q, r, c] { return QStringLiteral("Zeile %1, %2").arg(r).arg(q.Heading(c)); }, q.Cell(c, r));
    const OrderGrid& z = order.SG_Zusatz;
    for (int r = 1; r < z.RowCount(); ++r)
        for (int c = 1; c < z.ColCount(); ++c)
            check([&z, r, c] { return QStringLiteral("Zusatzartikel Zeile %1, %2").arg(r).arg(z.Heading(c)); }, z.Cell(c, r));
    // The result lines repeat the materials of the rows and are written
    // alike; a material only a result line names (its rows changed since
    // the run) is named with the result.
    QSet<QString> rowMaterials;
    for (int r = 1; r < q.RowCount(); ++r)
        rowMaterials.insert(UpperText(q.Cell(ColMaterial, r).trimmed()));
    QSet<QString> resultMaterials;
    for (const QString& line : order.OptimisationResult) {
        if (!line.startsWith(QLatin1String("P|")))
            continue;
        const QString material = line.section(QLatin1Char('|'), 1, 1);
        const QString upper = UpperText(material.trimmed());
        if (rowMaterials.contains(upper) || resultMaterials.contains(upper))
            continue;
        resultMaterials.insert(upper);
        check(named(QStringLiteral("Optimierungsergebnis, Material")), material);
    }
    return found;
}

void ShowTextsAsWritten()
{
    OrderModel& order = Order();
    for (OrderGrid* grid : {&order.SG_Quorix, &order.SG_Zusatz, &order.Notiz1, &order.Notiz2})
        for (int r = 1; r < grid->RowCount(); ++r)
            for (int c = 1; c < grid->ColCount(); ++c)
                if (const QString text = grid->Cell(c, r); !codepage::ansiHolds(text))
                    grid->SetCell(c, r, codepage::ansiForm(text));
}

namespace {

// A run of lines of an order file: from `begin` to before `end`; not there
// when `begin` is -1.
struct LineRange {
    qsizetype begin = -1;
    qsizetype end = -1;
    bool there() const { return begin >= 0; }
};

// Where the sections of an order file's lines stand, as the reader takes
// them: the reader and the check for a file cut short both go by it.
struct OrderFileLayout {
    qsizetype subject = -1; // the subject's line, -1: none
    LineRange notes1, notes2, text;
    LineRange parts, extras;
    bool partsClosed = false;  // a line beginning with a double quote ends the part rows
    bool extrasClosed = false; // and another one the extra items
    qsizetype mark = -1;    // the booking mark, -1: the file ends before it
    qsizetype summary = -1; // the summary line, -1: the file ends before it
    LineRange results;
};

OrderFileLayout orderFileLayout(const QStringList& lines)
{
    OrderFileLayout at;
    const qsizetype n = lines.size();
    qsizetype pos = 0;
    // The next line; at the end of the file the empty text.
    const auto next = [&] { return pos < n ? lines.at(pos++) : QString(); };
    QString last;
    // Header: customer line and subject, and any lines up to the separator.
    if (n > 0) {
        last = next();
        last = next();
        if (!isSeparatorLine(last) && pos < n) {
            at.subject = pos - 1;
            while (!isSeparatorLine(last) && pos < n)
                last = next();
        }
    }
    const auto isA5 = [&] { return last.size() == 1 && last.at(0) == SepA5; };
    // The lines up to the next separator line (or the end of the file).
    const auto upToSeparator = [&] {
        LineRange r{pos, n};
        while (pos < n) {
            last = next();
            if (isSeparatorLine(last)) {
                r.end = pos - 1;
                break;
            }
        }
        return r;
    };
    if (isA5()) {
        at.notes1 = upToSeparator();
        if (isA5())
            at.notes2 = upToSeparator();
    }
    if (isA5())
        at.text = upToSeparator();
    // The lines up to one beginning with a double quote.
    const auto upToQuote = [&](bool& closed) {
        LineRange r{pos, n};
        while (pos < n) {
            if (next().startsWith(QLatin1Char('"'))) {
                r.end = pos - 1;
                closed = true;
                break;
            }
        }
        return r;
    };
    at.parts = upToQuote(at.partsClosed);
    at.extras = upToQuote(at.extrasClosed);
    at.mark = pos < n ? pos++ : -1;
    at.summary = pos < n ? pos++ : -1;
    if (pos < n)
        at.results = LineRange{pos, n};
    return at;
}

// Fills a grid with rows of texts from data column 1 on, without a change
// signal per cell: the views are told once, afterwards.
void fillGrid(OrderGrid& grid, const QVector<QStringList>& rows)
{
    emit grid.layoutAboutToBeChanged();
    {
        const QSignalBlocker blocker(grid);
        grid.SetRowCount(1);
        grid.SetRowCount(int(rows.size()) + 1);
        const int cols = grid.ColCount();
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList& f = rows.at(r);
            for (int i = 0; i < f.size() && i + 1 < cols; ++i)
                if (!f.at(i).isEmpty())
                    grid.SetCell(i + 1, r + 1, f.at(i));
        }
    }
    emit grid.layoutChanged();
}

// Fields of a row line, each taken up to the next "|".
QStringList rowFields(const QString& line, int maxFields)
{
    QStringList f;
    qsizetype pos = 0;
    while (pos < line.size() && f.size() < maxFields)
        f << takeBarField(line, pos);
    return f;
}
} // namespace

void ApplyOrderFileLines(const QStringList& lines, const QString& fileName, bool masterDataChecks)
{
    OrderModel& order = Order();
    OrderHeader& h = order.Header;
    const OrderFileLayout at = orderFileLayout(lines);
    const auto lineAt = [&](qsizetype i) { return i >= 0 && i < lines.size() ? lines.at(i) : QString(); };
    // Header: customer line and subject.
    if (!lines.isEmpty()) {
        h.set(QStringLiteral("Kunde"), QString());
        h.set(QStringLiteral("Adresse"), QString());
        if (!isSeparatorLine(lines.first()))
            ApplyCustomerLine(lines.first());
        if (at.subject >= 0)
            h.set(QStringLiteral("Betreff"), lines.at(at.subject));
    }
    // Notes. A file's notes replace the notes of the order before.
    const LineRange noteSections[2] = {at.notes1, at.notes2};
    OrderGrid* grids[2] = {&order.Notiz1, &order.Notiz2};
    for (int g = 0; g < 2 && noteSections[g].there(); ++g) {
        OrderGrid& notes = *grids[g];
        for (int r = 1; r < notes.RowCount(); ++r)
            notes.SetCell(1, r, QString());
        if (notes.ColCount() < 2)
            notes.SetColCount(2);
        int row = 1;
        for (qsizetype i = noteSections[g].begin; i < noteSections[g].end; ++i) {
            const QString& line = lines.at(i);
            if (g == 1) {
                if (line.isEmpty())
                    continue;
                if (line.startsWith(QLatin1String("MaterialDaten"), Qt::CaseInsensitive)) {
                    ApplyMaterialDataLine(line);
                    continue;
                }
            }
            if (row >= notes.RowCount())
                notes.SetRowCount(row + 1);
            notes.SetCell(1, row++, line);
        }
    }
    // Order text.
    if (at.text.there())
        h.set(QStringLiteral("auftragstext"), lines.mid(at.text.begin, at.text.end - at.text.begin).join(QLatin1Char('\n')));
    // Part rows up to a line beginning with a double quote.
    OrderGrid& q = order.SG_Quorix;
    const int qCols = q.ColCount();
    QVector<QStringList> partRows;
    for (qsizetype i = at.parts.begin; i < at.parts.end; ++i) {
        QStringList f = rowFields(lines.at(i), qCols - 1);
        for (int k = 0; k < f.size(); ++k) {
            const int col = k + 1;
            QString& cell = f[k];
            cell = TrimText(cell);
            if (col == ColNichtOptimieren) {
                if (cell != QLatin1String("J"))
                    cell = QStringLiteral("N");
            } else if (col == ColMenge || col == ColLaenge || col == ColBreite) {
                cell = localisedNumber(cell);
            }
        }
        partRows << f;
    }
    fillGrid(q, partRows);
    // Extra items.
    OrderGrid& z = order.SG_Zusatz;
    QVector<QStringList> extraRows;
    QVector<int> handPrices;
    for (qsizetype i = at.extras.begin; i < at.extras.end; ++i) {
        QStringList f = rowFields(lines.at(i), z.ColCount() - 1);
        for (int k = 0; k < f.size(); ++k) {
            const int col = k + 1;
            QString& cell = f[k];
            if (col == 4 && cell.startsWith(QLatin1Char('+'))) {
                cell.remove(0, 1);
                handPrices << int(extraRows.size()) + 1;
            }
            if (col == 2 || col == 4)
                cell = localisedNumber(cell);
        }
        extraRows << f;
    }
    fillGrid(z, extraRows);
    for (int row : handPrices)
        z.SetCellColour(4, row, HandPriceColour());
    // Booking mark and summary line.
    h.set(QStringLiteral("Verbucht"), lineAt(at.mark).startsWith(QLatin1Char('V')));
    const QString summary = lineAt(at.summary);
    qsizetype pos = 0;
    auto field = [&] { return pos < summary.size() ? takeBarField(summary, pos) : QString(); };
    ApplyCalculationField(field());
    h.set(QStringLiteral("Preisauswahl"), ParseInt(field(), 0));
    ApplyOversizeGridText(field());
    ApplyEdgeCoatingField(field());
    order.PalletBoardList = field();
    SetDueDate(field());
    ApplyRowColours(field());
    // Result lines to the end of the file.
    order.OptimisationResult.clear();
    if (at.results.there())
        order.OptimisationResult = lines.mid(at.results.begin);
    // An assembly brings no oversize rows.
    if (UpperText(QFileInfo(fileName).suffix()) == QLatin1String("WOG"))
        SetOversizeRows({});
    // The master-data check of every row.
    if (masterDataChecks && !Program().TruckMode) {
        if (OrderHooks().ClearBoardQuestionAnswer)
            OrderHooks().ClearBoardQuestionAnswer();
        for (int r = 1; r < q.RowCount(); ++r) {
            if (OrderFileCalls().CheckRowMasterData)
                OrderFileCalls().CheckRowMasterData(r, true, true, order.OptimisationResult);
            if (OrderHooks().CheckNewEdges)
                OrderHooks().CheckNewEdges(r);
        }
    }
}

// ----------------------------------------------------------- file handling

QString OrderFileShortName(const QString& fileName) { return FileNameOnly(fileName).left(30); }

void ShowOrderFileName()
{
    const QString shortName = OrderFileShortName(Order().CurrentOrderFile);
    Order().Header.set(QStringLiteral("Auftragsdatei"), shortName);
    if (OrderHooks().SetWindowCaption)
        OrderHooks().SetWindowCaption(ProductName() + QLatin1Char(' ') + shortName);
}

QString OrderDirectory()
{
    const QString data = settings::text(QStringLiteral("Datenpfad"));
    if (!data.isEmpty())
        return OrderHooks().ResolvePathMacros ? OrderHooks().ResolvePathMacros(data) : data;
    const QString current = Order().CurrentOrderFile;
    QString s = current;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = s.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        return current.left(slash);
    return Program().HomeDirectory;
}

std::optional<filehandle::Writers> DataFolderNamedBy(const QString& path)
{
    const QString data = settings::text(QStringLiteral("Datenpfad"));
    if (data.isEmpty() || path.isEmpty())
        return std::nullopt;
    const QString folder = QDir::cleanPath(QFileInfo(DiskPath(OrderDirectory())).absoluteFilePath());
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(file).path() != folder)
        return std::nullopt;
    const std::optional<settings::Origin> origin = settings::origin(QStringLiteral("Datenpfad"));
    if (!origin)
        return std::nullopt;
    return origin->writers;
}

QString DataFolderRefusal(const QString& path, filehandle::Access access)
{
    const std::optional<filehandle::Writers> namedBy = DataFolderNamedBy(path);
    if (!namedBy)
        return {};
    // The name gate, for the file in the folder "Datenpfad" names: read
    // only where each writer of the settings file could read it, written
    // only where each could write into the folder.
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const namegate::Named name = namegate::Named::from(QDir::toNativeSeparators(file), QStringLiteral("Datenpfad"),
                                                       {Program().MainIniPath, *namedBy});
    if (access == filehandle::Access::Read)
        return namegate::refusal(name, file, namegate::Use::Read);
    return namegate::refusal(name.withText(QFileInfo(file).path()), QFileInfo(file).path(), namegate::Use::Folder);
}

QString OrderFileDiskPath(const QString& fileName)
{
    QString s = fileName;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (s.contains(QLatin1Char('/')))
        return DiskPath(s);
    const QString folder = DiskPath(OrderDirectory());
    if (folder.isEmpty())
        return DiskPath(s);
    return DiskPath(JoinDiskPath(folder, s));
}

QString OrderFileSavePath(const QString& fileName)
{
    const QString path = OrderFileDiskPath(fileName);
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir() && !fileName.contains(QLatin1Char('/')) &&
        !fileName.contains(QLatin1Char('\\')))
        return DiskPath(fileName); // in the current folder
    return path;
}

void CloseOrderFile()
{
    keptFile().close();
    Order().OrderFileOpen = false;
}

namespace {
bool openKeptFile(const QString& path)
{
    QFile& f = keptFile();
    if (filehandle::openToRead(f, path) != 0)
        return false;
    f.seek(f.size());
    Order().OrderFileOpen = true;
    return true;
}
} // namespace

void WriteLastFileName(const QString& fileName)
{
    platform::registryWrite(platform::RegistryRoot::CurrentUser, QStringLiteral("Software\\Tavmark\\Quorix"),
                            QStringLiteral("LastFileName"), fileName);
}

QString ReadLastFileName()
{
    const QVariant v = platform::registryRead(platform::RegistryRoot::CurrentUser,
                                              QStringLiteral("Software\\Tavmark\\Quorix"), QStringLiteral("LastFileName"));
    return v.isValid() ? v.toString() : QString();
}

namespace {

// An order without a name that holds nothing a file would keep: no cell of
// a part row or an extra item, no customer, address, subject or order text.
bool newOrderHoldsNothing(const OrderModel& order)
{
    if (!withoutName(order.CurrentOrderFile))
        return false;
    for (const OrderGrid* grid : {&order.SG_Quorix, &order.SG_Zusatz})
        for (int row = 1; row <= grid->DataRowCount(); ++row)
            for (int col = 1; col < grid->ColCount(); ++col)
                if (!grid->Cell(col, row).trimmed().isEmpty())
                    return false;
    for (const char* name : {"Kunde", "Adresse", "Betreff", "auftragstext"})
        if (!order.Header.text(QString::fromLatin1(name)).trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

bool OrderFileWrite(bool askIfModified, bool withCancel, bool forceDialog)
{
    OrderModel& order = Order();
    if (Program().ViewOnlyMode)
        return true;
    const QString initialFolder = OrderDialogFolder(OrderDirectory());
    // A new order that holds nothing (rows added and emptied again) has
    // nothing to save: not asked about, and nothing is written.
    if (askIfModified && order.OrderModified && newOrderHoldsNothing(order))
        return true;
    // Nothing is written over an order file another program changed since
    // this program read or saved it; looked at before anything is asked
    // (and again right before the write: a question may stand a while).
    const QString notSaved = QStringLiteral("Der Auftrag wurde nicht gespeichert.");
    if ((!askIfModified || order.OrderModified) && !forceDialog && !withoutName(order.CurrentOrderFile)) {
        if (const OrderDiskChange change = CompareOrderWithDisk(OrderFileSavePath(order.CurrentOrderFile));
            change.changed) {
            TellOrderChanged(change, notSaved);
            return false;
        }
    }
    if (askIfModified && order.OrderModified) {
        QList<platform::Button> buttons = {platform::Button::Yes, platform::Button::No};
        if (withCancel)
            buttons << platform::Button::Cancel;
        // An order without a name yet is named as the new order it is.
        QString question = withoutName(order.CurrentOrderFile) ? QStringLiteral("Soll der neue Auftrag gespeichert werden?")
                                                               : QStringLiteral("Soll die Datei # gespeichert werden?");
        question.replace(QLatin1Char('#'), order.Header.text(QStringLiteral("Auftragsdatei")));
        const platform::Button b = platform::confirm(question, platform::Icon::Error, buttons, platform::Button::Yes,
                                                     QStringLiteral("Der Auftrag wurde geändert"));
        if (b == platform::Button::No)
            return true;
        if (b != platform::Button::Yes)
            return false; // Cancel, or the question closed otherwise
    }
    // An order is never saved under an empty name (a hidden ".WOP").
    if (withoutName(order.CurrentOrderFile))
        forceDialog = true;
    // A name taken from the customer names no file yet; its first save asks
    // for the file when one of that name exists, so it is never overwritten.
    if (!forceDialog && OrderNameFromCustomer() && QFileInfo::exists(OrderFileDiskPath(order.CurrentOrderFile)))
        forceDialog = true;
    // A name chosen in the dialog becomes the order's only with a save that
    // succeeded: a file refused there (the program's database, a folder
    // without rights) leaves the order its name, so "Speichern" is not
    // refused again and again.
    std::optional<QString> nameBefore;
    if (forceDialog) {
        const QString name =
            withoutName(order.CurrentOrderFile) ? QStringLiteral("*.WOP") : FileNameOnly(order.CurrentOrderFile);
        const std::optional<QString> chosen = ChooseOrderFile(true, initialFolder, name, OrderSaveFilter());
        if (chosen && !chosen->isEmpty() && withoutName(*chosen))
            platform::showMessage(QStringLiteral("Ein Auftrag ohne Namen kann nicht gespeichert werden."));
        if (!chosen || withoutName(*chosen)) {
            // Nothing written. After "Ja" in the save question the order is
            // not saved, so the caller must not go on as if it were.
            return !(askIfModified && order.OrderModified);
        }
        nameBefore = order.CurrentOrderFile;
        order.CurrentOrderFile = *chosen;
        ShowOrderFileName();
    }
    if (withoutName(order.CurrentOrderFile))
        return true;

    if (const OrderDiskChange change = CompareOrderWithDisk(OrderFileSavePath(order.CurrentOrderFile));
        change.changed) {
        if (nameBefore) {
            order.CurrentOrderFile = *nameBefore;
            ShowOrderFileName();
        }
        TellOrderChanged(change, notSaved);
        return false;
    }
    busy(true);
    CloseOrderFile();
    const QString folder = DiskPath(OrderDirectory());
    if (!order.CurrentOrderFile.contains(QLatin1Char('/')) && !order.CurrentOrderFile.contains(QLatin1Char('\\')) &&
        !folder.isEmpty() && !QFileInfo(folder).isDir())
        platform::showMessage(QStringLiteral("Das Verzeichnis kann nicht geöffnet werden.\r\n") + OrderDirectory());
    const QString path = OrderFileSavePath(order.CurrentOrderFile);

    // Texts the file's code page cannot hold are named before the file is written; it is written all the same.
    if (const QStringList lost = OrderTextsNotKept(); !lost.isEmpty())
        TellTextsNotKept(QStringLiteral("Die Auftragsdatei ") + FileNameOnly(order.CurrentOrderFile), lost);
    // Into the folder the settings name as Datenpfad only where every user
    // who could have written the settings file could write himself.
    const QString refused = DataFolderRefusal(path, filehandle::Access::Write);
    const QByteArray content = refused.isEmpty() ? OrderFileContent() : QByteArray();
    const atomicfile::WriteResult written =
        refused.isEmpty() ? atomicfile::writeBytes(path, content) : atomicfile::WriteResult();
    const bool ok = refused.isEmpty() && written.ok;
    const QString error = refused.isEmpty() ? written.reason : refused;
    if (ok) {
        KeepOrderOnDisk(path, content);
        OrderNameFromCustomer() = false;
        ShowTextsAsWritten();
        setModified(false);
        openKeptFile(path);
        if (MainSettings().AutoExport && OrderFileCalls().RunOrderExport)
            OrderFileCalls().RunOrderExport(true);
    } else if (Unattended()) {
        // The batch log and the .ERR file say why, with the full path.
        ReportOrderError(QStringLiteral("Fehler beim Speichern von ") + order.CurrentOrderFile + QLatin1Char(':'),
                         error + QStringLiteral(" (") + QFileInfo(path).absoluteFilePath() + QLatin1Char(')'));
    } else {
        platform::showMessage(QStringLiteral("Fehler beim Speichern von ") + order.CurrentOrderFile +
                              QStringLiteral("\r\n") + error);
    }
    if (!ok && nameBefore) {
        order.CurrentOrderFile = *nameBefore;
        ShowOrderFileName();
    }
    WriteLastFileName(order.CurrentOrderFile);
    busy(false);
    return ok;
}

QString OrderFileRefusal(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("Die Datei ist leer.");
    int line = 1;
    bool atLineStart = true;
    bool separator = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes.at(i));
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
                ++i;
            ++line;
            atLineStart = true;
            continue;
        }
        if (c == 0)
            return QStringLiteral("Zeile %1 enthält NUL-Bytes: die Datei ist keine Textdatei.").arg(line);
        if (c < 0x20 && c != '\t' && c != 0x01 && c != 0x02)
            return QStringLiteral("Zeile %1 enthält das Steuerzeichen 0x%2.")
                .arg(line)
                .arg(int(c), 2, 16, QLatin1Char('0'));
        // A line of "|" or 0xA5 alone.
        if (atLineStart && (c == '|' || c == 0xA5)) {
            const qsizetype next = i + 1;
            if (next == bytes.size() || bytes.at(next) == '\r' || bytes.at(next) == '\n')
                separator = true;
        }
        atLineStart = false;
    }
    if (!separator)
        return QStringLiteral("Es fehlt die Zeile \"|\" (oder \"%1\" allein), die den Kopf eines Auftrags von "
                              "seinen Teilen trennt.")
            .arg(SepA5);
    return {};
}

QString OrderFileCutShort(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    // Every line of an order file ends with its line end, the last one too.
    if (const char c = bytes.back(); c != '\n' && c != '\r')
        return QStringLiteral("Die letzte Zeile hat kein Zeilenende: die Datei endet mitten in einer Zeile.");
    const QStringList lines = codepage::splitLines(codepage::fromAnsi(bytes));
    const OrderFileLayout at = orderFileLayout(lines);
    // A file of part rows only, without the line that ends them, is an
    // order of an outside source: it ends where its rows end.
    if (!at.partsClosed)
        return {};
    if (!at.extrasClosed)
        return QStringLiteral("Nach den Zusatzartikeln fehlt die Zeile \"---\", die sie abschließt.");
    if (at.summary < 0)
        return at.mark < 0 ? QStringLiteral("Nach den Zusatzartikeln fehlen der Buchungsvermerk und die Zeile der "
                                            "Auftragseinstellungen.")
                           : QStringLiteral("Nach dem Buchungsvermerk fehlt die Zeile der Auftragseinstellungen.");
    if (!lines.at(at.summary).endsWith(QLatin1Char('|')))
        return QStringLiteral("Die Zeile der Auftragseinstellungen (Zeile %1) ist nicht vollständig.").arg(at.summary + 1);
    // The result of an optimisation ends with its closing line.
    if (at.results.there()) {
        qsizetype last = lines.size() - 1;
        while (last > at.results.begin && lines.at(last).trimmed().isEmpty())
            --last;
        if (!lines.at(last).startsWith(QLatin1String("Z|")))
            return QStringLiteral("Das Optimierungsergebnis endet in Zeile %1 ohne seine Schlusszeile (\"Z|\").")
                .arg(last + 1);
    }
    return {};
}

bool OrderFileRead(const QString& requestedFile)
{
    // A copy: callers pass CurrentOrderFile itself, which NewOrder empties.
    const QString fileName = requestedFile;
    OrderModel& order = Order();
    // The file is read and checked before the open order gives way: one
    // that cannot be read, or is no order file, leaves the order as it was,
    // its name and the window's title too. A name without a folder is one
    // of the order folder as the file's own name gives it.
    QString path;
    {
        const QString kept = order.CurrentOrderFile;
        order.CurrentOrderFile = fileName;
        path = OrderFileDiskPath(fileName);
        order.CurrentOrderFile = kept;
    }
    const QString shown = OrderFileShortName(fileName);
    // The order loses a name that is the refused file's (the file read
    // before, or a caller set it): nothing is saved over that file as if it
    // were this order.
    const auto refuse = [&order, &fileName](const QString& message) {
        platform::showMessage(message);
        if (order.CurrentOrderFile == fileName) {
            CloseOrderFile();
            order.CurrentOrderFile.clear();
            ShowOrderFileName();
        }
        return false;
    };
    QFile file;
    // A link another user planted at the name is not read through, and the
    // file of the program's own database is never opened: what stands there
    // and why it is not read is named (a batch tells the message in its log
    // and error lines).
    // In the folder the settings name as Datenpfad an order is read only
    // where every user who could have written the settings file could read
    // it himself.
    const std::optional<filehandle::Writers> namedBy = DataFolderNamedBy(path);
    if (const int error = namedBy ? filehandle::openNamedToRead(*namedBy, file, path) : filehandle::openToRead(file, path);
        error != 0) {
        const QString cannot = QStringLiteral("Datei ") + shown + QStringLiteral(" kann nicht geöffnet werden\r\n") +
                               filehandle::openReason(error, path);
        if (error != ENOENT)
            return refuse(cannot);
        // A name that names no file yet is a new order of that name.
        platform::showMessage(cannot);
        if (!NewOrder(false))
            return false;
        order.CurrentOrderFile = fileName;
        ShowOrderFileName();
        KeepOrderMissing(path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // A file that is no order (an import definition, a list, a binary file)
    // is not taken for an empty one, nor one cut short (a copy or a write
    // that did not end) for the order without the rows after the cut:
    // nothing is saved or booked over that file as if it were this order.
    if (const QString refusal = OrderFileRefusal(bytes); !refusal.isEmpty())
        return refuse(QStringLiteral("Datei ") + shown + QStringLiteral(" ist keine Auftragsdatei und wird nicht geöffnet:\r\n") +
                      refusal);
    if (const QString cut = OrderFileCutShort(bytes); !cut.isEmpty())
        return refuse(QStringLiteral("Datei ") + shown + QStringLiteral(" ist unvollständig und wird nicht geöffnet:\r\n") +
                      cut);
    // A modified order that could not be saved stays as it is.
    if (!NewOrder(false))
        return false;
    order.CurrentOrderFile = fileName;
    if (OrderHooks().ShowOrderPage)
        OrderHooks().ShowOrderPage();
    ShowOrderFileName();
    busy(true);
    ApplyOrderFileLines(codepage::splitLines(codepage::fromAnsi(bytes)), fileName, true);
    busy(false);
    // The order read is shown from its first row and column, wherever the
    // order before was scrolled to.
    for (OrderGrid* grid : {&order.SG_Quorix, &order.SG_Zusatz}) {
        TMyGrid* view = grid->View();
        if (!view || !view->isVisible())
            continue;
        if (grid->DataRowCount() > 0)
            grid->SetCurrent(grid->DataColOf(grid->FixedCols()), 1);
        view->syncSelectionToView();
        view->verticalScrollBar()->setValue(0);
        view->horizontalScrollBar()->setValue(0);
    }
    setModified(false);
    KeepOrderOnDisk(path, bytes);
    openKeptFile(path);
    if (OrderHooks().UpdateOrderListStatus)
        OrderHooks().UpdateOrderListStatus();
    if (Program().ViewOnlyMode && OrderHooks().ShowPlansTab)
        OrderHooks().ShowPlansTab();
    if (OrderHooks().MarkVeneerSizes)
        OrderHooks().MarkVeneerSizes();
    return true;
}

QString OrderEntryProblem(OrderEntryKind kind, const QString& text)
{
    const bool lineBreak = text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    switch (kind) {
    case OrderEntryKind::Note:
    case OrderEntryKind::Subject:
    case OrderEntryKind::Customer:
        if (isSeparatorLine(text))
            return QStringLiteral("Der Text \"%1\" allein ist hier nicht erlaubt.").arg(text);
        if (lineBreak)
            return QStringLiteral("Ein Zeilenumbruch ist hier nicht erlaubt.");
        return {};
    case OrderEntryKind::OrderText:
        for (const QString& l : textLines(text))
            if (isSeparatorLine(l))
                return QStringLiteral("Eine Zeile nur aus \"%1\" ist im Auftragstext nicht erlaubt.").arg(l);
        return {};
    case OrderEntryKind::ExtraItem:
        if (text.startsWith(QLatin1Char('"')))
            return QStringLiteral("Ein Eintrag darf nicht mit einem Anführungszeichen beginnen.");
        [[fallthrough]];
    case OrderEntryKind::PartIdentifier:
    case OrderEntryKind::PartCell:
        if (text.contains(QLatin1Char('|')))
            return QStringLiteral("Das Zeichen \"|\" ist in der Auftragsliste nicht erlaubt.");
        if (lineBreak)
            return QStringLiteral("Ein Zeilenumbruch ist in der Auftragsliste nicht erlaubt.");
        return {};
    }
    return {};
}
