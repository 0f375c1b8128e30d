// The optimisation set-up dialog: its material rows, keys, colours and
// buttons, and a run of a demo order started from it.

#include "workspace/ControlState.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/LibText.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "optimiser/NewEngineDriver.h"
#include "optimiser/OptimisationSetupDialog.h"
#include "optimiser/OptimisationProfiles.h"
#include "workspace/ResultLine.h"
#include "optimiser/OptimisationRun.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// Cell 1 holds the name and the other cells are set by index, so a test states only the master
// fields it needs.
classic::MasterRecord boardRecord(const QString& name, const QList<std::pair<int, QString>>& more)
{
    QList<std::pair<int, QString>> cells{{1, name}};
    cells += more;
    return classic::PlainMasterData::record(cells);
}

class OptFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A raw pointer is kept to queue answers and read the questions asked; ownership of the
        // object passes to the platform.
        auto d = std::make_unique<platform::ScriptedDialogs>();
        dialogs = d.get();
        oldDialogs = platform::setDialogs(std::move(d));
        oldSettings = settings::setProvider(std::make_unique<settings::MemoryProvider>());
        Program().reset();
        Program().HomeDirectory = home.path();
        Order().Reset();
        // The order grid needs its full column count before any SetCell by column constant.
        Order().SG_Quorix.SetColCount(OrderColumnCount);
        BatchErrors.clear();
        OrderErrorFlag = false;
        ResetRunHooks();
        // The form's master-data lookups go to this fixture's tables. The lambda captures this and
        // stays valid because TearDown resets the hooks.
        RunHooksInUse().master = [this] { return &master; };
        // The form is built last, after settings, order and hooks are in place.
        form = std::make_unique<TOptForm>();
    }
    void TearDown() override
    {
        // The form goes first, while the hooks, order and settings provider it was built against
        // are still installed.
        form.reset();
        OrderHooks() = OrderFileHooks();
        ResetRunHooks();
        Order().Reset();
        Program().reset();
        settings::setProvider(std::move(oldSettings));
        platform::setDialogs(std::move(oldDialogs));
    }
    GridModel* g() const { return form->grid(); }

    testsupport::TempHome home;
    platform::ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<platform::Dialogs> oldDialogs;
    std::unique_ptr<settings::Provider> oldSettings;
    classic::PlainMasterData master;
    std::unique_ptr<TOptForm> form;
};

} // namespace

TEST(OptFormKeys, OptionKeyValueTable)
{
    QString cell = QStringLiteral("J");
    QStringList seen;
    for (int i = 0; i < 3; ++i)
        seen.append(cell = OptionKeyValue(cell, QStringLiteral(" ")));
    // The space key cycles J, N, empty and back to J; j and n are taken in upper case, any other
    // key empties the cell, and no key at all turns "Nein" into N.
    EXPECT_EQ(seen, QStringList({"N", "", "J"}));
    EXPECT_EQ(OptionKeyValue(QString(), QStringLiteral("j")), QStringLiteral("J"));
    EXPECT_EQ(OptionKeyValue(QStringLiteral("J"), QStringLiteral("n")), QStringLiteral("N"));
    EXPECT_EQ(OptionKeyValue(QStringLiteral("J"), QStringLiteral("x")), QString());
    EXPECT_EQ(OptionKeyValue(QStringLiteral("Nein"), QString()), QStringLiteral("N"));
}

