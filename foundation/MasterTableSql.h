#pragma once
// A live, editable table of the master-data database: the rows of one
// database table read over Qt SQL and held in memory in a sort order, with a
// cursor, an edit buffer (editing or inserting a row until it is posted),
// locate operations and bookmarks. Posting and deleting write to the
// database at once; rows are identified by their key, the first field.

#include <QHash>
#include <QSqlDatabase>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class SqlError : public std::runtime_error {
public:
    explicit SqlError(const QString& message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

class SqlTable {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class Kind { Text, Integer, Float, Boolean };

    // Component name (as the data module calls it), database table, key
    // fields and sort fields (names joined by ";").
    SqlTable(const QString& componentName, const QString& tableName, const QString& keyFields,
             const QString& sortFields);

    QString ComponentName() const { return component_; }
    QString TableName() const { return table_; }
    // Another database table for a closed component.
    void SetTableName(const QString& name)
    {
        if (!Active())
            table_ = name;
    }
    void SetConnectionName(const QString& name) { connection_ = name; }
    QString ConnectionName() const { return connection_; }
    // Runs before a row is posted (the remnant table sets an ID 0 to 1).
    std::function<void(SqlTable&)> BeforePost;

    bool Active() const { return state_ != State::Inactive; }
    State CurrentState() const { return state_; }
    // Reads the table (throws SqlError). The cursor stands on the first row.
    void Open();
    // Reads the rows again, keeping the current row (by its key) when it
    // still exists.
    void Refresh();
    void Close();

    int RecordCount() const { return int(rows_.size()); }
    bool IsEmpty() const { return rows_.empty(); }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    int RecNo() const { return current_; }

    void First();
    void Last();
    void Next();
    void Prior();

    int FieldCount() const { return int(fields_.size()); }
    QString FieldName(int position) const;  // 0-based
    Kind FieldKind(int position) const;
    int FieldIndex(const QString& name) const; // exact name, ignoring case; -1
    QStringList FieldNames() const;

    // Value of the current row (the edit buffer while editing or inserting);
    // invalid when there is no current row.
    QVariant Value(int position) const;
    // Writes the edit buffer (the table must be editing or inserting).
    void SetValue(int position, const QVariant& value);

    void Edit();
    void Append();
    void Post();   // throws SqlError
    void Cancel();
    void Delete(); // throws SqlError
    // Adds delta to a number field of the current row in the database as a
    // difference (UPDATE ... SET f = f + delta), so that what another
    // program wrote there meanwhile stays counted. With floor given, a
    // negative delta shrinks to what the database holds above the floor.
    // A pending change of the row is posted first. The row then holds the
    // value the database holds. Returns the delta applied; throws SqlError
    // when the row is gone or the write is refused.
    double AddToField(int position, double delta, std::optional<double> floor = std::nullopt);
    // The part of delta that can be applied to current without going below
    // floor: all of a positive delta, at most current - floor of a negative
    // one, nothing when current is below the floor already.
    static double DifferenceAboveFloor(double current, double delta, double floor);
    // The highest value of the first field in the database (0 for an empty
    // table), read at the time of the call. lockWriters (inside a
    // transaction): on a server other programs' writes to the table wait
    // until the transaction ends, so none of them takes the same next number.
    qlonglong HighestKey(bool lockWriters);
    bool HasPendingChange() const { return state_ == State::Edit || state_ == State::Insert; }

    // First row (in the current order) whose fields equal the values,
    // ignoring case for texts; an empty field list means the first fields.
    bool LocateKeys(const QStringList& keyFields, const QVariantList& values);
    bool LocateFirstFields(const QVariantList& values) { return LocateKeys({}, values); }
    // Whether a row holds the value in its first field, compared as
    // LocateFirstFields compares; with exceptCurrent a row other than the
    // current one (a row being inserted is not yet one of the rows). The
    // cursor stays.
    bool HoldsKey(const QVariant& value, bool exceptCurrent) const;
    // As LocateKeys, after sorting by the key fields when the sort differs.
    bool SortedLocateKeys(const QStringList& keyFields, const QVariantList& values);
    bool SortedLocateFirstFields(const QVariantList& values) { return SortedLocateKeys({}, values); }
    // After sorting by the first field: the first row whose first field is
    // not less than the value (case ignored), else the last row.
    bool SortedLocateNearest(const QVariant& value);
    bool GotoFirst();
    bool GotoLast();
    bool GotoNext();

    // Field names joined by ";", each optionally followed by " DESC".
    QString SortedFields() const { return sort_; }
    void SetSortedFields(const QString& fields);
    QString KeyFields() const { return keys_; }

    QString Bookmark() const;
    // False when the bookmark names no row.
    bool GotoBookmark(const QString& bookmark);

    // Converts a value of a field to its text as the access layer reads it.
    static QString ValueText(const QVariant& value, Kind kind);

private:
    struct Row {
        QVariantList values;
        qint64 id = 0;
    };
    void ensureOpen();
    void load();
    // The connection, opened again where the server or the network dropped
    // it (ReopenLostDatabaseConnection); throws SqlError when it cannot be.
    QSqlDatabase usableDatabase() const;
    void sortRows();
    QStringList resolveFields(const QStringList& names, int count) const;
    int compareRows(const Row& a, const Row& b, const QList<int>& cols) const;
    QVariant normalised(int position, const QVariant& value) const;
    QString quoted(const QString& identifier) const;
    QString keyLookupText(const QVariant& v) const;
    // A search value as the field's rows are compared with it; none when
    // the field cannot hold it.
    std::optional<QString> lookupText(int position, const QVariant& v) const;
    void rebuildKeyIndex() const;

    QString component_;
    QString table_;
    QString keys_;
    QString sort_;
    QString connection_;
    struct Field {
        QString name;
        Kind kind = Kind::Text;
    };
    std::vector<Field> fields_;
    std::vector<Row> rows_;
    int current_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    State state_ = State::Inactive;
    QVariantList buffer_;   // the row being edited or inserted
    QVariant editKey_;      // key of the row being edited, as stored
    qint64 nextId_ = 1;
    // Case-insensitive index of the first field: key -> positions in order.
    mutable bool keyIndexValid_ = false;
    mutable QHash<QString, std::vector<int>> keyIndex_;
public:
    ~SqlTable();
    SqlTable(const SqlTable&) = delete;
    SqlTable& operator=(const SqlTable&) = delete;
};
