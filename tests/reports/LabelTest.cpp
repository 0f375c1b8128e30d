// Labels: label files and the designer, the label sheet (matrix, placeholders,
// barcodes, pictograms, the page) and the label CSV file.

#include "tests/reports/PrintFixture.h"

#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/LibText.h"
#include "workspace/ResultLine.h"
#include "platform/PrintSystem.h"
#include "platform/PrinterSetup.h"
#include "tests/support/Printers.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "masterdata/Services.h"
#include "reports/LabelFile.h"
#include "reports/LabelPrintDialog.h"
#include "reports/LabelSheet.h"
#include "reports/RtfEditor.h"
#include "tests/support/FileWriters.h"
#include "tests/support/OutsideTools.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QCoreApplication>
#include <QComboBox>
#include <QMenu>
#include <QImage>
#include <QMap>
#include <QPushButton>
#include <QValidator>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <unistd.h>

using namespace resultline;

namespace {

// Label text used by every label file of this fixture: placeholders <K:3> and <5\Z> (the backslash
// doubled for RTF) and one non-ASCII byte of the ANSI code page. Tests compare against it through
// codepage::toAnsi.
const QByteArray kRtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n"
                        "\\viewkind4\\uc1\\pard\\lang1031\\f0\\fs20 <K:3> <5\\\\Z> M\xfc" "ller\\par\r\n}\r\n";

// A label file is three CRLF-separated parts: the settings line, the font line "name|size|style",
// then the RTF text.
QByteArray labelFile(const QByteArray& settings, const QByteArray& font = "Arial|10|3")
{
    return settings + "\r\n" + font + "\r\n" + kRtf;
}

// Plan header for the optimisation result. The count is how often the plan repeats; the collection
// tests show it multiplies a plan's part and offcut labels.
QString plan(const QString& material, int count = 1)
{
    PlanHeader h;
    h.material = material;
    h.thickness = 19;
    h.length = 28000;
    h.width = 20700;
    h.kerf = 40;
    h.count = count;
    return planLine(h);
}

// A classic-engine part line for an order row, placed nx by ny times. Its labels are nx x ny per
// plan repeat (2 x 1 parts on a plan of count 2 give 4 labels).
QString part(int row, int nx, int ny)
{
    return partLine(Engine::Classic, row, QStringLiteral("P"), QString(), 0, 0, nx, ny, 5000, 3000, false, 0, false,
                    QString(), QString());
}

} // namespace

// Fixture: customer "Meier", order file Meier.WOP, and TEST.ETK read into the designer. The
// designer and the label paper settings live as long as the process, so TearDown blanks them for
// the next test.
class LabelTest : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        // Registers the label print routines with the print dispatch that PrintDocumentsByName
        // uses.
        RegisterLabelPrinting();
        // Sheets shown are handed to a program that does nothing, unless a test
        // records them (writeOpener).
        platform::setDocumentOpener(QStringLiteral("true"));
        // Six barcode fields, all empty, so no barcode text is built unless a test sets them.
        MainSettings().BarcodeFields = QStringList(6, QString());
        Order().Header.set("Kunde", "Meier");
        Order().CurrentOrderFile = QStringLiteral("Meier.WOP");
        // Settings line fields, in order: across|down|width|height|left|top|count choice|remnant
        // labels|sort order|printer 1|printer 2|paper 1|paper 2|cut size|remnants only|direction.
        // Here that is 3 across, 2 down, 70 x 37 mm, top margin 10, printer Zebra.
        home.writeFile("TEST.ETK", labelFile("3|2|70|37|0|10|1|0|0|Zebra||||0|0|0|"));
        ASSERT_TRUE(ReadLabelFile(home.file("TEST.ETK")));
        // No used labels on the sheet, so filling starts at the first position.
        UsedLabelCount() = "0";
    }
    void TearDown() override
    {
        MainSettings().BarcodeFields.clear();
        // Removes any write fault a test installed, so later file writes succeed again.
        atomicfile::setWriteFault({});
        // The designer and the paper sizes live as long as the program: leave them blank.
        d().ET_horizontal->clear();
        d().ET_vertikal->clear();
        d().Etikettendrucker->setCurrentText({});
        d().Etikettendrucker2->setCurrentText({});
        LabelPaperSize1().clear();
        LabelPaperSize2().clear();
        LabelPrinterName().clear();
        // Clears the paper size chosen for the current printer; label prints set it through
        // ApplyLabelPaperSize.
        platform::SetPaperSize({}, 0, 0);
        PrintTest::TearDown();
    }

    // Shorthand for the designer form every test drives.
    Tfo_etikettendef& d() { return fo_etikettendef(); }

    // Order rows: (quantity, material, length, width).
    void rows(const QList<QStringList>& list)
    {
        // Row 0 holds the headings, so the grid gets one more row than the list. Cells go to
        // column 1 ("Teil n"), 2 quantity, 4 material, 5 length and 6 width; column 3 stays empty.
        OrderGrid& g = Order().SG_Quorix;
        g.SetRowCount(int(list.size()) + 1);
        int r = 0;
        for (const QStringList& cells : list) {
            ++r;
            g.SetCell(1, r, QStringLiteral("Teil %1").arg(r));
            g.SetCell(2, r, cells.value(0));
            g.SetCell(4, r, cells.value(1));
            g.SetCell(5, r, cells.value(2));
            g.SetCell(6, r, cells.value(3));
        }
    }

    // The matrix as "row: cells" with the label numbers of part labels.
    QStringList matrixNumbers()
    {
        // Reads positions 1 to 8, the most the designer accepts across. A blank (used) label shows
        // as "-" and any other label as its number. Empty cells fail to parse and are skipped, so
        // a short last row yields fewer entries.
        QStringList out;
        const TLabelMatrix& m = LabelMatrix();
        for (int r = 1; r <= m.Rows.size(); ++r) {
            QStringList cells;
            for (int p = 1; p <= 8; ++p) {
                TEtikett item;
                int n = 0;
                if (ParseLabelKey(m.Cell(p, r), item, n))
                    cells << (item.Kind == QLatin1Char(' ') ? QStringLiteral("-") : QString::number(n));
            }
            out << cells.join(' ');
        }
        return out;
    }

    // A part label (kind 'A') for one order row: the first of one label, at the given position on
    // the sheet.
    TLabelContext partLabel(int row, int position = 1)
    {
        TLabelContext c;
        c.Item.Kind = QLatin1Char('A');
        c.Item.Row = row;
        c.Item.Count = 1;
        c.Number = 1;
        c.Position = position;
        return c;
    }
};

// ------------------------------------------------------------ label files

TEST_F(LabelTest, LabelFileLoadsWholeAndIsRewrittenByteForByte)
{
    // Every field of the settings line is set to a non-default value, so each can be checked
    // against its designer control and the rewrite can be compared byte for byte.
    home.writeFile("VOLL.ETK", labelFile("4|6|48,5|25|7|12|0|1|1|Zebra|Laser 2|100 x 50 mm|297 x 210 mm|1|1|1|"));
    ASSERT_TRUE(ReadLabelFile(home.file("VOLL.ETK")));
    EXPECT_EQ(d().ET_horizontal->text(), "4");
    EXPECT_EQ(d().ET_vertikal->text(), "6");
    EXPECT_EQ(d().ET_Breite->text(), "48,5");
    EXPECT_EQ(d().ET_Hoehe->text(), "25");
    EXPECT_EQ(d().ET_linkerRand->text(), "7");
    EXPECT_EQ(d().ET_obererRand->text(), "12");
    EXPECT_EQ(d().ItemIndex(d().ET_anzahl), 0);
    EXPECT_TRUE(d().Restetiketten->isChecked());
    EXPECT_EQ(d().ItemIndex(d().Etiketten_sortierung), 1);
    EXPECT_EQ(d().Etikettendrucker->currentText(), "Zebra");
    EXPECT_EQ(d().Etikettendrucker2->currentText(), "Laser 2");
    EXPECT_EQ(LabelPaperSize1(), "100 x 50 mm");
    EXPECT_EQ(LabelPaperSize2(), "297 x 210 mm");
    EXPECT_TRUE(d().EtikettenZuschnittsmass->isChecked());
    EXPECT_TRUE(d().NurRestetiketten->isChecked());
    EXPECT_EQ(d().EtikettenDruckrichtung->currentIndex(), 1);
    EXPECT_EQ(d().Etiketten_text->FontName, "Arial");
    EXPECT_EQ(d().Etiketten_text->FontSize, 10);
    EXPECT_EQ(d().Etiketten_text->FontStyle, 3);
    // The RTF is compared in ANSI code page bytes, as it stands in the file.
    EXPECT_EQ(codepage::toAnsi(d().Etiketten_text->Rtf()), kRtf);
    EXPECT_EQ(d().EtikettName->text(), "VOLL.ETK");

    // The name is found without regard to case: the file is replaced by itself.
    const QByteArray before = home.readFile("VOLL.ETK");
    QString name = "VOLL.ETK";
    // The second argument false writes under the given name without asking for one. The extension
    // comes back lowercase, but the existing file of another case is replaced in place: the folder
    // still lists only VOLL.ETK.
    ASSERT_TRUE(WriteLabelFile(name, false));
    EXPECT_EQ(name, "VOLL.etk");
    EXPECT_EQ(QDir(home.path()).entryList({"voll.*"}, QDir::Files), QStringList({"VOLL.ETK"}));
    EXPECT_EQ(home.readFile("VOLL.ETK"), before);
}

TEST_F(LabelTest, FirstLineWithoutBarLeavesTheLayoutAndStillReadsTheFont)
{
    // The settings line "5|5|10|10" has too few fields: the layout stays as TEST.ETK set it (3
    // across, 37 high), while the font line is still taken.
    home.writeFile("ALT.ETK", labelFile("5|5|10|10", "Courier New|12|1"));
    ASSERT_TRUE(ReadLabelFile(home.file("ALT.ETK")));
    EXPECT_EQ(d().ET_horizontal->text(), "3");
    EXPECT_EQ(d().ET_Hoehe->text(), "37");
    EXPECT_EQ(d().Etiketten_text->FontName, "Courier New");
    EXPECT_EQ(d().Etiketten_text->FontSize, 12);
    EXPECT_EQ(d().Etiketten_text->FontStyle, 1);
    EXPECT_EQ(d().EtikettName->text(), "ALT.ETK");

    // Lines of any length are read.
    const QByteArray printer(400, 'P');
    // A 400-character printer name checks that a long settings line is read whole.
    home.writeFile("LANG.ETK", labelFile("2|1|100|50|0|0|1|0|0|" + printer + "||||0|0|0|"));
    ASSERT_TRUE(ReadLabelFile(home.file("LANG.ETK")));
    EXPECT_EQ(d().Etikettendrucker->currentText(), QString(printer));
}

TEST_F(LabelTest, SizesLongerThanTheEditsTakeWhenTypedAreReadAsTheFileHasThem)
{
    // Five characters can be typed into the sizes; a file may hold more.
    const QByteArray settings = "3|2|101,25|37,125|0|12,375|1|0|0|||||0|0|0|";
    home.writeFile("FEIN.ETK", labelFile(settings));
    ASSERT_TRUE(ReadLabelFile(home.file("FEIN.ETK")));
    struct Case {
        QLineEdit* edit;
        QString fromFile;
    };
    const QList<Case> cases = {{d().ET_Breite, "101,25"}, {d().ET_Hoehe, "37,125"}, {d().ET_obererRand, "12,375"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.edit->text(), c.fromFile) << qPrintable(c.edit->objectName());
    const QByteArray before = home.readFile("FEIN.ETK");
    QString name = "FEIN.ETK";
    ASSERT_TRUE(WriteLabelFile(name, false));
    EXPECT_EQ(home.readFile("FEIN.ETK"), before);

    for (const Case& c : cases) {
        c.edit->clear();
        // Each character goes in as a key press, so the edits' length limit applies: six typed,
        // five kept.
        for (QChar ch : QStringLiteral("123456")) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(c.edit, &key);
        }
        EXPECT_EQ(c.edit->text(), "12345") << qPrintable(c.edit->objectName());
    }
}