TEST_F(OptFormTest, FillMaterialOptionsRowFromBoardsAndBars)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    QList<std::pair<int, QString>> sizes;
    // Ten length cells all get 2800, alongside flags and prices in mixed case, so the row shows
    // how each field is carried over.
    const int lengths[10] = {2, 8, 10, 22, 24, 26, 28, 30, 32, 34};
    for (int c : lengths)
        sizes.append({c, QStringLiteral("2800")});
    sizes += {{20, QStringLiteral("J")}, {84, QStringLiteral("j")}, {7, QStringLiteral("n")}, {12, QStringLiteral("10,00")},
              {43, QStringLiteral("12,00")}, {46, QStringLiteral("2")}, {47, QStringLiteral("3")}, {61, QStringLiteral("5")}};
    master.boards.append(boardRecord(QStringLiteral("ZEHN"), sizes));
    master.boards.append(boardRecord(QStringLiteral("LEER"), {{12, QStringLiteral("4")}}));
    master.bars.append(boardRecord(QStringLiteral("STAB"), {{2, QStringLiteral("6000")}, {7, QStringLiteral("3")}, {17, QStringLiteral("5")}, {59, QStringLiteral("1,5")}}));
    master.remnantRecords.append(boardRecord(QStringLiteral("R1"), {{2, QStringLiteral("zehn")}, {5, QStringLiteral("2")}}));
    master.remnantRecords.append(boardRecord(QStringLiteral("R2"), {{2, QStringLiteral("ZEHN")}, {5, QStringLiteral("1")}}));

    // The mode is set before the row is added, because a new row's HG value follows it.
    form->OptimierungsModus->setCurrentIndex(0);   // HG of a new row follows the mode
    // Master lookups ignore case: "Zehn" finds board ZEHN and both remnants R1 ("zehn") and R2
    // ("ZEHN").
    const int zehn = form->AddMaterialRow(QStringLiteral("Zehn"));
    EXPECT_EQ(g()->CellText(6, zehn), QStringLiteral("10-2"));
    EXPECT_EQ(g()->CellText(8, zehn), QStringLiteral("3"));
    EXPECT_EQ(g()->CellText(2, zehn), QStringLiteral("2"));
    EXPECT_EQ(g()->CellText(3, zehn), QStringLiteral("3"));
    EXPECT_EQ(g()->CellText(5, zehn), QStringLiteral("N"));
    EXPECT_EQ(g()->CellText(11, zehn), QStringLiteral("J"));
    EXPECT_EQ(g()->CellText(12, zehn), QStringLiteral("B"));
    EXPECT_EQ(g()->CellText(7, zehn), QStringLiteral("N"));
    EXPECT_EQ(g()->CellText(10, zehn), QStringLiteral("J"));
    // The price comes from cell 12 ("10,00") while no price choice is set; with Preisauswahl set
    // to Preis2 further down it comes from cell 43 ("12,00").
    EXPECT_EQ(ParseFloat(g()->CellText(9, zehn), 0), 10.0);

    const int leer = form->AddMaterialRow(QStringLiteral("LEER"));
    // LEER has only a price cell, so column 6 is 0 and column 11 is N.
    EXPECT_EQ(g()->CellText(6, leer), QStringLiteral("0"));
    EXPECT_EQ(g()->CellText(11, leer), QStringLiteral("N"));

    // "stab" is found among the bars. Column 2 shows 1,5, the value of bar cell 59, and the price
    // 3 is the value of bar cell 7.
    const int stab = form->AddMaterialRow(QStringLiteral("stab"));
    EXPECT_EQ(g()->CellText(6, stab), QStringLiteral("1"));
    EXPECT_EQ(g()->CellText(2, stab), QStringLiteral("1,5"));
    EXPECT_EQ(g()->CellText(3, stab), QString());
    EXPECT_EQ(g()->CellText(11, stab), QStringLiteral("J"));
    EXPECT_EQ(ParseFloat(g()->CellText(9, stab), 0), 3.0);

    // A material in neither table keeps what was typed; LG empty.
    const int fremd = g()->AppendRow();
    g()->SetCellText(1, fremd, QStringLiteral("FREMD"));
    g()->SetCellText(5, fremd, QStringLiteral("J"));
    g()->SetCellText(6, fremd, QStringLiteral("9"));
    // The row is refilled without a master record: column 5 keeps the typed J, column 6 is cleared
    // and column 7 becomes N.
    form->FillMaterialOptionsRow(fremd);
    EXPECT_EQ(g()->CellText(5, fremd), QStringLiteral("J"));
    EXPECT_EQ(g()->CellText(6, fremd), QString());
    EXPECT_EQ(g()->CellText(7, fremd), QStringLiteral("N"));

    // A price typed equal to the other choice's master price is replaced.
    g()->SetCellText(9, zehn, QStringLiteral("12,00"));
    form->FillMaterialOptionsRow(zehn);
    EXPECT_EQ(ParseFloat(g()->CellText(9, zehn), 0), 10.0);
    Order().Header.set(QStringLiteral("Preisauswahl"), QStringLiteral("Preis2"));
    g()->SetCellText(9, zehn, QStringLiteral("10,00"));
    form->FillMaterialOptionsRow(zehn);
    EXPECT_EQ(ParseFloat(g()->CellText(9, zehn), 0), 12.0);
}

