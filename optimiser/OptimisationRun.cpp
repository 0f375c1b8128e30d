/*
 * Drives one optimisation run. RunOptimisation checks the order, refreshes master data, snapshots
 * the rows and settings, and hands them to the new engine or the classic driver. It stores the
 * result lines unless the order was discarded meanwhile. Progress and cancellation pass through
 * one shared OptimisationRunState and a RunProgress: the hook's, the progress window in a widget
 * application, or a silent instance otherwise. RunHooks bundle engines, master data, clock, flaw
 * loading and tab switching so they can be replaced and reset. The window polls the shared state
 * each second and turns a stop request into searchEnded.
 */
#include "optimiser/OptimisationRun.h"

#include "optimiser/PlansTab.h"

#include "workspace/Booking.h"
#include "workspace/HeaderValues.h"
#include "workspace/OrderErrors.h"
#include "workspace/ToolDialogRunner.h"
#include "foundation/LibFiles.h"
#include "workspace/OrderModel.h"
#include "platform/LibText.h"
#include "foundation/Logs.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "foundation/SharedDatabase.h"
#include "optimiser/ClassicEngine.h"
#include "optimiser/ClassicMaterialRun.h"
#include "optimiser/FlawData.h"
#include "optimiser/NewEngineDriver.h"
#include "optimiser/OptimisationSetupDialog.h"
#include "optimiser/PalletForm.h"
#include "workspace/ResultLine.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

// One process-wide state, created on first use and shared by the run, the progress window and
// every RunProgress.
OptimisationRunState& RunState()
{
    static OptimisationRunState s;
    return s;
}

// The base progress sees a cancel as soon as stopRequested is set. TOptimierungForm answers from
// searchEnded instead.
bool RunProgress::cancelRequested() { return RunState().stopRequested; }

// Only stores the values. The window shows them on its next timer tick.
void RunProgress::showCounters(int64_t steps, int accuracy, int countdown)
{
    OptimisationRunState& s = RunState();
    s.steps = steps;
    s.currentAccuracy = accuracy;
    s.countdown = countdown;
}

// ---- hooks ---------------------------------------------------------------------------

namespace {

// The program's master data with the order header's edge and coating codes.
class OrderMasterData : public classic::ClassicMasterData {
public:
    // Only a reference is held, so the wrapped data must outlive this object. Every query except
    // the two name lookups is forwarded unchanged.
    explicit OrderMasterData(const classic::ClassicMasterData& inner) : inner_(inner) {}
    std::optional<classic::MasterRecord> board(const QString& m) const override { return inner_.board(m); }
    std::optional<classic::MasterRecord> bar(const QString& m) const override { return inner_.bar(m); }
    QList<classic::MasterRecord> remnants() const override { return inner_.remnants(); }
    bool hasOrderStock(const QString& m) const override { return inner_.hasOrderStock(m); }
    QList<classic::OrderStockItem> orderStock(const QString& m) const override { return inner_.orderStock(m); }
    std::optional<QString> edgeThicknessText(const QString& e) const override { return inner_.edgeThicknessText(e); }
    std::optional<std::pair<QString, QString>> boardOversizeText(const QString& m) const override
    {
        return inner_.boardOversizeText(m);
    }
    QString edgeNameOfCode(const QString& t) const override { return EdgeNameOfCode(t); }
    QString coatingNameOfCode(const QString& t) const override { return CoatingNameOfCode(t); }
private:
    const classic::ClassicMasterData& inner_;
};

// Used when there is neither a progress hook nor a QApplication.
RunProgress& headlessProgress()
{
    static RunProgress p;
    return p;
}

// Precedence: a progress hook, then the progress window in a widget application, then the silent
// instance.
RunProgress& progress()
{
    if (RunHooksInUse().progress)
        return *RunHooksInUse().progress;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *OptimierungForm();
    return headlessProgress();
}

// Selects the first tab, searching all top-level windows, whose page has the given object name.
// Nothing happens when none matches.
void defaultShowTab(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        for (QTabWidget* tabs : w->findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i) && tabs->widget(i)->objectName() == name) {
                    tabs->setCurrentIndex(i);
                    return;
                }
        }
    }
}