TEST_F(LabelTest, WritingStoresTheBareNameInTheHomeFolderAndAsksForAMissingName)
{
    // Any folder is dropped and the extension replaced by ".etk"; the file lands in the home
    // folder.
    QString name = "C:/x/Probe.txt";
    ASSERT_TRUE(WriteLabelFile(name, false));
    EXPECT_EQ(name, "Probe.etk");
    EXPECT_TRUE(QFile::exists(home.file("Probe.etk")));
    EXPECT_TRUE(home.readFile("Probe.etk").startsWith("3|2|70|37|0|10|1|0|0|Zebra||||0|0|0|\r\nArial|10|3\r\n{\\rtf1"));

    QString empty;
    // With an empty name the save dialog "Etikett speichern" asks; Cancel makes the write fail.
    home.dialogs.seam->queueButton(platform::Button::Cancel);
    EXPECT_FALSE(WriteLabelFile(empty, false));
    EXPECT_EQ(home.dialogs.seam->asked().last().caption, "Etikett speichern");

    // The second argument true asks for a name. The answer "Neu.doc" is stored as "Neu.etk" and
    // shown in the designer's name field.
    home.dialogs.seam->queueText("Neu.doc");
    QString given = "Probe.etk";
    ASSERT_TRUE(WriteLabelFile(given, true));
    EXPECT_EQ(given, "Neu.etk");
    EXPECT_EQ(d().EtikettName->text(), "Neu.etk");

    // A failed write keeps the old file and says so.
    atomicfile::setWriteFault([](const QString&) { return true; });
    const QByteArray before = home.readFile("Neu.etk");
    d().ET_Breite->setText("99");
    EXPECT_FALSE(WriteLabelFile(given, false));
    EXPECT_EQ(home.readFile("Neu.etk"), before);
    EXPECT_TRUE(asked().last().startsWith("Etikett Neu.etk kann nicht gespeichert werden.\r\n"));
}

// The sizes of a label are numbers that cannot be negative: a wrong one is
// named at its field and the label file stays as it was.
TEST_F(LabelTest, WrongSizesAreNotWritten)
{
    // Writes a valid file first, so each refused write below can be checked against these bytes.
    QString name = "Mass.etk";
    ASSERT_TRUE(WriteLabelFile(name, false));
    const QByteArray before = home.readFile("Mass.etk");
    struct Case {
        QLineEdit* edit;
        QString text, message;
    };
    const QList<Case> cases = {{d().ET_Breite, "-50", "Breite (mm) darf nicht negativ sein."},
                               {d().ET_Hoehe, "abc", "Höhe (mm): \"abc\" ist keine Zahl."},
                               {d().ET_linkerRand, "-1", "Linker Rand (mm) darf nicht negativ sein."}};
    for (const Case& c : cases) {
        // Each case restores its field, so only one wrong size is present at a time.
        const QString kept = c.edit->text();
        c.edit->setText(c.text);
        EXPECT_FALSE(WriteLabelFile(name, false));
        EXPECT_EQ(asked().last(), c.message);
        EXPECT_EQ(home.readFile("Mass.etk"), before);
        c.edit->setText(kept);
    }
    // A positive size with a decimal comma is accepted and changes the file.
    d().ET_Breite->setText("48,5");
    EXPECT_TRUE(WriteLabelFile(name, false));
    EXPECT_NE(home.readFile("Mass.etk"), before);
}

TEST_F(LabelTest, AnUnreadableLabelFileStopsTheLabelPrint)
{
    // The file does not exist. The notice gives its full path in the home folder, no "5 A ETIKETT"
    // print call is made and no PDF appears.
    FO_Drucken().etikett->setText("FEHLT.ETK");
    PrintDocumentsByName("A", "ETIKETT");
    EXPECT_TRUE(asked().last().startsWith("Etikett " + home.file("FEHLT.ETK") + " kann nicht gelesen werden.\r\n"))
        << qPrintable(asked().last());
    EXPECT_FALSE(calls.contains("5 A ETIKETT"));
    EXPECT_TRUE(pdfFiles(pdfFolder).isEmpty());
}

// No label chosen: the print says so instead of failing to read a file
// without a name; the designer's test print asks for the label to be saved.
TEST_F(LabelTest, APrintWithoutALabelSaysThatNoLabelIsChosen)
{
    // BitBtn2 is the designer's test print. Without a saved label it asks for one; the print from
    // the dialog gives the shorter notice.
    FO_Drucken().etikett->setText(QString());
    d().BitBtn2->click();
    EXPECT_EQ(asked().last(), "Kein Etikett ausgewählt: bitte das Etikett zuerst speichern.");
    PrintDocumentsByName("A", "ETIKETT");
    EXPECT_EQ(asked().last(), "Kein Etikett ausgewählt.");
    EXPECT_FALSE(calls.contains("5 A ETIKETT"));
    EXPECT_FALSE(calls.contains("5 A ETIKETT-TEST"));
    EXPECT_TRUE(pdfFiles(pdfFolder).isEmpty());
}

TEST_F(LabelTest, CoupledChoicesOfTheDesigner)
{
    // Count choice 1 forces the row sort order (index 0).
    d().SetItemIndex(d().Etiketten_sortierung, 1);
    d().SetItemIndex(d().ET_anzahl, 1);
    d().ET_anzahlClick();
    EXPECT_EQ(d().ItemIndex(d().Etiketten_sortierung), 0);

    // Sort order 1 forces count choice 0.
    d().SetItemIndex(d().Etiketten_sortierung, 1);
    d().Etiketten_sortierungClick();
    EXPECT_EQ(d().ItemIndex(d().ET_anzahl), 0);

    d().SetItemIndex(d().ET_anzahl, 1);
    d().SetItemIndex(d().Etiketten_sortierung, 0);
    d().Restetiketten->setChecked(false);
    // "Remnants only" forces remnant labels on, sort by plans and count choice 0.
    d().NurRestetiketten->setChecked(true);
    d().NurRestetikettenClick();
    EXPECT_TRUE(d().Restetiketten->isChecked());
    EXPECT_EQ(d().ItemIndex(d().Etiketten_sortierung), 1);
    EXPECT_EQ(d().ItemIndex(d().ET_anzahl), 0);

    // "Feld einfügen" puts the placeholder at the cursor, a selection is kept.
    rows({{"1", "SPAN", "500", "300"}});
    d().FormShow();
    // FormShow fills the field list from the grid's headings: entry 5 pairs "<5>" with column 5's
    // heading.
    EXPECT_EQ(d().Feld_einf->itemText(5), "<5> = " + Order().SG_Quorix.GetCells(5, 0));
    EXPECT_TRUE(d().FieldEntries().contains("<I> = lfd. Etiketten-Nr"));
    d().Etiketten_text->setPlainText("AB");
    QTextCursor c = d().Etiketten_text->textCursor();
    c.setPosition(0);
    c.setPosition(1, QTextCursor::KeepAnchor);
    d().Etiketten_text->setTextCursor(c);
    d().Feld_einf->setCurrentIndex(d().Feld_einf->findText("<K> = Kunde"));
    // The selection covers "A"; the placeholder goes in after it and the "A" stays, giving
    // "A<K>B".
    d().Button2Click();
    EXPECT_EQ(d().Etiketten_text->toPlainText(), "A<K>B");

    // The designer takes 1 to 8 labels across and at least 1 down.
    const auto accepts = [](QLineEdit* edit, QString text) {
        int pos = 0;
        return edit->validator()->validate(text, pos) == QValidator::Acceptable;
    };
    EXPECT_TRUE(accepts(d().ET_horizontal, "8"));
    EXPECT_FALSE(accepts(d().ET_horizontal, "9"));
    EXPECT_FALSE(accepts(d().ET_horizontal, "0"));
    EXPECT_TRUE(accepts(d().ET_vertikal, "12"));
    EXPECT_FALSE(accepts(d().ET_vertikal, "0"));

    // "Ausgabe in Datei" is offered for printer 1 only.
    d().EtikettendruckerExit();
    EXPECT_GE(d().Etikettendrucker->findText("Ausgabe in Datei"), 0);
    EXPECT_LT(d().Etikettendrucker2->findText("Ausgabe in Datei"), 0);

    // Closing asks whether to save, and saving names the print dialog's label.
    home.dialogs.seam->queueButton(platform::Button::Yes);
    d().FormClose();
    EXPECT_EQ(home.dialogs.seam->asked().last().text, "Soll das Etikett gespeichert werden?");
    EXPECT_EQ(FO_Drucken().etikett->text(), "TEST.etk");
    EXPECT_TRUE(QFile::exists(home.file("TEST.ETK")));
}

// The designer as the print dialog's label button opens it: "Speichern
// unter" names the file in "Etikett:" and in the print dialog, and "OK" then
// asks nothing; a layout changed since it was read or saved is asked about.
TEST_F(LabelTest, TheDesignerAsksToSaveOnlyALayoutChangedSinceItsFile)
{
    // One opening of the designer from the print dialog, with what is done inside it and what is
    // expected after OK.
    struct Step {
        QString label;          // the print dialog's label when the designer opens
        QString saveAs;         // typed for "Speichern unter" ("" : not clicked)
        QString width;          // typed into "Breite (mm)" before OK ("" : nothing typed)
        QString shownAfterSave; // "Etikett:" after the save
        bool asked;             // OK asks "Soll das Etikett gespeichert werden?"
    };
    const Step steps[] = {
        {"", "Neu", "", "Neu.etk", false},         // a new layout saved under a name
        {"Neu.etk", "", "", "Neu.etk", false},     // opened again, nothing changed
        {"Neu.etk", "", "55", "Neu.etk", true},    // changed: asked ("Nicht Speichern")
        {"TEST.etk", "Kopie", "", "Kopie.etk", false},
        {"Kopie.etk", "Kopie2", "66", "Kopie2.etk", true},   // changed after the save
    };
    // Kept so the hook replaced in the loop can be restored at the end.
    const std::function<int(QDialog&)> keptExec = PrintDialogExec();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label.toStdString() + " " + step.saveAs.toStdString());
        FO_Drucken().etikett->setText(step.label);
        QString shown;
        bool closed = false;
        // Stands in for the modal run: shows the designer, clicks "Speichern unter" (SpeedButton1)
        // with a queued name, types a width, then clicks OK (BitBtn3). Returns the dialog's result
        // as a modal run would.
        PrintDialogExec() = [&](QDialog& dialog) {
            auto& designer = dynamic_cast<Tfo_etikettendef&>(dialog);
            designer.show();
            if (!step.saveAs.isEmpty()) {
                home.dialogs.seam->queueText(step.saveAs);
                QTest::mouseClick(designer.SpeedButton1, Qt::LeftButton);
                shown = designer.EtikettName->text();
            }
            if (!step.width.isEmpty()) {
                designer.ET_Breite->selectAll();
                QTest::keyClicks(designer.ET_Breite, step.width);
            }
            // Clears earlier questions, so only what OK asks is compared below.
            home.dialogs.seam->clearAsked();
            if (step.asked)
                home.dialogs.seam->queueButton(platform::Button::No);
            QTest::mouseClick(designer.BitBtn3, Qt::LeftButton);
            closed = !designer.isVisible();
            return designer.result();
        };
        ShowLabelDesigner();
        EXPECT_TRUE(closed);
        if (!step.saveAs.isEmpty()) {
            EXPECT_EQ(shown, step.shownAfterSave);
            EXPECT_TRUE(QFile::exists(home.file(step.shownAfterSave)));
        }
        EXPECT_EQ(FO_Drucken().etikett->text(), step.shownAfterSave);
        EXPECT_EQ(asked(), step.asked ? QStringList({"Soll das Etikett gespeichert werden?"}) : QStringList());
        // Every queued answer was used, so no question went unasked and none was asked twice.
        EXPECT_EQ(home.dialogs.seam->pending(), 0);
    }
    PrintDialogExec() = keptExec;
}

