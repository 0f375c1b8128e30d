// The machine export command: file names, the export mark, the note and the
// booking.

#include "tests/export/MachineExportFixture.h"

#include "platform/Codepage.h"

// The table has 13 entries, numbered from 1 as the extension cases use them, and the filter pairs
// each entry's name with its pattern. Entry 11's pattern is a fixed file name and still yields
// .XLS. Entries 0 and 14 fall outside the table and give an empty text.
TEST(MachineExportTable, EntriesFilterAndExtensions)
{
    EXPECT_EQ(MachineExportEntries().size(), 13);
    EXPECT_EQ(MachineExportFilter(),
              QString::fromUtf8("Schelling-Säge|*.SCH|SYKAPLAN|*.UGS|GIBEN|*.AC|HOLZMA|*.PTX|scm group|*.SCM|Laserschnitt|*.LCF|"
                                "Altendorf|*.SAW|DXF Säge|*.DXF|DXF CNC|*.DXF|CPOUT|*.001|Boma|_Opcut_Boma.XLS|"
                                "AutoPanelSizer|*.XLS|Kantendaten|*.*"));
    const QList<QPair<int, QString>> cases{{1, ".SCH"}, {4, ".PTX"}, {10, ".001"}, {11, ".XLS"}, {13, ".*"}, {14, ""}, {0, ""}};
    for (const auto& [entry, ext] : cases)
        EXPECT_EQ(MachineExportExtension(entry), ext) << entry;
}

TEST_F(MachineExportTest, AutomaticPtxLandsInTheWorkshopFolderWithTheOrderName)
{
    settings::set("Exportpfad", home.file("export"));
    settings::set("Werkstattpfad", home.file("werkstatt"));
    settings::set("Restplatten_verbuchen", 0);
    MaschinenExportDialog().FileName = "C:\\alt\\Vorher.SCH";
    // An automatic run asks nothing. Entry 4 replaces the earlier name and folder with the order
    // file's base name plus .PTX in the workshop folder, and the dialog's initial folder becomes
    // the export path. With Restplatten_verbuchen at 0, no booking is started.
    RunMachineExport(true, 4);
    EXPECT_EQ(MaschinenExportDialog().FileName, JoinPath(home.file("werkstatt"), "Meier.PTX"));
    EXPECT_EQ(MaschinenExportDialog().FilterIndex, 4);
    EXPECT_EQ(MaschinenExportDialog().InitialDir, home.file("export"));
    EXPECT_EQ(MachineExportWorkingFolder(), home.file("werkstatt"));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), MaschinenExportDialog().FileName);
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));   // marked whatever the writer did
    EXPECT_TRUE(bookings.isEmpty());
    // Settings outlive the fixture, so each test clears the paths it set.
    settings::set("Exportpfad", QString());
    settings::set("Werkstattpfad", QString());
}

TEST_F(MachineExportTest, EdgeDataKeepsItsExtensionAndWithoutDefinitionOnlyTells)
{
    // With no Auftragsdatei and no KantenExport definition, entry 13 only reports, into
    // BatchErrors since no dialog answers. The chosen name keeps its .DAT extension.
    Order().Header.set("Auftragsdatei", "");
    MaschinenExportDialog().FileName = home.file("export/Kanten.DAT");
    settings::set("Restplatten_verbuchen", 1);
    BatchErrors.clear();
    EXPECT_FALSE(RunMachineExport(true, 13));
    EXPECT_EQ(MaschinenExportDialog().FileName, home.file("export/Kanten.DAT"));
    // Each error line in BatchErrors ends with a space and CR LF.
    EXPECT_EQ(BatchErrors, "Kein Kanten-Export definiert \r\n");
    // Nothing written: neither marked nor booked.
    EXPECT_FALSE(Order().Header.checked("ExportStatus"));
    EXPECT_TRUE(bookings.isEmpty());
    settings::set("Restplatten_verbuchen", 0);
}

