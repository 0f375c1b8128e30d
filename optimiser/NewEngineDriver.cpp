#include "optimiser/NewEngineDriver.h"

#include "platform/CrashReport.h"
#include "workspace/HeaderValues.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "foundation/MasterTable.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "foundation/Logs.h"
#include "workspace/ResultLine.h"
#include "workspace/Sliver.h"
#include "optimiser/WorkerPool.h"
#include "optimiser/OptimisationRun.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace optneu {

namespace {

std::unique_ptr<TOptimierung>& engineSlot()
{
    static std::unique_ptr<TOptimierung> e;
    return e;
}

// Set by AbortNewOptimiser, cleared at every run start; read by the engines
// of a run on worker threads.
std::atomic<bool> g_aborted{false};
// A run has its materials on worker threads: the kept engine belongs to one
// of them until the run ends.
std::atomic<bool> g_sideBySide{false};

QString opt(const QString& name, const QString& def = {})
{
    return settings::text(QStringLiteral("Optimierung/") + name, def);
}
int optInt(const QString& name, int def) { return int(ParseInt(opt(name), def)); }
bool optYes(const QString& name, bool def)
{
    const QString v = UpperText(opt(name).trimmed());
    if (v.isEmpty())
        return def;
    return v.startsWith(QLatin1Char('J')) || v.startsWith(QLatin1Char('1')) || v.startsWith(QLatin1Char('Y')) ||
           v == QLatin1String("TRUE");
}
int ctlInt(const QString& name) { return int(TextToInt(settings::text(name))); }

double num(const QString& s) { return ParseFloat(s.trimmed(), 0); }
qint32 tenths(const QString& mm) { return qint32(RoundHalfAway(num(mm) * 10.0)); }
QString cell(const classic::MasterRecord& rec, int col) { return rec.field(col); }
bool isJ(const QString& s) { return UpperText(s.trimmed()) == QLatin1String("J"); }

// A material's progress on a worker thread, for the main thread's window.
struct MaterialProgress {
    std::atomic<qint64> remaining{0};
    std::atomic<qint32> boardLength{-1}, boardWidth{-1};
    std::atomic<bool> done{false};
};

// State of one run over one material at a time (one after another), or of
// one material (side by side).
struct Run {
    classic::RunOrder& order;
    const NewEngineSettings& s;
    const classic::ClassicMasterData& master;
    NewEngineServices& env;
    TOptimierung& e;
    QStringList& result;
    QStringList materials;
    // Side by side: the material's reports, kept for the main thread, and
    // its progress; none: reported and shown at once.
    QStringList* reports = nullptr;
    MaterialProgress* shown = nullptr;
    QString material{};
    QChar kind = QLatin1Char('P');
    int precision = 0;
    QChar precisionSource = QLatin1Char('S');
    qint64 quantityTotal = 0;
    bool bar = false;

    bool crossGrain(int row) const;
    void report(const QString& text);
    bool prepare(int index);
    void optimise(int index);
    bool loadMaterial(const QString& text);
    void addBoard(qint32 length, qint32 width, qint32 stock, qint32 remnantNumber);
    void addRemnants(const QString& material);
    void selectPrecision(const QString& material, const classic::MasterRecord& record);
    void addParts(const QString& material);
    void addSeriesParts(const QString& material);
    void configure();
    void writePlan();
    void updateProgress(int index, const QString& material);
};

} // namespace

// ---------------------------------------------------------------------------
// settings

NewEngineSettings::NewEngineSettings()
{
    precisionPrz.fill(100);
    precisionAnz.fill(5);
}

const QStringList* NewEngineSettings::materialRow(const QString& material) const
{
    const QString m = UpperText(material);
    for (const QStringList& r : cutSize.oversizeGrid)
        if (UpperText(r.value(1).trimmed()) == m)
            return &r;
    return nullptr;
}