TEST_F(LabelTest, PaperSizeAndPrinterChoice)
{
    platform::SelectPrinter({});
    // The media names the second number first: "297 x 210 mm" gives Custom.210x297mm.
    ApplyLabelPaperSize("297 x 210 mm");
    EXPECT_EQ(platform::PaperMedia({}), "Custom.210x297mm");
    // A missing first number keeps the previous 297; the second becomes 50, giving
    // Custom.50x297mm.
    ApplyLabelPaperSize("x 50");
    EXPECT_EQ(platform::PaperMedia({}), "Custom.50x297mm");
    // Zero sizes are ignored and the media stays as it was.
    ApplyLabelPaperSize("0 x 0");
    EXPECT_EQ(platform::PaperMedia({}), "Custom.50x297mm");
    ApplyLabelPaperSize("50 x 100 mm");
    platform::PrintJob job;
    // The chosen media is passed as an "-o media=" option; a job's own media replaces it.
    EXPECT_TRUE(platform::printArguments("/tmp/a.pdf", job).join(' ').contains("-o media=Custom.100x50mm"));
    job.media = "A4";
    EXPECT_TRUE(platform::printArguments("/tmp/a.pdf", job).join(' ').contains("-o media=A4"));

    // Without a second printer nothing is asked.
    d().Etikettendrucker->setCurrentText("Zebra");
    d().Etikettendrucker2->setCurrentText("");
    LabelPaperSize1() = "100 x 62 mm";
    // With no second printer, printer 1 is returned without a question and its paper "100 x 62 mm"
    // becomes Custom.62x100mm.
    EXPECT_EQ(SelectLabelPrinter(true), "Zebra");
    EXPECT_EQ(platform::PaperMedia({}), "Custom.62x100mm");
    EXPECT_TRUE(home.dialogs.seam->asked().isEmpty());

    d().Etikettendrucker2->setCurrentText("Laser");
    // With two printers a list of both plus "Vorschau" is offered: index 1 gives the second
    // printer, index 2 gives "Monitor", Cancel gives "".
    home.dialogs.seam->queueIndex(1);
    EXPECT_EQ(SelectLabelPrinter(true), "Laser");
    EXPECT_EQ(home.dialogs.seam->asked().last().caption, "Etikettendrucker auswählen");
    EXPECT_EQ(home.dialogs.seam->asked().last().items, QStringList({"Zebra", "Laser", "Vorschau"}));
    home.dialogs.seam->queueIndex(2);
    EXPECT_EQ(SelectLabelPrinter(true), "Monitor");
    home.dialogs.seam->queueIndex(-1, platform::Button::Cancel);
    EXPECT_EQ(SelectLabelPrinter(true), "");
    // false asks nothing and returns printer 1.
    EXPECT_EQ(SelectLabelPrinter(false), "Zebra");
}

// ------------------------------------------------------------ the matrix

TEST_F(LabelTest, MatrixFillsRowsOrColumnsAndSkipsUsedLabels)
{
    // Direction 0 fills rows first and 1 fills columns first. The used count is placed as blank
    // labels before the part labels.
    struct Case {
        int direction;
        QString used;
        QStringList expected;
    };
    // Three across, two down, 7 labels. Rows first: 1-3, 4-6, 7. Columns first: each position
    // takes two labels down (1,2 / 3,4 / 5,6) and 7 starts the next block. Five used: 5 blanks,
    // then label 1 at row 2 position 3.
    const QList<Case> cases = {
        {0, "0", {"1 2 3", "4 5 6", "7"}},
        {1, "0", {"1 3 5", "2 4 6", "7"}},
        {0, "5", {"- - -", "- - 1", "2 3 4", "5 6 7"}},
    };
    for (const Case& c : cases) {
        d().EtikettenDruckrichtung->setCurrentIndex(c.direction);
        ResetLabelMatrix();
        UsedLabelCount() = c.used;
        TEtikett blank;
        blank.Count = c.used.toInt();
        AddLabelToMatrix(blank);
        TEtikett item;
        item.Kind = QLatin1Char('A');
        item.Row = 1;
        item.Count = 7;
        AddLabelToMatrix(item);
        EXPECT_EQ(matrixNumbers(), c.expected) << c.direction << ' ' << qPrintable(c.used);
    }
    // The running number counts the labels in fill order; the used ones not.
    EXPECT_EQ(RunningLabelNumber(3, 2), 1);
    EXPECT_EQ(RunningLabelNumber(1, 2), 0);
    d().EtikettenDruckrichtung->setCurrentIndex(1);
    ResetLabelMatrix();
    TEtikett item;
    item.Kind = QLatin1Char('A');
    item.Row = 1;
    item.Count = 6;
    AddLabelToMatrix(item);
    // Columns first with 6 labels: position 1 takes 1 and 2 down, position 2 starts with 3, so
    // position 2 of row 1 gives "I" = 3.
    TLabelContext label = partLabel(1, 2);
    label.MatrixRow = 1;
    EXPECT_EQ(LabelPlaceholderValue("I", label).trimmed(), "3");

    // Nine across: the ninth position does not exist, its labels are lost.
    d().ET_horizontal->setText("9");
    d().EtikettenDruckrichtung->setCurrentIndex(0);
    ResetLabelMatrix();
    item.Count = 10;
    AddLabelToMatrix(item);
    EXPECT_EQ(matrixNumbers(), QStringList({"1 2 3 4 5 6 7 8", "10"}));
}

TEST_F(LabelTest, LabelsCollectedByRowsByPlansAndOffcuts)
{
    // Row 3 has zero sizes. Rows 2, 5, 6 and 7 carry values the run refuses: a fractional
    // quantity, a text, a negative and an oversized length.
    rows({{"2", "SPAN", "500", "300"}, {"1,5", "MDF", "400", "200"}, {"4", "SPAN", "0", "0"}, {"3", "MDF", "600", "200"},
          {"1", "SPAN", "abc", "300"}, {"1", "SPAN", "-5", "300"}, {"1", "SPAN", "1000000000", "300"}});
    d().ET_horizontal->setText("8");
    d().EtikettenDruckrichtung->setCurrentIndex(0);
    // Sort order 0 collects by order rows, without an optimisation result.
    d().SetItemIndex(d().Etiketten_sortierung, 0);
    ResetLabelMatrix();
    CollectLabelItems(false);
    // 2 labels of row 1, 3 of row 4; none of the row without sizes, none of
    // the parts the run refuses (a quantity of 1,5, a length that is no
    // number, negative or too large): those are named.
    EXPECT_EQ(LabelMatrix().Rows.size(), 1);
    // A cell key reads kind|row|count|number within the item: two labels of row 1, then row 4's
    // three from position 3. Position 6 stays empty because there are 5 labels.
    EXPECT_EQ(LabelMatrix().Cell(1, 1), "A|1|2|1");
    EXPECT_EQ(LabelMatrix().Cell(3, 1), "A|4|3|1");
    EXPECT_EQ(LabelMatrix().Cell(6, 1), "");
    EXPECT_EQ(asked().last(), "Für diese Zeilen werden keine Etiketten gedruckt, da ihre Teile nicht optimiert werden:\r\n"
                              "Zeile 2: Stück \"1,5\" ist keine ganze Zahl.\r\n"
                              "Zeile 5: Länge \"abc\" ist keine Zahl.\r\n"
                              "Zeile 6: Länge \"-5\" darf nicht negativ sein.\r\n"
                              "Zeile 7: Länge \"1000000000\" ist zu groß (höchstens 100.000).");

    // By plan without a result: the notice without "!", and no parts.
    d().SetItemIndex(d().Etiketten_sortierung, 1);
    ResetLabelMatrix();
    CollectLabelItems(false);
    EXPECT_EQ(asked().last(), "Der Auftrag wurde noch nicht optimiert");
    EXPECT_EQ(LabelMatrix().Cell(1, 1), "");

    // SPAN plan repeated twice holding row 1 as 2 x 1 parts, an offcut R17, then an MDF plan
    // holding row 2.
    Order().OptimisationResult = {plan("SPAN", 2), part(1, 2, 1),
                                  remnantLine(Engine::Classic, "R17", 0, 0, 12345, 6000), plan("MDF"), part(2, 1, 1)};
    d().Restetiketten->setChecked(true);
    // Fills the print dialog's material list; the unchecked MDF keeps row 2 off the labels.
    FillPrintMaterialList();
    QListWidget* list = FO_Drucken().Druck_platten;
    list->findItems("MDF", Qt::MatchExactly).first()->setCheckState(Qt::Unchecked);
    ResetLabelMatrix();
    CollectLabelItems(false);
    // 2 x 2 x 1 labels of row 1, MDF left out; the offcut twice (plan repeat).
    EXPECT_EQ(matrixNumbers(), QStringList({"1 2 3 4 1 2"}));
    // Result sizes are in tenths of a millimetre (12345 becomes 1234,5 and 6000 becomes 600,0).
    // The count 2 comes from the plan repeat.
    EXPECT_EQ(LabelMatrix().Cell(5, 1), "R|0|2|SPAN|R17|1234,5|600,0|||1");
    TEtikett offcut;
    int number = 0;
    ASSERT_TRUE(ParseLabelKey(LabelMatrix().Cell(5, 1), offcut, number));
    EXPECT_EQ(offcut.Length, 1234.5);
    EXPECT_EQ(offcut.RemnantId, "R17");

    // A bar's offcut: its width field holds the bar marker, not a width.
    PlanHeader barPlan;
    barPlan.material = QStringLiteral("ALU40");
    barPlan.length = 50000;
    // Width 1 marks the plan as a bar.
    barPlan.width = 1;
    Order().OptimisationResult = {planLine(barPlan), remnantLine(Engine::Classic, "R18", 0, 0, 25920, 1)};
    // Remnants only, so the single cell is the bar's offcut. It is switched off again straight
    // after so later collections are unaffected.
    d().NurRestetiketten->setChecked(true);
    ResetLabelMatrix();
    CollectLabelItems(false);
    d().NurRestetiketten->setChecked(false);
    EXPECT_EQ(LabelMatrix().Cell(1, 1), "R|0|1|ALU40|R18|2592,0|0,0|||1");
    TLabelContext c;
    ASSERT_TRUE(ParseLabelKey(LabelMatrix().Cell(1, 1), c.Item, c.Number));
    c.Position = 1;
    // The bar marker gives width 0, padded with blanks to three characters like every short value
    // here.
    EXPECT_EQ(ExpandLabelPlaceholder("6", c), "0  ");
}

// ------------------------------------------------------------ placeholders

