#include "optimiser/ClassicDriver.h"

#include "platform/CrashReport.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "platform/LibText.h"
#include "foundation/Logs.h"
#include "platform/Settings.h"
#include "optimiser/ClassicEngine.h"
#include "optimiser/Constraints.h"
#include "workspace/ResultLine.h"
#include "optimiser/WorkerPool.h"

#include <QCoreApplication>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <typeinfo>

namespace classic {

// ---- order access ------------------------------------------------------------------

int GridRunOrder::lastRow() const { return grid_.DataRowCount(); }
QString GridRunOrder::cell(int row, int column) const { return grid_.Cell(column, row); }
void GridRunOrder::setCell(int row, int column, const QString& text) { grid_.SetCell(column, row, text); }

void SetProducedCounts(RunOrder& order)
{
    for (int row = 1; row <= order.lastRow(); ++row) {
        const QString records = order.cell(row, 9);
        order.setCell(row, 20, QString::number(records.isEmpty() ? 0 : records.split(QLatin1Char('#')).size()));
    }
}

// ---- settings -----------------------------------------------------------------------

DriverSettings ReadDriverSettings()
{
    DriverSettings d;
    auto opt = [](const char* key, const QString& def) {
        return settings::text(QStringLiteral("Optimierung/") + QString::fromUtf8(key), def);
    };
    d.minClusterList = opt("MinCluster", QStringLiteral("3"));
    d.maxClusterList = opt("MaxCluster", QStringLiteral("99"));
    d.maxDepthList = opt("Max_Tiefe", QStringLiteral("10"));
    d.precisionList = opt("Genauigkeitsliste", QString());
    d.postOptimise = opt("Nachoptimierung", QString()) != QLatin1String("N");
    d.threads = std::max(0, int(ParseInt(opt("Threads", QString()), 0)));
    return d;
}

namespace {

QList<int> intList(const QString& text)
{
    QList<int> out;
    if (text.isEmpty())
        return out;
    for (const QString& part : text.split(QLatin1Char(',')))
        out.append(int(ParseInt(part.trimmed(), 0)));
    return out;
}

QString mmText(int32_t tenths) { return QString::number(tenths / 10); }

// Remembers the answer of the trim question for the material in hand, so
// that its variants ask it once; everything else goes to the run's services.
class MaterialServices : public ClassicServices {
public:
    explicit MaterialServices(ClassicServices& inner) : inner_(inner) {}
    void forgetTrimAnswer() { answer_ = -1; }
    int64_t nowMs() override { return inner_.nowMs(); }
    double nowDays() override { return inner_.nowDays(); }
    void processPendingMessages() override { inner_.processPendingMessages(); }
    bool cancelRequested() override { return inner_.cancelRequested(); }
    void showCounters(int64_t steps, int accuracy, int countdown) override { inner_.showCounters(steps, accuracy, countdown); }
    void showUtilisation(int percent) override { inner_.showUtilisation(percent); }
    void showBoard(const QString& text) override { inner_.showBoard(text); }
    void showBoardProgress(int boards, int gaugePercent) override { inner_.showBoardProgress(boards, gaugePercent); }
    int askTrimQuestion(const QString& text, const QString& secondButton, bool batchRunning) override
    {
        if (answer_ < 0)
            answer_ = inner_.askTrimQuestion(text, secondButton, batchRunning);
        return answer_;
    }
    void reportOrderError(const QString& text, const QString& detail) override { inner_.reportOrderError(text, detail); }
    void notice(const QString& text, bool batchRunning) override { inner_.notice(text, batchRunning); }
    void tell(const QString& text, bool batchRunning) override { inner_.tell(text, batchRunning); }
private:
    ClassicServices& inner_;
    int answer_ = -1;
};

// The clock and cancel of a run as a worker thread sees them: the run's
// clock read behind a lock, cancel as the main thread last saw it, the
// window's events left to the main thread.
class WorkerClock : public ClassicServices {
public:
    WorkerClock(ClassicServices& main, std::mutex& clock, const std::atomic<bool>& cancel)
        : main_(main), clock_(clock), cancel_(cancel)
    {
    }
    int64_t nowMs() override
    {
        std::lock_guard<std::mutex> lock(clock_);
        return main_.nowMs();
    }
    double nowDays() override
    {
        std::lock_guard<std::mutex> lock(clock_);
        return main_.nowDays();
    }
    void processPendingMessages() override {}
    bool cancelRequested() override { return cancel_.load(); }
protected:
    ClassicServices& main_;
private:
    std::mutex& clock_;
    const std::atomic<bool>& cancel_;
};

void appendLines(QString& target, const QString& lines)
{
    // As ReportOrderError keeps them: each line once, ignoring case.
    for (const QString& line : lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        if (!target.contains(line + QStringLiteral("\r\n"), Qt::CaseInsensitive))
            target += line + QStringLiteral("\r\n");
}

RunSettings variantSettings(const RunSettings& base, const ParameterVariant& v)
{
    RunSettings s = base;
    s.minCluster = v.minCluster;
    s.maxCluster = v.maxCluster;
    s.maxDepth = v.maxDepth;
    s.precisionPosition = v.precision;
    return s;
}

void improvementNotice(DriverContext& ctx, const QString& material, double before, double after)
{
    if (!ctx.settings.testMode)
        return;
    QString text = QStringLiteral("Nachoptimierung ") + material + QStringLiteral("\r\n");
    if (after < before)
        text += QStringLiteral("Verbesserung um ") + FormatNumber(before - after, 1) + QStringLiteral("m²");
    else
        text += QStringLiteral("Keine Verbesserung");
    ctx.services.notice(text, ctx.settings.batchRunning);
}

} // namespace

QList<ParameterVariant> BuildParameterVariants(const DriverSettings& d, int trackBarPosition)
{
    QList<ParameterVariant> out;
    QList<int> precisions = intList(d.precisionList);
    if (precisions.isEmpty())
        precisions.append(trackBarPosition);
    for (int a : intList(d.minClusterList))
        for (int b : intList(d.maxClusterList))
            for (int c : intList(d.maxDepthList))
                for (int p : precisions) {
                    ParameterVariant v;
                    v.minCluster = a;
                    v.maxCluster = b;
                    v.maxDepth = int16_t(c);
                    v.precision = uint8_t(std::clamp(p, 0, 255));
                    out.append(v);
                }
    return out;
}

double ResultTotals(const QStringList& lines) { return resultline::boardArea(lines); }

QStringList ChooseBestVariant(const QList<ParameterVariant>& variants)
{
    double best = 99999999;
    QStringList chosen;
    for (const ParameterVariant& v : variants) {
        if (v.result.isEmpty())
            continue;
        const double area = ResultTotals(v.result);
        if (area > 0 && area < best) {
            best = area;
            chosen = v.result;
        }
    }
    return chosen;
}

void LastPlanUtilisation(const QStringList& lines, int& totalBoards, double& utilisation)
{
    totalBoards = 0;
    utilisation = 0;
    const resultline::ParsedResult parsed = resultline::parseResult(lines);
    for (const resultline::PlanView& p : parsed.plans)
        totalBoards += p.header.count;
    if (parsed.plans.isEmpty())
        return;
    const resultline::PlanView& last = parsed.plans.last();
    const double boardArea = double(last.header.count) * double(last.header.length) * double(std::max<qint64>(last.header.width, 1));
    double partsArea = 0;
    for (const resultline::BlockRecord& t : last.parts)
        partsArea += double(last.header.count) * double(t.length) * double(std::max<qint64>(t.width, 1)) * t.nx * t.ny;
    if (boardArea > 0)
        utilisation = partsArea / boardArea * 100.0;
}

int CountOpenStock(const TBestandArray& stock)
{
    return int(std::count_if(stock.begin(), stock.end(), [](const TBestandRec& e) { return e.used < e.count; }));
}

QString OpenStockDigits(const TBestandArray& stock)
{
    QString digits;
    for (int i = 0; i < int(stock.size()) && i < 10; ++i)
        if (stock[i].used < stock[i].count)
            digits += QChar(QLatin1Char('0').unicode() + i);
    return digits;
}

QStringList StockSizeCombinations(const QString& digits)
{
    QStringList out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i)
        out.append(QString(digits[i]));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            out.append(QString(digits[i]) + digits[j]);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k)
                out.append(QString(digits[i]) + digits[j] + digits[k]);
    return out;
}

