/*
 * Writes the board list with feedback numbers: one semicolon line per physical board of the
 * optimised result, in number order, with its parts, its remnant and an optional waste mark.
 * BoardNumbersOf gives every plan the number of its first board, BoardFeedbackLines builds the
 * lines from the result and the settings, and ExportBoardFeedbackList decides where the first
 * number comes from. That number is either the one noted for the very same result lines in this
 * program run or the one held from the PDF running-number file, which is released unchanged after
 * writing.
 */
#include "export/BoardFeedbackList.h"

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "export/ExportFiles.h"
#include "export/ListFiles.h"
#include "export/Services.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "platform/Settings.h"
#include "foundation/SharedFile.h"
#include "workspace/ResultLine.h"
#include "foundation/LibFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

BoardFeedbackSettings BoardFeedbackSettings::fromSettings()
{
    BoardFeedbackSettings s;
    // The two trim flags decide below whether the trim is taken off the length and the width.
    s.trimLeft = settings::checked(QStringLiteral("Anschnitt_links"));
    s.trimTop = settings::checked(QStringLiteral("Anschnitt_oben"));
    const MainSettingsValues& m = MainSettings();
    s.wasteHeading = m.Verschnitt;
    s.wasteLarge = m.VerschnittKurzbezeichnung1;
    s.wasteSmall = m.VerschnittKurzbezeichnung0;
    s.wasteMinimum = m.VerschnittMindestGroesse;
    return s;
}

QList<int> BoardNumbersOf(const resultline::ParsedResult& parsed, int first)
{
    // One entry per plan plus one for the next free number; board plans are numbered in a first
    // pass, bar plans in a second, and a negative count adds nothing. E.g. from 10 with plans A
    // (board, 2), B (bar, 3), C (board, 1): A 10, C 12, B 13, last entry 16.
    QList<int> numbers(parsed.plans.size() + 1, 0);
    int number = first;
    for (const bool bars : {false, true})
        for (qsizetype i = 0; i < parsed.plans.size(); ++i)
            if (parsed.plans[i].header.isBar() == bars) {
                numbers[i] = number;
                number += std::max(0, parsed.plans[i].header.count);
            }
    numbers.last() = number;
    return numbers;
}

int HighestPlanFileNumberAfter(const QString& folder)
{
    // Case-insensitive: e.g. "Order-12_Schnittplan.pdf" counts and makes the result at least 13.
    static const QRegularExpression planFile(QStringLiteral("^.+-(\\d+)_Schnittplan\\.PDF$"),
                                             QRegularExpression::CaseInsensitiveOption);
    int next = 0;
    for (const QString& name : QDir(ToDiskPath(folder)).entryList(QDir::Files)) {
        const QRegularExpressionMatch m = planFile.match(name);
        if (m.hasMatch())
            next = std::max(next, m.captured(1).toInt() + 1);
    }
    return next;
}

int HoldFirstBoardNumber(const QString& folderWhenUnset, QString* reason)
{
    // The plan-file scan is handed over as the fallback for a folder without a counter file.
    return HoldPdfRunningNumber(folderWhenUnset, HighestPlanFileNumberAfter, reason);
}

int HoldFirstBoardNumberIn(const QString& folder, QString* reason)
{
    return HoldPdfRunningNumberIn(folder, HighestPlanFileNumberAfter, reason);
}

QString BoardPlanDocumentName(const QString& orderName, int number)
{
    return orderName + QLatin1Char('-') + QString::number(number) + QStringLiteral("_Schnittplan.PDF");
}

namespace {

struct NumbersTaken {
    // The whole result is kept, so a later list reuses the numbers only for identical lines.
    QStringList result;
    int first = 0;
};

std::optional<NumbersTaken>& numbersTaken()
{
    static std::optional<NumbersTaken> taken;
    return taken;
}

} // namespace

void NoteBoardNumbersTaken(const QStringList& result, int first)
{
    numbersTaken() = NumbersTaken{result, first};
}

std::optional<int> BoardNumbersTakenFor(const QStringList& result)
{
    // Any change to the result lines, or no note in this run, gives nullopt.
    if (numbersTaken() && numbersTaken()->result == result)
        return numbersTaken()->first;
    return std::nullopt;
}

QStringList BoardFeedbackLines(const QStringList& result, int first, const BoardFeedbackSettings& s,
                               const std::function<QString(int row)>& remark)
{
    return BoardFeedbackLines(result, resultline::parseResult(result), first, s, remark);
}

