/*
 * Tests for stock booking: an optimised order's plan is booked against the board, bar, remnant and
 * article tables and booked back, along with the questions it asks, flaw-board marks, the check
 * box wiring and the stock panel of the master-data editor. BookingTest writes small text tables
 * into a temporary home and opens them. It installs scripted dialogs and routes BookStock to
 * RunStockBooking. It also collects batch log lines, and TearDown puts all of these back. Each
 * test fills Order().OptimisationResult and then books through book(). Before a second booking in
 * the same test, newOrderOfTheName is called so the order is not refused as already booked.
 */
#include "workspace/Booking.h"
#include "workspace/OrderOnDisk.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "app/StockBooking.h"
#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/masterdata/MasterDataEditorFixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// A master-table line with the given 1-based columns filled.
QByteArray tableLine(const std::map<int, QString>& cells, int columns)
{
    QString line;
    // Every column up to the count ends with '|', and a column missing from the map stays empty.
    // With columns 3 and {{1, "A"}}, for example, the line is "A|||" followed by CRLF.
    for (int c = 1; c <= columns; ++c) {
        const auto it = cells.find(c);
        line += (it != cells.end() ? it->second : QString()) + QLatin1Char('|');
    }
    // The line is converted to the ANSI codepage with CRLF, the form in which the tables are read
    // from disk.
    return codepage::toAnsi(line + QStringLiteral("\r\n"));
}

// Board SPAN19: slot 1 4100 x 2070 (10), slot 2 2800 x 2070 (7), slot 3 again
// 2800 x 2070 (4), slot 4 3050 x 1250 (2). Bar LEISTE: 2500 (20), 3000 (5),
// slot 4 6000 (3).
QByteArray boardTable()
{
    // The stock of the four board slots sits in columns 15, 16, 17 and 36. The first test finds
    // these through BoardSlots().stockCol.
    return tableLine({{1, "SPAN19"}, {2, "4100"}, {3, "2070"}, {15, "10"}, {8, "2800"}, {9, "2070"}, {16, "7"},
                      {10, "2800"}, {11, "2070"}, {17, "4"}, {22, "3050"}, {23, "1250"}, {36, "2"}},
                     60);
}
QByteArray barTable()
{
    // The bar stock sits in columns 10, 11 and 38. Slot 3 has no length here, which is why the
    // first test expects "" for it.
    return tableLine({{1, "LEISTE"}, {2, "2500"}, {10, "20"}, {5, "3000"}, {11, "5"}, {21, "6000"}, {38, "3"}}, 50);
}

// The fixture books against the files it writes, so every check reads the tables back through
// cell().
class BookingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With this number format, amounts in the tables and in the expected texts carry a decimal
        // comma, as in "2,5", "72,5" and "450,0".
        format = std::make_unique<ScopedNumberFormat>(QStringLiteral(",."));
        auto s = std::make_unique<platform::ScriptedDialogs>();
        // The raw pointer is kept so tests can queue answers and read the questions. Ownership
        // moves to setDialogs in the next line.
        seam = s.get();
        // The dialogs that were installed before are kept and handed back in TearDown.
        previousSeam = platform::setDialogs(std::move(s));
        Program().reset();
        Program().HomeDirectory = home.path();
        // Relative file names then refer to the temporary home.
        QDir::setCurrent(home.path());
        for (const char* name : {"Plattenbestand", "Restbestand"})
            settings::set(QString::fromLatin1(name), true);
        // The storage-place question, own remnant IDs, locking of new remnants and manual remnant
        // entry start off, and single tests switch them on.
        for (const char* name : {"LagerortAbfrage", "EigeneResteID", "NeueResteSperren", "NeueResteManuellErfassen"})
            settings::set(QString::fromLatin1(name), false);
        // Remnants 0001 and 0002 have origin "Alt" and 0003 has "Auftrag1". The round trip and
        // ClearOrderRemnantStock rely on these origins.
        home.writeFile("Platten.DAT", boardTable());
        home.writeFile("Stangen.DAT", barTable());
        home.writeFile("Rest.DAT", "0001|SPAN19|1250|830|2|Alt|Lager 1|\r\n0002|SPAN19|600|400|5|Alt|Lager 1|\r\n"
                                   "0003|SPAN19|300|300|4|Auftrag1|Lager 2|\r\n");
        // GRIFF has 80 in column 4, the article stock that the article tests count down from.
        home.writeFile("Artikel.DAT", "GRIFF|Griff|4,20|80|\r\n");
        openTables();
        Order().Reset();
        // The order needs a file name to be booked, and "Auftrag1" is the origin written into the
        // remnants it creates. GuardsChangeNothing clears this name to see the refusal.
        Order().CurrentOrderFile = home.file("Auftrag1.WOP");
        // Booking goes through this handler, and the one it replaces is put back in TearDown.
        previousHandler = SetBookStockHandler(RunStockBooking);
        // Lines a batch run would log are collected here, and the batch-mode tests search this
        // list.
        SetBatchLogWriter([this](const QString& line) { batchLog << line; });
        ResetFlawListHooks();
    }
    void TearDown() override
    {
        // The steps undo SetUp roughly in reverse. The order file and the tables are closed before
        // the scripted dialogs are swapped back out.
        SetBatchLogWriter({});
        SetBookStockHandler(previousHandler);
        ResetFlawListHooks();
        CloseOrderFile();
        FreeTables();
        platform::setDialogs(std::move(previousSeam));
    }
    void openTables()
    {
        // The tables are freed first so that opening them rereads the files a test has just
        // written. Only these four tables are opened.
        FreeTables();
        CreateTables();
        for (TDatenBank* t : {Artikel, Platten, Stangen, Rest})
            ASSERT_TRUE(t->Open());
    }
    static QString cell(TDatenBank* table, const QString& key, int column)
    {
        // A missing key yields "<fehlt>" rather than a field of whatever record is current, so a
        // failed check shows plainly.
        return LocateKey(key, table) ? table->GetField(column) : QStringLiteral("<fehlt>");
    }
    static int remnantCount()
    {
        // The count is 0 when First finds no record. Otherwise each record is counted once while
        // stepping with Next.
        int n = 0;
        if (Rest->First()) {
            do
                ++n;
            while (Rest->Next());
        }
        return n;
    }
    // The order as a new one of its name, not booked and not saved yet: the
    // next booking books it as for the first time (an order whose file says
    // it is booked is not booked again).
    void newOrderOfTheName()
    {
        // Clearing the flag alone is not enough: the file is removed and the order on disk
        // forgotten as well, because an order whose file says it is booked is not booked again.
        Order().Header.set(QStringLiteral("Verbucht"), false);
        QFile::remove(home.file("Auftrag1.WOP"));
        ForgetOrderOnDisk();
    }
    bool book(const QStringList& result, bool unbook = false, bool quiet = true)
    {
        // An empty list keeps the result already in the order. Unbooking relies on this, since it
        // reads the result as booked, with the remnant IDs written in.
        if (!result.isEmpty())
            Order().OptimisationResult = result;
        // The defaults book quietly. A test passes quiet = false to see the questions.
        return BookStock(unbook, quiet);
    }

    testsupport::TempHome home;
    std::unique_ptr<ScopedNumberFormat> format;
    platform::ScriptedDialogs* seam = nullptr;
    std::unique_ptr<platform::Dialogs> previousSeam;
    BookStockHandler previousHandler;
    QStringList batchLog;
};

