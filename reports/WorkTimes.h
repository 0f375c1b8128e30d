#pragma once
// Workshop time of the current order in four blocks: board cutting, bar
// cutting, edging and production of articles. Read from the result lines,
// the order grid, the extra items, the master tables (Platten, Stangen,
// Kanten, Artikel) and a snapshot of the time and rate settings.

#include <QString>
#include <QStringList>
#include <QVector>

// Hours per material key (board or bar material, edge banding text).
struct TMaterialEntry {
    QString Key;
    double Hours = 0;
};
using TMaterialArray = QVector<TMaterialEntry>;

// Adds Hours to the entry whose key equals Key (case-sensitive) or appends
// a new entry.
void AddMaterialHours(TMaterialArray& list, const QString& key, double hours);

struct TArbeitszeit {
    double Hours = 0;
    double HourlyRate = 0;      // money per hour, four decimals
    double CutCost = 0;         // bar block only: the money of cost-per-cut mode
    TMaterialArray MaterialHours;
};

// Board cutting, bar cutting, edging, production.
struct TArbeitszeiten_Rec {
    TArbeitszeit BoardCutting;
    TArbeitszeit BarCutting;
    TArbeitszeit Edging;
    TArbeitszeit Production;
};

// The settings the work times read (texts of the settings dialog read as
// numbers, empty = 0; check boxes).
struct WorkTimeSettings {
    double TE_Stundenlohn = 0, TE_Schnittgeschw = 0, TE_SchnittZeit = 0, TE_Einstellzeit = 0;
    double TE_Zeit_Plattenart = 0, TE_Zeit_Platte = 0;
    double TE_Stunde_Stange = 0, TE_Schnittzeit_stange = 0, TE_Einstellzeit_Stange = 0;
    double TE_Zeit_Stangenart = 0, TE_Zeit_Stange = 0;
    QString KostenProSchnitt;   // a non-empty text selects cost-per-cut mode
    double KanteStundenlohn = 0, KanteGeschwindigkeit = 0, KanteRuestzeit = 0, KantenartRuestzeit = 0;
    double KostenFertigung = 0;
    bool AnschnittZurSchnittlaenge = false, Anschnitt_links = false, Anschnitt_oben = false;
    bool AnschnittStangenLinks = false;

    static WorkTimeSettings fromSettings();
};

// Fills all four blocks from the current order, its result lines and the
// master tables. Hours, rates and the bar CutCost are set from zero; the
// board block's material list is emptied, the bar and edging material lists
// are only added to (pass a fresh record). Materials and edges without a
// master row use the settings; a speed of 0 adds no cutting-length time.
void ComputeWorkTimes(TArbeitszeiten_Rec& rec, const WorkTimeSettings& settings = WorkTimeSettings::fromSettings());
// The same over the given result lines instead of the order's.
void ComputeWorkTimes(TArbeitszeiten_Rec& rec, const QStringList& resultLines, const WorkTimeSettings& settings);