NewEngineSettings ReadNewEngineSettings()
{
    NewEngineSettings s;
    s.useRemnants = settings::checked(QStringLiteral("Restplatten_optimieren"));
    s.withCoatings = settings::checked(QStringLiteral("CB_furnier_optimieren"));
    s.oversizeFirstVeneerOnly = settings::checked(QStringLiteral("UebermassNurErstesFUGTeil"));
    s.seriesParts = settings::checked(QStringLiteral("CB_Serienteile"));
    s.reorder = settings::checked(QStringLiteral("CB_Nachbestellen"));
    s.modeIndex = settings::index(QStringLiteral("OptimierungsModus"), 0);
    s.sliderPrecision = settings::index(QStringLiteral("SB_Genauigkeit"), 8);
    s.cutSize = cutsize::Options::fromSettings();
    s.manageStock = settings::checked(QStringLiteral("Plattenbestand"), true);
    s.trimLeft = settings::checked(QStringLiteral("Anschnitt_links"), true);
    s.trimRight = settings::checked(QStringLiteral("Anschnitt_Rechts"), true);
    s.trimBottom = settings::checked(QStringLiteral("Anschnitt_Unten"), true);
    s.trimTop = settings::checked(QStringLiteral("Anschnitt_oben"), true);
    s.barTrimLeft = settings::checked(QStringLiteral("AnschnittStangenLinks"));
    s.barTrimRight = settings::checked(QStringLiteral("AnschnittStangenRechts"));
    s.remnantMinLength = ctlInt(QStringLiteral("Restlaenge")) * 10;
    s.remnantMinWidth = ctlInt(QStringLiteral("Restbreite")) * 10;
    s.remnantMinArea = RoundHalfAway(ParseFloat(settings::text(QStringLiteral("Restflaeche")), 0) * 1000000.0);
    s.barRemnantMinLength = ctlInt(QStringLiteral("Reststangen")) * 10;
    s.remnantUtilisation = ctlInt(QStringLiteral("Ausnutzung"));
    s.barRemnantUtilisation = ctlInt(QStringLiteral("Ausnutzung_Stange"));
    // The table by its own columns (cell 0 length).
    for (QStringList r : settings::rows(QStringLiteral("SerienteileGrid"))) {
        r.removeFirst();
        s.seriesTable.append(r);
    }
    s.rollOptimisation = optYes(QStringLiteral("Rollenoptimierung"), false);
    s.rollRasterMm = optInt(QStringLiteral("RollenoptimierungRastermass"), 0);
    s.cluster = optYes(QStringLiteral("Cluster"), true);
    s.maxClusterPrz = ParseFloat(opt(QStringLiteral("MaxClusterPrz")), 100);
    s.minCluster = optInt(QStringLiteral("MinCluster"), 3);
    s.maxDepth = optInt(QStringLiteral("Max_Tiefe"), 10);
    s.overDeliveryPrz = ParseFloat(opt(QStringLiteral("Überlieferung_Prz")), 0);
    s.overDeliveryPieces = optInt(QStringLiteral("Überlieferung_Stk"), 0);
    s.preferHorizontal = optYes(QStringLiteral("Schnittrichtung_Waagerecht"), false);
    s.precisionBoardColumn = optInt(QStringLiteral("GenauigkeitAusPlattenSpalte"), 0);
    s.threads = std::max(0, optInt(QStringLiteral("Threads"), 0));
    for (int i = 0; i <= 10; ++i) {
        s.precisionPrz[size_t(i)] = optInt(QStringLiteral("Genauigkeit_Prz") + QString::number(i), 100);
        s.precisionAnz[size_t(i)] = optInt(QStringLiteral("Genauigkeit_Anz") + QString::number(i), 5);
    }
    const ProgramState& p = Program();
    s.editionCode = UpperText(p.IniVersion.left(2));
    s.truckMode = p.TruckMode;
    s.flawMode = p.FlawMode;
    s.batchRunning = p.BatchRunning;
    return s;
}

// ---------------------------------------------------------------------------
// environment

qint64 NewEngineServices::nowMs() const
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void NewEngineServices::progress(int, const QString&)
{
    QCoreApplication::processEvents();
}

namespace {
// The master tables of the program as the engines read them.
class TableMasterData : public classic::ClassicMasterData {
public:
    std::optional<classic::MasterRecord> board(const QString& material) const override
    {
        return locate(Platten, material);
    }
    std::optional<classic::MasterRecord> bar(const QString& material) const override
    {
        return locate(Stangen, material);
    }
    QList<classic::MasterRecord> remnants() const override
    {
        QList<classic::MasterRecord> list;
        if (!Rest)
            return list;
        for (bool ok = Rest->First(); ok && !Rest->Eof(); ok = Rest->Next())
            list.append(current(Rest));
        return list;
    }
    // Edge and coating codes of the order header.
    QString edgeNameOfCode(const QString& text) const override { return ::EdgeNameOfCode(text); }
    QString coatingNameOfCode(const QString& text) const override { return ::CoatingNameOfCode(text); }
    std::optional<QString> edgeThicknessText(const QString& edgeName) const override
    {
        if (!Kanten || edgeName.isEmpty() || !LocateKey(edgeName, Kanten))
            return std::nullopt;
        return Kanten->GetField(2);
    }

private:
    static std::optional<classic::MasterRecord> locate(TDatenBank* table, const QString& key)
    {
        if (!table || key.isEmpty() || !LocateKey(key, table))
            return std::nullopt;
        return current(table);
    }
    // Every column of the current row, by the text tables' column numbers;
    // a column the database does not have reads empty.
    static classic::MasterRecord current(TDatenBank* table)
    {
        classic::MasterRecord r;
        const int columns = table->DatabaseMode() ? 100 : table->FieldCount();
        for (int c = 1; c <= columns; ++c) {
            if (table->DatabaseMode()) {
                const int pos = table->MapColumn(c, false);
                r.cells.append(pos > 0 ? table->GetFieldByIndex(pos) : QString());
            } else {
                r.cells.append(table->GetField(c));
            }
        }
        return r;
    }
};
} // namespace

const classic::ClassicMasterData* ProgramMasterData()
{
    static TableMasterData tables;
    if (!Platten || !Stangen || !Rest)
        return nullptr;
    return &tables;
}

// ---------------------------------------------------------------------------
// collection

int OpenQuantity(const cutsize::OrderRows& order, int row, const NewEngineSettings& s)
{
    int q = cutsize::OrderQuantity(order.cell(row, ColMenge)).value_or(0);
    if (s.truckMode)
        q -= int(TextToInt(order.cell(row, ColGefertigt)));
    return q;
}