// Edge data of an order whose parts have no edges: refused with the
// reason, no file, the order neither marked nor noted nor booked. With an
// edged part the same export writes, marks and books.
TEST_F(MachineExportTest, EdgeDataOfAnOrderWithoutEdgedPartsIsRefused)
{
    // The definition is written in the ANSI code page. Its ExportPfad is relative and resolves
    // against the home folder, which SetUp made current, so the output lands in home/kanten.
    ASSERT_TRUE(home.writeFile("kanten.def", codepage::toAnsi(QString::fromUtf8("[SETUP]\r\nEinheit=1mm\r\nExtension=.KAN\r\nExportPfad=kanten\r\n"
                                             "[Kopfzeile]\r\nDateiname:8\r\n[Kante1]\r\nLFD:6\r\n[Kante2]\r\n"
                                             "KantenBezeichnung:3\r\n[Kante3]\r\nStück:2\r\n"))));
    MainSettings().KantenExport = "kanten.def";
    settings::set("Restplatten_verbuchen", 1);
    orderRow("2", "1000", "500");
    Order().Header.setHint("ExportStatus", "vorher.PTX");
    BatchErrors.clear();
    // Quantity 2 with no edge on the row is refused before any folder is made, so the check below
    // finds no kanten folder at all.
    EXPECT_FALSE(RunMachineExport(true, 13));
    EXPECT_TRUE(BatchErrors.contains(QString::fromUtf8("kein Teil mit Kanten"))) << BatchErrors.toStdString();
    EXPECT_FALSE(Order().Header.checked("ExportStatus"));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), "vorher.PTX");
    EXPECT_TRUE(bookings.isEmpty());
    EXPECT_FALSE(QFile::exists(home.file("kanten")));

    // One front edge gives the row edged parts. The expected file holds the padded order name, one
    // line per piece of the quantity 2 and a closing empty line, and the export books once, not
    // quiet.
    Order().SG_Quorix.SetCell(ColKanteVorne, 1, "ABS");
    BatchErrors.clear();
    EXPECT_TRUE(RunMachineExport(true, 13)) << BatchErrors.toStdString();
    EXPECT_EQ(home.readFile("kanten/Meier.KAN"), QByteArray("Meier   \r\n001001ABS         02\r\n001002ABS         02\r\n\r\n"));
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));
    EXPECT_EQ(bookings, QStringList{"0 0"});
    MainSettings().KantenExport.clear();
    settings::set("Restplatten_verbuchen", 0);
}

TEST_F(MachineExportTest, AnExportThatWroteNothingIsNeitherMarkedNorNotedNorBooked)
{
    // Each writer refuses through the one channel the command sees (here,
    // with no one to tell, the order's errors): the order keeps its mark and
    // note, and no stock is booked.
    settings::set("Werkstattpfad", home.file("werkstatt"));
    settings::set("Restplatten_verbuchen", 1);
    // A result whose only plan is a bar plan, which the DXF writers reject for lack of a board
    // plan.
    const QStringList bars{"P|LEISTE|0|6000|0,1|4|0|F|1|F|5S", "T||1|P|0||A|0|0|3|1|1500|0|F|0|F||"};
    struct Case {
        const char* what;
        int entry;
        QStringList result;
        const char* reason;
    };
    // Entries 6, 8, 9 and 12 refuse an empty result, while entry 11 refuses even with a result.
    // Each case resets the mark, the note and the bookings, so a failure belongs to its own case.
    const QList<Case> cases{
        {"laser, not optimised", 6, {}, "Der Auftrag wurde noch nicht optimiert!"},
        {"DXF saw, not optimised", 8, {}, "Der Auftrag wurde noch nicht optimiert!"},
        {"DXF CNC, not optimised", 9, {}, "Der Auftrag wurde noch nicht optimiert!"},
        {"DXF, bar plans only", 8, bars, "keinen Plattenplan: keine DXF-Datei geschrieben"},
        {"AutoPanelSizer, not optimised", 12, {}, "Der Schnittplan wurde noch nicht optimiert!"},
        {"Boma, no writer", 11, Order().OptimisationResult, "Boma"},
    };
    for (const Case& c : cases) {
        Order().OptimisationResult = c.result;
        Order().Header.set("ExportStatus", false);
        Order().Header.setHint("ExportStatus", "vorher.PTX");
        BatchErrors.clear();
        bookings.clear();
        EXPECT_FALSE(RunMachineExport(true, c.entry)) << c.what;
        EXPECT_TRUE(BatchErrors.contains(QLatin1String(c.reason))) << c.what << ": " << BatchErrors.toStdString();
        EXPECT_FALSE(Order().Header.checked("ExportStatus")) << c.what;
        EXPECT_EQ(Order().Header.hint("ExportStatus"), "vorher.PTX") << c.what;
        EXPECT_TRUE(bookings.isEmpty()) << c.what;
        // The workshop folder stays empty, because a refusal writes no file at all.
        EXPECT_TRUE(QDir(home.file("werkstatt")).entryList(QDir::Files).isEmpty()) << c.what;
    }

    // Written, the note names the files the writer wrote: the job beside
    // the chosen name, a laser file per board.
    Order().OptimisationResult = {"P|SPAN19|19|2800|2070|4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|1|1000|500|F|0|T||"};
    orderRow("1", "1000", "500");
    // With a row and a result, entry 12's note is the job file beside the chosen name rather than
    // the name itself. Entry 6's note is the laser file of board 1.
    EXPECT_TRUE(RunMachineExport(true, 12));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), home.file("werkstatt/Meier_run.XML"));
    EXPECT_TRUE(RunMachineExport(true, 6));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), home.file("werkstatt/1.LCF"));
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));
    // There is one booking after two exports: the handler set Verbucht on the first, and the
    // second export does not book again.
    EXPECT_EQ(bookings, QStringList{"0 0"});
    settings::set("Werkstattpfad", QString());
    settings::set("Restplatten_verbuchen", 0);
}

