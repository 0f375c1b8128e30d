/*
 * Gives every master-data editor test a fresh program home holding text master tables for boards,
 * bars, articles, edges, services, customers and remnants, opened on the back end the test
 * parameter picks. Every tool dialog is answered at once with Rejected, so no test waits on one.
 * The helpers read and edit the editor's grid through whichever model it shows. reopenAll and
 * TearDown delete any editor before its tables are read again or freed.
 */
#pragma once
// The master-data editor over each back end of the master tables: a home with
// boards, bars, articles, edges, services, customers and remnants, and no tool
// dialog shown.

#include "workspace/FrameState.h"
#include "workspace/ToolDialogRunner.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "foundation/DataModule.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/BoardProperties.h"
#include "masterdata/RecordForm.h"
#include "masterdata/Services.h"
#include "masterdata/MasterDataEditor.h"
#include "masterdata/StockPanel.h"
#include "tests/workspace/MasterDataFixture.h"
#include "tests/support/foundation/MasterBackend.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <gtest/gtest.h>

class EditorSuite : public testing::TestWithParam<testsupport::Backend> {
protected:
    void SetUp() override
    {
        // The board stocks in field 15 (10, 5 and -1) let the tests check a numeric sort.
        home.writeFile("Platten.DAT", masterfixture::tableLine({{1, "HPL 19"}, {2, "2800"}, {3, "2070"}, {8, "4100"}, {9, "1300"},
                                            {15, "10"}, {16, "4"}, {18, "Span"}, {19, "J"}, {24, "3050"}, {25, "1250"},
                                            {37, "6"}, {83, "J"}}) +
                                          masterfixture::tableLine({{1, "MDF 19"}, {2, "2800"}, {3, "2070"}, {15, "5"}}) +
                                          masterfixture::tableLine({{1, "SPAN 19"}, {2, "2800"}, {3, "2070"}, {15, "-1"}}));
        home.writeFile("Stangen.DAT", masterfixture::tableLine({{1, "ALU 20"}, {2, "6000"}, {10, "8"}, {21, "3000"}, {38, "2"}}));
        home.writeFile("Artikel.DAT", masterfixture::tableLine({{1, "Griff"}, {2, "Bügelgriff"}, {4, "20"}}) + masterfixture::tableLine({{1, "Knopf"}, {4, "3"}}));
        home.writeFile("Kanten.DAT", masterfixture::tableLine({{1, "ABS 2"}, {2, "2"}}));
        home.writeFile("Service.DAT", masterfixture::tableLine({{1, "Montage"}}));
        home.writeFile("Kunden.DAT", masterfixture::tableLine({{1, "Holz GmbH"}, {5, "HOLZ"}}));
        // Remnants 0001 and 0002 name the same board in different letter case; 0002 holds stock 0,
        // and 0003 has no stock field at all.
        home.writeFile("Rest.DAT", masterfixture::tableLine({{1, "0001"}, {2, "HPL 19"}, {3, "800"}, {4, "600"}, {5, "2"}}) +
                                       masterfixture::tableLine({{1, "0002"}, {2, "hpl 19"}, {3, "700"}, {4, "500"}, {5, "0"}}) +
                                       masterfixture::tableLine({{1, "0003"}, {2, "MDF 19"}, {3, "900"}, {4, "300"}}) +
                                       masterfixture::tableLine({{1, "0004"}, {2, "MDF 19"}, {3, "400"}, {4, "300"}, {5, "1"}}));
        QUORIX_SELECT_BACKEND(GetParam(), pgDatabase);
        testsupport::CreateBackendTables(GetParam());
        // Tests that need to drive a dialog replace this runner with their own.
        SetToolDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    }
    void TearDown() override
    {
        SetToolDialogRunner({});
        SetStockPanelHost(nullptr);
        // The editor from StammdatenForm() is deleted before its tables are freed.
        if (StammdatenFormExists())
            delete &StammdatenForm();
        testsupport::FreeBackendTables(pgDatabase);
    }
    // True for SQLite and PostgreSQL, whose columns the tests translate with MapColumn.
    bool db() const { return GetParam() != testsupport::Backend::Text; }
    // Writes and reads every table again, as a new run of the program would.
    void reopenAll()
    {
        if (StammdatenFormExists())
            delete &StammdatenForm();
        ASSERT_TRUE(testsupport::ReopenBackendTables());
    }
    GridModel* grid(TStammdatenForm& f) { return f.DatabaseGrid() ? f.DbModel : f.OldModel; }
    // Rows count from 1, so a return of 0 means no row holds the key.
    int rowOfKey(TStammdatenForm& f, int col, const QString& key)
    {
        GridModel* m = grid(f);
        for (int r = 1; r <= m->Rows(); ++r)
            if (m->CellText(col, r) == key)
                return r;
        return 0;
    }
    void editCell(TStammdatenForm& f, int col, int row, const QString& text)
    {
        grid(f)->SetCellText(col, row, text);
        // EndCellEdit ends the edit as leaving the cell would, so the checks and any refusal have
        // run once this returns.
        grid(f)->EndCellEdit(col, row);
    }
    QStringList firstColumn(TStammdatenForm& f, int col = 1)
    {
        GridModel* m = grid(f);
        QStringList l;
        // DataRowAt walks the rows in display order, so a sorted grid yields its shown order;
        // empty cells, such as those of a blank new row, are skipped.
        for (int d = 1; d <= m->Rows(); ++d)
            if (!m->CellText(col, m->DataRowAt(d)).isEmpty())
                l.append(m->CellText(col, m->DataRowAt(d)));
        return l;
    }

    testsupport::ProgramHome home;
    QString pgDatabase;
};