RunHooks defaultHooks()
{
    RunHooks h;
    h.newEngine = [](classic::RunOrder& order, QStringList& result) { optneu::RunNewOptimiser(order, result); };
    h.master = [] { return optneu::ProgramMasterData(); };
    h.classicEngine = [](const cutsize::OrderRows& order, const classic::ClassicMasterData& master,
                         classic::ClassicServices& services) -> std::unique_ptr<classic::MaterialEngine> {
        return std::make_unique<classic::ClassicMaterialEngine>(order, master, services);
    };
    // Fractional days since the Unix epoch, so differences come out in days. For example, 43200000
    // ms is 0.5.
    h.nowDays = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 86400000.0; };
    // Flaw settings are read only after the flaw data loaded, and a failed load reports false.
    h.loadFlawData = [] {
        flaw::FlawData& d = flaw::ProgramFlawData();
        if (!d.LoadFlawData())
            return false;
        d.ReadFlawSettings();
        return true;
    };
    h.loadTruckData = [] { return flaw::ProgramFlawData().LoadTruckData(); };
    // Switches to the plans tab, then asks every PlansTab to show its first plan.
    h.showPlans = [] {
        defaultShowTab(QStringLiteral("TabSheet7"));
        for (QWidget* w : QApplication::topLevelWidgets())
            for (plans::PlansTab* tab : w->findChildren<plans::PlansTab*>())
                tab->ShowFirstPlan();
    };
    h.showOrderTab = [] { defaultShowTab(QStringLiteral("TabSheet1")); };
    return h;
}

bool isBatch() { return Program().BatchRunning; }

// Un-books a booked order; false when it stays booked.
bool unbookIfBooked()
{
    if (!Order().Header.checked(QStringLiteral("Verbucht")))
        return true;
    // An order not checked as Verbucht needs nothing; otherwise the booking call's result decides.
    return BookStock(true, isBatch());
}

} // namespace

// Copies each key=value of [Optimierung] in the main settings file into the settings in force, but
// only where no value is set yet, so values already in force win over the file.
void PublishOptimiserSettings()
{
    const QString path = MainIniFilePath();
    if (path.isEmpty())
        return;
    platform::IniFile ini(path);
    for (const QString& line : ini.ReadSectionValues(QStringLiteral("Optimierung"))) {
        const int eq = int(line.indexOf(QLatin1Char('=')));
        // Lines without '=' or with '=' in first position are skipped.
        if (eq <= 0)
            continue;
        const QString key = QStringLiteral("Optimierung/") + line.left(eq).trimmed();
        if (!settings::value(key))
            settings::set(key, line.mid(eq + 1).trimmed());
    }
}

// Built from defaultHooks on first use. Callers may replace members, and ResetRunHooks restores
// all of them.
RunHooks& RunHooksInUse()
{
    static RunHooks h = defaultHooks();
    return h;
}

void ResetRunHooks() { RunHooksInUse() = defaultHooks(); }

// ---- checks ------------------------------------------------------------------------------

bool CheckMinimumLengths()
{
    const double boards = ParseFloat(settings::text(QStringLiteral("MindestlaengePlatten")), 0);
    const double bars = ParseFloat(settings::text(QStringLiteral("MindestlaengeStangen")), 0);
    // Both limits zero means no check at all.
    if (boards == 0 && bars == 0)
        return true;
    const OrderGrid& g = Order().SG_Quorix;
    for (int row = 1; row <= g.DataRowCount(); ++row) {
        if (ParseFloat(g.Cell(ColMenge, row), 0) <= 0)
            continue;
        const double L = ParseFloat(g.Cell(ColLaenge, row), 0);
        const double W = ParseFloat(g.Cell(ColBreite, row), 0);
        double minimum = 0;
        bool offends = false;
        // Boards (both sizes positive) are checked on both sides against one limit, and bars
        // (width 0) on length alone. For example, with boards=300, a row of 250×600 offends with
        // minimum 300. A row with length 0 is never checked.
        if (L > 0 && W > 0) {
            offends = L < boards || W < boards;
            minimum = boards;
        } else if (L > 0 && W == 0) {
            offends = L < bars;
            minimum = bars;
        }
        if (!offends)
            continue;
        const QString text = QStringLiteral("Teil ") + QString::number(row) +
                             QStringLiteral(" ist kleiner als die Mindestlänge (") + FormatNumber(minimum, 1, true) +
                             QStringLiteral(" mm)");
        if (isBatch()) {
            // Nobody can answer: the part is reported and the run aborted.
            ReportOrderError(text, QString());
            return false;
        }
        const platform::Button b =
            platform::confirm(text, platform::Icon::Error, {platform::Button::Abort, platform::Button::Ignore});
        // Ignore returns true at once, so rows after the first offending one are not checked.
        return b == platform::Button::Ignore;
    }
    return true;
}

