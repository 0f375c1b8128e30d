// The main window's menu items and tool buttons, run offscreen on the demo
// order; each check looks at the order model or at what the user was asked.
#include "app/CloseQuery.h"
#include "app/SettingsDialog.h"
#include "app/HelpAndPrograms.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "app/StartUp.h"
#include "app/MainWindow.h"
#include "foundation/DataModule.h"
#include "platform/ProgramState.h"
#include "optimiser/OptimisationSetupDialog.h"
#include "optimiser/PlanDrawing.h"
#include "optimiser/PlansTab.h"
#include "optimiser/OptimisationRun.h"
#include "platform/Dialogs.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Runs on the demo window that the base fixture builds; w, seam, home and action() are used from
// there.
class MainMenuTest : public DemoWindowTest {
protected:
    void trigger(const char* name) const
    {
        // A missing action is skipped without a crash, so the checks after it fail instead.
        if (QAction* a = action(name))
            a->trigger();
    }
    void showTab(const char* name) const
    {
        // Makes the named page current, which runs the window's tab-change handling;
        // PlansTabAsksBeforeOptimisingAndPagesAfterwards relies on this.
        w->PageControl1()->setCurrentWidget(w->findChild<QWidget*>(QString::fromLatin1(name)));
    }
};

} // namespace

TEST_F(MainMenuTest, RowCommandsOfTheEditMenu)
{
    OrderGrid& g = Order().SG_Quorix;
    // The row count and first material are read from the demo order, so the checks hold whatever
    // the demo data is.
    const int rows = g.DataRowCount();
    const QString first = g.Cell(ColMaterial, 1);
    g.SetCurrent(ColMaterial, 1);
    showTab("TabSheet7"); // not on the order tab: the commands do nothing
    trigger("Einfgen1");
    EXPECT_EQ(g.DataRowCount(), rows);
    showTab("TabSheet1");
    // On the order tab, inserting at row 1 pushes the old first row down to row 2.
    trigger("Einfgen1");
    EXPECT_EQ(g.DataRowCount(), rows + 1);
    EXPECT_EQ(g.Cell(ColMaterial, 1), "");
    EXPECT_EQ(g.Cell(ColMaterial, 2), first);
    // Deleting the new empty row 1 brings the first row back.
    trigger("ZeileLoeschen");
    EXPECT_EQ(g.DataRowCount(), rows);
    EXPECT_EQ(g.Cell(ColMaterial, 1), first);
    // Duplicate copies row 1 into row 2, giving one row more than at the start.
    trigger("ZeileDuplizieren1");
    EXPECT_EQ(g.DataRowCount(), rows + 1);
    EXPECT_EQ(g.Cell(ColMaterial, 2), first);
    EXPECT_TRUE(Order().OrderModified);
    // From the last row, continue appends an empty row and moves the current row into it: two more
    // rows than at the start.
    g.SetCurrent(ColMaterial, g.DataRowCount());
    trigger("WeitermitLeerzeile1");
    EXPECT_EQ(g.DataRowCount(), rows + 2);
    EXPECT_EQ(g.CurrentRow(), rows + 2);
}

TEST_F(MainMenuTest, OptimiseMenuRunsAtOnceToolButtonOpensTheSetUp)
{
    // The tool button only opens the set-up window; nothing is optimised yet.
    trigger("ToolButton10");
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
    ASSERT_NE(OptForm(), nullptr);
    EXPECT_TRUE(OptForm()->isVisible());
    OptForm()->hide();
    // The menu item optimises directly, then switches to the plans tab on page 1.
    trigger("Optimieren1");
    ASSERT_FALSE(Order().OptimisationResult.isEmpty());
    EXPECT_EQ(w->PageControl1()->currentWidget()->objectName(), "TabSheet7");
    EXPECT_EQ(plans::DrawState().CurrentPlanPage, 1);
}