TEST_F(LabelTest, PlaceholdersAreExpandedPaddedCutAndEscaped)
{
    rows({{"1", "SPAN", "1234,56", "600"}});
    Order().SG_Quorix.SetCell(8, 1, "ABS 2");
    Order().SG_Quorix.SetCell(10, 1, "ABS 1");
    Order().SG_Quorix.SetCell(3, 1, "Bemerkung {x}");
    TLabelContext label = partLabel(1);
    struct Case {
        QString placeholder, expected;
    };
    // "K:3" cuts the customer to three characters. "\F" and a bare "Z" keep the length as typed;
    // "\Z" gives the pinned 1231,6 with edge columns 8 and 10 filled. Column 0 is the row number.
    // An unknown column gives an error text. "_" reads as a blank, so "b x" cut to two gives "b ".
    // Braces are escaped for RTF.
    const QList<Case> cases = {
        {"K:3", "Mei"},
        {"5\\Z", "1231,6"},
        {"5\\F", "1234,56"},
        {"5Z", "1234,56"},
        {"6", "600"},
        {"0", "1  "},
        {"128", "FEHLER : \"128\""},
        {"E", "1  "},
        {"b_x:2", "b "},
        {"3", "Bemerkung \\{x\\}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandLabelPlaceholder(c.placeholder, label), c.expected) << qPrintable(c.placeholder);
    Order().Header.set("Kunde", "Li");
    // Values shorter than three characters are padded with blanks: "Li" becomes "Li ".
    EXPECT_EQ(ExpandLabelPlaceholder("K", label), "Li ");
    Order().Header.set("Kunde", "Back\\slash {Co}");
    // Cut first, then escaped: the first 12 characters "Back\slash {" get the backslash doubled
    // and the brace escaped.
    EXPECT_EQ(ExpandLabelPlaceholder("K:12", label), "Back\\\\slash \\{");

    // In the label text: a placeholder ends at a blank; an empty position gives nothing.
    Order().Header.set("Kunde", "Meier");
    d().EtikettenDruckrichtung->setCurrentIndex(0);
    ResetLabelMatrix();
    TEtikett item = label.Item;
    AddLabelToMatrix(item);
    // FillLabelText takes (position, row, text). "<K x>" is no placeholder as a whole: "<K" ends
    // at the blank and expands to Meier, and " x>" stays as typed.
    EXPECT_EQ(FillLabelText(1, 1, "{\\b <K:3>} <K x> <5\\\\Z>}"), "{\\b Mei} Meier x> 1231,6}");
    // Position 2 holds no label, so the whole text comes out empty.
    EXPECT_EQ(FillLabelText(2, 1, "{<K>}"), "");

    // A remnant shows its own sizes; column 9 is empty.
    TLabelContext rest;
    rest.Item.Kind = QLatin1Char('R');
    rest.Item.RemnantId = "17";
    rest.Item.Length = 812.5;
    rest.Item.Material = "SPAN";
    // A remnant's length comes from its item, not from an order row; "1" gives "R" and its id.
    EXPECT_EQ(LabelPlaceholderValue("5", rest), "812,5");
    EXPECT_EQ(LabelPlaceholderValue("1", rest), "R 17");
    EXPECT_EQ(LabelPlaceholderValue("9", rest), "   ");
}

TEST_F(LabelTest, BarcodeFieldValues)
{
    rows({{"3", "SPAN", "1234,56", "600"}});
    TLabelContext label = partLabel(1);
    MainSettings().BarcodeFields = {"5:6.1", "5:6", "<#009>", "<AB>", "RESTID", "0"};
    // "5:6.1" gives the length with six digits before the point and one after. "5:6" gives it in
    // tenths, 12346, zero-padded to six.
    EXPECT_EQ(BarcodeFieldValue(label, 1), "001234.6");
    EXPECT_EQ(BarcodeFieldValue(label, 2), "012346");
    // "<#009>" is a character code; "<AB>" is taken literally; RESTID is empty on a part label;
    // "0" is the row number.
    EXPECT_EQ(BarcodeFieldValue(label, 3), "\t");
    EXPECT_EQ(BarcodeFieldValue(label, 4), "AB");
    EXPECT_EQ(BarcodeFieldValue(label, 5), "");
    EXPECT_EQ(BarcodeFieldValue(label, 6), "1");
    MainSettings().BarcodeFields = {"RESTID:5", "RESTARTIKELNR", "AUFTRAG", "2:3", "", "5:6"};
    TLabelContext rest;
    rest.Item.Kind = QLatin1Char('R');
    rest.Item.RemnantId = "R17";
    rest.Item.Material = "SPAN";
    // "RESTID:5" pads the remnant id's digits to five; RESTARTIKELNR is the material; AUFTRAG
    // gives the customer here.
    EXPECT_EQ(BarcodeFieldValue(rest, 1), "00017");
    EXPECT_EQ(BarcodeFieldValue(rest, 2), "SPAN");
    EXPECT_EQ(BarcodeFieldValue(rest, 3), "Meier");
    EXPECT_EQ(BarcodeFieldValue(rest, 6), "000000");
    // The quantity 3 in tenths is 30, padded to three: "030".
    EXPECT_EQ(BarcodeFieldValue(label, 4), "030");
    // The fields joined without separators: 00017 + SPAN + Meier + 000 (field 4 on the remnant) +
    // field 5 empty + 000000.
    EXPECT_EQ(LabelBarcodeText(rest), "00017SPANMeier000000000");
}

TEST_F(LabelTest, EdgePictogramsAndPicturesAreFoundOrLeftEmpty)
{
    rows({{"1", "SPAN", "500", "300"}});
    Order().SG_Quorix.SetCell(7, 1, "ABS 2");
    Order().SG_Quorix.SetCell(9, 1, "ABS 2");
    // Edges in columns 7 and 9 give V and H; the other two places show "-".
    EXPECT_EQ(EdgePictogramCode(1), "V-H-");
    QDir(home.path()).mkdir("Images");
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // Saved in lowercase; the pictogram is still found.
    ASSERT_TRUE(picture.save(home.file("Images/etikettenkantenv-h-.bmp"), "BMP"));
    const TLabelContext label = partLabel(1, 2);
    PlaceEdgePictogram("c10/5", label);
    const TLabelImages images = LabelImages(2);
    // The 20 x 10 picture is placed 24 x 14, and the top 5 comes from "c10/5".
    EXPECT_EQ(images.Edge->Width(), 24);
    EXPECT_EQ(images.Edge->Height(), 14);
    EXPECT_EQ(images.Edge->Top(), 5);

    Order().SG_Quorix.SetCell(8, 1, "ABS 2");
    // Column 8 now changes the code, so its picture is missing and the pictogram is emptied, not
    // left showing the old one.
    PlaceEdgePictogram("c10/5", label);   // EtikettenKantenVLH-.BMP is missing
    EXPECT_EQ(images.Edge->Width(), 0);
    EXPECT_TRUE(images.Edge->Picture().isNull());

    ASSERT_TRUE(picture.save(home.file("logo.bmp"), "BMP"));
    // The picture is looked up in the home folder; the upper-case name finds logo.bmp.
    PlaceLabelPicture("C1/2/LOGO.BMP", label);
    EXPECT_EQ(images.Picture->Width(), 24);
    PlaceLabelPicture("C1/2/fehlt.bmp", label);
    EXPECT_EQ(images.Picture->Width(), 0);
    // Positions beyond the fourth carry no pictures.
    PlaceLabelPicture("C1/2/LOGO.BMP", partLabel(1, 5));
    EXPECT_TRUE(LabelImages(5).Picture == nullptr);
}

// A picture a label file names is read only where every user who could
// have written the label file could read it himself: another user's label
// file naming a private picture of the running user prints the sheet
// without it and names the picture and that user; the running user's own
// label file naming the same picture prints it.
TEST_F(LabelTest, APictureNamedInAnotherUsersLabelFileIsReadOnlyWhereThatUserMayRead)
{
    SKIP_WITHOUT_TOOL("pdfimages");
    // Needs a second account; the test skips where the account is not available.
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    // The other user gets to the folder where his file lies.
    ASSERT_TRUE(testsupport::chmodPath(home.path(), 0755));
    // A placeholder reads "_" as a blank: a folder without one.
    QTemporaryDir closed(QDir::tempPath() + "/privat-XXXXXX");
    ASSERT_TRUE(closed.isValid());
    ASSERT_TRUE(testsupport::chmodPath(closed.path(), 0700));
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString secret = closed.filePath("geheim.bmp");
    // The picture can be read by the running user only.
    ASSERT_TRUE(picture.save(secret, "BMP"));
    ASSERT_TRUE(testsupport::chmodPath(secret, 0600));
    rows({{"1", "SPAN", "500", "300"}});
    // Counts the lines pdfimages lists for each run. Only the comparison between the two runs
    // matters, so header lines do not affect the result.
    QMap<bool, int> imagesPrinted;
    for (const bool othersFile : {true, false}) {
        SCOPED_TRACE(othersFile ? "label file of another user" : "label file of the running user");
        const QString labels = home.file("BILD.ETK");
        QFile::remove(labels);
        // Removed first so the file is written new and owned by the running user in the second
        // run.
        ASSERT_TRUE(home.writeFile("BILD.ETK", "1|1|100|50|0|0|1|0|0|||||0|0|0|\r\nArial|10|0\r\n{\\rtf1\\ansi <C1/2/" +
                                                   QFile::encodeName(secret) + ">\\par\r\n}\r\n"));
        if (othersFile) {
            // Hands the label file to the other user, who cannot read the private picture.
            ASSERT_EQ(::chown(QFile::encodeName(labels).constData(), other.uid(), other.gid()), 0);
        }
        FO_Drucken().etikett->setText("BILD.ETK");
        const qsizetype askedBefore = asked().size();
        PrintDocumentsByName("A", "ETIKETT");
        const QString file = QDir(pdfFolder).absoluteFilePath("Meier_Etiketten.PDF");
        ASSERT_TRUE(QFile::exists(file));
        const QStringList listed = testsupport::runTool("pdfimages", {"-list", file}).output.split('\n', Qt::SkipEmptyParts);
        imagesPrinted[othersFile] = int(listed.size());
        const QStringList told = asked().mid(askedBefore);
        const QString named = told.filter("geheim.bmp").join('\n');
        if (othersFile) {
            EXPECT_TRUE(named.startsWith("Diese Bilder wurden nicht gedruckt:")) << told.join('\n').toStdString();
            EXPECT_TRUE(named.contains(QDir::toNativeSeparators(secret))) << named.toStdString();
            EXPECT_TRUE(named.contains(other.name())) << named.toStdString();
        } else {
            EXPECT_TRUE(named.isEmpty()) << named.toStdString();
        }
        QFile::remove(file);
    }
    // More image lines where the running user's own file named the picture.
    EXPECT_GT(imagesPrinted.value(false), imagesPrinted.value(true));
}

// ------------------------------------------------------------ the sheet

TEST_F(LabelTest, LabelsDownOfZeroAreRefused)
{
    // Zero labels down is refused before any sheet is made.
    d().ET_vertikal->setText("0");
    PrintLabels("A", "ETIKETT");
    EXPECT_TRUE(asked().last().contains("mindestens")) << qPrintable(asked().last());
    EXPECT_TRUE(pdfFiles(pdfFolder).isEmpty());
}

TEST_F(LabelTest, ALabelRollIsOneRowHigh)
{
    SKIP_WITHOUT_TOOL("pdfinfo");
    // One label per sheet, 100 x 50 mm, so the two labels of row 1 give two pages.
    home.writeFile("ROLLE.ETK", labelFile("1|1|100|50|0|0|1|0|0|||||0|0|0|"));
    FO_Drucken().etikett->setText("ROLLE.ETK");
    rows({{"2", "SPAN", "500", "300"}});
    PrintDocumentsByName("A", "ETIKETT");
    const QString file = QDir(pdfFolder).absoluteFilePath("Meier_Etiketten.PDF");
    ASSERT_TRUE(QFile::exists(file)) << qPrintable(pdfFiles(pdfFolder).join(','));
    const QString info = testsupport::runTool("pdfinfo", {file}).output;
    EXPECT_TRUE(info.contains("283.5 x 143 pts")) << qPrintable(info);
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2"))) << qPrintable(info);
}

TEST_F(LabelTest, NoLabelsGiveOnePageWithItsPageNumberOnly)
{
    SKIP_WITHOUT_TOOL("pdfinfo");
    SKIP_WITHOUT_TOOL("pdftotext");
    home.writeFile("LEER.ETK", labelFile("3|8|70|37|0|10|1|0|0|||||0|0|0|"));
    FO_Drucken().etikett->setText("LEER.ETK");
    // No order rows, so the sheet has no labels at all.
    rows({});
    // Answers the used-labels question with OK and leaves other dialogs unanswered.
    PrintDialogExec() = [](QDialog& dialog) { return dynamic_cast<TEtikettenEingabeForm*>(&dialog) ? 1 : 0; };
    PrintDocumentsByName("A", "ETIKETT");
    const QString file = QDir(pdfFolder).absoluteFilePath("Meier_Etiketten.PDF");
    ASSERT_TRUE(QFile::exists(file)) << qPrintable(pdfFiles(pdfFolder).join(','));
    EXPECT_TRUE(testsupport::runTool("pdfinfo", {file}).output.contains(QRegularExpression("Pages:\\s+1\\b")));
    EXPECT_EQ(testsupport::runTool("pdftotext", {file, "-"}).output.simplified(), "Seite 1");
}

// ------------------------------------------------------------ CSV

TEST_F(LabelTest, CsvFileMatchesTheGoldenFile)
{
    // Row 2's material has quotes, to show they are written inside the field quotes unchanged.
    rows({{"3", "SPAN", "500", "300"}, {"1", "MDF \"hell\"", "400", "200,5"}});
    Order().OptimisationResult = {plan("SPAN"), part(1, 1, 1), remnantLine(Engine::Classic, "12345", 0, 0, 8000, 4500)};
    d().SetItemIndex(d().Etiketten_sortierung, 0);
    d().Restetiketten->setChecked(true);
    d().EtikettenZuschnittsmass->setChecked(false);
    FO_Drucken().etikett->setText("TEST.ETK");
    // Heading line: "Auftrag" and the 29 grid headings, each quoted and followed by ";", ending in
    // CRLF.
    QString header = "\"Auftrag\";";
    for (int c = 0; c < 29; ++c)
        header += "\"" + Order().SG_Quorix.GetCells(c, 0) + "\";";
    header += "\r\n";
    // A label line: the order file, the given seven columns and 22 empty ones, 30 fields in all.
    const auto line = [](const QString& first7) {
        QString l = "\"Meier.WOP\";" + first7;
        for (int c = 7; c < 29; ++c)
            l += "\"\";";
        return l + "\r\n";
    };
    const QString row1 = line("\"1\";\"Teil 1\";\"3\";\"\";\"SPAN\";\"500\";\"300\";");
    const QString row2 = line("\"2\";\"Teil 2\";\"1\";\"\";\"MDF \"hell\"\";\"400\";\"200,5\";");
    ASSERT_TRUE(ExportLabelsCsv(namegate::Named::own(home.file("etiketten.txt"))));
    // By rows: row 1's quantity 3 gives three lines and row 2 one. The offcut in the result is not
    // written in this order.
    EXPECT_EQ(codepage::fromAnsi(home.readFile("etiketten.txt")), header + row1 + row1 + row1 + row2);
    EXPECT_EQ(asked().last(), "Daten wurden in " + home.file("etiketten.txt") + " gespeichert");
    // A part the run refuses has no line; the notice names it.
    Order().SG_Quorix.SetRowCount(4);
    // Row 3 is added with a length the run refuses.
    Order().SG_Quorix.SetCells(ColMenge, 3, "1");
    Order().SG_Quorix.SetCells(ColLaenge, 3, "-5");
    Order().SG_Quorix.SetCells(ColBreite, 3, "300");
    ASSERT_TRUE(ExportLabelsCsv(namegate::Named::own(home.file("etiketten.txt"))));
    EXPECT_EQ(codepage::fromAnsi(home.readFile("etiketten.txt")), header + row1 + row1 + row1 + row2);
    EXPECT_EQ(asked().last(), "Daten wurden in " + home.file("etiketten.txt") + " gespeichert\r\n"
                              "Für diese Zeilen sind keine Etiketten darin, da ihre Teile nicht optimiert werden:\r\n"
                              "Zeile 3: Länge \"-5\" darf nicht negativ sein.");
    // Drops the refused row again for the by-plan export.
    Order().SG_Quorix.SetRowCount(3);

    // By plan: offcut lines, the remnant id cut to four characters.
    d().SetItemIndex(d().Etiketten_sortierung, 1);
    // The label file named in the print dialog is rewritten with remnant labels and by-plan order
    // as well.
    home.writeFile("TEST.ETK", labelFile("3|2|70|37|0|10|0|1|1|Zebra||||0|0|0|"));
    ASSERT_TRUE(ExportLabelsCsv(namegate::Named::own(home.file("etiketten.txt"))));
    // The offcut line has "-2" where a part has its row; its id 12345 is cut to "1234", and the
    // tenths 8000 and 4500 become 800 and 450.
    const QString offcut = "\"Meier.WOP\";\"-2\";\"R 1234\";\"1\";\"Restplatte\";\"SPAN\";\"800\";\"450\";" +
                           QString("\"\";").repeated(22) + "\r\n";
    EXPECT_EQ(codepage::fromAnsi(home.readFile("etiketten.txt")), header + row1 + offcut);

    // A file that cannot be written is named, never reported as saved.
    atomicfile::setWriteFault([](const QString&) { return true; });
    // Every write fails: the export returns false and names the file.
    EXPECT_FALSE(ExportLabelsCsv(namegate::Named::own(home.file("etiketten.txt"))));
    EXPECT_TRUE(asked().last().startsWith("Die Etiketten-Datei " + home.file("etiketten.txt")));
}

TEST_F(LabelTest, PrintDialogAndUsedLabels)
{
    rows({{"1", "SPAN", "500", "300"}});
    home.writeFile("ZWEI.ETK", labelFile("2|2|50|30|0|0|1|0|0|||||0|0|0|"));
    FO_Drucken().etikett->setText("TEST.ETK");
    int shown = 0;
    // First run: the label dialog picks ZWEI.ETK from its drop-down and returns 6, which goes on
    // to print. The used-labels question then gets 3 used labels and "to page 2".
    PrintDialogExec() = [&](QDialog& dialog) {
        ++shown;
        if (auto* form = dynamic_cast<TEtikettenForm*>(&dialog)) {
            form->EtikettDropDown();
            EXPECT_GE(form->Etikett->findText("ZWEI.ETK"), 0);
            form->Etikett->setCurrentText("ZWEI.ETK");
            return 6;
        }
        if (auto* ask = dynamic_cast<TEtikettenEingabeForm*>(&dialog)) {
            ask->Anzahl->setValue(3);
            ask->Bis_Seite->setText("2");
            return 1;
        }
        return 0;
    };
    ShowLabelPrintDialog();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(FO_Drucken().etikett->text(), "ZWEI.ETK");
    EXPECT_EQ(UsedLabelCount(), "3");
    EXPECT_EQ(FO_Drucken().Bis_Seite->text(), "2");
    EXPECT_EQ(pdfFiles(pdfFolder), QStringList({"Meier_Etiketten.PDF"}));
    // ZWEI.ETK has 2 across. Three used labels fill (1,1), (2,1) and (1,2), so row 1's label lands
    // at position 2 of row 2.
    EXPECT_EQ(LabelMatrix().Cell(2, 2), "A|1|1|1");

    // "Vorschau" and "Drucken" without a label ask for one; the dialog stays.
    for (QPushButton* button : {EtikettenForm().BitBtn3, EtikettenForm().BitBtn4}) {
        home.dialogs.seam->clearAsked();
        EtikettenForm().Etikett->setCurrentText(QString());
        EtikettenForm().setResult(-1);
        EtikettenForm().show();
        button->click();
        EXPECT_TRUE(EtikettenForm().isVisible());
        EXPECT_EQ(EtikettenForm().result(), -1);
        EXPECT_EQ(home.dialogs.seam->askedTexts(), QStringList{"Bitte ein Etikett auswählen."});
        EtikettenForm().hide();
    }

    // "Datei speichern": the CSV file goes where the save dialog says.
    PrintDialogExec() = [](QDialog& dialog) { return dynamic_cast<TEtikettenForm*>(&dialog) ? 10 : 0; };
    home.dialogs.seam->queueText(home.file("gewaehlt.txt"));
    ShowLabelPrintDialog();
    // The save dialog is the second-to-last question, because the export then reports where it
    // saved.
    EXPECT_EQ(home.dialogs.seam->asked().at(home.dialogs.seam->asked().size() - 2).caption, "Datei speichern");
    EXPECT_TRUE(QFile::exists(home.file("gewaehlt.txt")));

    // Every material of the print list can be chosen, beyond 256 too.
    QListWidget* list = FO_Drucken().Druck_platten;
    list->clear();
    // 300 materials, more than 256, all checked.
    for (int i = 0; i < 300; ++i) {
        auto* item = new QListWidgetItem(QStringLiteral("M%1").arg(i), list);
        item->setCheckState(Qt::Checked);
    }
    // Only the first and the last stay checked; every other item is unchecked.
    home.dialogs.seam->queueChecked({0, 299});
    ChooseLabelMaterials();
    EXPECT_EQ(list->item(299)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
}

TEST_F(LabelTest, UsedLabelsUnattendedTakeAFreshSheetAndACancelByAPersonStopsThePrint)
{
    // The question is not answered: no one there (batch, production run) or a person cancelling.
    PrintDialogExec() = [](QDialog&) { return 0; };
    QString used = "7";
    QLineEdit from, to;
    to.setText("9");
    // Unattended, the question counts as a fresh sheet: no used labels, from page 1, no last page,
    // and the print goes on.
    EXPECT_TRUE(AskUsedLabels(used, &from, &to));
    EXPECT_EQ(used, "0");
    EXPECT_EQ(from.text(), "1");
    EXPECT_EQ(to.text(), "");

    // With a person there, the same result counts as a cancel: false, and the used count is left
    // as it was.
    testsupport::AttendedSeam attended;
    used = "7";
    EXPECT_FALSE(AskUsedLabels(used, &from, &to));
    EXPECT_EQ(used, "7");
}

TEST_F(LabelTest, BarcodesOfTheFieldsAreReadBackFromTheSheet)
{
    SKIP_WITHOUT_TOOL("zbarimg");
    SKIP_WITHOUT_TOOL("pdftoppm");
    rows({{"1", "SPAN", "1234,5", "600"}});
    // Joined fields: MEIER, "-" adds nothing, row 1, length 1234,5 in tenths padded to six
    // (012345), field 5 empty, and character 45, a hyphen.
    MainSettings().BarcodeFields = {"AUFTRAG", "-", "0", "5:6", "", "<#045>"};
    struct Case {
        int t;
        QString symbology;
    };
    // The last number of "<B20/10/80/t>" chooses the symbology; 0 and 4 give Code 39 and 7 gives
    // Code 128.
    for (const Case& c : {Case{0, "CODE-39"}, Case{4, "CODE-39"}, Case{7, "CODE-128"}}) {
        home.writeFile("CODE.ETK", "1|1|100|50|0|0|1|0|0|||||0|0|0|\r\nArial|10|0\r\n{\\rtf1\\ansi <B20/10/80/" +
                                       QByteArray::number(c.t) + ">\\par\r\n}\r\n");
        FO_Drucken().etikett->setText("CODE.ETK");
        PrintDocumentsByName("A", "ETIKETT");
        const QString file = QDir(pdfFolder).absoluteFilePath("Meier_Etiketten.PDF");
        ASSERT_TRUE(QFile::exists(file));
        const QString png = home.file("label");
        testsupport::runTool("pdftoppm", {"-r", "300", "-png", "-singlefile", file, png});
        const auto r = testsupport::runTool("zbarimg", {"-q", png + ".png"});
        // "-" names no column and is left out; the row number; the length in tenths.
        EXPECT_TRUE(r.output.contains(c.symbology + ":MEIER1012345-")) << c.t << qPrintable(r.output);
        QFile::remove(file);
    }
    // A text the type cannot carry leaves the barcode out and says why.
    home.writeFile("CODE.ETK", "1|1|100|50|0|0|1|0|0|||||0|0|0|\r\nArial|10|0\r\n{\\rtf1\\ansi <B20/10/80/15>\\par\r\n}\r\n");
    PrintDocumentsByName("A", "ETIKETT");
    EXPECT_TRUE(asked().last().startsWith("Diese Barcodes konnten nicht gedruckt werden:\r\n\"MEIER1012345-\"")) << qPrintable(asked().last());
}

TEST_F(LabelTest, BarcodeBarsAreWholeDotsOfTheLabelPrinterOrTheBarcodeIsLeftOut)
{
    // Two dots at least, never below 0.169 mm; wide bars whole dots too.
    struct Dots {
        int dpi, narrow;
    };
    // Two dots at least, and 0.169 mm at least: at 600 dpi that is 0.169 x 600 / 25.4 = 3.99, so 4
    // dots; at 1200 dpi 7.98, so 8.
    for (const Dots& d : {Dots{203, 2}, Dots{300, 2}, Dots{150, 2}, Dots{600, 4}, Dots{1200, 8}})
        EXPECT_EQ(NarrowestBarcodeDots(d.dpi), d.narrow) << d.dpi;
    // 2 x 25.4 / 203 = 0.2502 mm.
    EXPECT_GE(2 * 25.4 / 203, 0.25) << "two dots of a 203 dpi printer";
    struct Wide {
        int narrow;
        double ratio;
        int wide;
    };
    // Narrow dots times the ratio, rounded to whole dots: 2 x 2.5 = 5, 3 x 2.2 = 6.6 becomes 7, 4
    // x 3.0 = 12.
    for (const Wide& w : {Wide{2, 2.0, 4}, Wide{2, 2.5, 5}, Wide{3, 2.2, 7}, Wide{2, 1.5, 3}, Wide{4, 3.0, 12}})
        EXPECT_EQ(WideBarcodeDots(w.narrow, w.ratio), w.wide) << w.narrow << " " << w.ratio;

    const QString text = "KUECHE0123456789";
    for (platform::BarcodeType type : {platform::BarcodeType::Code39, platform::BarcodeType::Code128B}) {
        platform::Barcode symbol;
        platform::BarcodeSpec request;
        request.type = type;
        request.text = text;
        // Encoded with modules of width 1, so the symbol's width is its module count.
        request.moduleWidth = 1;
        ASSERT_TRUE(symbol.encode(request));
        // The symbol's modules with the quiet zone after it, at the ratio 2.
        const double modules = symbol.size().width() + kBarcodeQuietModules;
        // The symbol's width in layout units at the narrowest bars: modules x dots x 144 / dpi.
        // The cases set the room just above or below it.
        const auto units = [modules](int dpi) { return modules * NarrowestBarcodeDots(dpi) * 144.0 / dpi; };
        struct Case {
            int dpi, room, dots;
        };
        // Room 0 means the label width is unknown and the narrowest dots are used. A room too
        // small gives 0 (left out) instead of narrower bars. An unknown printer (dpi 0) is treated
        // as 203 dpi.
        const QList<Case> cases = {
            {203, 0, 2},                                     // the label's width is not known
            {203, int(std::ceil(units(203))), 2},            // fits at two dots (0.25 mm)
            {203, int(std::floor(units(203))) - 1, 0},       // does not: left out, no narrower bars
            {0, int(std::floor(units(203))) - 1, 0},         // the printer not known: as at 203 dpi
            {300, int(std::ceil(units(300))), 2},            // a 300 dpi printer: two of its dots
            {300, int(std::floor(units(300))) - 1, 0},
            {600, int(std::ceil(units(600))), 4},
        };
        for (const Case& c : cases)
            EXPECT_EQ(LabelBarcodeDots(type, text, 2.0, c.room, c.dpi), c.dots) << int(type) << " " << c.dpi << " " << c.room;
    }

    // The resolution as the print system writes it.
    struct Option {
        const char* value;
        int dpi;
    };
    // A leading "*" marks the default choice; in "600x300dpi" the first number counts; a bare
    // number is taken; text without a number gives 0.
    for (const Option& o : {Option{"203dpi", 203}, Option{"*300dpi", 300}, Option{"*600x300dpi", 600},
                            Option{"300", 300}, Option{"Draft", 0}, Option{"dpi", 0}, Option{"", 0}})
        EXPECT_EQ(platform::ResolutionOfOption(o.value), o.dpi) << o.value;
}

TEST_F(LabelTest, ADesignedSheetPutsTextsBarcodesAndPictogramsWhereTheLayoutSays)
{
    SKIP_WITHOUT_TOOL("pdftotext");
    // 3 across, 2 down, 60 x 30 mm, left margin 10 mm, top margin 20 mm, 5 labels used.
    rows({{"2", "SPAN", "500", "300"}});
    Order().SG_Quorix.SetCell(7, 1, "ABS 2");
    // Barcode field "0" alone: the row number.
    MainSettings().BarcodeFields = {"0", "", "", "", "", ""};
    QDir(home.path()).mkdir("Images");
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // The pictogram for an edge in column 7 only.
    ASSERT_TRUE(picture.save(home.file("Images/EtikettenKantenV---.BMP"), "BMP"));
    // 3 across, 2 down, 60 x 30 mm labels at left 10, top 20. The text is "<K:3> Nr <I>", then a
    // barcode at offset 0 and the pictogram at offset 100/10.
    home.writeFile("BOGEN.ETK", "3|2|60|30|10|20|1|0|0|||||0|0|0|\r\nArial|10|0\r\n"
                                "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 <K:3> Nr <I>\\par\r\n"
                                "<B0/60/40/0><c100/10>\\par\r\n}\r\n");
    FO_Drucken().etikett->setText("BOGEN.ETK");
    // Five used labels: row 1's two labels fall at row 2 position 3 and row 3 position 1.
    PrintDialogExec() = [](QDialog& dialog) {
        if (auto* ask = dynamic_cast<TEtikettenEingabeForm*>(&dialog)) {
            ask->Anzahl->setValue(5);
            return 1;
        }
        return 0;
    };
    // Records the canvas calls of the report so image and line positions can be checked below.
    PDF_Form().PDFReport.RecordLayout = true;
    PrintDocumentsByName("A", "ETIKETT");
    PDF_Form().PDFReport.RecordLayout = false;
    const QString file = QDir(pdfFolder).absoluteFilePath("Meier_Etiketten.PDF");
    ASSERT_TRUE(QFile::exists(file));

    // Row 2, position 3: 10 + 2 x 60 mm from the left, 20 + 30 mm from the top
    // (x 5.67 layout units, halved into points); the second label is the first
    // of row 3 (the rows go on down the page as long as they fit).
    const QString bbox = testsupport::runTool("pdftotext", {"-bbox", file, "-"}).output;
    const QRegularExpression word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
    QList<QPointF> mei;
    QStringList words;
    for (auto m = word.globalMatch(bbox); m.hasNext();) {
        const auto w = m.next();
        words << w.captured(3);
        if (w.captured(3) == "Mei")
            mei << QPointF(w.captured(1).toDouble(), w.captured(2).toDouble());
    }
    ASSERT_EQ(mei.size(), 2) << qPrintable(words.join(' '));
    EXPECT_NEAR(mei[0].x(), 130 * 5.67 / 2, 6);
    EXPECT_NEAR(mei[0].y(), 50 * 5.67 / 2, 8);
    EXPECT_NEAR(mei[1].x(), 10 * 5.67 / 2, 6);
    EXPECT_NEAR(mei[1].y(), 80 * 5.67 / 2, 8);
    // The page number in the top margin; the running numbers count the labels,
    // not the used positions.
    EXPECT_EQ(words, QStringList({"Seite", "1", "Mei", "Nr", "1", "Mei", "Nr", "2"}));

    // The barcode and the pictogram of the first label at their offsets.
    const auto& pages = PDF_Form().PDFReport.RecordedPages;
    ASSERT_EQ(pages.size(), 1);
    QList<platform::PdfCanvasRecord> barcodes, edges;
    for (const platform::PdfCanvasRecord& r : pages[0]) {
        // Images are named by label position: both belong to position 3, the first label.
        if (r.Op == "image" && r.Text.startsWith("EtikettenImage3"))
            barcodes << r;
        if (r.Op == "image" && r.Text.startsWith("KantenImage3"))
            edges << r;
    }
    ASSERT_EQ(barcodes.size(), 1);
    ASSERT_EQ(edges.size(), 1);
    const auto lines = [](const QList<platform::PdfCanvasRecord>& page) {
        return std::count_if(page.begin(), page.end(), [](const platform::PdfCanvasRecord& r) { return r.Op == "line"; });
    };
    // A real print draws no frames around the labels.
    EXPECT_EQ(lines(pages[0]), 0);
    // The margin and the widths are each rounded before adding: 10 x 5.67 = 56.7 becomes 57, and
    // 60 x 5.67 = 340.2 becomes 340, so left = 57 + 2 x 340 = 737.
    const int left = int(RoundHalfAway(10 * 5.67)) + 2 * int(RoundHalfAway(60 * 5.67));
    EXPECT_NEAR(barcodes[0].Args[0], left, 1);
    EXPECT_NEAR(edges[0].Args[0], left + 100, 1);
    // Args[2] is the pictogram's width: 34 from the 30-pixel picture, four more as in the
    // pictogram test (20 becomes 24).
    EXPECT_NEAR(edges[0].Args[2], 34, 1);

    // The test print frames every label; it asks for no used labels.
    PDF_Form().PDFReport.RecordLayout = true;
    // BitBtn2 is the test print. It draws at least 8 frame lines, and with no used labels its
    // first label sits at position 1.
    d().BitBtn2Click();
    PDF_Form().PDFReport.RecordLayout = false;
    ASSERT_EQ(PDF_Form().PDFReport.RecordedPages.size(), 1);
    EXPECT_GE(lines(PDF_Form().PDFReport.RecordedPages[0]), 8);
    EXPECT_EQ(LabelMatrix().Cell(1, 1), "A|1|2|1");

    // Printed: a printer that is not there is named; the preview shows the sheet.
    QString name = "BOGEN.ETK";
    // Printer 1 is written into the label file, because the print reads the layout from the file.
    d().Etikettendrucker->setCurrentText("Zebra 4");
    ASSERT_TRUE(WriteLabelFile(name, false));
    PrintDocumentsByName("D", "ETIKETT");
    EXPECT_EQ(asked().last(), "Drucker Zebra 4 nicht gefunden");
    d().Etikettendrucker2->setCurrentText("Laser");
    ASSERT_TRUE(WriteLabelFile(name, false));
    writeOpener();
    // Printer 2 makes the print ask; index 2 is "Vorschau", which hands the sheet to the recording
    // opener.
    home.dialogs.seam->queueIndex(2);
    PrintDocumentsByName("D", "ETIKETT");
    EXPECT_TRUE(opened().contains(file)) << qPrintable(opened().join(','));
}

TEST_F(LabelTest, FixtureLayoutWritesTheGoldenCsvAndPrintsTheSheetToo)
{
    QFile::copy(testsupport::dataPath("labels/ADRESSE.ETK"), home.file("ADRESSE.ETK"));
    rows({{"2", "SPAN", "500", "300"}, {"1", "MDF \"hell\"", "400,5", "200"}, {"5", "SPAN", "0", "0"}});
    Order().SG_Quorix.SetCell(8, 1, "ABS 2");
    Order().SG_Quorix.SetCell(3, 2, "Griff; links");
    Order().OptimisationResult = {plan("SPAN", 2), part(1, 1, 1), remnantLine(Engine::Classic, "R1234", 0, 0, 8000, 4500),
                                  plan("MDF \"HELL\""), part(2, 1, 1)};
    // The CSV file goes to this path when printer 1 is "Ausgabe in Datei".
    settings::set("EtikettenDatei", home.file("etiketten.txt"));
    FO_Drucken().etikett->setText("ADRESSE.ETK");
    ASSERT_TRUE(ReadLabelFile(home.file("ADRESSE.ETK")));
    // Printer 1 "Ausgabe in Datei": the CSV file is written and the sheet still made.
    d().Etikettendrucker->setCurrentText("Ausgabe in Datei");
    QString name = "ADRESSE.ETK";
    ASSERT_TRUE(WriteLabelFile(name, false));
    // OK to the used-labels question; any other dialog returns 0.
    PrintDialogExec() = [](QDialog& dialog) { return dynamic_cast<TEtikettenEingabeForm*>(&dialog) ? 1 : 0; };
    PrintDocumentsByName("A", "ETIKETT");
    const QByteArray golden = [] {
        QFile f(testsupport::dataPath("labels/Meier_Etiketten.csv"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_EQ(home.readFile("etiketten.txt"), golden);
    EXPECT_TRUE(asked().contains("Daten wurden in " + home.file("etiketten.txt") + " gespeichert"));
    EXPECT_EQ(pdfFiles(pdfFolder), QStringList({"Meier_Etiketten.PDF"}));
    // Two labels of row 1 (plan twice), one of row 2, the offcut twice.
    EXPECT_EQ(matrixNumbers(), QStringList({"1 2 1", "1 2"}));
}

TEST_F(LabelTest, LabelTextIsEditedInTheEditorAndInTheOutsideEditor)
{
    d().ET_Hoehe->setText("37");
    // The text box height follows the label height: 37 mm gives 144 and 100 mm gives 257.
    FitLabelTextEdit();
    EXPECT_EQ(d().Etiketten_text->height(), 144);
    d().ET_Hoehe->setText("100");
    FitLabelTextEdit();
    EXPECT_EQ(d().Etiketten_text->height(), 257);

    // The editor gets the RTF, the label's extent and the placeholders; what it
    // gives back is the label text.
    int markX = 0, markY = 0;
    QStringList entries;
    // Stands in for the editor. It records the extent marks and the placeholder list it receives,
    // and returns the RTF with a blank appended.
    LabelEditorHooks().EditText = [&](const QString& rtf, int x, int y, const QStringList& e) {
        markX = x;
        markY = y;
        entries = e;
        return rtf + " ";
    };
    d().ET_Breite->setText("70");
    d().ET_Hoehe->setText("0");
    d().SpeedButton2Click();
    // Width 70 and height 0 place the extent marks at 266 and 76.
    EXPECT_EQ(markX, 266);
    EXPECT_EQ(markY, 76);
    EXPECT_TRUE(entries.contains("<A> = Auftrag"));
    EXPECT_TRUE(d().Etiketten_text->Rtf().endsWith("}\r\n "));
    LabelEditorHooks().EditText = {};

    // "Etikett ändern": the text goes through ETIKETT.RTF (in the temporary
    // folder) and comes back changed.
    const testsupport::ScopedTempFolder temp;
    bool disabled = false;
    // Stands in for the outside editor. It checks that the text box is disabled while the editor
    // runs and that the file is ETIKETT.RTF in the temporary folder, then writes new RTF there.
    LabelEditorHooks().OpenFile = [&](const QString& path) {
        disabled = !d().Etiketten_text->isEnabled();
        EXPECT_EQ(path, temp.path() + "/ETIKETT.RTF");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1\\ansi Neu <K>\\par\r\n}\r\n");
    };
    d().Etikett_aendernClick();
    EXPECT_TRUE(disabled);
    // The text box is enabled again once the outside editor returns.
    EXPECT_TRUE(d().Etiketten_text->isEnabled());
    EXPECT_EQ(d().Etiketten_text->Rtf(), "{\\rtf1\\ansi Neu <K>\\par\r\n}\r\n");
    EXPECT_EQ(d().Etiketten_text->toPlainText().trimmed(), "Neu <K>");

    // Only ETIKETT.RTF fails: the change stops with a notice and the text box stays usable.
    atomicfile::setWriteFault([](const QString& path) { return path.endsWith("ETIKETT.RTF"); });
    d().Etikett_aendernClick();
    EXPECT_TRUE(asked().last().endsWith("ETIKETT.RTF kann nicht erstellt werden!")) << qPrintable(asked().last());
    EXPECT_TRUE(d().Etiketten_text->isEnabled());
    LabelEditorHooks().OpenFile = {};
}

// A label typed in the designer, in the face a new label has there ("Sans
// Serif", the application's), prints in the PDF font of that face's kind
// with every letter where that font puts it: its words read back whole and
// none runs into the next.
TEST_F(LabelTest, ALabelTypedInTheDesignerPrintsItsWordsWhole)
{
    SKIP_WITHOUT_TOOL("pdftotext");
    SKIP_WITHOUT_TOOL("pdffonts");
    // The material holds umlauts and capitals; "<4>" prints it on each label.
    rows({{"2", "HDF 8 RÜCKWAND WEISS", "716", "596"}});
    d().Etiketten_text->SetRtf(QString());
    d().Etiketten_text->ApplyFont("Sans Serif", 10, 0);
    d().Etiketten_text->setFocus();
    // Typed key by key, umlauts as the keyboard gives them (a key with its text).
    for (const QChar ch : QString::fromUtf8("Rückwand übermaß <2>\nWilhelm Fläche <4>")) {
        if (ch == QLatin1Char('\n')) {
            QTest::keyClick(d().Etiketten_text, Qt::Key_Return);
            continue;
        }
        // Key code 0 with the character as text, the way a keyboard delivers an umlaut.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(d().Etiketten_text, &press);
        QCoreApplication::sendEvent(d().Etiketten_text, &release);
    }
    ASSERT_TRUE(d().Etiketten_text->toPlainText().contains(QString::fromUtf8("Rückwand übermaß")));
    QString name = "Entwurf.etk";
    ASSERT_TRUE(WriteLabelFile(name, false));
    ASSERT_TRUE(home.readFile("Entwurf.etk").contains("Sans Serif;")) << home.readFile("Entwurf.etk").toStdString();
    FO_Drucken().etikett->setText("Entwurf.etk");
    PrintDocumentsByName("A", "ETIKETT");
    const QString file = QDir(pdfFolder).absoluteFilePath("Meier_Etiketten.PDF");
    ASSERT_TRUE(QFile::exists(file)) << qPrintable(asked().join('|'));

    const auto fonts = testsupport::runTool("pdffonts", {file});
    // A Courier font in the PDF would mean the face was not mapped to a font of its kind.
    EXPECT_FALSE(fonts.output.contains("Courier")) << qPrintable(fonts.output);
    const auto bbox = testsupport::runTool("pdftotext", {"-bbox", file, "-"});
    ASSERT_EQ(bbox.exitCode, 0) << qPrintable(bbox.output);
    struct Word {
        double xMin, yMin, xMax;
        QString text;
    };
    QList<Word> words;
    static const QRegularExpression form(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
    for (auto it = form.globalMatch(bbox.output); it.hasNext();) {
        const auto m = it.next();
        words.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4)});
    }
    QStringList texts;
    for (const Word& w : words)
        texts << w.text;
    // Each word twice, once per label, because row 1's quantity is 2.
    for (const char* whole : {"Rückwand", "übermaß", "Wilhelm", "Fläche", "RÜCKWAND", "WEISS"})
        EXPECT_EQ(texts.count(QString::fromUtf8(whole)), 2) << whole << "\n" << qPrintable(texts.join(' '));
    // Words of one line, left to right: each ends before the next begins.
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        // Words within 0.5 of the same top count as one line and are ordered left to right;
        // otherwise the higher one comes first.
        return std::abs(a.yMin - b.yMin) > 0.5 ? a.yMin < b.yMin : a.xMin < b.xMin;
    });
    for (int i = 0; i + 1 < words.size(); ++i)
        if (std::abs(words[i].yMin - words[i + 1].yMin) <= 0.5) {
            EXPECT_LE(words[i].xMax, words[i + 1].xMin + 0.01)
                << qPrintable(words[i].text) << " " << qPrintable(words[i + 1].text);
        }
}

TEST_F(LabelTest, LabelTextEditorMarksTheLabelAndOffersThePlaceholders)
{
    d().ET_Breite->setText("50");
    d().ET_Hoehe->setText("25,5");
    bool shown = false;
    PrintDialogExec() = [&](QDialog& dialog) {
        auto* form = dynamic_cast<TEtikettenTextForm*>(&dialog);
        if (!form)
            return 0;
        shown = true;
        EXPECT_EQ(form->windowTitle(), "Etikett bearbeiten");
        EXPECT_EQ(form->Editor->ExtentMarkX(), 190);
        EXPECT_EQ(form->Editor->ExtentMarkY(), 97);
        EXPECT_TRUE(form->Editor->Text->toPlainText().contains("<K:3>"));
        // Every tool button stands in the bar, none behind its overflow.
        form->show();
        QCoreApplication::processEvents();
        for (const char* name : {"ToolButton1", "ToolButton32", "CutButton"}) {
            auto* b = form->findChild<QWidget*>(QString::fromLatin1(name));
            EXPECT_TRUE(b && b->isVisible()) << name;
        }
        form->hide();
        QTextCursor c = form->Editor->Text->textCursor();
        c.movePosition(QTextCursor::Start);
        form->Editor->Text->setTextCursor(c);
        for (QAction* a : form->PlaceholderMenu->actions())
            if (a->text() == "<K> = Kunde")
                a->trigger();
        return 1;
    };
    d().SpeedButton2Click();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(d().Etiketten_text->toPlainText().startsWith("<K><K:3>"));
    EXPECT_TRUE(d().Etiketten_text->Rtf().contains("<K><K:3>"));

    // Closed without a change, the text keeps its RTF byte for byte.
    ASSERT_TRUE(ReadLabelFile(home.file("TEST.ETK")));
    PrintDialogExec() = [](QDialog&) { return 0; };
    d().SpeedButton2Click();
    EXPECT_EQ(codepage::toAnsi(d().Etiketten_text->Rtf()), kRtf);
}

TEST_F(LabelTest, RemnantLabelsComeFromTheChosenRecordsOfTheRemnantTable)
{
    // Remnant table records: id|material|length|width|count|order|store. Record 0002 is never
    // selected.
    home.writeFile("Rest.DAT", "0001|SPAN19|1250|830|2|Alt|Lager 1|\r\n0002|SPAN19|600|400|5|Alt|Lager 1|\r\n"
                               "0003|MDF|300,5|300|1|Auftrag1|Lager 2|\r\n");
    // Two across, one down, 100 x 50 mm. The text names the id, material, sizes, store, order and
    // column 9.
    home.writeFile("rest.etk", "2|1|100|50|0|0|1|0|0|||||0|0|0|\r\nArial|10|0\r\n"
                               "{\\rtf1\\ansi <1> <4> <5>x<6> <L> <U> <9>|\\par\r\n}\r\n");
    FreeTables();
    // Recreates the tables so Rest reads the file just written.
    CreateTables();
    ASSERT_TRUE(Rest->Open());
    // Labels follow the order of the selection: 0003 first, then 0001.
    QStringList& selection = RemnantLabelSelection();
    ASSERT_TRUE(LocateKey("0003", Rest));
    selection << Rest->GetBookmark();
    ASSERT_TRUE(LocateKey("0001", Rest));
    selection << Rest->GetBookmark();
    PrintDocumentsByName("A", "RESTETIKETT");
    selection.clear();
    // -1 in the second field marks a table remnant (0 for one from the result). The count is the
    // record's count, so 0001 gives two labels.
    EXPECT_EQ(LabelMatrix().Cell(1, 1), "R|-1|1|MDF|0003|300,5|300,0|Lager 2|Auftrag1|1");
    EXPECT_EQ(LabelMatrix().Cell(2, 1), "R|-1|2|SPAN19|0001|1250,0|830,0|Lager 1|Alt|1");
    EXPECT_EQ(LabelMatrix().Cell(1, 2), "R|-1|2|SPAN19|0001|1250,0|830,0|Lager 1|Alt|2");
    EXPECT_EQ(LabelMatrix().Rows.size(), 2);
    // The text check runs only where pdftotext exists; the matrix checks run in any case.
    if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        const QString text = testsupport::runTool(
            "pdftotext", {QDir(pdfFolder).absoluteFilePath("Meier_Etiketten.PDF"), "-"}).output;
        EXPECT_TRUE(text.contains("R 0003 MDF 300,5x300 Lager 2 Auftrag1")) << qPrintable(text);
    }
    FreeTables();
}

