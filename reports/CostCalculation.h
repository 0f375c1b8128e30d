#pragma once
// Cost calculation of the current order: one group of lines per kind of
// material (boards, bars, edge bandings, articles, services) with quantity,
// unit price with overhead and amount, then work times, surcharges, sealing
// and the totals with VAT. The lines are only data; the calculation and
// price-list documents turn each into one row of their table.
//
// Money is summed in floating point; every amount and unit price a line
// shows is first rounded to cents half away from zero (RoundTo2), unit
// prices with overhead are kept to four decimals before that.

#include "reports/OrderStatistics.h"
#include "reports/WorkTimes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// One calculation line.
struct TDruckDaten {
    int Kind = 0;      // 0 ordinary line, 1 heading (starts a new table section)
    int Category = 0;  // 1-15, see below
    QString Text;
    QString VolumeText;   // m³ (heading "m³")
    QString PercentText;  // share in per cent (heading "%")
    QString WeightText;   // kg (heading "kg")
    QString SurfaceText;  // m² (heading "m²")
    QString QuantityText; // quantity and unit (heading "Menge")
    QString UnitPriceText;
    QString TotalText;
    QString SubtotalText; // amount shown in brackets instead of TotalText
};
// Categories: 1, 2, 3 board parts, usable remnants, waste; 4 bar details and
// every material summary line; 5, 6 bar surface and volume; 7 edge bandings;
// 9 articles and services; 10 work times; 11 "Zwischensumme" before a
// percentage surcharge; 12 surcharges and sealing; 13 "ENDSUMME",
// 14 "NETTOSUMME", 15 VAT.

// One material of the calculation: Kind "P" board, "S" bar, "K" edge
// banding, "A" article, "AS" service, "Z" article and "ZS" service of the
// extra items; Key as typed; Row the first order-grid row (extra-items row
// for "Z"/"ZS") where the key was met.
struct MaterialListeRecord {
    QString Kind;
    QString Key;
    int Row = 0;
};

// The lines of the last ComputeOrderCalculation, in order.
QVector<TDruckDaten>& CalculationLines();
// The materials of the last ComputeOrderCalculation, in group order.
QVector<MaterialListeRecord>& CalculationMaterials();
// The price list shows only the summary lines (no " Zuschnitte",
// " verwertbare Reste", " Verschnitt"); the print dispatch sets it for the
// price list and clears it for the calculation list.
bool& PriceListOnly();
// "J" for the calculation and price list, "N" for the quantity lists; set by
// the print dispatch.
QString& CalculationKind();
// Grand total of the summed amounts of the last calculation (the net sum).
double CalculationTotal();

// The settings the calculation reads.
struct CalculationSettings {
    bool Kalk_dm = false;       // "Kosten ausdrucken": surcharges and totals shown
    bool Kalk2 = false;         // usable remnants charged
    bool Kalk3 = false;         // waste charged
    bool kalk10 = false;        // work-time section
    bool Kalk11 = false;        // surcharges
    bool Kalk12 = false;        // edge bandings
    bool KalkZeitenPlattenzuschnitte = false, KalkZeitenProfilezuschnitte = false;
    bool KalkZeitenBekanten = false, KalkZeitenFertigung = false;
    bool CB_Furnier_berechnen = false; // coatings charged as board materials
    QString MWST_Satz;                 // VAT rate as typed
    bool GratingMode = false;          // sealing lines ([Optimierung] Gitterrostraster)
    // Rows of grid_zuschlaege below the heading: name, amount, per cent.
    QList<QStringList> Surcharges;
    WorkTimeSettings WorkTimes;
    StatisticsSettings Statistics;

    static CalculationSettings fromSettings();
};

// Rebuilds CalculationLines from the current order, its result lines, the
// master tables (Platten, Stangen, Kanten, Artikel, Service), the order
// header (Preisauswahl, Kalkulation_R, Kalkulation_V) and the overheads of
// the chosen calculation scheme. WithMaterialTimes adds one bracketed line
// per material under the board and bar cutting times. Missing master rows
// give zero prices; no message is shown.
void ComputeOrderCalculation(bool withMaterialTimes,
                             const CalculationSettings& settings = CalculationSettings::fromSettings());

// True when the order header's Preisauswahl chooses the first prices.
bool FirstPriceChosen();

// The price typed for a material in column 9 "Preis" of the optimisation
// set-up's material grid (first row whose column 1 equals it, ignoring
// case); 0 when none.
double MaterialOrderPrice(const QString& material);

// The price of an article or service for a quantity: Artikel column 3 with
// the tiers of column 11 (columns 9 and 12 with the second price choice),
// unit column 8; else Service column 3, unit column 4; else 0 and the unit
// unchanged.
void ArticlePrice(const QString& key, double quantity, double& price, QString& unit);
// Tiers "from-to=price" separated by blanks: the first whose range holds the
// quantity gives the price; otherwise the price stays.
void ApplyPriceTiers(const QString& tiers, double quantity, double& price);
