/*
 * Holds a whole database table in memory as rows of values converted to one of four kinds, with a
 * cursor (current_, bof_, eof_) and a state of Inactive, Browse, Edit or Insert. Open and Refresh
 * read every row with one SELECT, give each row a number as its bookmark and sort the rows by the
 * sort fields. Edit and Append fill buffer_; Post turns it into an INSERT or UPDATE and then
 * changes the rows in memory to match, while Delete and AddToField send their statements at once.
 * Rows are identified in the database by the value of their first column alone. A lookup table
 * from upper-cased first-column text to row positions is built on first need and is marked stale
 * whenever positions shift.
 */
#include "foundation/MasterTableSql.h"

#include "foundation/MasterDataText.h"
#include "foundation/DataModule.h"
#include "foundation/MasterTableFile.h"
#include "foundation/SharedDatabase.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>

// Only stores the names; nothing is read until Open or the first navigation, which opens through
// ensureOpen.
SqlTable::SqlTable(const QString& componentName, const QString& tableName, const QString& keyFields,
                   const QString& sortFields)
    : component_(componentName), table_(tableName), keys_(keyFields), sort_(sortFields)
{
}

SqlTable::~SqlTable() = default;

// Maps the column type the driver reports to a Kind; every type that is neither boolean, an
// integer nor a floating number (texts, dates, byte arrays) counts as Text.
static SqlTable::Kind kindOf(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
        return SqlTable::Kind::Boolean;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar:
    case QMetaType::SChar:
        return SqlTable::Kind::Integer;
    case QMetaType::Double: case QMetaType::Float:
        return SqlTable::Kind::Float;
    default:
        return SqlTable::Kind::Text;
    }
}

// Escapes a column name with the driver's rules; without a valid connection or driver the name is
// returned unescaped.
QString SqlTable::quoted(const QString& identifier) const
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isValid() || !db.driver())
        return identifier;
    return db.driver()->escapeIdentifier(identifier, QSqlDriver::FieldName);
}

// Converts a value to its column's kind, so that stored rows, the edit buffer and comparisons all
// hold one representation; null or invalid input becomes an invalid variant. A boolean given as
// text is true only for "1", "t", "true", "j" or "y" after trimming and lower-casing: " J " gives
// true, "N" or "ja" give false. The position must lie within fields_.
QVariant SqlTable::normalised(int position, const QVariant& value) const
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    switch (fields_[position].kind) {
    case Kind::Boolean: {
        if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString().trimmed().toLower();
            return QVariant(t == QLatin1String("1") || t == QLatin1String("t") || t == QLatin1String("true")
                            || t == QLatin1String("j") || t == QLatin1String("y"));
        }
        return QVariant(value.toBool());
    }
    case Kind::Integer:
        return QVariant(value.toLongLong());
    case Kind::Float:
        return QVariant(value.toDouble());
    case Kind::Text:
        return QVariant(value.toString());
    }
    return value;
}

// The text form used for key lookups and nearest searches: J or N for booleans, integers as plain
// digits, floats in general format, empty for null.
QString SqlTable::ValueText(const QVariant& value, Kind kind)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (kind) {
    case Kind::Boolean:
        return value.toBool() ? QStringLiteral("J") : QStringLiteral("N");
    case Kind::Integer:
        return QString::number(value.toLongLong());
    case Kind::Float:
        return mdtext::formatGeneral(value.toDouble());
    case Kind::Text:
        return value.toString();
    }
    return value.toString();
}

QSqlDatabase SqlTable::usableDatabase() const
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (db.isValid() && db.isOpen())
        return db;
    // The program's connection, dropped by the server or the network, is
    // opened again for the work that follows (never inside a transaction).
    QString why;
    // Only the program's own connection is reopened; the handle is checked again after the attempt
    // because only an open one may be returned, and anything else ends in SqlError with the reason
    // or the generic lost-connection text.
    if (db.isValid() && connection_ == QuorixDataModule().ConnectionName() &&
        ReopenLostDatabaseConnection(&why) != DatabaseConnection::Lost && db.isOpen())
        return db;
    throw SqlError(why.isEmpty() ? DatabaseConnectionLostText() : why);
}