// The remnant labels' layout is REST.ETK in the home folder; a missing one is
// named by its path on this system.
TEST_F(LabelTest, AMissingRemnantLabelLayoutIsNamedByItsPath)
{
    // No REST.ETK was written in this test.
    PrintDocumentsByName("A", "RESTETIKETT");
    const QStringList asked = home.dialogs.seam->askedTexts();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().startsWith("Etikett " + home.path() + "/REST.ETK kann nicht gelesen werden."))
        << qPrintable(asked.first());
    // The path uses "/" throughout.
    EXPECT_FALSE(asked.first().contains('\\'));
}

TEST_F(LabelTest, LabelsToFileStillPrintOnTheCurrentPrinterWithTheLabelPaper)
{
    platform::setRegistryFolder(home.file("registry"));
    const QString lp = home.file("lp");
    // A print command that logs each argument on its own line, so the call can be compared
    // exactly.
    home.writeFile("lp", QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n")
                             .arg(home.file("lp.log"))
                             .toUtf8());
    QFile::setPermissions(lp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    platform::setPrintCommand(lp);
    // No printer named: the print goes to the current printer, without "-d".
    platform::SelectPrinter({});
    rows({{"1", "SPAN", "500", "300"}});
    settings::set("EtikettenDatei", home.file("etiketten.txt"));
    // Printer 1 "Ausgabe in Datei" with paper "50 x 100 mm", one label per sheet.
    home.writeFile("ROLLE.ETK", labelFile("1|1|100|50|0|0|1|0|0|Ausgabe in Datei||50 x 100 mm||0|0|0|"));
    FO_Drucken().etikett->setText("ROLLE.ETK");
    PrintDocumentsByName("D", "ETIKETT");
    platform::setPrintCommand({});
    platform::setRegistryFolder({});
    EXPECT_TRUE(QFile::exists(home.file("etiketten.txt")));
    const QStringList args = QString::fromUtf8(home.readFile("lp.log")).split('\n', Qt::SkipEmptyParts);
    // The paper becomes Custom.100x50mm, the second number first.
    EXPECT_EQ(args, QStringList({"-o", "media=Custom.100x50mm", QDir(pdfFolder).absoluteFilePath("Meier_Etiketten.PDF")}))
        << qPrintable(asked().join('|'));
    // Later documents on that printer have its own paper again.
    EXPECT_EQ(platform::PaperMedia({}), "");
}

TEST_F(LabelTest, LabelsGoToTheLabelPrinterTheUsersPrinterStaysAndARefusalIsPassedOn)
{
    // Fake queues ETIKETT and PDF that record jobs and can refuse them.
    testsupport::FakePrinters printers({"ETIKETT", "PDF"});
    platform::SelectPrinter("PDF"); // the printer the user's settings name
    home.writeFile("ROLLE.ETK", labelFile("1|1|100|50|0|0|1|0|0|ETIKETT||50 x 100 mm||0|0|0|"));
    FO_Drucken().etikett->setText("ROLLE.ETK");
    rows({{"2", "SPAN", "500", "300"}});
    PrintDocumentsByName("D", "ETIKETT");
    ASSERT_EQ(printers.jobs.size(), 1) << qPrintable(asked().join('|'));
    const QString sheet = QDir(pdfFolder).absoluteFilePath("Meier_Etiketten.PDF");
    // The label printer is named with "-d" and gets the label paper.
    EXPECT_EQ(printers.jobs[0].arguments, QStringList({"-d", "ETIKETT", "-o", "media=Custom.100x50mm", sheet}));
    // The user's printer is current again: the print dialog shows it and the
    // settings keep it.
    EXPECT_EQ(platform::CurrentPrinter(), "PDF");
    FO_Drucken().FormShow();
    EXPECT_EQ(FO_Drucken().ED_Drucker->text(), "PDF");
    EXPECT_TRUE(asked().isEmpty()) << qPrintable(asked().join('|'));

    // A label printer that refuses: its own words, not "nicht gefunden".
    const QString refusal = QString::fromUtf8("lp: Ziel „ETIKETT“ akzeptiert keine Druckaufträge.");
    // ETIKETT refuses jobs with this text.
    printers.refusing.insert("ETIKETT", refusal);
    PrintDocumentsByName("D", "ETIKETT");
    // The refusal is passed on in the printer's own words.
    EXPECT_EQ(asked(), QStringList({"Das Dokument wurde nicht gedruckt (Drucker ETIKETT):\r\n" + refusal}));
    EXPECT_EQ(platform::CurrentPrinter(), "PDF");

    // A label printer that is not there at all.
    printers.printers = QStringList{"PDF"};
    PrintDocumentsByName("D", "ETIKETT");
    EXPECT_EQ(asked().last(), "Drucker ETIKETT nicht gefunden");
    EXPECT_EQ(printers.jobs.size(), 1);
    EXPECT_EQ(platform::CurrentPrinter(), "PDF");
    platform::SelectPrinter({});
}

TEST_F(LabelTest, LabelsReachARealLabelQueueWithTheirPaperOrItsRefusal)
{
    testsupport::CupsServer cups;
    if (!cups.running())
        GTEST_SKIP() << "no CUPS scheduler for this test: " << cups.skipReason().toStdString();
    // Queues on a scheduler started for the test; without one the test skips.
    ASSERT_TRUE(cups.addPrinter("PDF")) << cups.lastOutput().toStdString();
    ASSERT_TRUE(cups.addPrinter("ETIKETT")) << cups.lastOutput().toStdString();
    platform::SelectPrinter("PDF");
    home.writeFile("ROLLE.ETK", labelFile("1|1|100|50|0|0|1|0|0|ETIKETT||50 x 100 mm||0|0|0|"));
    FO_Drucken().etikett->setText("ROLLE.ETK");
    rows({{"4", "SPAN", "500", "300"}});
    PrintDocumentsByName("D", "ETIKETT");
    const QList<testsupport::CupsServer::Job> jobs = cups.jobs("ETIKETT", 1);
    ASSERT_EQ(jobs.size(), 1) << qPrintable(asked().join('|'));
    EXPECT_TRUE(jobs[0].options.contains("media=Custom.100x50mm")) << qPrintable(jobs[0].options);
    EXPECT_TRUE(jobs[0].data.startsWith("%PDF"));
    // The job holds exactly the PDF written to the pdf folder.
    EXPECT_EQ(jobs[0].data, home.readFile("pdf/Meier_Etiketten.PDF"));
    EXPECT_EQ(platform::CurrentPrinter(), "PDF");

    // The queue is set to reject jobs; the notice passes on what lp said.
    ASSERT_TRUE(cups.reject("ETIKETT")) << cups.lastOutput().toStdString();
    PrintDocumentsByName("D", "ETIKETT");
    ASSERT_FALSE(asked().isEmpty());
    EXPECT_TRUE(asked().last().startsWith("Das Dokument wurde nicht gedruckt (Drucker ETIKETT):\r\nlp:"))
        << qPrintable(asked().last());
    platform::SelectPrinter({});
}

// The resolution of a label queue is asked of the print system (its
// "Resolution" option): a sheet printed on a 203 dpi queue has bars of two of
// its dots and every barcode decodes where that printer puts its dots; a
// queue that says nothing gets the same 203 dpi floor.
TEST_F(LabelTest, LabelBarcodesAreDrawnInTheDotsTheLabelQueueTellsOf)
{
    SKIP_WITHOUT_TOOL("zbarimg");
    SKIP_WITHOUT_TOOL("pdftoppm");
    testsupport::CupsServer cups;
    if (!cups.running())
        GTEST_SKIP() << "no CUPS scheduler for this test: " << cups.skipReason().toStdString();
    // Two label queues that report a resolution, and ROH, which reports none.
    ASSERT_TRUE(cups.addLabelPrinter("ETIKETT203", 203)) << cups.lastOutput().toStdString();
    ASSERT_TRUE(cups.addLabelPrinter("ETIKETT300", 300)) << cups.lastOutput().toStdString();
    ASSERT_TRUE(cups.addPrinter("ROH")) << cups.lastOutput().toStdString();
    EXPECT_EQ(platform::PrinterResolution("ETIKETT203"), 203);
    EXPECT_EQ(platform::PrinterResolution("ETIKETT300"), 300);
    EXPECT_EQ(platform::PrinterResolution("ROH"), 0);

    rows({{"3", "SPAN", "1234,5", "600"}, {"2", "MDF", "800", "400"}});
    // Customer and row number: MEIER1 for row 1 and MEIER2 for row 2.
    MainSettings().BarcodeFields = {"AUFTRAG", "0", "", "", "", ""};
    struct Case {
        const char* printer;
        int dpi;
    };
    for (const Case& c : {Case{"ETIKETT203", 203}, Case{"ETIKETT300", 300}, Case{"ROH", 203}}) {
        SCOPED_TRACE(c.printer);
        // A 1 x 1 label of 60 x 30 mm on the case's printer, with a Code 128 barcode.
        home.writeFile("ROLLE.ETK", "1|1|60|30|0|0|1|0|0|" + QByteArray(c.printer) +
                                        "||30 x 60 mm||0|0|0|\r\nArial|10|0\r\n{\\rtf1\\ansi <B10/10/80/7>\\par\r\n}\r\n");
        FO_Drucken().etikett->setText("ROLLE.ETK");
        PrintDocumentsByName("D", "ETIKETT");
        EXPECT_TRUE(asked().isEmpty()) << qPrintable(asked().join('|'));
        EXPECT_EQ(LabelPrinterName(), c.printer);
        // Printed ("D") on the label printer: its own resolution, or 203 for ROH, which reports
        // none.
        EXPECT_EQ(LabelPrinterDpi("D"), c.dpi);
        // A sheet made as a PDF ("A") always uses the fallback resolution.
        EXPECT_EQ(LabelPrinterDpi("A"), kLabelFallbackDpi) << "a sheet made as a PDF";
        // ROH is a plain queue, so its job is not read back.
        if (QByteArray(c.printer) == "ROH")
            continue;
        const QList<testsupport::CupsServer::Job> jobs = cups.jobs(c.printer, 1);
        ASSERT_EQ(jobs.size(), 1);
        ASSERT_TRUE(jobs[0].data.startsWith("%PDF"));
        home.writeFile("job.pdf", jobs[0].data);
        // As the printer puts its dots, without smoothing; five labels.
        testsupport::runTool("pdftoppm", {"-r", QString::number(c.dpi), "-aa", "no", "-aaVector", "no", "-png",
                                          home.file("job.pdf"), home.file("job")});
        QStringList pages = QDir(home.path()).entryList({"job-*.png"}, QDir::Files, QDir::Name);
        // One label per page: 3 for row 1 and 2 for row 2.
        ASSERT_EQ(pages.size(), 5);
        QStringList found;
        for (const QString& page : pages) {
            const auto r = testsupport::runTool("zbarimg", {"-q", home.file(page)});
            // The symbol, not what the tool says besides.
            found << r.output.split('\n').filter(QRegularExpression("^[A-Z0-9-]+:")).join(' ');
            // Each page is removed, so the next case's file list starts empty.
            QFile::remove(home.file(page));
        }
        EXPECT_EQ(found.join(' '), "CODE-128:MEIER1 CODE-128:MEIER1 CODE-128:MEIER1 CODE-128:MEIER2 CODE-128:MEIER2");
    }
    platform::SelectPrinter({});
}
