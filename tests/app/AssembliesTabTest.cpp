// The assemblies tab of the main window: flags, pick lists and buttons.

#include "app/AssembliesTab.h"
#include "app/HelpAndPrograms.h"
#include "app/MainCommands.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "foundation/LookupList.h"
#include "platform/Settings.h"
#include "masterdata/AssemblyExpansion.h"
#include "masterdata/Services.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QSplitter>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Appends one row and fills it from the left. Cell columns are 1-based, so cells[0] goes to column
// 1, and columns beyond the list stay as they were.
void addRow(GridModel& g, const QStringList& cells)
{
    const int r = g.AppendRow();
    for (int c = 0; c < cells.size(); ++c)
        g.SetCellText(c + 1, r, cells.at(c));
}

// Sends a single synchronous key press straight to the widget, with no release. The text argument
// supplies the typed character that edit handlers see.
void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &e);
}

// Every test starts from a reset order with two order rows, empty assembly grids, cleared modified
// flags, and a freshly built page.
class AssembliesTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Order().Reset();
        Order().SG_Quorix.SetRowCount(2);
        ResetAssemblyGrids(AssemblyWorkspace());
        AssemblyModifiedFlags() = TAssemblyModifiedFlags();
        page.reset(BuildAssembliesPage(panel));
    }
    void TearDown() override
    {
        page.reset();
        // The page build installs this hook, which a later test calls. It is cleared after the
        // page is destroyed so nothing calls into a page that no longer exists.
        OrderHooks().ClearAssemblyList = nullptr;
        ResetAssemblyGrids(AssemblyWorkspace());
        AssemblyWorkspace().BGRFormelnDateiname.clear();
        AssemblyModifiedFlags() = TAssemblyModifiedFlags();
        Order().Reset();
    }
    // Finds a grid view by object name; it returns null if the page has no such child.
    TMyGrid* view(const char* name) const { return page->findChild<TMyGrid*>(QString::fromLatin1(name)); }

    testsupport::ProgramHome home;
    // Scripted dialogs: queued answers are handed to the next dialog the code opens, and asked()
    // records each request.
    platform::ScriptedDialogs* dialogs = home.dialogs.seam;
    QSplitter* panel = nullptr;
    std::unique_ptr<QWidget> page;
};

