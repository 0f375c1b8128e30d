#pragma once
// Access to the master tables: articles, boards, bars, edge bandings,
// services, customers and remnants.
//
// One TDatenBank object per table gives a cursor over it: locate a row by key,
// step through the rows, read and write fields of the current row by 1-based
// column number or by name, append, delete, post. Two back ends stand behind
// the same operations, chosen once for the whole run by
// Program().DatabaseMode:
//   - text tables: the object owns a TMemoryDataBase loaded from and saved to
//     "<Table>.DAT" in the data folder (MasterTableFile.h);
//   - a database: the object works on a table of the data module
//     (DataModule.h), whose column numbers are mapped to database fields by
//     MapColumn.
// Callers number columns as the text tables do in both modes.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TMemoryDataBase;
class SqlTable;

class TDatenBank {
public:
    explicit TDatenBank(const QString& name);
    ~TDatenBank();
    TDatenBank(const TDatenBank&) = delete;
    TDatenBank& operator=(const TDatenBank&) = delete;

    // The table name: the name given at creation; in database mode a second
    // cursor takes the name of its base table ("PlattenLookup" -> "Platten").
    QString TableName() const { return name_; }
    // "<Table>.DAT" (text tables).
    QString FileName() const { return fileName_; }
    bool DatabaseMode() const { return table_ != nullptr; }
    bool Modified() const { return modified_; }
    // Whether the table holds changes its file does not (set back when a
    // booking has written them, or did not happen).
    void SetModified(bool modified) { modified_ = modified; }
    // 5 ("Suchwort") for the customers, 1 for every other table.
    int KeyColumn() const;
    // The field position of the key column (database mode: its mapped
    // field); 0 or less when there is none.
    int KeyFieldIndex() const;

    std::function<void()> AfterMoveHook;
    std::function<void()> BeforeMoveHook;
    std::function<void()> ClientSlot; // kept for the master-data editor
    // Called once as the table is destroyed: whoever keeps a pointer to the
    // table (the master-data editor) lets go of it here.
    std::function<void()> DestroyedHook;

    // True when the table could be read (a missing text table is empty and
    // counts as read).
    bool Open();
    // Writes the file (text tables) or applies the pending changes (database)
    // when the table was changed. False when the text table could not be
    // written (the table stays modified): a notice names the file and why,
    // unless tellFailure is false (the caller names LastSaveReason).
    bool Close(bool tellFailure = true);

    bool First();
    bool Last();
    bool Next();
    bool Prior();
    bool Eof() const;
    void FindNearest(const QString& text);
    QString GetBookmark() const;
    void SetBookmark(const QString& bookmark);
    void BeforeMove();
    void AfterMove();

    // The text a field holds when it is given the text: a text table holds
    // its texts in Windows-1252, so a character that code page lacks is held
    // in its close Latin form ("Łódź" as "Lodz"), any other as "?"
    // (codepage::ansiForm), and its file holds what the table holds; a
    // database holds every text as given. The writes of a field store this
    // form, and the look-ups of a key find a record by it: what a text
    // table is given is never held in a form it does not show. Whoever
    // writes a text the user gave names the ones that change (the master
    // data's TextNotKeptInTable).
    QString HeldText(const QString& text) const;

    QString GetField(int column);
    void SetField(int column, const QString& text);
    QString GetFieldByIndex(int position) const;
    void SetFieldByIndex(int position, const QString& text);
    int FieldCount() const;
    QString FieldName(int position) const;
    // The German caption of a field, the same on every back end: the text
    // table's column name; a database field takes that of the text table's
    // column it holds ("Laenge1" of the boards: "Länge"), else its own name;
    // umlauts spelt out are shown ("Staerke": "Stärke", "UebermassL").
    QString FieldCaption(int position) const;
    // The fields (positions) in the order the text table has its columns, so
    // that every back end shows a record's values in the same order: on a
    // database the fields the text table's columns hold, in that order, then
    // the fields it has no column for, in the database's order. A text table
    // gives its own order.
    QList<int> FieldsInTableOrder() const;
    // What a field holds, after the table's database layout (the text tables
    // carry no types; their columns are those of the database fields they
    // map to): a text, a whole number, a number, a length in millimetres
    // (thickness, kerf, trims, oversizes, sizes) or a "J"/"N" flag. A field
    // the layout does not know counts as text.
    enum class FieldKind { Text, Whole, Number, Length, Flag };
    FieldKind KindOfField(int position) const;
    int FieldIndexByName(const QString& name) const;
    QString GetFieldByName(const QString& name) const;
    void SetFieldByName(const QString& name, const QString& text);
    void GetFieldNames(QStringList& list) const;
    bool HasField(const QString& name) const;

    void Append();
    void Delete();
    void Edit();
    void Post();
    // Post; a failure shows "Datenbank-Fehler:" with its message and cancels
    // the pending change of the row.
    void TryPost();

    void GetKeyList(QStringList& list);
    void GetGroupList(QStringList& list, const QString& group);

    // Reading and writing the text table (text-table back end).
    bool LoadFromDat(const QString& fileName);
    bool SaveToDat(const QString& fileName);
    // Why the last save of the text table failed ("Fehler beim Speichern von
    // <path>: <reason>"); empty after a save that worked.
    QString LastSaveError() const { return lastSaveError_; }
    // The same without its heading: "<path>: <reason>".
    QString LastSaveReason() const { return lastSaveReason_; }
    // The path of the text table on disk: found in the data folder without
    // regard to case, else the name as it stands.
    QString DatPath() const;