bool CheckOrderEdges()
{
    // Without master data every edge counts as not found.
    const classic::ClassicMasterData* master = RunHooksInUse().master ? RunHooksInUse().master() : nullptr;
    const OrderGrid& g = Order().SG_Quorix;
    QStringList edges;
    QList<int> firstRow;
    // In truck mode column 9 holds placement records, not an edge.
    QList<int> columns = {ColKanteLinks, ColKanteRechts, ColKanteVorne};
    if (!Program().TruckMode)
        columns.append(ColKanteHinten);
    // Each distinct edge name is kept once with the first row it appears in, so each missing edge
    // is asked about only once.
    for (int row = 1; row <= g.DataRowCount(); ++row) {
        for (int col : columns) {
            const QString cell = g.Cell(col, row);
            if (cell.isEmpty())
                continue;
            const QString name = EdgeNameOfCode(cell);
            if (!edges.contains(name)) {
                edges.append(name);
                firstRow.append(row);
            }
        }
    }
    for (int i = 0; i < edges.size(); ++i) {
        if (master && master->edgeThicknessText(edges[i]).has_value())
            continue;
        const QString text = QStringLiteral("Zeile ") + QString::number(firstRow[i]) + QStringLiteral(": Kante \"") +
                             edges[i] + QStringLiteral("\" nicht gefunden- ");
        const platform::Button b =
            platform::confirm(text, platform::Icon::Warning, {platform::Button::Abort, platform::Button::Ignore});
        // Any answer other than Ignore stops the check and with it the run.
        if (b != platform::Button::Ignore)
            return false;
    }
    return true;
}

QStringList PartSizeProblems(const cutsize::OrderRows& rows, bool truckMode, const cutsize::Lookup& lookup,
                             const cutsize::Options& options)
{
    QStringList problems;
    for (int row = 1; row <= rows.lastRow(); ++row) {
        // Rows marked as not optimised are not checked at all.
        if (PartNotOptimised(rows.cell(row, ColNichtOptimieren)))
            continue;
        // A quantity problem replaces the size checks for that row.
        if (const QString p = cutsize::OrderRowQuantityProblem(rows, row, lookup); !p.isEmpty()) {
            problems.append(QStringLiteral("Zeile ") + QString::number(row) + QStringLiteral(": ") + p);
            continue;
        }
        // An unparseable quantity counts as 0. In truck mode, produced pieces are subtracted, so
        // quantity 10 with 10 produced leaves 0 and the row is skipped.
        int64_t q = cutsize::OrderQuantity(rows.cell(row, ColMenge)).value_or(0);
        if (truckMode)
            q -= ParseInt(rows.cell(row, ColGefertigt), 0);
        if (q <= 0)
            continue;
        for (const QString& p : cutsize::OrderRowSizeProblems(rows, row, lookup, options))
            problems.append(QStringLiteral("Zeile ") + QString::number(row) + QStringLiteral(": ") + p);
    }
    return problems;
}

