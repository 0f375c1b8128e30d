#pragma once
// What reading one workbook may cost and has cost so far, shared by the
// two readers of workbooks (Spreadsheet.cpp for .xlsx, BiffReader.cpp for
// .xls): the bounds, what was held, the progress told by bytes, why reading
// stopped early, and the message that names the bound.

#include "platform/Spreadsheet.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace platform::workbook {

// What reading one workbook has cost so far, against its bounds; why it
// stopped early; and how far it is.
struct Reading {
    enum class Stop { None, Strings, Depth, Cells, Memory, Text, Part, File, Cancelled };

    WorkbookBounds bounds;
    std::function<bool(qint64, qint64)> progress;
    qint64 total = 0;        // bytes of what is told in progress (unpacked parts, the workbook stream)
    qint64 doneBefore = 0;   // of those, in the parts already read
    qint64 strings = 0, cells = 0, memory = 0;
    Stop stop = Stop::None;
    QString part;            // Stop::Part: the part that is too large
    QStringList notes;
    int moreNotes = 0;

    // A shared text held: its cost. False once past a bound.
    bool sharedString(const QString& text);
    // A cell held, with the text of its own it holds (not a shared one).
    bool cell(qint64 ownTextSize);
    // A text being read that would take more than memory allows.
    bool textFits(qint64 size);
    // A text (or a run of blanks) the reader holds unfinished while it is
    // read, of `size` characters as the file writes them, the runs of the
    // same text before it included: counted as it grows, so that none
    // passes a bound before it is whole.
    bool pending(qint64 size);
    void note(const QString& line);
    // Tells the progress (bytes of the part being read); false once the
    // user stopped it.
    bool tell(qint64 doneInPart);
};

// Why a workbook was not read, when a bound stopped it or the user did.
QString boundText(const QString& path, const Reading& reading);
// The file's name as the messages show it.
QString shownPath(const QString& path);
// "Die Datei ... ist beschädigt oder keine Excel-Arbeitsmappe."
QString damagedText(const QString& path);

} // namespace platform::workbook