// Replaces the columns and rows with a fresh read. A failing SELECT throws before anything is
// cleared. Each row takes the next value of nextId_, which only grows, so bookmarks never repeat
// within this object.
void SqlTable::load()
{
    QSqlDatabase db = usableDatabase();
    QSqlQuery q(db);
    // The result is walked once from start to end, so a forward-only query is enough.
    q.setForwardOnly(true);
    const QString escapedTable = db.driver()->escapeIdentifier(table_, QSqlDriver::TableName);
    if (!q.exec(QStringLiteral("SELECT * FROM ") + escapedTable))
        throw SqlError(DatabaseErrorText(q.lastError()));
    const QSqlRecord rec = q.record();
    fields_.clear();
    for (int i = 0; i < rec.count(); ++i)
        fields_.push_back(Field{rec.fieldName(i), kindOf(rec.field(i).metaType())});
    rows_.clear();
    while (q.next()) {
        Row row;
        row.values.reserve(int(fields_.size()));
        for (int i = 0; i < int(fields_.size()); ++i)
            row.values.append(normalised(i, q.value(i)));
        row.id = nextId_++;
        rows_.push_back(std::move(row));
    }
    keyIndexValid_ = false;
    sortRows();
}

// Does nothing on a table that is already open; otherwise loads and puts the cursor on the first
// row.
void SqlTable::Open()
{
    if (Active())
        return;
    load();
    state_ = State::Browse;
    First();
}

// Every navigation and every entry into editing goes through here, so the table opens itself on
// first use.
void SqlTable::ensureOpen()
{
    if (!Active())
        Open();
}

// Drops all rows without writing the edit buffer and leaves the cursor on no row.
void SqlTable::Close()
{
    state_ = State::Inactive;
    rows_.clear();
    current_ = -1;
    bof_ = eof_ = true;
    keyIndexValid_ = false;
}

// Writes a pending change, reloads, and keeps bookmarks by carrying each old row's id over to the
// new row with the same lookup text. The cursor returns to the first row whose key equals the old
// key exactly; when that row is gone, the old position is clamped: position 5 with 3 rows left
// gives 2.
void SqlTable::Refresh()
{
    if (!Active())
        return;
    if (HasPendingChange())
        Post();
    const bool hadRow = current_ >= 0 && current_ < int(rows_.size());
    const QVariant key = hadRow ? rows_[current_].values.value(0) : QVariant();
    const int oldPos = current_;
    // Rows keep their bookmarks across the refresh (matched by key).
    QHash<QString, qint64> ids;
    // Old rows that share a lookup text all leave the id of the last of them, because an insert
    // into the hash replaces the earlier entry.
    for (const Row& r : rows_)
        ids.insert(keyLookupText(r.values.value(0)), r.id);
    load();
    for (Row& r : rows_) {
        const auto it = ids.constFind(keyLookupText(r.values.value(0)));
        if (it != ids.constEnd())
            r.id = it.value();
    }
    state_ = State::Browse;
    if (rows_.empty()) {
        current_ = -1;
        bof_ = eof_ = true;
        return;
    }
    int pos = -1;
    if (hadRow)
        for (int i = 0; i < int(rows_.size()); ++i)
            if (rows_[i].values.value(0) == key) {
                pos = i;
                break;
            }
    if (pos < 0)
        pos = std::clamp(oldPos, 0, int(rows_.size()) - 1);
    current_ = pos;
    bof_ = eof_ = false;
}

// bof_ is set even when rows exist; eof_ only on an empty table.
void SqlTable::First()
{
    ensureOpen();
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
}