// Copies rows 1 to DataRowCount and columns 0 to ColCount-1 as text, so later grid edits do not
// reach the run.
cutsize::PlainOrderRows SnapshotOrderRows(const OrderGrid& grid)
{
    QList<QStringList> rows;
    const int columns = grid.ColCount();
    rows.reserve(grid.DataRowCount());
    for (int row = 1; row <= grid.DataRowCount(); ++row) {
        QStringList cells;
        cells.reserve(columns);
        for (int col = 0; col < columns; ++col)
            cells.append(grid.Cell(col, row));
        rows.append(cells);
    }
    return cutsize::PlainOrderRows(std::move(rows));
}

// Counts pieces for the progress display. Each usable row adds its remaining quantity, and with
// coating optimisation on it adds that quantity again for each filled coating side. For example,
// q=4 with both coatings gives 12.
int CountPiecesToCut(const cutsize::Lookup& lookup, const cutsize::Options& options)
{
    const OrderGrid& g = Order().SG_Quorix;
    const classic::OrderGridRows rows(g);
    const bool coatings = settings::checked(QStringLiteral("CB_furnier_optimieren"));
    int64_t total = 0;
    for (int row = 1; row <= g.DataRowCount(); ++row) {
        int64_t q = cutsize::OrderQuantity(g.Cell(ColMenge, row)).value_or(0);
        if (Program().TruckMode)
            q -= ParseInt(g.Cell(ColGefertigt, row), 0);
        // Length must be non-zero, but width only has to parse, so a width of 0 (a bar) still
        // counts.
        if (g.Cell(ColMaterial, row).isEmpty() || cutsize::OrderSizeTenths(g.Cell(ColLaenge, row)).value_or(0) == 0 ||
            !cutsize::OrderSizeTenths(g.Cell(ColBreite, row)) || q == 0 || cutsize::OrderRowSizeRefused(rows, row, lookup, options))
            continue;
        total += q;
        if (coatings) {
            if (!g.Cell(ColBelagOben, row).isEmpty())
                total += q;
            if (!g.Cell(ColBelagUnten, row).isEmpty())
                total += q;
        }
    }
    // Clamped so that a huge sum still fits the int the window shows.
    return int(std::min<int64_t>(total, INT32_MAX));
}

// ---- the run ----------------------------------------------------------------------------

namespace {

void runClassic(RunProgress& window, double start, const classic::RunSettings& snapshot, classic::RunOrder& order,
                QStringList& result)
{
    OptimisationRunState& st = RunState();
    // Counters are cleared before the checks, so an aborted run leaves an empty window state.
    window.resetCounters();
    st.steps = 0;
    st.countdown = 0;
    st.stopRequested = false;
    st.searchEnded = false;
    // Edges are confirmed only outside a batch, because a batch has nobody to answer.
    if (!isBatch() && !CheckOrderEdges())
        return;
    const classic::ClassicMasterData* programMaster = RunHooksInUse().master ? RunHooksInUse().master() : nullptr;
    // With no master data the run ends with no result lines, which the caller reports as an empty
    // result.
    if (!programMaster) {
        ReportNotAvailable(QStringLiteral("Stammdaten"));
        return;
    }
    OrderMasterData master(*programMaster);
    const int total = CountPiecesToCut(master, snapshot.cutSize);
    st.progressTotal = total;
    window.setPiecesToCut(total);
    // The window serves as the engine's services as well as its progress.
    std::unique_ptr<classic::MaterialEngine> engine = RunHooksInUse().classicEngine(order, master, window);
    classic::DriverContext ctx{snapshot, classic::ReadDriverSettings(), order, master, window, *engine, 0, {}, {}};
    ctx.progressTotal = total;
    ctx.gauge = [&window](int p) { window.setGauge(p); };
    // The run's settings: what this run chose, whatever the controls say later.
    ctx.settings.precisionPosition = ctx.settings.trackBarPrecision;
    ctx.settings.homogeneousModeChosen = st.homogeneousCut;
    ctx.settings.preferHorizontalCut = st.preferHorizontalCut;
    ctx.settings.gfkMode = st.gfkMode;
    // GFK switches clustering off in this run's copy only; the stored settings keep their value.
    if (st.gfkMode)
        ctx.settings.cluster = false;
    ctx.settings.minimumStripLength = st.minimumStripLength;
    classic::OptimiseAllMaterials(ctx, result);
    // The closing line carries the elapsed time in days, which GetOptimisationTime reads back.
    resultline::appendClosingLine(result, resultline::Engine::Classic, RunHooksInUse().nowDays() - start);
}

} // namespace

