// The print dispatch: names and codes, the order of the ticked documents, the
// optimisation test, stock booking, the PDF gate and the label branch.

#include "tests/reports/PrintDispatchFixture.h"
#include <QImage>

namespace {

// Each case runs the dispatch once and compares the recorded "code letter name" builder calls, so
// an empty list means the name selected nothing. A leading number keeps its code when it is known
// ("13:x" gives 13). It gives way to the name at 0 ("0:KALK" gives 3). An unknown number selects
// nothing ("999:x"). Name matching is case-sensitive: "kalk" finds nothing.
TEST_F(PrintDispatchTest, NamesAndCodesSelectTheirDocuments)
{
    // Without an optimisation result the plans would be refused, as the later test shows, and the
    // cases would not test names alone.
    optimised();
    struct Case {
        const char* letter;
        const char* name;
        QStringList expected;
    };
    const Case cases[] = {
        {"A", "13:x", {"13 A x"}},
        {"A", "0:KALK", {"3 A KALK"}},
        {"A", "0:Auftragsliste", {"0 A Auftragsliste"}},
        {"A", "kalk", {}},
        {"A", "KALK", {"3 A KALK"}},
        {"A", "102:", {"14 A "}},
        {"A", "Lieferschein", {"14 A Lieferschein"}},
        {"A", "Reste", {"206 A Reste"}},
        {"A", "Kunden", {"200 A Kunden"}},
        {"D", "Schnittplan", {"1 D Schnittplan"}},
        {"A", "1100:", {"0 A "}},   // the order list's second code
        {"A", "Unbekannt", {}},
        {"A", "999:x", {}},
    };
    for (const Case& c : cases) {
        // Cleared per case, so each expectation sees only the calls of its own dispatch.
        calls.clear();
        PrintDocumentsByName(c.letter, c.name);
        EXPECT_EQ(calls, c.expected) << c.name;
    }
    // The same names resolved without building. A number of 0 or below falls back to the name
    // ("-4:Schnittplan" gives 1), and no match gives -1.
    EXPECT_EQ(DocumentCodeOfName("0:KALK"), 3);
    EXPECT_EQ(DocumentCodeOfName("-4:Schnittplan"), 1);
    EXPECT_EQ(DocumentCodeOfName("13:x"), 13);
    EXPECT_EQ(DocumentCodeOfName("kalk"), -1);
}

// Merging is switched on by hand first. Only the "A" dispatch turns it off again.
TEST_F(PrintDispatchTest, OnlyTheSelectionAndTheBatchKeepMerging)
{
    PrintOutputSettings().Merge = true;
    PrintDocumentsByName("$", "");
    EXPECT_TRUE(PrintOutputSettings().Merge);
    PrintDocumentsByName("A", "");
    EXPECT_FALSE(PrintOutputSettings().Merge);
}

// With Schnittplan and Auftragsliste ordered and three boxes ticked, the result is 1, 0, 3. The
// ordered documents lead and the remaining ticked code follows.
TEST_F(PrintDispatchTest, TickedDocumentsFollowThePrintOrderThenTheFixedOrder)
{
    optimised();
    TFO_Drucken& f = FO_Drucken();
    ParsePrintOrder("SCHNITTPLAN AUFTRAGSLISTE");
    f.CheckBox1->setChecked(true);
    f.CheckBox2->setChecked(true);
    f.CheckBox4->setChecked(true);
    EXPECT_EQ(CheckedDocumentCodes(), QList<int>({1, 0, 3}));
    // An empty name dispatches exactly the checked codes, in the same order.
    PrintDocumentsByName("A", "");
    EXPECT_EQ(codes, QList<int>({1, 0, 3}));

    // Without STATISTIK in the order the sealing statistics follow the statistics.
    f.CheckBox10->setChecked(true);
    f.GFKStatistik->setChecked(true);
    f.TabletSchnittplan->setChecked(true);
    // Against the previous result, code 1 is gone and 101 takes its first place. The new 10 and
    // 115 fall between the ordered 0 and the trailing 3.
    EXPECT_EQ(CheckedDocumentCodes(), QList<int>({101, 0, 10, 115, 3}));
    // An empty piece from two blanks matches nothing.
    ParsePrintOrder("KALKULATION  STATISTIK");
    // Three entries, so the parse keeps the empty piece instead of dropping it.
    EXPECT_EQ(MainSettings().PrintOrderList.size(), 3);
    // Calculation and statistics now lead (3, then 10 with 115 after it). The rest keep the fixed
    // order, 0 before 101.
    EXPECT_EQ(CheckedDocumentCodes(), QList<int>({3, 10, 115, 0, 101}));
}

TEST_F(PrintDispatchTest, DocumentsThatNeedAnOptimisedOrderSayWhenItIsNot)
{
    // Rows without a length: calculation yes, plans no.
    OrderGrid& g = Order().SG_Quorix;
    // Columns 2 and 4 are filled, but column 5, which partRow fills with a length, stays empty.
    // The order has no optimisation result at all.
    g.SetRowCount(2);
    g.SetCell(2, 1, "4");
    g.SetCell(4, 1, "Griff");
    PrintDocumentsByName("A", "KALK");
    PrintDocumentsByName("A", "Schnittplan");
    // Only the calculation was built, and the refused plan produced the one message.
    EXPECT_EQ(codes, QList<int>({3}));
    EXPECT_EQ(asked(), QStringList({"Der Auftrag wurde noch nicht optimiert!"}));
    // The calculation kind is set before the test, the price-list flag after it.
    partRow();
    CalculationKind() = "X";
    PriceListOnly() = true;
    // The refused price list builds nothing, since codes still holds a single 3. Yet the kind
    // already reads "J", while PriceListOnly keeps the true it had before.
    PrintDocumentsByName("A", "PREISLISTE");
    EXPECT_EQ(CalculationKind(), "J");
    EXPECT_TRUE(PriceListOnly());
    EXPECT_EQ(codes, QList<int>({3}));
    // A part row of quantity 0 needs no optimisation.
    g.SetCell(2, 1, "0");
    // A row of quantity 0 passes the optimisation test, so the calculation builds and the flag,
    // set after the test, is cleared.
    PrintDocumentsByName("A", "KALK");
    EXPECT_FALSE(PriceListOnly());
    EXPECT_EQ(codes, QList<int>({3, 3}));
}

// booked comes from the fixture's handler, which counts only calls that are not unbookings.
TEST_F(PrintDispatchTest, PrintedPlansBookAnUnbookedOrderOnce)
{
    optimised();
    // The "A" dispatch builds the plan without booking, and only "D" books. Setting
    // Restplatten_verbuchen to 1 stops further booking, and so does a header already marked
    // Verbucht. All four runs still build code 1.
    PrintDocumentsByName("A", "Schnittplan");
    EXPECT_EQ(booked, 0);
    PrintDocumentsByName("D", "Schnittplan");
    EXPECT_EQ(booked, 1);
    settings::set("Restplatten_verbuchen", 1);
    PrintDocumentsByName("D", "Schnittplan");
    EXPECT_EQ(booked, 1);
    settings::set("Restplatten_verbuchen", 0);
    Order().Header.set("Verbucht", true);
    PrintDocumentsByName("D", "Schnittplan");
    EXPECT_EQ(booked, 1);
    EXPECT_EQ(codes, QList<int>({1, 1, 1, 1}));
}

TEST_F(PrintDispatchTest, WithoutPdfDocumentsOnlyLabelsAndGridListsPrint)
{
    optimised();
    MainSettings().PDF = false;
    bool labelFileRead = false;
    // The assignment inside the lambda records that the label file was read and returns true.
    LabelPrinting().ReadLabelFile = [&](const QString&) { return labelFileRead = true; };
    LabelPrinting().LabelPrinterName = [] { return QStringLiteral("Zebra"); };
    TFO_Drucken& f = FO_Drucken();
    f.etikett->setText("STANDARD.ETK");
    f.CheckBox1->setChecked(true);
    f.CheckBox6->setChecked(true);
    f.RasterStueckliste1CheckBox->setChecked(true);
    f.CheckBox2->setChecked(true);
    // The printer current before is current again afterwards.
    testsupport::FakePrinters printers({"HP", "Zebra"});
    platform::SelectPrinter("HP");
    // Builder 5 switches to the label printer, so the check below shows that the dispatch restores
    // the printer that was current before.
    RegisterDocumentBuilder(5, [&](const TPrintCall&) {
        codes << 5;
        platform::SelectPrinter("Zebra");
    });
    PrintDocumentsByName("D", "");
    EXPECT_EQ(platform::CurrentPrinter(), "HP");
    // Clears the selection so following tests start without a chosen printer.
    platform::SelectPrinter({});
    // Of the four ticked boxes only codes 5 and 11 are built.
    EXPECT_EQ(codes, QList<int>({5, 11}));
    EXPECT_TRUE(labelFileRead);
    // The plans still booked the stock before the gate dropped them.
    EXPECT_EQ(booked, 1);
}

TEST_F(PrintDispatchTest, WithoutPdfDocumentsAndWithoutAPrinterPrintingIsRefusedButShowingWorks)
{
    optimised();
    MainSettings().PDF = false;
    const QString notice = QStringLiteral("Kein Drucker gefunden: das Dokument wurde nicht gedruckt.");
    // A FakePrinters given no names means no printer is installed.
    testsupport::FakePrinters printers;
    // The fixed-price list printed: nothing is built, and the user reads why.
    PrintDocumentsByName("D", "114:");
    EXPECT_EQ(asked(), QStringList({notice}));
    EXPECT_TRUE(codes.isEmpty());
    // Showing needs no printer: the document is produced.
    PrintDocumentsByName("A", "114:");
    EXPECT_EQ(asked(), QStringList({notice}));
    // The one message is still the earlier one, so showing adds none.
    EXPECT_EQ(codes, QList<int>({114}));

    // With a printer installed printing says nothing.
    printers.printers = QStringList{QStringLiteral("HP")};
    // codes still holds only the 114 from showing. Printing with a printer builds nothing here
    // either; it just no longer speaks.
    PrintDocumentsByName("D", "114:");
    EXPECT_EQ(asked().size(), 1);
    EXPECT_EQ(codes, QList<int>({114}));
}

TEST_F(PrintDispatchTest, LabelsAreReadFromTheHomeFolderAndAskForUsedLabels)
{
    QStringList read;
    bool askAnswer = false;
    int asks = 0;
    QString printer;
    LabelPrinting().ReadLabelFile = [&](const QString& file) {
        read << file;
        return true;
    };
    // Two across and two down, a sheet of four labels, passed to the label printing as the sheet
    // size.
    LabelPrinting().LabelsAcross = [] { return 2; };
    LabelPrinting().LabelsDown = [] { return 2; };
    LabelPrinting().AskUsedLabels = [&] {
        ++asks;
        return askAnswer;
    };
    LabelPrinting().LabelPrinterName = [&] { return printer; };
    FO_Drucken().etikett->setText("ADRESSE.ETK");

    PrintDocumentsByName("A", "RESTETIKETT");
    // The rest label always reads REST.ETK from the home folder, whatever the dialog field names,
    // and it never asks.
    EXPECT_EQ(read.last(), home.path() + "/REST.ETK");
    EXPECT_EQ(calls, QStringList({"5 A RESTETIKETT"}));
    EXPECT_EQ(asks, 0);

    // Here the field's file is read from home, and the false answer cancels before any build.
    PrintDocumentsByName("A", "ETIKETT");   // cancelled: nothing printed
    EXPECT_EQ(read.last(), home.file("ADRESSE.ETK"));
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(calls.size(), 1);

    PrintDocumentsByName("A", "ETIKETT-TEST");   // the test never asks
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(calls.last(), "5 A ETIKETT-TEST");

    askAnswer = true;
    // Even with a true answer, an empty label printer name stops the build with a message.
    PrintDocumentsByName("D", "ETIKETT");   // no label printer
    EXPECT_EQ(asked().last(), "Kein Etiketten-Drucker ausgewählt");
    EXPECT_EQ(calls.size(), 2);
    printer = "Zebra";
    PrintDocumentsByName("D", "ETIKETT");
    EXPECT_EQ(calls.last(), "5 D ETIKETT");

    // Written to a file, the labels still print.
    LabelPrinting().FirstLabelPrinter = [] { return QStringLiteral("Ausgabe in Datei"); };
    bool exported = false;
    LabelPrinting().ExportLabelsCsv = [&] { exported = true; };
    PrintDocumentsByName("A", "ETIKETT");
    EXPECT_TRUE(exported);
    EXPECT_EQ(calls.size(), 4);
}

TEST_F(PrintDispatchTest, MaterialsOfThePrintListAreTickedAndLeftOutWhenUnticked)
{
    OrderGrid& g = Order().SG_Quorix;
    // Row 1 has "span" with a length and "Furnier" in column 11. Row 3 repeats SPAN in upper case,
    // so the list holds each material once, upper-cased.
    g.SetRowCount(4);
    g.SetCell(4, 1, "span");
    g.SetCell(5, 1, "100");
    g.SetCell(11, 1, "Furnier");
    g.SetCell(4, 2, "MDF");   // no length: not listed
    g.SetCell(4, 3, "SPAN");
    g.SetCell(5, 3, "100");
    FillPrintMaterialList();
    QListWidget* list = FO_Drucken().Druck_platten;
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "FURNIER");
    EXPECT_EQ(list->item(1)->text(), "SPAN");
    // The lookup ignores case, and a material that is not in the list is never excluded.
    EXPECT_FALSE(MaterialExcludedFromPrint("span"));
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(MaterialExcludedFromPrint("Span"));
    EXPECT_FALSE(MaterialExcludedFromPrint("MDF"));
}

