#include "export/GibenFiles.h"

#include "app/OrderModel.h"
#include "export/ExportFiles.h"
#include "foundation/Codepage.h"
#include "foundation/LibFiles.h"
#include "foundation/LibText.h"
#include "foundation/Settings.h"
#include "platform/Dialogs.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace {

// Positions and sizes are computed from decimal millimetres: equal within
// a thousandth of a millimetre.
constexpr double Eps = 0.001;
bool same(double a, double b) { return std::abs(a - b) <= Eps; }
bool atMost(double a, double b) { return a <= b + Eps; }

enum CutKind { Head = 2, Rip = 3, Cross = 4, ZCut = 5 };

struct Block {
    int row = 0;
    double x = 0, y = 0;
    int nx = 1, ny = 1;
    double l = 0, w = 0;
    double strip = 0;
    bool column = false;
    bool taken = false;
    double tx = 0, ty = 0; // total size along x and y
};

class PlanCutter {
public:
    PlanCutter(const QString& prefix, double kerf, double usableLength, double usableWidth, double boardLength,
               QList<Block>& blocks, QStringList& out)
        : prefix_(prefix), k_(kerf), ul_(usableLength), uw_(usableWidth), bl_(boardLength), blocks_(blocks),
          out_(out)
    {
    }

    void run()
    {
        if (blocks_.isEmpty())
            return;
        bool anyStrip = false;
        double a = 0;
        while (Block* s = nextStripBlock()) {
            anyStrip = true;
            s->taken = true;
            cut(Head, s->tx);
            cut(Rip, s->w, s->ny);
            cut(Cross, s->l, s->nx, s->row);
            a = s->x + s->tx;
            d_ = s->ty;
            stripStep(a, 0);
        }
        if (anyStrip) {
            double right = 0;
            for (const Block& b : blocks_)
                right = std::max(right, b.x + b.tx);
            const double rest = right - a - k_;
            if (rest > 50)
                cut(Head, rest);
            stripStep(ul_, a + k_);
        } else {
            cut(Head, bl_);
            d_ = 0;
            stripStep(ul_, 0);
        }
    }

private:
    void cut(CutKind kind, double size, int count = 1, int row = 0)
    {
        out_ << prefix_ + QString::number(int(kind)) + GibenNumber(row, 2) + GibenNumber(size * 10, 5)
                + GibenNumber(count, 2);
    }

    Block* nextStripBlock()
    {
        Block* best = nullptr;
        for (Block& b : blocks_)
            if (!b.taken && b.column && same(b.strip, uw_) && (!best || b.x < best->x))
                best = &b;
        return best;
    }

    void stripStep(double a, double b)
    {
        for (;;) {
            Block* rip = nullptr;
            for (Block& c : blocks_)
                if (!c.taken && !c.column && same(c.x, b) && !(c.x + c.strip < a - Eps) && (!rip || c.y < rip->y))
                    rip = &c;
            if (!rip) {
                bool left = false;
                for (const Block& c : blocks_)
                    left = left
                        || (!c.taken && atMost(b, c.x) && atMost(c.x, a) && atMost(d_, c.y) && atMost(c.y, uw_));
                if (left) {
                    cut(Rip, uw_ - d_ - k_);
                    remainingCuts(uw_, d_, a, b);
                }
                return;
            }
            rip->taken = true;
            cut(Rip, rip->ty);
            if (rip->ny == 1) {
                cut(Cross, rip->l, rip->nx, rip->row);
            } else {
                cut(Cross, rip->l, rip->nx);
                cut(ZCut, rip->w, rip->ny, rip->row);
            }
            d_ = rip->y + rip->ny * rip->w;
            remainingCuts(d_, 0, a, b);
        }
    }

    void remainingCuts(double top, double bottom, double right, double left)
    {
        bool first = true;
        double lastRun = 0;
        for (;;) {
            Block* next = nullptr;
            for (Block& c : blocks_)
                if (!c.taken && atMost(left, c.x) && atMost(c.x, right) && atMost(bottom, c.y) && atMost(c.y, top)
                    && (!next || c.x < next->x))
                    next = &c;
            if (!next)
                return;
            next->taken = true;
            const double run = next->nx * next->l;
            if (next->column || first || !same(run, lastRun))
                cut(Cross, next->l, next->nx);
            cut(ZCut, next->w, next->ny, next->row);
            first = false;
            lastRun = run;
        }
    }