TEST_F(OptFormTest, CellColoursMarkWhatDiffersFromTheMasterData)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    master.boards.append(boardRecord(QStringLiteral("B"), {{2, QStringLiteral("2800")}, {7, QStringLiteral("J")},
                                                          {12, QStringLiteral("10")}, {43, QStringLiteral("12")}}));
    const int r = form->AddMaterialRow(QStringLiteral("B"));
    EXPECT_EQ(g()->CellColor(9, r), grid::kColorNone);
    EXPECT_EQ(g()->CellColor(5, r), grid::kColorNone);
    // 12,5 matches neither master price and n differs from the master J in cell 7, so both cells
    // are coloured; column 11 is coloured after J is typed in it.
    g()->SetCellText(9, r, QStringLiteral("12,5"));
    g()->SetCellText(5, r, QStringLiteral("n"));
    g()->SetCellText(11, r, QStringLiteral("J"));
    form->UpdateCellColours(r);
    EXPECT_EQ(g()->CellColor(9, r), OptionDiffersColour);
    EXPECT_EQ(g()->CellColor(5, r), OptionDiffersColour);
    EXPECT_EQ(g()->CellColor(11, r), OptionDiffersColour);
    // Comparison is by number and ignores case: 12,00 equals the master 12 and j equals J, so the
    // colour is removed.
    g()->SetCellText(9, r, QStringLiteral("12,00"));
    g()->SetCellText(5, r, QStringLiteral("j"));
    form->UpdateCellColours(r);
    EXPECT_EQ(g()->CellColor(9, r), grid::kColorNone);
    EXPECT_EQ(g()->CellColor(5, r), grid::kColorNone);

    // The keys of the J/N columns; other columns take keys as typed.
    EXPECT_TRUE(form->HandleOptionKey(5, r, QStringLiteral(" ")));
    EXPECT_EQ(g()->CellText(5, r), QStringLiteral("N"));
    EXPECT_FALSE(form->HandleOptionKey(6, r, QStringLiteral("J")));
}

// "Optimieren nach" always shows one of its two items: without a stored
// value, and after a settings file without the key, the mode a run takes.
TEST_F(OptFormTest, OptimisingModeIsNeverBlank)
{
    ASSERT_EQ(form->OptimierungsModus->count(), 2);
    EXPECT_TRUE(form->OptimierungsModus->itemText(0).startsWith(QStringLiteral("Schnitt (")));
    EXPECT_TRUE(form->OptimierungsModus->itemText(1).startsWith(QStringLiteral("Verschnitt (")));
    EXPECT_EQ(form->OptimierungsModus->currentIndex(), TOptForm::kDefaultModeIndex);
    form->OptimierungsModus->setCurrentIndex(0);
    // No QUORIX.INI was written into the temporary home, so the section lacks the key; loading it
    // brings the mode back to the default index and stores that index in the settings.
    platform::IniFile ini(home.file(QStringLiteral("QUORIX.INI")));
    LoadControlState(form.get(), ini, QStringLiteral("Grundwerte"));
    EXPECT_EQ(form->OptimierungsModus->currentIndex(), TOptForm::kDefaultModeIndex);
    EXPECT_EQ(settings::index(QStringLiteral("OptimierungsModus")), TOptForm::kDefaultModeIndex);
}