void RunOptimisation()
{
    OptimisationRunState& st = RunState();
    if (st.running)
        return;   // one run at a time
    st.running = true;
    // Clears running on every return path, so an early exit never blocks the next run.
    struct Guard {
        ~Guard() { RunState().running = false; }
    } guard;

    ProgramState& program = Program();
    OrderModel& order = Order();
    // Index 0 of OptimierungsModus (default 1) chooses the homogeneous mode.
    const bool homogeneous = settings::index(QStringLiteral("OptimierungsModus"), 1) == 0;
    if (program.TestMode)
        platform::showMessage(QStringLiteral("Alternative Optimierung=") + (homogeneous ? QStringLiteral("J") : QStringLiteral("N")) +
                              QStringLiteral("\r\nWaagerecht Schneiden=") +
                              (st.preferHorizontalCut ? QStringLiteral("J") : QStringLiteral("N")));
    PublishOptimiserSettings();
    OrderErrorFlag = false;
    // The messages of a run in the window are this run's own; a batch
    // collects those of all its steps for its end report.
    if (!isBatch())
        BatchErrors.clear();
    const bool cm = settings::checked(QStringLiteral("CMEingabe"));
    program.LengthDivisor = cm ? 100 : 1000;
    program.AreaDivisor = cm ? 10000 : 1000000;

    if (!CheckMinimumLengths()) {
        // A booked order is un-booked before its result goes, so it is never
        // left booked without the lines it was booked from.
        if (unbookIfBooked())
            order.OptimisationResult.clear();
        OrderErrorFlag = true;
        return;
    }
    if (!unbookIfBooked())
        return;   // still booked: the booked result stays

    // The plan is made against the stock as it is now: on a database other
    // programs may have booked since the tables were read.
    {
        QString error;
        if (!RefreshMasterTablesFromDatabase(&error)) {
            const QString text = program.DatabaseMode
                                     ? QStringLiteral("Die Stammdaten konnten nicht aus der Datenbank gelesen werden:")
                                     : QStringLiteral("Die Stammdaten konnten nicht gelesen werden:");
            if (isBatch())
                ReportOrderError(text, error);
            else
                platform::showMessage(text + QStringLiteral("\r\n") + error);
            OrderErrorFlag = true;
            return;
        }
    }

    // GFK is visible only with [Optimierung] Gitterrostraster; the run's
    // snapshot switches clustering off for this run only.
    st.gfkMode = classic::ReadRunSettings().gfkMode;
    order.OptimisationResult.clear();

    if (program.FlawMode) {
        // Flaw mode loads truck data in truck mode and flaw data otherwise. A failed load ends the
        // run after the result was already cleared.
        const bool loaded = program.TruckMode ? RunHooksInUse().loadTruckData() : RunHooksInUse().loadFlawData();
        if (!loaded)
            return;
    }
    const QString edition = UpperText(program.IniVersion.left(2));
    // Only an IniVersion starting with "BA", in any case, gets a minimum strip length. It comes
    // from BAMindestlaenge, with 80 used when the key is missing or unparseable.
    st.minimumStripLength = edition == QLatin1String("BA")
                                ? int(ParseInt(settings::text(QStringLiteral("BAMindestlaenge"), QStringLiteral("80")), 80))
                                : 0;
    const classic::RunSettings snapshot = classic::ReadRunSettings();

    // The run works on a copy of the order rows taken now: the window stays
    // usable while it runs, and an edit changes the order, not the run. The
    // produced counts of truck mode go into the order first.
    if (program.TruckMode) {
        classic::GridRunOrder live(order.SG_Quorix);
        classic::SetProducedCounts(live);
    }
    cutsize::PlainOrderRows rows = SnapshotOrderRows(order.SG_Quorix);
    classic::PlainRunOrder runOrder(rows);
    // A part whose size no engine can take is on no plan: it is named, in
    // the window before the run starts.
    const classic::ClassicMasterData* master = RunHooksInUse().master ? RunHooksInUse().master() : nullptr;
    // Without master data, sizes are checked against an empty lookup.
    const cutsize::Lookup noMasterData;
    if (const QStringList problems =
            PartSizeProblems(rows, program.TruckMode, master ? *master : noMasterData, snapshot.cutSize);
        !problems.isEmpty()) {
        for (const QString& p : problems)
            ReportOrderError(p, QStringLiteral("Das Teil wird nicht optimiert."));
        if (!isBatch())
            platform::showNotice(QStringLiteral("Diese Teile werden nicht optimiert:\r\n") +
                                     problems.join(QStringLiteral("\r\n")),
                                 platform::Icon::Warning);
    }
    // Compared after the run. A change means the order was edited or replaced while the engine
    // worked.
    const quint64 discardsBefore = order.DiscardCount;
    QStringList result;

    RunProgress& window = progress();
    window.begin();
    const double start = RunHooksInUse().nowDays();
    CreatedCpoutFiles().clear();

    // Only "J", trimmed and in any case, selects the new engine. engine records 2 for the new
    // engine and 1 for the classic one.
    const bool newEngine = UpperText(settings::text(QStringLiteral("Optimierung/NeueOptimierung")).trimmed()) == QLatin1String("J");
    st.engine = newEngine ? 2 : 1;
    st.stopRequested = false;
    st.searchEnded = false;
    if (newEngine) {
        RunHooksInUse().newEngine(runOrder, result);
    } else {
        // The classic run records its precision position (default 8) and its choices in the shared
        // state, where runClassic copies them into the run's settings.
        st.precisionPosition = settings::index(QStringLiteral("SB_Genauigkeit"), 8);
        st.precisionSource = QLatin1Char('S');
        st.homogeneousCut = homogeneous;
        st.preferHorizontalCut = settings::checked(QStringLiteral("SchnittrichtungWaagerecht"));
        runClassic(window, start, snapshot, runOrder, result);
    }
    window.end();
    if (order.DiscardCount != discardsBefore) {
        // The order was changed while the run worked: its result belongs to
        // rows that are no longer there, and goes as after any such edit.
        platform::showNotice(QStringLiteral("Der Auftrag wurde während der Optimierung geändert.\r\n"
                                            "Die Optimierung wird verworfen."),
                             platform::Icon::Warning);
        return;
    }
    order.OptimisationResult = result;
    order.MarkOrderModified(false);
    // An empty result is reported as an error, and no plan is shown.
    if (order.OptimisationResult.isEmpty()) {
        ReportOrderError(QStringLiteral("Keine Daten zum Optimieren gefunden!  Evtl. Passen Materialdaten und "
                                        "Zuschnittliste nicht zusammen!"),
                         QString());
        return;
    }
    if (RunHooksInUse().showPlans)
        RunHooksInUse().showPlans();
}

