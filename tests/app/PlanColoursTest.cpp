/*
 * Checks the cutting-plan colour rules: the fixed presets, applying a preset to the rule grid,
 * picking a colour for a row, and saving all sixteen rules to QUORIX.INI and reading them back.
 * Each test starts from a fixture that swaps in scripted dialogs and an in-memory settings
 * provider, resets the global program, frame, order and settings state, and points the program's
 * ini paths at a temporary home holding a minimal QUORIX.INI. TearDown puts the previous dialogs
 * and settings provider back for later tests.
 */
#include "foundation/CommandLine.h"
#include "workspace/OrderModel.h"
#include "app/PlanColours.h"
#include "workspace/SettingsFiles.h"
#include "app/StartUp.h"
#include "app/ToolDialogs.h"
#include "platform/Codepage.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace {

class PlanColoursTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto s = std::make_unique<platform::ScriptedDialogs>();
        dialogs = s.get();
        // The raw pointer to the scripted dialogs is kept before the instance is moved in; the
        // instance that was there before is held for TearDown.
        oldDialogs = platform::setDialogs(std::move(s));
        oldSettings = settings::setProvider(std::make_unique<settings::MemoryProvider>());
        Program().reset();
        Frame().reset();
        Order().Reset();
        MainSettings() = MainSettingsValues();
        SettingsForms() = SettingsFormsRegistry();
        SettingsHooks() = SettingsFileHooks();
        Program().HomeDirectory = home.path();
        Program().MainIniPath = home.file("QUORIX.INI");
        Program().UserIniPath = home.file("USER.INI");
        // A main ini with only its version section, so saving and ReadSettings work on a real
        // file.
        home.writeFile("QUORIX.INI", "[Version]\r\nQuorix_Version=STD\r\n");
        // No runner by default; a test that shows a tool dialog installs its own.
        SetToolDialogRunner({});
    }
    void TearDown() override
    {
        SetToolDialogRunner({});
        platform::setDialogs(std::move(oldDialogs));
        settings::setProvider(std::move(oldSettings));
    }
    QString mainText() const { return codepage::fromAnsi(home.readFile("QUORIX.INI")); }

    ScopedNumberFormat german{QStringLiteral(",.")};
    testsupport::TempHome home;
    platform::ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<platform::Dialogs> oldDialogs;
    std::unique_ptr<settings::Provider> oldSettings;
};

// Packs red into the low byte, green into the next and blue into the third, as the presets and
// ColourCell hold colours: rgb(255, 128, 64) gives 0x4080FF.
quint32 rgb(int r, int g, int b)
{
    return quint32(r) | (quint32(g) << 8) | (quint32(b) << 16);
}

} // namespace

TEST_F(PlanColoursTest, Presets)
{
    const QVector<quint32> strong = PlanColourPreset(1);
    ASSERT_EQ(strong.size(), 12);
    EXPECT_EQ(strong.at(0), 0xFFFF00u);
    EXPECT_EQ(strong.at(10), rgb(255, 128, 64));
    EXPECT_EQ(strong.at(11), rgb(192, 192, 192));
    const QVector<quint32> pastel = PlanColourPreset(2);
    EXPECT_EQ(pastel.at(0), rgb(128, 255, 255));
    EXPECT_EQ(pastel.at(1), rgb(128, 255, 128));
    const QVector<quint32> grey = PlanColourPreset(3);
    // The grey preset steps down by 13, from 224 to 224 - 11 * 13 = 81.
    const int greys[] = {224, 211, 198, 185, 172, 159, 146, 133, 120, 107, 94, 81};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(grey.at(k), rgb(greys[k], greys[k], greys[k])) << k;
    // Preset 0, the empty item of the choice, yields no colours.
    EXPECT_TRUE(PlanColourPreset(0).isEmpty());
}