namespace {
bool crossGrainRow(const cutsize::OrderRows& order, int row, const classic::ClassicMasterData& master)
{
    const auto rec = master.board(UpperText(order.cell(row, ColMaterial).trimmed()));
    if (!rec)
        return false;
    const double w = num(order.cell(row, ColBreite));
    return w > num(cell(*rec, 3)) && w > num(cell(*rec, 9));
}

bool rollCross(const NewEngineSettings& s) { return s.rollOptimisation && s.editionCode == QLatin1String("TP"); }
} // namespace

QStringList CollectNewEngineMaterials(const cutsize::OrderRows& order, const NewEngineSettings& s,
                                      const classic::ClassicMasterData& master)
{
    QStringList list;
    auto add = [&list](const QString& entry) {
        if (!list.contains(entry))
            list.append(entry);
    };
    for (int row = 1; row <= order.lastRow(); ++row) {
        const std::optional<std::pair<int32_t, int32_t>> size = cutsize::OrderRowSizeTenths(order, row);
        if (OpenQuantity(order, row, s) <= 0 || !size || size->first == 0
            || cutsize::OrderRowSizeRefused(order, row, master, s.cutSize))
            continue;
        QString m = UpperText(order.cell(row, ColMaterial).trimmed());
        if (m.isEmpty()) {
            // Reported, and the collection goes on with the next row.
            ReportOrderError(QStringLiteral("Plattematerial fehlt in Zeile"), QString::number(row));
            continue;
        }
        if (rollCross(s) && crossGrainRow(order, row, master))
            m += QStringLiteral("-QUER");
        add(m + QStringLiteral("|P"));
        if (s.withCoatings) {
            for (int col : {int(ColBelagOben), int(ColBelagUnten)}) {
                const QString c = UpperText(order.cell(row, col).trimmed());
                if (!c.isEmpty())
                    add(c + QStringLiteral("|1"));
            }
        }
    }
    list.sort();
    return list;
}

// ---------------------------------------------------------------------------
// objective

double DriverObjective(const TOptimierung&, char cutMode, const TPlatte& rect, const TErgebnis& result,
                       bool preferHorizontal)
{
    double placed = 0, largestOffcut = 0;
    for (const TPlatzierung& p : result.placements) {
        const double a = TOptimierung::Area(p.length, p.width);
        if (p.part >= 0 || p.part == kSeriesPart)
            placed += a * p.nx * p.ny;
        else if (p.part == kOffcutPart)
            largestOffcut = std::max(largestOffcut, a);
    }
    const double area = TOptimierung::Area(rect.length, rect.width);
    if (placed <= 0 || area <= 0)
        return 0.0;
    double v = (placed + largestOffcut / 100.0) / area * 100.0;
    if ((cutMode == 'W' && preferHorizontal) || (cutMode == 'S' && !preferHorizontal))
        v += 0.01;
    return v;
}

// ---------------------------------------------------------------------------
// one material

void Run::addBoard(qint32 length, qint32 width, qint32 stock, qint32 remnantNumber)
{
    qint32 used = stock;
    if (remnantNumber == 0 && !(s.manageStock && !s.reorder))
        used = 99999;
    if (used <= 0 || length <= 0 || width <= 0)
        return;
    e.Material.boards.push_back(TPlattenEintrag{length, width, used, remnantNumber});
}

void Run::selectPrecision(const QString& material, const classic::MasterRecord& record)
{
    precision = 0;
    precisionSource = QLatin1Char('S');
    if (s.modeIndex == 1) {
        const QStringList* row = s.materialRow(material);
        const QString text = row ? row->value(4).trimmed() : QString();
        bool digits = !text.isEmpty();
        for (QChar c : text)
            digits = digits && c.isDigit();
        precision = digits ? int(TextToInt(text)) : 0;
        precisionSource = QLatin1Char('E');
        if (precision == 0 && s.precisionBoardColumn > 0) {
            precision = int(ParseInt(cell(record, s.precisionBoardColumn).trimmed(), 0));
            precisionSource = QLatin1Char('P');
        }
    }
    if (precision == 0) {
        precision = s.sliderPrecision;
        precisionSource = QLatin1Char('S');
    }
    precision = std::clamp(precision, 0, 10);
    if (g_aborted) {
        e.MaxAccuracy = 1;
        e.AttemptsBeforeNarrowing = 1;
    } else {
        e.MaxAccuracy = s.precisionPrz[size_t(precision)];
        e.AttemptsBeforeNarrowing = std::max(1, s.precisionAnz[size_t(precision)] * 10000);
    }
}