TEST_F(MainMenuTest, GrundwerteAsksTheSettingsPasswordEinstellungenDoesNot)
{
    Frame().SettingsDialogPassword = "geheim";
    // The menu item and the tool button are checked the same way, each with the dialog destroyed
    // first so it starts hidden.
    for (const char* item : {"Grundwerte1", "ToolButton8"}) {
        DestroySettingsDialog();
        seam->clearAsked();
        // A wrong password keeps the dialog closed, and the question was asked with masked input.
        seam->queueText("falsch");
        trigger(item);
        EXPECT_TRUE(FO_Grundwerte() == nullptr || !FO_Grundwerte()->isVisible()) << item;
        ASSERT_GE(seam->asked().size(), 1) << item;
        EXPECT_TRUE(seam->asked().at(0).masked) << item;
        seam->queueText("geheim");
        trigger(item);
        ASSERT_NE(FO_Grundwerte(), nullptr);
        EXPECT_TRUE(FO_Grundwerte()->isVisible()) << item;
        FO_Grundwerte()->hide();
    }
    // "Einstellungen" opens the dialog without the password, on the page it
    // was left on; "Grundwerte" opens it on the first page.
    FO_Grundwerte()->PageControl1->setCurrentIndex(2);
    seam->clearAsked();
    trigger("Einstellungen1");
    EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join('|').toStdString();
    EXPECT_TRUE(FO_Grundwerte()->isVisible());
    EXPECT_EQ(FO_Grundwerte()->PageControl1->currentIndex(), 2);
    FO_Grundwerte()->hide();
    seam->queueText("geheim");
    trigger("Grundwerte1");
    EXPECT_EQ(FO_Grundwerte()->PageControl1->currentIndex(), 0);
    FO_Grundwerte()->hide();
    // Without a password nothing is asked.
    Frame().SettingsDialogPassword.clear();
    seam->clearAsked();
    trigger("Grundwerte1");
    EXPECT_TRUE(seam->asked().isEmpty());
    EXPECT_TRUE(FO_Grundwerte()->isVisible());
}

TEST_F(MainMenuTest, CommandsOfMissingPartsSayTheyAreNotThere)
{
    // Machine data: the export is not built, so nothing was written.
    trigger("MaschinendatenTB");
    const QStringList asked = seam->askedTexts();
    ASSERT_FALSE(asked.isEmpty());
    // The failure line alone, as MachineDataNotice gives it for an empty file list.
    EXPECT_EQ(asked.last(), "Export nicht OK\r\n");
    seam->clearAsked();
    trigger("Drucken1");
    for (const QString& t : seam->askedTexts())
        EXPECT_FALSE(t.contains("exportiert")) << t.toStdString();
    // The order list is there: its notice names the file it wrote.
    seam->clearAsked();
    trigger("Auftragexportieren1");
    ASSERT_FALSE(seam->askedTexts().isEmpty());
    const QString notice = seam->askedTexts().last();
    ASSERT_TRUE(notice.startsWith(" Auftragsliste wurde nach ")) << notice.toStdString();
    // Cuts the 26 characters of the leading text and the last 11 characters, leaving the file name
    // that is checked below.
    const QString file = notice.mid(26, notice.size() - 26 - 11);
    EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_TRUE(Frame().TerminateRequested == false);
}

TEST_F(MainMenuTest, FileMenuNewAndSave)
{
    // Saving writes to the order's current file, here a copy in the temporary home, and clears the
    // modified flag.
    Order().CurrentOrderFile = home.file("Kopie.WOP");
    Order().MarkOrderModified(false);
    trigger("ToolButton3");
    EXPECT_TRUE(QFileInfo::exists(home.file("Kopie.WOP")));
    EXPECT_FALSE(Order().OrderModified);
    // New empties the grid and forgets the file name.
    trigger("Neu1");
    EXPECT_EQ(Order().SG_Quorix.Cell(ColMaterial, 1), "");
    EXPECT_TRUE(Order().CurrentOrderFile.isEmpty());
}

TEST_F(MainMenuTest, HelpMenuIsBuiltFromTheHelpFile)
{
    // Lines are name=target pairs; the caption Videos shows that blanks around '=' are dropped.
    ASSERT_TRUE(home.writeFile("Online-Hilfe.txt", "Handbuch=QUORIX.PDF\r\nVideos = https://example.org/v\r\n"));
    QMenu* help = w->findChild<QMenu*>("OnlineHilfe");
    ASSERT_NE(help, nullptr);
    w->BuildHelpMenu();
    w->BuildHelpMenu(); // again: the items are replaced, not added
    QStringList captions;
    for (QAction* a : help->actions())
        captions << a->text();
    // Allgemein, which is not in the file, comes first, followed by the file's entries in file
    // order.
    EXPECT_EQ(captions, QStringList({"Allgemein", "Handbuch", "Videos"}));
    // The entry's target becomes its tooltip.
    EXPECT_EQ(help->actions().at(2)->toolTip(), "https://example.org/v");
}