TEST_F(MachineExportTest, CpoutNoteListsTheFilesAndDxfPlansAreWritten)
{
    settings::set("Werkstattpfad", home.file("werkstatt"));
    // Restplatten_verbuchen 2 leaves the stock to be updated by hand, so no booking is expected
    // here even after two writes.
    settings::set("Restplatten_verbuchen", 2);
    // Entry 10 writes into a subfolder named after the order. CreatedCpoutFiles lists what it
    // wrote and becomes the note.
    RunMachineExport(true, 10);
    const QString folder = JoinPath(home.file("werkstatt"), "Meier");
    EXPECT_EQ(CreatedCpoutFiles(), JoinPath(folder, "CPOUT.001"));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), CreatedCpoutFiles());
    EXPECT_TRUE(QFile::exists(JoinPath(folder, "CPOUT.001")));
    EXPECT_TRUE(home.dialogs.seam->askedTexts().isEmpty()); // automatic: quiet

    // Entry 8 numbers its DXF files per plan after the base name, and the one plan gives -001.
    RunMachineExport(true, 8);
    EXPECT_TRUE(QFile::exists(home.file("werkstatt/Meier-001.DXF")));
    // The note names the plan files written, not the name they are made from.
    EXPECT_EQ(Order().Header.hint("ExportStatus"), JoinPath(home.file("werkstatt"), "Meier-001.DXF"));
    EXPECT_TRUE(bookings.isEmpty()); // "Bestand manuell aktualisieren"
    settings::set("Werkstattpfad", QString());
    settings::set("Restplatten_verbuchen", 0);
}

TEST_F(MachineExportTest, AFailingWriterLeavesTheOrderUnmarkedAndUnbooked)
{
    settings::set("Werkstattpfad", home.file("werkstatt"));
    settings::set("Restplatten_verbuchen", 1);
    Order().Header.setHint("ExportStatus", "vorher.PTX");
    // The hook makes every write to a path ending in .UGS fail. It is cleared right after the run,
    // so the second run and later tests write normally.
    atomicfile::setWriteFault([](const QString& path) { return path.endsWith(".UGS"); });
    OrderErrorFlag = false;
    RunMachineExport(true, 2); // the SYKAPLAN file cannot be written
    atomicfile::setWriteFault({});
    // The failure is flagged on the order and the earlier note stays, so the order is neither
    // marked nor booked.
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_FALSE(QFile::exists(home.file("werkstatt/Meier.UGS")));
    EXPECT_FALSE(Order().Header.checked("ExportStatus"));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), "vorher.PTX");
    EXPECT_TRUE(bookings.isEmpty());

    // The same export written: marked, noted and booked.
    RunMachineExport(true, 2);
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), JoinPath(home.file("werkstatt"), "Meier.UGS"));
    EXPECT_EQ(bookings, QStringList{"0 0"});
    settings::set("Werkstattpfad", QString());
    settings::set("Restplatten_verbuchen", 0);
}

