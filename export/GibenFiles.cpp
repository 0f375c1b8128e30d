#include "export/GibenFiles.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "export/CutTree.h"
#include "export/Recuts.h"
#include "export/ExportFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "workspace/ResultLine.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <functional>

namespace {

// Cut kinds by level: head, rip, cross and Z cuts.
constexpr int HeadKind = 2;
constexpr int Levels = 4;
// The widest numbers the fields hold: plan number and row (2), counts and
// sizes (5).
constexpr int MaxTwo = 99;
constexpr qint64 MaxFive = 99999;

// A board as the saw gets it: a plan's board or a recut piece of it.
struct Sheet {
    qint64 count = 0;
    double length = 0, width = 0; // mm
    QStringList cuts;             // the cut records from the kind on
    bool wide = false;            // a size does not fit its field
    QList<cuttree::RecutSource> sources; // a recut plan: the sheets and records its pieces come off
};

QString cutRecord(int level, int row, double size, int count)
{
    return QString::number(HeadKind + level) + GibenNumber(row, 2) + GibenNumber(size * 10, 5)
        + GibenNumber(count, 2);
}

// Writes the cut records of a tree: the pieces of a node and, below each,
// its own cuts. Pieces cut alike one after another make one record with
// their count. A piece at the Z level that still needs cuts is written
// without a row and kept for a recut plan.
class CutWriter {
public:
    CutWriter(const cuttree::Tree& tree, const QList<int>& rows, Sheet* sheet)
        : tree_(tree), rows_(rows), sheet_(sheet)
    {
    }

    // A series piece has no row: its record frees it with the row 0.
    int rowOf(int item) const
    {
        const cuttree::Item& i = tree_.items[item];
        return i.offcut || i.series ? 0 : rows_[i.block];
    }

    // `times`: how often the node is cut (its pieces cut alike above it).
    void write(const cuttree::Node& n, int level, int times = 1)
    {
        auto key = [this](int item) { return rowOf(item); };
        for (qsizetype i = 0; i < n.children.size();) {
            const cuttree::Node& piece = n.children[i];
            int count = 1;
            while (i + count < n.children.size() && count < MaxTwo
                   && cuttree::SameCuts(piece, n.children[i + count], tree_, key))
                ++count;
            const int row = piece.item >= 0 ? rowOf(piece.item) : 0;
            if (sheet_) {
                // A strip that is one placed piece (as wide as the board less
                // its trims) still gets its rip and its cross cut, as every
                // strip does: a saw that takes each trim with the first cut
                // of its level would otherwise leave the top trim on it.
                const bool wholeStrip = level == 0 && piece.item >= 0;
                sheet_->cuts << cutRecord(level, wholeStrip ? 0 : row, piece.size(n.alongX), count);
                if (wholeStrip)
                    sheet_->cuts << cutRecord(level + 1, 0, piece.size(!n.alongX), 1)
                                 << cutRecord(level + 2, row, piece.size(n.alongX), 1);
                sheet_->wide = sheet_->wide || RoundHalfAway(piece.size(n.alongX) * 10) > MaxFive
                    || (wholeStrip && RoundHalfAway(piece.size(!n.alongX) * 10) > MaxFive);
            }
            if (row > MaxTwo)
                wideRows.insert(row);
            if (!piece.leaf()) {
                if (level + 1 < Levels)
                    write(piece, level + 1, times * count);
                else
                    recuts << Recut{&piece, times * count, sheet_ ? int(sheet_->cuts.size()) - 1 : -1};
            }
            i += count;
        }
    }

