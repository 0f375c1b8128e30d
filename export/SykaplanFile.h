#pragma once
// The optimised order summarised material by material for commercial follow-up:
// the fixed-width SYKAPLAN file (".UGS") and the priced material list
// ("Auftrag Excel", ".CSV").

#include <QList>
#include <QString>
#include <QStringList>

// Parts, offcuts and waste of one board or bar material in the result lines,
// in m² (boards) or m (bars).
struct MaterialUsageResult {
    double total = 0, parts = 0, offcuts = 0, waste = 0;
    double charged = 0;   // parts, + offcuts ("Verwertbare Reste"), + waste ("Verschnitt")
    bool bar = false;
    QString articleNumber;
};
MaterialUsageResult MaterialUsage(const QStringList& result, const QString& material, QChar kind, bool chargeOffcuts,
                                  bool chargeWaste);

// The cutting time of the optimised order in seconds.
struct CuttingTimeSettings {
    double setupPerPiece = 0;    // TE_Einstellzeit
    double perBarPiece = 0;      // TE_Schnittzeit_stange
    double perMaterial = 0;      // TE_Zeit_Plattenart
    double perBoard = 0;         // TE_Zeit_Platte
    double cutSpeed = 0;         // TE_Schnittgeschw, m/min
    static CuttingTimeSettings fromSettings();
};
double CuttingWorkSeconds(const QStringList& result, const CuttingTimeSettings& s);

// A number of w + d digits with d implied decimals, "0"-filled on the left.
QString SykaplanNumber(double value, int w, int d);
// The first n characters in the OEM code page, padded with blanks to n.
QString SykaplanFixedText(const QString& text, int n);

// The lines of the two files for the current order.
QStringList SykaplanLines(const QStringList& result);
QStringList OrderCostLines(const QStringList& result);
