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
// The part of a change not yet in a version of the table: the records
// whose line there differs from the change's after.
Change pendingRecords(const Change& change, const QStringList& current, const Columns& columns);

// The key and stock columns of a master table (text-table columns).
Columns columnsOf(const QString& tableName);

} // namespace tablemerge