QStringList BoardFeedbackLines(const QStringList& result, const resultline::ParsedResult& parsed, int first,
                               const BoardFeedbackSettings& s, const std::function<QString(int row)>& remark)
{
    QString header = QStringLiteral("Plattennummer;Länge;Rbreite;n,Rückmeldenummer;Restestück");
    if (!s.wasteHeading.isEmpty())
        header += QLatin1Char(';') + s.wasteHeading;
    QStringList lines{header};
    // The board order below is the one BoardNumbersOf numbers in, so the numbers rise line by
    // line.
    const QList<int> numbers = BoardNumbersOf(parsed, first);
    // The boards in the order of their numbers: the board plans' boards,
    // then the bars of the bar plans.
    QList<qsizetype> order;
    for (const bool bars : {false, true})
        for (qsizetype p = 0; p < parsed.plans.size(); ++p)
            if (parsed.plans[p].header.isBar() == bars)
                order << p;
    for (const qsizetype p : order) {
        const resultline::PlanView& plan = parsed.plans[p];
        const resultline::PlanHeader& h = plan.header;
        int number = numbers[p];
        // The trim is read as one value; a field of four values reads 0.
        QString rest = result.value(plan.lineIndex);
        // Only the last of the seven TakeBarField results is kept: the seventh field of the plan
        // line, its trim.
        QString trimField;
        for (int f = 1; f <= 7; ++f)
            trimField = TakeBarField(rest);
        const double trim = TextToFloat(trimField);
        const double length = h.length / 10.0;
        const double width = h.width / 10.0;
        // A width under 0.2 mm marks a bar: its free amount is a length, a board's an area in mm².
        // E.g. a 2800 × 2070 board with trim 10 and both flags set starts with 2790 × 2060 =
        // 5,747,400 mm² free.
        const bool bar = width < 0.2;
        const double usableLength = s.trimLeft ? length - trim : length;
        const double usableWidth = s.trimTop ? width - trim : width;
        double free = bar ? usableLength : usableLength * usableWidth;
        auto area = [&](const resultline::BlockRecord& b) {
            return bar ? b.pieces() * (b.length / 10.0) : b.pieces() * (b.length / 10.0) * (b.width / 10.0);
        };
        // Body lines in the order of the result list.
        QStringList parts;
        double remnantWidth = 0;
        int piece = 0;
        // The plan's body ends at the next P or Z line; lines that do not read as blocks are
        // skipped.
        for (int i = plan.lineIndex + 1; i < result.size(); ++i) {
            const QString& line = result.at(i);
            if (line.startsWith(QLatin1String("P|")) || line.startsWith(QLatin1String("Z|")) || line == QLatin1String("Z"))
                break;
            const std::optional<resultline::BlockRecord> b = resultline::parseBlockLine(line);
            if (!b)
                continue;
            if (b->kind == QLatin1Char('T')) {
                // Each piece of a part block gets its remark and a running number over the plan,
                // e.g. "Door|3"; a block without a row of 1 or more still lowers the free area but
                // adds no entry.
                const int row = ParseInt(b->field3, 0);
                if (row >= 1)
                    for (int k = 0; k < b->pieces(); ++k)
                        parts << remark(row) + QLatin1Char('|') + QString::number(++piece);
                free -= area(*b);
            } else if (b->kind == QLatin1Char('R')) {
                // A bar's offcut has no width: its field holds the bar marker.
                remnantWidth = bar || b->width <= 1 ? 0 : b->width / 10.0;
                free -= area(*b);
            }
        }
        // mm² to m², the unit of wasteMinimum.
        const double waste = free / 1000000.0;
        const QString remnantText = remnantWidth == 0 ? QString() : FloatToStrGeneral(remnantWidth);
        // Taken before the loop below, so every board of a plan shows the remnant number of the
        // plan's first board, e.g. "R10|90".
        const QString remnantNumber =
            remnantText.isEmpty() ? QString() : QLatin1Char('R') + QString::number(number) + QStringLiteral("|90");
        const QString partList = parts.join(QLatin1Char(','));
        // One line per board, each with the next number; a count of 0 or less writes none. Every
        // line ends with ';'.
        for (int b = 0; b < h.count; ++b) {
            QString line = QString::number(number++) + QLatin1Char(';') + FloatToStrGeneral(length) + QLatin1Char(';')
                + remnantText + QLatin1Char(';') + partList + QLatin1Char(';') + remnantNumber;
            if (!s.wasteHeading.isEmpty())
                line += QLatin1Char(';') + (waste >= s.wasteMinimum ? s.wasteLarge : s.wasteSmall);
            lines << line + QLatin1Char(';');
        }
    }
    return lines;
}

bool ExportBoardFeedbackList(const QString& target)
{
    if (!ExportNameGiven(target))
        return false;
    const QStringList& result = Order().OptimisationResult;
    if (result.isEmpty()) {
        ReportExportRefused(QStringLiteral("Der Auftrag wurde noch nicht optimiert!"));
        return false;
    }
    // Read once: for the check and for the lines.
    const resultline::ParsedResult parsed = resultline::parseResult(result);
    if (parsed.plans.isEmpty()) {
        ReportExportRefused(QStringLiteral("Der Auftrag enthält keinen Schnittplan: keine Plattenliste geschrieben."));
        return false;
    }
    const QString home = ListHomeFolder();
    // The boards keep the numbers the plan files of this result took; else
    // they take the numbers those files will take.
    std::optional<int> first = BoardNumbersTakenFor(result);
    // Only when no note matches is the counter held; a hold that fails leaves nothing held and
    // writes nothing.
    if (!first) {
        QString reason;
        const int held = HoldFirstBoardNumber(home, &reason);
        if (held < 0) {
            ReportExportError(QStringLiteral("Keine Plattenliste geschrieben: ") + reason);
            return false;
        }
        first = held;
    }
    const QStringList lines = BoardFeedbackLines(result, parsed, *first, BoardFeedbackSettings::fromSettings(),
                                                 [](int row) { return Order().SG_Quorix.Cell(ColBemerkung, row); });
    const QString path = ListTargetPath(home, target);
    QString error;
    // The lines are written before the counter is released; this list never advances the number.
    const bool ok = WriteListFile(path, lines, &error);
    // The running-number file is released unchanged, also after a failure.
    if (SharedFileIsOpen())
        ReleasePdfRunningNumber();
    if (!ok)
        ReportFileWriteError(path, error);
    return ok;
}