// Returns true at once in view-only mode or when a result exists. Otherwise it asks, may run, and
// returns whether a result exists now, switching to the order tab when none does.
bool EnsureOptimised()
{
    if (Program().ViewOnlyMode || !Order().OptimisationResult.isEmpty())
        return true;
    const platform::Button b = platform::confirm(
        QStringLiteral("Der Auftrag wurde noch nicht optimiert!\r\nSoll die Optimierung jetzt gestartet werden?"),
        platform::Icon::Error, {platform::Button::Yes, platform::Button::No}, platform::Button::None,
        QStringLiteral("Auftrag noch nicht optimiert"));
    if (b == platform::Button::Yes)
        RunOptimisation();
    if (!Order().OptimisationResult.isEmpty())
        return true;
    if (RunHooksInUse().showOrderTab)
        RunHooksInUse().showOrderTab();
    return false;
}

// Reads a time only when the last line's first '|'-field is exactly "Z". The value comes from the
// text after that first bar, with 0 as the fallback.
double GetOptimisationTime(const QStringList& result)
{
    if (result.isEmpty())
        return 0;
    QString line = result.last();
    const int bar = int(line.indexOf(QLatin1Char('|')));
    const QString first = bar < 0 ? line : line.left(bar);
    if (first != QLatin1String("Z"))
        return 0;
    line = bar < 0 ? QString() : line.mid(bar + 1);
    return FetchFloat(line, QLatin1Char('|'), 0);
}