// Every plan in these tests ends with this line.
const QString Closing = QStringLiteral("Z|0,001|N|N");

TEST_F(BookingTest, StockBoardsAndBarsTakeTheFirstMatchingSlot)
{
    struct Case {
        const char* plan;
        bool bar;
        // 0 means no column changes, and the line is then expected in LastBookingSkips.
        int column;       // stock column that changes
        const char* stock; // its new value; "" when nothing is booked
    } cases[] = {
        {"P|SPAN19|19|2800|2070|4|0;0;0;0;|T|3|F|5S", false, 16, "4"}, // slot 2; slot 3 of the same size stays
        {"P|SPAN19|19|4100|2070|4|0;0;0;0;|T|1|F|5S", false, 15, "9"},
        {"P|span19|19|3050|1250|4|0;0;0;0;|T|2|F|5S", false, 36, "0"}, // slot 4, material upper-cased
        {"P|SPAN19|19|2800,5|2070|4|0;0;0;0;|T|1|F|5S", false, 0, ""}, // sizes compared as whole numbers
        {"P|LEISTE|0|3000|0|3|0;0;0;0;|F|2|F|8S", true, 11, "3"},
        {"P|LEISTE|0|6000|1|3|0;0;0;0;|F|1|F|8S", true, 38, "2"},
        {"P|FEHLT|19|2800|2070|4|0;0;0;0;|T|1|F|5S", false, 0, ""},
    };
    for (const Case& c : cases) {
        // Booking writes the tables at once: every case starts from the
        // fixture's stock.
        home.writeFile("Platten.DAT", boardTable());
        home.writeFile("Stangen.DAT", barTable());
        // The tables are reopened after the files are rewritten, and the order is made new again,
        // so each case books from the same stock.
        openTables();
        newOrderOfTheName();
        ASSERT_TRUE(book({QString::fromUtf8(c.plan), Closing})) << c.plan;
        TDatenBank* table = c.bar ? Stangen : Platten;
        const QString key = c.bar ? QStringLiteral("LEISTE") : QStringLiteral("SPAN19");
        const QList<StockSlot>& slotList = c.bar ? BarSlots() : BoardSlots();
        // These are the stocks as written by boardTable and barTable. Slot 3 of the bar is empty
        // and is skipped in the loop.
        const QStringList before = c.bar ? QStringList{"20", "5", "", "3"} : QStringList{"10", "7", "4", "2"};
        for (int i = 0; i < 4; ++i) {
            if (before[i].isEmpty())
                continue;
            const int col = slotList[i].stockCol;
            // Only the expected column may change. For the bar case with 3000 and 2 bars, for
            // example, column 11 goes from 5 to 3 and columns 10 and 38 keep 20 and 3.
            EXPECT_EQ(cell(table, key, col), col == c.column ? QString::fromUtf8(c.stock) : before[i])
                << c.plan << " column " << col;
        }
        // The other table is never touched; a line left out is logged.
        EXPECT_EQ(cell(c.bar ? Platten : Stangen, c.bar ? QStringLiteral("SPAN19") : QStringLiteral("LEISTE"),
                       c.bar ? 15 : 10),
                  c.bar ? QStringLiteral("10") : QStringLiteral("20"));
        // The line with 2800,5 and the line with the unknown material FEHLT each give exactly one
        // skip.
        EXPECT_EQ(LastBookingSkips().size(), c.column == 0 ? 1 : 0) << c.plan;
    }
}