QStringList CollectOrderMaterialsForRun(const RunSettings& s, const cutsize::OrderRows& order, const ClassicMasterData& master)
{
    QStringList list;
    // A row without a coating gives no coating material.
    auto add = [&list](const QString& m) {
        if (!m.isEmpty() && !list.contains(m))
            list.append(m);
    };
    for (int row = 1; row <= order.lastRow(); ++row) {
        int64_t q = cutsize::OrderQuantity(order.cell(row, 2)).value_or(0);
        if (s.truckMode)
            q -= ParseInt(order.cell(row, 20), 0);
        const std::optional<std::pair<int32_t, int32_t>> size = cutsize::OrderRowSizeTenths(order, row);
        if (q == 0 || !size || size->first == 0 || cutsize::OrderRowSizeRefused(order, row, master, s.cutSize))
            continue;
        const QString m = RowRunMaterial(s, order, master, row);
        if (m.isEmpty()) {
            // Named with its row; no material of no name is run (nor named again).
            ReportOrderError(QStringLiteral("Plattematerial fehlt in Zeile ") + QString::number(row), QString());
            continue;
        }
        add(m);
        if (s.withCoatings) {
            add(RowCoatingMaterial(order, master, row, 0));
            add(RowCoatingMaterial(order, master, row, 1));
        }
    }
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return list;
}