double GetOptimisationTime() { return GetOptimisationTime(Order().OptimisationResult); }

// Cycles 195→199→198→202→195, and any other code restarts at 195.
int AdvanceClock(int code)
{
    switch (code) {
    case 195: return 199;
    case 199: return 198;
    case 198: return 202;
    default: return 195;
    }
}

// ---- main window commands -------------------------------------------------------------------

void OptimiseToolButtonClick()
{
    // In pallet mode the pallet optimisation opens instead of the set-up form.
    if (Program().PalletMode) {
        ShowPalletOptimisation(false);
        return;
    }
    // The set-up form is reused if it exists. Its material list is refreshed on every opening.
    TOptForm* f = OptForm();
    if (!f)
        f = CreateOptForm();
    f->CollectOrderMaterials();
    PlaceDialog(f, ToolWindowParent());
    f->show();
    f->raise();
}

void OptimiseMenuClick() { RunOptimisation(); }

// ---- progress window --------------------------------------------------------------------------

namespace {

// Draws the banner in code at a fixed 400×120 pixels. Its size also sets the window's fixed size.
QPixmap infoPicture()
{
    QPixmap pm(400, 120);
    pm.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&pm);
    p.setPen(QColor(0x20, 0x40, 0x80));
    QFont f = p.font();
    f.setPointSize(22);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("RV QUORIX"));
    return pm;
}

// The clock symbol of a code, as a clock face of the text font.
QString clockGlyph(int code)
{
    // Each code AdvanceClock yields has its own symbol, and any other code gets a neutral one.
    switch (code) {
    case 195: return QString::fromUtf8("\u25F4");
    case 199: return QString::fromUtf8("\u25F7");
    case 198: return QString::fromUtf8("\u25F6");
    case 202: return QString::fromUtf8("\u25F5");
    default: return QString::fromUtf8("\u25CB");
    }
}

// Read-only, hidden fields that hold the counters by object name without showing them.
QLineEdit* hiddenEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->hide();
    return e;
}

} // namespace

TOptimierungForm::TOptimierungForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("OptimierungForm"));
    setWindowTitle(QStringLiteral("Optimierung läuft..."));
    setProperty(kPlacesItself, true); // in the middle of the screen while a run lasts
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    InfoBild = new QLabel(this);
    InfoBild->setObjectName(QStringLiteral("InfoBild"));
    const QPixmap pm = infoPicture();
    InfoBild->setPixmap(pm);
    layout->addWidget(InfoBild);
    auto* bottom = new QWidget(this);
    auto* bl = new QVBoxLayout(bottom);
    prz_optimiert = new QProgressBar(bottom);
    prz_optimiert->setObjectName(QStringLiteral("prz_optimiert"));
    prz_optimiert->setRange(0, 100);
    bl->addWidget(prz_optimiert);
    auto* row = new QHBoxLayout();
    Clock = new QLabel(bottom);
    Clock->setObjectName(QStringLiteral("Clock"));
    Clock->setText(clockGlyph(clockCode_));
    row->addWidget(Clock);
    Plattenart = new QLineEdit(bottom);
    Plattenart->setObjectName(QStringLiteral("Plattenart"));
    Plattenart->setReadOnly(true);
    Plattenart->setToolTip(QStringLiteral("Plattenart"));
    row->addWidget(Plattenart, 1);
    BitBtn1 = new QPushButton(QStringLiteral("Abbrechen"), bottom);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    row->addWidget(BitBtn1);
    bl->addLayout(row);
    layout->addWidget(bottom);
    Anz_Zuschnitte = hiddenEdit(bottom, "Anz_Zuschnitte");
    Akt_platte = hiddenEdit(bottom, "Akt_platte");
    Anz_Platten = hiddenEdit(bottom, "Anz_Platten");
    Genauigkeit = hiddenEdit(bottom, "Genauigkeit");
    Verringern = hiddenEdit(bottom, "Verringern");
    Versuche = hiddenEdit(bottom, "Versuche");
    Mom_ausnutzung = hiddenEdit(bottom, "Mom_ausnutzung");
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TOptimierungForm::Timer1Timer);
    Timer1->start();
    connect(BitBtn1, &QPushButton::clicked, this, &TOptimierungForm::BitBtn1Click);
    // Width adds the two 4-pixel margins to the banner, and height adds room for the bar and the
    // button row.
    setFixedSize(pm.width() + 8, pm.height() + 130);
}