bool Run::loadMaterial(const QString& text)
{
    QString material = text;
    if (material.size() == 1)
        material = UpperText(master.coatingNameOfCode(material).trimmed());
    e.Material = TMaterial();
    e.Material.name = material;
    QString key = material;
    bool cross = false;
    if (rollCross(s) && material.endsWith(QStringLiteral("-QUER"))) {
        key.chop(5);
        cross = true;
    }

    if (const auto rec = master.board(key)) {
        const classic::MasterRecord& r = *rec;
        if (!s.rollOptimisation) {
            for (int n = 1; n <= 10; ++n) {
                int lc, wc, sc, xc;
                if (n == 1) { lc = 2; wc = 3; sc = 15; xc = 19; }
                else if (n == 2) { lc = 8; wc = 9; sc = 16; xc = 20; }
                else if (n == 3) { lc = 10; wc = 11; sc = 17; xc = 21; }
                else { lc = 2 * n + 14; wc = 2 * n + 15; sc = n + 32; xc = n + 78; }
                const qint32 l = tenths(cell(r, lc)), w = tenths(cell(r, wc));
                if (l > 0 && w > 0 && !isJ(cell(r, xc)))
                    addBoard(l, w, qint32(ParseInt(cell(r, sc).trimmed(), 0)), 0);
            }
        } else {
            const qint32 step = s.rollRasterMm * 10;
            // Roll sizes: 20 entries per size, growing along the roll.
            const std::pair<int, int> cols[2] = {cross ? std::pair<int, int>{10, 11} : std::pair<int, int>{2, 3},
                                                 cross ? std::pair<int, int>{22, 23} : std::pair<int, int>{8, 9}};
            for (const auto& [lc, wc] : cols) {
                const qint32 l = tenths(cell(r, lc)), w = tenths(cell(r, wc));
                for (int k = 0; k < 20; ++k)
                    addBoard(cross ? l : l + k * step, cross ? w + k * step : w, 99999, 0);
            }
        }
        if (!s.flawMode && e.Material.boards.empty())
            report(QStringLiteral("Kein Bestand für Platte ") + material);
        const double thick = num(cell(r, 4));
        e.Material.thickness = thick <= 255 ? qint32(RoundHalfAway(thick)) : 0;
        const qint32 all = tenths(cell(r, 5));
        if (all != 0) {
            e.Material.trimLeft = e.Material.trimRight = e.Material.trimBottom = e.Material.trimTop = all;
        } else {
            e.Material.trimLeft = tenths(cell(r, 59));
            e.Material.trimRight = tenths(cell(r, 60));
            e.Material.trimBottom = tenths(cell(r, 61));
            e.Material.trimTop = tenths(cell(r, 62));
        }
        if (!s.trimLeft) e.Material.trimLeft = 0;
        if (!s.trimRight) e.Material.trimRight = 0;
        if (!s.trimBottom) e.Material.trimBottom = 0;
        if (!s.trimTop) e.Material.trimTop = 0;
        e.Material.kerf = tenths(cell(r, 6));
        e.Material.grain = isJ(cell(r, 7));
        if (const QStringList* row = s.materialRow(key)) {
            const QString g = UpperText(row->value(5).trimmed());
            if (g == QLatin1String("J"))
                e.Material.grain = true;
            else if (g == QLatin1String("N"))
                e.Material.grain = false;
        }
        selectPrecision(key, r);
        return !e.Material.boards.empty();
    }

    if (const auto rec = master.bar(key)) {
        const classic::MasterRecord& r = *rec;
        // Lengths with their stock and exclusion columns of the bar table.
        static const int lengthCol[10] = {2, 5, 6, 21, 22, 23, 24, 25, 26, 27};
        static const int stockCol[10] = {10, 11, 12, 38, 39, 40, 41, 42, 43, 44};
        static const int exclCol[10] = {14, 15, 16, 64, 65, 66, 67, 68, 69, 70};
        for (int n = 0; n < 10; ++n) {
            if (isJ(cell(r, exclCol[n])))
                continue;
            addBoard(tenths(cell(r, lengthCol[n])), 1, qint32(ParseInt(cell(r, stockCol[n]).trimmed(), 0)), 0);
        }
        const qint32 trim = tenths(cell(r, 17));
        e.Material.trimLeft = s.barTrimLeft ? trim : 0;
        e.Material.trimRight = s.barTrimRight ? trim : 0;
        e.Material.trimTop = e.Material.trimBottom = 0;
        e.Material.kerf = tenths(cell(r, 4));
        e.Material.grain = true;
        e.Material.thickness = 0;
        selectPrecision(key, r);
        return !e.Material.boards.empty();
    }

    report(QStringLiteral("Plattenart ") + material + QStringLiteral(" nicht gefunden!"));
    return false;
}

void Run::addRemnants(const QString& material)
{
    if (s.flawMode)
        return;
    const QString m = UpperText(e.Material.name);
    Q_UNUSED(material);
    for (const classic::MasterRecord& r : master.remnants()) {
        if (UpperText(cell(r, 2).trimmed()) != m || isJ(cell(r, 8)))
            continue;
        qint32 w = tenths(cell(r, 4));
        if (w == 0)
            w = 1;
        addBoard(tenths(cell(r, 3)), w, qint32(ParseInt(cell(r, 5).trimmed(), 0)),
                 qint32(ParseInt(cell(r, 1).trimmed(), 0)));
    }
}