TEST_F(PrintDispatchTest, PrintDialogShowsTheCurrentPrinterElseTheDefaultElseTheFirst)
{
    // The fake makes Werkstatt the default, and each case then replaces it.
    testsupport::FakePrinters printers({"ETIKETT", "PDF", "Werkstatt"}, "Werkstatt");
    TFO_Drucken& f = FO_Drucken();
    struct Case {
        const char* chosen;
        const char* defaultPrinter;
        const char* shown;
    };
    const Case cases[] = {
        {"PDF", "Werkstatt", "PDF"},
        {"Weg", "Werkstatt", "Werkstatt"}, // not installed: the default
        {"", "", "ETIKETT"},               // no default: the first printer
    };
    for (const Case& c : cases) {
        printers.defaultPrinter = c.defaultPrinter;
        platform::SelectPrinter(c.chosen);
        f.FormShow();
        // FormShow shows the chosen printer if it is installed, else the default, else the first
        // installed one.
        EXPECT_EQ(f.ED_Drucker->text(), c.shown) << c.chosen;
    }
    platform::SelectPrinter({});
}

TEST_F(PrintDispatchTest, PrintDialogShowsAndSetsTheOrientationOfTheCurrentPrinter)
{
    TFO_Drucken& f = FO_Drucken();
    // Landscape shows as Format id 1, and clicking id 0 writes portrait back. The page range
    // starts at 0 with VON_seite disabled at "1". TabletSchnittplan is enabled only while
    // CheckBox2 is ticked.
    CurrentPrinterLandscape() = true;
    f.FormShow();
    EXPECT_EQ(f.Format->checkedId(), 1);
    EXPECT_EQ(f.Seitenbereich->checkedId(), 0);
    EXPECT_EQ(f.VON_seite->text(), "1");
    EXPECT_FALSE(f.VON_seite->isEnabled());
    f.Format->button(0)->click();
    EXPECT_FALSE(CurrentPrinterLandscape());
    f.CheckBox2->setChecked(true);
    EXPECT_TRUE(f.TabletSchnittplan->isEnabled());
    f.CheckBox2->setChecked(false);
    EXPECT_FALSE(f.TabletSchnittplan->isEnabled());
}