// ---- the program's material engine ------------------------------------------------------

ClassicMaterialEngine::ClassicMaterialEngine(const cutsize::OrderRows& order, const ClassicMasterData& master,
                                             ClassicServices& services, ClassicConstraints* constraints)
    : order_(order), master_(master), services_(services), constraints_(constraints)
{
}

ClassicMaterialEngine::~ClassicMaterialEngine() = default;

void ClassicMaterialEngine::PrepareStock(const RunSettings& settings, const QString& material)
{
    engine_.reset();
    ClassicConstraints* c = constraints_;
    if (!c) {
        own_ = MakeProgramConstraints(settings, order_);
        c = own_.get();
    }
    engine_ = std::make_unique<ClassicEngine>(settings, order_, master_, services_, c);
    engine_->PrepareStock(material);
}

bool ClassicMaterialEngine::NotOptimised() const { return engine_ && engine_->rec.notOptimised; }
TBestandArray& ClassicMaterialEngine::Stock() { return engine_ ? engine_->rec.stock : empty_; }
void ClassicMaterialEngine::SetStartAccuracy(int accuracy)
{
    if (engine_)
        engine_->startAccuracy = accuracy;
}
void ClassicMaterialEngine::SetProgress(int placed, int total)
{
    if (engine_) {
        engine_->progressPlaced = placed;
        engine_->progressTotal = total;
    }
}
int ClassicMaterialEngine::ProgressPlaced() const { return engine_ ? engine_->progressPlaced : 0; }
bool ClassicMaterialEngine::OptimiseMaterial(const QString& material) { return engine_ && engine_->OptimiseMaterial(material); }
QStringList ClassicMaterialEngine::Result() const { return engine_ ? engine_->result : QStringList(); }
QString ClassicMaterialEngine::FailureText() const
{
    if (!engine_)
        return {};
    QString t = engine_->batchErrors;
    if (!engine_->runError.isEmpty())
        appendLines(t, engine_->runError);
    return t;
}
bool ClassicMaterialEngine::IsBarMaterial() const
{
    return engine_ && engine_->PartTypeCount >= 1 && engine_->partTypes.size() > 1 && engine_->partTypes[1].width <= 1;
}
std::optional<QList<int>> ClassicMaterialEngine::RowsTaken() const
{
    QList<int> rows;
    if (!engine_)
        return rows;
    for (int t = 1; t <= engine_->PartTypeCount && t < int(engine_->partTypes.size()); ++t)
        if (engine_->partTypes[t].kind == QLatin1Char('P'))
            rows.append(engine_->partTypes[t].row);
    return rows;
}

bool ClassicMaterialEngine::RunsOnWorkers() const
{
    return constraints_ == nullptr && typeid(*this) == typeid(ClassicMaterialEngine);
}

std::unique_ptr<MaterialEngine> ClassicMaterialEngine::ForWorker(const cutsize::OrderRows& order,
                                                                 const ClassicMasterData& master,
                                                                 ClassicServices& services) const
{
    if (!RunsOnWorkers())
        return nullptr;
    return std::make_unique<ClassicMaterialEngine>(order, master, services);
}

// ---- improvement steps ------------------------------------------------------------------

namespace {

// A quick rerun of a material: its lines (when it succeeded).
struct QuickRunResult {
    bool ok = false;
    QStringList lines;
};

QuickRunResult RunQuick(MaterialEngine& engine, const RunSettings& s, const QString& material)
{
    QuickRunResult r;
    engine.PrepareStock(s, material);
    engine.SetStartAccuracy(1);
    engine.SetProgress(0, 0);
    r.ok = engine.OptimiseMaterial(material);
    if (r.ok)
        r.lines = engine.Result();
    return r;
}

} // namespace