    QString prefix_;
    double k_, ul_, uw_, bl_;
    double d_ = 0;
    QList<Block>& blocks_;
    QStringList& out_;
};

struct Plan {
    QString material;
    double thickness = 0, length = 0, width = 0, kerf = 0, trim = 0;
    int count = 0;
    int number = 0;
    QList<Block> blocks;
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

QList<GibenFile> GibenFiles(const QStringList& result, bool trimLeft, bool trimTop)
{
    QList<GibenFile> files;
    Plan plan;
    bool inBoardPlan = false;
    QString lastMaterial;

    auto flush = [&] {
        if (!inBoardPlan)
            return;
        const double ul = trimLeft ? plan.length - plan.trim : plan.length;
        const double uw = trimTop ? plan.width - plan.trim : plan.width;
        const QString prefix = GibenText(plan.material, 15) + GibenNumber(plan.thickness, 3)
            + GibenNumber(plan.number, 2);
        PlanCutter(prefix, plan.kerf, ul, uw, plan.length, plan.blocks, files.last().lines).run();
        plan.blocks.clear();
    };

    for (const QString& line : result) {
        const QStringList f = line.split(QLatin1Char('|'));
        const QString kind = f.value(0);
        if (kind == QLatin1String("P")) {
            flush();
            inBoardPlan = TextToFloat(f.value(4)) >= 0.2;
            if (!inBoardPlan)
                continue; // a bar plan writes nothing
            plan.material = f.value(1);
            plan.thickness = TextToFloat(f.value(2));
            plan.length = TextToFloat(f.value(3));
            plan.width = TextToFloat(f.value(4));
            plan.kerf = TextToFloat(f.value(5));
            plan.trim = TextToFloat(f.value(6)); // a list of several values reads as 0
            plan.count = ParseInt(f.value(8), 0);
            if (files.isEmpty() || plan.material != lastMaterial) {
                files << GibenFile{files.isEmpty() ? QString() : QLatin1Char('_') + QString::number(files.size()),
                                   {}};
                plan.number = 0;
            }
            lastMaterial = plan.material;
            ++plan.number;
            files.last().lines << GibenText(plan.material, 15) + GibenNumber(plan.thickness, 3)
                    + GibenNumber(plan.number, 2) + QStringLiteral("1") + GibenNumber(plan.count, 5)
                    + GibenNumber(plan.length * 10, 5) + GibenNumber(plan.width * 10, 5);
        } else if (kind == QLatin1String("T") && inBoardPlan) {
            Block b;
            b.row = ParseInt(f.value(2), 0);
            b.x = TextToFloat(f.value(7));
            b.y = TextToFloat(f.value(8));
            b.nx = ParseInt(f.value(9), 1);
            b.ny = ParseInt(f.value(10), 1);
            b.l = TextToFloat(f.value(11));
            b.w = TextToFloat(f.value(12));
            if (f.value(13) == QLatin1String("T"))
                std::swap(b.l, b.w);
            b.strip = TextToFloat(f.value(14));
            b.column = f.value(15) == QLatin1String("T");
            b.tx = b.nx * b.l + (b.nx - 1) * plan.kerf;
            b.ty = b.ny * b.w + (b.ny - 1) * plan.kerf;
            plan.blocks << b;
        }
    }
    flush();
    return files;
}

bool ExportGiben(const QString& fileName)
{
    const QStringList& result = Order().OptimisationResult;
    if (result.isEmpty()) {
        platform::showMessage(QStringLiteral("Der Auftrag wurde noch nicht optimiert!"));
        return false;
    }
    const QList<GibenFile> files = GibenFiles(result, settings::checked(QStringLiteral("Anschnitt_links")),
                                              settings::checked(QStringLiteral("Anschnitt_oben")));
    if (files.isEmpty()) {
        platform::showMessage(QStringLiteral("Der Auftrag enthält keinen Plattenplan: keine GIBEN-Datei geschrieben."));
        return false;
    }
    const QString disk = ToDiskPath(fileName);
    const QFileInfo info(disk);
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = info.suffix().isEmpty() ? disk : disk.left(disk.size() - extension.size());
    for (const GibenFile& file : files) {
        const QString path = base + file.suffix + extension;
        QString error;
        const QString text = file.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        if (!WriteExportFile(path, codepage::toAnsi(text), &error)) {
            ReportFileWriteError(QFileInfo(path).fileName(), error);
            return false;
        }
    }
    return true;
}