TEST_F(PrintDispatchTest, PrintDialogKeepsItsTicksInTheDruckerSection)
{
    TFO_Drucken& f = FO_Drucken();
    f.CheckBox4->setChecked(true);
    f.TabletSchnittplan->setChecked(true);
    f.Format->button(1)->setChecked(true);
    f.StammdatenSortierung->setCurrentIndex(2);
    platform::IniFile ini(home.file("QUORIX.INI"));
    // Keys are the control names under the given section. The reset and the changed values before
    // loading make the load's effect visible. CheckBox1 stays unticked because it was saved
    // unticked.
    SaveControlState(&f, ini, "Drucker");
    EXPECT_TRUE(ini.ValueExists("Drucker", "CheckBox4"));
    EXPECT_TRUE(ini.ValueExists("Drucker", "Format"));
    resetPrintDialog();
    f.Format->button(0)->setChecked(true);
    f.StammdatenSortierung->setCurrentIndex(0);
    LoadControlState(&f, ini, "Drucker");
    EXPECT_TRUE(f.CheckBox4->isChecked());
    EXPECT_FALSE(f.CheckBox1->isChecked());
    EXPECT_TRUE(f.TabletSchnittplan->isChecked());
    EXPECT_EQ(f.Format->checkedId(), 1);
    EXPECT_EQ(f.StammdatenSortierung->currentIndex(), 2);
    // The selection's [Formulare] keys are its own controls.
    TFormularauswahl& s = Formularauswahl();
    s.Dokumente_Zusammenfassen->setChecked(true);
    SaveControlState(&s, ini, "Formulare");
    s.Dokumente_Zusammenfassen->setChecked(false);
    LoadControlState(&s, ini, "Formulare");
    EXPECT_TRUE(s.Dokumente_Zusammenfassen->isChecked());
}

} // namespace

