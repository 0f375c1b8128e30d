/*
 * Turns a fatal signal or an uncaught exception into a report file and ends the program.
 * InstallCrashHandler records the batch flag and routes five fatal signals to onSignal and
 * std::terminate to onTerminate. Both build a reason, have WriteCrashReport write CrashReportText
 * with the current backtrace into a new file in CrashReportFolder, tell the user the path on
 * stderr, and then end through the default action. g_inHandler keeps a second failure during this
 * from starting another report. ExceptionText turns standard library exceptions into German
 * wording.
 */
#include "platform/CrashReport.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QSysInfo>

#include <any>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <functional>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <unistd.h>
#include <variant>
#include "platform/AtomicFile.h"
#include "platform/FileHandle.h"

namespace platform {

namespace {
// Empty until SetCrashReportFolder is called; CrashReportFolder then gives the system temp folder.
QString& folder()
{
    static QString f;
    return f;
}
// Only shown in the report's "Batch:" line, as J or N.
bool g_batch = false;
std::atomic<bool> g_inHandler{false};

void tellUser(const QString& path)
{
    // When the report could not be written the path is empty and the message ends without one.
    const QByteArray text = QStringLiteral("RV QUORIX: Programmfehler. Fehlerbericht: %1\n").arg(path).toLocal8Bit();
    // A plain write on descriptor 2 rather than stdio; its result is ignored, as nothing more can
    // be done if it fails.
    const ssize_t n = ::write(STDERR_FILENO, text.constData(), size_t(text.size()));
    (void)n;
}

void onSignal(int sig)
{
    // A signal that arrives while a report is already being written, such as a crash inside
    // WriteCrashReport, ends the process at once with 128 plus the signal number: SIGSEGV (11)
    // gives 139.
    if (g_inHandler.exchange(true))
        _exit(128 + sig);
    const char* name = sig == SIGSEGV ? "SIGSEGV" : sig == SIGABRT ? "SIGABRT" : sig == SIGFPE ? "SIGFPE"
                     : sig == SIGBUS ? "SIGBUS" : sig == SIGILL ? "SIGILL" : "Signal";
    const QString path = WriteCrashReport(QStringLiteral("Schwerer Fehler: %1 (%2)").arg(QLatin1String(name)).arg(sig));
    tellUser(path);
    // Back to the default action so the system records the end as a crash.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void onTerminate()
{
    QString reason = QStringLiteral("Unbehandelte Ausnahme");
    // With no active exception, as when terminate is called directly, the reason stays plain.
    if (std::exception_ptr e = std::current_exception()) {
        try {
            // Rethrown only to learn its type; an exception not derived from std::exception adds
            // nothing to the reason.
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            reason += QStringLiteral(": ") + ExceptionText(ex);
        } catch (...) {
        }
    }
    // Set so that a fatal signal while the report is written exits at once instead of writing a
    // second one.
    g_inHandler = true;
    tellUser(WriteCrashReport(reason));
    // The default action is restored so that abort ends the process rather than entering onSignal.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}
} // namespace

void SetCrashReportFolder(const QString& f) { folder() = f; }

QString CrashReportFolder()
{
    return folder().isEmpty() ? QDir::tempPath() : folder();
}

QStringList CurrentBacktrace()
{
    void* frames[64];
    // At most 64 frames are kept; deeper callers are cut off.
    const int n = backtrace(frames, 64);
    QStringList lines;
    char** symbols = backtrace_symbols(frames, n);
    for (int i = 0; i < n; ++i)
        lines << (symbols ? QString::fromLocal8Bit(symbols[i]) : QStringLiteral("0x%1").arg(quintptr(frames[i]), 0, 16));
    std::free(symbols);
    return lines;
}

QString CrashReportText(const QString& reason, const QStringList& trace)
{
    QStringList lines;
    lines << QStringLiteral("RV QUORIX Fehlerbericht");
    lines << QStringLiteral("Zeit: ") + wallclock::Now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    lines << QStringLiteral("Programm: ") + QCoreApplication::applicationFilePath();
    lines << QStringLiteral("Aufruf: ") + QCoreApplication::arguments().join(QLatin1Char(' '));
    lines << QStringLiteral("Rechner: ") + QSysInfo::machineHostName();
    lines << QStringLiteral("Verzeichnis: ") + QDir::currentPath();
    lines << QStringLiteral("Batch: ") + (g_batch ? QStringLiteral("J") : QStringLiteral("N"));
    lines << QStringLiteral("Fehler: ") + reason;
    lines << QString() << QStringLiteral("Aufrufstapel:");
    lines << trace;
    // Lines are joined with CR LF, and the last line ends with one too.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString WriteCrashReport(const QString& reason)
{
    // The name is built from the time to the second and the process id, so two reports from one
    // process in the same second share a name and the second overwrites the first.
    const QString name = QStringLiteral("Quorix-Fehler-%1-%2.txt")
                             .arg(wallclock::Now().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                             .arg(QCoreApplication::applicationPid());
    const QString path = QDir(CrashReportFolder()).filePath(name);
    // A new file of its own name; a link found there is not written through.
    int handle = -1;
    if (filehandle::openPlain(path, filehandle::Open::Truncate, filehandle::Missing::Create, &handle) != 0)
        return {};
    // The text is written as UTF-8; a write error gives an empty path below.
    const int error = filehandle::writeAll(handle, CrashReportText(reason, CurrentBacktrace()).toUtf8());
    ::close(handle);
    return error == 0 ? path : QString();
}

QString ExceptionText(const std::exception& failure)
{
    const QString what = QString::fromLocal8Bit(failure.what());
    const std::exception* e = &failure;
    // The order matters: length_error derives from logic_error, so it is tested before the general
    // logic_error branch, while system_error and the range errors derive from runtime_error, which
    // has no branch of its own.
    if (dynamic_cast<const std::bad_alloc*>(e))
        return QStringLiteral("Der Arbeitsspeicher reicht für diesen Schritt nicht aus");
    if (const auto* system = dynamic_cast<const std::system_error*>(e)) {
        const std::error_code code = system->code();
        // In these two categories the value is an errno number, so strerror gives its text, which
        // germanReason translates; any other category keeps what().
        if (code.category() == std::generic_category() || code.category() == std::system_category())
            return QStringLiteral("Systemfehler: ") +
                   atomicfile::germanReason(QString::fromLocal8Bit(std::strerror(code.value())));
        return QStringLiteral("Systemfehler (%1)").arg(what);
    }
    if (dynamic_cast<const std::length_error*>(e))
        return QStringLiteral("Die Daten sind für diesen Schritt zu groß (%1)").arg(what);
    if (dynamic_cast<const std::range_error*>(e) || dynamic_cast<const std::overflow_error*>(e) ||
        dynamic_cast<const std::underflow_error*>(e))
        return QStringLiteral("Ein Wert liegt außerhalb dessen, was dieser Schritt rechnen kann (%1)").arg(what);
    // Any other logic_error, the listed bad_* types and a plain std::exception thrown as such
    // count as program faults; only an exact match on std::exception counts, so its derived types
    // fall through to their own text.
    if (dynamic_cast<const std::logic_error*>(e) || dynamic_cast<const std::bad_cast*>(e) ||
        dynamic_cast<const std::bad_typeid*>(e) || dynamic_cast<const std::bad_function_call*>(e) ||
        dynamic_cast<const std::bad_optional_access*>(e) || dynamic_cast<const std::bad_variant_access*>(e) ||
        dynamic_cast<const std::bad_any_cast*>(e) || dynamic_cast<const std::bad_exception*>(e) ||
        typeid(failure) == typeid(std::exception))
        return QStringLiteral("Interner Programmfehler (%1)").arg(what);
    return what;
}

void InstallCrashHandler(bool batch)
{
    g_batch = batch;
    // The same handler serves all five signals; it names each one by its number.
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL})
        std::signal(sig, onSignal);
    std::set_terminate(onTerminate);
}

} // namespace platform
