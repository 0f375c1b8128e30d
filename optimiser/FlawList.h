#pragma once
// The flaw list ("Fehlstellen.DAT") as booking and the plans tab mark it:
// boards marked cut, offcuts of cut flaw boards appended. The list itself is
// loaded and written by the flaw data (optimiser/FlawData.h), which install
// FlawListHooks(); the defaults behave as if there were no flaw list.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

// ---- the flaw list -------------------------------------------------------------

// What booking needs of the flaw data. The flaw data install the real ones;
// the defaults behave as if there were no flaw list.
struct FlawListAccess {
    // Loads the flaw list (once) and holds it; false when it cannot be loaded.
    std::function<bool()> LoadFlawData;
    // The lines of the loaded flaw list; nullptr while none is loaded.
    std::function<QStringList*()> FlawList;
    // Told after a board was marked or an offcut added, so the flaw data can
    // write the list back at once.
    std::function<void()> FlawListChanged;
};
FlawListAccess& FlawListHooks();
void ResetFlawListHooks();

// True when the flaw list holds the board and it is marked (field 8) or cut
// (field 11).
bool FlawBoardMarked(const QString& id);
// Marks a flaw board cut (count >= 1) or not cut. 0 done, 1 the board is not
// in the flaw list, 2 it was cut already. The two refusals are told to the
// user (in a batch: the log).
int MarkFlawBoardCut(const QString& id, int count);
// Tells the user (in a batch: the log) why a board could not be marked cut
// (result 1 or 2 of MarkFlawBoardCut).
void TellFlawBoardRefusal(const QString& id, int result);
// Appends a flaw-list line for an offcut of a cut flaw board; flawRecords are
// "x1;x2;y1;y2|" records. count is not used.
void AddFlawRemnant(const QString& material, const QString& baseId, int count, double length, double width,
                    const QString& flawRecords);

// The same on a given list, without notices (what the calls above do).
int MarkFlawLineCut(QStringList& list, const QString& id, int count, const QString& orderFileName,
                    const QDateTime& now);
QString NextFlawRemnantId(const QStringList& list, const QString& baseId);
// The flaw records of a board (the text after the "¶" of its line, or after
// field 7 when the line has none); "" when the board is not in the list.
QString FlawRecordsOfBoard(const QStringList& list, const QString& id);
// A date and time as days since 30 December 1899 with fraction.
double DateTimeToDays(const QDateTime& at);
