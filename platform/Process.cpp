#include "platform/Process.h"

#include "platform/Dialogs.h"
#include "platform/NameGate.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace platform {

namespace {
QString& openerProgram()
{
    static QString p = QStringLiteral("xdg-open");
    return p;
}
} // namespace

QStringList splitParameters(const QString& text)
{
    QStringList out;
    QString current;
    bool inArgument = false; // something (perhaps an empty quoted stretch) was seen
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    current += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument) {
                out << current;
                current.clear();
                inArgument = false;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        out << current;
    return out;
}

QString findProgram(const QString& name, const QString& folder)
{
    if (name.isEmpty())
        return {};
    auto executable = [](const QString& path) {
        const QFileInfo fi(path);
        return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
    };
    if (name.contains(QLatin1Char('/'))) {
        if (QDir::isAbsolutePath(name) || folder.isEmpty())
            return executable(name);
        return executable(QDir(folder).filePath(name));
    }
    if (!folder.isEmpty())
        if (QString p = executable(QDir(folder).filePath(name)); !p.isEmpty())
            return p;
    return QStandardPaths::findExecutable(name);
}

QString programRefusal(const QString& exe)
{
    return namegate::refusal(namegate::Named::own(exe), exe, namegate::Use::Program);
}

namespace {

// The one step before every start: the program found (`exe`), the folder
// there, and the program one the gate lets start. Empty, or why not.
QString readyToStart(const QString& program, const QString& folder, QString& exe)
{
    exe = findProgram(program, folder);
    if (exe.isEmpty())
        return QStringLiteral("Programm nicht gefunden: %1").arg(program);
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        return QStringLiteral("Verzeichnis nicht gefunden: %1").arg(folder);
    return programRefusal(exe);
}

} // namespace

