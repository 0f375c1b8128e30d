#pragma once
// scm group saw programs: one program per plan, written as sections of keys (board, cut
// lines, parts, which cut line yields which part) and a list file naming the
// programs in cutting order.

#include "export/PtxExport.h"

namespace ptx {

struct ScmListEntry {
    int plan = -1;
    int recut = -1;          // a recut program of the plan: its index, else -1
    QString fileName;        // name.001, name.002, ... without folder
    QString materialName;
    int material = -1;
    int count = 1;
    QChar flag;              // '1', '0' when the material is that of the entry before
};

// The programs to write: every plan with a board whose cut list is not
// empty, each followed by its recut programs, numbered without gaps.
QList<ScmListEntry> ScmListEntries(const PtxCollection& c, const QString& name);
// The program of entry `entry`: a plan's, or a recut program, whose
// description names the programs and lines its pieces come from; a line
// that cuts off pieces for a recut program names it in [Riferimenti].
// A text cell of [Dati] changed to keep its line's fields (ScmDataCell) is
// added to `notes` once: "Zeile 3, Kante vorne: "FURNIER 0,6 BUCHE" steht
// als "FURNIER 0.6 BUCHE"" ("Serienteil" for a series piece).
QStringList ScmProgramLines(const PtxCollection& c, const QList<ScmListEntry>& entries, int entry, const PtxInput& in,
                            QStringList* notes = nullptr);
// A text cell of a [Dati] line as written: the saw splits the line at every
// comma and knows no quoting, so a cell holds none. A comma between two
// digits becomes a decimal point ("W2049,9" is "W2049.9"), any other comma
// a blank between the words; a double quote becomes two single ones, a line
// break a blank. Every other character stays.
QString ScmDataCell(const QString& text);
QStringList ScmListLines(const QList<ScmListEntry>& entries, const QString& listFileName);

} // namespace ptx
