/*
 * Fixture for the assembly tests. AssemblyTest clears the shared order, assembly grids, file names
 * and modified flags around each test, and swaps the parts-list input dialog's exec hook for one
 * that lets a test edit the dialog's model and answer with inputOk. buildAssembly fills a small
 * assembly, and orderRow reads one order row back. AssemblyInsertTest also fills the insert
 * dialog's labels, dimensions and parameters, so that formulas have values to resolve against.
 */
#pragma once
// The assembly tests' home: a program home with scripted dialogs, the parts
// list input answered as a test wants, and the insert dialog with its
// dimensions and parameters filled.

#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/AssemblyExpansion.h"
#include "masterdata/AssemblyFiles.h"
#include "masterdata/AssemblyInsertDialog.h"
#include "masterdata/Services.h"
#include "tests/workspace/MasterDataFixture.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <gtest/gtest.h>

class AssemblyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Order().Reset();
        Order().SG_Quorix.SetRowCount(2);
        Order().SG_Zusatz.SetRowCount(2);
        ResetAssemblyGrids(AssemblyWorkspace());
        AssemblyWorkspace().BGRDatenDateiname.clear();
        AssemblyWorkspace().BGRFormelnDateiname.clear();
        AssemblyModifiedFlags() = TAssemblyModifiedFlags();
        // The input dialog is kept between expansions: forget its last answers.
        if (STKEingabeForm())
            STKEingabeForm()->Model->SetRows(0);
        // The previous hook is kept so that TearDown can restore it; otherwise later code would
        // call a lambda that captures this fixture after it is destroyed.
        oldExec = AssemblyInputExec();
        AssemblyInputExec() = [this](TSTKEingabeForm& form) {
            if (editInput)
                editInput(*form.Model);
            return inputOk;
        };
    }
    void TearDown() override
    {
        AssemblyInputExec() = oldExec;
        ResetAssemblyGrids(AssemblyWorkspace());
        Order().Reset();
    }
    static void row(GridModel& g, const QStringList& cells)
    {
        // The first cell goes to column 1, so {"Korpus", "Platte"} fills columns 1 and 2 of the
        // new row.
        const int r = g.AppendRow();
        for (int c = 0; c < cells.size(); ++c)
            g.SetCellText(c + 1, r, cells.at(c));
    }
    // Korpus slot (SPAN19, asked), Breite = 600 (asked), one part row.
    void buildAssembly()
    {
        TAssemblyWorkspace& w = AssemblyWorkspace();
        row(w.BgrMaterialGrid, {"Korpus", "Platte", "SPAN19", "1"});
        row(w.BgrMaterialGrid, {"Rueckwand", "Platte", "HDF3", "0"});
        row(w.BgrWerteGrid, {"Breite des Korpus", "Breite", "600", "1", ""});
        row(w.BgrWerteGrid, {"Tiefe", "Tiefe", "500", "0", ""});
        // Count 2, length Breite-38 (562 with Breite 600), width Tiefe (500), and the slot
        // <Korpus> resolving to SPAN19; the remark is Seite and the Kennung is K1.
        row(w.BGRFormelGrid, {"2", "Breite-38", "Tiefe", "<Korpus>", "", "Seite", "K1"});
    }
    QStringList orderRow(int r) const
    {
        const OrderGrid& q = Order().SG_Quorix;
        return {q.Cell(ColKennung, r), q.Cell(ColMenge, r), q.Cell(ColBemerkung, r), q.Cell(ColMaterial, r),
                q.Cell(ColLaenge, r), q.Cell(ColBreite, r)};
    }

    testsupport::ProgramHome home;
    // Declared after home, so home is constructed before its dialogs are read.
    platform::ScriptedDialogs* dialogs = home.dialogs.seam;
    std::function<bool(TSTKEingabeForm&)> oldExec;
    std::function<void(GridModel&)> editInput;
    bool inputOk = true;
};

class AssemblyInsertTest : public AssemblyTest {
protected:
    void SetUp() override
    {
        AssemblyTest::SetUp();
        MainSettings().AssemblyLabels = QStringList();
        // Thirty empty labels must exist before index 0 can be assigned.
        for (int i = 0; i < 30; ++i)
            MainSettings().AssemblyLabels << QString();
        MainSettings().AssemblyLabels[0] = "Breite";
        TFO_Baugruppe& f = FO_Baugruppe();
        UpdateDimensionEdits();
        f.ResetParameters();
        // The tests read these back as M01 or BREITE (600) and M02 (90); Params[1] becomes F01
        // (Eiche) and Staerke becomes ST.
        f.RealEdits[1]->setText("600");
        f.RealEdits[2]->setText("90");
        f.Params[1]->setEditText("Eiche");
        f.Menge->setValue(1);
        f.Staerke->setText("19,0");
    }
    static QString evaluated(const QString& formula)
    {
        // EvaluateFormula rewrites its argument in place, so it works on a copy that is returned.
        QString t = formula;
        EvaluateFormula(t);
        return t;
    }
};