// eof_ is always set here, which is why GotoLast tests bof_, and that is false unless the table is
// empty.
void SqlTable::Last()
{
    ensureOpen();
    current_ = int(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.empty();
}

// At the last row the cursor stays where it is and only eof_ is raised; GotoNext reports that as
// false.
void SqlTable::Next()
{
    ensureOpen();
    if (current_ + 1 >= int(rows_.size())) {
        eof_ = true;
        return;
    }
    ++current_;
    bof_ = eof_ = false;
}

void SqlTable::Prior()
{
    ensureOpen();
    if (current_ <= 0) {
        bof_ = true;
        return;
    }
    --current_;
    bof_ = eof_ = false;
}

QString SqlTable::FieldName(int position) const
{
    return position >= 0 && position < int(fields_.size()) ? fields_[position].name : QString();
}

SqlTable::Kind SqlTable::FieldKind(int position) const
{
    return position >= 0 && position < int(fields_.size()) ? fields_[position].kind : Kind::Text;
}

// The first column whose name matches regardless of case; -1 when none does.
int SqlTable::FieldIndex(const QString& name) const
{
    const QString u = mdtext::upper(name);
    for (int i = 0; i < int(fields_.size()); ++i)
        if (mdtext::upper(fields_[i].name) == u)
            return i;
    return -1;
}

QStringList SqlTable::FieldNames() const
{
    QStringList names;
    for (const Field& f : fields_)
        names.append(f.name);
    return names;
}

// While a change is pending, reads come from the edit buffer, so the stored row stays hidden until
// Post or Cancel.
QVariant SqlTable::Value(int position) const
{
    if (position < 0 || position >= int(fields_.size()))
        return {};
    if (HasPendingChange())
        return buffer_.value(position);
    if (current_ < 0 || current_ >= int(rows_.size()))
        return {};
    return rows_[current_].values.value(position);
}

// Throws outside Edit and Insert; a position outside the columns is ignored without a message.
void SqlTable::SetValue(int position, const QVariant& value)
{
    if (!HasPendingChange())
        throw SqlError(QStringLiteral("Datensatz ist nicht im Bearbeitungsmodus"));
    if (position < 0 || position >= int(fields_.size()))
        return;
    buffer_[position] = normalised(position, value);
}

// With no current row an edit becomes an insert. editKey_ keeps the key as it was at the start of
// the edit, so that the UPDATE still finds the row after the buffer's key has been changed.
void SqlTable::Edit()
{
    ensureOpen();
    if (HasPendingChange())
        return;
    if (current_ < 0 || current_ >= int(rows_.size())) {
        Append();
        return;
    }
    buffer_ = rows_[current_].values;
    editKey_ = buffer_.value(0);
    state_ = State::Edit;
}

// A pending change is written first; the new buffer holds one null per column, and the row is
// placed in rows_ only by Post.
void SqlTable::Append()
{
    ensureOpen();
    if (HasPendingChange())
        Post();
    buffer_ = QVariantList();
    buffer_.resize(int(fields_.size()));
    state_ = State::Insert;
    bof_ = eof_ = false;
}

// Drops the buffer; the cursor is clamped to the last row, and eof_ is raised only on an empty
// table.
void SqlTable::Cancel()
{
    if (!HasPendingChange())
        return;
    buffer_.clear();
    state_ = State::Browse;
    if (current_ >= int(rows_.size()))
        current_ = int(rows_.size()) - 1;
    eof_ = rows_.empty();
}

// Null values are bound as typed nulls of the column's kind, e.g. an empty integer cell as a null
// qlonglong, so the driver sees a null of the right type.
static QVariant bindValue(const QVariant& v, SqlTable::Kind kind)
{
    if (!v.isValid() || v.isNull()) {
        switch (kind) {
        case SqlTable::Kind::Integer: return QVariant(QMetaType::fromType<qlonglong>());
        case SqlTable::Kind::Float: return QVariant(QMetaType::fromType<double>());
        case SqlTable::Kind::Boolean: return QVariant(QMetaType::fromType<bool>());
        case SqlTable::Kind::Text: return QVariant(QMetaType::fromType<QString>());
        }
    }
    return v;
}

// BeforePost runs while the change is still pending, so it may change the buffer through SetValue
// before the SQL is built from it.
void SqlTable::Post()
{
    if (!HasPendingChange())
        return;
    QSqlDatabase db = usableDatabase();
    if (BeforePost)
        BeforePost(*this);
    const QString escapedTable = db.driver()->escapeIdentifier(table_, QSqlDriver::TableName);
    QSqlQuery q(db);
    if (state_ == State::Insert) {
        QStringList names, marks;
        QVariantList values;
        // Only non-null cells are named, leaving the remaining columns to the database's defaults;
        // with no cell set at all the statement becomes DEFAULT VALUES.
        for (int i = 0; i < int(fields_.size()); ++i) {
            if (!buffer_[i].isValid() || buffer_[i].isNull())
                continue;
            names.append(quoted(fields_[i].name));
            marks.append(QStringLiteral("?"));
            values.append(bindValue(buffer_[i], fields_[i].kind));
        }
        QString sql = names.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(escapedTable)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(escapedTable, names.join(u','), marks.join(u','));
        if (!q.prepare(sql))
            throw SqlError(DatabaseErrorText(q.lastError()));
        for (const QVariant& v : values)
            q.addBindValue(v);
        // ExecWaitingForLocks gives an empty text on success and otherwise the reason the
        // statement was refused.
        if (const QString refused = ExecWaitingForLocks(db, q, table_, [&] { return q.exec(); }); !refused.isEmpty())
            throw SqlError(refused);
        Row row;
        row.values = buffer_;
        row.id = nextId_++;
        // The new row takes its place in the sort order.
        int pos = int(rows_.size());
        // The new row goes after all rows equal to it (upper_bound) in the columns of the sort
        // fields whose names are found; when none is found it is appended at the end.
        const QStringList sortNames = sort_.split(u';', Qt::SkipEmptyParts);
        if (!sortNames.isEmpty()) {
            QList<int> cols;
            for (const QString& n : sortNames) {
                const int c = FieldIndex(n.trimmed());
                if (c >= 0)
                    cols.append(c);
            }
            if (!cols.isEmpty()) {
                auto it = std::upper_bound(rows_.begin(), rows_.end(), row,
                                           [&](const Row& a, const Row& b) { return compareRows(a, b, cols) < 0; });
                pos = int(it - rows_.begin());
            }
        }
        rows_.insert(rows_.begin() + pos, std::move(row));
        current_ = pos;
    } else {
        Row& row = rows_[current_];
        QStringList sets;
        QVariantList values;
        // Only columns whose value differs from the stored row are set; two nulls count as equal.
        // If only one column changed, the statement is "UPDATE t SET c=? WHERE key=?" with two
        // bound values. When nothing changed no statement is sent, yet the row still leaves edit
        // mode.
        for (int i = 0; i < int(fields_.size()); ++i) {
            const QVariant& nv = buffer_[i];
            const QVariant& ov = row.values.value(i);
            const bool same = (nv.isNull() && ov.isNull()) || (!nv.isNull() && !ov.isNull() && nv == ov);
            if (same)
                continue;
            sets.append(quoted(fields_[i].name) + QStringLiteral("=?"));
            values.append(bindValue(nv, fields_[i].kind));
        }
        if (!sets.isEmpty()) {
            const QString keyName = quoted(fields_[0].name);
            const bool nullKey = editKey_.isNull() || !editKey_.isValid();
            QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                              .arg(escapedTable, sets.join(u','),
                                   nullKey ? keyName + QStringLiteral(" IS NULL") : keyName + QStringLiteral("=?"));
            if (!q.prepare(sql))
                throw SqlError(DatabaseErrorText(q.lastError()));
            for (const QVariant& v : values)
                q.addBindValue(v);
            if (!nullKey)
                q.addBindValue(bindValue(editKey_, fields_[0].kind));
            if (const QString refused = ExecWaitingForLocks(db, q, table_, [&] { return q.exec(); }); !refused.isEmpty())
                throw SqlError(refused);
            // No affected row means no row held the key taken at the start of the edit.
            if (q.numRowsAffected() == 0)
                throw SqlError(QStringLiteral("Der Datensatz wurde von einem anderen Benutzer geändert oder gelöscht."));
        }
        // An edit moves no row, so a valid index is patched instead of dropped; each list stays
        // sorted through lower_bound, which keeps the topmost row at its front for LocateKeys.
        if (keyIndexValid_) {
            // The index follows a changed key of the posted row.
            const QString oldKey = keyLookupText(row.values.value(0));
            const QString newKey = keyLookupText(buffer_.value(0));
            if (oldKey != newKey) {
                auto& oldList = keyIndex_[oldKey];
                oldList.erase(std::remove(oldList.begin(), oldList.end(), current_), oldList.end());
                if (oldList.empty())
                    keyIndex_.remove(oldKey);
                auto& newList = keyIndex_[newKey];
                newList.insert(std::lower_bound(newList.begin(), newList.end(), current_), current_);
            }
        }
        row.values = buffer_;
        buffer_.clear();
        state_ = State::Browse;
        bof_ = eof_ = false;
        return;
    }
    // Reached only after an insert, which shifts the positions of every later row, so the index
    // has to be rebuilt on its next use.
    buffer_.clear();
    state_ = State::Browse;
    bof_ = eof_ = false;
    keyIndexValid_ = false;
}

// During an insert Delete only drops the buffer; during an edit it drops the changes and then
// deletes the stored row. The DELETE matches on the first column alone.
void SqlTable::Delete()
{
    ensureOpen();
    if (state_ == State::Insert) {
        Cancel();
        return;
    }
    if (state_ == State::Edit)
        Cancel();
    if (current_ < 0 || current_ >= int(rows_.size()))
        throw SqlError(QStringLiteral("Keine Datensätze vorhanden"));
    QSqlDatabase db = usableDatabase();
    const QString escapedTable = db.driver()->escapeIdentifier(table_, QSqlDriver::TableName);
    const QVariant key = rows_[current_].values.value(0);
    const bool nullKey = key.isNull() || !key.isValid();
    QSqlQuery q(db);
    const QString keyName = quoted(fields_[0].name);
    if (!q.prepare(QStringLiteral("DELETE FROM %1 WHERE %2").arg(escapedTable,
                   nullKey ? keyName + QStringLiteral(" IS NULL") : keyName + QStringLiteral("=?"))))
        throw SqlError(DatabaseErrorText(q.lastError()));
    if (!nullKey)
        q.addBindValue(bindValue(key, fields_[0].kind));
    if (const QString refused = ExecWaitingForLocks(db, q, table_, [&] { return q.exec(); }); !refused.isEmpty())
        throw SqlError(refused);
    rows_.erase(rows_.begin() + current_);
    // The cursor moves to the row that took the deleted one's place, else to the new last row, and
    // to -1 when none is left.
    if (current_ >= int(rows_.size()))
        current_ = int(rows_.size()) - 1;
    bof_ = current_ <= 0;
    eof_ = rows_.empty();
    keyIndexValid_ = false;
}

// An increase passes unchanged; a decrease is cut so the value ends no lower than the floor, and
// nothing is taken from a value already at or below it. Current 5, delta -8, floor 0 gives max(-8,
// -5) = -5; current -2 gives 0.
double SqlTable::DifferenceAboveFloor(double current, double delta, double floor)
{
    if (delta >= 0)
        return delta;
    if (current <= floor)
        return 0;
    return std::max(delta, floor - current);
}

// Posts a pending change, reads the stored value locked, works out the change to apply, adds it in
// the database relative to what is stored (COALESCE treats null as 0), then reads the result back
// into the current row and returns the change as worked out.
double SqlTable::AddToField(int position, double delta, std::optional<double> floor)
{
    ensureOpen();
    if (HasPendingChange())
        Post();
    if (current_ < 0 || current_ >= int(rows_.size()))
        throw SqlError(QStringLiteral("Keine Datensätze vorhanden"));
    if (position < 0 || position >= int(fields_.size()))
        throw SqlError(QStringLiteral("Feld Nr. %1 nicht vorhanden").arg(position + 1));
    QSqlDatabase db = usableDatabase();
    const QString escapedTable = db.driver()->escapeIdentifier(table_, QSqlDriver::TableName);
    const QString field = quoted(fields_[position].name);
    const QString keyName = quoted(fields_[0].name);
    const QVariant key = rows_[current_].values.value(0);
    const bool nullKey = key.isNull() || !key.isValid();
    const QString where = nullKey ? keyName + QStringLiteral(" IS NULL") : keyName + QStringLiteral("=?");
    auto bindKey = [&](QSqlQuery& q) {
        if (!nullKey)
            q.addBindValue(bindValue(key, fields_[0].kind));
    };
    // The value the database holds now, not the one read earlier: another
    // program may have booked since. PostgreSQL keeps the row locked for the
    // rest of the transaction; SQLite holds its write lock already.
    auto stored = [&](bool lock) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(field, escapedTable, where);
        if (lock && db.driverName() == QLatin1String("QPSQL"))
            sql += QStringLiteral(" FOR UPDATE");
        if (!q.prepare(sql))
            throw SqlError(DatabaseErrorText(q.lastError()));
        bindKey(q);
        if (const QString refused = ExecWaitingForLocks(db, q, table_, [&] { return q.exec(); }); !refused.isEmpty())
            throw SqlError(refused);
        if (!q.next())
            throw SqlError(QStringLiteral("Der Datensatz wurde von einem anderen Benutzer gelöscht."));
        return q.value(0);
    };
    // A null stored value reads as 0 here, matching the COALESCE in the UPDATE.
    const double current = stored(true).toDouble();
    const double applied = floor ? DifferenceAboveFloor(current, delta, *floor) : delta;
    // With nothing to add no UPDATE is sent, but the row is still refreshed from the database
    // below.
    if (applied != 0) {
        QSqlQuery q(db);
        // An integer column gets the change rounded: 2.5 is added as 3, while the unrounded 2.5 is
        // returned.
        const QVariant difference = fields_[position].kind == Kind::Integer ? QVariant(qlonglong(std::llround(applied)))
                                                                            : QVariant(applied);
        if (!q.prepare(QStringLiteral("UPDATE %1 SET %2 = COALESCE(%2, 0) + ? WHERE %3").arg(escapedTable, field, where)))
            throw SqlError(DatabaseErrorText(q.lastError()));
        q.addBindValue(difference);
        bindKey(q);
        if (const QString refused = ExecWaitingForLocks(db, q, table_, [&] { return q.exec(); }); !refused.isEmpty())
            throw SqlError(refused);
        if (q.numRowsAffected() == 0)
            throw SqlError(QStringLiteral("Der Datensatz wurde von einem anderen Benutzer geändert oder gelöscht."));
    }
    // The read-back takes no lock; the row holds whatever the database has after the addition.
    rows_[current_].values[position] = normalised(position, stored(false));
    return applied;
}