void Run::addParts(const QString& material)
{
    e.Parts.clear();
    const bool coatingRun = materials.contains(material + QStringLiteral("|1"));
    for (int row = 1; row <= order.lastRow(); ++row) {
        // Each cell goes into exactly one run: column 4 into the board run,
        // the coating columns into the coating run when there is one.
        QList<int> cols;
        if (kind == QLatin1Char('P')) {
            cols << ColMaterial;
            if (!coatingRun)
                cols << ColBelagOben << ColBelagUnten;
        } else {
            cols << ColBelagOben << ColBelagUnten;
        }
        for (int col : cols) {
            QString m = UpperText(order.cell(row, col).trimmed());
            if (m.isEmpty())
                continue;
            if (rollCross(s) && crossGrainRow(order, row, master))
                m += QStringLiteral("-QUER");
            if (m != material)
                continue;
            if (PartNotOptimised(order.cell(row, ColNichtOptimieren)))
                continue;
            TTeil p;
            p.row = row;
            p.quantity = OpenQuantity(order, row, s);
            // A size the engine cannot take leaves the row out; the run names it.
            const std::optional<std::pair<int32_t, int32_t>> size = cutsize::OrderRowSizeTenths(order, row);
            if (!size || cutsize::OrderRowSizeRefused(order, row, master, s.cutSize))
                continue;
            p.length = size->first;
            p.width = cutsize::IsBarOnlyMaterial(material) ? 0 : size->second;
            if (p.width == 0)
                p.width = 1;
            const QString rot = UpperText(order.cell(row, ColDrehung).trimmed());
            p.rotation = rot.isEmpty() ? QLatin1Char(' ') : rot.at(0);
            if (p.quantity <= 0 || p.length <= 0)
                continue;
            const QString front = order.cell(row, ColKanteVorne), left = order.cell(row, ColKanteLinks),
                          back = order.cell(row, ColKanteHinten), right = order.cell(row, ColKanteRechts);
            const qint32 rawLength = p.length;
            const bool boardPart = p.width > 1;
            if (kind == QLatin1Char('P') && s.cutSize.deductEdges) {
                const double l = cutsize::EdgeThicknessMm(left, master) + cutsize::EdgeThicknessMm(right, master);
                const double w = cutsize::EdgeThicknessMm(front, master) + cutsize::EdgeThicknessMm(back, master);
                if (p.length > 0)
                    p.length -= qint32(RoundHalfAway(l * 10));
                if (p.width > 1)
                    p.width -= qint32(RoundHalfAway(w * 10));
            }
            const QString oversizeMaterial = kind == QLatin1Char('P')
                                                 ? order.cell(row, ColMaterial)
                                                 : master.coatingNameOfCode(order.cell(row, ColBelagOben));
            const auto [oL, oW] = cutsize::MaterialOversize(oversizeMaterial, front, left, back, right, s.cutSize, master);
            if (p.length > 0)
                p.length += qint32(RoundHalfAway(oL * 10));
            if (p.width > 1)
                p.width += qint32(RoundHalfAway(oW * 10));
            // A cut size the plan line cannot hold is no part. The run's size
            // check leaves such rows out before; this engine's own oversize
            // rule (no per-row oversize) may still meet one.
            if (p.length <= 0 || (boardPart && p.width < cutsize::MinBoardPartWidthTenths)) {
                report(QStringLiteral("Zeile %1: Schnittmaß %2 x %3 ist kein Teil. Das Teil wird nicht optimiert.")
                           .arg(row)
                           .arg(FloatToStrGeneral(p.length / 10.0), FloatToStrGeneral(p.width / 10.0)));
                continue;
            }

            QString group = order.cell(row, ColFuge).trimmed();
            if (UpperText(group) == QLatin1String("N"))
                group.clear();
            if (group.isEmpty() || !e.Material.grain) {
                e.AddPart(p);
                continue;
            }
            // Continuous veneer: the members of a group are cut as one part.
            const QString key = QStringLiteral("FUG:") + group;
            TTeil* joined = nullptr;
            for (TTeil& t : e.Parts)
                if (t.text.section(QLatin1Char('|'), 0, 0) == key) {
                    joined = &t;
                    break;
                }
            if (joined) {
                if (joined->width != p.width) {
                    report(QStringLiteral("Durchgehendes Furnier kann nur gesetzt werden,wenn beide Teile "
                                          "die gleiche Breite haben!"));
                    continue;
                }
                const qint32 len = s.oversizeFirstVeneerOnly ? rawLength : p.length;
                joined->length += len + e.Material.kerf;
                joined->text += QLatin1Char('|') + QString::number(row) + QLatin1Char(':') + QString::number(len);
            } else {
                p.text = key + QLatin1Char('|') + QString::number(row) + QLatin1Char(':') + QString::number(p.length);
                e.AddPart(p);
            }
        }
    }
}

void Run::addSeriesParts(const QString& material)
{
    e.SeriesParts.clear();
    if (!s.seriesParts)
        return;
    for (int i = 0; i < s.seriesTable.size(); ++i) {
        const QStringList& r = s.seriesTable[i];
        if (isJ(r.value(4)))
            continue;
        const QString m = UpperText(r.value(2).trimmed());
        if (!m.isEmpty() && m != material)
            continue;
        TTeil p;
        p.row = i + 1;
        p.quantity = 999999;
        p.length = tenths(r.value(0));
        p.width = tenths(r.value(1));
        p.rotation = QLatin1Char(' ');
        // On a board a series part needs a width the plan line holds.
        if (p.length > 0 && (bar || p.width >= cutsize::MinBoardPartWidthTenths))
            e.AddSeriesPart(p);
    }
}

