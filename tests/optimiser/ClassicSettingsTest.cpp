/*
 * Tests ReadRunSettings and DropOversizedParts. ReadRunSettings builds a RunSettings value from
 * the settings store, and falls back to the main settings file for keys without a value of their
 * own. The store values are text or numbers in millimetres and square metres; the expected fields
 * show how each is converted. SettingsScope puts an in-memory provider in place for one test and
 * restores the previous provider when the test ends, so the set calls stay inside the test.
 */
#include "ClassicFixture.h"

#include "workspace/SettingsFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "optimiser/ClassicEngine.h"

#include <gtest/gtest.h>

using namespace classic;
using namespace classictest;

namespace {
struct SettingsScope {
    // setProvider returns the provider it replaces; keeping it here lets the destructor put it
    // back.
    std::unique_ptr<settings::Provider> saved = settings::setProvider(std::make_unique<settings::MemoryProvider>());
    ~SettingsScope() { settings::setProvider(std::move(saved)); }
};
} // namespace

TEST(ClassicSettings, SnapshotOfTheRunSettings)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    SettingsScope scope;
    settings::set("TE_Schnitthoehe", "38");
    settings::set("TE_Uebermenge", "50");
    settings::set("Restflaeche", "0,25");
    settings::set("Restlaenge", "300");
    settings::set("Restbreite", "200");
    settings::set("Reststangen", "500");
    settings::set("Ausnutzung", "0");
    settings::set("Ausnutzung_Stange", "40");
    settings::set("VerringerterAnschnitt", "");
    settings::set("SchnittrichtungWaagerecht", true);
    settings::set("OptimierungsModus", 0);
    settings::set("Anschnitt_oben", false);
    settings::set("Optimierung/Cluster", "N");
    settings::set("Optimierung/MinCluster", "2");
    settings::set("Optimierung/Timeout", "7");
    settings::set("Optimierung/Genauigkeit_Prz3", "90");
    settings::set("Optimierung/Genauigkeit_Anz3", "2");
    settings::set("Optimierung/GewebeBahn", "J");
    settings::set("SB_Genauigkeit", 3);
    settings::set("UebermassGrid", QVariantList{QStringList{"", "Span", "1", "2", "5"}});
    const RunSettings s = ReadRunSettings();
    EXPECT_EQ(s.stackHeight, 38);
    EXPECT_EQ(s.overQuantityPercent, 50);
    // "0,25" m² read with the decimal comma is 250000 mm²; lengths of 300, 200 and 500 mm become
    // tenths.
    EXPECT_EQ(s.remnantMinArea, 250000);
    EXPECT_EQ(s.remnantMinLength, 3000);
    EXPECT_EQ(s.remnantMinWidth, 2000);
    EXPECT_EQ(s.barRemnantMinLength, 5000);
    // A utilisation of "0" comes out as 1, and an empty reduced trim as -1.
    EXPECT_EQ(s.remnantUtilisation, 1);
    EXPECT_EQ(s.barRemnantUtilisation, 40);
    EXPECT_EQ(s.reducedTrimMm, -1);
    EXPECT_TRUE(s.preferHorizontalCut);
    EXPECT_TRUE(s.homogeneousModeChosen);
    EXPECT_FALSE(s.trimTop);
    EXPECT_TRUE(s.trimLeft);
    EXPECT_FALSE(s.cluster);
    EXPECT_EQ(s.minCluster, 2);
    // Neither key is set here, so these values show the defaults.
    EXPECT_EQ(s.maxCluster, 99);
    EXPECT_EQ(s.timeoutSeconds, 7);
    EXPECT_EQ(s.timeoutBarsSeconds, 2);
    EXPECT_EQ(s.precision[3].accuracy, 90);
    EXPECT_EQ(s.precision[3].countdown, 2);
    // Level 4 has no keys of its own, so it keeps accuracy 100 and countdown 5.
    EXPECT_EQ(s.precision[4].accuracy, 100);
    EXPECT_EQ(s.precision[4].countdown, 5);
    EXPECT_TRUE(s.webMode);
    EXPECT_EQ(s.trackBarPrecision, 3);
    // Keys without a value of their own come from the main settings file.
    MainSettingsValues saved = MainSettings();
    MainSettings().TimeoutStangen = 9;
    MainSettings().Max_Tiefe = QStringLiteral("12,14");
    MainSettings().MinLaenge = 150;
    MainSettings().Minflaeche = 250000;
    const RunSettings fromFile = ReadRunSettings();
    // The main settings are put back right after the read, so later tests see them unchanged.
    MainSettings() = saved;
    EXPECT_EQ(fromFile.timeoutBarsSeconds, 9);
    // "12,14" gives its first number; MinLaenge 150 is divided by 10 and Minflaeche 250000 by 100.
    EXPECT_EQ(fromFile.maxDepth, 12);
    EXPECT_EQ(fromFile.minLengthMm, 15);
    EXPECT_EQ(fromFile.minAreaMm2, 2500);
    // The grid row was stored as "Span" and is found as "SPAN"; value(4) is its fifth column, "5".
    // MDF has no row, so the lookup gives nullptr.
    ASSERT_NE(s.materialRow("SPAN"), nullptr);
    EXPECT_EQ(s.materialRow("SPAN")->value(4), QStringLiteral("5"));
    EXPECT_EQ(s.materialRow("MDF"), nullptr);
}

TEST(ClassicSettings, TruckSizeLimitDropsPartsLargerBothWays)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    PlainMasterData md;
    md.boards.append(board("SPAN", 2800, 2070, 5, "10", "4", "N"));
    cutsize::PlainOrderRows order;
    addPart(order, "A", 1, "SPAN", "1300", "1200");
    addPart(order, "B", 1, "SPAN", "1300", "900");
    RunSettings s = defaults();
    s.batchRunning = true; // no notice in a batch run
    FixedClockServices sv;
    ClassicEngine e(s, order, md, sv);
    e.PrepareStock("SPAN");
    e.BuildPartTypeTable("SPAN");
    // The limit is in tenths, 1000 mm: A is 1300 x 1200 mm, larger both ways, so its quantity
    // drops to 0; B is only 900 mm wide and stays.
    e.DropOversizedParts(10000);
    EXPECT_EQ(e.partTypes[1].quantity, 0);
    EXPECT_EQ(e.partTypes[2].quantity, 1);
}