// The largest value of the first column, 0 on an empty table since MAX then returns NULL. On
// PostgreSQL the requested lock is SHARE ROW EXCLUSIVE, which conflicts with itself and with the
// locks that INSERT, UPDATE and DELETE take, until the transaction ends.
qlonglong SqlTable::HighestKey(bool lockWriters)
{
    ensureOpen();
    QSqlDatabase db = usableDatabase();
    const QString escapedTable = db.driver()->escapeIdentifier(table_, QSqlDriver::TableName);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (lockWriters && db.driverName() == QLatin1String("QPSQL")) {
        const QString refused = ExecWaitingForLocks(db, q, table_, [&] {
            return q.exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(escapedTable));
        });
        if (!refused.isEmpty())
            throw SqlError(refused);
    }
    if (!q.exec(QStringLiteral("SELECT MAX(%1) FROM %2").arg(quoted(fields_.empty() ? QStringLiteral("ID") : fields_[0].name),
                                                             escapedTable)))
        throw SqlError(DatabaseErrorText(q.lastError()));
    return q.next() ? q.value(0).toLongLong() : 0;
}

// Names that are given are used as they stand; otherwise the first count columns stand in, e.g.
// count 2 gives the first two columns.
QStringList SqlTable::resolveFields(const QStringList& names, int count) const
{
    if (!names.isEmpty())
        return names;
    QStringList first;
    for (int i = 0; i < count && i < int(fields_.size()); ++i)
        first.append(fields_[i].name);
    return first;
}