TEST_F(OptFormTest, ControlsAreSettingsAndButtonsFillColumns)
{
    // The controls are bound to settings: each change is written straight away, with no save step.
    form->Kantenstaerke->setChecked(true);
    EXPECT_TRUE(settings::checked(QStringLiteral("Kantenstaerke")));
    form->OptimierungsModus->setCurrentIndex(1);
    EXPECT_EQ(settings::index(QStringLiteral("OptimierungsModus")), 1);

    master.boards.append(boardRecord(QStringLiteral("B"), {{2, QStringLiteral("2800")}}));
    const int r = form->AddMaterialRow(QStringLiteral("B"));
    form->Restplatten_optimieren->setChecked(true);
    // The remnant check box fills column 7 of every row with J; a mode change resets column 10 to
    // N.
    form->Restplatten_optimierenClick();
    EXPECT_EQ(g()->CellText(7, r), QStringLiteral("J"));
    form->OptimierungsModusChange();
    EXPECT_EQ(g()->CellText(10, r), QStringLiteral("N"));
    // The grid is mirrored in the "UebermassGrid" setting as a list of string lists indexed like
    // the grid's columns, so entry 1 is the material and entry 7 the remnant flag.
    const QList<QVariant> rows = settings::value(QStringLiteral("UebermassGrid"))->toList();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toStringList().value(1), QStringLiteral("B"));
    EXPECT_EQ(rows[0].toStringList().value(7), QStringLiteral("J"));

    // The order file keeps the grid's rows through the dialog.
    EXPECT_EQ(CurrentOversizeRows().value(0).value(0), QStringLiteral("B"));
    // Setting the rows replaces the grid's contents; one row in gives one grid row.
    SetOversizeRows({QStringList{QStringLiteral("X"), QStringLiteral("1")}});
    EXPECT_EQ(g()->Rows(), 1);
    EXPECT_EQ(g()->CellText(1, 1), QStringLiteral("X"));

    // The pallet order through the sort button.
    Order().SG_Quorix.SetRowCount(3);
    for (int row : {1, 2}) {
        Order().SG_Quorix.SetCell(ColMenge, row, QStringLiteral("1"));
        Order().SG_Quorix.SetCell(ColLaenge, row, row == 1 ? QStringLiteral("200") : QStringLiteral("2000"));
        Order().SG_Quorix.SetCell(ColBreite, row, QStringLiteral("100"));
        Order().SG_Quorix.SetCell(ColBemerkung, row, row == 1 ? QStringLiteral("A") : QStringLiteral("B"));
    }
    // The program's dialog is registered in SettingsForms; deleting it clears the registration
    // again.
    CreateOptForm();   // the program's dialog receives the order
    EXPECT_EQ(SettingsForms().OptForm, OptForm());
    SettingsHooks().SetAccuracyPosition(3);
    EXPECT_EQ(SettingsHooks().AccuracyPosition(), 3);
    EXPECT_EQ(settings::index(QStringLiteral("SB_Genauigkeit")), 3);
    // The queued index answers the sort dialog's choice. A, with the 200-long part, is placed
    // before B, with the 2000-long part.
    dialogs->queueIndex(1);
    OptForm()->SortButtonClick();
    EXPECT_EQ(OptForm()->Palettenreihenfolge->text(), QStringLiteral("A-B"));
    EXPECT_EQ(settings::text(QStringLiteral("Palettenreihenfolge")), QStringLiteral("A-B"));
    // When the choice is cancelled, the field is left as it was, empty here.
    dialogs->queueIndex(-1, platform::Button::Cancel);
    OptForm()->Palettenreihenfolge->clear();
    OptForm()->SortButtonClick();
    EXPECT_EQ(OptForm()->Palettenreihenfolge->text(), QString());
    delete OptForm();
    EXPECT_EQ(SettingsForms().OptForm, nullptr);
}