TEST_F(BookingTest, BookingAndUnbookingRoundTrip)
{
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(2);
    // Row 1 takes 5 GRIFF, and the extra grid adds 2,5 more of the same article.
    g.SetCell(ColMaterial, 1, QStringLiteral("GRIFF"));
    g.SetCell(ColMenge, 1, QStringLiteral("5"));
    OrderGrid& z = Order().SG_Zusatz;
    z.SetRowCount(3);
    z.SetCell(1, 1, QStringLiteral("GRIFF"));
    z.SetCell(2, 1, QStringLiteral("2,5"));
    z.SetCell(1, 2, QStringLiteral("MONTAGE"));
    z.SetCell(2, 2, QStringLiteral("3"));
    z.SetCell(5, 2, QStringLiteral("S"));
    // The R line after the first plan line applies to each of its 3 boards. The second P line cuts
    // remnant board 0001, and the last R line is a bar remnant of 697 length.
    const QStringList result{
        QStringLiteral("P|SPAN19|19|2800|2070|4|0;0;0;0;|T|3|F|5S"),
        QStringLiteral("T||1|P|0||Seite|0|0|1|1|720|560|F|0|F|||"),
        QStringLiteral("R|Rest|0||0|Rest||0|600|2|1|600|400|F|0|F|"),
        QStringLiteral("P|SPAN19|19|1250|830|4|0;0;0;0;|T|1|T|0001|5S"),
        QStringLiteral("R|Rest|0||0|Rest||0|600|1|1|500|300|F|0|F|"),
        QStringLiteral("P|LEISTE|0|2500|0|3|0;0;0;0;|F|1|F|8S"),
        QStringLiteral("R|Rest|0||0|Rest||1803|0|1|1|697|0|F|0|F|"),
        Closing};
    const int recordsBefore = remnantCount();
    ASSERT_TRUE(book(result));
    // The booking saves the order, so it is left marked as booked and not modified.
    EXPECT_TRUE(Order().Header.checked(QStringLiteral("Verbucht")));
    EXPECT_FALSE(Order().OrderModified);
    EXPECT_EQ(cell(Platten, "SPAN19", 16), "4");
    EXPECT_EQ(cell(Stangen, "LEISTE", 10), "19");
    // Remnant 0001 had 2 and one board was cut from it.
    EXPECT_EQ(cell(Rest, "1", 5), "1");        // the remnant board that was cut
    // 80 - 5 - 2,5 = 72,5.
    EXPECT_EQ(cell(Artikel, "GRIFF", 4), "72,5"); // 5 in the order, 2,5 extra
    EXPECT_TRUE(LastBookingSkips().isEmpty()) << LastBookingSkips().join('\n').toStdString();
    // 2 x 1 pieces on 3 boards of 600 x 400: the record of that size takes 6;
    // the new sizes get records of their own, IDs written into the R lines.
    EXPECT_EQ(cell(Rest, "2", 5), "11");
    // Only the 500 x 300 and 697 pieces need new records, 0004 and 0005. The 600 x 400 pieces go
    // into the existing record 0002.
    EXPECT_EQ(remnantCount(), recordsBefore + 2);
    const QStringList& booked = Order().OptimisationResult;
    EXPECT_EQ(booked[2], QStringLiteral("R|Rest|0002||0|Rest||0|600|2|1|600|400|F|0|F|"));
    EXPECT_EQ(booked[4], QStringLiteral("R|Rest|0004||0|Rest||0|600|1|1|500|300|F|0|F|"));
    EXPECT_EQ(booked[6], QStringLiteral("R|Rest|0005||0|Rest||1803|0|1|1|697|0|F|0|F|"));
    EXPECT_EQ(cell(Rest, "2", 6), "Auftrag1");
    EXPECT_EQ(cell(Rest, "4", 6), "Auftrag1");
    EXPECT_EQ(cell(Rest, "5", 5), "1");
    // The bar remnant has no width and is stored as "0,0".
    EXPECT_EQ(cell(Rest, "5", 4), "0,0");
    // The order was saved with the booked state and the IDs.
    const QString file = codepage::fromAnsi(home.readFile("Auftrag1.WOP"));
    EXPECT_TRUE(file.contains(QStringLiteral("\r\nVerbucht\r\n")));
    EXPECT_TRUE(file.contains(booked[4]));

    // Unbooking uses the result saved with the IDs, so each R line finds the record it created or
    // filled.
    ASSERT_TRUE(book({}, true));
    EXPECT_FALSE(Order().Header.checked(QStringLiteral("Verbucht")));
    EXPECT_EQ(cell(Platten, "SPAN19", 16), "7");
    EXPECT_EQ(cell(Stangen, "LEISTE", 10), "20");
    EXPECT_EQ(cell(Rest, "1", 5), "2");
    EXPECT_EQ(cell(Artikel, "GRIFF", 4), "80");
    // The order's own remnants end at 0; the record it shared with older
    // stock is back at 5.
    EXPECT_EQ(cell(Rest, "2", 5), "5");
    // Record 0003 was not part of this booking but has origin Auftrag1, so unbooking sets it to 0
    // together with 0004 and 0005.
    EXPECT_EQ(cell(Rest, "3", 5), "0");
    EXPECT_EQ(cell(Rest, "4", 5), "0");
    EXPECT_EQ(cell(Rest, "5", 5), "0");
}

// An article row has no length. A row whose length the run refused ("abc")
// is a part that was not cut, never an article, also when its material is
// the key of an article.
TEST_F(BookingTest, ARowTheRunRefusedIsNoArticle)
{
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(4);
    g.SetCell(ColMaterial, 1, QStringLiteral("GRIFF"));
    g.SetCell(ColMenge, 1, QStringLiteral("2"));
    // "abc" is a length the run refuses. The row is not an article even though GRIFF is an article
    // key, and it is not named as skipped either.
    g.SetCell(ColLaenge, 1, QStringLiteral("abc"));
    g.SetCell(ColBreite, 1, QStringLiteral("300"));
    g.SetCell(ColMaterial, 2, QStringLiteral("GRIFF"));
    g.SetCell(ColMenge, 2, QStringLiteral("1"));
    g.SetCell(ColMaterial, 3, QStringLiteral("GRIFF"));
    g.SetCell(ColMenge, 3, QStringLiteral("4"));
    g.SetCell(ColLaenge, 3, QStringLiteral("0"));
    ASSERT_TRUE(book({QStringLiteral("P|SPAN19|19|2800|2070|4|0;0;0;0;|T|1|F|5S"),
                      QStringLiteral("T||4|P|0||Seite|0|0|1|1|720|560|F|0|F|||"), Closing}));
    // 80 - 1 - 4 = 75. Row 3 still counts as an article, since its length of 0 stands without a
    // width.
    EXPECT_EQ(cell(Artikel, "GRIFF", 4), "75");   // rows 2 and 3 only
    EXPECT_TRUE(LastBookingSkips().isEmpty()) << LastBookingSkips().join('\n').toStdString();
}

