#pragma once
// The print dispatch's test home: the stock booking counted instead of done,
// an optimised order or a part row that needs optimising.

#include <gtest/gtest.h>
#include "PrintFixture.h"
#include "workspace/ControlState.h"
#include "platform/IniFile.h"
#include "reports/CostCalculation.h"
#include "platform/PrinterSetup.h"
#include "tests/support/Printers.h"

#include <QComboBox>

class PrintDispatchTest : public PrintTest {
protected:
    int booked = 0;
    BookStockHandler previous;

    void SetUp() override
    {
        PrintTest::SetUp();
        previous = SetBookStockHandler([this](bool unbook, bool) {
            if (!unbook)
                ++booked;
            return true;
        });
    }
    void TearDown() override
    {
        SetBookStockHandler(previous);
        PrintTest::TearDown();
    }
    void optimised() { Order().OptimisationResult = QStringList{"P|SPAN|19|2800|2070|4|0;0;0;0;|F|1|F|F|", "Z|0"}; }
    // A part row with a length and a quantity: the order needs optimising.
    void partRow()
    {
        OrderGrid& g = Order().SG_Quorix;
        g.SetRowCount(2);
        g.SetCell(2, 1, "2");
        g.SetCell(4, 1, "SPAN");
        g.SetCell(5, 1, "500");
        g.SetCell(6, 1, "300");
    }
};
