#pragma once
// The reader of the binary workbook format (.xls: BIFF8, and the earlier
// BIFF5/7 versions of the format). The compound file around the workbook stream is opened
// through libgsf; the records of the stream are read here.
//
// Every cell of every worksheet is read as the file stores it: texts (shared
// or in the cell), numbers, yes/no values, error values, and the stored result
// of each formula (a number, a text, a yes/no or an error value). Numbers in a
// date or time format become QDate / QDateTime / QTime, as in the XML reader.
// Error values read as their texts ("#DIV/0!", "#N/A", ...).
//
// The reader trusts nothing in the file: every length and offset is checked
// against the data it has, nothing is allocated by a count the file gives, and
// each record is read once, so a damaged or hostile file ends in Damaged,
// never in a crash or a loop. Callers turn the outcome into their message.

#include <QByteArray>

namespace platform {

class Workbook;

namespace workbook {
struct Reading;
}

namespace biff {

enum class Outcome {
    Read,       // the workbook holds every sheet of the file
    Damaged,    // no workbook, or one whose records do not hold together
    Password,   // the workbook is encrypted
    Stopped,    // a bound of the reading was passed, or the user stopped it (the reading tells which)
};

// Reads a whole .xls file held in memory into the (empty) workbook. On any
// outcome but Read the workbook is left empty. With a reading, what is held
// is counted against its bounds (shared texts, cells, memory) and the
// progress is told by the bytes of the workbook stream's records, at most
// 64 KB apart.
Outcome readCompoundFile(const QByteArray& file, Workbook* book, workbook::Reading* reading = nullptr);

// The workbook stream of an .xls file held in memory: Read with the stream,
// or why there is none.
Outcome extractWorkbookStream(const QByteArray& file, QByteArray* stream);

// Reads the workbook stream itself (the records), as readCompoundFile does
// once it has found the stream.
Outcome readWorkbookStream(const QByteArray& stream, Workbook* book, workbook::Reading* reading = nullptr);

} // namespace biff
} // namespace platform