// A board material's width without a length is a part whose length is
// missing, and a length of 0 beside a width no part the saw can cut: neither
// is an article, also when an article has the material's key. Nothing is
// taken for them, and the booking names each as the run does. A width
// without a length of a material that is no board stays an article.
TEST_F(BookingTest, ABoardPartWithoutALengthIsNoArticle)
{
    // SPAN19 is added as an article key with stock 50, so a board row counted as an article would
    // show up here.
    home.writeFile("Artikel.DAT", "GRIFF|Griff|4,20|80|\r\nSPAN19|Span als Artikel|1|50|\r\n");
    openTables();
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(6);
    auto row = [&g](int r, const char* material, const char* quantity, const char* length, const char* width) {
        g.SetCell(ColMaterial, r, QString::fromUtf8(material));
        g.SetCell(ColMenge, r, QString::fromUtf8(quantity));
        g.SetCell(ColLaenge, r, QString::fromUtf8(length));
        g.SetCell(ColBreite, r, QString::fromUtf8(width));
    };
    row(1, "SPAN19", "3", "", "400");
    // The lower-case material still matches the board SPAN19, as in the first test.
    row(2, "span19", "2", "0", "400");
    row(3, "GRIFF", "4", "", "30");   // no board: an article with a width
    row(4, "SPAN19", "5", "", "400");
    // A row left out of optimising is neither booked nor named.
    g.SetCell(ColNichtOptimieren, 4, QStringLiteral("J")); // left out by the user: not named
    row(5, "SPAN19", "0", "", "400"); // nothing asked for
    const QStringList plan{QStringLiteral("P|SPAN19|19|2800|2070|4|0;0;0;0;|T|1|F|5S"),
                           QStringLiteral("T||6|P|0||Seite|0|0|1|1|720|560|F|0|F|||"), Closing};
    ASSERT_TRUE(book(plan));
    // Neither the row with a missing length nor the row with length 0 took anything from the
    // SPAN19 article.
    EXPECT_EQ(cell(Artikel, "SPAN19", 4), "50");
    // Only row 3 counts: 80 - 4 = 76.
    EXPECT_EQ(cell(Artikel, "GRIFF", 4), "76");
    // The plan uses one board from slot 2: 7 - 1 = 6.
    EXPECT_EQ(cell(Platten, "SPAN19", 16), "6"); // the plan's board only
    const QStringList named{
        QStringLiteral("Nicht verbucht: Zeile 1, SPAN19 (Länge fehlt. Das Teil wird nicht optimiert.)"),
        QStringLiteral("Nicht verbucht: Zeile 2, span19 (Länge \"0\" muss größer als 0 sein. Das Teil wird nicht "
                       "optimiert.)")};
    // The skip texts repeat the run's own messages for rows 1 and 2, and rows 4 and 5 are not
    // named.
    EXPECT_EQ(LastBookingSkips(), named) << LastBookingSkips().join(QLatin1Char('\n')).toStdString();

    // Returned alike: the article's stock stays as it was.
    ASSERT_TRUE(book({}, true));
    // The same rows are left out when booking back, so every stock returns to its value before
    // booking.
    EXPECT_EQ(cell(Artikel, "SPAN19", 4), "50");
    EXPECT_EQ(cell(Artikel, "GRIFF", 4), "80");
    EXPECT_EQ(cell(Platten, "SPAN19", 16), "7");
    EXPECT_EQ(LastBookingSkips(), named) << LastBookingSkips().join(QLatin1Char('\n')).toStdString();
}

TEST_F(BookingTest, GuardsChangeNothing)
{
    // Quiet booking of an unoptimised order: false without any dialog.
    EXPECT_FALSE(book({}, false, true));
    // A quiet booking of an order with no result asks nothing.
    EXPECT_TRUE(seam->asked().isEmpty());
    EXPECT_FALSE(book({}, false, false));
    // Without quiet, the same refusal is shown as a message.
    EXPECT_EQ(seam->askedTexts(), QStringList{QStringLiteral("Der Auftrag wurde noch nicht optimiert!")});
    seam->clearAsked();
    Order().CurrentOrderFile.clear();
    // An order without a file name is refused before the question is asked.
    EXPECT_FALSE(book({QStringLiteral("P|SPAN19|19|2800|2070|4|0;0;0;0;|T|3|F|5S")}, false, false));
    EXPECT_EQ(seam->askedTexts(), QStringList{QStringLiteral("Der Auftrag muss vorher gespeichert werden!")});
    // The user says No; then a booked order asked to unbook says No too.
    Order().CurrentOrderFile = home.file("Auftrag1.WOP");
    seam->clearAsked();
    // The next question is answered No.
    seam->queueButton(platform::Button::No);
    EXPECT_FALSE(book({}, false, false));
    ASSERT_EQ(seam->asked().size(), 1);
    EXPECT_EQ(seam->asked()[0].text, QStringLiteral("Soll der Lagerbestand aktualisiert werden?"));
    EXPECT_EQ(seam->asked()[0].caption, QStringLiteral("Lagerbestand verbuchen"));
    EXPECT_FALSE(Order().Header.checked(QStringLiteral("Verbucht")));
    EXPECT_EQ(cell(Platten, "SPAN19", 16), "7");
    // Answering No also leaves the order unsaved, so no file is written.
    EXPECT_FALSE(QFileInfo::exists(home.file("Auftrag1.WOP")));
}

TEST_F(BookingTest, TheCheckBoxBooksAndReturnsThroughTheQuestion)
{
    // The result is set directly, without book(), because the check box starts the booking itself.
    Order().OptimisationResult = {QStringLiteral("P|SPAN19|19|2800|2070|4|0;0;0;0;|T|3|F|5S"), Closing};
    seam->queueButton(platform::Button::Yes);
    // A Yes to the question books the order, and the return value is the box's new state.
    EXPECT_TRUE(VerbuchtMouseDown());
    EXPECT_EQ(cell(Platten, "SPAN19", 16), "4");
    seam->queueButton(platform::Button::No);
    // No to the unbooking question keeps the order booked, and the box stays ticked.
    EXPECT_TRUE(VerbuchtKeyPress()); // still booked
    EXPECT_EQ(seam->asked().last().text, QStringLiteral("Soll der Lagerbestand zurückgebucht werden?"));
    seam->queueButton(platform::Button::Yes);
    // Yes books the stock back, and slot 2 returns to 7.
    EXPECT_FALSE(VerbuchtKeyPress());
    EXPECT_EQ(cell(Platten, "SPAN19", 16), "7");
}

