#pragma once
// The run of the second engine over a whole order.
//
// RunNewOptimiser collects the order's materials, loads each material's
// boards or bars and trims from the master data, turns the order rows into
// the engine's parts (edge deduction, oversize, continuous-veneer joins,
// series parts), configures the engine from a settings snapshot, calls
// NextBoard until the material is done and writes every plan as result lines,
// closed by the "Z" line. The engine is created at the first run and kept.
// Materials are optimised side by side on worker threads ([Optimierung]
// Threads) with the same result lines as one after another.

#include "foundation/CutSize.h"
#include "optimiser/ClassicDriver.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/NewEngine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class OrderGrid;

namespace optneu {

// The settings a run of the second engine reads, copied once at its start.
struct NewEngineSettings {
    // set-up dialog
    bool useRemnants = false;          // Restplatten_optimieren
    bool withCoatings = false;         // CB_furnier_optimieren
    bool oversizeFirstVeneerOnly = false; // UebermassNurErstesFUGTeil
    bool seriesParts = false;          // CB_Serienteile
    bool reorder = false;              // CB_Nachbestellen
    int modeIndex = 0;                 // OptimierungsModus
    int sliderPrecision = 8;           // SB_Genauigkeit
    cutsize::Options cutSize;          // Kantenstaerke, Mit_Uebermass, Kantenuebermass, UebermassGrid
    // settings dialog
    bool manageStock = true;           // Plattenbestand
    bool trimLeft = true, trimRight = true, trimBottom = true, trimTop = true; // Anschnitt_*
    bool barTrimLeft = false, barTrimRight = false; // AnschnittStangenLinks / -Rechts
    qint32 remnantMinLength = 0;       // Restlaenge, tenths
    qint32 remnantMinWidth = 0;        // Restbreite, tenths
    qint64 remnantMinArea = 0;         // Restflaeche, square millimetres
    qint32 barRemnantMinLength = 0;    // Reststangen, tenths
    int remnantUtilisation = 1;        // Ausnutzung
    int barRemnantUtilisation = 1;     // Ausnutzung_Stange
    QList<QStringList> seriesTable;    // SerienteileGrid data rows (0 length, 1 width, 2 material, 4 off)
    // [Optimierung]
    bool rollOptimisation = false;     // Rollenoptimierung
    int rollRasterMm = 0;              // RollenoptimierungRastermass
    bool cluster = true;               // Cluster
    double maxClusterPrz = 100;        // MaxClusterPrz
    int minCluster = 3;                // MinCluster
    int maxDepth = 10;                 // Max_Tiefe
    double overDeliveryPrz = 0;        // Überlieferung_Prz
    int overDeliveryPieces = 0;        // Überlieferung_Stk
    bool preferHorizontal = false;     // Schnittrichtung_Waagerecht
    int precisionBoardColumn = 0;      // GenauigkeitAusPlattenSpalte
    std::array<int, 11> precisionPrz{};  // Genauigkeit_Prz0..10 (default 100)
    std::array<int, 11> precisionAnz{};  // Genauigkeit_Anz0..10 (default 5)
    int threads = 0;                   // Threads: materials side by side; 0 all cores, 1 one after another
    // program state
    QString editionCode;               // first two letters of the version
    bool truckMode = false;
    bool flawMode = false;
    bool batchRunning = false;

    NewEngineSettings();
    // The row of UebermassGrid for a material (upper case), or none.
    const QStringList* materialRow(const QString& material) const;
};

// Copies the settings in force (controls by name, [Optimierung] keys as
// "Optimierung/<key>", the program state).
NewEngineSettings ReadNewEngineSettings();

// What the run needs besides the order, the settings and the master data:
// the clock and the progress window.
class NewEngineServices {
public:
    virtual ~NewEngineServices() = default;
    // Milliseconds of a monotonic clock.
    virtual qint64 nowMs() const;
    // The progress window: gauge prz_optimiert and edit Plattenart; then the
    // pending window messages are processed.
    virtual void progress(int gauge, const QString& plattenart);
};

// The program's master data: the board, bar, remnant and edge tables
// ("Platten", "Stangen", "Rest", "Kanten"); none before the tables exist.
const classic::ClassicMasterData* ProgramMasterData();

// The whole run over `order`, writing into `result`. The default overload
// takes the current order, its result list, the settings in force, the
// program's master data and services.
void RunNewOptimiser();
// The same with the run's own clock and progress window.
void RunNewOptimiser(NewEngineServices& services);
// The run over the given rows (a snapshot of the order taken by the caller),
// writing into `result`, with the settings in force and the program's master
// data.
void RunNewOptimiser(classic::RunOrder& order, QStringList& result);
void RunNewOptimiser(classic::RunOrder& order, QStringList& result, NewEngineServices& services);
void RunNewOptimiser(classic::RunOrder& order, QStringList& result, const NewEngineSettings& settings,
                     const classic::ClassicMasterData& master, NewEngineServices& services);
// Cancel: the running search finishes with its first usable results; the run
// goes on through the remaining materials at that accuracy.
void AbortNewOptimiser();
// The engine kept between runs (created at the first run); none before.
TOptimierung* NewEngine();
// Drops the kept engine (tests).
void ResetNewEngine();

// ---- the pieces of a run (used by the run and by tests) ----

// Quantity still to cut of an order row (truck mode: column 2 - column 20).
int OpenQuantity(const cutsize::OrderRows& order, int row, const NewEngineSettings& s);
// The sorted material list: "MATERIAL|P" and "COATING|1" entries.
QStringList CollectNewEngineMaterials(const cutsize::OrderRows& order, const NewEngineSettings& s,
                                      const classic::ClassicMasterData& master);
// The driver's objective: all placements over the rectangle, plus 0.01 for
// the preferred cut direction.
double DriverObjective(const TOptimierung& engine, char cutMode, const TPlatte& rect, const TErgebnis& result,
                       bool preferHorizontal);

} // namespace optneu
