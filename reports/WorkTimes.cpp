/*
 * Estimates workshop hours for an order in four blocks: board cutting, bar cutting, edging and
 * article production. ComputeWorkTimes first collects quantities per material into WorkLists:
 * boards, parts and cut length from the result plans, and edge pieces and lengths from the order
 * rows. It then turns each entry into seconds using master table fields, falls back to the
 * settings where those fields are zero or missing, and adds the hours to the block totals and
 * per-material lists. Production time comes from productionSeconds. The settings are a snapshot
 * taken by WorkTimeSettings::fromSettings.
 */
#include "reports/WorkTimes.h"

#include "workspace/OrderModel.h"
#include "foundation/CutSize.h"
#include "foundation/MasterTable.h"
#include "platform/LibText.h"
#include "platform/Settings.h"
#include "workspace/ResultLine.h"
#include "workspace/OrderReading.h"

using namespace orderreading;

// A linear search with an exact, case-sensitive key compare; the first equal entry receives the
// hours.
void AddMaterialHours(TMaterialArray& list, const QString& key, double hours)
{
    for (TMaterialEntry& e : list) {
        if (e.Key == key) {
            e.Hours += hours;
            return;
        }
    }
    list.append(TMaterialEntry{key, hours});
}

WorkTimeSettings WorkTimeSettings::fromSettings()
{
    WorkTimeSettings s;
    auto n = [](const char* name) { return Number(settings::text(QString::fromLatin1(name))); };
    auto c = [](const char* name) { return settings::checked(QString::fromLatin1(name)); };
    s.TE_Stundenlohn = n("TE_Stundenlohn");
    s.TE_Schnittgeschw = n("TE_Schnittgeschw");
    s.TE_SchnittZeit = n("TE_SchnittZeit");
    s.TE_Einstellzeit = n("TE_Einstellzeit");
    s.TE_Zeit_Plattenart = n("TE_Zeit_Plattenart");
    s.TE_Zeit_Platte = n("TE_Zeit_Platte");
    s.TE_Stunde_Stange = n("TE_Stunde_Stange");
    s.TE_Schnittzeit_stange = n("TE_Schnittzeit_stange");
    s.TE_Einstellzeit_Stange = n("TE_Einstellzeit_Stange");
    s.TE_Zeit_Stangenart = n("TE_Zeit_Stangenart");
    s.TE_Zeit_Stange = n("TE_Zeit_Stange");
    // Kept as text because ComputeWorkTimes picks cost-per-cut mode by whether this text is empty,
    // not by its value.
    s.KostenProSchnitt = settings::text(QStringLiteral("KostenProSchnitt"));
    s.KanteStundenlohn = n("KanteStundenlohn");
    s.KanteGeschwindigkeit = n("KanteGeschwindigkeit");
    s.KanteRuestzeit = n("KanteRuestzeit");
    s.KantenartRuestzeit = n("KantenartRuestzeit");
    s.KostenFertigung = n("KostenFertigung");
    s.AnschnittZurSchnittlaenge = c("AnschnittZurSchnittlaenge");
    s.Anschnitt_links = c("Anschnitt_links");
    s.Anschnitt_oben = c("Anschnitt_oben");
    s.AnschnittStangenLinks = c("AnschnittStangenLinks");
    return s;
}

namespace {

// A work list keyed by a text of at most 50 characters, found ignoring
// case and kept in upper case, in the order of first use.
template <typename T>
struct WorkList {
    QStringList keys;
    QVector<T> items;
    // The key is cut to 50 characters and upper-cased, so "abc" and "ABC" share one entry. A new
    // key gets a default T. The returned reference points into items and should be used before the
    // next call appends.
    T& at(const QString& text)
    {
        const QString key = UpperText(text.left(50));
        const int i = int(keys.indexOf(key));
        if (i >= 0)
            return items[i];
        keys.append(key);
        items.append(T());
        return items.last();
    }
};

struct BoardWork {
    int Boards = 0;
    qint64 Parts = 0;
    double CutLength = 0; // mm
};
struct BarWork {
    int Bars = 0;
    qint64 Cuts = 0;
};
struct EdgeWork {
    qint64 Pieces = 0;
    double Length = 0; // mm
};

// Result sizes are tenths of a millimetre: 25000 becomes 2500.0 mm.
double mm(qint64 tenths) { return tenths / 10.0; }

double roundCurrency(double v) { return RoundDecimals(v, 4); }

// Seconds of articles: order rows without sizes whose material is an
// article, and extra items that are articles.
double productionSeconds()
{
    double seconds = 0;
    for (int row = 1; row <= LastRow(); ++row) {
        const double qty = Number(Cell(2, row));
        // Rows with a zero quantity, or with text in column 5 or 6, are skipped.
        if (qty == 0 || !Cell(5, row).isEmpty() || !Cell(6, row).isEmpty())
            continue;
        if (Locate(Artikel, Cell(4, row)))
            seconds += qty * FieldNumber(Artikel, 10) * 60;
    }
    for (int row = 1; row <= LastExtraRow(); ++row) {
        const double qty = Number(ExtraCell(2, row));
        if (qty != 0 && Locate(Artikel, ExtraCell(1, row)))
            seconds += qty * FieldNumber(Artikel, 10) * 60;
    }
    return seconds;
}

} // namespace