TEST_F(BookingTest, StoragePlaceIsAskedWithTheLastAnswerAsDefault)
{
    // With the question switched on, each new remnant asks for a place, in the order of the R
    // lines.
    settings::set(QStringLiteral("LagerortAbfrage"), true);
    const QStringList result{QStringLiteral("P|SPAN19|19|2800|2070|4|0;0;0;0;|T|1|F|5S"),
                             QStringLiteral("R|Rest|0||0|Rest||0|600|1|1|700|400|F|0|F|"),
                             QStringLiteral("R|Rest|0||0|Rest||0|600|1|1|697|0|F|0|F|"), Closing};
    // The first question is answered with "Halle 3" and the second is cancelled.
    seam->queueText(QStringLiteral("Halle 3"));
    seam->queueButton(platform::Button::Cancel);
    ASSERT_TRUE(book(result));
    ASSERT_EQ(seam->asked().size(), 2);
    EXPECT_EQ(seam->asked()[0].caption, QStringLiteral("Lagerort für Reste"));
    // The text gives the material and the sizes with one decimal; the second text, for the bar
    // remnant, gives its length alone.
    EXPECT_EQ(seam->asked()[0].text, QStringLiteral("SPAN19  700,0 mmx400,0 mm"));
    EXPECT_EQ(seam->asked()[0].initialText, QStringLiteral(" "));
    EXPECT_EQ(seam->asked()[1].text, QStringLiteral("SPAN19  697,0 mm"));
    EXPECT_EQ(seam->asked()[1].initialText, QStringLiteral("Halle 3"));
    EXPECT_EQ(cell(Rest, "4", 7), "Halle 3");
    // A cancelled question keeps the offered default, and that default is the previous answer.
    EXPECT_EQ(cell(Rest, "5", 7), "Halle 3"); // cancelled: the default stays

    // A batch run asks nothing and takes the default.
    openTables();
    // The tables are reopened, the order is made new and the answers are cleared so the batch
    // booking starts fresh.
    seam->clearAsked();
    newOrderOfTheName();
    Program().BatchRunning = true;
    Order().OptimisationResult = result;
    ASSERT_TRUE(BookStock(false, true));
    EXPECT_TRUE(seam->asked().isEmpty());
    // In the batch run record 0004 gets " ", the value the first question offered, and not the
    // earlier answer.
    EXPECT_EQ(cell(Rest, "4", 7), " ");
}

TEST_F(BookingTest, ManualRemnantsAreNotBookedAndUnbookingSkipsRemnantsWithoutId)
{
    // With manual entry, the R lines of a booking are not booked into Rest.
    settings::set(QStringLiteral("NeueResteManuellErfassen"), true);
    const QStringList result{QStringLiteral("P|SPAN19|19|2800|2070|4|0;0;0;0;|T|3|F|5S"),
                             QStringLiteral("R|Rest|0||0|Rest||0|600|2|1|600|400|F|0|F|"),
                             QStringLiteral("R|Rest|0002||0|Rest||0|600|1|1|600|400|F|0|F|"), Closing};
    ASSERT_TRUE(book(result));
    // Record 0002 keeps its 5 although a line names it.
    EXPECT_EQ(cell(Rest, "2", 5), "5");
    // The line without an ID gets none written into it.
    EXPECT_EQ(Order().OptimisationResult[1], result[1]);
    // Unbooking takes 3 from the remnant whose ID the line names and leaves
    // the line without an ID alone (it would hit another order's remnant).
    Program().BatchRunning = true;
    // The line with ID 0002 takes 1 for each of the 3 boards: 5 - 3 = 2.
    ASSERT_TRUE(book({}, true));
    EXPECT_EQ(cell(Rest, "2", 5), "2");
    EXPECT_EQ(Order().OptimisationResult[1], result[1]);
    ASSERT_EQ(LastBookingSkips().size(), 1);
    EXPECT_TRUE(LastBookingSkips()[0].contains(result[1]));
    // In a batch run the skip is written to the log as well.
    EXPECT_TRUE(batchLog.contains(LastBookingSkips()[0]));
}

TEST_F(BookingTest, OwnIdsSplitAnOffcutIntoSingleLockedRecords)
{
    // Each piece gets its own record of quantity 1, and each is locked with "J" in column 8.
    settings::set(QStringLiteral("EigeneResteID"), true);
    settings::set(QStringLiteral("NeueResteSperren"), true);
    const int before = remnantCount();
    ASSERT_TRUE(book({QStringLiteral("P|SPAN19|19|2800|2070|4|0;0;0;0;|T|2|F|5S"),
                      QStringLiteral("R|Rest|0||0|Rest||0|600|2|1|450|300|F|0|F|"), Closing}));
    // One R line of 2 x 1 pieces on 2 boards gives 4 records, 0004 to 0007.
    EXPECT_EQ(remnantCount(), before + 4);
    for (const char* id : {"4", "5", "6", "7"}) {
        EXPECT_EQ(cell(Rest, id, 5), "1") << id;
        EXPECT_EQ(cell(Rest, id, 8), "J") << id;
        EXPECT_EQ(cell(Rest, id, 3), "450,0") << id;
        EXPECT_EQ(cell(Rest, id, 6), "Auftrag1") << id;
    }
    // The line keeps the last record's ID.
    EXPECT_TRUE(Order().OptimisationResult[1].startsWith(QStringLiteral("R|Rest|0007|")));
}

TEST_F(BookingTest, RemnantDeficitIsToldEvenWhenQuietAndLoggedInABatch)
{
    // The plan uses 3 boards of remnant 0001, which holds only 2.
    const QStringList result{QStringLiteral("P|SPAN19|19|1250|830|4|0;0;0;0;|T|3|T|0001|5S"), Closing};
    ASSERT_TRUE(book(result));
    // The stock stops at 0 and does not go negative.
    EXPECT_EQ(cell(Rest, "1", 5), "0");
    const QString notice = QStringLiteral("Achtung! Von der Restplatte SPAN19 sind nicht genügend Platten auf Lager.");
    // The shortage is shown although the booking is quiet.
    EXPECT_EQ(seam->askedTexts(), QStringList{notice});
    seam->clearAsked();
    // The order is made new so the second booking is not refused as already booked.
    newOrderOfTheName();
    Program().BatchRunning = true;
    ASSERT_TRUE(book(result));
    EXPECT_TRUE(seam->asked().isEmpty());
    // In a batch run the shortage goes to the log instead of a dialog.
    EXPECT_TRUE(batchLog.contains(notice));
}

