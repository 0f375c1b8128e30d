// The list exports on the optimised demo order: the batch commands through the
// program itself, and the order export, the order and demand lists and the
// master-data export inside the program.

#include "app/Batch.h"
#include "app/HelpAndPrograms.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "app/StartUp.h"
#include "app/MainWindow.h"
#include "export/Services.h"
#include "workspace/SettingsFiles.h"
#include "platform/Codepage.h"
#include "foundation/LibFiles.h"
#include "platform/Settings.h"
#include "foundation/SharedFile.h"
#include "workspace/ResultLine.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/OutsideTools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QStringList crlfLines(const QByteArray& bytes)
{
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    return codepage::splitLines(codepage::fromAnsi(bytes));
}

int boardsOf(const QStringList& result)
{
    int n = 0;
    for (const resultline::PlanView& p : resultline::parseResult(result).plans)
        n += p.header.count;
    return n;
}

} // namespace

// The program runs the batch lines of the lists; the board list waits while
// another process holds PDF.LFD and leaves it as it was.
TEST(ListExportProgram, BatchListsOfTheDemoOrder)
{
    testsupport::TempHome home;
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    // The counter starts at 120, so the board list must number its boards 120, 121 and so on.
    ASSERT_TRUE(home.writeFile("PDF.LFD", "120"));
    // These bytes are kept so that, after the run, the test can check that PDF.LFD is byte for
    // byte unchanged.
    const QByteArray counter = home.readFile("PDF.LFD");
    // The batch exports the part list and bestell.csv before the board list. Once bestell.csv
    // appears, the program has reached EXPORT PLATTENLISTE.
    home.writeFile("a.bat", codepage::toAnsi(QStringLiteral(
                                "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nEXPORT TEILELISTE=teile.csv\r\n"
                                "EXPORT CSV=bestell.csv\r\nEXPORT PLATTENLISTE=platten.csv\r\nSPEICHERN\r\n")));
    SharedFileHandle holder;
    // PDF.LFD is held open with read and write access while sharing only reads, so the program
    // cannot take it until holder is closed. A return of 0 means the handle was opened.
    ASSERT_EQ(OpenSharedHandle(home.file("PDF.LFD"), SharedRead | SharedWrite, SharedRead, false, holder), 0);
    QProcess p;
    testsupport::startBatchProgram(p, home.path(), QStringLiteral("a.bat"), home.path());
    ASSERT_TRUE(p.waitForStarted());
    // Held until the program has come to the board list.
    QElapsedTimer t;
    t.start();
    // This waits up to 60 s for bestell.csv. The extra 1.5 s gives a board list that does not wait
    // time to appear, so the next check can catch it.
    while (!QFile::exists(home.file("bestell.csv")) && t.elapsed() < 60000)
        QThread::msleep(50);
    QThread::msleep(1500);
    EXPECT_FALSE(QFile::exists(home.file("platten.csv"))) << "the board list does not wait";
    // Releasing the handle lets the waiting board list go on. The program then has up to 120 s to
    // finish.
    holder.close();
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
    EXPECT_EQ(p.exitCode(), 0) << log.toStdString();

    // Every line of the part list must end in ';', the heading included.
    const QStringList parts = crlfLines(home.readFile("teile.csv"));
    ASSERT_GE(parts.size(), 2);
    EXPECT_TRUE(parts[0].startsWith(QStringLiteral("Kennung;Stück;"))) << parts[0].toStdString();
    for (const QString& l : parts)
        EXPECT_TRUE(l.endsWith(';'));
    EXPECT_EQ(crlfLines(home.readFile("bestell.csv")).size(), 1);

    const QStringList boards = crlfLines(home.readFile("platten.csv"));
    ASSERT_GE(boards.size(), 2);
    EXPECT_EQ(boards[0], QStringLiteral("Plattennummer;Länge;Rbreite;n,Rückmeldenummer;Restestück"));
    EXPECT_TRUE(boards[1].startsWith("120;")) << boards[1].toStdString();
    // Data line i must start with 119+i. For example, boards[1] starts with "120;" and boards[3]
    // with "122;".
    for (int i = 1; i < boards.size(); ++i)
        EXPECT_TRUE(boards[i].startsWith(QString::number(119 + i) + ';'));
    EXPECT_EQ(home.readFile("PDF.LFD"), counter);
}

