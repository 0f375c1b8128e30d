/*
 * Forwards each imported row's check to CheckRowMasterData with both flags set; the clearing and
 * material requests do nothing here.
 */
#include "masterdata/ImportChecks.h"

#include "masterdata/Services.h"

#include <QStringList>

void ClearSkipAllMissingBoards() {}

void CheckImportedRow(int row)
{
    CheckRowMasterData(row, true, true, QStringList());
}

void ImportBoardOnRequest(const QString&) {}
void ImportEnsureBar(const QString&) {}
void ImportEnsureArticle(const QString&) {}
