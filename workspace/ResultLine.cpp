/*
 * Writes and reads the "|"-separated result lines of an optimisation, with every length held as
 * integer tenths of a millimetre. The builders fill a PlanHeader or BlockRecord and format it
 * through formatTenths, formatWidthTenths and flag. The readers split fields with TakeBarField and
 * turn them back through parseTenths, parseCount and readFlag, so each builder's field order must
 * stay in step with parsePlanLine or parseBlockLine. parseResult files every block line under the
 * P line before it and stops at a Z line. boardArea sums plan areas from the P lines alone.
 */
#include "workspace/ResultLine.h"

#include "platform/LibText.h"

namespace resultline {

namespace {

const QChar Bar = QLatin1Char('|');

// Booleans are the single letters "T" and "F"; readFlag takes only a trimmed "T" as true, so any
// other text reads as false.
QString flag(bool b) { return b ? QStringLiteral("T") : QStringLiteral("F"); }

bool readFlag(const QString& s) { return s.trimmed() == QLatin1String("T"); }

} // namespace


// ---- numbers ---------------------------------------------------------------

QString formatTenths(qint64 tenths)
{
    const bool negative = tenths < 0;
    // The magnitude is formed as -(tenths+1)+1 in unsigned arithmetic, so even the most negative
    // qint64 is negated without overflow.
    const quint64 v = negative ? quint64(-(tenths + 1)) + 1 : quint64(tenths);
    QString s = QString::number(v / 10);
    // A decimal part is added only for a non-zero tenth: 24450 gives "2445", 4125 gives "412", the
    // program's current separator and "5".
    if (v % 10)
        s += CurrentNumberFormat().DecimalSeparator + QString::number(v % 10);
    return negative ? QLatin1Char('-') + s : s;
}

QString formatWidthTenths(qint64 tenths)
{
    // A width of one tenth marks a bar; parsePlanLine and parseBlockLine turn the written "0" back
    // into 1.
    return tenths == 1 ? QStringLiteral("0") : formatTenths(tenths);
}

QString formatDays(double days) { return FloatToStrGeneral(days); }

qint64 parseTenths(const QString& field, qint64 fallback)
{
    const QString s = field.trimmed();
    if (s.isEmpty())
        return fallback;
    int i = 0;
    bool negative = false;
    if (s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+')) {
        negative = s[0] == QLatin1Char('-');
        ++i;
    }
    qint64 whole = 0;
    int digits = 0;
    for (; i < s.size() && s[i].isDigit(); ++i, ++digits) {
        // Digits stop being taken before whole*10 could overflow; such a long number gives the
        // fallback.
        if (whole > (qint64(1) << 58))
            return fallback;
        whole = whole * 10 + s[i].digitValue();
    }
    qint64 tenths = whole * 10;
    if (i < s.size() && (s[i] == QLatin1Char(',') || s[i] == QLatin1Char('.'))) {
        ++i;
        int frac = 0;
        int rest = 0; // first dropped digit, for rounding
        bool more = false;
        // Only the first fractional digit is kept and the second rounds it: "412,55" gives 4120 +
        // 5 + 1 = 4126. "-0,05" gives 1 and then -1 after the sign, so rounding goes away from
        // zero. Digits after the second do not change the result.
        for (int k = 0; i < s.size() && s[i].isDigit(); ++i, ++k, ++digits) {
            if (k == 0)
                frac = s[i].digitValue();
            else if (k == 1)
                rest = s[i].digitValue();
            else if (s[i] != QLatin1Char('0'))
                more = true;
        }
        tenths += frac;
        if (rest >= 5)
            tenths += 1;
        Q_UNUSED(more);
    }
    // Trailing text, or no digit at all (a lone "-" or ","), gives the fallback; ".5" is accepted
    // as 5 because fractional digits count too.
    if (i != s.size() || digits == 0)
        return fallback;
    return negative ? -tenths : tenths;
}

int parseCount(const QString& field, int fallback)
{
    const QString s = field.trimmed();
    if (s.isEmpty())
        return fallback;
    int i = 0;
    bool negative = false;
    if (s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+')) {
        negative = s[0] == QLatin1Char('-');
        ++i;
    }
    // A sign with nothing after it is not a number.
    if (i == s.size())
        return fallback;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        if (!s[i].isDigit())
            return fallback;
        v = v * 10 + s[i].digitValue();
        // The check after every digit keeps the value within 2147483647 either way, so
        // "-2147483648" also gives the fallback.
        if (v > 2147483647)
            return fallback;
    }
    return int(negative ? -v : v);
}

