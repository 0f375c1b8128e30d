// The error list keeps each line once (ignoring case), in the order the
// lines came, also when the list is cleared, assigned or appended to between
// two lines, and when two lists are filled by turns.

#include "workspace/OrderErrors.h"
#include "platform/ProgramState.h"

#include <QStringList>

#include <gtest/gtest.h>

TEST(OrderErrorsTest, EachLineOnceIgnoringCaseInOrder)
{
    struct Case {
        QString before;
        QString line;
        QString after;
    };
    const Case cases[] = {
        {"", "Platte \"A\" nicht vorhanden!", "Platte \"A\" nicht vorhanden!\r\n"},
        {"Platte \"A\" nicht vorhanden!\r\n", "PLATTE \"a\" NICHT VORHANDEN!", "Platte \"A\" nicht vorhanden!\r\n"},
        {"Kante fehlt K12\r\n", "Kante fehlt K1", "Kante fehlt K12\r\nKante fehlt K1\r\n"},
        {"Kante fehlt K1\r\n", "Kante fehlt K12", "Kante fehlt K1\r\nKante fehlt K12\r\n"},
        {"Größe ÄÖÜ\r\n", "größe äöü", "Größe ÄÖÜ\r\n"},
        // A line of an earlier entry of several lines counts as a line.
        {"Teil 1 ist zu groß\r\n1200 x 400\r\n", "1200 X 400", "Teil 1 ist zu groß\r\n1200 x 400\r\n"},
        // An entry of several lines equals no single line: it is added.
        {"Teil 1 ist zu groß\r\n1200 x 400\r\n", "Teil 1 ist zu groß\r\n1200 x 400",
         "Teil 1 ist zu groß\r\n1200 x 400\r\nTeil 1 ist zu groß\r\n1200 x 400\r\n"},
        // A list whose last line has no CR LF: that line is the whole last line.
        {"Kante", "Kante fehlt", "KanteKante fehlt\r\n"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        QString errors = c.before;
        AddOrderErrorLine(errors, c.line);
        EXPECT_EQ(errors, c.after) << c.before.toStdString() << " + " << c.line.toStdString();
    }
}

TEST(OrderErrorsTest, ListChangedBetweenLinesAndTwoListsByTurns)
{
    QString a, b;
    AddOrderErrorLine(a, "eins");
    AddOrderErrorLine(b, "zwei");
    AddOrderErrorLine(a, "zwei");
    AddOrderErrorLine(b, "EINS");
    AddOrderErrorLine(a, "Eins");
    AddOrderErrorLine(b, "Zwei");
    EXPECT_EQ(a, "eins\r\nzwei\r\n");
    EXPECT_EQ(b, "zwei\r\nEINS\r\n");

    const QString kept = a;
    AddOrderErrorLine(a, "drei");
    a = kept;   // given back as it was before "drei"
    AddOrderErrorLine(a, "drei");
    EXPECT_EQ(a, "eins\r\nzwei\r\ndrei\r\n");

    a.clear();
    AddOrderErrorLine(a, "eins");
    EXPECT_EQ(a, "eins\r\n");

    a += "vier\r\n";   // appended without the rule
    AddOrderErrorLine(a, "VIER");
    AddOrderErrorLine(a, "fünf");
    EXPECT_EQ(a, "eins\r\nvier\r\nfünf\r\n");
}

TEST(OrderErrorsTest, ReportedLinesGoToTheBatchErrorsOnce)
{
    BatchErrors.clear();
    OrderErrorFlag = false;
    for (int i = 0; i < 3; ++i)
        for (int row = 1; row <= 500; ++row)
            ReportOrderError(QStringLiteral("Platte \"X%1\"").arg(row % 250), QStringLiteral("nicht vorhanden!"));
    EXPECT_TRUE(OrderErrorFlag);
    const QStringList lines = BatchErrors.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 250);
    EXPECT_EQ(lines.first(), "Platte \"X1\" nicht vorhanden!");
    EXPECT_EQ(lines.last(), "Platte \"X0\" nicht vorhanden!");
    BatchErrors.clear();
    OrderErrorFlag = false;
}

// While a batch runs, an error of several lines goes to the log once, each
// of its lines as a log line of its own, never with its line breaks; a run
// that names its lines again one by one (as the classic engine hands on
// what a material's run reported) neither logs nor lists any of them a
// second time. Any other line is logged.
TEST(OrderErrorsTest, AnErrorOfSeveralLinesIsLoggedOnceLineByLine)
{
    BatchErrors.clear();
    OrderErrorFlag = false;
    QStringList log;
    SetBatchLogWriter([&log](const QString& line) { log << line; });
    const bool running = Program().BatchRunning;
    Program().BatchRunning = true;
    ReportOrderError(QStringLiteral("Zu wenig Bestand für Material: SP19\r\nEs fehlen noch 3 m²"), QString());
    for (const QString& line : {QStringLiteral("Zu wenig Bestand für Material: SP19"), QStringLiteral("ES FEHLEN NOCH 3 M²"),
                                QStringLiteral("Zeile 4: Teil zu groß")})
        ReportOrderError(line, QString());
    Program().BatchRunning = running;
    SetBatchLogWriter({});
    EXPECT_EQ(log, (QStringList{"FEHLER: Zu wenig Bestand für Material: SP19", "FEHLER: Es fehlen noch 3 m² ",
                                "FEHLER: Zeile 4: Teil zu groß "}));
    EXPECT_EQ(BatchErrors, "Zu wenig Bestand für Material: SP19\r\nEs fehlen noch 3 m² \r\nZeile 4: Teil zu groß \r\n");
    BatchErrors.clear();
    OrderErrorFlag = false;
}
