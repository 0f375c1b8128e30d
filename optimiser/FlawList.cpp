/*
 * Marks boards in the flaw list and appends offcut lines, working on the text lines that the flaw
 * data expose through FlawListHooks(). A line is up to seven "|" fields, then fields 8 to 11 up to
 * a "¶", then the flaw records. splitFlawLine takes a line apart and the markers put it back
 * together with join, so a marked line always carries the "¶". Every change that succeeds calls
 * FlawListChanged, which lets the installed flaw data write the list back.
 */
#include "optimiser/FlawList.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "platform/Clock.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"

#include <algorithm>

namespace {

const QChar FlawSeparator(0x00B6); // "¶"

FlawListAccess defaultFlawAccess()
{
    FlawListAccess a;
    // Said once: the plans tab asks at every drawing.
    a.LoadFlawData = [] {
        static bool told = false;
        if (!told || Program().BatchRunning)
            ReportNotAvailable(QStringLiteral("Fehlstellen"));
        told = true;
        return false;
    };
    a.FlawList = []() -> QStringList* { return nullptr; };
    return a;
}

QStringList* loadedFlawList()
{
    FlawListAccess& a = FlawListHooks();
    return a.FlawList ? a.FlawList() : nullptr;
}

void flawListChanged()
{
    FlawListAccess& a = FlawListHooks();
    if (a.FlawListChanged)
        a.FlawListChanged();
}

QDateTime now()
{
    return wallclock::Now();
}

// A flaw-list line taken apart: fields 1 to 11 and the flaw records.
struct FlawLine {
    QStringList fields; // always 11
    QString records;
};

// For example, "A|M|J|2000|1000|0|note|x|10|45000|N¶1;2;3;4|" gives fields 8 to 11 as x, 10,
// 45000, N and the records "1;2;3;4|". With fewer than seven bars, the last field found takes the
// rest of the line. Without a "¶", fields 8 to 11 are empty and everything after field 7 counts as
// records.
FlawLine splitFlawLine(const QString& line)
{
    FlawLine l;
    int pos = 0;
    for (int i = 0; i < 7; ++i) {
        const int bar = line.indexOf(QLatin1Char('|'), pos);
        if (bar < 0) {
            l.fields << line.mid(pos);
            pos = line.size();
            continue;
        }
        l.fields << line.mid(pos, bar - pos);
        pos = bar + 1;
    }
    while (l.fields.size() < 7)
        l.fields << QString();
    const QString rest = line.mid(pos);
    const int mark = rest.indexOf(FlawSeparator);
    if (mark >= 0) {
        QStringList more = rest.left(mark).split(QLatin1Char('|'));
        for (int i = 0; i < 4; ++i)
            l.fields << (i < more.size() ? more.at(i) : QString());
        l.records = rest.mid(mark + 1);
    } else {
        for (int i = 0; i < 4; ++i)
            l.fields << QString();
        l.records = rest;
    }
    return l;
}

// The first line whose field 1 equals id exactly, with case counted, or -1.
int findFlawLine(const QStringList& list, const QString& id)
{
    for (int i = 0; i < list.size(); ++i) {
        const QString& line = list.at(i);
        const int bar = line.indexOf(QLatin1Char('|'));
        if ((bar >= 0 ? line.left(bar) : line) == id)
            return i;
    }
    return -1;
}

// 5 gives "05" and 123 gives "123", so offcut numbers keep at least two digits.
QString twoDigits(int n) { return n < 100 ? QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) : QString::number(n); }

} // namespace

FlawListAccess& FlawListHooks()
{
    static FlawListAccess a = defaultFlawAccess();
    return a;
}

void ResetFlawListHooks() { FlawListHooks() = defaultFlawAccess(); }

// 31 December 1899 at noon gives 1.5.
double DateTimeToDays(const QDateTime& at)
{
    static const QDate base(1899, 12, 30);
    return double(base.daysTo(at.date())) + double(at.time().msecsSinceStartOfDay()) / 86400000.0;
}

QString FlawRecordsOfBoard(const QStringList& list, const QString& id)
{
    const int i = findFlawLine(list, id);
    return i < 0 ? QString() : splitFlawLine(list.at(i)).records;
}