// ---- writing ---------------------------------------------------------------

QString planLine(const PlanHeader& h)
{
    // The field order must match parsePlanLine: material, thickness, length, width, kerf, trims,
    // then the turnable flag, count and remnant flag.
    QString s = QStringLiteral("P|") + h.material + Bar + QString::number(h.thickness) + Bar +
                formatTenths(h.length) + Bar + formatWidthTenths(h.width) + Bar + formatTenths(h.kerf) + Bar;
    // Every trim is followed by ";", so four trims give "a;b;c;d;", which the reader splits into
    // five parts and takes the first four of.
    for (qint64 t : h.trims)
        s += formatTenths(t) + QLatin1Char(';');
    s += Bar + flag(h.turnable) + Bar + QString::number(h.count) + Bar + flag(h.remnant) + Bar;
    // The remnant id and the stock text appear only on remnant plans, so the number of fields
    // varies; the reader therefore takes the precision from the last field.
    if (h.remnant) {
        s += h.remnantId + Bar;
        if (h.hasStockText)
            s += h.stockText + Bar;
    }
    // The precision is its position number followed directly by its source letter, with no bar
    // after it, e.g. "8S".
    s += QString::number(h.precisionPosition) + h.precisionSource;
    return s;
}

QString blockLine(const BlockRecord& r)
{
    // The sixteen common fields each end in a bar; only T lines go on to field 17 and, with
    // hasField18, to field 18.
    QString s = QString(r.kind) + Bar + r.field2 + Bar + r.field3 + Bar + r.field4 + Bar + r.field5 + Bar +
                r.field6 + Bar + r.field7 + Bar + formatTenths(r.x) + Bar + formatTenths(r.y) + Bar +
                QString::number(r.nx) + Bar + QString::number(r.ny) + Bar + formatTenths(r.length) + Bar +
                formatWidthTenths(r.width) + Bar + flag(r.turned) + Bar + formatTenths(r.stripSize) + Bar +
                flag(r.stripAlongY) + Bar;
    if (r.kind == QLatin1Char('T')) {
        s += r.field17 + Bar;
        if (r.hasField18)
            s += r.field18 + Bar;
    }
    return s;
}

QString partLine(Engine e, int row, const QString& kind, const QString& identifier, qint64 x, qint64 y, int nx,
                 int ny, qint64 length, qint64 width, bool turned, qint64 stripSize, bool stripAlongY,
                 const QString& veneerText, const QString& stripText)
{
    BlockRecord r;
    r.kind = QLatin1Char('T');
    r.field3 = QString::number(row);
    r.field4 = kind;
    // The new engine leaves fields 5 and 7 empty and writes no field 18; the strip text is cut to
    // 10 characters.
    r.field5 = e == Engine::Classic ? QStringLiteral("0") : QString();
    r.field7 = e == Engine::Classic ? identifier : QString();
    r.x = x;
    r.y = y;
    r.nx = nx;
    r.ny = ny;
    r.length = length;
    r.width = width;
    r.turned = turned;
    r.stripSize = stripSize;
    r.stripAlongY = stripAlongY;
    r.field17 = veneerText;
    r.hasField18 = e == Engine::Classic;
    r.field18 = stripText.left(10);
    return blockLine(r);
}

QString seriesLine(Engine e, qint64 x, qint64 y, int nx, int ny, qint64 length, qint64 width, bool turned,
                   qint64 stripSize, bool stripAlongY)
{
    BlockRecord r;
    r.kind = QLatin1Char('S');
    r.field3 = QStringLiteral("0");
    r.field4 = QStringLiteral("S");
    r.field5 = e == Engine::Classic ? QStringLiteral("0") : QStringLiteral("1");
    r.field7 = QStringLiteral("SERIE");
    r.x = x;
    r.y = y;
    r.nx = nx;
    r.ny = ny;
    r.length = length;
    r.width = width;
    r.turned = turned;
    r.stripSize = stripSize;
    r.stripAlongY = stripAlongY;
    return blockLine(r);
}