void Run::configure()
{
    if (s.cluster) {
        e.MaxClusterPrz = s.maxClusterPrz;
        e.MinCluster = s.minCluster;
    } else {
        e.MaxClusterPrz = 0;
        e.MinCluster = 9999;
    }
    if (bar) {
        e.MinRemnantLength = s.barRemnantMinLength;
        e.MinRemnantWidth = 0;
        e.MinRemnantArea = 0;
        e.RemnantUtilisation = s.barRemnantUtilisation;
    } else {
        e.MinRemnantLength = s.remnantMinLength;
        e.MinRemnantWidth = s.remnantMinWidth;
        // The engine's areas are square metres; the setting is held in mm².
        e.MinRemnantArea = double(s.remnantMinArea) / 1000000.0;
        e.RemnantUtilisation = s.remnantUtilisation;
    }
    e.OverDeliveryPrz = s.overDeliveryPrz;
    e.OverDeliveryPieces = s.overDeliveryPieces;
    e.MaxDepth = s.maxDepth;
}

void Run::writePlan()
{
    const TMaterial& m = e.Material;
    const TPlattenEintrag& b = m.boards[size_t(e.ChosenBoard)];
    resultline::PlanHeader h;
    h.material = m.name;
    h.thickness = m.thickness;
    h.length = b.length;
    h.width = b.width;
    h.kerf = m.kerf;
    h.trims[0] = m.trimLeft;
    h.trims[1] = m.trimRight;
    h.trims[2] = m.trimTop;
    h.trims[3] = m.trimBottom;
    h.turnable = !m.grain;
    h.count = e.PlanCount;
    h.remnant = b.remnantNumber != 0;
    h.remnantId = QString::number(b.remnantNumber);
    h.precisionPosition = precision;
    h.precisionSource = precisionSource;
    result.append(resultline::planLine(h));

    const resultline::Engine ne = resultline::Engine::New;
    for (const TPlatzierung& p : e.Best.placements) {
        const qint64 x = p.x - m.trimLeft, y = p.y - m.trimTop;
        if (p.part == kOffcutPart) {
            if (!resultline::IsSliver(p.length, p.width, bar))
                result.append(resultline::remnantLine(ne, QString(), x, y, p.length, p.width));
            continue;
        }
        if (p.part == kSeriesPart) {
            if (p.length != 0 && p.width != 0)
                result.append(resultline::seriesLine(ne, x, y, p.nx, p.ny, p.turned ? p.width : p.length,
                                                     p.turned ? p.length : p.width, p.turned, p.stripSize,
                                                     p.stripVertical));
            continue;
        }
        const TTeil& t = e.Parts[size_t(p.part)];
        const qint64 ownL = p.turned ? p.width : p.length, ownW = p.turned ? p.length : p.width;
        if (t.text.startsWith(QStringLiteral("FUG:"))) {
            // One line per member of the joined veneer group.
            const QStringList fields = t.text.split(QLatin1Char('|'));
            const QString group = fields.value(0).mid(4);
            qint64 mx = x;
            for (int i = 1; i < fields.size(); ++i) {
                const int row = int(ParseInt(fields[i].section(QLatin1Char(':'), 0, 0), 0));
                const qint64 len = ParseInt(fields[i].section(QLatin1Char(':'), 1, 1), 0);
                result.append(resultline::partLine(ne, row, QString(kind), QString(), mx, y, p.nx, p.ny, len, ownW,
                                                   p.turned, p.stripSize, p.stripVertical, group, QString()));
                mx += len + m.kerf;
            }
            continue;
        }
        result.append(resultline::partLine(ne, t.row, QString(kind), QString(), x, y, p.nx, p.ny, ownL, ownW,
                                           p.turned, p.stripSize, p.stripVertical, QString(), QString()));
    }
}

void Run::report(const QString& text)
{
    if (reports)
        reports->append(text);
    else
        ReportOrderError(text, QString());
}

// Loads material `index` of the list into the engine with its parts and
// settings; false when it cannot be loaded.
bool Run::prepare(int index)
{
    material = materials[index].section(QLatin1Char('|'), 0, 0);
    const QString kindText = materials[index].section(QLatin1Char('|'), 1, 1);
    kind = kindText.isEmpty() ? QLatin1Char('P') : kindText.at(0);
    if (!loadMaterial(material))
        return false;
    bar = e.Material.boards.front().width == 1;
    if (s.useRemnants)
        addRemnants(material);
    addParts(material);
    addSeriesParts(material);
    configure();
    // Every material starts with an empty memo of solved rectangles, so that
    // its plans depend on its own parts only, not on the materials or orders
    // the engine optimised before.
    e.ForgetRectangles();
    quantityTotal = 0;
    for (const TTeil& p : e.Parts)
        quantityTotal += std::max(0, p.quantity);
    e.ChosenBoard = -1;
    return true;
}

// The boards of the prepared material, each written as its plan.
void Run::optimise(int index)
{
    bool first = true;
    while (e.NextBoard(first)) {
        first = false;
        writePlan();
        updateProgress(index, material);
    }
}

