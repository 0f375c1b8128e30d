// The delivery note: its dialog, the stock booking that may go with it, the
// units of the lengths and the extra-items table.

#include "tests/reports/PrintFixture.h"

#include "foundation/LibFiles.h"
#include "platform/IniFile.h"
#include "platform/PrinterSetup.h"
#include "reports/DeliveryNote.h"
#include "tests/support/OutsideTools.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// With -layout, pdftotext keeps a row's columns on one line, which the regular expressions below
// rely on; "-" sends the text to standard output.
QString pdfText(const QString& file)
{
    return testsupport::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")})
        .output;
}

} // namespace

// Fixture for the delivery note. It stubs stock booking and the dialog so no window opens, and
// gives the order one optimisation result and one part row.
class DeliveryNoteTest : public PrintTest {
protected:
    // Counts calls of the stubbed booking handler.
    int booked = 0;
    // The handler in place before SetUp, restored in TearDown so later tests get it back.
    BookStockHandler previousBooking;
    int dialogsShown = 0;
    // Optional hook that receives the delivery-note form while the stubbed dialog runs, to read or
    // change its choices.
    std::function<void(TLieferscheinDruckenForm&)> atDialog;

    void SetUp() override
    {
        PrintTest::SetUp();
        RegisterDeliveryNote();
        Program().UserIniPath = home.file(QStringLiteral("USER.INI"));
        // Each booking only counts and reports success, so tests can check how often booking
        // happens without touching stock.
        previousBooking = SetBookStockHandler([this](bool, bool) {
            ++booked;
            return true;
        });
        // Replaces the modal exec: it calls atDialog if one is set and returns 0 without any user
        // interaction.
        PrintDialogExec() = [this](QDialog& d) {
            ++dialogsShown;
            if (atDialog)
                atDialog(static_cast<TLieferscheinDruckenForm&>(d));
            return 0;
        };
        // A non-empty optimisation result lets the note print. BookingMatrix empties it to get the
        // not-optimised notice instead.
        Order().OptimisationResult = QStringList{QStringLiteral("P|x")};
        OrderGrid& g = Order().SG_Quorix;
        // Row 0 is the header; row 1 is the single part: quantity 2 of SPAN19, 1234 long, width 0.
        g.SetRowCount(2);
        g.SetCell(ColKennung, 1, QStringLiteral("Seite"));
        g.SetCell(ColMenge, 1, QStringLiteral("2"));
        g.SetCell(ColMaterial, 1, QStringLiteral("SPAN19"));
        g.SetCell(ColLaenge, 1, QStringLiteral("1234"));
        g.SetCell(ColBreite, 1, QStringLiteral("0"));
    }
    void TearDown() override
    {
        SetBookStockHandler(previousBooking);
        // Clears a printer selection that a test may have changed.
        platform::SelectPrinter(QString());
        PrintTest::TearDown();
    }
    // Ticks buttons by id in the form's two groups. Booking id 0 means with booking and 1 without;
    // unit ids 0, 1 and 2 mean mm, cm and m.
    void choose(int booking, int unit)
    {
        TLieferscheinDruckenForm& f = LieferscheinDruckenForm();
        f.Lagerbuchung->button(booking)->setChecked(true);
        f.Einheit->button(unit)->setChecked(true);
    }
    QString file() const { return pdfFolder + QStringLiteral("/Meier_Lieferschein.PDF"); }
    // A QButtonGroup is not a widget, so its enabled state is read from the parent widget of its
    // first button.
    bool groupEnabled(QButtonGroup* g) const { return g->button(0)->parentWidget()->isEnabled(); }
};

TEST(DeliveryNoteUnits, CentimetresAndMetres)
{
    testsupport::ProgramHome home;
    TPRGrid table;
    table.SetCols(3);
    struct Case {
        const char* unit;
        const char* length;
        const char* zero;
    };
    // 1234 mm becomes 123,40 in cm or 1,234 in m. A zero length is emptied for cm and m but stays
    // "0" for mm.
    for (const Case& c : {Case{"cm", "123,40", ""}, Case{"m", "1,234", ""}, Case{"mm", "1234", "0"}}) {
        table.Clear();
        table.SetCells(1, 1, QStringLiteral("2"));
        table.SetCells(2, 1, QStringLiteral("1234"));
        table.SetCells(3, 1, QStringLiteral("0"));
        // Only columns 2 and 3 are converted; column 1, the quantity, keeps "2".
        ConvertDeliveryNoteUnits(table, {2, 3}, QString::fromLatin1(c.unit));
        EXPECT_EQ(table.Cells(1, 1), "2") << c.unit;
        EXPECT_EQ(table.Cells(2, 1), QString::fromLatin1(c.length)) << c.unit;
        EXPECT_EQ(table.Cells(3, 1), QString::fromLatin1(c.zero)) << c.unit;
    }
    EXPECT_EQ(DeliveryUnitText(0), "mm");
    EXPECT_EQ(DeliveryUnitText(1), "cm");
    EXPECT_EQ(DeliveryUnitText(2), "m");
}

