// "MDM" on the optimised demo order: CPOUT programs written, the order marked
// as exported and the stock booked once.

#include "app/Batch.h"
#include "app/MainCommands.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "app/StartUp.h"
#include "app/StockBooking.h"
#include "workspace/Booking.h"
#include "app/MainWindow.h"
#include "export/Services.h"
#include "platform/Codepage.h"
#include "foundation/LibFiles.h"
#include "platform/Settings.h"
#include "workspace/ResultLine.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/export/ExportTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>


TEST_F(DemoWorkspaceTest, MachineDataCommandWritesCpoutFilesAndBooksOnce)
{
    TInfo info;
    TForm1 w(&info);
    // The main window is built with the /HOME command line and started the way the program starts,
    // before the stock booking is installed.
    const CommandLine line({"/HOME=" + home.path()});
    w.FormCreate(line);
    StartUp(line, w);
    InstallStockBooking(&w); // as the application does
    int bookings = 0;
    // The handler wraps the real booking and counts its calls, so the test can tell how often
    // MachineDataCommand books.
    SetBookStockHandler([&bookings](bool unbook, bool quiet) {
        ++bookings;
        return RunStockBooking(unbook, quiet);
    });
    OrderFileRead(home.file("Kueche.WOP"));
    ASSERT_GT(Order().SG_Quorix.DataRowCount(), 0);
    BatchHooks().Optimise();
    ASSERT_FALSE(Order().OptimisationResult.isEmpty());
    // Booking of remnant boards is switched on, and the workshop folder is created so the CPOUT
    // files have a folder to go to.
    settings::set("Restplatten_verbuchen", 1);
    settings::set("Werkstattpfad", home.file("werkstatt"));
    QDir(home.path()).mkdir("werkstatt");

    // Booking changes the stock: it needs a Yes, which no one gives unasked.
    seam->queueButton(platform::Button::Yes);
    MachineDataCommand();

    EXPECT_TRUE(Order().Header.checked("ExportStatus"));
    EXPECT_TRUE(Order().Header.checked("Verbucht")) << seam->askedTexts().join("|").toStdString();
    // The list is ';'-separated. The first entry is a full path. Later entries may be three-digit
    // file numbers only.
    const QStringList files = CreatedCpoutFiles().split(';');
    ASSERT_FALSE(files.first().isEmpty()) << seam->askedTexts().join('|').toStdString();
    // Cutting off the last 9 characters, "CPOUT.nnn", leaves the folder. For example,
    // ".../werkstatt/CPOUT.001" gives ".../werkstatt/".
    const QString folder = files.first().left(files.first().size() - 9);
    int materials = 0;
    for (const QString& number : files) {
        // A three-character entry is joined to the folder as "CPOUT." plus that number; any other
        // entry is taken as a full name.
        const QString name = number.size() == 3 ? folder + "CPOUT." + number : number;
        QFile f(ToDiskPath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = f.readAll();
        // The header record carries the file's own three-digit number and the order name.
        EXPECT_TRUE(bytes.startsWith("HDR1," + name.right(3).toLatin1() + ",Kueche"));
        EXPECT_TRUE(bytes.endsWith("\r\nEND\r\n"));
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
        // Every cut runs between the parts of the material's plans.
        const QString text = codepage::fromAnsi(bytes);
        // The material key is the first 24 characters after the first INV2 record tag, trimmed.
        // The plans of that material are then played against the file's cuts.
        const QString key = text.section("\r\nINV2,", 1).left(24).trimmed();
        const QStringList faults = exporttest::playCuts(text, exporttest::plansOfMaterial(Order().OptimisationResult, key));
        EXPECT_TRUE(faults.isEmpty()) << key.toStdString() << ": " << faults.join('\n').toStdString();
        ++materials;
    }
    // These are the distinct materials of the result's plans, one CPOUT file being expected for
    // each.
    QStringList keys;
    for (const resultline::PlanView& p : resultline::parseResult(Order().OptimisationResult).plans)
        if (!keys.contains(p.header.material))
            keys << p.header.material;
    EXPECT_EQ(materials, keys.size());
    // Booked once: the PTX export after CPOUT finds the order booked.
    EXPECT_EQ(bookings, 1);
    EXPECT_TRUE(seam->askedTexts().last().startsWith("Export beendet\r\n"));
    // The handler captures the local bookings by reference, so it is removed before the test
    // returns.
    SetBookStockHandler({});
}