void Run::updateProgress(int index, const QString& material)
{
    const int n = std::max<int>(1, int(materials.size()));
    qint64 remaining = 0;
    for (const TTeil& p : e.Parts)
        remaining += std::max(0, p.quantity);
    if (shown) {
        shown->remaining = remaining;
        if (e.ChosenBoard >= 0 && size_t(e.ChosenBoard) < e.Material.boards.size()) {
            shown->boardLength = e.Material.boards[size_t(e.ChosenBoard)].length;
            shown->boardWidth = e.Material.boards[size_t(e.ChosenBoard)].width;
        }
        return;
    }
    double g = double(index) * 100.0 / n;
    if (quantityTotal > 0)
        g += 100.0 / n * double(quantityTotal - remaining) / double(quantityTotal);
    QString text = material + QStringLiteral("   ");
    if (e.ChosenBoard >= 0 && size_t(e.ChosenBoard) < e.Material.boards.size()) {
        const TPlattenEintrag& b = e.Material.boards[size_t(e.ChosenBoard)];
        text += QString::number(b.length / 10) + QStringLiteral(" X ") + QString::number(b.width / 10);
    }
    env.progress(int(RoundHalfAway(g)), text);
}

// ---------------------------------------------------------------------------
// the run

TOptimierung* NewEngine() { return engineSlot().get(); }
void ResetNewEngine() { engineSlot().reset(); }

void AbortNewOptimiser()
{
    if (TOptimierung* e = NewEngine()) {
        g_aborted = true;
        // Side by side each engine takes the abort at its next try (and the
        // kept one once more when the run ends).
        if (!g_sideBySide) {
            e->MaxAccuracy = 1;
            e->AttemptsBeforeNarrowing = 1;
        }
    }
}

namespace {

// The run's hooks into an engine: always continue (but take an abort on the
// engine's own thread), the driver's objective, the run's clock (under
// `clockLock` when given) and the false-result report (into `run`).
void SetUpEngine(TOptimierung& e, const NewEngineSettings& s, NewEngineServices& env, std::mutex* clockLock, Run* run)
{
    e.ContinueCheck = [&e] {
        if (g_aborted.load(std::memory_order_relaxed) && (e.MaxAccuracy != 1 || e.AttemptsBeforeNarrowing != 1)) {
            e.MaxAccuracy = 1;
            e.AttemptsBeforeNarrowing = 1;
        }
        return true;
    };
    const bool preferHorizontal = s.preferHorizontal;
    e.Objective = [preferHorizontal](const TOptimierung& en, char mode, const TPlatte& r, const TErgebnis& res) {
        return DriverObjective(en, mode, r, res, preferHorizontal);
    };
    if (clockLock)
        e.Clock = [&env, clockLock] {
            std::lock_guard<std::mutex> lock(*clockLock);
            return env.nowMs();
        };
    else
        e.Clock = [&env] { return env.nowMs(); };
    if (run)
        e.ReportError = [run](const QString& text) { run->report(text); };
    else
        e.ReportError = [](const QString& text) { ReportOrderError(text, QString()); };
    e.Options = TOptimierung::OptFixedCutMode;
}

// The engine's end message of a material: reported with the run's errors (a
// batch line fails with it), and shown to the person there.
void TellEngineMessage(const NewEngineSettings& s, const QString& message)
{
    if (message.isEmpty())
        return;
    ReportOrderError(message, QString());
    if (!s.batchRunning && !Unattended())
        platform::showNotice(message, platform::Icon::Warning);
}

// Threads for the materials of a run. What the materials share, and how it
// is kept when they run side by side:
//  - the order rows: only read (truck mode writes its produced counts before
//    the first material);
//  - the master tables (boards, bars, remnants, edges): read on the main
//    thread, where every material is loaded before the workers start; the run
//    books no stock, each engine counts down its own board list;
//  - the engine: each material has its own; the kept engine takes the last
//    material, so that NewEngine() afterwards holds what the run one after
//    another leaves in it. Its memo of solved rectangles starts empty with
//    every material in both kinds of run;
//  - the engine's settings the run does not set (time budget, fixed cut
//    mode): copied from the kept engine;
//  - offcuts taken as new remnants (options 4 and 16, numbered over all of
//    an engine's materials): this driver never sets those options;
//  - order errors and the engine's end message: kept per material and handed
//    on in material order on the main thread after all are done;
//  - progress and cancel: the main thread shows the sum of the materials'
//    progress; cancel sets the abort flag, which every engine takes at its
//    next try;
//  - the clock: read under a lock;
//  - the engine's inspection outputs (step log, canvas, DXF document, progress
//    callback) and a debugger: a kept engine with any of them attached, or a
//    run under a debugger, stays on one thread.
int ThreadsForNewRun(const NewEngineSettings& s, const TOptimierung& kept, int materials)
{
    if (materials < 2 || kept.StepLog || kept.InspectionCanvas || kept.Dxf || kept.ProgressCallback ||
        (kept.Options & (TOptimierung::OptKeepOrder | TOptimierung::OptRemnantsFirst)) || RunningUnderDebugger())
        return 1;
    return classic::WorkerThreads(s.threads, materials);
}

// The materials of `materials` side by side on `threads` worker threads.
// Returns false when a material could not be loaded (the run ends there).
bool OptimiseSideBySide(classic::RunOrder& order, QStringList& result, const NewEngineSettings& s,
                        const classic::ClassicMasterData& master, NewEngineServices& env, TOptimierung& kept,
                        const QStringList& materials, int threads)
{
    const int n = int(materials.size());
    const size_t count = materials.size();
    std::mutex clockLock;
    std::vector<std::unique_ptr<TOptimierung>> own(count);
    std::vector<QStringList> lines(count), reports(count);
    std::vector<MaterialProgress> progress(count);
    std::vector<std::unique_ptr<Run>> runs;
    std::vector<QString> failures(count);
    // Loaded here, one after another: the master tables stay on this thread.
    int prepared = 0;
    bool loadFailed = false;
    for (int i = 0; i < n; ++i) {
        TOptimierung* e = &kept;
        if (i < n - 1) {
            own[size_t(i)] = std::make_unique<TOptimierung>();
            e = own[size_t(i)].get();
            e->TimeBudget = kept.TimeBudget;
            e->FixedCutMode = kept.FixedCutMode;
        }
        runs.push_back(std::make_unique<Run>(Run{order, s, master, env, *e, lines[size_t(i)], materials}));
        Run& run = *runs.back();
        run.reports = &reports[size_t(i)];
        run.shown = &progress[size_t(i)];
        SetUpEngine(*e, s, env, &clockLock, &run);
        if (!run.prepare(i)) {
            loadFailed = true;
            break;
        }
        run.updateProgress(i, run.material);
        ++prepared;
    }

    // The window stays with the main thread: events (and so cancel), the gauge.
    auto tick = [&] {
        double gauge = 0;
        QString text;
        for (int i = 0; i < prepared; ++i) {
            const MaterialProgress& p = progress[size_t(i)];
            const qint64 total = runs[size_t(i)]->quantityTotal;
            if (p.done)
                gauge += 100.0 / n;
            else if (total > 0)
                gauge += 100.0 / n * double(total - p.remaining) / double(total);
            // The first material still running, else the last one.
            if (text.isEmpty() && (!p.done || i == prepared - 1)) {
                text = runs[size_t(i)]->material + QStringLiteral("   ");
                if (p.boardLength >= 0)
                    text += QString::number(p.boardLength / 10) + QStringLiteral(" X ") + QString::number(p.boardWidth / 10);
            }
        }
        env.progress(int(RoundHalfAway(gauge)), text);
    };
    auto job = [&](int i) {
        try {
            runs[size_t(i)]->optimise(i);
        } catch (const std::exception& ex) {
            failures[size_t(i)] = QStringLiteral("Fehler bei der Optimierung von ") + runs[size_t(i)]->material +
                                  QStringLiteral(": ") + platform::ExceptionText(ex);
        }
        progress[size_t(i)].done = true;
    };
    g_sideBySide = true;
    tick();
    classic::MainThreadCalls calls;
    classic::RunOnWorkers(prepared, std::min(threads, prepared), calls, job, tick);
    g_sideBySide = false;
    if (g_aborted) {
        kept.MaxAccuracy = 1;
        kept.AttemptsBeforeNarrowing = 1;
    }
    if (prepared > 0)
        tick();

    // As if the materials had run here, one after another.
    for (int i = 0; i < prepared + (loadFailed ? 1 : 0); ++i) {
        for (const QString& text : reports[size_t(i)])
            ReportOrderError(text, QString());
        result.append(lines[size_t(i)]);
        if (i == prepared)
            break;
        if (!failures[size_t(i)].isEmpty()) {
            ReportOrderError(failures[size_t(i)], QString());
            return false;
        }
        TellEngineMessage(s, runs[size_t(i)]->e.Message);
    }
    return !loadFailed;
}

} // namespace

