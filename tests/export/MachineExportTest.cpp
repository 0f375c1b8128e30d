// The machine export command: file names, the export mark, the note and the
// booking.

#include "tests/export/MachineExportFixture.h"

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
    RunMachineExport(true, 4);
    EXPECT_EQ(MaschinenExportDialog().FileName, JoinPath(home.file("werkstatt"), "Meier.PTX"));
    EXPECT_EQ(MaschinenExportDialog().FilterIndex, 4);
    EXPECT_EQ(MaschinenExportDialog().InitialDir, home.file("export"));
    EXPECT_EQ(MachineExportWorkingFolder(), home.file("werkstatt"));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), MaschinenExportDialog().FileName);
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));   // marked whatever the writer did
    EXPECT_TRUE(bookings.isEmpty());
    settings::set("Exportpfad", QString());
    settings::set("Werkstattpfad", QString());
}

TEST_F(MachineExportTest, EdgeDataKeepsItsExtensionAndWithoutDefinitionOnlyTells)
{
    Order().Header.set("Auftragsdatei", "");
    MaschinenExportDialog().FileName = home.file("export/Kanten.DAT");
    settings::set("Restplatten_verbuchen", 1);
    RunMachineExport(true, 13);
    EXPECT_EQ(MaschinenExportDialog().FileName, home.file("export/Kanten.DAT"));
    EXPECT_EQ(home.dialogs.seam->askedTexts(), QStringList{"Kein Kanten-Export definiert"});
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));
    EXPECT_EQ(bookings, QStringList{"0 0"});
    settings::set("Restplatten_verbuchen", 0);
}

TEST_F(MachineExportTest, CpoutNoteListsTheFilesAndDxfPlansAreWritten)
{
    settings::set("Werkstattpfad", home.file("werkstatt"));
    settings::set("Restplatten_verbuchen", 2);
    RunMachineExport(true, 10);
    const QString folder = JoinPath(home.file("werkstatt"), "Meier");
    EXPECT_EQ(CreatedCpoutFiles(), JoinPath(folder, "CPOUT.001"));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), CreatedCpoutFiles());
    EXPECT_TRUE(QFile::exists(JoinPath(folder, "CPOUT.001")));
    EXPECT_TRUE(home.dialogs.seam->askedTexts().isEmpty()); // automatic: quiet

    RunMachineExport(true, 8);
    EXPECT_TRUE(QFile::exists(home.file("werkstatt/Meier-001.DXF")));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), JoinPath(home.file("werkstatt"), "Meier.DXF"));
    EXPECT_TRUE(bookings.isEmpty()); // "Bestand manuell aktualisieren"
    settings::set("Werkstattpfad", QString());
    settings::set("Restplatten_verbuchen", 0);
}

TEST_F(MachineExportTest, AFailingWriterLeavesTheOrderUnmarkedAndUnbooked)
{
    settings::set("Werkstattpfad", home.file("werkstatt"));
    settings::set("Restplatten_verbuchen", 1);
    Order().Header.setHint("ExportStatus", "vorher.PTX");
    atomicfile::setWriteFault([](const QString& path) { return path.endsWith(".UGS"); });
    OrderErrorFlag = false;
    RunMachineExport(true, 2); // the SYKAPLAN file cannot be written
    atomicfile::setWriteFault({});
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
    order.SG_Quorix.SetRowCount(2);
    order.SG_Quorix.SetCell(ColMenge, 1, "9");
    order.SG_Quorix.SetCell(ColMaterial, 1, "SPAN19");
    order.SG_Quorix.SetCell(ColLaenge, 1, "600");
    order.SG_Quorix.SetCell(ColBreite, 1, "400");
    ASSERT_TRUE(home.writeFile("werkstatt/Meier.001", "alt"));
    OrderErrorFlag = false;
    BatchErrors.clear();
    RunMachineExport(true, 5);
    EXPECT_TRUE(OrderErrorFlag);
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
    home.dialogs.seam->queue(platform::DialogAnswer{platform::Button::Ok, home.file("cnc/Plan.DXF"), 8, {}});
    RunMachineExport(false, 0);
    EXPECT_TRUE(QFile::exists(home.file("cnc/Plan-001.DXF")));
    EXPECT_EQ(MaschinenExportDialog().FilterIndex, 9);
    EXPECT_EQ(MaschinenExportDialog().FileName, home.file("cnc/Plan.DXF"));
    EXPECT_EQ(MachineExportWorkingFolder(), home.file("cnc"));
    EXPECT_EQ(Order().Header.hint("ExportStatus"), home.file("cnc/Plan.DXF"));
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));
    EXPECT_EQ(bookings, QStringList{"0 0"});
    settings::set("Exportpfad", QString());
    settings::set("Restplatten_verbuchen", 0);
}