QString SqlTable::keyLookupText(const QVariant& v) const
{
    return mdtext::upper(ValueText(v, fields_.empty() ? Kind::Text : fields_[0].kind));
}

// Positions go into each list in row order, so every list is ascending and its front is the
// topmost row with that key.
void SqlTable::rebuildKeyIndex() const
{
    keyIndex_.clear();
    keyIndex_.reserve(int(rows_.size()));
    for (int i = 0; i < int(rows_.size()); ++i)
        keyIndex_[keyLookupText(rows_[i].values.value(0))].push_back(i);
    keyIndexValid_ = true;
}

// Turns a search value into the text that ValueText gives for stored cells, or nothing when the
// column could not hold it. Numeric columns take numbers directly and texts through
// StrictTextToFloat; for an integer column "3.0" gives "3" while "2.5" or "abc" give nothing.
// Booleans become J or N, texts are upper-cased.
std::optional<QString> SqlTable::lookupText(int position, const QVariant& v) const
{
    const Kind kind = fields_[position].kind;
    if (kind == Kind::Integer || kind == Kind::Float) {
        const QString t = mdtext::variantText(v).trimmed();
        double d = 0;
        if (mdtext::isNumber(v))
            d = v.toDouble();
        else if (!StrictTextToFloat(t, &d))
            return std::nullopt;
        if (kind == Kind::Integer && double(qlonglong(d)) != d)
            return std::nullopt;
        return mdtext::upper(ValueText(kind == Kind::Integer ? QVariant(qlonglong(d)) : QVariant(d), kind));
    }
    if (kind == Kind::Boolean)
        return JNToBool(mdtext::variantText(v), false) ? QStringLiteral("J") : QStringLiteral("N");
    return mdtext::upper(mdtext::variantText(v));
}

