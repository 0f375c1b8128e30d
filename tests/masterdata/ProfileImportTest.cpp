// The Visio profile sheet: kinds, accessory digits, merging in first-seen
// order with the bar tolerance, the bar cut-off and " !!"; and the long-bar
// dialog with its offers and the choices written back.

#include "workspace/SettingsFiles.h"
#include "masterdata/ProfileImport.h"
#include "tests/masterdata/ForeignImportFixture.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

namespace {

using foreignfixture::ForeignImportTest;

class ProfileImportTest : public ForeignImportTest {
protected:
    void SetUp() override
    {
        ForeignImportTest::SetUp();
        settings::set("Stangendifferenz", QStringLiteral("5"));
        settings::set("Stangenabzug", QStringLiteral("10"));
        settings::set("ArtikelKennziffer1", QStringLiteral("AB001"));
        settings::set("ArtikelKennziffer2", QStringLiteral("AB002"));
        settings::set("ArtikelKennziffer3", QStringLiteral("ALU20"));
        settings::set("StangenLaenge3", QStringLiteral("6000"));
        MainSettings().XlsStart = 3;
    }
    void TearDown() override
    {
        MainSettings().XlsStart = 3;
        ForeignImportTest::TearDown();
    }
};

} // namespace

TEST_F(ProfileImportTest, LinesMergeIntoRowsWithAccessories)
{
    platform::XlsxWriter w;
    w.start(home.file("profile.xlsx"));
    fillSheet(w, {{"Art", "Material"},
                  {"S", "VOR", "vor dem Start", "", 1.0},
                  {"S12", "PROF1", "Rahmen", "I1", 2.0, "", "", "T"},
                  {"S12", "PROF1", "Rahmen", "I2", 1.998, "", "", "T"},
                  {"S", "PROF2", "Sprosse", "I3", 2.0},
                  {"S", "PROF2", "Sprosse", "I4", 1.99},
                  {"P", "SP19", "Boden", "I5", 0.6, 0.4},
                  {"P", "SP19", "Boden", "I6", 0.6, 0.3},
                  {"P", "SP19", "Rest", "I7", 0.5, 0.0004, 0.35},
                  {"A", "Griff", "Zubehör", "I8", 0.3},
                  {"X", "Nichts"},
                  {"S001", "PROF3", "", "I9", 1.2}});
    ASSERT_TRUE(w.finish());
    ImportQuantityFactor() = 2;
    runImport(QStringLiteral("Visio Profile2"), home.file("profile.xlsx"));
    ASSERT_EQ(rows(), 10);
    // Bar lines within the tolerance: one row, the shorter length less the cut-off.
    EXPECT_EQ(cell(ColMaterial, 1), QStringLiteral("PROF1"));
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("4"));
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("1988"));
    EXPECT_EQ(cell(ColBemerkung, 1), QStringLiteral("Rahmen"));
    EXPECT_EQ(cell(ColAbstand, 1), QStringLiteral("T"));
    // Accessory articles merge over the lines and are written without sizes.
    EXPECT_EQ(cell(ColMaterial, 2), QStringLiteral("AB001"));
    EXPECT_EQ(cell(ColMenge, 2), QStringLiteral("4"));
    EXPECT_EQ(cell(ColLaenge, 2), QString());
    EXPECT_EQ(cell(ColMaterial, 3), QStringLiteral("AB002"));
    EXPECT_EQ(cell(ColMenge, 3), QStringLiteral("8"));
    // Beyond the tolerance: flagged.
    EXPECT_EQ(cell(ColLaenge, 4), QStringLiteral("1980"));
    EXPECT_EQ(cell(ColBemerkung, 4), QStringLiteral("Sprosse !!"));
    // Boards of other widths stay apart; a width that rounds to 0 takes column G.
    EXPECT_EQ(cell(ColBreite, 5), QStringLiteral("400"));
    EXPECT_EQ(cell(ColBreite, 6), QStringLiteral("300"));
    EXPECT_EQ(cell(ColBreite, 7), QStringLiteral("350"));
    EXPECT_EQ(cell(ColLaenge, 8), QString()); // an article has no sizes
    // Digit 1 at position 4: one accessory bar of its own length.
    EXPECT_EQ(cell(ColMaterial, 10), QStringLiteral("ALU20"));
    EXPECT_EQ(cell(ColLaenge, 10), QStringLiteral("5990"));
    EXPECT_EQ(cell(ColKennung, 10), QStringLiteral("I9"));
    // Missing bars are made known without a question.
    EXPECT_TRUE(hasKey(Stangen, QStringLiteral("PROF1")));
    EXPECT_EQ(Order().Header.text(QStringLiteral("Auftragsdatei")), QStringLiteral("profile.WOP"));
    expectDump(QStringLiteral("visio_profile2"));
}

TEST_F(ProfileImportTest, LongBarsAreOfferedAndApplied)
{
    home.writeFile("Stangen.DAT", masterfixture::tableLine({{1, "PROF999"}, {2, "6000"}, {5, "3000"}})
                                      + masterfixture::tableLine({{1, "KURZ999"}, {2, "8000"}}));
    ASSERT_TRUE(Stangen->Open());
    Order().SG_Quorix.ReplaceRows({QStringList{"A", "1", "", "PROF999", "7000"},
                                   QStringList{"B", "2", "", "KURZ999", "7000"},
                                   QStringList{"C", "1", "", "FREMD999", "9000"},
                                   QStringList{"D", "2", "", "PROF999", "6500"}});
    QStringList shown;
    SetToolDialogRunner([&](QDialog& d) {
        auto* form = dynamic_cast<TFormStangen999*>(&d);
        if (!form)
            return int(QDialog::Rejected);
        for (int r = 0; r < form->Model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 6; ++c)
                cells << form->Model->item(r, c)->text();
            shown << cells.join(QLatin1Char('|'));
        }
        // The offers and the choice show without scrolling sideways.
        form->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(form->Grid->horizontalScrollBar()->maximum(), 0);
        form->hide();
        // The second row takes the first stock length.
        form->Model->item(1, 5)->setText(QStringLiteral("1"));
        return int(ToolResultOk);
    });
    ShowLongBarDialog();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0), QStringLiteral("1 X 7000|PROF999|2 X 6000 (58%)|3 X 3000 (78%)||2"));
    EXPECT_EQ(shown.at(1), QStringLiteral("2 X 6500|PROF999|4 X 6000 (54%)|6 X 3000 (72%)||2"));
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("3"));
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("3000"));
    EXPECT_EQ(cell(ColNichtOptimieren, 1), QStringLiteral("N"));
    EXPECT_EQ(cell(ColMenge, 2), QStringLiteral("2")); // stock longer than the part: not offered
    EXPECT_EQ(cell(ColNichtOptimieren, 2), QString());
    EXPECT_EQ(cell(ColNichtOptimieren, 3), QString()); // not in the bar table
    EXPECT_EQ(cell(ColMenge, 4), QStringLiteral("4"));
    EXPECT_EQ(cell(ColLaenge, 4), QStringLiteral("6000"));

    // Cancelled: nothing changes.
    SetToolDialogRunner([](QDialog&) { return int(ToolResultAbort); });
    Order().SG_Quorix.SetCells(ColLaenge, 1, QStringLiteral("7000"));
    Order().SG_Quorix.SetCells(ColNichtOptimieren, 1, QString());
    ShowLongBarDialog();
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("7000"));
    EXPECT_EQ(cell(ColNichtOptimieren, 1), QString());
}