TEST_F(BookingTest, ClearOrderRemnantStockTouchesOnlyThatOrigin)
{
    // Only records of origin "Alt" are set to 0, and 0003 of origin Auftrag1 keeps its 4.
    ClearOrderRemnantStock(QStringLiteral("Alt"));
    EXPECT_EQ(cell(Rest, "1", 5), "0");
    EXPECT_EQ(cell(Rest, "2", 5), "0");
    EXPECT_EQ(cell(Rest, "3", 5), "4");
    // After reopening, record 0002 reads 5 again, and clearing an origin no record has leaves it
    // at 5.
    openTables();
    ClearOrderRemnantStock(QStringLiteral("Anderer"));
    EXPECT_EQ(cell(Rest, "2", 5), "5");
}

// The same booking on the database back end (SQLite), converted from the
// text tables of the fixture.
TEST_F(BookingTest, BookingWorksOnTheDatabaseToo)
{
    FreeTables();
    // The same tables now come from an SQLite database in the temporary home.
    Program().DatabaseMode = true;
    Program().DatabaseString = QStringLiteral("Provider=SQLite;Data Source=Stammdaten.db3");
    CreateTables();
    for (TDatenBank* t : {Artikel, Platten, Stangen, Rest})
        t->ImportDat();
    FreeTables();
    QuorixDataModule().Disconnect();
    // The tables are freed and the connection is closed, so opening them again reads from the
    // database rather than from the import's state.
    CreateTables();
    for (TDatenBank* t : {Artikel, Platten, Stangen, Rest})
        ASSERT_TRUE(t->Open());
    const QStringList result{QStringLiteral("P|SPAN19|19|2800|2070|4|0;0;0;0;|T|3|F|5S"),
                             QStringLiteral("R|Rest|0||0|Rest||0|600|1|1|450|300|F|0|F|"),
                             QStringLiteral("P|LEISTE|0|3000|0|3|0;0;0;0;|F|2|F|8S"), Closing};
    ASSERT_TRUE(book(result));
    // Values are compared as numbers, so the check does not depend on how the back end renders
    // them.
    EXPECT_EQ(cell(Platten, "SPAN19", 16).toInt(), 4);
    // Slot 3 has the same size as slot 2 and stays at 4.
    EXPECT_EQ(cell(Platten, "SPAN19", 17).toInt(), 4);
    EXPECT_EQ(cell(Stangen, "LEISTE", 11).toInt(), 3);
    // The third field of the R line holds the ID the booking gave the new record.
    const QString id = Order().OptimisationResult[1].section(QLatin1Char('|'), 2, 2);
    EXPECT_EQ(id.toInt(), 4);
    // One piece on each of 3 boards gives 3.
    EXPECT_EQ(cell(Rest, id, 5).toInt(), 3);
    EXPECT_EQ(cell(Rest, id, 6), "Auftrag1");
    ASSERT_TRUE(book({}, true));
    EXPECT_EQ(cell(Platten, "SPAN19", 16).toInt(), 7);
    EXPECT_EQ(cell(Stangen, "LEISTE", 11).toInt(), 5);
    EXPECT_EQ(cell(Rest, id, 5).toInt(), 0);
    EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join('\n').toStdString();
    // Freeing the tables, disconnecting and clearing DatabaseMode keep the database from reaching
    // later tests.
    FreeTables();
    QuorixDataModule().Disconnect();
    Program().DatabaseMode = false;
}

// ---------------------------------------------------------------- flaw list

const QDateTime At(QDate(2026, 12, 12), QTime(12, 0));

TEST(FlawListTest, MarkingBoardsCut)
{
    const ScopedNumberFormat format(QStringLiteral(",."));
    // Fields are separated by '|', and '¶' divides a board's own fields from its flaw records. A2
    // is already marked "J", and A3 has no '¶'.
    QStringList list{QStringLiteral("A1|SPAN19|N|2000|1000|0||N|10|1|N\u00B60;300;0;200|"),
                     QStringLiteral("A2|SPAN19|N|2000|1000|0|x|N|10|1|J\u00B6"),
                     QStringLiteral("A3|SPAN19|N|2000|1000|0||800;900;400;500|")};
    // Marking returns 0. Field 7 gets the day of At followed by the order's file name without its
    // folder, and the flag after the last field becomes "J".
    EXPECT_EQ(MarkFlawLineCut(list, QStringLiteral("A1"), 1, QStringLiteral("C:\\Auf\\K.WOP"), At), 0);
    EXPECT_EQ(list[0], QStringLiteral("A1|SPAN19|N|2000|1000|0|12.12.2026 K.WOP|N|10|46368,5|J\u00B60;300;0;200|"));
    // Marking a marked board again returns 2 and changes nothing.
    EXPECT_EQ(MarkFlawLineCut(list, QStringLiteral("A1"), 1, QStringLiteral("K.WOP"), At), 2);
    // -1 takes the mark back: field 7 is emptied and the flag is set to "N" again.
    EXPECT_EQ(MarkFlawLineCut(list, QStringLiteral("A1"), -1, QStringLiteral("K.WOP"), At), 0);
    EXPECT_EQ(list[0], QStringLiteral("A1|SPAN19|N|2000|1000|0||N|10|46368,5|N\u00B60;300;0;200|"));
    // A2 already carries "J" and counts as cut.
    EXPECT_EQ(MarkFlawLineCut(list, QStringLiteral("A2"), 1, QStringLiteral("K.WOP"), At), 2);
    // A line without "¶" gets fields 8 to 11; its flaw records follow.
    EXPECT_EQ(MarkFlawLineCut(list, QStringLiteral("A3"), 1, QStringLiteral("K.WOP"), At), 0);
    // The fields up to the flag are added, and the flaw records follow behind '¶'.
    EXPECT_EQ(list[2], QStringLiteral("A3|SPAN19|N|2000|1000|0|12.12.2026 K.WOP|||46368,5|J\u00B6800;900;400;500|"));
    // An unknown board returns 1, and FlawRecordsOfBoard gives an empty string for it.
    EXPECT_EQ(MarkFlawLineCut(list, QStringLiteral("A9"), 1, QStringLiteral("K.WOP"), At), 1);
    EXPECT_EQ(FlawRecordsOfBoard(list, QStringLiteral("A3")), QStringLiteral("800;900;400;500|"));
    EXPECT_EQ(FlawRecordsOfBoard(list, QStringLiteral("A9")), QString());
}

