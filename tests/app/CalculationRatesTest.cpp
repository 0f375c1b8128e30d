/*
 * Checks that GetCalculationRates gives the built-in rates 30, 25 and 20 without the settings
 * dialog, and otherwise reads rows 5 to 7 of the dialog's KalkulationsGrid column picked by the
 * header's KalkAuswahl, counting a cell that is no number as 0.
 */
#include "app/SettingsDialog.h"
#include "workspace/OrderModel.h"
#include "foundation/LibOrder.h"
#include "foundation/Grid.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

TEST(CalculationRates, OverheadsOfTheChosenScheme)
{
    // Reset first so no earlier header choice carries over.
    Order().Reset();
    double r1 = -1, r2 = -1, r3 = -1;
    // Without the settings dialog: the built-in first set.
    GetCalculationRates(r1, r2, r3);
    EXPECT_EQ(r1, 30);
    EXPECT_EQ(r2, 25);
    EXPECT_EQ(r3, 20);

    TFO_Grundwerte* form = CreateSettingsDialog();
    GridModel* g = form->gridModel(QStringLiteral("KalkulationsGrid"));
    ASSERT_NE(g, nullptr);
    const QStringList third = {"11 %", "22 %", "33 %", "44 %", "55 %"};
    // Rows 3 to 7 of column 4 get 11 to 55, so rows 5, 6 and 7 hold 33, 44 and 55.
    for (int r = 3; r <= 7; ++r)
        g->SetCellText(4, r, third.at(r - 3));
    // Row 5 of column 2 is the first rate of the first column.
    g->SetCellText(2, 5, QStringLiteral("12 %"));
    // No scheme chosen: the first column.
    Order().Header.set(QStringLiteral("KalkAuswahl"), -1);
    GetCalculationRates(r1, r2, r3);
    EXPECT_EQ(r1, 12);
    // Choice 2 selects column 4, so r1 from row 5 is 33, not 12.
    Order().Header.set(QStringLiteral("KalkAuswahl"), 2);
    GetCalculationRates(r1, r2, r3);
    EXPECT_EQ(r1, 33);
    EXPECT_EQ(r2, 44);
    EXPECT_EQ(r3, 55);
    // A cell that is no number counts 0.
    g->SetCellText(4, 6, QStringLiteral("viel"));
    GetCalculationRates(r1, r2, r3);
    EXPECT_EQ(r2, 0);
    DestroySettingsDialog();
    // A fresh in-memory settings provider and a reset order leave nothing for later tests.
    settings::setProvider(std::make_unique<settings::MemoryProvider>());
    Order().Reset();
}
