// The print selection: its copy into the print dialog, its registry values,
// cancel and booking, and merging the documents of one print into one PDF.

#include "tests/reports/PrintSelectionFixture.h"
#include "reports/FormControls.h"
#include "foundation/CommandLine.h"
#include "platform/IniFile.h"
#include "tests/support/UmlautDots.h"

#include <QLabel>

namespace {

// Results 2 and 3 are both expected to end the selection without any effect, while 7 and 9 in the
// later tests print.
TEST_F(PrintSelectionTest, CancellingSavesNothingAndCopiesNothing)
{
    // Both results go through the same checks, so a change that treats only one of them as a
    // cancel fails here.
    for (int result : {2, 3}) {
        // The ticks made here would be copied into the print dialog and saved if the result were
        // taken as a print, so their absence below means the selection was dropped.
        answer(result, [](TFormularauswahl& f) {
            f.CheckBox4->setChecked(true);
            f.Ausgabe->setCurrentIndex(1);
        });
        ShowPrintSelection();
        // An invalid value means "AusgabeID" was never written, which is stronger than an empty or
        // unchanged value.
        EXPECT_FALSE(registry("AusgabeID").isValid());
        EXPECT_FALSE(FO_Drucken().CheckBox4->isChecked());
        // `calls` gets one entry per document asked for, so empty means nothing was printed.
        EXPECT_TRUE(calls.isEmpty());
    }
}

TEST_F(PrintSelectionTest, ShowingPrintsTheTickedDocumentsWithDollarAndKeepsTheChoice)
{
    // Storing mode 1 first lets the test check that the selection opens with the stored output
    // mode already chosen.
    platform::registryWrite(platform::RegistryRoot::CurrentUser, "RV-QUORIX", "AusgabeID", "1");
    int shownMode = -1;
    // The lambda reads the mode before it changes anything, so `shownMode` holds what the dialog
    // opened with.
    answer(7, [&](TFormularauswahl& f) {
        shownMode = f.Ausgabe->currentIndex();
        f.CheckBox1->setChecked(true);
        f.CheckBox4->setChecked(true);
        // Button 1 of the orientation group is the one that comes out as "Q" in the registry and
        // the output settings below.
        f.Ausrichtung->button(1)->setChecked(true);
        f.PlanFortlaufend->setChecked(true);
        f.RasterStueckliste1CheckBox->setChecked(true);   // without "Zusatz": not printed
    });
    ShowPrintSelection();
    EXPECT_EQ(shownMode, 1);   // AusgabeID 1 preselects "Dokument speichern"
    // Each entry is the document number, "$" and the argument, empty here: CheckBox1 gives
    // document 0 and CheckBox4 document 3, while the raster tick made without "Zusatz" adds no
    // entry.
    EXPECT_EQ(calls, QStringList({"0 $ ", "3 $ "}));
    EXPECT_EQ(registry("Ausrichtung").toString(), "Q");
    EXPECT_EQ(registry("AusgabeID").toString(), "1");
    EXPECT_EQ(PrintOutputSettings().Orientation, "Q");
    // The continuous-plans tick arrives in the print dialog as the flag `PlansContinuous`.
    EXPECT_TRUE(FO_Drucken().PlansContinuous);
    EXPECT_FALSE(FO_Drucken().RasterStueckliste1CheckBox->isChecked());
    // Result 7 prints without booking; only result 9 books, as the next test shows.
    EXPECT_EQ(booked, 0);

    // With "Zusatz" the extra documents are copied.
    answer(7, [](TFormularauswahl& f) {
        // With "Zusatz" ticked, the RasterStueckliste2 tick reaches the print dialog and document
        // 12 is printed.
        f.Zusatz->setChecked(true);
        f.RasterStueckliste2CheckBox->setChecked(true);
    });
    // Cleared so that the check below sees only the calls of this second show.
    calls.clear();
    ShowPrintSelection();
    EXPECT_TRUE(FO_Drucken().RasterStueckliste2CheckBox->isChecked());
    EXPECT_TRUE(calls.contains("12 $ "));
}

// Both shows print, giving two calls, but `booked` stays 1 because the order is already booked
// when the second show runs.
TEST_F(PrintSelectionTest, ShowAndBookBooksOnlyAnUnbookedOrder)
{
    answer(9, [](TFormularauswahl& f) { f.CheckBox1->setChecked(true); });
    ShowPrintSelection();
    // The answer given once holds for this second show too, as the two calls counted below bear
    // out.
    ShowPrintSelection();
    EXPECT_EQ(booked, 1);
    EXPECT_EQ(calls.size(), 2);
}

TEST_F(PrintSelectionTest, MasterDataPagePrintsTheChosenList)
{
    answer(7, [](TFormularauswahl& f) {
        // On the master-data page the chosen list, button 3, is printed as document 203 with
        // "Stangen" as its argument, and the tick of CheckBox1 adds no document 0.
        f.FormularPageControl->setCurrentWidget(f.StammdatenSeite);
        f.Stammlisten->button(3)->setChecked(true);
        f.CheckBox1->setChecked(true);
    });
    ShowPrintSelection();
    EXPECT_EQ(calls, QStringList({"203 $ Stangen"}));
}

// The sort list of the page "Stammdaten" of both print dialogs has its
// caption and shows the choice in force, read from the settings files as
// the program reads them at its start: "Standard" where they store none of
// its items (no key, an empty one, an item of the other dialog's list).
TEST_F(PrintSelectionTest, MasterDataSortListsShowTheirCaptionAndTheChoiceInForce)
{
    // The program's paths are kept and redirected into the test home, so the cases never touch the
    // real ini files; they are put back after the loop.
    const QString mainIni = Program().MainIniPath, userIni = Program().UserIniPath;
    Program().MainIniPath = home.file("QUORIX.INI");
    Program().UserIniPath = home.file("USER.INI");
    const struct {
        const char* stored; // nullptr: no key
        const char* print;
        const char* selection;
    } cases[] = {
        {"", "Standard", "Standard"},
        {"Rest-ID", "Rest-ID", "Standard"},
        {"Restmaterial", "Standard", "Restmaterial"},
        {"Lieferant", "Lieferant", "Lieferant"},
        {nullptr, "Standard", "Standard"}, // after "Lieferant": nothing of it is left
    };
    // Both files are removed before each case, so a key written by the previous case cannot
    // survive into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(no key)");
        QFile::remove(Program().MainIniPath);
        QFile::remove(Program().UserIniPath);
        {
            platform::IniFile main(Program().MainIniPath);
            platform::IniFile user(Program().UserIniPath);
            // Every case writes the same version entries, so the sort key is the only thing that
            // differs between cases.
            main.WriteString("Version", "Quorix_Version", "STD");
            user.WriteString("Version", "Aktuelle Datei", "Meier.WOP");
            if (c.stored) {
                // The same value goes to both files, yet "Rest-ID" shows only in FO_Drucken and
                // "Restmaterial" only in the selection, so each dialog falls back to "Standard"
                // for an item that is not in its own list.
                main.WriteString("Drucker", "StammdatenSortierung", QString::fromUtf8(c.stored));
                user.WriteString("Formulare", "StammdatenSortierung", QString::fromUtf8(c.stored));
            }
        }
        // An empty command line makes ReadSettings read the files as it does at program start.
        ReadSettings(CommandLine());
        EXPECT_EQ(FO_Drucken().StammdatenSortierung->currentText().toStdString(), c.print);
        EXPECT_EQ(Formularauswahl().StammdatenSortierung->currentText().toStdString(), c.selection);
    }
    Program().MainIniPath = mainIni;
    Program().UserIniPath = userIni;