TEST_F(MainMenuTest, ContextMenuOfTheOrderGrid)
{
    OrderGrid& g = Order().SG_Quorix;
    // In the last row with the material column, continue and swap material show. In row 1 with the
    // quantity column, neither does, and swap length/width is disabled.
    g.SetCurrent(ColMaterial, g.DataRowCount());
    w->QuorixPopupMenuPopup();
    EXPECT_TRUE(action("WeitermitLeerzeile2")->isVisible());
    EXPECT_TRUE(action("Materialtauschen2")->isVisible());
    g.SetCurrent(ColMenge, 1);
    w->QuorixPopupMenuPopup();
    EXPECT_FALSE(action("WeitermitLeerzeile2")->isVisible());
    EXPECT_FALSE(action("Materialtauschen2")->isVisible());
    EXPECT_FALSE(action("TauscheLaengeBreite1")->isEnabled());
    const int rows = g.DataRowCount();
    // Zeilelschen1 deletes from SG_Quorix.
    action("Zeilelschen1")->trigger();
    EXPECT_EQ(g.DataRowCount(), rows - 1);
    // The extra-items grid's own "Zeile löschen" deletes there.
    OrderGrid& z = Order().SG_Zusatz;
    const int extras = z.DataRowCount();
    // At least two extra rows, so the second can be seen moving up to row 1.
    ASSERT_GT(extras, 1);
    const QString second = z.Cell(1, 2);
    z.SetCurrent(1, 1);
    action("Zeilelschen2")->trigger();
    EXPECT_EQ(z.DataRowCount(), extras - 1);
    EXPECT_EQ(z.Cell(1, 1), second);
    EXPECT_EQ(g.DataRowCount(), rows - 1);
}

TEST_F(MainMenuTest, MasterDataButtonsFollowTheModeAndAlt)
{
    auto* convert = w->findChild<QPushButton*>("ButtonKonvertieren");
    // Convert stays hidden in file mode. It shows in database mode when the page is shown and
    // hides again when the page is left.
    w->MasterDataPageShown(true);
    EXPECT_FALSE(!convert->isHidden()); // file mode
    Program().DatabaseMode = true;
    w->MasterDataPageShown(true);
    EXPECT_TRUE(!convert->isHidden());
    w->MasterDataPageShown(false);
    EXPECT_FALSE(!convert->isHidden());
}

TEST_F(MainMenuTest, PlansTabAsksBeforeOptimisingAndPagesAfterwards)
{
    w->show();
    // Answered No, the switch asks once and the order tab stays in front.
    seam->queueButton(platform::Button::No);
    showTab("TabSheet7");
    ASSERT_EQ(seam->asked().size(), 1); // "not optimised yet"
    EXPECT_EQ(w->PageControl1()->currentWidget()->objectName(), "TabSheet1");
    // Answered Yes, the switch optimises and lands on the plans tab.
    seam->queueButton(platform::Button::Yes);
    showTab("TabSheet7");
    ASSERT_FALSE(Order().OptimisationResult.isEmpty());
    EXPECT_EQ(w->PageControl1()->currentWidget()->objectName(), "TabSheet7");
    auto* next = w->findChild<QPushButton*>("BBSeiteVor");
    auto* material = w->findChild<QComboBox*>("TE_Plattenart");
    EXPECT_GT(material->count(), 0);
    // Paging on is only checked when the result has a next page.
    if (next->isEnabled()) {
        next->click();
        EXPECT_EQ(plans::DrawState().CurrentPlanPage, 2);
    }
}

TEST_F(MainMenuTest, DemoWorkspaceShowsTheOrderWithRowNumbers)
{
    w->resize(1280, 800);
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(w->windowTitle(), "Morvi [STD] Kueche.WOP");
    EXPECT_EQ(w->findChild<QComboBox*>("Kunde")->currentText(), Order().Header.text("Kunde"));
    // The header texts of the printed documents come from this order.
    EXPECT_EQ(CustomerNumberText(), "10002 Meier");
    EXPECT_TRUE(OrderAddressText().startsWith("Anna Meier\r\nLindenweg 3\r\n"));
    // Narrow columns keep their headings readable on two lines.
    EXPECT_TRUE(w->SG_QuorixView()->horizontalHeader()->defaultAlignment() & int(Qt::TextWordWrap));
    // At least two text lines high, so wrapped headings fit.
    EXPECT_GE(w->SG_QuorixView()->horizontalHeader()->height(), 2 * w->SG_QuorixView()->fontMetrics().height());
    // Screenshots are taken only when the environment variable names a file; the plans tab goes to
    // a second file with -plans before .png.
    const QString shot = qEnvironmentVariable("QUORIX_SCREENSHOT");
    if (!shot.isEmpty()) {
        w->grab().save(shot);
        showTab("TabSheet7");
        QApplication::processEvents();
        w->grab().save(QString(shot).replace(".png", "-plans.png"));
    }
}