TEST(FlawListTest, RemnantIdsCountOnPast99)
{
    struct Case {
        QStringList ids;
        const char* base;
        const char* next;
    } cases[] = {
        {{"!R01-4711", "!R02-4711", "!R07-4712"}, "!R02-4711", "!R03-4711"},
        {{"!R01-4711"}, "A7", "!R01-"},
        {{"!R98-4711", "!R99-4711"}, "4711-4711", "!R100-4711"},
        {{"!R99-4711", "!R100-4711", "!R05-4711"}, "!R100-4711", "!R101-4711"},
        {{}, "X-9-1", "!R01-9-1"},
    };
    for (const Case& c : cases) {
        QStringList list;
        for (const QString& id : c.ids)
            list << id + QStringLiteral("|SPAN19|J|100|100|0|||10|1\u00B6");
        EXPECT_EQ(NextFlawRemnantId(list, QString::fromUtf8(c.base)), QString::fromUtf8(c.next)) << c.base;
    }
}

class FlawBookingTest : public BookingTest {
protected:
    void SetUp() override
    {
        BookingTest::SetUp();
        // In flaw mode, cut remnant boards are marked in the flaw list and not taken from Rest.
        Program().FlawMode = true;
        flaws = {QStringLiteral("F1|SPAN19|N|2000|1000|0||N|10|1|N\u00B60;300;0;200|"),
                 QStringLiteral("F2|SPAN19|N|2000|1000|0|x|N|10|1|J\u00B6")};
        // The hooks make flaw data load and hand over this fixture's list, so marks can be read
        // from flaws.
        FlawListHooks().LoadFlawData = [] { return true; };
        FlawListHooks().FlawList = [this] { return &flaws; };
    }
    QStringList flaws;
    // The fixed clock makes the mark's date and field 10 the same on every run.
    wallclock::ScopedFixedClock clock{At};
};

TEST_F(FlawBookingTest, CutFlawBoardsAreMarkedInsteadOfTheRemnantTable)
{
    Program().BatchRunning = true;
    // The P lines name remnant boards F1, F2 and F9 of the flaw list.
    ASSERT_TRUE(book({QStringLiteral("P|SPAN19|19|2000|1000|4|0;0;0;0;|T|1|T|0|F1|5S"),
                      QStringLiteral("P|SPAN19|19|2000|1000|4|0;0;0;0;|T|1|T|0|F2|5S"),
                      QStringLiteral("P|SPAN19|19|2000|1000|4|0;0;0;0;|T|1|T|0|F9|5S"), Closing}));
    EXPECT_TRUE(FlawBoardMarked(QStringLiteral("F1")));
    EXPECT_TRUE(flaws[0].contains(QStringLiteral("|12.12.2026 Auftrag1.WOP|")));
    // Rest record 0001 keeps its 2.
    EXPECT_EQ(cell(Rest, "1", 5), "2");
    EXPECT_TRUE(seam->asked().isEmpty());
    // F2 is already marked, and F9 is missing from the list. Both are logged in the batch run, and
    // neither stops the booking.
    EXPECT_TRUE(batchLog.contains(QStringLiteral("Diese Platte wurde bereits zugeschnitten")));
    EXPECT_TRUE(batchLog.contains(QStringLiteral("Platte F9 ist in der Fehlstellen.Dat nicht vorhanden")));
    ASSERT_TRUE(book({}, true));
    EXPECT_FALSE(FlawBoardMarked(QStringLiteral("F1")));

    // "F1" has no '-', so the new ID is "!R01-". The order's file name goes into field 7.
    AddFlawRemnant(QStringLiteral("SPAN19"), QStringLiteral("F1"), 1, 600, 400.5, QStringLiteral("0;10;0;10|"));
    EXPECT_EQ(flaws.last(),
              QStringLiteral("!R01-|SPAN19|J|600|400,5|0|Auftrag1.WOP||10|46368,5\u00B60;10;0;10|"));
}

TEST_F(FlawBookingTest, WithoutFlawDataNothingIsBooked)
{
    // With the hooks reset, no flaw data is available, and in flaw mode the booking refuses.
    ResetFlawListHooks();
    Program().BatchRunning = true;
    EXPECT_FALSE(book({QStringLiteral("P|SPAN19|19|2800|2070|4|0;0;0;0;|T|3|F|5S"), Closing}));
    // Nothing is booked and the order stays unmarked.
    EXPECT_EQ(cell(Platten, "SPAN19", 16), "7");
    EXPECT_FALSE(Order().Header.checked(QStringLiteral("Verbucht")));
}

// ---------------------------------------------------------------- the main window

TEST(StockBookingInstallTest, CheckBoxChangesOnlyThroughBookingAndThePanelIsThere)
{
    QWidget window;
    // InstallStockBooking finds the box by the object name "Verbucht" and adds the stock panel to
    // the page named "TabSheet2".
    auto* box = new QCheckBox(QStringLiteral("Gebucht"), &window);
    box->setObjectName(QStringLiteral("Verbucht"));
    auto* page = new QWidget(&window);
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    // An empty handler is set while installing, and the one returned is put back at the end.
    const BookStockHandler original = SetBookStockHandler({});
    InstallStockBooking(&window);
    EXPECT_NE(window.findChild<QPushButton*>(QStringLiteral("BestandButton")), nullptr);
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("BestandGrid")), nullptr);
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("Suchbegriff"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isReadOnly());

    Order().Reset();
    QList<QPair<bool, bool>> calls;
    bool succeed = false;
    // The fake handler records each call and sets the booked flag only when it succeeds. The box
    // is expected to follow that flag, not the click.
    const BookStockHandler previous = SetBookStockHandler([&](bool unbook, bool quiet) {
        calls.append({unbook, quiet});
        if (succeed)
            Order().Header.set(QStringLiteral("Verbucht"), !unbook);
        return succeed;
    });
    auto click = [box] {
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, box->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, box->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(box, &press);
        QCoreApplication::sendEvent(box, &release);
    };
    // The handler refuses, so the click leaves the box unticked.
    click(); // refused: the box stays unticked
    EXPECT_FALSE(box->isChecked());
    succeed = true;
    click();
    EXPECT_TRUE(box->isChecked());
    // Space on a ticked box asks to book back.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(box, &space);
    EXPECT_FALSE(box->isChecked());
    // The box always calls with quiet = false. The first two clicks book, and the key books back.
    const QList<QPair<bool, bool>> expected{{false, false}, {false, false}, {true, false}};
    EXPECT_EQ(calls, expected);
    (void)previous;
    SetBookStockHandler(original);
    Order().Reset();
}

} // namespace