// The quick rerun of one material run ahead on a worker of its own, with the
// settings of the material's last variant. It runs only if the material's
// job has not yet asked for it (then that job runs it itself); what its
// engine reports or notices is kept and handed on when the job takes the
// result. A run that had to ask the user (the trim question) is not taken:
// the question belongs after the variants.
class QuickRunAhead {
public:
    QuickRunAhead(const RunSettings& settings, const QString& material) : settings_(settings), material_(material) {}

    // On a worker: the rerun, unless the material's job took it over.
    // `main`: the clock of the run (read behind `clock`); `cancel`: cancel
    // as the main thread saw it.
    void run(const std::function<std::unique_ptr<MaterialEngine>(ClassicServices&)>& engineFor, ClassicServices& main,
             std::mutex& clock, const std::atomic<bool>& cancel)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (state_ != Waiting)
                return;
            state_ = Running;
        }
        Services services(*this, main, clock, cancel);
        try {
            std::unique_ptr<MaterialEngine> engine = engineFor(services);
            if (engine)
                result_ = RunQuick(*engine, settings_, material_);
            else
                usable_ = false;
        } catch (const std::exception&) {
            usable_ = false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = Done;
        done_.notify_all();
    }

    // In the material's job, where its quick rerun is due: the result of the
    // run ahead (its reports and notices handed to `services` first), or
    // nothing when the job is to run the rerun itself.
    std::optional<QuickRunResult> take(ClassicServices& services)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (state_ == Waiting) {
            state_ = Claimed;
            return std::nullopt;
        }
        done_.wait(lock, [this] { return state_ == Done; });
        if (!usable_)
            return std::nullopt;
        for (const Event& e : events_) {
            if (e.notice)
                services.notice(e.text, e.batchRunning);
            else
                services.reportOrderError(e.text, e.detail);
        }
        return std::move(result_);
    }

    // The material's job needs no rerun: one not started never starts, one
    // running stops at its next cancel check.
    void abandon()
    {
        abandoned_ = true;
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == Waiting)
            state_ = Claimed;
    }

private:
    struct Event {
        bool notice = false;
        QString text, detail;
        bool batchRunning = false;
    };
    class Services : public WorkerClock {
    public:
        Services(QuickRunAhead& owner, ClassicServices& main, std::mutex& clock, const std::atomic<bool>& cancel)
            : WorkerClock(main, clock, cancel), owner_(owner)
        {
        }
        bool cancelRequested() override { return owner_.abandoned_ || WorkerClock::cancelRequested(); }
        int askTrimQuestion(const QString& text, const QString& secondButton, bool batchRunning) override
        {
            (void)text, (void)secondButton, (void)batchRunning;
            owner_.usable_ = false;
            owner_.abandoned_ = true;
            return 1;
        }
        void reportOrderError(const QString& text, const QString& detail) override
        {
            owner_.events_.push_back({false, text, detail, false});
        }
        void notice(const QString& text, bool batchRunning) override
        {
            owner_.events_.push_back({true, text, QString(), batchRunning});
        }
    private:
        QuickRunAhead& owner_;
    };

    enum State { Waiting, Running, Done, Claimed };
    const RunSettings settings_;
    const QString material_;
    std::mutex mutex_;
    std::condition_variable done_;
    State state_ = Waiting;
    std::atomic<bool> abandoned_{false};
    std::atomic<bool> usable_{true};
    std::vector<Event> events_;
    QuickRunResult result_;
};

void QuickRerun(DriverContext& ctx, const RunSettings& s, const QString& material, QStringList& chosen,
                QuickRunAhead* ahead)
{
    const double before = ResultTotals(chosen);
    if (ctx.gauge)
        ctx.gauge(0);
    ctx.services.processPendingMessages();
    std::optional<QuickRunResult> run = ahead ? ahead->take(ctx.services) : std::nullopt;
    if (!run)
        run = RunQuick(ctx.engine, s, material);
    double after = before;
    if (run->ok) {
        const double area = ResultTotals(run->lines);
        if (!run->lines.isEmpty() && area < before) {
            chosen = run->lines;
            after = area;
        }
    }
    improvementNotice(ctx, material, before, after);
}