    // Each list stands on its page with its caption beside it.
    for (QComboBox* combo : {FO_Drucken().StammdatenSortierung, Formularauswahl().StammdatenSortierung}) {
        QLabel* caption = nullptr;
        // The caption is found through its buddy link, so a label that only reads "Sortierung"
        // elsewhere on the page would not pass.
        for (QLabel* label : combo->parentWidget()->findChildren<QLabel*>())
            if (label->buddy() == combo)
                caption = label;
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), "Sortierung");
        EXPECT_EQ(caption->parentWidget()->objectName(), "Stammdaten");
    }

    // The choice shown is the one printed: a master list from the selection
    // without a stored choice is sorted as "Standard".
    MainSettings().PDF = true; // as the fixture has it (the files read said nothing)
    // The value -2 is left only if the builder for document 203 is never called.
    int sortIndex = -2;
    // The builder replaces document 203 for this test and records only the sort index the print
    // passes to it.
    RegisterDocumentBuilder(203, [&](const TPrintCall& call) { sortIndex = call.SortIndex; });
    answer(7, [](TFormularauswahl& f) {
        f.FormularPageControl->setCurrentWidget(f.StammdatenSeite);
        f.Stammlisten->button(3)->setChecked(true);
    });
    ShowPrintSelection();
    // Index 0 is "Standard", the choice that the last case left shown in the print dialog.
    EXPECT_EQ(sortIndex, 0);
    EXPECT_EQ(FO_Drucken().StammdatenSortierung->currentText(), "Standard");
}