TEST_F(AssembliesTabTest, KeyPressesSetTheFlagsAndSavingClearsThem)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    addRow(w.BgrMaterialGrid, {"Korpus", "Platte", "SPAN19", "1"});
    addRow(w.BGRFormelGrid, {"1", "100", "100", "<Korpus>"});
    // A typed character in the material grid marks only the data as changed; one in the formula
    // grid then marks the formulas.
    press(view("BgrMaterialGrid"), Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_TRUE(AssemblyModifiedFlags().Data);
    EXPECT_FALSE(AssemblyModifiedFlags().Formulas);
    press(view("BGRFormelGrid"), Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_TRUE(AssemblyModifiedFlags().Formulas);
    // Queued before the click, so the save dialog that SpeedButton5 opens receives T.WKA as the
    // chosen file.
    dialogs->queueText(home.file("T.WKA"));
    page->findChild<QToolButton*>("SpeedButton5")->click();
    EXPECT_FALSE(AssemblyModifiedFlags().Formulas);
    EXPECT_EQ(page->findChild<QLineEdit*>("BGRFormelnDateiname")->text(), home.file("T.WKA"));
}

// A value typed into a cell's editor (opened by a double click) or a ticked
// check box changes the grids as much as a key press on the grid does.
TEST_F(AssembliesTabTest, CellEditsAndTickedBoxesSetTheFlags)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    addRow(w.BgrWerteGrid, {"Breite", "B", "600", "0"});
    addRow(w.BGRFormelGrid, {"1", "B", "100", "SPAN19"});
    page->show();
    struct Case {
        const char* grid;
        int col;
        bool formulas;
    };
    // Columns are given 1-based, as the grid uses them. The value-grid case edits column 3, and
    // the formula-grid case edits column 2, which must set Formulas rather than Data.
    for (const Case& c : {Case{"BgrWerteGrid", 3, false}, Case{"BGRFormelGrid", 2, true}}) {
        SCOPED_TRACE(c.grid);
        AssemblyModifiedFlags() = TAssemblyModifiedFlags();
        TMyGrid* v = view(c.grid);
        // Model indexes are 0-based, so grid column 3 in data row 1 is model index (0, 2).
        const QModelIndex index = v->model()->index(0, c.col - 1);
        v->setCurrentIndex(index);
        v->edit(index);
        // The editor may not have focus when the view is not active, so the viewport's children
        // are searched as well.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!editor)
            editor = v->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText("800");
        press(editor, Qt::Key_Tab); // on to the next cell: the value is taken
        QApplication::processEvents();
        // Only the start is compared, so any formatting the grid adds after the taken value still
        // passes.
        EXPECT_TRUE(v->Model()->CellText(c.col, 1).startsWith("800"));
        EXPECT_EQ(AssemblyModifiedFlags().Formulas, c.formulas);
        EXPECT_EQ(AssemblyModifiedFlags().Data, !c.formulas);
    }
    // The view ticks a check box through its model.
    AssemblyModifiedFlags() = TAssemblyModifiedFlags();
    QAbstractItemModel* values = view("BgrWerteGrid")->model();
    // Model (0, 3) is grid column 4 in data row 1, which is exactly the cell that CellBool(4, 1)
    // reads back.
    ASSERT_TRUE(values->setData(values->index(0, 3), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(w.BgrWerteGrid.CellBool(4, 1));
    EXPECT_TRUE(AssemblyModifiedFlags().Data);
    // Loading a file clears them again: filling grids from a file is no edit.
    ASSERT_TRUE(WriteAssemblyFormulas(home.file("F.WKA")));
    // Loading right after writing fills the grids from the file and must clear the Formulas flag
    // that the edits above set.
    LoadAssemblyFormulas(home.file("F.WKA"), true);
    EXPECT_FALSE(AssemblyModifiedFlags().Formulas);
}

TEST_F(AssembliesTabTest, PickListsOfTheGrids)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    addRow(w.BgrMaterialGrid, {"Korpus", "Platte", "SPAN19", "1"});
    TMyGrid* material = view("BgrMaterialGrid");
    // Selects the kind column (2) of row 1 in the model, and syncSelectionToView passes that
    // selection to the view so F4 opens the kind list.
    w.BgrMaterialGrid.SetCurrentCell(2, 1);
    material->syncSelectionToView();
    press(material, Qt::Key_F4);
    ASSERT_NE(LookupListBox(), nullptr);
    QStringList entries;
    for (int i = 0; i < LookupListBox()->count(); ++i)
        entries << LookupListBox()->item(i)->text();
    EXPECT_EQ(entries, QStringList({"Platte", "Kante", "Artikel", "Profile", "Service"})); // fixed order
    HideLookupList();
    // Remarks come from "Bemerkungen.TXT".
    home.writeFile("Bemerkungen.TXT", "Seite links\r\nBoden\r\nSeite rechts\r\n");
    QListWidget list;
    // The prefix "Seite" keeps two of the file's three lines, in the file's order.
    EXPECT_TRUE(FillAssemblyPickList(w.BGRFormelGrid, BgrBemerkung, 1, &list, "Seite"));
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->text(), "Seite links");
    // The length column has no pick list, so with an empty prefix the call returns false.
    EXPECT_FALSE(FillAssemblyPickList(w.BGRFormelGrid, BgrLaenge, 1, &list, ""));
    EXPECT_EQ(MaterialKindLetter("Profile"), "S");
    EXPECT_EQ(MaterialKindLetter("Service"), "s");
    EXPECT_EQ(MaterialKindLetter("X"), "X");
}

