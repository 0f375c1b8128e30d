/*
 * Runs outside tools found on PATH and reads a process's run state from /proc, for tests that
 * check the program's output files or stop it part way.
 */
#include "OutsideTools.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace testsupport {

ToolResult runTool(const QString& program, const QStringList& arguments)
{
    ToolResult result;
    const QString path = QStandardPaths::findExecutable(program);
    // A tool that is not installed gives found false and exitCode -1.
    if (path.isEmpty())
        return result;
    result.found = true;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    // After a minute the tool is killed; the result then keeps found true, exitCode -1 and no
    // output.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

bool processStopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may itself hold ')', so the last one is used; the state
    // letter comes two characters later, e.g. "42 (quorix) T 1" gives T.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "T";
}

} // namespace testsupport