// The material check lists of both print dialogs draw the dots of umlauts
// whole: "HDF 8 RÜCKWAND WEISS", not "RUCKWAND".
TEST_F(PrintSelectionTest, MaterialListsDrawTheDotsOfUmlautsWhole)
{
    // Row 1 holds the "Ü" whose dots are inspected; the rows above and below it keep it from
    // standing at an edge of the list.
    const QStringList materials = {"ARBEITSPLATTE 38 BUCHE", "HDF 8 RÜCKWAND WEISS", "MDF 19"};
    for (QDialog* dialog : {static_cast<QDialog*>(&FO_Drucken()), static_cast<QDialog*>(&Formularauswahl())}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        auto* list = dialog->findChild<QListWidget*>("Druck_platten");
        ASSERT_NE(list, nullptr);
        // All three rows are ticked, so row 1 is drawn with its check mark while its dots are
        // inspected.
        formcontrols::setTickedItems(list, materials);
        dialog->resize(700, 500);
        const testsupport::DotsDrawn dots = testsupport::UmlautDotsDrawn(*list, 1);
        dialog->hide();
        // At least one dot must be drawn whole, and each whole dot must also be counted in row 1.
        EXPECT_GT(dots.whole, 0);
        EXPECT_EQ(dots.inRow, dots.whole);
        // Ticking the items must leave the umlaut text unchanged and keep the tick on row 1.
        EXPECT_EQ(list->item(1)->text(), "HDF 8 RÜCKWAND WEISS");
        EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    }
}

TEST_F(PrintSelectionTest, AFailedMergeKeepsThePartsAndTheOldFileAndSaysWhy)
{
    // The merge works in the current folder, so the part files and the target resolve inside
    // `pdfFolder`.
    QDir::setCurrent(pdfFolder);
    PrintOutputSettings().Merge = true;
    TPrintCall call;
    call.Letter = "$";
    // The written document becomes part A.PDF, as the check further down expects.
    ASSERT_TRUE(writeDocument(call, "Auftragsliste"));
    // B.PDF holds bytes that are not a PDF, which makes the merge fail.
    home.writeFile("pdf/B.PDF", "kein PDF");
    AddMergeFile(QDir(pdfFolder).absoluteFilePath("B.PDF"));
    // An older target with the same name must keep its "alt" bytes when the merge fails.
    home.writeFile("pdf/Meier_Morvi.PDF", "alt");
    EXPECT_FALSE(CombinePdfFiles(PrintOutputSettings().MergeFileList, PrintOutputSettings().MergeFileCount));
    EXPECT_EQ(home.readFile("pdf/Meier_Morvi.PDF"), QByteArray("alt"));
    EXPECT_TRUE(QFile::exists(home.file("pdf/A.PDF")));
    EXPECT_TRUE(QFile::exists(home.file("pdf/B.PDF")));
    ASSERT_EQ(asked().size(), 1);
    // The message is the fixed line, then the absolute target path, each followed by CRLF; the
    // whole message is printed if the check fails.
    EXPECT_TRUE(asked().first().startsWith("PDF-Datei konnte nicht erzeugt werden.\r\n" +
                                           QDir(pdfFolder).absoluteFilePath("Meier_Morvi.PDF") + "\r\n"))
        << qPrintable(asked().first());
    EXPECT_TRUE(asked().first().contains("B.PDF"));
    // After a failure no file is opened for the user.
    EXPECT_TRUE(opened(0).isEmpty());
}

