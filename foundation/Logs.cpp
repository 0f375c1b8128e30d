/*
 * Keeps one log file at a time in shared state: OpenLogFile or AppendLogFile starts it,
 * WriteLogLine adds prefixed lines encoded to the code page and throws LogWriteError when a write
 * or flush fails, and CloseLogFile ends it. DecideTestMode stores the program's test mode, chosen
 * by the Alt key or by command-line switches. Diagnostic lines go to a TLogForm window created on
 * demand under /DEBUG, or to a kept list and stderr when there is no window. Debug values are
 * logged only when forced or while a debugger is attached, as read from /proc/self/status.
 */
#include "foundation/Logs.h"

#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "platform/FileHandle.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/SystemInfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <unistd.h>

// ------------------------------------------------------------ log files

namespace {

// open tracks whether a line may be written, and lastLine serves skipRepeats. name is kept even
// when the open fails.
struct LogState {
    QFile file;
    bool open = false;
    bool prefixDateTime = false;
    bool prefixUser = false;
    QString lastLine;
    QString name;
    QString openError; // why the last start left no log open
};

LogState& logState()
{
    static LogState s;
    return s;
}

void startLog(const QString& fileName, bool prefixDateTime, bool prefixUser, bool append)
{
    // Any earlier log is closed first, so at most one log is open.
    CloseLogFile();
    LogState& s = logState();
    // lastLine is cleared so that the first line of a new log is never skipped as a repeat.
    s.lastLine.clear();
    s.prefixDateTime = prefixDateTime;
    s.prefixUser = prefixUser;
    s.name = fileName;
    s.openError.clear();
    // An empty name leaves the log closed with no open error.
    if (fileName.isEmpty())
        return;
    const QString disk = ToDiskPath(fileName);
    s.file.setFileName(disk);
    // A log of the data folder is written by every user who runs there (by
    // its writer alone in a sticky folder); the name itself is opened, never
    // a link another user planted there.
    int handle = -1;
    // The descriptor is opened here, in append or truncate mode, and handed to QFile afterwards.
    const int error = filehandle::openPlain(disk, append ? filehandle::Open::Append : filehandle::Open::Truncate,
                                            filehandle::Missing::Shared, &handle);
    if (error != 0) {
        s.openError = filehandle::openReason(error, disk);
        return;
    }
    // The QFile adopts the descriptor with AutoCloseHandle; when adoption fails, the descriptor is
    // closed here instead.
    s.open = s.file.open(handle, append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly,
                         QFileDevice::AutoCloseHandle);
    if (!s.open) {
        s.openError = s.file.errorString();
        ::close(handle);
    }
}

} // namespace

