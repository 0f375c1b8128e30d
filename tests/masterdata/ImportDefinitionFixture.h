/*
 * Gives each import-definition test the master-data fixture with the shared import state reset and
 * the quantity factor at 1. It saves the import hooks after setup and puts them back on teardown,
 * so a test may replace any hook. definition() writes a definition file, and cell() and notices()
 * read back the order grid and the texts the dialogs were asked to show.
 */
#pragma once
// The import definitions' test home: the master-data home with the import
// state and hooks kept, and a writer of definition files.

#include "workspace/OrderErrors.h"
#include "masterdata/ImportDefinition.h"
#include "masterdata/OrderImport.h"
#include "tests/workspace/MasterDataFixture.h"

#include <gtest/gtest.h>

class ImportDefinitionTest : public masterfixture::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        ImportState() = TImportState();
        ImportQuantityFactor() = 1;
        // Saved only after the base setup, so teardown restores the hooks that were in force when
        // the test began.
        savedHooks = ImportHooksInForce();
    }
    void TearDown() override
    {
        ImportHooksInForce() = savedHooks;
        ImportState() = TImportState();
        ImportQuantityFactor() = 0;
        MasterDataTest::TearDown();
    }
    QString definition(const QString& name, const QString& data, const QStringList& fields,
                       const QString& separator = QStringLiteral(";"), int startLine = 1)
    {
        // The two-argument arg() fills %1 and %2 at once; the following arg(startLine) then fills
        // %3.
        QString text = QStringLiteral("[System]\r\nDatei=%1\r\nTrennzeichen=%2\r\nStartzeile=%3\r\n[Felder]\r\n")
                           .arg(data, separator)
                           .arg(startLine);
        // A null entry writes no FeldN key but still takes its number: {"1", QString(), "3"} gives
        // Feld1 and Feld3.
        for (int i = 0; i < fields.size(); ++i)
            if (!fields.at(i).isNull())
                text += QStringLiteral("Feld%1=%2\r\n").arg(i + 1).arg(fields.at(i));
        // The text is written as Latin-1, so a definition that must be UTF-8 is written with
        // home.writeFile directly.
        home.writeFile(name, text.toLatin1());
        return home.file(name);
    }
    QString cell(int column, int row) const { return Order().SG_Quorix.GetCells(column, row); }
    QStringList notices() const { return seam->askedTexts(); }

    ImportHooks savedHooks;
};
