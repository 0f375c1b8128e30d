#pragma once
// Order statistics: per material of the current order the stock the
// optimisation used, the parts placed, cut and edge lengths, utilisation and
// parts count, in one table of texts (StatisticsTable). Also the sealing
// variant (processed and unprocessed part edges) and the edge-banding
// statistics. Documents print the table right after building it.

#include <QString>
#include <QStringList>
#include <QVector>

class TMemGrid;

// The column names of the table, numbered 1 to 15. Columns 1 to 12 hold the
// printed texts; 13 to 15 hold the stock, order and placed quantity of board,
// bar and coating rows unrounded (general format), so that sums over several
// materials are worked out before rounding.
const QStringList& StatisticsColumnNames();

// The current table; created empty on first use.
TMemGrid& StatisticsTable();
// Replaces the table by a new empty one.
void CreateStatisticsTable();

// The settings the statistics read.
struct StatisticsSettings {
    bool AnschnittZurSchnittlaenge = false;
    bool Anschnitt_links = false;
    bool Anschnitt_oben = false;
    static StatisticsSettings fromSettings();
};

// Clears the table and adds the rows of one kind of the current order and
// its result lines: "P" boards, "S" bars, "A" articles (extra items too),
// "B" coatings, "R" boards in the sealing variant. True when the table has
// rows afterwards.
bool BuildStatisticsTable(const QString& kind,
                          const StatisticsSettings& settings = StatisticsSettings::fromSettings());
// The same over the given result lines.
bool BuildStatisticsTable(const QString& kind, const QStringList& resultLines, const StatisticsSettings& settings);

// Clears the table and adds one row "K" per edge banding (by its name) with
// the edge length with and without the extra length, the share, the pieces
// and the average piece length. True when rows exist.
bool BuildEdgeStatistics();

// A free rectangle of a board (mm, x along the length, y along the width,
// origin at the corner inside the left and top trims).
struct FreeRegion {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// The cut length of one block of nx x ny pieces of length L and width W
// (after rotation) at (x, y), kerf k, strip size s; stripAlongY is direction
// "T" (separated first by a cut across the width). The region whose corner
// is (x, y) is split: the new free regions are appended. Trim cuts count
// only with addTrimCuts and a trim on that side. A block at no free corner
// counts nx x block length + ny x block width.
double BlockCutLength(QVector<FreeRegion>& regions, double x, double y, int nx, int ny, double L, double W,
                      double k, double s, bool stripAlongY, bool leftTrim, bool topTrim, bool addTrimCuts);
