#pragma once
// GIBEN saw files: per board plan a header record and the cut records that
// take the board apart by head, rip, cross and Z cuts; one file per run of
// plans of one material (base.AC, base_1.AC, ...).

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// A whole number (rounded half away from zero) filled with "0" on the left to
// `width` characters; a longer number is written whole.
QString GibenNumber(double value, int width);
// The text with umlauts transliterated, cut and filled with blanks to `width`.
QString GibenText(const QString& text, int width);

// A recut plan of a file: a board of a recut piece's size and the cuts that
// free its parts. The file has no field to say where its pieces come from,
// so the export tells it beside the file (GibenRecutList).
struct GibenRecutPlan {
    int plan = 0;        // its plan number in the file
    qint64 count = 0;    // pieces over all boards
    double length = 0, width = 0; // mm
    QList<std::pair<int, int>> from; // where its pieces come off: plan number and cut record (1, 2, ... after the header)
};

struct GibenFile {
    QString suffix;      // "" for the first file, then "_1", "_2", ...
    QStringList lines;   // records without line ends
    QList<GibenRecutPlan> recutPlans;
};

// The recut plans of the files, a line each, to be printed beside them:
// "<file> Plan 3 (492 x 292 mm, 3 mal): Nachschnitt aus Plan 1 Satz 8, 12".
// fileName: the name of the first file (the others take their suffix).
QStringList GibenRecutList(const QList<GibenFile>& files, const QString& fileName);

// What keeps a result from being written as GIBEN files.
struct GibenRefusal {
    QStringList unfreed;    // plans no straight cuts free: "Schnittplan n (material)", n over every plan
    QList<int> wideRows;    // order rows above 99: the record's row field has two places
    QStringList wideNumbers; // plans with a count or size wider than its field
    QStringList tooManyRecuts; // plans whose board needs more than 98 recut plans: the plan number has two places
    bool any() const
    {
        return !unfreed.isEmpty() || !wideRows.isEmpty() || !wideNumbers.isEmpty() || !tooManyRecuts.isEmpty();
    }
    // The German notice: what is not written and why.
    QString notice() const;
};

// The files of a result. trimLeft / trimTop: Anschnitt_links / Anschnitt_oben:
// the saw takes the left and right (top and bottom) trims of the plan itself,
// so the cuts are measured inside them; otherwise the cuts take them off.
//
// The cuts come from the plan's cut tree: head, rip, cross and Z records.
// Series pieces (S lines) are placed pieces as parts are: the cuts go around
// them and free each, by a record with the row 0 (they have no order row).
// A plan whose tree needs more levels is cut as deep as the saw goes; each Z
// piece that still holds parts is written as a piece without a row (a
// recut piece) and, after the plan, comes a recut plan: a header for a board
// of that piece's size, counted once for every such piece of the plan's
// boards, whose cuts free the piece's parts (and again recut plans, when
// deeper still). Pieces cut alike share one recut plan wherever on the board
// they come off; recut plans follow in the order their pieces come off, each
// after the plans it takes pieces from. Plans are numbered 1, 2, ... in each
// file; when a plan and its recut plans would go past 99, they start the
// next file, and a board that needs more than 98 recut plans is refused.
// A plan no straight cuts free gets its header only. Rows above 99 are
// written whole here, which shifts the record: `refusal` names them (and
// anything else that does not fit), and ExportGiben writes nothing then.
QList<GibenFile> GibenFiles(const QStringList& result, bool trimLeft, bool trimTop, GibenRefusal* refusal = nullptr);

// Writes the files of the current order beside fileName (its extension kept
// for every file). False when nothing could be written (reported), also when
// the result cannot be written soundly (see GibenRefusal): then no file is
// written.
bool ExportGiben(const QString& fileName);
