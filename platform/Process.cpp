#include "platform/Process.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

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

bool startProgram(const QString& program, const QStringList& arguments, const QString& folder,
                  QString* error, qint64* pid)
{
    const QString exe = findProgram(program, folder);
    if (exe.isEmpty()) {
        if (error)
            *error = QStringLiteral("Programm nicht gefunden: %1").arg(program);
        return false;
    }
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        if (error)
            *error = QStringLiteral("Verzeichnis nicht gefunden: %1").arg(folder);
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
    const QString exe = findProgram(program, folder);
    if (exe.isEmpty()) {
        r.error = QStringLiteral("Programm nicht gefunden: %1").arg(program);
        return r;
    }
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        r.error = QStringLiteral("Verzeichnis nicht gefunden: %1").arg(folder);
        return r;
    }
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

bool openDocument(const QString& path, QString* error)
{
    const QFileInfo fi(path);
    // The reason names no document: the caller names it.
    if (!fi.exists()) {
        if (error)
            *error = QStringLiteral("Datei nicht gefunden");
        return false;
    }
    if (!findProgram(openerProgram()).isEmpty())
        return startProgram(openerProgram(), {fi.absoluteFilePath()}, {}, error);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        && QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath())))
        return true;
    if (error)
        *error = QStringLiteral("Kein Programm zum Öffnen gefunden");
    return false;
}

} // namespace platform