// Whether some row already holds the key. With exceptCurrent the row under edit does not count, so
// a key checked against its own row is not reported; during an insert no row is excluded.
bool SqlTable::HoldsKey(const QVariant& value, bool exceptCurrent) const
{
    if (!Active() || fields_.empty())
        return false;
    const std::optional<QString> wanted = lookupText(0, value);
    if (!wanted)
        return false;
    if (!keyIndexValid_)
        rebuildKeyIndex();
    const auto it = keyIndex_.constFind(*wanted);
    if (it == keyIndex_.constEnd())
        return false;
    // A row being inserted is none of the rows yet; a row being edited is
    // the current one, whatever its buffer holds.
    const int own = !exceptCurrent || state_ == State::Insert ? -1 : current_;
    for (int row : it.value())
        if (row != own)
            return true;
    return false;
}

// Finds the first row whose cells, in the given columns, equal the values in lookup text. An
// unknown field name throws; a count mismatch or a value the column cannot hold gives false. A
// search on the first column alone uses the key index, any other search scans the rows. A pending
// change is written only after a hit, just before the cursor moves; without a hit the cursor and
// buffer stay.
bool SqlTable::LocateKeys(const QStringList& keyFields, const QVariantList& values)
{
    ensureOpen();
    if (values.isEmpty())
        return false;
    const QStringList names = resolveFields(keyFields, int(values.size()));
    QList<int> cols;
    for (const QString& n : names) {
        const int c = FieldIndex(n.trimmed());
        if (c < 0)
            throw SqlError(QStringLiteral("Feld '%1' nicht gefunden").arg(n));
        cols.append(c);
    }
    if (cols.size() != values.size())
        return false;
    // The search values converted to the fields' types; a value that the
    // field cannot hold finds nothing.
    QStringList wanted;
    for (int k = 0; k < cols.size(); ++k) {
        const std::optional<QString> text = lookupText(cols[k], values[k]);
        if (!text)
            return false;
        wanted.append(*text);
    }
    auto matches = [&](int row) {
        for (int k = 0; k < cols.size(); ++k)
            if (mdtext::upper(ValueText(rows_[row].values.value(cols[k]), fields_[cols[k]].kind)) != wanted[k])
                return false;
        return true;
    };
    int found = -1;
    if (cols.size() == 1 && cols[0] == 0) {
        if (!keyIndexValid_)
            rebuildKeyIndex();
        auto it = keyIndex_.constFind(wanted[0]);
        if (it != keyIndex_.constEnd() && !it.value().empty())
            found = it.value().front();
    } else {
        for (int r = 0; r < int(rows_.size()); ++r)
            if (matches(r)) {
                found = r;
                break;
            }
    }
    if (found < 0)
        return false;
    if (HasPendingChange())
        Post();
    current_ = found;
    bof_ = eof_ = false;
    return true;
}