QString remnantLine(Engine e, const QString& remnantId, qint64 x, qint64 y, qint64 length, qint64 width)
{
    BlockRecord r;
    r.kind = QLatin1Char('R');
    r.field2 = QStringLiteral("Rest");
    // An empty remnant id is written as "0".
    r.field3 = remnantId.isEmpty() ? QStringLiteral("0") : remnantId;
    r.field5 = e == Engine::Classic ? QStringLiteral("0") : QString();
    r.field6 = QStringLiteral("Rest");
    r.x = x;
    r.y = y;
    r.length = length;
    r.width = width;
    return blockLine(r);
}

QString flawLine(const QString& name, qint64 x, qint64 y, qint64 dx, qint64 dy)
{
    BlockRecord r;
    r.kind = QLatin1Char('F');
    r.field2 = name;
    r.field3 = QStringLiteral("0");
    r.field5 = QStringLiteral("0");
    r.field6 = name;
    r.x = x;
    r.y = y;
    r.length = dx;
    r.width = dy;
    return blockLine(r);
}

QString truckFlawLine(const QString& name, qint64 x, qint64 y, qint64 dx, qint64 dy)
{
    // Fields 5 to 16 as in the F line; a T line ends after field 16 here.
    QString s = flawLine(name, x, y, dx, dy);
    // The F line after "F|" begins with the name, "0" and an empty field 4; taking those off
    // leaves field 5 onwards. The result reads "T|name|name-FIX||0|name||x|...", so field 3 is not
    // a number and row() of such a T line is -1.
    s.remove(0, 2); // "F|"
    TakeBarField(s); // name
    TakeBarField(s); // "0"
    TakeBarField(s); // ""
    return QStringLiteral("T|") + name + Bar + name + QStringLiteral("-FIX") + Bar + Bar + s;
}

QString closingLine(Engine e, double elapsedDays)
{
    QString s = QStringLiteral("Z|") + formatDays(elapsedDays);
    // Only the classic engine adds the two "N" fields, which parseResult keeps in closingExtra.
    if (e == Engine::Classic)
        s += QStringLiteral("|N|N");
    return s;
}

void appendClosingLine(QStringList& result, Engine e, double elapsedDays)
{
    // An empty result gets no closing line at all.
    if (!result.isEmpty())
        result.append(closingLine(e, elapsedDays));
}

// ---- reading ---------------------------------------------------------------

int BlockRecord::row() const { return parseCount(field3, -1); }

std::optional<PlanHeader> parsePlanLine(const QString& line)
{
    if (!line.startsWith(QLatin1Char('P')))
        return std::nullopt;
    QString s = line;
    TakeBarField(s);
    PlanHeader h;
    h.material = TakeBarField(s);
    h.thickness = parseCount(TakeBarField(s), 0);
    h.length = parseTenths(TakeBarField(s));
    h.width = parseTenths(TakeBarField(s));
    // A written "0" width stands for a bar and becomes the 1 tenth that planLine writes back as
    // "0".
    if (h.width == 0)
        h.width = 1;
    h.kerf = parseTenths(TakeBarField(s));
    const QString trims = TakeBarField(s);
    const QStringList parts = trims.split(QLatin1Char(';'));
    // Fewer than four trims give the first value to all four sides: a single "10" sets each trim
    // to 100 tenths.
    if (parts.size() >= 4) {
        for (int k = 0; k < 4; ++k)
            h.trims[k] = parseTenths(parts[k]);
    } else {
        const qint64 t = parseTenths(parts.value(0));
        for (qint64& v : h.trims)
            v = t;
    }
    h.turnable = readFlag(TakeBarField(s));
    // A missing or unreadable count counts as one board.
    h.count = parseCount(TakeBarField(s), 1);
    h.remnant = readFlag(TakeBarField(s));
    // The rest: [id|[text|]]precision. The precision is the last field.
    QStringList rest;
    // The remaining fields are gathered until the text runs out; the last one is the precision,
    // the ones before it the remnant id and stock text.
    while (!s.isNull() && !s.isEmpty())
        rest.append(TakeBarField(s));
    // With no fields after the remnant flag, id, stock text and precision keep their defaults.
    if (rest.isEmpty())
        return h;
    const QString prec = rest.takeLast();
    if (h.remnant) {
        h.remnantId = rest.value(0);
        if (rest.size() >= 2) {
            h.hasStockText = true;
            h.stockText = rest.value(1);
        }
    }
    // The leading digits are the position and the next character the source: "12M" gives 12 and
    // 'M'. Without a letter the source stays 'S'; without digits the position is 0.
    int i = 0;
    while (i < prec.size() && prec[i].isDigit())
        ++i;
    h.precisionPosition = parseCount(prec.left(i), 0);
    h.precisionSource = i < prec.size() ? prec[i] : QLatin1Char('S');
    return h;
}