// With the stock booked after every export, an export that needs no result
// (the Schelling file, the edge data) of an order whose stock cannot be
// booked (not optimised, not saved) is written and marked, the booking is
// not started, and one message says what was written and why the stock was
// not booked.
TEST_F(MachineExportTest, AnExportWhoseBookingCannotHappenSaysOnceWhatWasDone)
{
    // Booking follows every export here, but it needs an optimised and saved order. Entry 1 needs
    // neither, so each case still writes the file and skips the booking.
    settings::set("Werkstattpfad", home.file("werkstatt"));
    settings::set("Restplatten_verbuchen", 1);
    orderRow("2", "1000", "500");
    struct Case {
        const char* what;
        bool optimised, saved;
        const char* reason;
    };
    const Case cases[] = {
        {"not optimised", false, true, "Der Auftrag wurde noch nicht optimiert!"},
        {"not saved", true, false, "Der Auftrag muss vorher gespeichert werden!"},
    };
    const QStringList result = Order().OptimisationResult;
    for (const Case& c : cases) {
        // A manual run queues the save dialog's answer with the same path, so the written file and
        // the message match the automatic run.
        for (const bool automatic : {true, false}) {
            Order().OptimisationResult = c.optimised ? result : QStringList();
            Order().CurrentOrderFile = c.saved ? home.file("Meier.WOP") : QString();
            Order().Header.set("ExportStatus", false);
            home.dialogs.seam->clearAsked();
            if (!automatic)
                home.dialogs.seam->queue(platform::DialogAnswer{platform::Button::Ok, home.file("werkstatt/Meier.SCH"), 0, {}});
            bookings.clear();
            // Automatic or not, the export succeeds, the file exists and the order is marked.
            EXPECT_TRUE(RunMachineExport(automatic, 1)) << c.what;
            EXPECT_TRUE(QFile::exists(home.file("werkstatt/Meier.SCH"))) << c.what;
            EXPECT_TRUE(Order().Header.checked("ExportStatus")) << c.what;
            EXPECT_TRUE(bookings.isEmpty()) << c.what;
            QStringList told = home.dialogs.seam->askedTexts();
            // The file dialog is asked with an empty text and is dropped. What remains must be the
            // single message, naming the entry and the native path first and the reason for not
            // booking last.
            told.removeIf([](const QString& t) { return t.isEmpty(); }); // the file dialog
            ASSERT_EQ(told.size(), 1) << c.what << ": " << told.join("\n---\n").toStdString();
            EXPECT_TRUE(told[0].startsWith(QString::fromUtf8("Schelling-Säge geschrieben:\r\n")
                                           + QDir::toNativeSeparators(home.file("werkstatt/Meier.SCH"))))
                << told[0].toStdString();
            EXPECT_TRUE(told[0].endsWith(QStringLiteral("Der Lagerbestand wurde nicht verbucht: ") + c.reason))
                << told[0].toStdString();
        }
    }
    Order().SG_Quorix.ClearData();
    settings::set("Werkstattpfad", QString());
    settings::set("Restplatten_verbuchen", 0);
}

TEST_F(MachineExportTest, AFileThatCannotBeWrittenIsNamedWithItsFolder)
{
    settings::set("Werkstattpfad", home.file("werkstatt"));
    orderRow("2", "1000", "500");
    struct Case {
        const char* what;
        const char* file;
        std::function<void()> run;
    };
    // Two machine entries and the order cost CSV share one error text, and it must carry the full
    // path in the workshop folder, not the bare name.
    const Case cases[] = {
        {"Schelling", "Meier.SCH", [] { RunMachineExport(true, 1); }},
        {"SYKAPLAN", "Meier.UGS", [] { RunMachineExport(true, 2); }},
        {"Auftrag Excel", "Meier.CSV", [this] { ExportOrderCostCsv("Meier.CSV", home.file("werkstatt")); }},
    };
    for (const Case& c : cases) {
        const QString file = QString::fromLatin1(c.file);
        // The fault matches only this case's file.
        atomicfile::setWriteFault([file](const QString& path) { return path.endsWith(file); });
        BatchErrors.clear();
        c.run();
        atomicfile::setWriteFault({});
        EXPECT_TRUE(BatchErrors.contains("Fehler beim Speichern der Datei " + JoinPath(home.file("werkstatt"), file)))
            << c.what << ": " << BatchErrors.toStdString();
    }
    Order().SG_Quorix.ClearData();
    settings::set("Werkstattpfad", QString());
}