// Re-sorts by the searched fields when they differ from the current sort fields (ignoring case),
// which keeps the current row by its bookmark, then searches as LocateKeys.
bool SqlTable::SortedLocateKeys(const QStringList& keyFields, const QVariantList& values)
{
    ensureOpen();
    const QString wanted = resolveFields(keyFields, int(values.size())).join(u';');
    if (wanted.compare(sort_, Qt::CaseInsensitive) != 0)
        SetSortedFields(wanted);
    return LocateKeys(keyFields, values);
}

// After sorting by the first column, the first row whose key, compared as text without regard to
// case, is not less than the value becomes current, else the last row; this holds for numeric
// columns too. False only when there are no columns or no rows.
bool SqlTable::SortedLocateNearest(const QVariant& value)
{
    ensureOpen();
    if (fields_.empty())
        return false;
    const QString first = fields_[0].name;
    if (first.compare(sort_, Qt::CaseInsensitive) != 0)
        SetSortedFields(first);
    if (rows_.empty())
        return false;
    const QString wanted = ValueText(value, Kind::Text);
    int found = int(rows_.size()) - 1;
    for (int r = 0; r < int(rows_.size()); ++r)
        if (mastertable::compareTextNoCase(ValueText(rows_[r].values.value(0), fields_[0].kind), wanted) >= 0) {
            found = r;
            break;
        }
    if (HasPendingChange())
        Post();
    current_ = found;
    bof_ = eof_ = false;
    return true;
}

