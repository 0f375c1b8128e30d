#include "tests/support/export/ExportTestSupport.h"

#include "bench/OrderGenerator.h"
#include "platform/Codepage.h"
#include "foundation/CutSize.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/ClassicSettings.h"
#include "optimiser/ClassicMaterialRun.h"
#include "workspace/ResultLine.h"
#include "tests/support/export/CutPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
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

// Plays the cut lists of one CPOUT file; every fault as a line of text. The
// CPOUT plates measure from the board's corner in the frame of the result
// lines, so the plan's pieces stay there and no trims are played. A CUT1
// record names an order; the order's part (PRT2) carries the row, which is
// the number the placed piece must come out under. Kept offcuts (parts with
// no reference) are only protected.
QStringList playCuts(const QString& text, const QStringList& result)
{
    // The name of each part by order number - 1 (one order per part, in part
    // order): its row; a series part its size (cutplay::seriesPieceName);
    // an offcut none.
    QStringList rowOfOrder;
    QString size; // of the last PRT1: "width,length"
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        const QStringList f = line.split(QLatin1Char(','));
        if (line.startsWith(QLatin1String("PRT1,")))
            size = f.value(3).trimmed() + QLatin1Char(',') + f.value(4).trimmed();
        if (!line.startsWith(QLatin1String("PRT2,")))
            continue;
        if (f.value(1).trimmed() == QLatin1String("Serienteil"))
            rowOfOrder << cutplay::seriesPieceName(size.section(',', 1, 1).toDouble(), size.section(',', 0, 0).toDouble());
        else // read from the end: texts may hold commas
            rowOfOrder << (f.value(f.size() - 2).trimmed().isEmpty() ? QString() : f.value(f.size() - 1).trimmed());
    }
    const resultline::ParsedResult parsed = resultline::parseResult(result);
    QList<QList<cutplay::Cut>> plates = cutplay::cpoutCuts(text);
    if (plates.size() > parsed.plans.size())
        return {QStringLiteral("more patterns than plans")};
    QStringList faults;
    for (qsizetype i = 0; i < plates.size(); ++i) {
        for (cutplay::Cut& c : plates[i])
            if (!c.part.isEmpty())
                c.part = rowOfOrder.value(c.part.toInt() - 1);
        if (parsed.plans[i].header.isBar())
            continue; // bar plans carry no cuts
        cutplay::Plan plan = cutplay::planOf(parsed.plans[i], parsed, false);
        plan.name = QStringLiteral("plan %1").arg(i + 1);
        plan.board.trimLeft = plan.board.trimRight = plan.board.trimTop = plan.board.trimBottom = 0;
        faults << cutplay::play(plan, plates[i], cutplay::Trims::InFile, cutplay::Checks{true, false});
    }
    return faults;
}


QStringList plansOfMaterial(const QStringList& result, const QString& material)
{
    QStringList out;
    bool in = false;
    for (const QString& line : result) {
        if (line.startsWith('P'))
            in = resultline::parsePlanLine(line) && resultline::parsePlanLine(line)->material == material;
        else if (line.startsWith('Z'))
            in = false;
        if (in)
            out << line;
    }
    return out;
}

QStringList optimiseGeneratedOrder(uint32_t seed, int pieces, bool grain, const QString& trims)
{
    const benchorders::Order g = benchorders::generate(seed, pieces, grain);
    cutsize::PlainOrderRows order;
    for (const auto& r : g.rows)
        order.addRow({{1, QStringLiteral("P%1").arg(r.row)},
                      {2, QString::number(r.quantity)},
                      {4, QStringLiteral("SPAN19")},
                      {5, QString::number(r.lengthTenths / 10)},
                      {6, QString::number(r.widthTenths / 10)}});
    classic::PlainMasterData master;
    master.boards.append(classic::PlainMasterData::record({{1, QStringLiteral("SPAN19")},
                                                           {2, QStringLiteral("2800")},
                                                           {3, QStringLiteral("2070")},
                                                           {4, QStringLiteral("19")},
                                                           {5, trims},
                                                           {6, QStringLiteral("4,4")},
                                                           {7, grain ? QStringLiteral("J") : QStringLiteral("N")},
                                                           {15, QStringLiteral("9999")}}));
    classic::RunSettings settings;
    settings.manageStock = true;
    settings.trackBarPrecision = settings.precisionPosition = 2;
    classic::ClassicServices services;
    return classic::OptimiseOneMaterial(settings, order, master, services, QStringLiteral("SPAN19")).lines;
}

} // namespace exporttest
