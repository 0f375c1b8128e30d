#pragma once
// The statistics document: the order statistics as one table per material
// kind (boards or, for the sealing variant, boards with their edges to seal;
// coatings, bars, articles when asked for, edge bandings), then the estimated
// work times and the optimisation time. Each kind reads its own columns from
// "Statistik-<kind>" of PDF.INI.

#include <QString>

class TPRGrid;

// Prints the document; code 115 prints the sealing variant of the boards.
void PrintStatisticsDocument(const QString& letter, bool withArticles, int code);
// The table band of the document (created with its page's bands).
TPRGrid& StatisticsGrid();
// Part in percent of Base ("12,5 %"); empty when Base is 0.
QString PercentOf(const QString& base, const QString& part);
// The order number of a material in its master table by kind ("P", "B"
// boards, "S" bars, "A" articles, "K" edge bandings); empty when none.
QString MaterialOrderNumber(const QString& kind, const QString& key);
// Registers the document's codes 10 and 115 with the print dispatch.
void RegisterStatisticsDocument();