std::optional<BlockRecord> parseBlockLine(const QString& line)
{
    if (line.isEmpty())
        return std::nullopt;
    const QChar k = line[0];
    // Only T, S, R and F lines are blocks; any other first letter gives no record.
    if (k != QLatin1Char('T') && k != QLatin1Char('S') && k != QLatin1Char('R') && k != QLatin1Char('F'))
        return std::nullopt;
    QString s = line;
    BlockRecord r;
    r.kind = k;
    TakeBarField(s);
    r.field2 = TakeBarField(s);
    r.field3 = TakeBarField(s);
    r.field4 = TakeBarField(s);
    r.field5 = TakeBarField(s);
    r.field6 = TakeBarField(s);
    r.field7 = TakeBarField(s);
    r.x = parseTenths(TakeBarField(s));
    r.y = parseTenths(TakeBarField(s));
    r.nx = parseCount(TakeBarField(s), 0);
    r.ny = parseCount(TakeBarField(s), 0);
    r.length = parseTenths(TakeBarField(s));
    r.width = parseTenths(TakeBarField(s));
    // A "0" width becomes the bar marker of 1 tenth, as for plan lines.
    if (r.width == 0)
        r.width = 1;
    r.turned = readFlag(TakeBarField(s));
    r.stripSize = parseTenths(TakeBarField(s));
    r.stripAlongY = readFlag(TakeBarField(s));
    if (k == QLatin1Char('T')) {
        r.field17 = TakeBarField(s);
        // Field 18 is read only when text remains after field 17, which is what tells a classic T
        // line from a new-engine one.
        if (!s.isEmpty()) {
            r.hasField18 = true;
            r.field18 = TakeBarField(s);
        }
    }
    return r;
}

ParsedResult parseResult(const QStringList& lines)
{
    ParsedResult out;
    // Block lines before the first P line, or after a Z line until the next P line, have no
    // current plan and are dropped.
    PlanView* current = nullptr;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty())
            continue;
        const QChar k = line[0];
        if (k == QLatin1Char('P')) {
            if (auto h = parsePlanLine(line)) {
                // lineIndex counts every line of the list, empty ones included.
                out.plans.append(PlanView{*h, i, {}, {}, {}, {}});
                current = &out.plans.last();
            }
        } else if (k == QLatin1Char('Z')) {
            QString s = line;
            TakeBarField(s);
            out.hasClosingLine = true;
            out.elapsedText = TakeBarField(s);
            while (!s.isEmpty())
                out.closingExtra.append(TakeBarField(s));
            // A Z line ends the last plan.
            current = nullptr;
        } else if (current) {
            if (auto r = parseBlockLine(line)) {
                switch (r->kind.toLatin1()) {
                case 'T': current->parts.append(*r); break;
                case 'S': current->series.append(*r); break;
                case 'R': current->offcuts.append(*r); break;
                case 'F': current->flaws.append(*r); break;
                default: break;
                }
            }
        }
    }
    return out;
}

double boardArea(const QStringList& lines)
{
    double area = 0;
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1Char('P')))
            continue;
        const auto h = parsePlanLine(line);
        if (!h)
            continue;
        // Bars add running metres, boards square metres: 2 boards of 28000 x 20700 tenths add 2 x
        // 2800 x 2070 / 1000000 = 11.592.
        if (h->isBar())
            area += h->count * (double(h->length) / 10.0) / 1000.0;
        else
            area += h->count * (double(h->length) / 10.0) * (double(h->width) / 10.0) / 1000000.0;
    }
    return area;
}

} // namespace resultline