TEST_F(DeliveryNoteTest, DefinedColumnsConvertOnlyLengthAndWidth)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    // The quantity stands where the position rule would look for the length.
    ASSERT_TRUE(home.writeFile(QStringLiteral("PDF.INI"),
                               "[Lieferschein]\r\n2=Menge:100\r\n1=Kennung:200\r\n5=Laenge:200\r\n6=Breite:200\r\n"));
    // Without booking and in centimetres, the length 1234 must print as 123,40 after quantity 2
    // and the identifier, although the quantity column is listed first in PDF.INI.
    choose(1, 1);
    ASSERT_TRUE(OutputDeliveryNote(false));
    ASSERT_TRUE(QFile::exists(file()));
    // qpdf --check exits with 0 only for a structurally valid PDF.
    EXPECT_EQ(testsupport::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file()}).exitCode, 0);
    const QString text = pdfText(file());
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b2\\s+Seite\\s+123,40\\s*\\n")))) << text.toStdString();
    for (const char* expected : {"Lieferschein", "Datum, Unterschrift"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected;
    EXPECT_TRUE(text.contains(QString(82, QLatin1Char('_'))));
}

TEST_F(DeliveryNoteTest, BookingMatrix)
{
    struct Case {
        // Each case sets whether an optimisation result exists, whether PDF output is on, whether
        // booking is chosen and whether to print rather than show. It then gives the expected
        // number of bookings, whether the PDF exists and whether the not-optimised notice appears.
        bool result, pdf, withBooking, print;
        int bookings;
        bool document, notice;
    };
    const QList<Case> cases = {
        {true, true, true, true, 1, true, false},    // Drucken books
        {true, true, true, false, 0, true, false},   // Anzeigen never books
        {false, true, true, true, 0, false, true},   // no result: the notice only
        {false, true, true, false, 0, false, true},
        {false, true, false, false, 0, true, false}, // without booking no result is needed
        {true, false, true, true, 1, false, false},  // no PDF documents: booked, nothing printed
        {true, false, true, false, 0, false, false},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        // Removing the PDF first means its existence reflects this case only.
        QFile::remove(file());
        booked = 0;
        // Notices gathered by earlier cases are skipped, so only the new ones are checked.
        const int notices = int(asked().size());
        Order().OptimisationResult = c.result ? QStringList{QStringLiteral("P|x")} : QStringList();
        MainSettings().PDF = c.pdf;
        choose(c.withBooking ? 0 : 1, 0);
        OutputDeliveryNote(c.print);
        EXPECT_EQ(booked, c.bookings);
        EXPECT_EQ(QFile::exists(file()), c.document);
        const QStringList now = asked().mid(notices);
        EXPECT_EQ(now.contains(QStringLiteral("Der Auftrag wurde noch nicht optimiert!")), c.notice) << now.join('|').toStdString();
    }
}

TEST_F(DeliveryNoteTest, DialogForcesNoBookingForABookedOrderAndKeepsTheChoices)
{
    ASSERT_TRUE(home.writeFile(QStringLiteral("USER.INI"),
                               "[Lieferschein]\r\nDrucker=Kein solcher Drucker\r\nLagerbuchung=0\r\nEinheit=2\r\n"));
    // For a booked order the dialog must force "without booking" and disable that group, even
    // though USER.INI stores 0.
    Order().Header.set(QStringLiteral("Verbucht"), true);
    int bookingSeen = -1, unitSeen = -1;
    bool enabledSeen = true;
    // Records what the form shows when it opens, then picks cm to check that the choice is written
    // back.
    atDialog = [&](TLieferscheinDruckenForm& f) {
        bookingSeen = f.Lagerbuchung->checkedId();
        enabledSeen = groupEnabled(f.Lagerbuchung);
        unitSeen = f.Einheit->checkedId();
        EXPECT_EQ(f.windowTitle(), "Lieferschein drucken");
        f.Einheit->button(1)->setChecked(true);
    };
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("Lieferschein"));
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(bookingSeen, 1);
    EXPECT_FALSE(enabledSeen);
    EXPECT_EQ(unitSeen, 2);
    // A stored printer that is not installed leaves the default.
    EXPECT_TRUE(platform::CurrentPrinter().isEmpty());
    // After the dialog, USER.INI holds the forced booking 1 and the changed unit 1.
    const platform::IniFile ini(Program().UserIniPath);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Lieferschein"), QStringLiteral("Lagerbuchung"), -1), 1);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Lieferschein"), QStringLiteral("Einheit"), -1), 1);

    // Not booked: the stored choice, enabled.
    Order().Header.set(QStringLiteral("Verbucht"), false);
    // There is no Einheit key, so the unit falls back to id 0.
    ASSERT_TRUE(home.writeFile(QStringLiteral("USER.INI"), "[Lieferschein]\r\nLagerbuchung=0\r\n"));
    // The name "102:" opens the same dialog as "Lieferschein".
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("102:"));
    EXPECT_EQ(dialogsShown, 2);
    EXPECT_EQ(bookingSeen, 0);
    EXPECT_TRUE(enabledSeen);
    EXPECT_EQ(unitSeen, 0);
    // No booking was counted in either run.
    EXPECT_EQ(booked, 0);
}