TEST_F(MachineExportTest, ScmPartsNoProgramCanCutFailTheExport)
{
    // Four parts turning round a square: every straight cut across it runs
    // through one of them.
    settings::set("Werkstattpfad", home.file("werkstatt"));
    Order().OptimisationResult = {"P|SPAN19|19|2800|2070|4|0|F|1|F|5S",
                                  "T||1|P|0||A|0|0|1|1|1400|600|F|0|F||",
                                  "T||1|P|0||A|1404|0|1|1|596|1400|F|0|F||",
                                  "T||1|P|0||A|600|1404|1|1|1400|596|F|0|F||",
                                  "T||1|P|0||A|0|604|1|1|596|1396|F|0|F||"};
    OrderModel& order = Order();
    orderRow("9", "600", "400");
    // An old Meier.001 from an earlier run must survive, because entry 5's set of files is
    // replaced as a whole or not at all.
    ASSERT_TRUE(home.writeFile("werkstatt/Meier.001", "alt"));
    OrderErrorFlag = false;
    BatchErrors.clear();
    RunMachineExport(true, 5);
    EXPECT_TRUE(OrderErrorFlag);
    // The error names the plan and line where no cut was found. Neither the .SCM file nor a new
    // numbered file appears.
    EXPECT_TRUE(BatchErrors.contains("Plan 1, Zeile 1")) << BatchErrors.toStdString();
    EXPECT_FALSE(Order().Header.checked("ExportStatus"));
    EXPECT_EQ(home.readFile("werkstatt/Meier.001"), "alt"); // the old set stays whole
    EXPECT_FALSE(QFile::exists(home.file("werkstatt/Meier.SCM")));
    order.SG_Quorix.ClearData();
    settings::set("Werkstattpfad", QString());
}

TEST_F(MachineExportTest, TheDialogOpensInTheExportFolderWithTheOrderName)
{
    settings::set("Exportpfad", home.file("export"));
    settings::set("Restplatten_verbuchen", 1);
    MaschinenExportDialog().FileName = "C:\\alt\\Vorher.SCH";
    MaschinenExportDialog().FilterIndex = 8;
    // Cancel is queued first, so the dialog is asked once with the entry filter, the export folder
    // and the order's base name without extension. The stored FilterIndex 8 appears as
    // initialIndex 7, so the dialog counts from 0 and the stored state from 1.
    home.dialogs.seam->queue(platform::DialogAnswer{platform::Button::Cancel, {}, -1, {}});
    RunMachineExport(false, 0);
    ASSERT_EQ(home.dialogs.seam->asked().size(), 1);
    const platform::DialogRequest& r = home.dialogs.seam->asked().first();
    EXPECT_EQ(r.kind, platform::DialogRequest::Kind::SaveFile);
    EXPECT_EQ(r.caption, "Maschinendaten exportieren");
    EXPECT_EQ(r.filter, MachineExportFilter());
    EXPECT_EQ(r.folder, home.file("export"));
    EXPECT_EQ(r.fileName, "Meier");
    EXPECT_EQ(r.initialIndex, 7);
    // Cancelled: no mark, no booking.
    EXPECT_FALSE(Order().Header.checked("ExportStatus"));
    EXPECT_TRUE(bookings.isEmpty());

    // Chosen: the plans of "DXF CNC" in the chosen folder, the entry kept.
    QDir(home.path()).mkdir("cnc");
    // Answer index 8 is stored as FilterIndex 9, that is entry 9. Its plans go to the chosen
    // folder under the chosen base name with a plan number, and the working folder follows the
    // chosen file.
    home.dialogs.seam->queue(platform::DialogAnswer{platform::Button::Ok, home.file("cnc/Plan.DXF"), 8, {}});
    RunMachineExport(false, 0);
    EXPECT_TRUE(QFile::exists(home.file("cnc/Plan-001.DXF")));
    EXPECT_EQ(MaschinenExportDialog().FilterIndex, 9);
    EXPECT_EQ(MaschinenExportDialog().FileName, home.file("cnc/Plan.DXF"));
    EXPECT_EQ(MachineExportWorkingFolder(), home.file("cnc"));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), home.file("cnc/Plan-001.DXF"));
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));
    EXPECT_EQ(bookings, QStringList{"0 0"});
    settings::set("Exportpfad", QString());
    settings::set("Restplatten_verbuchen", 0);
}