// The order export's four entries, the order and demand lists and the
// master-data export on the optimised demo order.
TEST_F(DemoWorkspaceTest, ListExportsOfTheOptimisedDemoOrder)
{
    ASSERT_NO_FATAL_FAILURE(startOptimisedDemoOrder());
    const QStringList result = Order().OptimisationResult;
    const int rows = Order().SG_Quorix.DataRowCount();

    Program().BatchRunning = true; // the preset name and entry, no dialog
    settings::set("Kalk2", true);
    settings::set("ZuschnittListbox2 1", "Lfd. Nr.||");
    settings::set("ZuschnittListbox2 2", "Plattenart||");
    settings::set("ZuschnittPlatten", true);
    settings::set("ZuschnittDateiformat", 1);
    const QStringList names{"preise.csv", "auftrag.csv", "bestell.csv", "zuschnitt.csv"};
    // Entries 1 to 4 use names[entry-1]. Auftragsdatei and ExportStatus are cleared each time, so
    // the ExportStatus check only sees what this entry set.
    for (int entry = 1; entry <= 4; ++entry) {
        Order().Header.set("Auftragsdatei", "");
        Order().Header.set("ExportStatus", false);
        export_dialog().FileName = home.file(names[entry - 1]);
        export_dialog().FilterIndex = entry;
        RunOrderExport(false);
        EXPECT_TRUE(Order().Header.checked("ExportStatus")) << entry;
        // The priced list takes the chosen name with ".CSV".
        const QStringList l = crlfLines(home.readFile(entry == 1 ? QString("preise.CSV") : names[entry - 1]));
        ASSERT_FALSE(l.isEmpty()) << entry;
        switch (entry) {
        case 1:
            EXPECT_EQ(l[0], "Artikelnummer;Material;Menge;Einheit;Verschnitt;Einzelpreis;Gesamtpreis");
            EXPECT_GE(l.size(), 2);
            for (int i = 1; i < l.size(); ++i)
                EXPECT_TRUE(l[i].endsWith(QStringLiteral(";=C%1*F%1").arg(i + 1))) << l[i].toStdString();
            break;
        // There is one line per data row of the order grid, plus the heading.
        case 2: EXPECT_EQ(l.size(), rows + 1); break;
        case 3: EXPECT_EQ(l.size(), 1); break;
        case 4:
            // The heading comes from the two ZuschnittListbox2 settings: "Lfd. Nr." and
            // "Plattenart", each followed by ';'.
            EXPECT_EQ(l[0], "Lfd. Nr.;Plattenart;");
            EXPECT_GE(l.size(), 2);
            break;
        }
    }
    Program().BatchRunning = false;

    // The SYKAPLAN file through the machine export's entry.
    settings::set("Werkstattpfad", home.path());
    MaschinenExportDialog().FileName = "Kueche";
    RunMachineExport(true, 2);
    const QByteArray ugs = home.readFile("Kueche.UGS");
    const QStringList ugsLines = crlfLines(ugs);
    ASSERT_GE(ugsLines.size(), 2);
    // The UGS file has fixed-width lines: 103 characters for the first and 35 for every following
    // one.
    EXPECT_EQ(ugsLines[0].size(), 103);
    for (int i = 1; i < ugsLines.size(); ++i)
        EXPECT_EQ(ugsLines[i].size(), 35);

    // Order list and demand list.
    settings::set("AuflistePfad", home.path());
    settings::set("ListBox2", "Lfd. Nr.|Stück|Plattenart|");
    settings::set("Dateiformat", 1);
    const QString orderList = ExportOrderListFile(false);
    ASSERT_FALSE(orderList.isEmpty());
    EXPECT_TRUE(orderList.endsWith("AListe_Kueche.CSV"));
    const QStringList ol = crlfLines(home.readFile("AListe_Kueche.CSV"));
    // There is one line per data row of the order grid, plus the heading set by ListBox2.
    EXPECT_EQ(ol.size(), rows + 1);
    EXPECT_EQ(ol[0], QStringLiteral("Lfd Nr;Stück;Plattenart"));

    settings::set("MatListbox", "JJJJJ");
    settings::set("MatListBox2", "Materialart|Material|Auftragsmenge|Disposition|");
    settings::set("MatDateiformat", 1);
    QString demand = home.file("bedarf");
    ASSERT_TRUE(ExportMaterialDemand(demand, result));
    const QStringList dl = crlfLines(home.readFile("bedarf.CSV"));
    ASSERT_GE(dl.size(), 2);
    double boards = 0;
    // The heading line is skipped. Column 3 of every P or S line is summed, with an unreadable
    // value counting 0. The total must equal the number of boards that the optimisation result
    // gives over all its plans.
    for (const QString& l : dl.mid(1))
        if (l.startsWith("P;") || l.startsWith("S;"))
            boards += ParseFloat(l.split(';').value(2), 0);
    EXPECT_EQ(boards, boardsOf(result));

    // Master data of the three tables.
    settings::set("Listbox2_Platten 1", "Plattenart||");
    settings::set("Listbox2_Stangen 1", "Stangen||");
    settings::set("Listbox2_Kanten 1", "Kante||");
    for (int kind = 1; kind <= 3; ++kind) {
        // Index 0 is empty, so kinds 1, 2 and 3 set the file format of Platten, Stangen and Kanten
        // in turn.
        settings::set(QStringList{"", "Dateiformat_Platten", "Dateiformat_Stangen", "Dateiformat_Kanten"}[kind], 1);
        const QString file = home.file(QString("stamm%1.csv").arg(kind));
        ASSERT_TRUE(ExportMasterData(kind, file));
        EXPECT_GE(crlfLines(home.readFile(QString("stamm%1.csv").arg(kind))).size(), 2) << kind;
    }
    // With format 3 the boards are written as an STD file. The extension is upper-cased, and
    // ALGREF takes the file's base name "lager".
    settings::set("Dateiformat_Platten", 3);
    ASSERT_TRUE(ExportMasterData(1, home.file("lager.std")));
    EXPECT_TRUE(home.readFile("lager.STD").startsWith("[ISTDALG]\r\nALGREF=lager\r\nALGMACH=PS80-4300\r\n"));
}