void RunNewOptimiser()
{
    NewEngineServices services;
    RunNewOptimiser(services);
}

void RunNewOptimiser(NewEngineServices& services)
{
    classic::GridRunOrder order(Order().SG_Quorix);
    RunNewOptimiser(order, Order().OptimisationResult, services);
}

void RunNewOptimiser(classic::RunOrder& order, QStringList& result)
{
    NewEngineServices services;
    RunNewOptimiser(order, result, services);
}

void RunNewOptimiser(classic::RunOrder& order, QStringList& result, NewEngineServices& services)
{
    const classic::ClassicMasterData* master = ProgramMasterData();
    if (!master) {
        ReportNotAvailable(QStringLiteral("Stammdaten"));
        return;
    }
    RunNewOptimiser(order, result, ReadNewEngineSettings(), *master, services);
}

void RunNewOptimiser(classic::RunOrder& order, QStringList& result, const NewEngineSettings& s,
                     const classic::ClassicMasterData& master, NewEngineServices& env)
{
    const qint64 start = env.nowMs();
    result.clear();
    env.progress(0, QString());
    if (!engineSlot())
        engineSlot() = std::make_unique<TOptimierung>();
    TOptimierung& e = *engineSlot();
    g_aborted = false;

    if (s.truckMode)
        classic::SetProducedCounts(order);

    const QStringList materials = CollectNewEngineMaterials(order, s, master);
    const int threads = ThreadsForNewRun(s, e, int(materials.size()));
    if (threads > 1) {
        if (!OptimiseSideBySide(order, result, s, master, env, e, materials, threads))
            return;   // the run ends here, without a closing line
    } else {
        SetUpEngine(e, s, env, nullptr, nullptr);
        Run run{order, s, master, env, e, result, materials};
        for (int i = 0; i < run.materials.size(); ++i) {
            if (!run.prepare(i))
                return;   // the run ends here, without a closing line
            run.updateProgress(i, run.material);
            run.optimise(i);
            TellEngineMessage(s, e.Message);
        }
    }
    resultline::appendClosingLine(result, resultline::Engine::New, double(env.nowMs() - start) / 86400000.0);
}

} // namespace optneu
