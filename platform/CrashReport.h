#pragma once
// Crash reports: when the program dies of a fatal signal or an uncaught
// exception, a report file with the time, the program, its command line, the
// reason and a backtrace is written, and the user is told where it is. In a
// batch run (or without a display) nothing waits for a person: the report is
// written and the program ends.

#include <QString>
#include <exception>

namespace platform {

// Installs the handlers for fatal signals and std::terminate. Batch: never
// show anything, only write the report.
void InstallCrashHandler(bool batch);

// The folder reports are written to (default: the system's temp folder).
void SetCrashReportFolder(const QString& folder);
QString CrashReportFolder();

// Writes a report now and returns its path ("" when it could not be written).
// Used by the handlers and by code that catches an unexpected exception.
QString WriteCrashReport(const QString& reason);

// The report text: header lines, the reason and the backtrace lines.
QString CrashReportText(const QString& reason, const QStringList& backtrace);

// The backtrace of the calling thread, one frame per line.
QStringList CurrentBacktrace();

// What a failure says, in German, for the log, the error lines and the
// window: the standard library's own failures are told in words (no memory
// left: "Der Arbeitsspeicher reicht für diesen Schritt nicht aus"; a fault
// of the program: "Interner Programmfehler (...)" with the library's text);
// every other failure (the program's own, which speak German) by its text.
QString ExceptionText(const std::exception& failure);

} // namespace platform