void TOptimierungForm::Timer1Timer()
{
    // Each tick advances the clock symbol and copies the shared counters into the fields.
    clockCode_ = AdvanceClock(clockCode_);
    Clock->setText(clockGlyph(clockCode_));
    ShowProgressCounters();
}

void TOptimierungForm::ShowProgressCounters()
{
    OptimisationRunState& s = RunState();
    Versuche->setText(QString::number(s.steps));
    Genauigkeit->setText(QString::number(s.currentAccuracy) + QLatin1Char('%'));
    Verringern->setText(QString::number(s.countdown));
    // A stop request becomes searchEnded here, the flag the classic engine polls, and the accuracy
    // is set to 1.
    if (s.stopRequested) {
        s.currentAccuracy = 1;
        s.searchEnded = true;
    }
}

void TOptimierungForm::BitBtn1Click()
{
    // The classic engine learns of this at the next tick. The new engine is told directly.
    RunState().stopRequested = true;
    optneu::AbortNewOptimiser();
}

// The engine learns of the cancel through the timer, within a second.
bool TOptimierungForm::cancelRequested() { return RunState().searchEnded; }

void TOptimierungForm::begin()
{
    setCursor(Qt::WaitCursor);
    // Centred on the primary screen. processEvents lets the window appear before the run goes on.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    QCoreApplication::processEvents();
}

void TOptimierungForm::resetCounters()
{
    for (QLineEdit* e : {Versuche, Genauigkeit, Verringern, Anz_Platten, Akt_platte, Plattenart})
        e->clear();
    prz_optimiert->setValue(0);
    // repaint draws at once instead of waiting for the event loop.
    repaint();
}

void TOptimierungForm::setPiecesToCut(int total) { Anz_Zuschnitte->setText(QString::number(total)); }
// Values outside 0 to 100 are clamped to the bar's range.
void TOptimierungForm::setGauge(int percent) { prz_optimiert->setValue(std::clamp(percent, 0, 100)); }
void TOptimierungForm::showUtilisation(int percent) { Mom_ausnutzung->setText(QString::number(percent)); }
// The same text goes into the visible board field and the hidden one.
void TOptimierungForm::showBoard(const QString& text)
{
    Plattenart->setText(text);
    Akt_platte->setText(text);
}
void TOptimierungForm::showBoardProgress(int boards, int gaugePercent)
{
    Anz_Platten->setText(QString::number(boards));
    setGauge(gaugePercent);
}

void TOptimierungForm::end()
{
    // Hides the window and restores the cursor. A parent, if any, is enabled again, and closeEvent
    // does the same.
    hide();
    unsetCursor();
    if (QWidget* p = parentWidget())
        p->setEnabled(true);
}

void TOptimierungForm::closeEvent(QCloseEvent* e)
{
    if (QWidget* p = parentWidget())
        p->setEnabled(true);
    QDialog::closeEvent(e);
}

TOptimierungForm* OptimierungForm()
{
    // Created on first use without a parent. QPointer becomes null if the window is deleted, and
    // the next call then creates a new one.
    static QPointer<TOptimierungForm> form;
    if (!form)
        form = new TOptimierungForm();
    return form;
}
