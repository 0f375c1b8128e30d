#pragma once
// The fixed-price list's test home: the list documents' home with boards,
// bars and articles that have prices.

#include "foundation/Grid.h"
#include "reports/FixedPriceList.h"
#include "tests/reports/ListDocFixture.h"

#include <gtest/gtest.h>

class FixedPriceListTest : public ListDocTest {
protected:
    void SetUp() override
    {
        ListDocTest::SetUp();
        table("Platten", {{{1, "SP19"}, {12, "40"}, {43, "50"}}});
        table("Stangen", {{{1, "ALU"}, {7, "8"}}});
        table("Artikel", {{{1, "GRIFF"}, {3, "5"}, {9, "7"}}});
        openTables();
    }
};