void ComputeWorkTimes(TArbeitszeiten_Rec& rec, const WorkTimeSettings& settings)
{
    ComputeWorkTimes(rec, Order().OptimisationResult, settings);
}

void ComputeWorkTimes(TArbeitszeiten_Rec& rec, const QStringList& resultLines, const WorkTimeSettings& s)
{
    WorkList<BoardWork> boards;
    WorkList<BarWork> bars;
    WorkList<EdgeWork> edges;

    // 1. The plans: boards, bars, trim cuts, parts and cut lengths.
    const resultline::ParsedResult result = resultline::parseResult(resultLines);
    for (const resultline::PlanView& plan : result.plans) {
        const resultline::PlanHeader& h = plan.header;
        const QString material = UpperText(h.material);
        const double length = mm(h.length), width = mm(h.width);
        const int count = h.count;
        // A plan narrower than 0.2 mm counts as a bar.
        const bool bar = width < 0.2;
        if (bar) {
            bars.at(material).Bars += count;
        } else {
            double trim = 0;
            // Each trim adds one cut per board: a left trim across the width, a top trim along the
            // length. For example, 3 boards of 2800 x 2070 with both trims add 3*2070 + 3*2800 =
            // 14610 mm.
            if (s.AnschnittZurSchnittlaenge) {
                if (s.Anschnitt_links && h.trimLeft() > 0)
                    trim += count * width;
                if (s.Anschnitt_oben && h.trimTop() > 0)
                    trim += count * length;
            }
            BoardWork& w = boards.at(material);
            w.Boards += count;
            w.CutLength += trim;
        }
        for (const resultline::BlockRecord& t : plan.parts) {
            double l = mm(t.length), w = mm(t.width);
            // For a turned block, length and width are swapped before the cut lengths are worked
            // out.
            if (t.turned)
                std::swap(l, w);
            // The strip's leftover is the strip size minus the parts' extent along the strip. For
            // 3 pieces of 600 x 400 in a row of a 2000 mm strip, that is 2000 - 1800 = 200. The
            // block's cut length is then 3*(600+400) + 200 = 3200 mm.
            const double strip = mm(t.stripSize) - (t.stripAlongY ? t.ny * w : t.nx * l);
            const qint64 pieces = qint64(t.nx) * t.ny;
            const double blockCut = (l + w) * pieces + strip;
            if (bar) {
                // On bars, each piece costs one cut on each of the plan's bars.
                bars.at(material).Cuts += pieces * count;
            } else {
                BoardWork& bw = boards.at(material);
                bw.Parts += pieces * count;
                bw.CutLength += count * blockCut;
            }
        }
    }

    // 2. Edges of the order rows, with the cut sizes.
    const cutsize::Options cut = cutsize::Options::fromSettings();
    for (int row = 1; row <= LastRow(); ++row) {
        double length = 0, width = 0;
        CutSizeMm(row, cut, length, width);
        // Rows whose cut width is under 0.2 mm are bars and have no edges.
        if (width < 0.2)
            continue;
        const int qty = TextToInt(Cell(2, row));
        const struct {
            int col;
            double side;
        } sides[] = {{7, length}, {9, length}, {8, width}, {10, width}};
        for (const auto& e : sides) {
            const QString text = Cell(e.col, row);
            if (text.isEmpty())
                continue;
            EdgeWork& w = edges.at(text);
            w.Pieces += qty;
            w.Length += qty * e.side;
        }
    }

    // 3. Board cutting.
    TArbeitszeit& b = rec.BoardCutting;
    b.Hours = 0;
    b.CutCost = 0;
    b.MaterialHours.clear();
    b.HourlyRate = roundCurrency(s.TE_Stundenlohn);
    for (int i = 0; i < boards.keys.size(); ++i) {
        const QString& key = boards.keys[i];
        const BoardWork& w = boards.items[i];
        double speed = 0, perCut = 0, partTime = 0;
        if (Locate(Platten, key)) {
            speed = FieldNumber(Platten, 99);
            perCut = FieldNumber(Platten, 100);
            partTime = FieldNumber(Platten, 101);
        }
        // Only when the master gives neither speed nor time per cut are both taken from the
        // settings, so a master speed with no time per cut keeps time per cut at 0.
        if (speed == 0 && perCut == 0) {
            speed = s.TE_Schnittgeschw;
            perCut = s.TE_SchnittZeit;
        }
        if (partTime == 0)
            partTime = s.TE_Einstellzeit;
        double seconds = s.TE_Zeit_Platte * w.Boards + s.TE_Zeit_Plattenart + w.Parts * partTime;
        // The speed is metres per minute: 30 gives 500 mm/s, so 14610 mm adds 29.22 seconds.
        if (speed > 0)
            seconds += w.CutLength / (speed / 60 * 1000);
        if (perCut > 0)
            seconds += perCut * w.Parts * 2;
        const double hours = seconds / 3600;
        b.Hours += hours;
        AddMaterialHours(b.MaterialHours, key, hours);
    }

    // 4. Bar cutting: cost per cut, or time.
    TArbeitszeit& p = rec.BarCutting;
    p.Hours = 0;
    p.HourlyRate = roundCurrency(s.TE_Stunde_Stange);
    p.CutCost = 0;
    // Any non-empty text selects this mode, even one that reads as 0.
    const bool costPerCut = !s.KostenProSchnitt.isEmpty();
    for (int i = 0; i < bars.keys.size(); ++i) {
        const QString& key = bars.keys[i];
        const BarWork& w = bars.items[i];
        double cutCost = 0, perCut = 0, partTime = 0;
        if (Locate(Stangen, key)) {
            cutCost = FieldNumber(Stangen, 62);
            perCut = FieldNumber(Stangen, 61);
            partTime = FieldNumber(Stangen, 63);
        }
        if (cutCost == 0)
            cutCost = Number(s.KostenProSchnitt);
        if (perCut == 0)
            perCut = s.TE_Schnittzeit_stange;
        if (partTime == 0)
            partTime = s.TE_Einstellzeit_Stange;
        double seconds = 0;
        if (costPerCut) {
            double cost = w.Cuts * cutCost;
            // With left trim on bars, each bar adds one more cut's cost.
            if (s.AnschnittStangenLinks)
                cost += w.Bars * cutCost;
            cost = roundCurrency(cost);
            p.CutCost += cost;
            // The cost is turned back into time at the hourly rate: a cost of 20 at a rate of 50
            // is 0.4 h, or 1440 s. A rate of 0 gives no time.
            seconds = p.HourlyRate > 0 ? cost / p.HourlyRate * 3600 : 0;
        } else {
            seconds = s.TE_Zeit_Stangenart + w.Cuts * partTime + w.Cuts * perCut + s.TE_Zeit_Stange * w.Bars;
        }
        const double hours = seconds / 3600;
        p.Hours += hours;
        AddMaterialHours(p.MaterialHours, key, hours);
    }

    // 5. Edging.
    TArbeitszeit& k = rec.Edging;
    k.Hours = 0;
    k.CutCost = 0;
    k.HourlyRate = roundCurrency(s.KanteStundenlohn);
    for (int i = 0; i < edges.keys.size(); ++i) {
        const QString& key = edges.keys[i];
        const EdgeWork& w = edges.items[i];
        double speed = s.KanteGeschwindigkeit;
        // A master speed replaces the settings speed only when the field text is non-empty, so a
        // master value of 0 turns off the length time.
        if (Locate(Kanten, key) && !Field(Kanten, 5).isEmpty())
            speed = FieldNumber(Kanten, 5);
        double seconds = s.KanteRuestzeit * w.Pieces + s.KantenartRuestzeit;
        if (speed > 0)
            seconds += w.Length / (speed / 60 * 1000);
        const double hours = seconds / 3600;
        k.Hours += hours;
        AddMaterialHours(k.MaterialHours, key, hours);
    }

    // 6. Production of articles.
    TArbeitszeit& f = rec.Production;
    f.Hours = productionSeconds() / 3600;
    f.HourlyRate = roundCurrency(s.KostenFertigung);
    // Production has no cut cost; its hours come only from the article minutes.
    f.CutCost = 0;
}
