#pragma once
// Optimisation profiles and the proposed pallet order.
//
// A profile is a settings file "<name>.INI" in the home folder whose section
// [Optimierung] holds optimiser parameters; loading it puts them into the
// settings in force under "Optimierung/<key>". The pallet order proposes in
// which order the groups of an order (rows with the same remark) are cut.

#include <QString>

class OrderGrid;

struct OptimisationProfile {
    QString name;                   // as loaded ("QUORIX" for the default)
    QString neueOptimierung = QStringLiteral("N");
    QString minCluster = QStringLiteral("3");   // a list "3,4" is kept as written
    bool cluster = true;
    int maxClusterPrz = 100;
    int ueberlieferungPrz = 0;
    int ueberlieferungStk = 0;
    int minFlaechePrz = 10;
    int nichtOptPrz = 0;
    QString maxTiefe = QStringLiteral("10");    // a list is kept as written
    QString schnittfolge;
};

// Reads the profile once per program run and name ("QUORIX-Skala" and ""
// stand for "QUORIX"); every call (also a repeated one) applies the values
// remembered from that reading to the settings in force, so a run always
// starts from the profile, whatever an earlier run changed.
void LoadOptimisationProfile(const QString& name);
// The profile last loaded (defaults before any).
const OptimisationProfile& CurrentOptimisationProfile();
// Reads a profile file without remembering it.
OptimisationProfile ReadOptimisationProfile(const QString& fileName);
// Forgets the remembered profile (tests; a new program run).
void ForgetOptimisationProfile();

// The pallet order text of the order's groups, `groupsPerPallet` codes per
// pallet (0 and 1: no commas).
QString PalletOrderText(const OrderGrid& grid, int groupsPerPallet);
// Writes PalletOrderText of the current order into "Palettenreihenfolge" of
// the set-up dialog (and the settings in force).
void ComputePalletOrder(int groupsPerPallet);
