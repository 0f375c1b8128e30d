#pragma once
// Bringing together a master table file that another program changed while
// this one held the table. Three versions of the table, each as the lines of
// the file: as this program read it (base), as it holds it now (mine) and as
// the file is now (theirs). Records are matched by their key.

#include <QList>
#include <QString>
#include <QStringList>

namespace tablemerge {

struct Columns {
    int key = 1;             // 1-based key column
    bool numericKey = false; // remnant IDs: "0012" and "12" are one key
    QList<int> counts;       // 1-based stock columns, merged as differences
};

struct Result {
    QStringList lines;      // the table both programs' changes give
    QStringList conflicts;  // keys both sides changed differently: the file's record was kept
    QStringList shortages;  // keys whose stock this program took was no longer all there
};

// A record only one side changed takes that side's version; a record both
// changed is merged field by field, stock columns as differences (the file's
// count plus this program's change), other fields when only one side changed
// them; anything else is a conflict and the file's version stays. A stock
// never falls below 0 through this program's change: it stops at 0 and the
// key is listed in shortages.
Result merge(const QStringList& base, const QStringList& mine, const QStringList& theirs, const Columns& columns);

// The records that differ between two versions of a table: each as it was
// (before; absent for a new record) and as it is (after; absent for a
// removed one). Given as base and mine to merge, they carry the change into
// any later version of the file.
struct Change {
    QStringList before;
    QStringList after;
};
Change changedRecords(const QStringList& before, const QStringList& after, const Columns& columns);
// The keys of the records a change touches, as shown.
QStringList keysOf(const Change& change, const Columns& columns);


// The key and stock columns of a master table (text-table columns).
Columns columnsOf(const QString& tableName);

// Bringing a change (records as this program read them and as it wrote
// them) into a version of the table another program saved, which may have
// been read from a file that already held the change: each record of the
// change is decided by the columns it touched - its stock columns where it
// touched any, else every column it touched. The file holds them as written:
// the record is done already, whatever else the other program changed in
// it. As read: the change is brought in, the other program's changes of
// columns the change left alone are kept. Neither: the record is not
// guessed at; it stays as the file has it and is named.
struct Unsure {
    QString key;       // as shown
    bool gone = false; // the record is not in the file at all
    // The columns that decided it.
    struct Value {
        int column = 0; // 1-based
        QString read;   // as the change read it ("" for a record it added)
        QString written;
        QString found;  // as the file holds it
    };
    QList<Value> values;
};
struct Applied {
    QStringList lines;      // the file's version with the change where it was missing
    QStringList applied;    // keys the change was brought into
    QStringList already;    // keys that held the change already
    QList<Unsure> unsure;   // keys left as the file has them
    // The records of `applied` and `already` that the file holds as read or
    // as written, with the values that decided them: what the file shows of
    // each, for whoever has to judge the file as a whole.
    QList<Unsure> judged;
};
// Which columns decide a record. Stock: a booking - its stock columns where
// it touched any (they are the booking; all of them as written, or all as
// read), else every column it touched. EachField: a person's change of the
// master data (typed, imported) - every column it touched decides on its
// own: as written, it is there already; as read, it gets the change; a
// single one holding neither names the record. Nothing of what was typed is
// taken for done because another field is.
enum class Deciding { Stock, EachField };
Applied applyChange(const Change& change, const QStringList& current, const Columns& columns,
                    Deciding deciding = Deciding::Stock);
// The change that takes `change` back.
Change reversed(const Change& change);
// "Platten.DAT, Datensatz EICHE-FU-19, Bestand: gelesen 300, gebucht 294,
// vorgefunden 290"; `written` names what the change made of a value
// ("gebucht", "geändert").
QString describe(const QString& tableName, const Unsure& unsure, const QString& written = QStringLiteral("gebucht"));

// How two versions of a table that came from one (`base`) differ - two
// saves another program made over different files, say - each record told
// by what it holds against `base`: "Datensatz SPAN nur in B geändert
// (Bestand: in A 300, in B 305)", "in beiden verschieden geändert", "nur in
// A vorhanden". `oneName` and `twoName` name the versions. Empty when both
// hold the same records.
QStringList differences(const QString& tableName, const QStringList& base, const QStringList& one,
                        const QString& oneName, const QStringList& two, const QString& twoName);

} // namespace tablemerge
