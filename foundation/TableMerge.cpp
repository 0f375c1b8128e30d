/*
 * Merges and compares versions of a table file whose lines are '|'-separated records, matched by a
 * key column. tableOf first turns each input into a Table that keys every record (as a number or
 * in upper case, with duplicates numbered by occurrence), and records are compared field by field
 * after trailing empty fields are dropped. merge does a three-way merge of the base, this
 * program's version and the other program's version. changedRecords records what one save changed,
 * and applyChange replays that change onto the file as another program left it, sorting records
 * into applied, already done and unsure. differences and describe turn the outcomes into German
 * text, and columnsOf gives each table's key and stock columns, whose values are handled as
 * numbers.
 */
#include "foundation/TableMerge.h"

#include "foundation/MasterTable.h"
#include "platform/LibText.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <optional>

namespace tablemerge {

namespace {

QStringList fieldsOf(const QString& line)
{
    // Trailing empty fields are dropped, so "a|b|" and "a|b||" give the same fields and compare
    // equal.
    QStringList f = line.split(QLatin1Char('|'));
    while (!f.isEmpty() && f.last().isEmpty())
        f.removeLast();
    return f;
}

QString lineOf(const QStringList& fields)
{
    // Every field, the last included, is followed by '|', the form that fieldsOf reads back.
    QString line;
    for (const QString& f : fields)
        line += f + QLatin1Char('|');
    return line;
}

// Columns are 1-based; a column beyond the record's fields reads as empty text.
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
        // The key is trimmed. With numericKey it becomes the ParseInt value as text, so "007" and
        // "7" match; otherwise it is upper-cased, so keys match regardless of case.
        const QString raw = field(fieldsOf(line), c.key).trimmed();
        QString key = c.numericKey ? QString::number(ParseInt(raw, 0)) : raw.toUpper();
        const int n = seen.value(key, 0);
        // A repeated key gets \x01 and its occurrence number: three records keyed A12 become A12,
        // A12\x011 and A12\x012, so the n-th duplicate in one version pairs with the n-th
        // duplicate in another.
        seen.insert(key, n + 1);
        if (n > 0)
            key += QStringLiteral("\x01") + QString::number(n);
        t.keys.append(key);
        t.lines.insert(key, line);
    }
    return t;
}

// Cuts off the occurrence suffix for messages, so duplicates are shown by their plain key.
QString shownKey(const QString& key) { return key.section(QChar(1), 0, 0); }

bool sameFields(const QStringList& a, const QStringList& b) { return a == b; }

QString numberText(double v)
{
    // Whole values below 1e15 are written without a decimal part, e.g. 12.0 as "12"; other values
    // take FloatToStrGeneral's form.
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
    // Output order: the other program's records in its order, then records only this program has,
    // then records only the base still has. The last group is dropped below, since both sides
    // removed those records.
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
        // Absent records compare as nullopt, so a record missing from both base and mine also
        // takes this branch, and the other version is kept or left out as it stands.
        if (mf == bf) { // this program left the record as it was
            keep(tf, t);
            continue;
        }
        if (tf == bf) { // only this program changed it
            keep(mf, m);
            continue;
        }
        // Reached only when both sides differ from the base. When the two sides agree, that shared
        // result is kept (nothing, if both removed the record); otherwise the other program's
        // version stands and the key is reported.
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
            // Stock columns that this program changed are merged by difference: v = theirs + (mine
            // - base). Example: base 10, mine 8, theirs 7 gives 5. Base 10, mine 7, theirs 2 would
            // give -1, so the value becomes 0 and the key goes to shortages; a theirs value
            // already below 0 is kept as it is.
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
        // When the merge gives exactly the other program's fields, that program's original line
        // text is kept rather than rebuilt.
        r.lines.append(sameFields(out, *tf) ? t.lines.value(key) : lineOf(out));
    }
    return r;
}

