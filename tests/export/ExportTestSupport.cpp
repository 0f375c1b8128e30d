#include "tests/export/ExportTestSupport.h"

#include "foundation/Codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace exporttest {

QStringList fileLines(const QString& path, bool* crlf)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    bool ok = bytes.endsWith("\r\n");
    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype lf = bytes.indexOf('\n', start);
        if (lf < 0) {
            lines << codepage::fromAnsi(bytes.mid(start));
            ok = false;
            break;
        }
        if (lf == start || bytes[lf - 1] != '\r')
            ok = false;
        const qsizetype end = lf > start && bytes[lf - 1] == '\r' ? lf - 1 : lf;
        lines << codepage::fromAnsi(bytes.mid(start, end - start));
        start = lf + 1;
    }
    if (crlf)
        *crlf = ok;
    return lines;
}

QList<QPair<int, QString>> dxfGroups(const QString& path)
{
    const QStringList lines = fileLines(path);
    QList<QPair<int, QString>> groups;
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2)
        groups.append({lines[i].trimmed().toInt(), lines[i + 1]});
    return groups;
}

static QString python()
{
    // Debian's interpreter carries python3-ezdxf; a private one on PATH may not.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

bool haveEzdxf()
{
    QProcess p;
    p.start(python(), {QStringLiteral("-c"), QStringLiteral("import ezdxf")});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString runEzdxf(const QString& script, const QStringList& files)
{
    if (!haveEzdxf())
        return QString();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(python(), QStringList{QStringLiteral("-c"), script} + files);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAll());
}

} // namespace exporttest