    // A piece left for recut: how many of it one run cuts off, by which record.
    struct Recut {
        const cuttree::Node* node;
        int times;
        int record;
    };
    QList<Recut> recuts;
    QSet<int> wideRows;

private:
    const cuttree::Tree& tree_;
    const QList<int>& rows_;
    Sheet* sheet_;
};

// The sheets of a board in the order the saw cuts them: its own and, after
// it, a recut plan for every kind of recut piece (pieces cut alike share
// one). nullopt when no straight cuts free the pieces.
std::optional<QList<Sheet>> sheetsOf(const cuttree::Layout& layout, int count, const QList<int>& rows,
                                     QSet<int>& wideRows)
{
    QList<Sheet> byNumber;
    auto key = [&rows](const cuttree::Item& item) { return item.offcut || item.series ? -1 : rows[item.block]; };
    auto cut = [&](const cuttree::Layout& l, int number) -> std::optional<QList<cuttree::LeftPiece>> {
        const std::optional<cuttree::Tree> alongX = cuttree::BuildCutTree(l, true);
        if (!alongX)
            return std::nullopt;
        // Head cuts along the length, or one head cut of the whole length and
        // the tree from the rips on: whichever leaves fewer pieces to recut.
        const cuttree::Tree* tree = &*alongX;
        int top = 0;
        std::optional<cuttree::Tree> acrossFirst;
        if (alongX->depth > Levels) {
            acrossFirst = cuttree::BuildCutTree(l, false);
            if (acrossFirst) {
                CutWriter x(*alongX, rows, nullptr), y(*acrossFirst, rows, nullptr);
                x.write(alongX->root, 0);
                y.write(acrossFirst->root, 1);
                auto pieces = [](const CutWriter& w) {
                    int n = 0;
                    for (const CutWriter::Recut& r : w.recuts)
                        n += r.times;
                    return n;
                };
                if (pieces(y) < pieces(x)) {
                    tree = &*acrossFirst;
                    top = 1;
                }
            }
        }
        Sheet sheet{0, l.length, l.width, {}, false, {}};
        if (top == 1)
            sheet.cuts << cutRecord(0, 0, l.length, 1);
        CutWriter writer(*tree, rows, &sheet);
        writer.write(tree->root, top);
        wideRows.unite(writer.wideRows);
        QList<cuttree::LeftPiece> left;
        for (const CutWriter::Recut& r : writer.recuts)
            left << cuttree::LeftPiece{cuttree::PieceLayout(*r.node, *tree, l.kerf), r.record, r.times};
        byNumber.resize(std::max(byNumber.size(), qsizetype(number) + 1));
        byNumber[number] = sheet;
        return left;
    };
    const std::optional<QList<cuttree::RecutProgram>> programs = cuttree::PlanRecuts(layout, count, key, cut);
    if (!programs)
        return std::nullopt;
    QList<Sheet> sheets;
    for (const cuttree::RecutProgram& p : *programs) {
        Sheet sheet = byNumber[p.number];
        sheet.count = p.runs;
        sheet.sources = p.sources;
        sheets << sheet;
    }
    return sheets;
}

QString planName(int index, const QString& material)
{
    return QStringLiteral("Schnittplan %1 (%2)").arg(index + 1).arg(material);
}

// "100 bis 103, 120"
QString rowRanges(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    QStringList parts;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        parts << (j == i ? QString::number(rows[i])
                         : QStringLiteral("%1 bis %2").arg(rows[i]).arg(rows[j]));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

QString GibenRefusal::notice() const
{
    QStringList why;
    if (!unfreed.isEmpty())
        why << QStringLiteral("diese Schnittpläne lassen sich nicht mit durchgehenden Schnitten in ihre Teile "
                              "zerlegen: ")
                + unfreed.join(QStringLiteral(", "));
    if (!wideRows.isEmpty())
        why << QStringLiteral("die GIBEN-Datei nennt die Zeile eines Teils mit zwei Stellen, diese Zeilen des "
                              "Auftrags sind größer als 99: ")
                + rowRanges(wideRows);
    if (!tooManyRecuts.isEmpty())
        why << QStringLiteral("die Plannummer der GIBEN-Datei hat zwei Stellen, eine Platte und ihre "
                              "Nachschnittpläne tragen höchstens die Nummern 1 bis 99; diese Schnittpläne brauchen "
                              "mehr als 98 Nachschnittpläne: ")
                + tooManyRecuts.join(QStringLiteral(", "));
    if (!wideNumbers.isEmpty())
        why << QStringLiteral("in diesen Schnittplänen passt eine Anzahl oder ein Maß nicht in sein Feld der "
                              "GIBEN-Datei: ")
                + wideNumbers.join(QStringLiteral(", "));
    return QStringLiteral("Keine GIBEN-Datei geschrieben: ") + why.join(QStringLiteral(";\r\n"));
}

QString GibenNumber(double value, int width)
{
    const qint64 v = RoundHalfAway(value);
    QString digits = QString::number(v < 0 ? -v : v).rightJustified(v < 0 ? width - 1 : width, QLatin1Char('0'));
    return v < 0 ? QLatin1Char('-') + digits : digits;
}

QString GibenText(const QString& text, int width)
{
    return TransliterateUmlauts(text).left(width).leftJustified(width, QLatin1Char(' '));
}

QList<GibenFile> GibenFiles(const QStringList& result, bool trimLeft, bool trimTop, GibenRefusal* refusal)
{
    QList<GibenFile> files;
    GibenRefusal found;
    QSet<int> wideRows;
    const resultline::ParsedResult parsed = resultline::parseResult(result);
    QString lastMaterial;
    int number = 0; // the last plan number in the current file
    int planIndex = -1;

    for (const QString& line : result) {
        const QStringList f = line.split(QLatin1Char('|'));
        if (f.value(0) != QLatin1String("P"))
            continue;
        ++planIndex;
        if (TextToFloat(f.value(4)) < 0.2)
            continue; // a bar plan writes nothing
        const QString material = f.value(1);
        const double thickness = TextToFloat(f.value(2));
        const double length = TextToFloat(f.value(3)), width = TextToFloat(f.value(4));
        const int count = ParseInt(f.value(8), 0);

        // The plan's board, and after it its recut plans.
        QList<Sheet> sheets;
        const resultline::PlanView& view = parsed.plans.value(planIndex);
        if (!view.parts.isEmpty() || !view.series.isEmpty()) {
            // The saw takes the trims of the ticked sides itself: the cuts
            // start inside them. An untrimmed side's trim is cut as waste.
            const resultline::PlanHeader& h = view.header;
            cuttree::Layout layout = cuttree::LayoutOf(view, true);
            const double dx = trimLeft ? 0 : h.trimLeft() / 10.0, dy = trimTop ? 0 : h.trimTop() / 10.0;
            layout.length += trimLeft ? 0 : (h.trimLeft() + h.trimRight()) / 10.0;
            layout.width += trimTop ? 0 : (h.trimTop() + h.trimBottom()) / 10.0;
            for (cuttree::Item& item : layout.items) {
                item.r.x += dx;
                item.r.y += dy;
            }
            QList<int> rows;
            for (const resultline::BlockRecord& b : view.parts)
                rows << std::max(0, b.row());
            if (std::optional<QList<Sheet>> cut = sheetsOf(layout, count, rows, wideRows))
                sheets = *cut;
            else if (const QString edge = cuttree::NarrowEdgeText(layout); !edge.isEmpty())
                found.unfreed << planName(planIndex, material) + QStringLiteral(" (") + edge
                        + QStringLiteral("; nur die Säge selbst nimmt ihn als Anschnitt)");
            else
                found.unfreed << planName(planIndex, material);
        }
        if (sheets.isEmpty())
            sheets << Sheet{count, length, width, {}, false, {}};
        sheets.first().length = length; // the header gives the board before trims
        sheets.first().width = width;

        const bool fits = number + sheets.size() <= MaxTwo;
        if (files.isEmpty() || material != lastMaterial || !fits) {
            files << GibenFile{files.isEmpty() ? QString() : QLatin1Char('_') + QString::number(files.size()), {}, {}};
            number = 0;
        }
        lastMaterial = material;
        // A board and its recut plans share a file: the plan number's two
        // places hold the board and 98 recut plans.
        if (sheets.size() > MaxTwo)
            found.tooManyRecuts << planName(planIndex, material)
                    + QStringLiteral(": %1 Nachschnittpläne").arg(sheets.size() - 1);
        bool wide = RoundHalfAway(thickness) > 999;
        const int first = number + 1; // the board's plan number
        for (const Sheet& sheet : sheets) {
            ++number;
            if (&sheet != &sheets.first()) {
                GibenRecutPlan plan{number, sheet.count, sheet.length, sheet.width, {}};
                for (const cuttree::RecutSource& s : sheet.sources)
                    plan.from << std::pair{first + s.program, s.record + 1};
                files.last().recutPlans << plan;
            }
            const QString prefix = GibenText(material, 15) + GibenNumber(thickness, 3) + GibenNumber(number, 2);
            files.last().lines << prefix + QStringLiteral("1") + GibenNumber(sheet.count, 5)
                    + GibenNumber(sheet.length * 10, 5) + GibenNumber(sheet.width * 10, 5);
            for (const QString& cut : sheet.cuts)
                files.last().lines << prefix + cut;
            wide = wide || sheet.wide || sheet.count > MaxFive || RoundHalfAway(sheet.length * 10) > MaxFive
                || RoundHalfAway(sheet.width * 10) > MaxFive;
        }
        if (wide)
            found.wideNumbers << planName(planIndex, material);
    }
    found.wideRows = QList<int>(wideRows.begin(), wideRows.end());
    std::sort(found.wideRows.begin(), found.wideRows.end());
    if (refusal)
        *refusal = found;
    return files;
}

namespace {

// The file name of a file of the export: the chosen name with the file's
// suffix before its extension.
QString fileNameWith(const QString& fileName, const QString& suffix)
{
    const QFileInfo info(fileName);
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return fileName.left(fileName.size() - extension.size()) + suffix + extension;
}

} // namespace

QStringList GibenRecutList(const QList<GibenFile>& files, const QString& fileName)
{
    QStringList out;
    for (const GibenFile& file : files) {
        const QString name = QFileInfo(fileNameWith(fileName, file.suffix)).fileName();
        for (const GibenRecutPlan& plan : file.recutPlans) {
            // "Plan 1 Satz 8, 12; Plan 4 Satz 3"
            QStringList from;
            int last = -1;
            for (const auto& [number, record] : plan.from) {
                if (number != last)
                    from << QStringLiteral("Plan %1 Satz %2").arg(number).arg(record);
                else
                    from.last() += QStringLiteral(", ") + QString::number(record);
                last = number;
            }
            // Sizes to the tenth the header gives them in.
            auto mm = [](double v) { return FloatToStrGeneral(RoundHalfAway(v * 10) / 10.0); };
            out << name + QStringLiteral(" Plan %1 (").arg(plan.plan) + mm(plan.length) + QStringLiteral(" x ")
                    + mm(plan.width) + QStringLiteral(" mm, %1 mal): ").arg(plan.count)
                    + QStringLiteral("Nachschnitt aus ") + from.join(QStringLiteral("; "));
        }
    }
    return out;
}

bool ExportGiben(const QString& fileName)
{
    const QString disk = ToDiskPath(fileName);
    const QFileInfo info(disk);
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = info.suffix().isEmpty() ? disk : disk.left(disk.size() - extension.size());
    const QFileInfo baseInfo(base);
    // The files of a run: base + extension, and one "_<n>" file for each
    // further material.
    const QString earlier = QRegularExpression::escape(baseInfo.fileName()) + QStringLiteral("_[0-9]+")
        + QRegularExpression::escape(extension);
    const SawExportFiles older([&] {
        return QStringList{base + extension} + FilesMatching(baseInfo.path(), earlier);
    });
    const QStringList& result = Order().OptimisationResult;
    if (result.isEmpty()) {
        ReportExportRefused(QStringLiteral("Der Auftrag wurde noch nicht optimiert!"));
        return false;
    }
    GibenRefusal refusal;
    const QList<GibenFile> files = GibenFiles(result, settings::checked(QStringLiteral("Anschnitt_links")),
                                              settings::checked(QStringLiteral("Anschnitt_oben")), &refusal);
    if (refusal.any()) {
        ReportExportError(refusal.notice());
        return false;
    }
    if (files.isEmpty()) {
        ReportExportRefused(QStringLiteral("Der Auftrag enthält keinen Plattenplan: keine GIBEN-Datei geschrieben."));
        return false;
    }
    // The files of a run replace the last run's as a whole: a material file
    // "<name>_<n>" of an earlier run with more materials goes with them.
    atomicfile::FileSet set(filehandle::Kind::Output);
    for (const GibenFile& file : files)
        set.add(base + file.suffix + extension,
                codepage::toAnsi(file.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    for (const QString& path : FilesMatching(baseInfo.path(), earlier))
        set.retire(path);
    if (!CommitExportFiles(set))
        return false;
    // The file has no field for it: which piece each recut plan cuts is
    // told here, to be printed beside the file (a batch writes it to its log).
    const QStringList recuts = GibenRecutList(files, disk);
    if (!recuts.isEmpty()) {
        const QString title = QStringLiteral("GIBEN-Nachschnittpläne: jeder schneidet die Stücke, die der genannte "
                                             "Schnittsatz seines Plans abtrennt (Satz 1 ist der erste Schnitt nach "
                                             "dem Kopfsatz des Plans):");
        if (Program().BatchRunning) {
            WriteBatchLogLine(title);
            for (const QString& line : recuts)
                WriteBatchLogLine(line);
        } else {
            platform::showNotice(title + QStringLiteral("\r\n") + recuts.join(QStringLiteral("\r\n")),
                                 platform::Icon::Information);
        }
    }
    return true;
}
