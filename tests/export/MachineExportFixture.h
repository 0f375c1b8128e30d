/*
 * Sets up a home for the machine export tests: workshop and export folders under a home that is
 * also the current directory, an optimised order saved as Meier.WOP, and an order that is neither
 * marked nor booked. A booking handler records each call instead of booking. TearDown clears the
 * order, the export dialog state and the CPOUT file list, so no case sees another's state.
 * orderRow fills the grid for writers that read the order's rows.
 */
#pragma once
// The machine export's test home: an optimised order "Meier.WOP", a workshop
// and an export folder, and the stock booking recorded instead of done.

#include "tests/support/TestSupport.h"
#include "workspace/Booking.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "export/MachineExport.h"
#include "export/Services.h"
#include "platform/AtomicFile.h"
#include "foundation/LibFiles.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

class MachineExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Program().HomeDirectory = home.path();
        QDir::setCurrent(home.path());
        QDir(home.path()).mkdir("werkstatt");
        QDir(home.path()).mkdir("export");
        Order().OptimisationResult = {"P|SPAN19|19|2800|2070|4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|1|1000|500|F|0|T||"};
        Order().Header.set("Auftragsdatei", "Meier.WOP");
        Order().CurrentOrderFile = home.file("Meier.WOP"); // saved: its stock can be booked
        Order().Header.set("ExportStatus", false);
        Order().Header.set("Verbucht", false);
        MaschinenExportDialog() = TExportDialogState();
        MainSettings().KantenExport.clear();
        // Each call is recorded as "unbook quiet", with the bools printed as 0 or 1. The handler
        // also sets Verbucht, so a later export sees the stock as booked. TearDown restores the
        // previous handler.
        previous = SetBookStockHandler([this](bool unbook, bool quiet) {
            bookings << QStringLiteral("%1 %2").arg(unbook).arg(quiet);
            Order().Header.set("Verbucht", true);
            return true;
        });
    }
    void TearDown() override
    {
        SetBookStockHandler(previous);
        Order().OptimisationResult.clear();
        Order().CurrentOrderFile.clear();
        Order().Header.clear();
        CreatedCpoutFiles().clear();
        MaschinenExportDialog() = TExportDialogState();
        QDir::setCurrent(QDir::tempPath());
    }
    // The order's one row: SPAN19 parts of the size, as many as given.
    void orderRow(const QString& quantity, const QString& length, const QString& width)
    {
        OrderModel& order = Order();
        // Row 0 is left as it is and the part goes into row 1, so the grid has exactly two rows.
        order.SG_Quorix.SetRowCount(2);
        order.SG_Quorix.SetCell(ColMenge, 1, quantity);
        order.SG_Quorix.SetCell(ColMaterial, 1, "SPAN19");
        order.SG_Quorix.SetCell(ColLaenge, 1, length);
        order.SG_Quorix.SetCell(ColBreite, 1, width);
    }
    testsupport::ProgramHome home;
    BookStockHandler previous;
    QStringList bookings;
};
