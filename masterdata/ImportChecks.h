#pragma once
// What the importers ask of the master-data check for each imported row.

#include <QString>

// The answer "Platte nicht erfassen und keine weitere Abfrage"; cleared before a sheet or file.
void ClearSkipAllMissingBoards();
// CheckRowMasterData (a missing article asked for, missing records created,
// no plan lines) and CheckRowEdges (no default thickness) on an order row.
void CheckImportedRow(int row);
// Makes the material known: a board by the board question, a bar or an article created.
void ImportBoardOnRequest(const QString& name);
void ImportEnsureBar(const QString& name);
void ImportEnsureArticle(const QString& name);
