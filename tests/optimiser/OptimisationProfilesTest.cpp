// Optimisation profiles and the pallet order proposal.

#include "workspace/OrderModel.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "optimiser/OptimisationProfiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous provider is kept so TearDown can put it back; every settings read and write
        // in these tests goes to the in-memory provider instead.
        previous = settings::setProvider(std::make_unique<settings::MemoryProvider>());
        Program().reset();
        Program().HomeDirectory = home.path();
        // Clears the profile remembered by name, so a profile loaded in one test is not reused in
        // the next; the second test shows that a loaded name is otherwise not read again.
        ForgetOptimisationProfile();
    }
    void TearDown() override
    {
        ForgetOptimisationProfile();
        settings::setProvider(std::move(previous));
        Program().reset();
    }
    // Reads a key of the "Optimierung" section, e.g. opt("MinCluster") reads
    // "Optimierung/MinCluster".
    QString opt(const char* key) { return settings::text(QStringLiteral("Optimierung/") + QString::fromUtf8(key)); }

    testsupport::TempHome home;
    std::unique_ptr<settings::Provider> previous;
};

// Row 0 is the heading row, so the grid gets one row more than the list and data starts at row 1;
// each entry is quantity, remark, length and width, in that order.
void fillRemarks(OrderGrid& g, const QList<QStringList>& rows)
{
    g.SetColCount(OrderColumnCount);
    g.SetRowCount(int(rows.size()) + 1);
    for (int i = 0; i < rows.size(); ++i) {
        g.SetCell(ColMenge, i + 1, rows[i][0]);
        g.SetCell(ColBemerkung, i + 1, rows[i][1]);
        g.SetCell(ColLaenge, i + 1, rows[i][2]);
        g.SetCell(ColBreite, i + 1, rows[i][3]);
    }
}

} // namespace

TEST_F(ProfileTest, MissingSectionGivesTheDefaults)
{
    // The file has no [Optimierung] section, so every option gets a default; the current name is
    // expected to be QUORIX, not the name that was asked for.
    home.writeFile(QStringLiteral("QUORIX.INI"), "[Grundwerte]\r\nx=1\r\n");
    LoadOptimisationProfile(QStringLiteral("QUORIX-Skala"));
    EXPECT_EQ(CurrentOptimisationProfile().name, QStringLiteral("QUORIX"));
    EXPECT_EQ(opt("NeueOptimierung"), QStringLiteral("N"));
    EXPECT_EQ(opt("MinCluster"), QStringLiteral("3"));
    EXPECT_EQ(opt("Max_Tiefe"), QStringLiteral("10"));
    EXPECT_EQ(opt("MaxClusterPrz"), QStringLiteral("100"));
    EXPECT_EQ(opt("MinFlächePrz"), QStringLiteral("10"));
    EXPECT_EQ(opt("Cluster"), QStringLiteral("1"));
    EXPECT_EQ(opt("Schnittfolge"), QString());
}

TEST_F(ProfileTest, ReadOncePerNameButAppliedEveryTime)
{
    // The literal is split after the \x escape because "b" and "e" are hex digits and would
    // otherwise be read as part of that escape.
    home.writeFile(QStringLiteral("Schnell.INI"),
                   "[Optimierung]\r\nNeueOptimierung=J\r\nMinCluster=3,4\r\nCluster=0\r\nMax_Tiefe=7\r\n\xDC" "berlieferung_Stk=2\r\n");
    LoadOptimisationProfile(QStringLiteral("Schnell"));
    EXPECT_EQ(opt("NeueOptimierung"), QStringLiteral("J"));
    EXPECT_EQ(opt("MinCluster"), QStringLiteral("3,4"));
    EXPECT_EQ(opt("Cluster"), QStringLiteral("0"));
    EXPECT_EQ(opt("Max_Tiefe"), QStringLiteral("7"));
    EXPECT_EQ(opt("Überlieferung_Stk"), QStringLiteral("2"));

    // The file changes and a run changes the settings: loading the same
    // profile again does not read the file but restores its values.
    home.writeFile(QStringLiteral("Schnell.INI"), "[Optimierung]\r\nNeueOptimierung=N\r\n");
    settings::set(QStringLiteral("Optimierung/Cluster"), QStringLiteral("1"));
    LoadOptimisationProfile(QStringLiteral("Schnell"));
    EXPECT_EQ(opt("NeueOptimierung"), QStringLiteral("J"));
    EXPECT_EQ(opt("Cluster"), QStringLiteral("0"));

    // Another name reads its file.
    LoadOptimisationProfile(QString());
    // An empty name is a different name from "Schnell", so it is not answered from the remembered
    // values and NeueOptimierung comes back as N.
    EXPECT_EQ(opt("NeueOptimierung"), QStringLiteral("N"));
}

TEST_F(ProfileTest, PalletOrderTable)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    OrderGrid g(QStringLiteral("SG_Quorix"), QStringLiteral("Auftrag"));
    // Ratios: 30 (small parts), 8.33 and 3 (a large part).
    fillRemarks(g, {{"1", "A1", "200", "100"},
                    {"1", "bk", "600", "400"},
                    {"1", "C", "2000", "1000"},
                    {"3", "", "500", "500"},
                    {"0", "Dattel", "500", "500"},
                    {"2", "Eibe", "0", "500"}});
    struct Case {
        int n;
        const char* text;
    } cases[] = {{0, "A-BK-C"}, {1, "A-BK-C"}, {2, "A-BK,C"}, {3, "A-BK-C"}};
    for (const Case& c : cases)
        EXPECT_EQ(PalletOrderText(g, c.n), QString::fromLatin1(c.text)) << c.n;

    // Two remarks with the same short code appear twice.
    fillRemarks(g, {{"1", "Kiste", "500", "400"}, {"1", "Kiefer", "1000", "800"}});
    // Equal codes are not merged: "Kiste" and "Kiefer" both give KI.
    EXPECT_EQ(PalletOrderText(g, 0), QStringLiteral("KI-KI"));

    fillRemarks(g, {{"1", "", "500", "400"}});
    // A single row with an empty remark gives empty text.
    EXPECT_EQ(PalletOrderText(g, 2), QString());
}

TEST_F(ProfileTest, ComputePalletOrderWritesTheSetting)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    fillRemarks(Order().SG_Quorix, {{"2", "Front", "1000", "500"}});
    // Reads the global order grid and stores the text in the "Palettenreihenfolge" setting; a
    // single "Front" row gives FR.
    ComputePalletOrder(0);
    EXPECT_EQ(settings::text(QStringLiteral("Palettenreihenfolge")), QStringLiteral("FR"));
    // The order is global, so it is cut back to its heading row for the tests that follow.
    Order().SG_Quorix.SetRowCount(1);
}
