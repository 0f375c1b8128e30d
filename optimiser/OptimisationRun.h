#pragma once
// The optimisation run: the one entry through which the current order is
// optimised (main menu, set-up dialog, pallet window, batch command, the
// guard of the plans tab), its checks of the order rows, the progress window
// and the figures of the last run.
//
// The run takes its settings once into a snapshot; the engines read only
// that. Progress, cancel, the clock and the pieces of the program the run
// calls (new engine, flaw data, plans tab) go through RunHooks, so tests run
// the whole run without a window.

#include "optimiser/ClassicDriver.h"
#include "optimiser/ClassicHooks.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// What a run shares with the engines, the progress window and the readers of
// its figures.
struct OptimisationRunState {
    bool running = false;
    bool stopRequested = false;     // Cancel pressed
    bool searchEnded = false;       // the timer turned the cancel into "finish now"
    int currentAccuracy = 100;      // shown in "Genauigkeit"
    int64_t steps = 0;              // shown in "Versuche"
    int countdown = 0;              // shown in "Verringern"
    bool gfkMode = false;
    int minimumStripLength = 0;
    int precisionPosition = 8;
    QChar precisionSource = QLatin1Char('S');
    bool homogeneousCut = false;
    bool preferHorizontalCut = false;
    int progressTotal = 0;
    int engine = 1;                 // engine of the last run: 1 classic, 2 new
};
OptimisationRunState& RunState();

// The progress of a run as the engines report it. The default shows
// nothing; the progress window forwards to its controls.
class RunProgress : public classic::ClassicServices {
public:
    virtual void begin() {}                 // hourglass, window shown
    virtual void resetCounters() {}         // counters and "Plattenart" empty, gauge 0
    virtual void setPiecesToCut(int total) { (void)total; }
    virtual void setGauge(int percent) { (void)percent; }
    virtual void end() {}                   // window closed, cursor back
    bool cancelRequested() override;
    void showCounters(int64_t steps, int accuracy, int countdown) override;
};

// The pieces of the program the run calls. Defaults: the program's own.
struct RunHooks {
    // RunNewOptimiser over the run's rows, into the run's result.
    std::function<void(classic::RunOrder& order, QStringList& result)> newEngine;
    std::function<const classic::ClassicMasterData*()> master;
    std::function<std::unique_ptr<classic::MaterialEngine>(const cutsize::OrderRows&, const classic::ClassicMasterData&,
                                                          classic::ClassicServices&)>
        classicEngine;
    std::function<double()> nowDays;                         // wall clock in days
    std::function<bool()> loadFlawData;                      // false: the user gave up (lock)
    std::function<bool()> loadTruckData;
    std::function<void()> showPlans;                         // plans tab, first plan
    std::function<void()> showOrderTab;
    RunProgress* progress = nullptr;                         // null: the progress window (or none headless)
};
RunHooks& RunHooksInUse();
// Back to the program's defaults (tests).
void ResetRunHooks();

// The keys of [Optimierung] of the main settings file into the settings in
// force as "Optimierung/<key>", where a profile has not set them already.
void PublishOptimiserSettings();

// The run. Ignored while a run is in progress.
void RunOptimisation();
// The guard of the plans tab.
bool EnsureOptimised();
// Duration of the last run in days (0 without a closing "Z" line).
double GetOptimisationTime();
double GetOptimisationTime(const QStringList& result);

// A copy of every data row of the order grid (all columns), as a run reads
// them.
cutsize::PlainOrderRows SnapshotOrderRows(const OrderGrid& grid);

// The checks and counts of the run (over the current order).
bool CheckMinimumLengths();
bool CheckOrderEdges();
// The pieces the run cuts: parts with a quantity, a length and a material,
// without those no engine can take (a board part without a width the plan
// line holds, by lookup, or whose cut size by `options` is none), coatings
// counted when they are optimised.
int CountPiecesToCut(const cutsize::Lookup& lookup, const cutsize::Options& options);
// The rows to cut whose length or width no engine can take (no number,
// negative, too large, a length of 0 beside a width, a part of a board
// material without a length or without a width the plan line holds, by
// lookup, a cut size by `options` that is none): "Zeile 3: Länge \"abc\"
// ist keine Zahl.", one line per size. Such a row is on no plan; the run
// names it.
QStringList PartSizeProblems(const cutsize::OrderRows& rows, bool truckMode, const cutsize::Lookup& lookup,
                             const cutsize::Options& options);

// The clock symbol: 195 -> 199 -> 198 -> 202 -> 195; any other code -> 195.
int AdvanceClock(int code);

// The two commands of the main window: the tool button "Optimieren" fills
// the set-up dialog with the order's materials and shows it (in pallet mode
// the pallet window); the menu item "&Optimieren" runs at once.
void OptimiseToolButtonClick();
void OptimiseMenuClick();

// The progress window "Optimierung läuft...".
class TOptimierungForm : public QDialog, public RunProgress {
    Q_OBJECT
public:
    explicit TOptimierungForm(QWidget* parent = nullptr);

    QLabel* InfoBild = nullptr;
    QProgressBar* prz_optimiert = nullptr;
    QLabel* Clock = nullptr;
    QLineEdit* Plattenart = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QLineEdit* Anz_Zuschnitte = nullptr;
    QLineEdit* Akt_platte = nullptr;
    QLineEdit* Anz_Platten = nullptr;
    QLineEdit* Genauigkeit = nullptr;
    QLineEdit* Verringern = nullptr;
    QLineEdit* Versuche = nullptr;
    QLineEdit* Mom_ausnutzung = nullptr;
    QTimer* Timer1 = nullptr;

    int clockCode() const { return clockCode_; }
    void Timer1Timer();
    void BitBtn1Click();
    void ShowProgressCounters();

    // RunProgress
    void begin() override;
    void resetCounters() override;
    void setPiecesToCut(int total) override;
    void setGauge(int percent) override;
    void end() override;
    void showUtilisation(int percent) override;
    void showBoard(const QString& text) override;
    void showBoardProgress(int boards, int gaugePercent) override;
    bool cancelRequested() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    int clockCode_ = 183;
};
// The progress window of the program (created at the first call).
TOptimierungForm* OptimierungForm();