TEST_F(DeliveryNoteTest, WorkshopCopyWithoutDialogInTheStoredUnit)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    ASSERT_TRUE(home.writeFile(QStringLiteral("USER.INI"), "[Lieferschein]\r\nLagerbuchung=0\r\nEinheit=2\r\n"));
    // "W" prints without the dialog and without booking, in the unit stored in USER.INI. Einheit=2
    // is metres, so 1234 mm appears as 1,234.
    ShowDeliveryNoteDialog(QStringLiteral("W"));
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_EQ(booked, 0);
    EXPECT_EQ(DeliveryUnit(), "m");
    ASSERT_TRUE(QFile::exists(file()));
    EXPECT_TRUE(pdfText(file()).contains(QStringLiteral("1,234")));
}

TEST_F(DeliveryNoteTest, ExtraItemsWithoutPricesAndEmptiedForTheNextOrder)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    OrderGrid& extra = Order().SG_Zusatz;
    extra.SetRowCount(2);
    // Columns 1 to 5 of the extra-items row are name, quantity, unit, price and a last field; the
    // price must not reach the PDF.
    for (const auto& [col, text] : QList<std::pair<int, QString>>{
             {1, "TOPFBAND 110"}, {2, "4"}, {3, "Stk"}, {4, "99,50"}, {5, "A"}})
        extra.SetCell(col, 1, text);
    choose(1, 0);
    ASSERT_TRUE(PrintDeliveryNote(-1, QStringLiteral("A"), QStringLiteral("mm")));
    QString text = pdfText(file());
    EXPECT_TRUE(text.contains(QStringLiteral("TOPFBAND 110"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Stk")));
    EXPECT_FALSE(text.contains(QStringLiteral("99,50")));

    // Keeping only the header row removes the extra item, while the part row still prints.
    extra.SetRowCount(1);
    ASSERT_TRUE(PrintDeliveryNote(-1, QStringLiteral("A"), QStringLiteral("mm")));
    text = pdfText(file());
    EXPECT_FALSE(text.contains(QStringLiteral("TOPFBAND"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Seite")));
}

TEST_F(DeliveryNoteTest, TitlePictureWhenTheImagesFolderHasOne)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdfimages"));
    auto images = [&] {
        // pdfimages -list prints one line per image; the regular expression counts those on page
        // 1.
        return testsupport::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file()})
                   .output.count(QRegularExpression(QStringLiteral("\\n\\s*1\\s+\\d+\\s+image")));
    };
    ASSERT_TRUE(PrintDeliveryNote(-1, QStringLiteral("A"), QStringLiteral("mm")));
    EXPECT_EQ(images(), 0);
    // Once Lieferschein.JPG is in the images folder, the note carries exactly one picture.
    ASSERT_TRUE(QDir().mkpath(ImagesDirectory()));
    QImage picture(120, 40, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(JoinPath(ImagesDirectory(), QStringLiteral("Lieferschein.JPG")), "JPG"));
    ASSERT_TRUE(PrintDeliveryNote(-1, QStringLiteral("A"), QStringLiteral("mm")));
    EXPECT_EQ(images(), 1);
}