bool SqlTable::GotoFirst()
{
    First();
    return !eof_;
}

bool SqlTable::GotoLast()
{
    Last();
    return !bof_;
}

bool SqlTable::GotoNext()
{
    Next();
    return !eof_;
}

// Compares two rows column by column: a null sorts before any value, numeric and boolean kinds
// compare as doubles, texts by the master-table line order; the first unequal column decides.
int SqlTable::compareRows(const Row& a, const Row& b, const QList<int>& cols) const
{
    for (int c : cols) {
        const QVariant& x = a.values.value(c);
        const QVariant& y = b.values.value(c);
        const bool xn = x.isNull() || !x.isValid(), yn = y.isNull() || !y.isValid();
        if (xn || yn) {
            if (xn != yn)
                return xn ? -1 : 1;
            continue;
        }
        int r = 0;
        switch (fields_[c].kind) {
        case Kind::Integer: case Kind::Float: case Kind::Boolean: {
            const double dx = x.toDouble(), dy = y.toDouble();
            r = dx < dy ? -1 : (dx > dy ? 1 : 0);
            break;
        }
        case Kind::Text:
            r = mastertable::compareLines(x.toString(), y.toString());
            break;
        }
        if (r != 0)
            return r;
    }
    return 0;
}

// Sort fields are separated by ";" and each may end in " DESC"; names not found are dropped. The
// sort is stable, so rows equal in all fields keep their order from the read.
void SqlTable::sortRows()
{
    // "Name" sorts ascending, "Name DESC" descending.
    QList<int> cols;
    QList<bool> descending;
    for (const QString& part : sort_.split(u';', Qt::SkipEmptyParts)) {
        QString n = part.trimmed();
        const bool desc = n.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive);
        if (desc)
            n = n.left(n.size() - 5).trimmed();
        const int c = FieldIndex(n);
        if (c >= 0) {
            cols.append(c);
            descending.append(desc);
        }
    }
    if (cols.isEmpty())
        return;
    std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
        for (int i = 0; i < cols.size(); ++i) {
            // Each column is compared on its own so that its own direction can be applied.
            const int r = compareRows(a, b, {cols[i]});
            if (r != 0)
                return descending[i] ? r > 0 : r < 0;
        }
        return false;
    });
    keyIndexValid_ = false;
}

// Writes a pending change, re-sorts, and puts the cursor back on the same row by its bookmark; the
// re-sort marks the key index stale.
void SqlTable::SetSortedFields(const QString& fields)
{
    if (HasPendingChange())
        Post();
    const qint64 id = current_ >= 0 && current_ < int(rows_.size()) ? rows_[current_].id : -1;
    sort_ = fields;
    sortRows();
    if (id >= 0)
        for (int i = 0; i < int(rows_.size()); ++i)
            if (rows_[i].id == id) {
                current_ = i;
                break;
            }
}

// The row's id as text, empty when there is no current row; it survives re-sorting and, where the
// key is found again, Refresh.
QString SqlTable::Bookmark() const
{
    if (current_ < 0 || current_ >= int(rows_.size()))
        return QString();
    return QString::number(rows_[current_].id);
}

// A bookmark that is not a number or names no present row gives false and leaves the cursor where
// it was.
bool SqlTable::GotoBookmark(const QString& bookmark)
{
    bool ok = false;
    const qint64 id = bookmark.toLongLong(&ok);
    if (!ok)
        return false;
    for (int i = 0; i < int(rows_.size()); ++i)
        if (rows_[i].id == id) {
            current_ = i;
            bof_ = eof_ = false;
            return true;
        }
    return false;
}
