#include "foundation/TableMerge.h"

#include "platform/LibText.h"

#include <QHash>
#include <cmath>
#include <optional>

namespace tablemerge {

namespace {

QStringList fieldsOf(const QString& line)
{
    QStringList f = line.split(QLatin1Char('|'));
    while (!f.isEmpty() && f.last().isEmpty())
        f.removeLast();
    return f;
}

QString lineOf(const QStringList& fields)
{
    QString line;
    for (const QString& f : fields)
        line += f + QLatin1Char('|');
    return line;
}

QString field(const QStringList& f, int column) { return column >= 1 && column <= f.size() ? f.at(column - 1) : QString(); }

// Records by key; a key that occurs more than once is told apart by its
// occurrence.
struct Table {
    QStringList keys; // in file order
    QHash<QString, QString> lines;
};

Table tableOf(const QStringList& lines, const Columns& c)
{
    Table t;
    QHash<QString, int> seen;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QString raw = field(fieldsOf(line), c.key).trimmed();
        QString key = c.numericKey ? QString::number(ParseInt(raw, 0)) : raw.toUpper();
        const int n = seen.value(key, 0);
        seen.insert(key, n + 1);
        if (n > 0)
            key += QStringLiteral("\x01") + QString::number(n);
        t.keys.append(key);
        t.lines.insert(key, line);
    }
    return t;
}

QString shownKey(const QString& key) { return key.section(QChar(1), 0, 0); }

bool sameFields(const QStringList& a, const QStringList& b) { return a == b; }

QString numberText(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qlonglong(v));
    return FloatToStrGeneral(v);
}

} // namespace

Result merge(const QStringList& base, const QStringList& mine, const QStringList& theirs, const Columns& columns)
{
    const Table b = tableOf(base, columns);
    const Table m = tableOf(mine, columns);
    const Table t = tableOf(theirs, columns);
    Result r;
    QStringList order = t.keys;
    for (const QString& k : m.keys)
        if (!t.lines.contains(k))
            order.append(k);
    for (const QString& k : b.keys)
        if (!t.lines.contains(k) && !m.lines.contains(k))
            order.append(k);
    for (const QString& key : order) {
        const std::optional<QStringList> bf = b.lines.contains(key) ? std::optional(fieldsOf(b.lines.value(key))) : std::nullopt;
        const std::optional<QStringList> mf = m.lines.contains(key) ? std::optional(fieldsOf(m.lines.value(key))) : std::nullopt;
        const std::optional<QStringList> tf = t.lines.contains(key) ? std::optional(fieldsOf(t.lines.value(key))) : std::nullopt;
        auto keep = [&](const std::optional<QStringList>& f, const Table& from) {
            if (f)
                r.lines.append(from.lines.value(key));
        };
        if (mf == bf) { // this program left the record as it was
            keep(tf, t);
            continue;
        }
        if (tf == bf) { // only this program changed it
            keep(mf, m);
            continue;
        }
        if (!bf || !mf || !tf) {
            // Added on both sides, or changed on one and removed on the other.
            if (mf == tf)
                keep(mf, m);
            else {
                keep(tf, t);
                r.conflicts.append(shownKey(key));
            }
            continue;
        }
        const int n = int(std::max({bf->size(), mf->size(), tf->size()}));
        QStringList out;
        bool conflict = false;
        bool shortage = false;
        for (int c = 1; c <= n; ++c) {
            const QString bv = field(*bf, c), mv = field(*mf, c), tv = field(*tf, c);
            if (columns.counts.contains(c) && mv != bv) {
                const double bn = ParseFloat(bv, 0), mn = ParseFloat(mv, 0), tn = ParseFloat(tv, 0);
                double v = tn + (mn - bn);
                if (mn < bn && v < 0) {
                    v = tn < 0 ? tn : 0;
                    shortage = true;
                }
                out.append(numberText(v));
            } else if (mv == bv) {
                out.append(tv);
            } else if (tv == bv || tv == mv) {
                out.append(mv);
            } else {
                conflict = true;
                break;
            }
        }
        if (conflict) {
            keep(tf, t);
            r.conflicts.append(shownKey(key));
            continue;
        }
        if (shortage)
            r.shortages.append(shownKey(key));
        r.lines.append(sameFields(out, *tf) ? t.lines.value(key) : lineOf(out));
    }
    return r;
}

Change changedRecords(const QStringList& before, const QStringList& after, const Columns& columns)
{
    const Table b = tableOf(before, columns);
    const Table a = tableOf(after, columns);
    Change c;
    for (const QString& key : b.keys) {
        const QString was = b.lines.value(key);
        if (!a.lines.contains(key) || fieldsOf(a.lines.value(key)) != fieldsOf(was)) {
            c.before << was;
            if (a.lines.contains(key))
                c.after << a.lines.value(key);
        }
    }
    for (const QString& key : a.keys)
        if (!b.lines.contains(key))
            c.after << a.lines.value(key);
    return c;
}

Change pendingRecords(const Change& change, const QStringList& current, const Columns& columns)
{
    const Table b = tableOf(change.before, columns);
    const Table a = tableOf(change.after, columns);
    const Table c = tableOf(current, columns);
    auto done = [&](const QString& key) {
        if (!a.lines.contains(key))
            return !c.lines.contains(key);
        return c.lines.contains(key) && fieldsOf(c.lines.value(key)) == fieldsOf(a.lines.value(key));
    };
    Change left;
    for (const QString& key : b.keys)
        if (!done(key))
            left.before << b.lines.value(key);
    for (const QString& key : a.keys)
        if (!done(key))
            left.after << a.lines.value(key);
    return left;
}

Columns columnsOf(const QString& name)
{
    Columns c;
    if (name == QLatin1String("Platten")) {
        c.counts = {15, 16, 17};
        for (int k = 4; k <= 10; ++k)
            c.counts.append(k + 32);
    } else if (name == QLatin1String("Stangen")) {
        c.counts = {10, 11, 12};
        for (int k = 4; k <= 20; ++k)
            c.counts.append(k + 34);
    } else if (name == QLatin1String("Artikel")) {
        c.counts = {4};
    } else if (name == QLatin1String("Rest")) {
        c.numericKey = true;
        c.counts = {5};
    } else if (name == QLatin1String("Kunden")) {
        c.key = 5;
    }
    return c;
}

} // namespace tablemerge