TEST_F(AssembliesTabTest, PartsListsPickedAndExpandedByTheButton)
{
    settings::set("KelvaPfad", home.path());
    TAssemblyWorkspace& w = AssemblyWorkspace();
    addRow(w.StuecklistenGrid, {"3", "Alt"});
    addRow(w.StuecklistenGrid, {"", ""});
    addRow(w.StuecklistenGrid, {"5", "Ende"});
    // Three files for row 2: the first in row 2, the others below it.
    dialogs->queueText(home.file("A.WKA") + "\n" + home.file("B.WKA") + "\n" + home.file("C.WKA"));
    ChoosePartsLists(2);
    ASSERT_FALSE(dialogs->asked().isEmpty());
    EXPECT_TRUE(dialogs->asked().last().multiple);
    EXPECT_EQ(dialogs->asked().last().caption, "Stuecklisten lesen");
    QStringList shown;
    for (int d = 1; d <= w.StuecklistenGrid.Rows(); ++d)
        shown << w.StuecklistenGrid.CellText(1, w.StuecklistenGrid.DataRowAt(d)) + " " +
                     w.StuecklistenGrid.CellText(2, w.StuecklistenGrid.DataRowAt(d));
    // Rows are read in display order through DataRowAt. Row 2 takes A with quantity 1, the other
    // files are inserted below it in the order shown (C above B), and the rows around them keep
    // their values.
    EXPECT_EQ(shown, QStringList({"3 Alt", "1 A", "1 C", "1 B", "5 Ende"}));
    // The button expands every list and shows the order.
    w.StuecklistenGrid.SetRows(0);
    addRow(w.BgrMaterialGrid, {"Korpus", "Platte", "SPAN19", "1"});
    addRow(w.BGRFormelGrid, {"1", "100", "200", "<Korpus>", "", "Teil"});
    ASSERT_TRUE(WriteAssemblyFormulas(home.file("Teil.WKA")));
    addRow(w.StuecklistenGrid, {"2", "Teil"});
    bool orderShown = false;
    OrderHooks().ShowOrderPage = [&orderShown] { orderShown = true; };
    auto oldExec = AssemblyInputExec();
    // The input dialog's exec is replaced so the expansion runs without showing it; the original
    // is restored straight after the click.
    AssemblyInputExec() = [](TSTKEingabeForm&) { return true; };
    page->findChild<QPushButton*>("BitBtn3")->click();
    AssemblyInputExec() = oldExec;
    OrderHooks().ShowOrderPage = nullptr;
    EXPECT_TRUE(orderShown);
    // The parts list's quantity 2 reaches the order's second row, written with a decimal comma.
    EXPECT_EQ(Order().SG_Quorix.Cell(ColMenge, 2), "2,0");
    // A new order empties the parts lists.
    addRow(w.StuecklistenGrid, {"2", "Teil"});
    ASSERT_TRUE(OrderHooks().ClearAssemblyList);
    OrderHooks().ClearAssemblyList();
    EXPECT_EQ(w.StuecklistenGrid.Rows(), 0);
}

TEST_F(AssembliesTabTest, ADrawingEditedByItsDoubleClickIsShownAndSavedAsTheEditorLeftIt)
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    QImage before(8, 8, QImage::Format_RGB32);
    before.fill(Qt::red);
    QImage after(8, 8, QImage::Format_RGB32);
    after.fill(Qt::blue);
    ASSERT_TRUE(before.save(home.file("T.BMP"), "BMP"));
    ASSERT_TRUE(after.save(home.file("neu.bmp"), "BMP"));
    // The image editor stand-in draws the new picture into the file it is given.
    ASSERT_TRUE(home.writeFile("editor", QString("#!/bin/sh\ncp '%1' \"$1\"\n").arg(home.file("neu.bmp")).toUtf8()));
    QFile::setPermissions(home.file("editor"), QFile::permissions(home.file("editor")) | QFile::ExeOwner);
    SetImageEditorProgram(home.file("editor"));
    w.BGRFormelnDateiname = home.file("T.WKA");
    ShowFormulaPicture();
    ASSERT_TRUE(w.Changed);
    // The change callback installed by ShowFormulaPicture is called directly, so the red picture
    // from T.BMP is loaded before the double click.
    w.Changed();
    ASSERT_EQ(w.BGRImage2.pixelColor(0, 0), QColor(Qt::red));

    auto* label = page->findChild<QLabel*>("BGRImage2");
    ASSERT_NE(label, nullptr);
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &click);
    // Running the editor must not ask anything through the dialogs.
    EXPECT_TRUE(dialogs->asked().isEmpty());
    EXPECT_EQ(w.BGRImage2.pixelColor(0, 0), QColor(Qt::blue)) << "the picture is read again from its file";
    ASSERT_FALSE(label->pixmap().isNull());
    EXPECT_EQ(label->pixmap().toImage().pixelColor(label->pixmap().width() / 2, label->pixmap().height() / 2),
              QColor(Qt::blue));
    // The formulas' save writes the edited picture beside them, never the one read before.
    SaveFormulaPicture();
    QImage saved(home.file("T.BMP"));
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(Qt::blue));
    // Clears the editor program so later tests do not run the script.
    SetImageEditorProgram(QString());
}

} // namespace
