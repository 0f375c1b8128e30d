#pragma once
// The board list with feedback numbers: one line per physical board to be cut,
// numbered on from the PDF documents' running number, with its parts and the
// remnant it leaves, so the workshop can report a board back by its number.

#include "workspace/ResultLine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct BoardFeedbackSettings {
    bool trimLeft = false;      // Anschnitt_links
    bool trimTop = false;       // Anschnitt_oben
    QString wasteHeading;       // [Optimierung] Verschnitt; empty: no waste column
    QString wasteLarge, wasteSmall; // VerschnittKurzbezeichnung1 / 0
    double wasteMinimum = 0;    // VerschnittMindestGröße, m²

    static BoardFeedbackSettings fromSettings();
};

// The numbers of a run's boards: one for every board of every board plan,
// in the order of the plans, from `first` on, then one for every bar of
// every bar plan. The board list gives each of its lines its board's
// number, and the per-board plan files of the same run are named by the
// numbers of their boards (a plan without a file, of a material left out of
// the print, leaves its numbers unused). Entry i: the number of plan i's
// first board; the last entry: the next number free.
QList<int> BoardNumbersOf(const resultline::ParsedResult& parsed, int first);

// The number after the highest that plan files ("<order>-<n>_Schnittplan.PDF")
// in the folder carry; 0 when there are none.
int HighestPlanFileNumberAfter(const QString& folder);

// The first board number of a run, for the board list and the per-board plan
// files alike: the number PDF.LFD holds, or, in a folder without PDF.LFD
// (which is then made), the number after the highest plan file there, so no
// board of an earlier order has it. PDF.LFD stays held: the caller writes
// the next number (WritePdfRunningNumber) or releases it unchanged
// (ReleasePdfRunningNumber). -1 and the reason when the counter cannot be made or
// read, or holds no number; then nothing is held.
int HoldFirstBoardNumber(const QString& folderWhenUnset, QString* reason);
// The same with PDF.LFD in `folder` itself (see HoldPdfRunningNumberIn).
int HoldFirstBoardNumberIn(const QString& folder, QString* reason);

// The name of the plan file of board `number`: "<order>-<number>_Schnittplan.PDF".
QString BoardPlanDocumentName(const QString& orderName, int number);

// The per-board plan files of a result were numbered from `first` in this
// program run: a board list of that result written afterwards names them.
void NoteBoardNumbersTaken(const QStringList& result, int first);
std::optional<int> BoardNumbersTakenFor(const QStringList& result);

// The lines of the list for the result lines, boards numbered from `first`
// (BoardNumbersOf) and listed in the order of their numbers; remarks(row)
// gives column 3 of an order row.
QStringList BoardFeedbackLines(const QStringList& result, int first, const BoardFeedbackSettings& s,
                               const std::function<QString(int row)>& remark);
// The same with the result already parsed (parsed is parseResult(result)).
QStringList BoardFeedbackLines(const QStringList& result, const resultline::ParsedResult& parsed, int first,
                               const BoardFeedbackSettings& s, const std::function<QString(int row)>& remark);