bool FlawBoardMarked(const QString& id)
{
    QStringList* list = loadedFlawList();
    if (!list)
        return false;
    const int i = findFlawLine(*list, id);
    if (i < 0)
        return false;
    const FlawLine l = splitFlawLine(list->at(i));
    // Index 7 is field 8 (marked) and index 10 is field 11 (cut).
    return l.fields.at(7) == QLatin1String("J") || l.fields.at(10) == QLatin1String("J");
}

int MarkFlawLineCut(QStringList& list, const QString& id, int count, const QString& orderFileName,
                    const QDateTime& at)
{
    const int i = findFlawLine(list, id);
    if (i < 0)
        return 1;
    FlawLine l = splitFlawLine(list.at(i));
    // A count below 1 undoes the cut: it clears the note in field 7 and sets field 11 to N, even
    // if the board was never cut.
    if (count < 1) {
        l.fields[6].clear();
        l.fields[10] = QStringLiteral("N");
    } else {
        if (l.fields.at(10) == QLatin1String("J"))
            return 2;
        // The note is the date plus the order file name without its folder, for example
        // "05.03.2024 Auftrag.txt".
        l.fields[6] = at.date().toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') + FileNameOnly(orderFileName);
        l.fields[10] = QStringLiteral("J");
    }
    // Field 10 gets the day number on both paths, so any change of marking updates the timestamp.
    l.fields[9] = FloatToStrGeneral(DateTimeToDays(at));
    list[i] = l.fields.join(QLatin1Char('|')) + FlawSeparator + l.records;
    return 0;
}

int MarkFlawBoardCut(const QString& id, int count)
{
    QStringList* list = loadedFlawList();
    // With no list loaded this counts as "not in the list" (1), and the user is told so.
    const int result = list ? MarkFlawLineCut(*list, id, count, Order().CurrentOrderFile, now()) : 1;
    TellFlawBoardRefusal(id, result);
    return result;
}

void TellFlawBoardRefusal(const QString& id, int result)
{
    // Only a success triggers the write-back hook; 1 and 2 are reported instead.
    if (result == 0)
        flawListChanged();
    if (result == 1)
        TellOrLog(QStringLiteral("Platte ") + id + QStringLiteral(" ist in der Fehlstellen.Dat nicht vorhanden"));
    else if (result == 2)
        TellOrLog(QStringLiteral("Diese Platte wurde bereits zugeschnitten"));
}

QString NextFlawRemnantId(const QStringList& list, const QString& baseId)
{
    // The base is everything after the first "-" of baseId. Base "P17" with "!R03-P17" and
    // "!R07-P17" in the list gives "!R08-P17"; with none it gives "!R01-P17".
    const int dash = baseId.indexOf(QLatin1Char('-'));
    const QString base = dash >= 0 ? baseId.mid(dash + 1) : QString();
    // The number runs from the third character up to the first "-", so
    // offcuts past !R99 (!R100-...) keep counting instead of repeating.
    int highest = 0;
    for (const QString& line : list) {
        const int bar = line.indexOf(QLatin1Char('|'));
        const QString id = bar >= 0 ? line.left(bar) : line;
        if (!id.startsWith(QLatin1String("!R")))
            continue;
        const int idDash = id.indexOf(QLatin1Char('-'), 2);
        if (idDash < 0 || id.mid(idDash + 1) != base)
            continue;
        // A number that does not parse counts as 0.
        const int n = ParseInt(id.mid(2, idDash - 2), 0);
        highest = std::max(highest, n);
    }
    return QStringLiteral("!R") + twoDigits(highest + 1) + QLatin1Char('-') + base;
}

void AddFlawRemnant(const QString& material, const QString& baseId, int count, double length, double width,
                    const QString& flawRecords)
{
    (void)count;
    QStringList* list = loadedFlawList();
    if (!list)
        return;
    // Ten fields and then the "¶" directly, so when split again field 11 comes out empty.
    const QStringList fields{NextFlawRemnantId(*list, baseId),
                             material,
                             QStringLiteral("J"),
                             FloatToStrGeneral(length),
                             FloatToStrGeneral(width),
                             QStringLiteral("0"),
                             FileNameOnly(Order().CurrentOrderFile),
                             QString(),
                             QStringLiteral("10"),
                             FloatToStrGeneral(DateTimeToDays(now()))};
    list->append(fields.join(QLatin1Char('|')) + FlawSeparator + flawRecords);
    flawListChanged();
}