    // Database back end (DataModule.cpp).
    // The database field position of a text-table column; 0 or less: none.
    int MapColumn(int column, bool showMessage) const;
    void BindTable();
    // How a conversion takes the texts of a text table into fields. observe
    // sees every value of the file, with its text-table column and the
    // field's 1-based position, before the first is taken (so that the
    // file's own way of writing numbers can decide how one is read);
    // convert takes one: the text to write, or "" and in *problem why the
    // field takes nothing from it, worded to follow the value ("ist keine
    // Zahl"); where names its line as the problems do ("Rest.DAT, Zeile 3").
    struct ConvertValue {
        std::function<void(int column, int position, const QString& text)> observe;
        std::function<QString(int column, int position, const QString& text, const QString& where, QString* problem)>
            convert;
    };
    // Takes the text table "<Table>.DAT" over into the database table: a
    // record per line, a key the database holds already updated, so a
    // second conversion changes what the first took over and adds nothing
    // twice. What cannot be taken over is named with its line in *problems
    // (a missing file, a line that is no record, a line without a key, a
    // key twice: the first line is taken; a value its field cannot take,
    // by convert, else by the field's kind: the field stays empty); true
    // when every line came over. A remnant without an ID (empty or 0) gets
    // the lowest ID neither the database nor a line of the file holds; one
    // the database holds already without an ID of the file, of the same
    // material and size, takes the line instead (each such remnant once);
    // either is named in *notes.
    bool ImportDat(QStringList* problems = nullptr, QStringList* notes = nullptr, const ConvertValue& convert = {});
    // Writes the list of the table's fields to "<Table>.TXT" in the temporary
    // folder and opens it; returns the file written ("" in text mode).
    QString ShowFieldList();

    // The in-memory table (text mode) or the dataset (database mode).
    TMemoryDataBase* Memory() const { return memory_.get(); }
    SqlTable* Table() const { return table_; }

    // Column names of the text table of a table name (empty for unknown
    // names such as the second cursors).
    static QStringList DatColumnNames(const QString& tableName);
    // The field names of the database table of a table name, in the order
    // of their positions (empty for unknown names).
    static QStringList DatabaseFieldNames(const QString& tableName);

private:
    void DefineDatColumns();
    int groupColumn() const;
    bool isRemnantTable() const { return name_ == QLatin1String("Rest"); }

    QString name_;
    QString fileName_;
    std::unique_ptr<TMemoryDataBase> memory_;
    SqlTable* table_ = nullptr;
    bool modified_ = false;
    // The file the table was read from (saved back to the same file).
    QString loadedPath_;
    QString lastSaveError_;
    QString lastSaveReason_;
    bool tellSaveFailure_ = true;
};

// A flag of a master table as its text may write it: "J" (or "Y"), "N" or
// nothing, letter case and blanks aside.
bool IsFlagText(const QString& text);

// The length a key of a master table is cut to.
inline constexpr int MasterKeyLength = 50;

// The characters of a key (its first 50) that a text table cannot hold, not
// even in a close Latin form: it would store each as "?", and the stored key
// would stand for every name of that form ("ΠΛΑΚΑ 19" and "ΔΟΚΟΣ 19" both as
// "????? 19"). Empty for a database and for a key the table holds. Such a key
// is never stored (every writer of a key refuses it with KeyNotHeldMessage)
// and never found (LocateKey).
QStringList KeyLettersNotHeld(const TDatenBank* table, const QString& key);
// The refusal of such a key, naming the key, its field, the table and the
// characters; empty when the table holds the key.
QString KeyNotHeldMessage(const TDatenBank* table, const QString& key);

// Makes the row whose key equals the key (first 50 characters) current.
// Text tables: the key in the form the table holds it (HeldText) in the key
// column, compared as numbers for "Rest" and as upper-cased texts otherwise. Database: trailing blanks and control
// characters removed, the first field searched ignoring case. A key a text
// table cannot hold (KeyLettersNotHeld) finds nothing there.
bool LocateKey(const QString& key, TDatenBank* table);

// A key names one record: whether a record of the table other than the
// current one holds the key, found as LocateKey finds it (the first 50
// characters, texts without regard to case, the remnants' ID as a number),
// blanks around the key and control characters not counted. A record being
// added to a database is not yet one of its records; with currentToo the
// current record counts as well (the key is for a record not added yet).
// The cursor stays. Every writer of a key asks it first (the master-data
// editor, the board dialog, the imports).
bool KeyHeldByAnotherRecord(const TDatenBank* table, const QString& key, bool currentToo = false);
// The message for a key the table holds already, naming the key field, the
// key and the table; a key a text table holds in another form is named in
// both forms.
QString KeyHeldMessage(const TDatenBank* table, const QString& key);

// Remnant identifiers (on the global "Rest").
QString FormatRemnantId(const QString& id);
QString NextFreeRemnantId();
QString NewRemnantId();
bool FindOrAddRemnant(const QString& id, const QString& material, double length, double width);
void FillRemnantFromBoard();

// The thirteen master-table objects, created by CreateTables (DataModule.h).
extern TDatenBank* Artikel;
extern TDatenBank* ArtikelLookup;
extern TDatenBank* Kunden;
extern TDatenBank* Platten;
extern TDatenBank* PlattenLookup;
extern TDatenBank* Stangen;
extern TDatenBank* StangenLookup;
extern TDatenBank* Kanten;
extern TDatenBank* KantenLookup;
extern TDatenBank* Service;
extern TDatenBank* ServiceLookup;
extern TDatenBank* Rest;
extern TDatenBank* RestLookup;

// The master-table object of a name ("Platten", "RestLookup", ...; also the
// database names "Adressen" and "Laengenwerkstoff"); nullptr when none.
TDatenBank* MasterTableByName(const QString& name);

// The folder of the text tables: the home folder when set, else the current
// folder.
QString MasterDataFolder();
