#pragma once
// The in-memory table of a master table and its text file.
//
// Without a database every master table (articles, boards, bars, edge
// bandings, services, customers, remnants) lives in a text file
// "<Table>.DAT": Windows-1252, one record per line (CR LF), each value
// followed by "|", trailing empty values dropped, the lines sorted by the
// master-table line order (masterTableLineLess below). While the program runs
// the table is held in a TMemoryDataBase.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

// A table of variant cells with named columns and a current row.
// A field is given as a variant: an integer is a 0-based column position, a
// text is a column name (exact case).
//
// The table belongs to one thread at a time: the cursor is the table's one
// current row. Only FindRow and the reads of given rows (Cell, RowSize,
// RecordCount) may run on several threads at once, and only while nobody
// changes the table.
class TMemoryDataBase {
public:
    TMemoryDataBase();
    ~TMemoryDataBase();
    TMemoryDataBase(const TMemoryDataBase&) = delete;
    TMemoryDataBase& operator=(const TMemoryDataBase&) = delete;

    int FieldCount() const { return int(names_.size()); }
    void SetFieldName(int position, const QString& name);
    QString FieldName(int position) const;
    // A number is returned as it stands; a name is looked up with exact case,
    // an unknown one gives -1 after the notice "Feld nicht gefunden: "<name>"".
    int FieldIndex(const QVariant& field) const;

    int RecordCount() const { return int(rows_.size()); }
    void ClearRows();
    void Append();
    void Delete();
    bool First();
    bool Last();
    bool Next();
    bool Prior();
    int CurrentRow() const { return current_; }
    void SetCurrentRow(int row) { current_ = row; }

    QVariant GetValue(const QVariant& field) const;
    QString AsText(const QVariant& field) const;
    int AsInt(const QVariant& field) const;
    void SetValue(const QVariant& field, const QVariant& value);
    void SetText(const QVariant& field, const QString& text) { SetValue(field, QVariant(text)); }

    // First row (from the top) whose prepared cell equals the prepared value;
    // upper-case flag: texts compared upper-cased; numeric flag: both read as
    // numbers. A hit becomes current.
    bool Locate(const QVariant& field, const QVariant& value, bool upperCase, bool numeric);
    // The row Locate would make current, without moving the cursor; -1 when
    // there is none.
    int FindRow(const QVariant& field, const QVariant& value, bool upperCase, bool numeric) const;
    // The rows Locate compares equal to the value, from the top, at most
    // `most` of them; the cursor stays.
    std::vector<int> FindRows(const QVariant& field, const QVariant& value, bool upperCase, bool numeric,
                              int most = std::numeric_limits<int>::max()) const;
    // The first row whose cell is not less than the value becomes current,
    // else the last row (-1 on an empty table).
    void FindNearest(const QVariant& field, const QVariant& value, bool upperCase);

    // Direct access for the file reader and writer: the cell at a 0-based
    // row and position (invalid when the row is shorter), and the number of
    // cells a row holds.
    QVariant Cell(int row, int position) const;
    int RowSize(int row) const;
    // Appends a complete row (cells as read) and makes it current.
    void AppendRow(QVariantList cells);
    // Appends a row as a line of the file ("value|value|..."); the line is
    // split into cells only when one of them is written.
    void AppendLine(const QString& line);
    // The line of a row that was read and not split since; nullptr when
    // the row is held as cells.
    const QString* RawText(int row) const;

private:
    struct Index;
    void setCell(int row, int position, const QVariant& value);
    // The index of a kind of search, built on its first use (under a lock:
    // finds on several threads may ask for it at once).
    const Index* indexFor(int position, bool upperCase, bool numeric) const;
    void indexesAppendRows(int from);

    struct RowData {
        QVariantList cells;
        QString line;        // the row as read, while it is not split
        bool split = true;
    };
    RowData& materialise(int row);

    QStringList names_;
    QList<RowData> rows_;
    int current_ = 0;
    mutable std::mutex indexGuard_;
    mutable std::vector<std::unique_ptr<Index>> indexes_;
};

namespace mastertable {

// Key of a value prepared for Locate: upper-cased text, or a number written
// back in general format.
QString prepareUpper(const QVariant& value);
QString prepareNumeric(const QVariant& value);

// The order of the lines of a master table file: whole lines compared
// without regard to case in the manner of the workstation's text collation:
// blanks and punctuation (the separator "|" among them) come before digits,
// digits before letters; letters with umlauts or accents count as their
// base letter ("ß" as "ss") and only break ties after that, unaccented first;
// hyphen and apostrophe are ignored unless everything else is equal; then
// lower case before upper case; last the code points decide, so the order is
// total and a sorted file sorts to itself.
int compareLines(const QString& a, const QString& b);
// The same order without the last two steps: texts that differ only in the
// case of their letters compare equal (0).
int compareTextNoCase(const QString& a, const QString& b);
bool masterTableLineLess(const QString& a, const QString& b);
// A sort key with the same order as compareLines (compare keys by operator<).
std::u16string collationKey(const QString& line, bool withCase = true);
void sortLines(QStringList& lines);

// A value as it is written: "|" becomes "¦" and a line break a blank, so that
// a record never shifts its columns.
QString escapeValue(const QString& value);

// The lines of a text: a line ends at CR, LF or CR LF; a final line break
// adds no empty line.
QStringList splitLines(const QString& text);

// Why the bytes of a master table file are not read as a table, in German
// and naming the line; empty when they may be. Every reader of a table file
// asks it before it takes anything from the file. Refused: a mark of UTF-8
// or UTF-16 at the start (a table is Windows-1252), a NUL byte (what a power
// cut leaves), a last line without its line end (a full disk, a copy broken
// off), and - with the number of the table's columns in fieldCount - a line
// with fewer values than that which ends inside a value where every other
// line has them all (the writer ends every line with "|", however few
// values it holds). An empty file is an empty table.
QString fileDamage(const QByteArray& bytes, int fieldCount);
// The lines of a table file's bytes (Windows-1252, as splitLines splits
// them) when fileDamage has nothing against them; else false with `error`
// naming the file `path`, the line and why.
bool fileLines(const QByteArray& bytes, const QString& path, int fieldCount, QStringList& lines,
               QString* error = nullptr);

// Reads a master table file into the table (rows cleared first). A missing
// file gives an empty table. False with a message on a read error, also for
// a link another user planted at the name (filehandle::openToRead), and for
// a damaged file (fileLines): the table then stays as it was.
bool loadTable(TMemoryDataBase& table, const QString& path, QString* error = nullptr);
// The lines that saveTable writes (not sorted yet).
QStringList tableLines(TMemoryDataBase& table, bool remnantTable);
// The content of a table file of these lines: sorted, CR LF, Windows-1252.
QByteArray fileBytes(QStringList lines);
// Writes the table: named columns only, the remnant ID padded to four digits,
// lines sorted, CR LF, Windows-1252; the file is replaced atomically. After
// writing the last row is current. False with a message on a write error.
bool saveTable(TMemoryDataBase& table, const QString& path, bool remnantTable, QString* error = nullptr);

// The remnant identifier with leading zeros to four characters.
QString formatRemnantId(const QString& id);

} // namespace mastertable