bool startProgram(const QString& program, const QStringList& arguments, const QString& folder,
                  QString* error, qint64* pid)
{
    QString exe;
    if (const QString why = readyToStart(program, folder, exe); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    QProcess p;
    p.setProgram(exe);
    p.setArguments(arguments);
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    if (!p.startDetached(pid)) {
        if (error)
            *error = QStringLiteral("Programm kann nicht gestartet werden: %1").arg(exe);
        return false;
    }
    return true;
}

WaitResult startAndWait(const QString& program, const QStringList& arguments, const QString& folder,
                        int pollMs, const std::function<void()>& poll)
{
    WaitResult r;
    QString exe;
    if (r.error = readyToStart(program, folder, exe); !r.error.isEmpty())
        return r;
    QProcess p;
    p.setProgram(exe);
    p.setArguments(arguments);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start();
    if (!p.waitForStarted(-1)) {
        r.error = p.errorString();
        return r;
    }
    r.started = true;
    while (!p.waitForFinished(pollMs > 0 ? pollMs : 50)) {
        if (p.state() == QProcess::NotRunning)
            break;
        if (poll)
            poll();
    }
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = r.crashed ? -1 : p.exitCode();
    return r;
}

void setDocumentOpener(const QString& program) { openerProgram() = program; }
QString documentOpener() { return openerProgram(); }

QString openerFailure(const QString& program, int exitCode, bool crashed)
{
    const QString name = QFileInfo(program).fileName();
    if (crashed)
        return QStringLiteral("%1 wurde abgebrochen").arg(name);
    // The exit codes of the desktop's opener (xdg-open).
    switch (exitCode) {
    case 2: return QStringLiteral("%1: Datei nicht gefunden (Fehler 2)").arg(name);
    case 3: return QStringLiteral("%1: kein Programm zum Anzeigen dieser Datei gefunden (Fehler 3)").arg(name);
    case 4: return QStringLiteral("%1: das Programm zum Anzeigen meldet einen Fehler (Fehler 4)").arg(name);
    default: return QStringLiteral("%1 endete mit Fehler %2").arg(name).arg(exitCode);
    }
}

namespace {

// Documents whose opener failed and that have not been told yet, with the
// reason, for the seam they were opened under.
struct OpenFailure {
    QString reason;
    QString file;
    int seam = 0;
    quint64 opened = 0; // the documents are named in the order they were opened
};
QList<OpenFailure>& openFailures()
{
    static QList<OpenFailure> list;
    return list;
}

QTimer& openFailureTimer()
{
    static QTimer* timer = [] {
        auto* t = new QTimer(qApp);
        t->setSingleShot(true);
        return t;
    }();
    return *timer;
}

} // namespace

QString OpenFailuresText(const QList<std::pair<QString, QString>>& failures)
{
    // One paragraph per reason, naming each of its files.
    QStringList reasons;
    QMap<QString, QStringList> files;
    for (const auto& [reason, file] : failures) {
        if (!files.contains(reason))
            reasons << reason;
        if (!files[reason].contains(file))
            files[reason] << file;
    }
    QStringList paragraphs;
    for (const QString& reason : std::as_const(reasons))
        paragraphs << QStringLiteral("OPEN ERROR: ") + reason + QStringLiteral("\r\n") + files.value(reason).join(QStringLiteral("\r\n"));
    return paragraphs.join(QStringLiteral("\r\n\r\n"));
}

namespace {

// Says why documents were not shown: from the event loop (never inside the
// signal of the ended opener), not while a pop-up takes the keys, and in one
// message for the documents whose openers failed together ("Anzeigen" of
// five documents gives one message naming the five, not five stacked ones).
// A failure that comes while that message stands waits for it.
void tellOpenFailures()
{
    static bool telling = false;
    if (telling || QApplication::activePopupWidget()) {
        openFailureTimer().start(500);
        return;
    }
    QList<std::pair<QString, QString>> failures;
    QList<OpenFailure> all = std::exchange(openFailures(), {});
    std::sort(all.begin(), all.end(), [](const OpenFailure& a, const OpenFailure& b) { return a.opened < b.opened; });
    for (const OpenFailure& f : std::as_const(all))
        if (f.seam == dialogsSeamNumber())
            failures.append({f.reason, f.file});
    if (failures.isEmpty())
        return;
    telling = true;
    showMessage(OpenFailuresText(failures));
    telling = false;
}

void tellOpenFailure(const QString& reason, const QString& file, int seam, quint64 opened)
{
    static const bool connected = [] {
        QObject::connect(&openFailureTimer(), &QTimer::timeout, qApp, [] { tellOpenFailures(); });
        return true;
    }();
    (void)connected;
    openFailures().append({reason, file, seam, opened});
    // Openers started together end a little apart: the message waits for
    // the others a moment.
    openFailureTimer().start(300);
}

// The openers still running: let go of (not ended) when the program ends.
QList<QPointer<QProcess>>& runningOpeners()
{
    static QList<QPointer<QProcess>> list;
    return list;
}

// Starts the opener and watches it: when it fails or ends with an error,
// the user is told, naming the file.
bool startOpener(const QString& program, const QString& file, QString* error)
{
    QString exe;
    if (const QString why = readyToStart(program, QString(), exe); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    auto* p = new QProcess(qApp);
    p->setProgram(exe);
    p->setArguments({file});
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start();
    if (!p->waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("Programm kann nicht gestartet werden: %1 (%2)").arg(exe, p->errorString());
        delete p;
        return false;
    }
    static const bool letGoAtEnd = [] {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            // A viewer the opener waits for stays open when the program ends.
            for (const QPointer<QProcess>& q : std::as_const(runningOpeners()))
                if (q) {
                    q->disconnect();
                    q->setParent(nullptr);
                }
            runningOpeners().clear();
        });
        return true;
    }();
    (void)letGoAtEnd;
    runningOpeners().append(p);
    // The end is looked for now and then as well: the notice of the system
    // alone does not always wake an idle window.
    auto* look = new QTimer(p);
    QObject::connect(look, &QTimer::timeout, p, [p] {
        if (p->state() != QProcess::NotRunning)
            p->waitForFinished(0);
    });
    look->start(250);
    const int seam = dialogsSeamNumber();
    static quint64 openers = 0;
    const quint64 opened = ++openers;
    QObject::connect(p, &QProcess::finished, p, [p, exe, file, seam, opened](int exitCode, QProcess::ExitStatus status) {
        runningOpeners().removeAll(p);
        p->deleteLater();
        const bool crashed = status == QProcess::CrashExit;
        if (crashed || exitCode != 0)
            tellOpenFailure(openerFailure(exe, exitCode, crashed), file, seam, opened);
    });
    return true;
}

} // namespace

bool openDocument(const QString& path, QString* error)
{
    const QFileInfo fi(path);
    // The reason names no document: the caller names it.
    if (!fi.exists()) {
        if (error)
            *error = QStringLiteral("Datei nicht gefunden");
        return false;
    }
    if (const QString exe = findProgram(openerProgram()); !exe.isEmpty()) {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return startOpener(openerProgram(), fi.absoluteFilePath(), error);
        return startProgram(openerProgram(), {fi.absoluteFilePath()}, {}, error);
    }
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        && QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath())))
        return true;
    if (error)
        *error = QStringLiteral("Kein Programm zum Öffnen gefunden");
    return false;
}

} // namespace platform