TEST_F(PlanColoursTest, GreyPresetOnSixteenRowsKeepsTheSearchTexts)
{
    GridModel grid(2, kPlanColourRows);
    for (int r = 1; r <= kPlanColourRows; ++r) {
        SetColourCell(grid, r, 0x0000FF);
        grid.SetCellText(2, r, "Text" + QString::number(r));
    }
    ApplyColourPreset(grid, 0); // the empty item: rows 1 to 12 stay
    EXPECT_EQ(ColourCell(grid, 1), 0x0000FFu);
    // The grey preset has twelve colours, so rows 13 to 16 get no colour and the label "(Keine)",
    // while the search texts in column 2 stay.
    ApplyColourPreset(grid, 3);
    EXPECT_EQ(ColourCell(grid, 1), rgb(224, 224, 224));
    EXPECT_EQ(ColourCell(grid, 12), rgb(81, 81, 81));
    for (int r = 13; r <= 16; ++r) {
        EXPECT_EQ(ColourCell(grid, r), kNoPlanColour);
        EXPECT_EQ(grid.CellText(1, r), "(Keine)");
    }
    for (int r = 1; r <= kPlanColourRows; ++r)
        EXPECT_EQ(grid.CellText(2, r), "Text" + QString::number(r));
}

TEST_F(PlanColoursTest, PickingBlackStoresNoColour)
{
    TFarbenForm& f = FarbenForm();
    LoadColourRows(*f.Rules, {});
    f.ChooseColour = [](QColor& c) {
        c = Qt::black;
        return true;
    };
    SetColourCell(*f.Rules, 2, 0x00FF00);
    // Black from the chooser is stored as kNoPlanColour, not as colour 0.
    f.PickColour(2);
    EXPECT_EQ(ColourCell(*f.Rules, 2), kNoPlanColour);
    f.ChooseColour = [](QColor& c) {
        c = QColor(255, 128, 64);
        return true;
    };
    f.PickColour(3);
    // QColor(255, 128, 64) is stored red-low as 0x4080FF, and column 1 of that row is left empty.
    EXPECT_EQ(ColourCell(*f.Rules, 3), 0x4080FFu);
    EXPECT_EQ(f.Rules->CellText(1, 3), "");
    f.ChooseColour = [](QColor&) { return false; }; // cancelled
    f.PickColour(3);
    EXPECT_EQ(ColourCell(*f.Rules, 3), 0x4080FFu);
    ASSERT_TRUE(SaveCuttingPlanColours());
    // A row with no colour is saved as $1FFFFFFF; a colour is saved as six hex digits in its
    // stored byte order.
    EXPECT_TRUE(mainText().contains("Farbe2=$1FFFFFFF\r\n"));
    EXPECT_TRUE(mainText().contains("Farbe3=$4080FF\r\n"));
}

TEST_F(PlanColoursTest, ClosingWithTheSystemButtonSavesAndAllSixteenRulesComeBack)
{
    // Only two rules are set, so rows 3 to 16 of the dialog start empty.
    MainSettings().ColourRules = {{0x0000FF, "Eiche"}, {int(kNoPlanColour), "Buche"}};
    SetToolDialogRunner([](QDialog& d) {
        auto& f = static_cast<TFarbenForm&>(d);
        EXPECT_EQ(f.Rules->CellText(2, 1), "Eiche");
        EXPECT_EQ(ColourCell(*f.Rules, 1), 0x0000FFu);
        EXPECT_EQ(f.Rules->CellText(2, 3), "");
        SetColourCell(*f.Rules, 16, 0x123456);
        f.Rules->SetCellText(2, 16, "Nummer 16");
        f.Rules->SetCellText(2, 14, "Ohne Farbe");
        f.close(); // the system button
        return f.result();
    });
    // With the runner installed, the dialog goes to the lambda above, which checks that closing
    // without OK still saves every row.
    ShowCuttingPlanColours();
    const QVector<ColourRule> rules = MainSettings().ColourRules;
    ASSERT_EQ(rules.size(), 16);
    EXPECT_EQ(rules.at(15).Colour, 0x123456);
    EXPECT_TRUE(mainText().contains("Suchbegriff16=Nummer 16\r\n"));
    EXPECT_TRUE(mainText().contains("Farbe1=$0000FF\r\n"));

    // The next start reads every rule back.
    MainSettings() = MainSettingsValues();
    // An empty command line; the rules come from the ini that was just saved.
    ReadSettings(CommandLine(QStringList{}));
    const QVector<ColourRule> back = MainSettings().ColourRules;
    ASSERT_EQ(back.size(), 16);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(back.at(k).Colour, rules.at(k).Colour) << k;
        EXPECT_EQ(back.at(k).SearchText, rules.at(k).SearchText) << k;
    }
    // Row 14 has a search text but no colour, and both come back unchanged.
    EXPECT_EQ(back.at(13).SearchText, "Ohne Farbe");
    EXPECT_EQ(back.at(13).Colour, int(kNoPlanColour));
}