namespace {

// A picture PDF.INI names at the head of a document, as the window meets it:
// a JPEG cut short (a copy broken off) stops that document with a message
// that says why, and nothing of it is left open or written; a PNG logo, as
// workers save them, is printed.
TEST_F(PrintDispatchTest, AHeaderPictureCutShortStopsItsDocumentWithAMessage)
{
    optimised();
    // Builder 0 now writes a real one-page document on the Auftragsliste page.
    writing.insert(0, QStringLiteral("Auftragsliste"));
    QImage logo(120, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    ASSERT_TRUE(logo.save(home.file("logo.jpg"), "JPG"));
    ASSERT_TRUE(logo.save(home.file("logo.png"), "PNG"));
    const QByteArray jpeg = home.readFile("logo.jpg");
    // Keeps the first two thirds of the JPEG, for example 3000 bytes cut to 2000, so the picture
    // ends early.
    ASSERT_TRUE(home.writeFile("kopf.jpg", jpeg.left(jpeg.size() * 2 / 3)));
    const auto headedBy = [&](const QString& file) {
        // PDF.INI names the picture under the page's section as Kopf, with CRLF line ends.
        ASSERT_TRUE(home.writeFile("PDF.INI", ("[Auftragsliste]\r\nKopf=" + home.file(file) + "\r\n").toUtf8()));
    };

    headedBy(QStringLiteral("kopf.jpg"));
    // Cleared so that asked() holds only this run's messages.
    home.dialogs.seam->clearAsked();
    EXPECT_NO_THROW(PrintDocumentsByName("A", "Auftragsliste"));
    ASSERT_EQ(asked().size(), 1) << asked().join('\n').toStdString();
    EXPECT_EQ(asked().first(), QStringLiteral("Das Dokument wurde nicht erstellt:\r\nDie Bilddatei %1 kann nicht "
                                              "gelesen werden.\r\nKein lesbares JPEG-Bild: die Datei endet vor dem "
                                              "Ende des Bildes, sie ist unvollständig")
                                   .arg(home.file("kopf.jpg")));
    // A refused picture must leave no report document open and no PDF in the folder.
    EXPECT_EQ(PDF_Form().PDFReport.Document(), nullptr);
    EXPECT_TRUE(pdfFiles(pdfFolder).isEmpty());

    headedBy(QStringLiteral("logo.png"));
    home.dialogs.seam->clearAsked();
    PrintDocumentsByName("A", "Auftragsliste");
    for (const QString& text : asked())
        EXPECT_FALSE(text.contains(QStringLiteral("nicht erstellt"))) << text.toStdString();
    // The PNG run writes one file, named from the order file Meier.WOP and the page name. The
    // report closes its document afterwards.
    EXPECT_EQ(pdfFiles(pdfFolder), QStringList{QStringLiteral("Meier_Auftragsliste.PDF")});
    EXPECT_EQ(PDF_Form().PDFReport.Document(), nullptr);
}

} // namespace
