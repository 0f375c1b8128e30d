#pragma once
// Log files, the test mode and the diagnostic log window.
//
// Log files: one log file is open at a time (batch log, palletising log,
// statistics log, database log). A line is the text, optionally preceded by
// the date and time and by the user name, each followed by two blanks; it ends
// with CR LF, is written in Windows-1252 and flushed at once.
//
// Test mode: decided once at start ("/TESTDB", or the Alt key held and
// confirmed); it adds notices, buttons and trace files, and no result depends
// on it.
//
// Diagnostic log: with "/DEBUG" (and without "/NODEBUG") a window that stays
// on top collects values sent from anywhere; LogDebug1 to LogDebug4 write only
// while a debugger is attached.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <stdexcept>

class QPlainTextEdit;
class QPushButton;

// ------------------------------------------------------------ log files

// A line could not be written to the open log.
class LogWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Closes an open log and creates the file anew (an existing one is emptied).
// Failures leave no log open; LogOpenError says why. A log is made for every
// user of its folder, and only the name itself is opened: a link found there
// (another user's, to a file elsewhere) or anything but a plain file is
// refused, never written through.
void OpenLogFile(const QString& fileName, bool prefixDateTime, bool prefixUser);
// Closes an open log and opens the file for appending, creating it when
// missing; the same rules.
void AppendLogFile(const QString& fileName, bool prefixDateTime, bool prefixUser);
// Why the last OpenLogFile or AppendLogFile left no log open, in German
// ("Unter diesem Namen steht eine Verknüpfung ..."); empty when it opened.
QString LogOpenError();
// Writes one line to the open log: nothing when none is open, or when
// SkipRepeats is set and the text equals the last line written. Throws
// LogWriteError when the line cannot be written.
void WriteLogLine(const QString& text, bool skipRepeats = false);
void CloseLogFile();
// One line with both prefixes to a file, which is opened for it and closed
// again; nothing for an empty file name.
void AppendLogLine(const QString& fileName, const QString& text, bool skipRepeats = false);
bool LogFileIsOpen();
QString LogFileName();
// "dd.MM.yyyy hh:mm:ss": the date-time prefix without its two blanks.
QString LogTimeStamp(const QDateTime& at);

// ------------------------------------------------------------ test mode

// Decides the test mode from the command line and the Alt key and puts it in
// Program().TestMode: Alt held asks "Programm ... Im Test-Modus starten?";
// else "/TESTDB" switches it on; else "/NOTESTDB" leaves it off with the
// notice "TestDB wird NICHT verwendet!". The switches count only as whole
// parameters in exact case.
bool DecideTestMode();
bool TestMode();

// ------------------------------------------------------- diagnostic log

enum DebugLogStates : int { DebugLogUndecided = 0, DebugLogOff = 1, DebugLogOn = 2 };
int DebugLogState();

// The diagnostic log window: caption "Log", always on top, a text field Memo
// below the buttons BitBtn1 (OK, does nothing) and BitBtn2 ("Löschen", clears
// the text). Closing it switches the log off for the rest of the run.
class TLogForm : public QWidget {
public:
    explicit TLogForm(QWidget* parent = nullptr);
    QPlainTextEdit* Memo = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Decides once whether the log is on and creates its window.
void EnsureLogWindow();
TLogForm* LogWindow();
// One line of values, each followed by a tab: "[NULL]" for an empty value, a
// real number rounded to 3 places in general format, "true"/"false". Without
// Force only while a debugger is attached, and only when the log is on.
void LogDebugValues(const QVariantList& values, bool force);
void LogDebug1(const QVariant& v1);
void LogDebug2(const QVariant& v1, const QVariant& v2);
void LogDebug3(const QVariant& v1, const QVariant& v2, const QVariant& v3);
void LogDebug4(const QVariant& v1, const QVariant& v2, const QVariant& v3, const QVariant& v4);
// One value as one line when the log is on (no debugger needed).
void LogDebugVariant(const QVariant& value);
void StartStopwatch();
// "<text> <ms> mSec" when at least MinMs have passed since StartStopwatch.
void LogElapsed(const QString& text, qint64 minMs);
// The lines of the log (the window's text, or the lines kept when no window
// can be shown).
QStringList DebugLogLines();
// The text one value gives in a log line.
QString DebugValueText(const QVariant& value);

// True when a debugger is attached to the process; tests may fix it.
bool RunningUnderDebugger();
void SetDebuggerAttachedOverride(const std::optional<bool>& attached);
// Back to "undecided" with no window (tests).
void ResetDebugLog();