QString LogTimeStamp(const QDateTime& at)
{
    // Day.month.year followed by a 24-hour time with seconds.
    return at.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

void OpenLogFile(const QString& fileName, bool prefixDateTime, bool prefixUser)
{
    startLog(fileName, prefixDateTime, prefixUser, false);
}

void AppendLogFile(const QString& fileName, bool prefixDateTime, bool prefixUser)
{
    startLog(fileName, prefixDateTime, prefixUser, true);
}

void WriteLogLine(const QString& text, bool skipRepeats)
{
    LogState& s = logState();
    if (!s.open)
        return;
    // skipRepeats compares the raw text before any prefix, so the same text written at a later
    // time is still skipped.
    if (skipRepeats && text == s.lastLine)
        return;
    s.lastLine = text;
    QString line;
    // Each prefix is followed by two spaces, and every line ends in CR LF.
    if (s.prefixDateTime)
        line += LogTimeStamp(wallclock::Now()) + QStringLiteral("  ");
    if (s.prefixUser)
        line += CurrentUserName(true, true) + QStringLiteral("  ");
    line += text;
    line += QStringLiteral("\r\n");
    // A character the code page lacks or one that controls the file (a NUL
    // in a name planted in the data folder) is written by its code.
    const QByteArray bytes = codepage::toAnsi(codepage::ansiWithCodes(line));
    // A short write or a failed flush throws with the log's name and the file error.
    if (s.file.write(bytes) != bytes.size() || !s.file.flush())
        throw LogWriteError(QStringLiteral("Fehler beim Schreiben von %1: %2")
                                .arg(s.name, s.file.errorString())
                                .toStdString());
}

void CloseLogFile()
{
    LogState& s = logState();
    if (s.file.isOpen())
        s.file.close();
    // open is cleared even when the file was not open. name and openError stay, so LogOpenError
    // still reports after a failed start.
    s.open = false;
}

void AppendLogLine(const QString& fileName, const QString& text, bool skipRepeats)
{
    if (fileName.isEmpty())
        return;
    // Opening through startLog closes any log that was open before this call.
    AppendLogFile(fileName, true, true);
    WriteLogLine(text, skipRepeats);
    CloseLogFile();
}

bool LogFileIsOpen()
{
    return logState().open;
}

QString LogOpenError()
{
    return logState().openError;
}

QString LogFileName()
{
    return logState().name;
}

// ------------------------------------------------------------ test mode

bool DecideTestMode()
{
    // The Alt key takes precedence and asks, showing the program, its parameters and the current
    // folder. /TESTDB switches the mode on without asking, and /NOTESTDB only shows a notice.
    // Every branch stores the result in Program().TestMode.
    bool on = false;
    if (HeldModifiers() & Qt::AltModifier) {
        QStringList line{QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString()};
        line += CommandLineParams();
        const QString question = QStringLiteral("Programm %1\r\nVerzeichnis %2\r\nIm Test-Modus starten?")
                                     .arg(line.join(QLatin1Char(' ')), platform::currentFolder());
        on = platform::confirm(question, platform::Icon::Question, {platform::Button::Yes, platform::Button::No})
             == platform::Button::Yes;
    } else if (HasWholeParam(QStringLiteral("/TESTDB"))) {
        on = true;
    } else if (HasWholeParam(QStringLiteral("/NOTESTDB"))) {
        platform::showMessage(QStringLiteral("TestDB wird NICHT verwendet!"));
    }
    Program().TestMode = on;
    return on;
}

bool TestMode()
{
    return Program().TestMode;
}

// ------------------------------------------------------- diagnostic log

namespace {

struct DebugState {
    // The state starts undecided. window is a QPointer, so it reads null once the widget is
    // deleted. debugger holds an override of the debugger check.
    int state = DebugLogUndecided;
    QPointer<TLogForm> window;
    bool seen = false;          // the window was seen once after its creation
    QStringList keptLines;      // lines when no window can be shown
    QElapsedTimer stopwatch;
    std::optional<bool> debugger;
};

DebugState& debugState()
{
    static DebugState s;
    return s;
}

void addLine(const QString& line)
{
    DebugState& d = debugState();
    // Without a window, each line is both kept for DebugLogLines and echoed to stderr.
    if (d.window)
        d.window->Memo->appendPlainText(line);
    else {
        d.keptLines << line;
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
}

} // namespace

// A top-level window that stays on top. The Löschen button clears the memo.
TLogForm::TLogForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("LogForm"));
    setWindowTitle(QStringLiteral("Protokoll"));
    auto* top = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Löschen"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    top->addWidget(BitBtn1);
    top->addWidget(BitBtn2);
    top->addStretch();
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setFont(QFont(QStringLiteral("Arial")));
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Memo);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    resize(400, 500);
}

void TLogForm::BitBtn1Click() {}

void TLogForm::BitBtn2Click()
{
    Memo->clear();
}

void TLogForm::closeEvent(QCloseEvent* event)
{
    // Closing turns the log off: EnsureLogWindow decides only once, so the window is not shown
    // again until ResetDebugLog runs.
    debugState().state = DebugLogOff;
    QWidget::closeEvent(event);
}

int DebugLogState()
{
    return debugState().state;
}

TLogForm* LogWindow()
{
    return debugState().window.data();
}

void EnsureLogWindow()
{
    DebugState& d = debugState();
    // An existing window that was not yet seen turns the log on once.
    if (d.window) {
        if (!d.seen) {
            d.seen = true;
            d.state = DebugLogOn;
        }
    } else if (d.state == DebugLogUndecided) {
        d.state = DebugLogOff;
        const bool wanted = HasWholeParam(QStringLiteral("/DEBUG"));
        if (wanted && !HasWholeParam(QStringLiteral("/NODEBUG"))) {
            // A window is made only in a widget application, owned by the first top-level
            // QMainWindow if there is one. Without widgets the log is still on, and lines go to
            // the kept list and stderr.
            if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
                QWidget* owner = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->inherits("QMainWindow")) {
                        owner = w;
                        break;
                    }
                d.window = new TLogForm(owner);
                // The window survives its own closing, so the QPointer keeps pointing at it.
                d.window->setAttribute(Qt::WA_DeleteOnClose, false);
                d.window->setWindowTitle(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
                d.window->show();
                const QRect desk = DesktopRect();
                // The window is moved to the right edge of the desktop, keeping its height
                // position.
                d.window->move(desk.left() + desk.width() - d.window->frameGeometry().width(), d.window->y());
                d.seen = true;
            }
            d.state = DebugLogOn;
            Program().DebugMode = true;
        }
    }
    // A window hidden while the log is on is shown again on each call.
    if (d.state == DebugLogOn && d.window && d.window->isHidden())
        d.window->show();
}