TEST_F(MachineExportTest, ARefusedOrFailedSawExportNamesTheOlderFilesThatStay)
{
    // Every saw format, refused (not optimised, a plan no straight cuts
    // free) or failing (a file that cannot be written): the files an
    // earlier run left for the saw stay as they were, and the notice (here:
    // the order's errors or the message) names each with its date, and no
    // file of another order.
    const QStringList pinwheel{"P|SPAN19|19|2800|2070|4|0|F|1|F|5S", "T||1|P|0||A|0|0|1|1|1400|600|F|0|F||",
                               "T||1|P|0||A|1404|0|1|1|596|1400|F|0|F||", "T||1|P|0||A|600|1404|1|1|1400|596|F|0|F||",
                               "T||1|P|0||A|0|604|1|1|596|1396|F|0|F||"};
    // good is the fixture's result, kept before the cases replace it.
    const QStringList good = Order().OptimisationResult;
    struct Case {
        const char* what;
        int entry;
        QStringList result;
        const char* failingFile; // a write that fails: the end of its path
        QStringList older;       // in the workshop folder
    };
    const QList<Case> cases{
        {"GIBEN, not optimised", 3, {}, "", {"Meier.AC", "Meier_1.AC"}},
        {"GIBEN, a plan not freed", 3, pinwheel, "", {"Meier.AC", "Meier_2.AC"}},
        {"GIBEN, not written", 3, good, "Meier.AC", {"Meier.AC", "Meier_1.AC"}},
        {"PTX, not optimised", 4, {}, "", {"Meier.PTX"}},
        {"PTX, a plan not freed", 4, pinwheel, "", {"Meier.PTX"}},
        {"scm, a plan not freed", 5, pinwheel, "", {"Meier.SCM", "Meier.001", "Meier.002"}},
        {"scm, not written", 5, good, "Meier.001", {"Meier.SCM", "Meier.001"}},
        {"Altendorf, a plan not freed", 7, pinwheel, "", {"Meier.0001.SAW", "Meier.0003.SAW"}},
        {"CPOUT, not optimised", 10, {}, "", {"Meier/CPOUT.001", "Meier/CPOUT.002"}},
        {"CPOUT, not written", 10, good, "CPOUT.001", {"Meier/CPOUT.001"}},
        {"Schelling, not written", 1, good, "Meier.SCH", {"Meier.SCH"}},
    };
    settings::set("Werkstattpfad", home.file("werkstatt"));
    OrderModel& order = Order();
    orderRow("1", "1000", "500");
    const QDateTime stamp(QDate(2024, 3, 12), QTime(14, 5));
    for (const Case& c : cases) {
        // Each case starts from a fresh workshop folder with the order's subfolder, where entry 10
        // keeps its files, so one case's older files cannot leak into the next.
        QDir(home.file("werkstatt")).removeRecursively();
        QDir(home.path()).mkpath("werkstatt/Meier");
        // Files of another order, and the order's file with an unrelated extension, are decoys
        // that the notice must not name.
        for (const QString& name : c.older + QStringList{"Other.AC", "Other.001", "Meier.txt"}) {
            ASSERT_TRUE(home.writeFile("werkstatt/" + name, "alt"));
            QFile f(home.file("werkstatt/" + name));
            // setFileTime needs an open file. Every old file gets the same stamp, which the notice
            // must print after each name.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        order.OptimisationResult = c.result;
        const QString failing = QLatin1String(c.failingFile);
        // Only the failing-write cases install a fault; the refusal cases fail on their own
        // result.
        if (!failing.isEmpty())
            atomicfile::setWriteFault([failing](const QString& path) { return path.endsWith(failing); });
        home.dialogs.seam->clearAsked();
        BatchErrors.clear();
        EXPECT_FALSE(RunMachineExport(true, c.entry)) << c.what;
        atomicfile::setWriteFault({});
        // The notice may come as a message or as error lines, so both are searched together.
        const QString told = home.dialogs.seam->askedTexts().join("\n") + BatchErrors;
        for (const QString& name : c.older) {
            EXPECT_EQ(home.readFile("werkstatt/" + name), "alt") << c.what << ": " << name.toStdString();
            EXPECT_TRUE(told.contains(home.file("werkstatt/" + name) + " vom 12.03.2024 14:05"))
                << c.what << ": " << name.toStdString() << " not named in\n" << told.toStdString();
        }
        EXPECT_FALSE(told.contains("Other")) << c.what;
        EXPECT_FALSE(told.contains("Meier.txt")) << c.what;
    }
    order.SG_Quorix.ClearData();
    settings::set("Werkstattpfad", QString());
}