TEST_F(PrintSelectionTest, OneDocumentIsCopiedAndMissingPartsAreLeftOut)
{
    QDir::setCurrent(pdfFolder);
    PrintOutputSettings().Merge = true;
    TPrintCall call;
    call.Letter = "$";
    ASSERT_TRUE(writeDocument(call, "Statistik"));
    const QByteArray part = home.readFile("pdf/A.PDF");
    // With a count of 1 the single part is copied to the target byte for byte and then removed.
    EXPECT_TRUE(CombinePdfFiles(PrintOutputSettings().MergeFileList, 1));
    EXPECT_EQ(home.readFile("pdf/Meier_Morvi.PDF"), part);
    EXPECT_FALSE(QFile::exists(home.file("pdf/A.PDF")));

    // Two begun, one written: joined from the one that exists.
    ASSERT_TRUE(writeDocument(call, "Statistik"));
    // X.PDF is entered in the merge list but never written.
    AddMergeFile(QDir(pdfFolder).absoluteFilePath("X.PDF"));
    const TPrintOutputSettings& out = PrintOutputSettings();
    // mid(1) and a count of 2 hand the merge two entries, the last of them the missing X.PDF.
    EXPECT_TRUE(CombinePdfFiles(out.MergeFileList.mid(1), 2));
    // Only the target is left: the written part is removed after the join, and no file ever stood
    // for X.PDF.
    EXPECT_EQ(pdfFiles(pdfFolder), QStringList({"Meier_Morvi.PDF"}));
}

TEST_F(PrintSelectionTest, TargetNamesFoldUmlauts)
{
    // The target is the order file's base name without folder or extension, with umlauts folded
    // and "_Morvi.PDF" appended, e.g. "C:\\Aufträge\\ÖL.wop" gives "OL_Morvi.PDF".
    for (const auto& [order, target] : QList<std::pair<QString, QString>>{
             {"Küche.WOP", "Kuche_Morvi.PDF"}, {"Maß.WOP", "Mass_Morvi.PDF"}, {"C:\\Aufträge\\ÖL.wop", "OL_Morvi.PDF"}}) {
        Order().CurrentOrderFile = order;
        EXPECT_EQ(MergeTargetName(), target);
    }
    // Each umlaut loses its dots and "ß" becomes "ss", so 7 characters in give 8 out.
    EXPECT_EQ(AsciiFoldUmlauts("ÄÖÜäöüß"), "AOUaouss");
}

// ------------------------------------------------------------ printer choice

TEST_F(PrintSelectionTest, FaxPrinterIsFritzFaxWhereverItStandsElseTheLastFax)
{
    // A name with "fritzfax" in any case wins wherever it stands; otherwise the last name that
    // contains "fax" in any case wins, e.g. "B-FAX" over "Fax A"; with none the result is empty.
    EXPECT_EQ(FaxPrinterOf({"HP", "Fax A", "FRITZfax Drucker", "myfax"}), "FRITZfax Drucker");
    EXPECT_EQ(FaxPrinterOf({"FRITZfax Drucker", "Fax A"}), "FRITZfax Drucker");
    EXPECT_EQ(FaxPrinterOf({"Fax A", "B-FAX", "HP"}), "B-FAX");
    EXPECT_EQ(FaxPrinterOf({"HP", "fritzfax drucker"}), "fritzfax drucker");
    EXPECT_EQ(FaxPrinterOf({"HP"}), "");
}

