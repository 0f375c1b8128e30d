#pragma once
// Order files of panel planning programs: the fixed-column files of Kuhnle
// and S-Plus, the ";"-files of Kuhnle 2008, the ","-files of HSP (DOS code
// page) and the ";"-file "SPlaner.OPT" of Visio. Rows are written from
// ImportRowCursor on.

#include <QString>
#include <array>

// Which size pair of a Kuhnle part is taken: finished 'F', cutting 'Z' or
// raw (optimisation) 'R'.
void ImportKuhnleOpt(const QString& fileName, QChar size);
void ImportKuhnle2008(const QString& fileName, QChar size);
void ImportHspTll(const QString& fileName);
void ImportVisioOrders(const QString& fileName);

// The edge cells of columns 7, 8, 9 and 10 (index 0 to 3) from the edge
// text ("lo" + name ...) and the edge code of eight digits.
std::array<QString, 4> ParseKuhnleEdges(const QString& edgeText, const QString& edgeCode);
// The coating cells of columns 11 and 12 (index 0 and 1) from the coating text.
std::array<QString, 2> ParseKuhnleCoatings(const QString& coatingText);
// Pairs of blanks become one blank (one pass), trailing blanks go.
QString TidyBlanks(const QString& text);
// "FN=Front,A1,A2/FN=Front,B1,B2": the rows "A1/B1" and "A2/B2" from
// firstRow on are not optimised. An import passes its first row: the rows
// the order held before stay as they are.
void MarkFrontPairs(const QString& identifier, int firstRow = 1);