void PostOptimise(DriverContext& ctx, const RunSettings& s, const QString& material, QStringList& chosen,
                  const TBestandArray& stock)
{
    // `stock`: the stock of the material as its last variant left it (the
    // quick rerun works on a copy of its own).
    if (CountOpenStock(stock) <= 1)
        return;
    int boards = 0;
    double utilisation = 0;
    LastPlanUtilisation(chosen, boards, utilisation);
    if (!(utilisation < 80 && boards >= 2 && boards <= 4))
        return;
    const double before = ResultTotals(chosen);
    double best = before;
    const QStringList combinations = StockSizeCombinations(OpenStockDigits(stock));
    for (int i = 0; i < combinations.size(); ++i) {
        ctx.engine.PrepareStock(s, material);
        TBestandArray& fresh = ctx.engine.Stock();
        for (TBestandRec& e : fresh)
            e.special = false;
        for (QChar c : combinations[i]) {
            const int pos = c.unicode() - '0';
            if (pos < int(fresh.size()))
                fresh[pos].special = true;
        }
        ctx.engine.SetProgress(0, 0);
        if (ctx.gauge)
            ctx.gauge(i * 100 / int(combinations.size()));
        ctx.services.processPendingMessages();
        if (ctx.engine.OptimiseMaterial(material)) {
            const QStringList lines = ctx.engine.Result();
            const double area = ResultTotals(lines);
            if (!lines.isEmpty() && area < best) {
                best = area;
                chosen = lines;
            }
        }
    }
    improvementNotice(ctx, material, before, best);
}

// ---- the run ------------------------------------------------------------------------------

