#pragma once
// The batch runner: an unattended run of the program ("/BATCH=script").
//
// A script has one command per line, "NAME=argument" or "NAME". The runner
// takes the lock file "PDF.LOCK" of the home folder (a second run on the same
// data folder waits until the first has released it), writes every step to
// the batch log ("QUORIX.LOG" unless the first line names another), stops at
// the first failing line and leaves the collected errors in a ".ERR" file
// next to the order. Nothing in a run waits for a person except for another
// run's lock: questions are answered by their defaults and notices go to the
// log.

#include "foundation/BookingJournal.h"
#include "workspace/BatchState.h"

#include <QString>
#include <QStringList>
#include <functional>

// The parts of the program a run drives. Defaults: the program's own.
struct BatchRunHooks {
    // Loads the default optimisation profile and runs the optimisation.
    std::function<void()> Optimise;
    // Books (unbook false) or unbooks the optimised order's stock.
    std::function<bool(bool unbook, bool quiet)> BookStock;
    // The end of the main window: the close query's saving without questions.
    std::function<void()> CloseMainWindow;
    // The progress text in the hint window.
    std::function<void(const QString& text)> ShowProgress;
    // Hides it (an import by definition shows its own progress).
    std::function<void()> HideProgress;
    // The order tab of the main window (after a successful optimisation).
    std::function<void()> ShowOrderTab;
};
BatchRunHooks& BatchHooks();
void ResetBatchHooks();

// What the start-up of a batch run finished before it read the tables (a
// booking or a set of files cut off): written into the run's log.
QStringList& BatchStartNotes();
// What the start-up could not finish (each naming the file and the reason):
// the run does not go on, and says why.
QStringList& BatchStartErrors();
// Bookings of other orders held for the user that the run's lines met (a
// booking of its own order went through beside them): each is named once,
// as a note of the run that fails it, never as the fault of the line that met
// it.
QList<booking::Finished>& BatchHeldBookings();

// Runs the script; true when every line succeeded. Afterwards the program
// is to end (the caller returns BatchExitCode()).
bool RunBatchScript(const QString& scriptFile);
// 0 after a successful run, 1 after a failing line, 2 when the script could
// not be read.
int BatchExitCode();

// BatchOrderNumber := Value; "COPY(text,start,count" takes count characters
// of text from position start (counted from 1).
void SetBatchOrderNumber(const QString& value);
// Copies the source (the text before the first blank, or a name in double
// quotes) onto the target (the rest), overwriting it. False when it failed;
// `copiedTo` gets the target written.
bool CopyFileCommand(const QString& argument, QString* copiedTo = nullptr);
// The source and the target as that line names them; `refusal` says why the
// argument names no copy.
struct CopyFileArgument {
    QString source;
    QString target;
    QString refusal;
};
CopyFileArgument ParseCopyFileArgument(const QString& argument);
// The self-closing "Warten..." notice for the argument's seconds (0 or less:
// 99999); OK ends it early.
void WaitSeconds(const QString& argument);
// "nnn rrr Kind Name": the board table's line count, the order grid's row
// count (with the heading row), the kind of rows and the name without
// folder and extension.
QString BatchLogSubject(const QString& name);
// Where a run's errors are written: the order file's name with the
// extension ".ERR"; for a run without an order file (one that failed before
// its first line) the script's own name with ".ERR", beside the script.
QString BatchErrorFilePath(const QString& orderFile, const QString& scriptFile);
// Writes Text into that file, for every user of the folder; when the
// order's folder cannot take it, beside the script (naming where it
// belonged). False, said on the error channel, when neither could be
// written; writtenTo gets the file written.
bool WriteBatchErrorFile(const QString& orderFile, const QString& text, const QString& scriptFile = {},
                         QString* writtenTo = nullptr);
// Why the files a booking and the lines after it must write cannot be
// written now, one German reason a file: the order file `orderFile` the
// booking saves, and what the lines `linesAfter` (the first of them line
// `firstLineNumber` of the script) write for this order - its save, its
// lists, its saw files, its documents and plan files, the copies it
// makes - up to a line that turns to another order.
// Empty when each can be written.
QStringList BatchOutputHindrances(const QString& orderFile, const QStringList& linesAfter, int firstLineNumber);
// The files the lines `lines` write for the order now open, as the same
// walk finds them (existing or not; the plans of single boards, numbered
// anew each run, left out).
QStringList BatchOutputTargets(const QStringList& lines);
// Why the running script may not lead a write to `path` (a file, or with
// `folder` into a folder): one of the users who could have written the
// script could not do that himself. Empty where every one of them could,
// and for a script only the running user could have written.
QString BatchScriptWriteRefusal(const QString& path, bool folder);
// Whether the command writes an export's file at the name it is given
// ("EXPORT CSV", "EXPORT TEILELISTE", "EXPORT PLATTENLISTE", "EXPORT
// ALTENDORF", "EXPORT HOLZMA"): its name is judged by the export's name rule
// (ExportNameRefusal) before anything is booked.
bool BatchExportNamesFile(const QString& command);
// A script line's command (upper case) and argument, blanks around the
// command word and around "=" left out.
struct BatchScriptLine {
    QString command;
    QString argument;
};
BatchScriptLine ParseScriptLine(const QString& line);
// An empty line or a comment ("REM ...", "; ...", "// ...", "# ...",
// ":: ..."): it does nothing and counts as done.
bool IsScriptComment(const QString& line);
// The placeholders "<AUFTRAGSNUMMER>", "<DATEINAME>" and "<CSV_DATEINAME>"
// replaced, without regard to case.
QString ReplaceBatchPlaceholders(const QString& argument);
// The lines of a script file's content: Windows-1252, UTF-8, or UTF-16
// with its byte order mark. A content that holds NUL bytes otherwise is no
// text a script is written in: no lines, and `refusal` says why.
QStringList ScriptLines(const QByteArray& bytes, QString* refusal = nullptr);