Change changedRecords(const QStringList& before, const QStringList& after, const Columns& columns)
{
    const Table b = tableOf(before, columns);
    const Table a = tableOf(after, columns);
    Change c;
    // A record that was removed or has other fields puts its old line into before, and its new
    // line, if any, into after. Added records follow in after, so a change holds only the records
    // it touched.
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

QStringList keysOf(const Change& change, const Columns& columns)
{
    QStringList keys;
    // Keys from before come first, then new ones from after, each listed once without its
    // occurrence suffix.
    for (const QStringList* lines : {&change.before, &change.after})
        for (const QString& key : tableOf(*lines, columns).keys)
            if (!keys.contains(shownKey(key)))
                keys << shownKey(key);
    return keys;
}

namespace {

// Whether two values of a column are the same: stock columns as numbers.
bool sameValue(const QString& a, const QString& b, int column, const Columns& columns)
{
    // Stock columns compare as numbers, so two texts of the same number count as equal.
    if (columns.counts.contains(column))
        return ParseFloat(a, 0) == ParseFloat(b, 0);
    return a == b;
}

} // namespace

Applied applyChange(const Change& change, const QStringList& current, const Columns& columns, Deciding decidedBy)
{
    // EachField judges every touched column on its own. Otherwise the stock columns that the
    // change touched decide alone whether the change still applies.
    const bool eachField = decidedBy == Deciding::EachField;
    const Table b = tableOf(change.before, columns);
    const Table a = tableOf(change.after, columns);
    const Table c = tableOf(current, columns);
    Applied out;
    QHash<QString, QString> replaced; // key -> the line that takes the file's place
    QStringList removed;
    QStringList added; // lines of records the change adds
    // Records are visited as the change saw them: those in before, then those only in after.
    QStringList keys = b.keys;
    for (const QString& k : a.keys)
        if (!b.lines.contains(k))
            keys << k;
    for (const QString& key : keys) {
        const bool inBefore = b.lines.contains(key), inAfter = a.lines.contains(key), inFile = c.lines.contains(key);
        const QStringList bf = inBefore ? fieldsOf(b.lines.value(key)) : QStringList();
        const QStringList af = inAfter ? fieldsOf(a.lines.value(key)) : QStringList();
        const QStringList cf = inFile ? fieldsOf(c.lines.value(key)) : QStringList();
        const int width = int(std::max({bf.size(), af.size(), cf.size()}));
        auto valuesOf = [&](const QList<int>& cols) {
            Unsure u{shownKey(key), !inFile, {}};
            for (int col : cols)
                u.values.append({col, field(bf, col), field(af, col), field(cf, col)});
            return u;
        };
        auto unsure = [&](const QList<int>& cols) { out.unsure.append(valuesOf(cols)); };
        // The columns the change touched; its stock columns decide where it
        // touched any.
        QList<int> touched;
        // Columns are compared as text here, and a record the change did not touch is skipped.
        for (int col = 1; col <= width; ++col)
            if (field(bf, col) != field(af, col))
                touched << col;
        QList<int> deciding;
        if (!eachField)
            for (int col : std::as_const(touched))
                if (columns.counts.contains(col))
                    deciding << col;
        // When the change touched no stock column, all touched columns decide.
        if (deciding.isEmpty())
            deciding = touched;
        if (deciding.isEmpty())
            continue;
        // For a record missing from the file: it is already done when the change removed it too,
        // appended when the change added it, and unsure when the change edited a record that the
        // other program removed.
        if (!inFile) {
            if (!inAfter)
                out.already << shownKey(key); // removed, as the change did
            else if (!inBefore) {
                added << a.lines.value(key);
                out.applied << shownKey(key);
            } else {
                unsure(deciding); // removed by the other program
            }
            continue;
        }
        auto holds = [&](const QStringList& version) {
            for (int col : std::as_const(deciding))
                if (!sameValue(field(cf, col), field(version, col), col, columns))
                    return false;
            return true;
        };
        // Only columns holding neither the read nor the written value make the record unsure; with
        // EachField the whole-record holds(bf) test below is skipped.
        if (eachField && inBefore && inAfter) {
            // Each column on its own: the ones holding neither name the record.
            QList<int> neither;
            for (int col : std::as_const(deciding))
                if (!sameValue(field(cf, col), field(bf, col), col, columns) &&
                    !sameValue(field(cf, col), field(af, col), col, columns))
                    neither << col;
            if (!neither.isEmpty()) {
                unsure(neither);
                continue;
            }
        }
        // The file already has the written values in every deciding column, so nothing is changed,
        // but the values go to judged for the report.
        if (inAfter && holds(af)) {
            out.already << shownKey(key);
            out.judged.append(valuesOf(deciding));
            continue;
        }
        // A record that the change added but the file already has with other values also lands
        // here.
        if (!inBefore || (!eachField && !holds(bf))) {
            // Neither as read nor as written: named, never guessed at.
            unsure(deciding);
            continue;
        }
        if (!inAfter) {
            // A removal applies only while the file's record still equals the read one in every
            // field; otherwise every differing column is reported and the record stays.
            if (cf == bf) {
                removed << key;
                out.applied << shownKey(key);
                out.judged.append(valuesOf(deciding));
            } else {
                QList<int> differing;
                for (int col = 1; col <= width; ++col)
                    if (field(cf, col) != field(bf, col))
                        differing << col;
                unsure(differing);
            }
            continue;
        }
        // As read: the change's columns take what it wrote, the others stay
        // as the other program saved them. A column the change touched that
        // the other changed to a third value is not written over.
        QStringList merged = cf;
        // Padding lets a touched column beyond the file's last field be written; trailing empty
        // fields are trimmed again before the line is rebuilt.
        while (merged.size() < width)
            merged << QString();
        int conflict = 0;
        for (int col : std::as_const(touched)) {
            const QString now = field(cf, col);
            // The first touched column whose file value equals neither the read nor the written
            // value stops the merge and is reported alone; the record stays as it is in the file.
            if (!sameValue(now, field(bf, col), col, columns) && !sameValue(now, field(af, col), col, columns)) {
                conflict = col;
                break;
            }
            merged[col - 1] = field(af, col);
        }
        if (conflict != 0) {
            unsure({conflict});
            continue;
        }
        while (!merged.isEmpty() && merged.last().isEmpty())
            merged.removeLast();
        replaced.insert(key, lineOf(merged));
        out.applied << shownKey(key);
        out.judged.append(valuesOf(deciding));
    }
    // The result keeps the file's order: replaced lines take their record's place, removed records
    // are left out, and added records follow at the end.
    for (const QString& key : c.keys) {
        if (removed.contains(key))
            continue;
        out.lines << replaced.value(key, c.lines.value(key));
    }
    out.lines << added;
    return out;
}

// Swapping before and after gives the change that undoes it, for applyChange to replay.
Change reversed(const Change& change) { return {change.after, change.before}; }

QStringList differences(const QString& tableName, const QStringList& base, const QStringList& one,
                        const QString& oneName, const QStringList& two, const QString& twoName)
{
    const Columns columns = columnsOf(tableName);
    const Table b = tableOf(base, columns);
    const Table o = tableOf(one, columns);
    const Table t = tableOf(two, columns);
    const QStringList names = TDatenBank::DatColumnNames(tableName);
    auto shown = [](const QString& v) { return v.isEmpty() ? QStringLiteral("leer") : v; };
    // Records only in the base, which both versions removed, are not listed.
    QStringList keys = o.keys;
    for (const QString& k : t.keys)
        if (!o.lines.contains(k))
            keys << k;
    QStringList out;
    for (const QString& key : std::as_const(keys)) {
        const bool inOne = o.lines.contains(key), inTwo = t.lines.contains(key);
        const QStringList of = fieldsOf(o.lines.value(key)), tf = fieldsOf(t.lines.value(key));
        // Records with the same fields in both versions are left out.
        if (inOne && inTwo && of == tf)
            continue;
        const QString record = QStringLiteral("Datensatz %1").arg(shownKey(key));
        if (!inOne || !inTwo) {
            out << QStringLiteral("%1 nur in %2 vorhanden").arg(record, inOne ? oneName : twoName);
            continue;
        }
        // Told by the fields in which the two differ: a field the one holds
        // as both came from was changed in the other.
        const QStringList bf = fieldsOf(b.lines.value(key));
        const bool known = b.lines.contains(key);
        bool oneChanged = false, twoChanged = false;
        QStringList values;
        for (int col = 1; col <= int(std::max(of.size(), tf.size())); ++col) {
            if (field(of, col) == field(tf, col))
                continue;
            // A field counts as changed in a version when it differs from the base there, with
            // stock columns compared as numbers; without a base record, both versions count as
            // changed. Example: base 5, one 5, two 8 gives "nur in <twoName> geändert".
            oneChanged = oneChanged || !known || !sameValue(field(of, col), field(bf, col), col, columns);
            twoChanged = twoChanged || !known || !sameValue(field(tf, col), field(bf, col), col, columns);
            const QString column = col <= names.size() && !names.at(col - 1).isEmpty() ? names.at(col - 1)
                                                                                     : QStringLiteral("Spalte %1").arg(col);
            values << QStringLiteral("%1: in %2 %3, in %4 %5")
                          .arg(column, oneName, shown(field(of, col)), twoName, shown(field(tf, col)));
        }
        // When neither version differs from the base (the texts differ but the stock values are
        // equal), the message names the second version.
        const QString how = oneChanged && twoChanged ? QStringLiteral("in beiden verschieden geändert")
                                                     : QStringLiteral("nur in %1 geändert").arg(oneChanged ? oneName : twoName);
        out << QStringLiteral("%1 %2 (%3)").arg(record, how, values.join(QStringLiteral(", ")));
    }
    return out;
}

QString describe(const QString& tableName, const Unsure& u, const QString& written)
{
    const QStringList names = TDatenBank::DatColumnNames(tableName);
    auto shown = [](const QString& v) { return v.isEmpty() ? QStringLiteral("leer") : v; };
    QStringList values;
    for (const Unsure::Value& v : u.values) {
        // A column without a name in the table's column list is shown as "Spalte n", and empty
        // values read "leer".
        const QString column = v.column >= 1 && v.column <= names.size() && !names.at(v.column - 1).isEmpty()
                                   ? names.at(v.column - 1)
                                   : QStringLiteral("Spalte %1").arg(v.column);
        // The found value is left out for a record missing from the file.
        values << QStringLiteral("%1: gelesen %2, %3 %4").arg(column, shown(v.read), written, shown(v.written)) +
                      (u.gone ? QString() : QStringLiteral(", vorgefunden ") + shown(v.found));
    }
    return QStringLiteral("%1.DAT, Datensatz %2%3, %4")
        .arg(tableName, u.key, u.gone ? QStringLiteral(" (fehlt in der Datei)") : QString(),
             values.join(QStringLiteral(", ")));
}

Columns columnsOf(const QString& name)
{
    // Tables not listed here keep the defaults of Columns; the counts are 1-based column numbers.
    Columns c;
    if (name == QLatin1String("Platten")) {
        c.counts = {15, 16, 17};
        // Platten: columns 15 to 17 and 36 to 42.
        for (int k = 4; k <= 10; ++k)
            c.counts.append(k + 32);
    } else if (name == QLatin1String("Stangen")) {
        c.counts = {10, 11, 12};
        // Stangen: columns 10 to 12 and 38 to 54.
        for (int k = 4; k <= 20; ++k)
            c.counts.append(k + 34);
    } else if (name == QLatin1String("Artikel")) {
        c.counts = {4};
    } else if (name == QLatin1String("Rest")) {
        // Rest keys are compared as numbers, and Kunden records are keyed by column 5.
        c.numericKey = true;
        c.counts = {5};
    } else if (name == QLatin1String("Kunden")) {
        c.key = 5;
    }
    return c;
}

} // namespace tablemerge