// -------------------------------------------------------------- stock panel

TEST_P(EditorSuite, StockPanelBooksEachTable)
{
    QWidget host;
    QWidget* panel = BuildStockPanel(&host);
    (void)panel;
    SetStockPanelHost(&host);
    // The grid's model is fetched once and used for every table shown below.
    auto* model = host.findChild<TMyGrid*>("BestandGrid")->Model();
    TStammdatenForm& f = StammdatenForm();

    ASSERT_TRUE(f.Prepare(Platten, 0, "HPL 19"));
    ShowStockPanel();
    EXPECT_TRUE(StockPanelVisible());
    auto* grid = host.findChild<TMyGrid*>("BestandGrid");
    QList<int> visible;
    // Rows and columns of the model are 1-based, and the view's rows are 0-based, hence the - 1.
    for (int r = 1; r <= model->Rows(); ++r)
        if (!grid->isRowHidden(model->DisplayRowOf(r) - 1))
            visible.append(r);
    EXPECT_EQ(visible, (QList<int>{1, 2, 5}));
    EXPECT_EQ(model->CellText(StockOld, 1), "10");
    EXPECT_EQ(model->CellText(StockLocked, 1), "J");
    model->SetCellText(StockIn, 1, "5");
    model->SetCellText(StockOut, 1, "3");
    // The new value is worked out from old + in - out: 10 + 5 - 3 = 12.
    BestandGridEndCellEdit(StockOut, 1);
    EXPECT_EQ(model->CellText(StockNew, 1), "12");
    model->SetCellText(StockNew, 2, "1");
    // Setting the new value fills the difference from the old value into Out; for a rise, as in
    // row 5, it goes into In.
    UpdateStockRow(StockNew, 2);
    EXPECT_EQ(model->CellText(StockOut, 2), "3");
    EXPECT_EQ(model->CellText(StockIn, 2), "");
    model->SetCellText(StockNew, 5, "9");
    UpdateStockRow(StockNew, 5);
    EXPECT_EQ(model->CellText(StockIn, 5), "3");
    model->SetCellText(StockLocked, 1, "N");
    UpdateStockRow(StockLocked, 1);
    // Locks of rows 4 to 10 are never stored, so they cannot be ticked.
    const QModelIndex lock5 = model->index(model->DisplayRowOf(5) - 1, model->DisplayColOf(StockLocked) - 1);
    EXPECT_FALSE(model->flags(lock5) & Qt::ItemIsUserCheckable);
    const QModelIndex lock1 = model->index(model->DisplayRowOf(1) - 1, model->DisplayColOf(StockLocked) - 1);
    EXPECT_TRUE(model->flags(lock1) & Qt::ItemIsUserCheckable);
    // Closing the editor stores the panel's values in the board record.
    f.CloseEditor();
    ASSERT_TRUE(LocateKey("HPL 19", Platten));
    // Row 1's stock is in column 15, row 2's in column 16 and row 5's in column 37.
    EXPECT_EQ(ParseInt(Platten->GetField(15), 0), 12);
    EXPECT_EQ(ParseInt(Platten->GetField(16), 0), 1);
    EXPECT_EQ(ParseInt(Platten->GetField(37), 0), 9);
    // Unticking row 1's lock leaves column 19 empty.
    EXPECT_EQ(Platten->GetField(19), "");

    // Bars, articles and remnants: one row each here.
    const struct {
        TDatenBank** table;
        const char* key;
        int stockColumn;
        QList<int> hiddenColumns;
    } cases[] = {{&Stangen, "ALU 20", 10, {StockWidth}},
                 {&Artikel, "Griff", 4, {StockLength, StockWidth, StockLocked}},
                 {&Rest, "HPL 19", 5, {StockLocked}}};
    for (const auto& c : cases) {
        TDatenBank* t = *c.table;
        SCOPED_TRACE(t->TableName().toStdString());
        ASSERT_TRUE(f.Prepare(t, 0, c.key));
        ShowStockPanel();
        const int old = ParseInt(t->GetField(c.stockColumn), 0);
        EXPECT_EQ(model->CellInt(StockOld, 1), old);
        for (int col = StockLength; col <= StockNew; ++col)
            EXPECT_EQ(grid->isColumnHidden(model->DisplayColOf(col) - 1), c.hiddenColumns.contains(col)) << col;
        const QString key = t->GetField(1);
        model->SetCellText(StockIn, 1, "4");
        // 4 coming in raises the stock by 4 once the record is saved.
        UpdateStockRow(StockIn, 1);
        f.SpeedButtonSaveClick();
        f.CloseEditor();
        ASSERT_TRUE(LocateKey(key, t));
        EXPECT_EQ(ParseInt(t->GetField(c.stockColumn), 0), old + 4);
    }
    // A key typed that does not exist moves to the next key in order.
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    ShowStockPanel();
    auto* search = host.findChild<QLineEdit*>("Suchbegriff");
    // F2 in the search box looks up the typed text. "N" is no key, so the next key in order is
    // shown.
    search->setText("N");
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QCoreApplication::sendEvent(search, &f2);
    EXPECT_EQ(Platten->GetField(1), "SPAN 19");
    EXPECT_EQ(StockKeyLookup("M"), QStringList{"MDF 19"});
    f.CloseEditor();
    SetStockPanelHost(nullptr);
}

// Every editor test runs once on the text tables, once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, EditorSuite,
                         testing::Values(testsupport::Backend::Text, testsupport::Backend::Sqlite,
                                         testsupport::Backend::Postgres),
                         testsupport::backendName);
