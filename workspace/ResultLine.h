#pragma once
// Result lines of an optimisation: the one writer and the one reader.
//
// The result of a run is a list of text lines (`OptimisationResult`). Every
// line is "|"-separated, its first field the kind: P plan, T placed block,
// S series region, R offcut kept as remnant, F flaw, Z closing line. A plan is
// a P line and the lines after it up to the next P or Z line.
//
// Lengths are kept in integer tenths of a millimetre and written as
// millimetres in general format (no thousands separator, no trailing zeros,
// the program's decimal separator). A width of exactly one tenth marks a bar
// and is written as "0".
//
// Both engines write through these builders; they differ only where the
// `Engine` argument says. Every later reader (drawing, booking, exports,
// documents) takes a `ParsedResult` instead of splitting lines itself.

#include <QList>
#include "foundation/LibOrder.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace resultline {

enum class Engine { Classic, New };

// ---- numbers ---------------------------------------------------------------

// Tenths of a millimetre as the millimetre text of a result line
// (24450 -> "2445", 4125 -> "412,5" under a comma separator).
QString formatTenths(qint64 tenths);
// The same, but a width of 1 tenth (a bar) is written as "0".
QString formatWidthTenths(qint64 tenths);
// A duration in days in general format (15 significant digits).
QString formatDays(double days);
// Reads a millimetre field into tenths, rounded half away from zero. Accepts
// "," and "." alike as the decimal mark (result lines never carry thousands
// separators, and a file may come from an installation with the other
// separator). Blanks are trimmed; anything else that is not a number gives
// `fallback`.
qint64 parseTenths(const QString& field, qint64 fallback = 0);
// A plain integer field (counts, rows); `fallback` when not an integer.
int parseCount(const QString& field, int fallback = 0);

// The routine library's reader of "|" fields.
using ::TakeBarField;

// ---- lines -----------------------------------------------------------------

// The header of a plan (P line).
struct PlanHeader {
    QString material;            // field 2, as optimised (upper case)
    int thickness = 0;           // field 3, whole mm; 0 for bars and above 255
    qint64 length = 0;           // field 4, tenths
    qint64 width = 0;            // field 5, tenths; 1 (written "0") for a bar
    qint64 kerf = 0;             // field 6, tenths
    qint64 trims[4] = {0, 0, 0, 0}; // field 7: left, right, top, bottom
    bool turnable = false;       // field 8
    int count = 1;               // field 9
    bool remnant = false;        // field 10
    QString remnantId;           // field 11 (only with remnant)
    bool hasStockText = false;   // field 12 present (flaw mode)
    QString stockText;           // field 12
    int precisionPosition = 0;   // last field: digit(s)...
    QChar precisionSource = QLatin1Char('S'); // ...followed by the source letter

    bool isBar() const { return width <= 1; }
    qint64 trimLeft() const { return trims[0]; }
    qint64 trimRight() const { return trims[1]; }
    qint64 trimTop() const { return trims[2]; }
    qint64 trimBottom() const { return trims[3]; }
};

// The common body of T, S, R and F lines (fields 2 to 18).
struct BlockRecord {
    QChar kind;                  // 'T', 'S', 'R' or 'F'
    QString field2;              // T: empty or the flaw name (truck mode); R: "Rest"; F: flaw name
    QString field3;              // row, "0", remnant id or "<flaw>-FIX"
    QString field4;              // T: part kind "P", "1", "2"; S: "S"
    QString field5;              // classic "0", new engine "" (S: "1")
    QString field6;
    QString field7;              // identifier, "SERIE", ...
    qint64 x = 0, y = 0;         // fields 8, 9 (inside the trims)
    int nx = 1, ny = 1;          // fields 10, 11
    qint64 length = 0;           // field 12
    qint64 width = 0;            // field 13 (1 tenth = bar, written "0")
    bool turned = false;         // field 14
    qint64 stripSize = 0;        // field 15
    bool stripAlongY = false;    // field 16
    QString field17;             // veneer text / group name
    bool hasField18 = false;     // classic T lines only
    QString field18;             // strip text

    // Order row of a T line (field 3); -1 when not a row number.
    int row() const;
    int pieces() const { return nx * ny; }
};

// Builders. x, y, sizes in tenths.
QString planLine(const PlanHeader& h);
QString partLine(Engine e, int row, const QString& kind, const QString& identifier, qint64 x, qint64 y,
                 int nx, int ny, qint64 length, qint64 width, bool turned, qint64 stripSize,
                 bool stripAlongY, const QString& veneerText, const QString& stripText);
QString seriesLine(Engine e, qint64 x, qint64 y, int nx, int ny, qint64 length, qint64 width, bool turned,
                   qint64 stripSize, bool stripAlongY);
QString remnantLine(Engine e, const QString& remnantId, qint64 x, qint64 y, qint64 length, qint64 width);
QString flawLine(const QString& name, qint64 x, qint64 y, qint64 dx, qint64 dy);
// The same flaw in the truck-loading variant: a T line "T|name|name-FIX|...".
QString truckFlawLine(const QString& name, qint64 x, qint64 y, qint64 dx, qint64 dy);
// Closing line; written only when the list holds lines (see appendClosingLine).
QString closingLine(Engine e, double elapsedDays);
void appendClosingLine(QStringList& result, Engine e, double elapsedDays);
// Generic writer of a parsed body (round trip).
QString blockLine(const BlockRecord& r);

// ---- reading ---------------------------------------------------------------

std::optional<PlanHeader> parsePlanLine(const QString& line);
std::optional<BlockRecord> parseBlockLine(const QString& line);

struct PlanView {
    PlanHeader header;
    int lineIndex = -1;          // index of the P line in the list
    QList<BlockRecord> parts;    // T lines (in truck mode also flaw T lines: row() < 0)
    QList<BlockRecord> series;   // S lines
    QList<BlockRecord> offcuts;  // R lines
    QList<BlockRecord> flaws;    // F lines

    // Pieces of one T line over all boards of the plan.
    qint64 piecesOf(const BlockRecord& t) const { return qint64(t.pieces()) * header.count; }
};

struct ParsedResult {
    QList<PlanView> plans;
    bool hasClosingLine = false;
    QString elapsedText;         // field 2 of the Z line as written
    QStringList closingExtra;    // further fields of the Z line ("N", "N" classic)
};

ParsedResult parseResult(const QStringList& lines);

// Board area in square metres over the P lines (count x length x width);
// bars count running metres (count x length).
double boardArea(const QStringList& lines);

} // namespace resultline