TEST_F(OptFormTest, CollectOrderMaterialsKeepsOptionsOfMaterialsStillUsed)
{
    OrderGrid& o = Order().SG_Quorix;
    o.SetRowCount(4);
    const char* mats[] = {"Eiche", "Buche", "Eiche"};
    for (int row = 1; row <= 3; ++row) {
        o.SetCell(ColMenge, row, QStringLiteral("1"));
        o.SetCell(ColMaterial, row, QString::fromLatin1(mats[row - 1]));
        o.SetCell(ColLaenge, row, QStringLiteral("500"));
    }
    // ALT is no longer used by the order, and EICHE carries a typed option.
    const int alt = g()->AppendRow();
    g()->SetCellText(1, alt, QStringLiteral("ALT"));
    const int eiche = g()->AppendRow();
    g()->SetCellText(1, eiche, QStringLiteral("EICHE"));
    g()->SetCellText(5, eiche, QStringLiteral("J"));
    form->CollectOrderMaterials();
    // The order's Eiche rows collapse into one material. The existing EICHE row matches it
    // regardless of case and keeps its J, ALT is dropped and Buche is appended.
    ASSERT_EQ(g()->Rows(), 2);
    EXPECT_EQ(g()->CellText(1, 1), QStringLiteral("EICHE"));
    EXPECT_EQ(g()->CellText(5, 1), QStringLiteral("J"));
    EXPECT_EQ(g()->CellText(1, 2), QStringLiteral("Buche"));
    Order().PalletBoardList = QStringLiteral("x");
    // The reset clears the typed options and also empties the order's pallet board list.
    form->MaterialresetClick();
    EXPECT_EQ(g()->CellText(5, 1), QString());
    EXPECT_TRUE(Order().PalletBoardList.isEmpty());
}

// The materials of the order are told by their whole names in the dialog,
// and the columns up to the price stay in view beside them.
TEST_F(OptFormTest, TheMaterialColumnShowsTheWholeNames)
{
    OrderGrid& o = Order().SG_Quorix;
    const char* mats[] = {"MELAMIN 19 ANTHRAZIT", "ARBEITSPLATTE 38 BUCHE", "MDF 19"};
    o.SetRowCount(4);
    for (int row = 1; row <= 3; ++row) {
        o.SetCell(ColMenge, row, QStringLiteral("1"));
        o.SetCell(ColMaterial, row, QString::fromLatin1(mats[row - 1]));
        o.SetCell(ColLaenge, row, QStringLiteral("500"));
    }
    form->CollectOrderMaterials();
    form->show();
    // Showing the form and running the event loop lets the column widths and viewport take their
    // real sizes before they are measured; 6 pixels are allowed for the cell margin.
    QCoreApplication::processEvents();
    TMyGrid* view = form->UebermassGrid;
    for (const char* m : mats) {
        SCOPED_TRACE(m);
        EXPECT_GE(view->columnWidth(0), view->fontMetrics().horizontalAdvance(QString::fromLatin1(m)) + 6);
    }
    // Material to price side by side in the grid as it opens.
    QHeaderView* header = view->horizontalHeader();
    // Position 6 in the header maps to a logical view column, which maps to a data column through
    // DataColAt with an offset of one; that data column must be the price.
    const int price = header->logicalIndex(6);
    EXPECT_EQ(g()->Column(g()->DataColAt(price + 1)).heading, QStringLiteral("Preis"));
    EXPECT_LE(header->sectionViewportPosition(price) + header->sectionSize(price), view->viewport()->width());
    // An added material widens the column as well.
    form->AddMaterialRow(QStringLiteral("KANTHOLZ 44X44 FICHTE LANG"));
    EXPECT_GE(view->columnWidth(0), view->fontMetrics().horizontalAdvance(QStringLiteral("KANTHOLZ 44X44 FICHTE LANG")) + 6);
}