TEST_F(PrintSelectionTest, CancellingThePrinterChoiceStoresItAndSaysAbbruch)
{
    testsupport::FakePrinters printers({"HP", "Kyocera", "FRITZfax Drucker"});
    // The dialog is never shown: its result is what this lambda returns, here 2 for cancel, then 9
    // for fax and 1 for print.
    PrintDialogExec() = [](QDialog& d) {
        auto* frame = d.findChild<TDruckerFrame*>();
        frame->Drucker->setCurrentText("Kyocera");
        frame->Ausrichtung->button(1)->setChecked(true);
        // The spin box shows one more than the stored copies, so 3 here comes out as Copies 2 and
        // "Kopien" "2".
        frame->Exemplare->setValue(3);
        EXPECT_TRUE(frame->FaxenButton->isVisibleTo(frame));
        // Even on a cancel the choice is filled in and stored.
        return 2;
    };
    TPrinterChoice choice;
    ShowPrinterChoiceDialog("KELVAFormeln", choice);
    EXPECT_EQ(choice.Action, "Abbruch");
    EXPECT_EQ(choice.Printer, "Kyocera");
    EXPECT_EQ(choice.Orientation, "Q");
    EXPECT_EQ(choice.Copies, 2);
    auto stored = [](const QString& key, const QString& name) {
        return platform::registryRead(platform::RegistryRoot::CurrentUser, key, name).toString();
    };
    EXPECT_EQ(stored("KELVAFormeln", "Drucker"), "Kyocera");
    // The orientation is stored as the button index "1", while the choice gets "Q".
    EXPECT_EQ(stored("KELVAFormeln", "Ausrichtung"), "1");
    EXPECT_EQ(stored("KELVAFormeln", "Kopien"), "2");

    // Stored copies load only for invoice jobs; the fax button names the fax printer.
    PrintDialogExec() = [](QDialog& d) {
        auto* frame = d.findChild<TDruckerFrame*>();
        EXPECT_EQ(frame->Drucker->currentText(), "Kyocera");
        // For a job other than "Faktura" the stored copies are not loaded, so the box starts at 1.
        EXPECT_EQ(frame->Exemplare->value(), 1);
        return 9;
    };
    ShowPrinterChoiceDialog("KELVAFormeln", choice);
    EXPECT_EQ(choice.Action, "Faxen");
    // The fax printer is picked from the printer list by the FaxPrinterOf rule and prefixed with
    // "Faxen:".
    EXPECT_EQ(choice.Printer, "Faxen:FRITZfax Drucker");
    platform::registryWrite(platform::RegistryRoot::CurrentUser, "Faktura", "Kopien", "2");
    PrintDialogExec() = [](QDialog& d) {
        auto* frame = d.findChild<TDruckerFrame*>();
        EXPECT_EQ(frame->Exemplare->value(), 3);
        // For "Faktura" the stored "Kopien" value of "2" shows as 3 and also ticks KopieDrucken.
        EXPECT_TRUE(frame->KopieDrucken->isChecked());
        return 1;
    };
    ShowPrinterChoiceDialog("Faktura", choice);
    EXPECT_EQ(choice.Action, "Drucken");
}

TEST_F(PrintSelectionTest, ThePrinterOfAJobIsTheJobsOwnAndTheCopyAsksForTwo)
{
    testsupport::FakePrinters printers({"HP", "Kyocera"});
    // The user's current printer differs from the job's stored one, so the test can tell which of
    // them the dialog takes.
    platform::SelectPrinter("HP");
    platform::registryWrite(platform::RegistryRoot::CurrentUser, "KELVAFormeln", "Drucker", "Kyocera");
    PrintDialogExec() = [](QDialog& d) {
        auto* frame = d.findChild<TDruckerFrame*>();
        EXPECT_EQ(frame->Drucker->currentText(), "Kyocera");
        EXPECT_EQ(frame->Exemplare->value(), 1);
        frame->KopieDrucken->setChecked(true);
        // Ticking the copy raises the box to 2, which yields Copies 1 by the same one-less rule.
        EXPECT_EQ(frame->Exemplare->value(), 2);
        frame->Drucker2->setCurrentText("HP");
        return 1;
    };
    TPrinterChoice choice;
    ShowPrinterChoiceDialog("KELVAFormeln", choice);
    EXPECT_EQ(choice.Printer, "Kyocera");
    EXPECT_EQ(choice.Copies, 1);
    EXPECT_TRUE(choice.PrintCopy);
    EXPECT_EQ(choice.CopiesPrinter, "HP");
    // The user's printer stays.
    EXPECT_EQ(platform::CurrentPrinter(), "HP");
    // Clears the selection so that later tests start without a chosen printer.
    platform::SelectPrinter({});
}

