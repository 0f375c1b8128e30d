#pragma once
// Starting other programs: always with an argument list, never through a shell.
//
// Parameter texts that callers build themselves (with their own quotes, as
// command lines were written on Windows) are split into arguments by one rule,
// splitParameters():
//   - blanks and tabs outside quotes separate arguments; runs of them count once;
//   - a double quote opens or closes a quoted stretch; inside it blanks and tabs
//     belong to the argument; the quote characters themselves are dropped;
//   - inside a quoted stretch two double quotes in a row give one double quote;
//   - a quoted stretch may stand inside an argument: /TO="Max Muster" gives the
//     one argument /TO=Max Muster; "" alone gives an empty argument;
//   - an unclosed quote runs to the end of the text.
// No other character is special: no variables, no wildcards, no redirection.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

namespace platform {

QStringList splitParameters(const QString& text);

// The executable for a program name: a name with a "/" is taken relative to
// folder (or as it stands when absolute); a bare name is looked for in folder,
// then on PATH. "" when nothing executable is found.
QString findProgram(const QString& name, const QString& folder = {});

// Every start of another program (startProgram, startAndWait, the document
// opener of openDocument, runAndCapture of the print system) passes the name
// gate's rule for a program itself first (namegate::refusal, Use::Program):
// no one but the running user, root and - for a running user other than
// root - the data folder's owner could have written it or put another file
// at its name or at a folder on its way. The German words of a refusal,
// empty where it may start. A name some file gave is judged by that file
// as well before it gets here (StartProgram).
QString programRefusal(const QString& exe);

// Starts a program and returns at once. False (and a German reason in error)
// when it cannot be started.
bool startProgram(const QString& program, const QStringList& arguments, const QString& folder = {},
                  QString* error = nullptr, qint64* pid = nullptr);

struct WaitResult {
    bool started = false;
    int exitCode = -1;   // the program's exit code once it ended normally
    bool crashed = false;
    QString error;       // why it could not be started
};

// Starts a program and waits for its end, calling poll (for example to keep
// the windows responsive) between waits of pollMs milliseconds.
WaitResult startAndWait(const QString& program, const QStringList& arguments, const QString& folder = {},
                        int pollMs = 50, const std::function<void()>& poll = {});

// Opens a document with the desktop's default program (xdg-open, else the
// desktop services of Qt). False with a reason when nothing could be started;
// the reason does not name the document. The opener is watched: when it
// fails or ends with an error (no viewer for the file type), the user is
// told later with "OPEN ERROR: ", the reason and the file; the documents
// whose openers fail together are told in one message (OpenFailuresText).
bool openDocument(const QString& path, QString* error = nullptr);
// The reason an opener gives by its end (German; its exit codes as xdg-open
// uses them).
QString openerFailure(const QString& program, int exitCode, bool crashed);
// The message for documents whose openers failed, each a reason and a file:
// "OPEN ERROR: " and the reason, then each of its files on a line of its
// own; one paragraph per reason.
QString OpenFailuresText(const QList<std::pair<QString, QString>>& failures);
// The program used to open documents; tests and unusual desktops may set another.
void setDocumentOpener(const QString& program);
QString documentOpener();

} // namespace platform