namespace {

// What the passes over one material leave for the run, taken over in the
// order of the material list.
struct MaterialOutcome {
    bool ran = false;
    bool succeeded = false;
    bool notOptimised = false;
    QString failureText;
    QStringList chosen;
    QList<int> rowsTaken;        // rows whose board parts a part table took
    bool engineTellsRows = true;
    int placed = 0;              // progress after the material
};

// Every parameter variant of a material on ctx.engine, the choice of the
// best and its improvement steps. The engine reports through ctx.services;
// the order errors of the passes are kept in `errors` and `errorFlag`: the
// run's BatchErrors and OrderErrorFlag, or the copies of a worker thread.
MaterialOutcome OptimiseMaterialVariants(DriverContext& ctx, const RunSettings& base, QList<ParameterVariant> variants,
                                         const QString& material, int placed, int total, QString& errors,
                                         bool& errorFlag, QuickRunAhead* ahead = nullptr)
{
    // A run ahead stands for the quick rerun only under the settings it ran
    // with: those of the last variant.
    struct Abandon {
        QuickRunAhead* ahead;
        ~Abandon()
        {
            if (ahead)
                ahead->abandon();
        }
    } abandon{ahead};
    int lastVariant = -1;
    MaterialOutcome out;
    const QString batchErrorsBefore = errors;
    const bool errorFlagBefore = errorFlag;
    QString keptReports;          // what succeeding variants reported
    bool keptFlag = false;
    RunSettings lastSettings = base;
    for (ParameterVariant& v : variants)
        v.result.clear();
    for (int i = 0; i < variants.size(); ++i) {
        ParameterVariant& v = variants[i];
        const RunSettings s = variantSettings(base, v);
        lastSettings = s;
        lastVariant = i;
        // What preparing the stock reports (a damaged record) belongs to
        // the variant's reports too.
        const int reportedFrom = int(errors.size());
        const bool flagBefore = errorFlag;
        ctx.engine.PrepareStock(s, material);
        if (base.testMode && i == 0) {
            QString text = material + QStringLiteral("\r\n");
            for (const TBestandRec& e : ctx.engine.Stock())
                text += QString::number(e.count) + QStringLiteral(" x ") + mmText(e.length) + QStringLiteral(" X ") +
                        mmText(e.width) + QStringLiteral("\r\n");
            ctx.services.notice(text, base.batchRunning);
        }
        out.notOptimised = ctx.engine.NotOptimised();
        if (out.notOptimised)
            continue;
        out.ran = true;
        ctx.engine.SetProgress(placed, total);
        const bool ok = ctx.engine.OptimiseMaterial(material);
        placed = ctx.engine.ProgressPlaced();
        const QString reported = errors.mid(reportedFrom);
        if (ok) {
            out.succeeded = true;
            v.result = ctx.engine.Result();
            if (const std::optional<QList<int>> taken = ctx.engine.RowsTaken())
                out.rowsTaken += *taken;
            else
                out.engineTellsRows = false;
            appendLines(keptReports, reported);
            keptFlag = keptFlag || (errorFlag && !flagBefore) || !reported.isEmpty();
            if (ctx.engine.IsBarMaterial())
                break;   // bars are cut under their first successful variant
        } else {
            v.result.clear();
            out.failureText = ctx.engine.FailureText();
        }
    }
    out.placed = placed;
    if (out.notOptimised || !out.succeeded)
        return out;
    // Only what this material's failed variants reported is forgotten;
    // earlier row errors stand.
    errors = batchErrorsBefore;
    appendLines(errors, keptReports);
    errorFlag = errorFlagBefore || keptFlag;
    out.chosen = ChooseBestVariant(variants);
    // What the post-optimisation counts: the stock as the last variant left
    // it, before the quick rerun prepares its own.
    const TBestandArray lastVariantStock = ctx.engine.Stock();
    if (ctx.driver.postOptimise && !out.chosen.isEmpty()) {
        QuickRunAhead* quick = lastVariant == int(variants.size()) - 1 ? ahead : nullptr;
        if (ahead && !quick)
            ahead->abandon();
        QuickRerun(ctx, lastSettings, material, out.chosen, quick);
        PostOptimise(ctx, lastSettings, material, out.chosen, lastVariantStock);
        // The improvement runs report nothing new about the order.
        errors = batchErrorsBefore;
        appendLines(errors, keptReports);
        errorFlag = errorFlagBefore || keptFlag;
    }
    return out;
}

// Takes a material's outcome over into the run; false when the material
// failed (its reasons are reported and the run stops).
bool TakeOverMaterial(DriverContext& ctx, const RunSettings& base, const QString& material, const MaterialOutcome& m,
                      QSet<int>& rowsAccounted, bool& engineTellsRows, QStringList& accumulator, DriverOutcome& out)
{
    for (int row : m.rowsTaken)
        rowsAccounted.insert(row);
    engineTellsRows = engineTellsRows && m.engineTellsRows;
    if (m.notOptimised) {
        for (int row = 1; row <= ctx.order.lastRow(); ++row)
            if (RowRunMaterial(base, ctx.order, ctx.master, row) == material)
                rowsAccounted.insert(row);
        if (ctx.trace)
            ctx.trace(QStringLiteral("NICHT OPT"));
        LogDebugVariant(QStringLiteral("NICHT OPT"));
    } else if (m.succeeded) {
        accumulator.append(m.chosen);
    } else if (m.ran) {
        for (const QString& line : m.failureText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            ReportOrderError(line, QString());
        out.failed = true;
        out.failedMaterial = material;
        return false;
    }
    return true;
}

QString RunEndedText(const QString& material)
{
    return QStringLiteral("Die Optimierung wurde beim Material %1 abgebrochen; es wurde kein Schnittplan erstellt.")
        .arg(material);
}

// The master data seen from a worker: every look-up runs on the main thread,
// where the program's tables (file or database) are opened and positioned.
class MainThreadMasterData : public ClassicMasterData {
public:
    MainThreadMasterData(const ClassicMasterData& inner, MainThreadCalls& calls) : inner_(inner), calls_(calls) {}
    std::optional<MasterRecord> board(const QString& m) const override { return on([&] { return inner_.board(m); }); }
    std::optional<MasterRecord> bar(const QString& m) const override { return on([&] { return inner_.bar(m); }); }
    QList<MasterRecord> remnants() const override { return on([&] { return inner_.remnants(); }); }
    bool hasOrderStock(const QString& m) const override { return on([&] { return inner_.hasOrderStock(m); }); }
    QList<OrderStockItem> orderStock(const QString& m) const override { return on([&] { return inner_.orderStock(m); }); }
    std::optional<QString> edgeThicknessText(const QString& e) const override
    {
        return on([&] { return inner_.edgeThicknessText(e); });
    }
    std::optional<std::pair<QString, QString>> boardOversizeText(const QString& m) const override
    {
        return on([&] { return inner_.boardOversizeText(m); });
    }
    QString edgeNameOfCode(const QString& t) const override { return on([&] { return inner_.edgeNameOfCode(t); }); }
    QString coatingNameOfCode(const QString& t) const override { return on([&] { return inner_.coatingNameOfCode(t); }); }
private:
    template <class F>
    auto on(F f) const -> decltype(f())
    {
        decltype(f()) r{};
        calls_.call([&] { r = f(); });
        return r;
    }
    const ClassicMasterData& inner_;
    MainThreadCalls& calls_;
};

// One material on a worker thread: its outcome, its own copies of the order
// errors, its reports in the order made (handed on to the run's services)
// and its progress for the main thread's window.
struct WorkerMaterial {
    MaterialOutcome outcome;
    QString errors;
    bool errorFlag = false;
    QList<std::pair<QString, QString>> reports;   // text, detail
    std::atomic<int> boards{0};
    std::atomic<int> gauge{0};
};

// The services a worker's engine sees: the clock of the run, cancel as the
// main thread saw it, progress into its WorkerMaterial, order errors into
// the worker's copies, notices and questions on the main thread.
class WorkerServices : public WorkerClock {
public:
    WorkerServices(ClassicServices& main, MainThreadCalls& calls, std::mutex& clock, const std::atomic<bool>& cancel,
                   WorkerMaterial& into)
        : WorkerClock(main, clock, cancel), calls_(calls), into_(into)
    {
    }
    void showBoardProgress(int boards, int gaugePercent) override
    {
        into_.boards = boards;
        into_.gauge = gaugePercent;
    }
    int askTrimQuestion(const QString& text, const QString& secondButton, bool batchRunning) override
    {
        int answer = 1;
        calls_.call([&] { answer = main_.askTrimQuestion(text, secondButton, batchRunning); });
        return answer;
    }
    // Kept for the main thread, and meanwhile counted in the worker's copies
    // as ReportOrderError counts them.
    void reportOrderError(const QString& text, const QString& detail) override
    {
        into_.errorFlag = true;
        into_.reports.append({text, detail});
        AddOrderErrorLine(into_.errors, OrderErrorLine(text, detail));
    }
    void notice(const QString& text, bool batchRunning) override
    {
        calls_.call([&] { main_.notice(text, batchRunning); });
    }
private:
    MainThreadCalls& calls_;
    WorkerMaterial& into_;
};

// Worker threads for the materials of a run. Each material is packed from
// its own rows, its own stock and remnant records and its own engine; what
// materials share in a run is kept as follows:
//  - the order rows: the run's copy taken at its start, only read;
//  - the master tables: read on the main thread (MainThreadMasterData); no
//    stock count is booked during the run, each engine counts the boards it
//    uses in its own stock list;
//  - BatchErrors and OrderErrorFlag: per material, handed on in material
//    order afterwards, with the batch log lines of its reports;
//  - the progress total: each material counts from 0, the window shows the
//    sum; cancel is read on the main thread and handed to the workers;
//  - the plan buffers of the engine are per thread (thread_local);
//  - flaw and truck data (a program-wide table with the boards' flaws and
//    the produced counts), the debug trace and the test mode's notices
//    between passes: a run with any of these stays on one thread.
int ThreadsForRun(const DriverContext& ctx, const RunSettings& base, int materials)
{
    if (!ctx.engine.RunsOnWorkers() || base.truckMode || base.flawMode || base.testMode || ctx.trace || RunningUnderDebugger())
        return 1;
    return WorkerThreads(ctx.driver.threads, materials);
}

void OptimiseMaterialsSideBySide(DriverContext& ctx, const RunSettings& base, const QList<ParameterVariant>& variants,
                                 const QStringList& materials, int total, int threads,
                                 std::vector<std::unique_ptr<WorkerMaterial>>& work)
{
    MainThreadCalls calls;
    MainThreadMasterData master(ctx.master, calls);
    std::mutex clock;
    std::atomic<bool> cancel{ctx.services.cancelRequested()};
    const QString errorsAtStart = BatchErrors;
    const bool flagAtStart = OrderErrorFlag;
    const int n = int(materials.size());
    work.clear();
    for (int i = 0; i < n; ++i) {
        work.push_back(std::make_unique<WorkerMaterial>());
        work.back()->errors = errorsAtStart;
        work.back()->errorFlag = flagAtStart;
    }
    // With the improvement steps, each material's quick rerun is a job of
    // its own after the materials' jobs (it needs nothing from the
    // variants but their settings), so that it runs beside them.
    std::vector<std::unique_ptr<QuickRunAhead>> ahead;
    if (ctx.driver.postOptimise && !variants.isEmpty())
        for (int i = 0; i < n; ++i)
            ahead.push_back(std::make_unique<QuickRunAhead>(variantSettings(base, variants.last()), materials[i]));
    auto job = [&](int i) {
        if (i >= n) {
            const int m = i - n;
            ahead[size_t(m)]->run(
                [&](ClassicServices& services) { return ctx.engine.ForWorker(ctx.order, master, services); },
                ctx.services, clock, cancel);
            return;
        }
        WorkerMaterial& w = *work[size_t(i)];
        WorkerServices services(ctx.services, calls, clock, cancel, w);
        try {
            std::unique_ptr<MaterialEngine> engine = ctx.engine.ForWorker(ctx.order, master, services);
            if (!engine)
                throw std::runtime_error("kein Optimierungsverfahren für dieses Material");
            DriverContext wctx{ctx.settings, ctx.driver, ctx.order, master, services, *engine, ctx.progressTotal, {}, {}};
            w.outcome = OptimiseMaterialVariants(wctx, base, variants, materials[i], 0, total, w.errors, w.errorFlag,
                                                 ahead.empty() ? nullptr : ahead[size_t(i)].get());
        } catch (const std::exception& e) {
            w.outcome = MaterialOutcome();
            w.outcome.ran = true;
            w.outcome.failureText = QStringLiteral("Fehler bei der Optimierung von ") + materials[i] +
                                    QStringLiteral(": ") + platform::ExceptionText(e);
        }
    };
    // The window stays with the main thread: events, cancel, the gauge.
    auto tick = [&] {
        ctx.services.processPendingMessages();
        if (ctx.services.cancelRequested())
            cancel = true;
        int boards = 0, gauge = 0;
        for (const auto& w : work) {
            boards += w->boards;
            gauge += w->gauge;
        }
        if (total != 0)
            ctx.services.showBoardProgress(boards, std::min(gauge, 100));
    };
    RunOnWorkers(n + int(ahead.size()), threads, calls, job, tick);
}

} // namespace

DriverOutcome OptimiseAllMaterials(DriverContext& ctx, QStringList& result)
{
    DriverOutcome out;
    // The engine tells variants of a precision list by the list itself.
    RunSettings base = ctx.settings;
    base.precisionList = ctx.driver.precisionList;
    QStringList accumulator;
    if (base.truckMode)
        SetProducedCounts(ctx.order);
    const QList<ParameterVariant> variants = BuildParameterVariants(ctx.driver, base.trackBarPrecision);
    const QStringList materials = CollectOrderMaterialsForRun(base, ctx.order, ctx.master);
    // Rows whose board parts a part table took, or whose material is not to
    // be optimised: every other row to cut must have been reported.
    QSet<int> rowsAccounted;
    bool engineTellsRows = true;
    result.clear();
    const int total = ctx.progressTotal * int(variants.size());

    // On workers each material may have its quick rerun run beside it.
    const int threads = ThreadsForRun(ctx, base, int(materials.size()) * (ctx.driver.postOptimise ? 2 : 1));
    if (threads <= 1) {
        int placed = 0;
        for (const QString& material : materials) {
            const MaterialOutcome m =
                OptimiseMaterialVariants(ctx, base, variants, material, placed, total, BatchErrors, OrderErrorFlag);
            placed = m.placed;
            if (!TakeOverMaterial(ctx, base, material, m, rowsAccounted, engineTellsRows, accumulator, out))
                break;
        }
    } else {
        std::vector<std::unique_ptr<WorkerMaterial>> work;
        const QString errorsAtStart = BatchErrors;
        OptimiseMaterialsSideBySide(ctx, base, variants, materials, total, threads, work);
        for (int i = 0; i < materials.size(); ++i) {
            // As if the material had run here: its reports in the batch log,
            // its errors after those of the materials before it.
            WorkerMaterial& w = *work[size_t(i)];
            const QString before = BatchErrors;
            const bool flagBefore = OrderErrorFlag;
            for (const auto& [text, detail] : w.reports)
                ctx.services.reportOrderError(text, detail);
            if (w.outcome.succeeded) {
                // Only what the succeeding passes reported stays.
                BatchErrors = before;
                appendLines(BatchErrors, w.errors.mid(errorsAtStart.size()));
                OrderErrorFlag = flagBefore || w.errorFlag;
            }
            if (!TakeOverMaterial(ctx, base, materials[i], w.outcome, rowsAccounted, engineTellsRows, accumulator, out))
                break;
        }
    }

    if (!out.failed && engineTellsRows) {
        // A row to cut that no part table took would be on no plan without a
        // word: name it, so that the run does not pass as complete.
        for (int row = 1; row <= ctx.order.lastRow(); ++row) {
            // A row without a material was named when the materials were collected.
            if (rowsAccounted.contains(row) || !RowToCut(base, ctx.order, ctx.master, row)
                || RowRunMaterial(base, ctx.order, ctx.master, row).isEmpty())
                continue;
            ReportOrderError(QStringLiteral("Zeile ") + QString::number(row) + QStringLiteral(": Teil wurde nicht optimiert (Material ") +
                                 RowRunMaterial(base, ctx.order, ctx.master, row) + QStringLiteral(")"),
                             QString());
        }
    }

    result.clear();
    if (!out.failed) {
        result.append(accumulator);
        if (base.testMode && !BatchErrors.isEmpty())
            ctx.services.notice(BatchErrors, base.batchRunning);
    } else if (!base.batchRunning) {
        // The reasons, and that the run ended with them: no plan of any
        // material is kept.
        ctx.services.notice(BatchErrors + RunEndedText(out.failedMaterial), false);
    }
    return out;
}

} // namespace classic
