#include "export/GibenFiles.h"

#include "app/OrderModel.h"
#include "export/CutTree.h"
#include "export/ExportFiles.h"
#include "foundation/AtomicFile.h"
#include "foundation/Codepage.h"
#include "foundation/LibFiles.h"
#include "foundation/LibText.h"
#include "foundation/Settings.h"
#include "optimiser/ResultLine.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace {

// Cut kinds by level of the cut tree: head, rip, cross and Z cuts.
constexpr int HeadKind = 2;
constexpr int Levels = 4;

// Writes the pieces of a node at `level` and, below each, its own cuts.
// Pieces cut alike one after another make one record with their count.
void writeCuts(const cuttree::Node& n, int level, const cuttree::Tree& tree, const QList<int>& rows,
               const QString& prefix, QStringList& out)
{
    auto rowOf = [&](int item) { return tree.items[item].offcut ? 0 : rows[tree.items[item].block]; };
    for (qsizetype i = 0; i < n.children.size();) {
        const cuttree::Node& piece = n.children[i];
        int count = 1;
        while (i + count < n.children.size() && count < 99
               && cuttree::SameCuts(piece, n.children[i + count], tree, rowOf))
            ++count;
        const int row = piece.item >= 0 ? rowOf(piece.item) : 0;
        out << prefix + QString::number(HeadKind + level) + GibenNumber(row, 2)
                + GibenNumber(piece.size(n.alongX) * 10, 5) + GibenNumber(count, 2);
        writeCuts(piece, level + 1, tree, rows, prefix, out);
        i += count;
    }
}

struct Plan {
    QString material;
    double thickness = 0, length = 0, width = 0;
    int count = 0;
    int number = 0;
};

} // namespace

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

QList<GibenFile> GibenFiles(const QStringList& result, bool trimLeft, bool trimTop, QStringList* unfreed)
{
    QList<GibenFile> files;
    const resultline::ParsedResult parsed = resultline::parseResult(result);
    Plan plan;
    QString lastMaterial;
    int planIndex = -1;

    for (const QString& line : result) {
        const QStringList f = line.split(QLatin1Char('|'));
        if (f.value(0) != QLatin1String("P"))
            continue;
        ++planIndex;
        if (TextToFloat(f.value(4)) < 0.2)
            continue; // a bar plan writes nothing
        plan.material = f.value(1);
        plan.thickness = TextToFloat(f.value(2));
        plan.length = TextToFloat(f.value(3));
        plan.width = TextToFloat(f.value(4));
        plan.count = ParseInt(f.value(8), 0);
        if (files.isEmpty() || plan.material != lastMaterial) {
            files << GibenFile{files.isEmpty() ? QString() : QLatin1Char('_') + QString::number(files.size()), {}};
            plan.number = 0;
        }
        lastMaterial = plan.material;
        ++plan.number;
        const QString prefix =
            GibenText(plan.material, 15) + GibenNumber(plan.thickness, 3) + GibenNumber(plan.number, 2);
        files.last().lines << prefix + QStringLiteral("1") + GibenNumber(plan.count, 5)
                + GibenNumber(plan.length * 10, 5) + GibenNumber(plan.width * 10, 5);

        // The saw takes the trims of the ticked sides itself: the cuts start
        // inside them. An untrimmed side's trim is cut as waste.
        const resultline::PlanView& view = parsed.plans.value(planIndex);
        if (view.parts.isEmpty())
            continue;
        const resultline::PlanHeader& h = view.header;
        cuttree::Layout layout = cuttree::LayoutOf(view, true);
        const double dx = trimLeft ? 0 : h.trimLeft() / 10.0, dy = trimTop ? 0 : h.trimTop() / 10.0;
        layout.length += trimLeft ? 0 : (h.trimLeft() + h.trimRight()) / 10.0;
        layout.width += trimTop ? 0 : (h.trimTop() + h.trimBottom()) / 10.0;
        for (cuttree::Item& item : layout.items) {
            item.r.x += dx;
            item.r.y += dy;
        }
        const std::optional<cuttree::Tree> tree = cuttree::BuildCutTree(layout, true, Levels);
        if (!tree) {
            if (unfreed)
                unfreed->append(QStringLiteral("Schnittplan %1 (%2)").arg(planIndex + 1).arg(plan.material));
            continue;
        }
        QList<int> rows;
        for (const resultline::BlockRecord& b : view.parts)
            rows << std::max(0, b.row());
        writeCuts(tree->root, 0, *tree, rows, prefix, files.last().lines);
    }
    return files;
}

bool ExportGiben(const QString& fileName)
{
    const QStringList& result = Order().OptimisationResult;
    if (result.isEmpty()) {
        platform::showMessage(QStringLiteral("Der Auftrag wurde noch nicht optimiert!"));
        return false;
    }
    QStringList unfreed;
    const QList<GibenFile> files = GibenFiles(result, settings::checked(QStringLiteral("Anschnitt_links")),
                                              settings::checked(QStringLiteral("Anschnitt_oben")), &unfreed);
    if (!unfreed.isEmpty()) {
        ReportExportError(QStringLiteral("Keine GIBEN-Datei geschrieben: diese Schnittpläne lassen sich nicht mit "
                                         "Kopf-, Längs-, Quer- und Z-Schnitten in ihre Teile zerlegen:\r\n")
                          + unfreed.join(QStringLiteral(", ")));
        return false;
    }
    if (files.isEmpty()) {
        platform::showMessage(QStringLiteral("Der Auftrag enthält keinen Plattenplan: keine GIBEN-Datei geschrieben."));
        return false;
    }
    const QString disk = ToDiskPath(fileName);
    const QFileInfo info(disk);
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = info.suffix().isEmpty() ? disk : disk.left(disk.size() - extension.size());
    // The files of a run replace the last run's as a whole: a material file
    // "<name>_<n>" of an earlier run with more materials goes with them.
    atomicfile::FileSet set;
    for (const GibenFile& file : files)
        set.add(base + file.suffix + extension,
                codepage::toAnsi(file.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    const QFileInfo baseInfo(base);
    const QRegularExpression earlier(QLatin1Char('^') + QRegularExpression::escape(baseInfo.fileName()) +
                                     QStringLiteral("_[0-9]+") + QRegularExpression::escape(extension) +
                                     QLatin1Char('$'));
    for (const QString& name : baseInfo.dir().entryList(QDir::Files))
        if (earlier.match(name).hasMatch())
            set.retire(baseInfo.dir().filePath(name));
    return CommitExportFiles(set);
}