TEST_F(PrintSelectionTest, PrinterJobsOfAChoice)
{
    struct Case {
        const char* action;
        int copies;
        bool copy;
        const char* copyPrinter;
        QList<std::pair<QString, int>> jobs;
    };
    // The jobs total Copies + 1 prints: with a ticked copy printer the main printer gets one and
    // the copy printer the rest, without one the main printer gets them all; a fax is one print to
    // the name after "Faxen:", and preview, mail and cancel give no job.
    const Case cases[] = {
        {"Drucken", 1, false, "HP", {{"Kyocera", 2}}},            // copy printer only when ticked
        {"Drucken", 0, true, "HP", {{"Kyocera", 1}}},             // one copy: nothing for the copy printer
        {"Drucken", 2, true, "HP", {{"Kyocera", 1}, {"HP", 2}}},  // the rest to the copy printer
        {"Drucken", 2, true, "", {{"Kyocera", 3}}},               // no copy printer chosen
        {"Faxen", 3, false, "", {{"Fax A", 1}}},
        {"Vorschau", 2, false, "", {}},
        {"eMail", 0, false, "", {}},
        {"Abbruch", 0, false, "", {}},
    };
    for (const Case& c : cases) {
        TPrinterChoice choice;
        choice.Action = c.action;
        choice.Printer = choice.Action == "Faxen" ? "Faxen:Fax A" : "Kyocera";
        choice.Copies = c.copies;
        choice.PrintCopy = c.copy;
        choice.CopiesPrinter = c.copyPrinter;
        QList<std::pair<QString, int>> jobs;
        for (const TPrinterJob& j : PrinterJobsOf(choice))
            jobs.append({j.Printer, j.Copies});
        // The action and the copy count are streamed so a failing row of the table can be told
        // apart.
        EXPECT_EQ(jobs, c.jobs) << c.action << " " << c.copies;
    }
}

TEST_F(PrintSelectionTest, TheFormulaSheetPrintsOnTheChosenPrintersOrSaysWhyNot)
{
    testsupport::FakePrinters printers({"HP", "Kyocera"});
    TPrinterChoice choice;
    choice.Action = "Drucken";
    choice.Printer = "Kyocera";
    choice.Copies = 1;
    // Copies 1 gives one job of 2 prints at Kyocera, and the job prints the report file just
    // written, by its absolute path.
    PrintAssemblyFormulaSheet(choice);
    const QString file = LastReportFileName();
    ASSERT_TRUE(QFile::exists(file));
    ASSERT_EQ(printers.jobs.size(), 1);
    EXPECT_EQ(printers.jobs[0].path, QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(printers.jobs[0].job.printer, "Kyocera");
    EXPECT_EQ(printers.jobs[0].job.copies, 2);
    // Printed, not shown nor announced as saved.
    EXPECT_TRUE(asked().isEmpty()) << asked().join('|').toStdString();

    // The copy printer takes the second copy.
    choice.PrintCopy = true;
    choice.CopiesPrinter = "HP";
    PrintAssemblyFormulaSheet(choice);
    // With a copy printer the job splits in two, one print each, so the list grows from 1 to 3.
    ASSERT_EQ(printers.jobs.size(), 3);
    EXPECT_EQ(printers.jobs[1].job.printer, "Kyocera");
    EXPECT_EQ(printers.jobs[1].job.copies, 1);
    EXPECT_EQ(printers.jobs[2].job.printer, "HP");
    EXPECT_EQ(printers.jobs[2].job.copies, 1);

    // A printer that refuses: the user reads the print system's words.
    printers.refusing.insert("Kyocera", QString::fromUtf8("lp: Ziel „Kyocera“ akzeptiert keine Druckaufträge."));
    choice.PrintCopy = false;
    PrintAssemblyFormulaSheet(choice);
    ASSERT_FALSE(asked().isEmpty());
    EXPECT_EQ(asked().last(), QString::fromUtf8("Das Dokument wurde nicht gedruckt (Drucker Kyocera):\r\n"
                                                "lp: Ziel „Kyocera“ akzeptiert keine Druckaufträge."));
    // A refused print records no job.
    EXPECT_EQ(printers.jobs.size(), 3);

    // In a batch run the line goes to the log and the error list.
    Program().BatchRunning = true;
    BatchErrors.clear();
    PrintAssemblyFormulaSheet(choice);
    Program().BatchRunning = false;
    EXPECT_TRUE(BatchErrors.contains(QString::fromUtf8("akzeptiert keine Druckaufträge"))) << BatchErrors.toStdString();
    EXPECT_TRUE(OrderErrorFlag);
    BatchErrors.clear();
    OrderErrorFlag = false;
}

} // namespace