TEST_F(OptFormTest, RightClickCutListSaysWhenNothingWasWritten)
{
    // No cut list has been written, so the right click only reports that it was not created.
    form->BB_OptimierungRightClick();
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_TRUE(dialogs->asked()[0].text.contains(QStringLiteral("nicht erstellt")));
}

// A demo order optimised from the dialog, offscreen, against the demo
// master tables; the run shows the progress window.
TEST_F(OptFormTest, DemoOrderOptimisesFromTheDialog)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    // The demo files are copied into the temporary home, and the tables are rebuilt and opened
    // from there.
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    FreeTables();
    CreateTables();
    for (TDatenBank* t : {Platten, Stangen, Kanten, Rest})
        t->Open();
    // This replaces the fixture's master hook with the program's own data, engines and progress
    // window. Plan display is then stubbed out so no plan window opens.
    ResetRunHooks();   // the program's master data, engines and progress window
    RunHooksInUse().showPlans = [] {};
    ForgetOptimisationProfile();
    Order().Header.set(QStringLiteral("Kante1"), QStringLiteral("ABS WEISS 2"));

    OrderGrid& o = Order().SG_Quorix;
    struct Row {
        const char *qty, *material, *length, *width;
    } rows[] = {{"2", "SPANPLATTE 19 WEISS", "720", "560"},
                {"3", "SPANPLATTE 19 WEISS", "562,5", "540"},
                {"1", "MDF 19", "716", "396"},
                {"4", "KANTHOLZ 44X44 FICHTE", "900", ""}};
    o.SetRowCount(5);
    for (int i = 0; i < 4; ++i) {
        o.SetCell(ColMenge, i + 1, QString::fromLatin1(rows[i].qty));
        o.SetCell(ColMaterial, i + 1, QString::fromLatin1(rows[i].material));
        o.SetCell(ColLaenge, i + 1, QString::fromLatin1(rows[i].length));
        o.SetCell(ColBreite, i + 1, QString::fromLatin1(rows[i].width));
    }
    // The unnamed order is saved first (the file dialog answers).
    dialogs->queueText(home.file(QStringLiteral("Demo.WOP")));
    form->CollectOrderMaterials();
    // The four order rows use three materials, so the grid has three rows.
    EXPECT_EQ(g()->Rows(), 3);
    form->show();
    form->BB_Optimierung->click();

    EXPECT_FALSE(form->isVisible());
    const QStringList lines = Order().OptimisationResult;
    ASSERT_FALSE(lines.isEmpty()) << BatchErrors.toStdString();
    // The result lines must end with a line that starts with "Z|".
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Z|")));
    const resultline::ParsedResult parsed = resultline::parseResult(lines);
    QStringList materials;
    int pieces = 0;
    for (const auto& p : parsed.plans) {
        if (!materials.contains(p.header.material))
            materials.append(p.header.material);
        for (const auto& t : p.parts)
            pieces += int(p.piecesOf(t));
    }
    EXPECT_EQ(materials, QStringList({"KANTHOLZ 44X44 FICHTE", "MDF 19", "SPANPLATTE 19 WEISS"}));
    // 2 + 3 + 1 + 4 ordered pieces give 10 placed pieces.
    EXPECT_EQ(pieces, 10);
    // No profile was set, so the run uses QUORIX.
    EXPECT_EQ(CurrentOptimisationProfile().name, QStringLiteral("QUORIX"));
    EXPECT_FALSE(OptimierungForm()->isVisible());
    EXPECT_TRUE(Order().CurrentOrderFile.endsWith(QStringLiteral("Demo.WOP")));
    // The order file is closed and the tables freed, so later tests do not see the demo data.
    CloseOrderFile();
    FreeTables();
}
