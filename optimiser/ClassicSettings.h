#pragma once
// The settings a classic optimisation runs with, copied once before the run.
// The engine reads only this snapshot, never the forms.
//
// Controls are read by their names through platform/Settings.h; keys of the
// main settings file's section [Optimierung] under "Optimierung/<key>";
// [Grundwerte] MinLänge and Minfläche as the settings files read them.

#include "foundation/CutSize.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace classic {

struct PrecisionStep {
    int accuracy = 100;   // start accuracy in per cent (Genauigkeit_Prz<n>)
    int countdown = 5;    // rounds of 1000 steps per accuracy step (Genauigkeit_Anz<n>)
};

struct RunSettings {
    // --- settings dialog and set-up dialog ---
    int stackHeight = 0;              // TE_Schnitthoehe, mm
    int overQuantityPercent = 0;      // TE_Uebermenge
    bool withCoatings = false;        // CB_furnier_optimieren
    int64_t remnantMinArea = 0;       // Restflaeche, mm²
    int32_t remnantMinLength = 0;     // Restlaenge, tenths
    int32_t barRemnantMinLength = 0;  // Reststangen, tenths
    int32_t remnantMinWidth = 0;      // Restbreite, tenths
    int remnantUtilisation = 1;       // Ausnutzung, per cent (0 -> 1)
    int barRemnantUtilisation = 1;    // Ausnutzung_Stange
    int reducedTrimMm = -1;           // VerringerterAnschnitt (-1 none)
    bool remnantsWithTrim = false;    // ResteMitAnschnitt
    bool preferHorizontalCut = false; // SchnittrichtungWaagerecht
    bool homogeneousModeChosen = false; // OptimierungsModus shows its first item
    bool useRemnants = false;         // Restplatten_optimieren
    bool reorder = false;             // CB_Nachbestellen
    bool manageStock = true;          // Plattenbestand
    QString kerfBoardsMm;             // SchnittstaerkePlatten
    QString kerfBarsMm;               // SchnittstaerkeStangen
    bool trimLeft = true, trimRight = true, trimBottom = true, trimTop = true; // Anschnitt_*
    bool barTrimLeft = false, barTrimRight = false; // AnschnittStangenLinks/-Rechts
    int safetyZoneMm = 0;             // MaschinenSicherheitsbereich
    bool safetyLeft = false, safetyTop = false, safetyRight = false, safetyBottom = false;
    bool seriesParts = false;         // CB_Serienteile
    QList<QStringList> seriesTable;   // SerienteileGrid rows (col 0 length, 1 width, 2 material, 4 off)
    bool veneerForBoards = false;     // FUG_Platten
    bool veneerForCoatings = false;   // FUG_Oberflaechen
    int trackBarPrecision = 8;        // SB_Genauigkeit
    cutsize::Options cutSize;         // Kantenstaerke, Mit_Uebermass, Kantenuebermass, UebermassGrid

    // --- [Optimierung] ---
    bool cluster = true;
    int minCluster = 3;
    int maxCluster = 99;
    int minClusterPercent = 0;
    int maxClusterPercent = 100;
    int maxDepth = 10;                // Max_Tiefe
    int notOptimisedPercent = 0;      // Nicht_Opt_Prz
    QString cutSequence;              // Schnittfolge
    int timeoutSeconds = 20;
    int timeoutBarsSeconds = 2;
    int withRemnantAreaPercent = 0;   // MitRestfläche
    std::array<PrecisionStep, 11> precision{};
    QString precisionList;            // Genauigkeitsliste
    int precisionFromBoardColumn = 0; // GenauigkeitAusPlattenSpalte
    double largeBoardPercent = 0;     // GroßePlattenProzent
    bool boardsSingly = false;        // PlattenEinzelnOptimieren
    bool rollOptimisation = false;    // Rollenoptimierung
    int rollRasterMm = 0;             // RollenoptimierungRastermass
    bool webMode = false;             // GewebeBahn "J"

    // --- [Grundwerte] ---
    int minLengthMm = 0;              // MinLänge
    int minAreaMm2 = 0;               // Minfläche

    // --- program state ---
    QString editionCode;              // first two letters of [Version] Quorix_Version
    bool flawMode = false;
    bool truckMode = false;
    bool waveMode = false;            // the variant "WELLE"
    bool batchRunning = false;
    bool testMode = false;
    // Trace file of the board choice in test mode (the run deletes it at its start).
    QString testTracePath;
    bool gfkMode = false;
    int minimumStripLength = 0;       // BAMindestlaenge under "BA"
    int truckLargestPartMm = 0;       // truck data: largest part size (0 none)
    // The part choice visits every part type in turn instead of asking its
    // tree (the same answers; benchmarks compare the two).
    bool partChoiceByScan = false;

    // The precision position the run (or a parameter variant) chose.
    int precisionPosition = 8;

    // Default materials of the placeholders "(KORPUS)", "(FACH)", "(FRONT)"
    // and "(SOCKEL)" ([Optimierung] MaterialKorpus, MaterialFach,
    // MaterialFront, MaterialSockel; upper case, empty when not set).
    QString carcassMaterial, shelfMaterial, frontMaterial, plinthMaterial;

    // The row of UebermassGrid for a material (compared in upper case);
    // nullptr without one.
    const QStringList* materialRow(const QString& material) const;
};

// Copies the settings in force into a snapshot.
RunSettings ReadRunSettings();

} // namespace classic