QString DebugValueText(const QVariant& value)
{
    // Invalid and null values, and also empty strings in the default branch, all print as [NULL].
    if (!value.isValid() || value.isNull())
        return QStringLiteral("[NULL]");
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Floating values are rounded to three decimals before FloatToStrGeneral formats them.
        return FloatToStrGeneral(RoundDecimals(value.toDouble(), 3));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: {
        const QString s = value.toString();
        return s.isEmpty() ? QStringLiteral("[NULL]") : s;
    }
    }
}

void LogDebugValues(const QVariantList& values, bool force)
{
    // Unless forced, lines are written only while a debugger is attached and the log is on. force
    // skips both tests but still lets EnsureLogWindow decide.
    if (!force && !RunningUnderDebugger())
        return;
    EnsureLogWindow();
    if (!force && debugState().state != DebugLogOn)
        return;
    QString line;
    // Every value is followed by a tab, so each line ends in one.
    for (const QVariant& v : values)
        line += DebugValueText(v) + QLatin1Char('\t');
    addLine(line);
}

void LogDebug1(const QVariant& v1)
{
    LogDebugValues({v1}, false);
}

void LogDebug2(const QVariant& v1, const QVariant& v2)
{
    LogDebugValues({v1, v2}, false);
}

void LogDebug3(const QVariant& v1, const QVariant& v2, const QVariant& v3)
{
    LogDebugValues({v1, v2, v3}, false);
}

void LogDebug4(const QVariant& v1, const QVariant& v2, const QVariant& v3, const QVariant& v4)
{
    LogDebugValues({v1, v2, v3, v4}, false);
}

// Checks only that the log is on, with no debugger test, and writes toString unformatted.
void LogDebugVariant(const QVariant& value)
{
    EnsureLogWindow();
    if (debugState().state == DebugLogOn)
        addLine(value.toString());
}

void StartStopwatch()
{
    debugState().stopwatch.start();
}

void LogElapsed(const QString& text, qint64 minMs)
{
    DebugState& d = debugState();
    // Before StartStopwatch the span reads 0, which is logged only when minMs is 0 or less. With
    // minMs 100 and 250 ms elapsed, the line is "text 250 mSec"; the stopwatch keeps running.
    const qint64 ms = d.stopwatch.isValid() ? d.stopwatch.elapsed() : 0;
    if (ms >= minMs)
        LogDebugVariant(QStringLiteral("%1 %2 mSec").arg(text).arg(ms));
}

QStringList DebugLogLines()
{
    DebugState& d = debugState();
    // With a window, lines come from its memo split at newlines; lines kept before the window
    // existed are not included.
    if (d.window) {
        const QString text = d.window->Memo->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    return d.keptLines;
}

namespace {

// A non-zero TracerPid means the process is traced; an unreadable status file counts as no
// debugger.
bool tracerInStatus()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toInt() != 0;
    return false;
}

} // namespace

bool RunningUnderDebugger()
{
    DebugState& d = debugState();
    // An override set by SetDebuggerAttachedOverride always wins over the status file.
    if (d.debugger)
        return *d.debugger;
    // Every debug log line asks, and the saw files and labels write many:
    // the process's status is read again at most every half second, so a
    // debugger attached later is seen within that time.
    using Clock = std::chrono::steady_clock;
    // The minimum value marks that the status file has not been read yet.
    static std::atomic<int64_t> readAt{std::numeric_limits<int64_t>::min()};
    static std::atomic<bool> attached{false};
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    const int64_t last = readAt.load(std::memory_order_acquire);
    // Within 500 ms of the last read, the stored answer is returned; the release store of readAt
    // pairs with this acquire load.
    if (last != std::numeric_limits<int64_t>::min() && now - last < 500)
        return attached.load(std::memory_order_relaxed);
    attached.store(tracerInStatus(), std::memory_order_relaxed);
    readAt.store(now, std::memory_order_release);
    return attached.load(std::memory_order_relaxed);
}

void SetDebuggerAttachedOverride(const std::optional<bool>& attached)
{
    // std::nullopt returns to reading the status file.
    debugState().debugger = attached;
}

// The state goes back to undecided, so the next EnsureLogWindow reads the command line again.
// Program().DebugMode, the stopwatch and the debugger override are left as they are.
void ResetDebugLog()
{
    DebugState& d = debugState();
    delete d.window.data();
    d.window = nullptr;
    d.seen = false;
    d.state = DebugLogUndecided;
    d.keptLines.clear();
}
