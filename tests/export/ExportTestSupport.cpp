/*
 * Helpers for export tests. fileLines reads a written file as ANSI text lines, and dxfGroups pairs
 * those lines into DXF codes and values. runEzdxf hands files to a Python script when ezdxf
 * imports. playCuts replays a CPOUT cut list against the pieces that piecesOfPlans lays out from
 * an optimiser result, and plansOfMaterial picks one material's plans out of such a result.
 */
#include "tests/export/ExportTestSupport.h"

#include "foundation/Codepage.h"
#include "optimiser/ResultLine.h"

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
    // The CRLF flag stays true only if the file ends in CRLF and every LF has a CR before it, so
    // an empty file gives false. A file that cannot be opened returns early and leaves *crlf
    // untouched.
    bool ok = bytes.endsWith("\r\n");
    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype lf = bytes.indexOf('\n', start);
        // Text after the last LF is still a line but clears the flag: "a\r\nb" gives a and b,
        // false.
        if (lf < 0) {
            lines << codepage::fromAnsi(bytes.mid(start));
            ok = false;
            break;
        }
        // Testing lf == start first keeps bytes[lf - 1] from reading the previous line's LF.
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
    // Codes are on even lines and values on odd ones. A code is trimmed and read as an integer (0
    // if it is not a number), and an odd last line is dropped.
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
    // Only a normal exit with code 0 within 30 seconds counts as ezdxf being there.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString runEzdxf(const QString& script, const QStringList& files)
{
    // The result is empty when ezdxf cannot be imported. Otherwise the files follow the script as
    // its arguments, and merged stdout and stderr come back.
    if (!haveEzdxf())
        return QString();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(python(), QStringList{QStringLiteral("-c"), script} + files);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAll());
}

namespace {
struct Rect {
    // Plan millimetres: x and w run along the board's length, and y and h along its width, as
    // level 1 of playCuts shows.
    double x = 0, y = 0, w = 0, h = 0;
};

} // namespace

// The pieces of each plan (placed sizes, plan coordinates in mm): parts, and
// offcuts kept as remnants of the order (others are waste the saw may cut).
static QList<QList<Rect>> piecesOfPlans(const QStringList& result)
{
    // R blocks are kept only when their id is listed here as a remnant.
    QStringList remnants;
    for (const QString& line : result)
        if (const auto h = resultline::parsePlanLine(line); h && h->remnant)
            remnants << h->remnantId;
    QList<QList<Rect>> plans;
    double kerf = 0;
    for (const QString& line : result) {
        if (line.startsWith('P')) {
            plans.append(QList<Rect>());
            kerf = resultline::parsePlanLine(line)->kerf / 10.0;
            continue;
        }
        const auto b = resultline::parseBlockLine(line);
        // The loop skips non-block lines, blocks before any plan, F blocks and R blocks that are
        // not remnants.
        if (!b || plans.isEmpty() || b->kind == 'F' || (b->kind == 'R' && !remnants.contains(b->field3)))
            continue;
        // A turned block swaps its sizes. Its nx by ny copies sit one kerf apart: x 0, L 50, kerf
        // 0.4 and nx 2 give x 0 and 50.4.
        const double L = (b->turned ? b->width : b->length) / 10.0, W = (b->turned ? b->length : b->width) / 10.0;
        for (int i = 0; i < b->nx; ++i)
            for (int j = 0; j < b->ny; ++j)
                plans.last().append(Rect{b->x / 10.0 + i * (L + kerf), b->y / 10.0 + j * (W + kerf), L, W});
    }
    return plans;
}

// Plays the cut lists of one CPOUT file; every fault as a line of text.
QStringList playCuts(const QString& text, const QStringList& result)
{
    QStringList faults;
    const QList<QList<Rect>> pieces = piecesOfPlans(result);
    QList<resultline::PlanHeader> headers;
    for (const QString& line : result)
        if (line.startsWith('P'))
            headers << *resultline::parsePlanLine(line);
    // Maps each cut level to the piece still being cut there. A PAT1 line resets level 1 to the
    // whole board.
    int plan = -1;
    char letter = 'L';
    QMap<int, Rect> current;
    double kerf = 0;
    for (const QString& line : text.split("\r\n")) {
        if (line.startsWith("PAT1,")) {
            ++plan;
            if (plan >= headers.size()) {
                faults << "more patterns than plans";
                return faults;
            }
            letter = line.at(8).toLatin1();
            kerf = headers[plan].kerf / 10.0;
            current.clear();
            current[1] = Rect{0, 0, headers[plan].length / 10.0, headers[plan].width / 10.0};
            continue;
        }
        if (!line.startsWith("CUT1,"))
            continue;
        const QStringList f = line.split(',');
        const int level = f[1].toInt();
        const double p = f[2].trimmed().toDouble();
        const QString where = QStringLiteral("plan %1 %2").arg(plan + 1).arg(line);
        if (!current.contains(level)) {
            faults << where + ": no piece at this level";
            continue;
        }
        Rect& piece = current[level];
        // With letter S, odd levels cut along x; otherwise even levels do.
        const bool alongX = (letter == 'S') == (level % 2 == 1);
        const double extent = alongX ? piece.w : piece.h;
        if (p <= 0 || p > extent + 0.01)
            faults << where + QStringLiteral(": position outside the piece (%1)").arg(extent);
        // The first placed piece overlapping the kerf band by more than 0.001 mm is named.
        const Rect band = alongX ? Rect{piece.x + p, piece.y, kerf, piece.h} : Rect{piece.x, piece.y + p, piece.w, kerf};
        for (const Rect& r : pieces[plan]) {
            const double e = 0.001;
            if (r.x < band.x + band.w - e && r.x + r.w > band.x + e && r.y < band.y + band.h - e && r.y + r.h > band.y + e) {
                faults << where + QStringLiteral(": cuts through the piece at (%1, %2) %3 x %4").arg(r.x).arg(r.y).arg(r.w).arg(r.h);
                break;
            }
        }
        // The part before the cut becomes the next level's piece, and the rest moves past cut and
        // kerf: w 280, p 60 and kerf 0.4 leave x 60.4 and w 219.6.
        const Rect cutOff = alongX ? Rect{piece.x, piece.y, p, piece.h} : Rect{piece.x, piece.y, piece.w, p};
        if (alongX) {
            piece.x += p + kerf;
            piece.w -= p + kerf;
        } else {
            piece.y += p + kerf;
            piece.h -= p + kerf;
        }
        // Deeper levels belonged to the previous cut-off and are dropped.
        for (auto it = current.begin(); it != current.end();)
            it = it.key() > level ? current.erase(it) : std::next(it);
        current[level + 1] = cutOff;
    }
    return faults;
}


QStringList plansOfMaterial(const QStringList& result, const QString& material)
{
    QStringList out;
    bool in = false;
    for (const QString& line : result) {
        // An unparsable header or another material ends the run, as does a Z line; the matching
        // header itself is kept.
        if (line.startsWith('P'))
            in = resultline::parsePlanLine(line) && resultline::parsePlanLine(line)->material == material;
        else if (line.startsWith('Z'))
            in = false;
        if (in)
            out << line;
    }
    return out;
}

} // namespace exporttest
