// Two programs on one data folder with text tables: a window open on the
// folder and a batch run of the real program, or two batch runs, each
// booking an order. Every booking reaches the table files.
#include "workspace/Booking.h"
#include "app/StockBooking.h"
#include "platform/Codepage.h"
#include "foundation/BookingJournal.h"
#include "foundation/MasterTable.h"
#include "platform/LibText.h"
#include "workspace/ResultLine.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/workspace/PlanStock.h"
#include "tests/support/foundation/LockHolder.h"
#include "tests/support/OutsideTools.h"
#include "foundation/SharedDatabase.h"
#include "app/CloseQuery.h"
#include "platform/AtomicFile.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

class SharedFolderBookingTest : public DemoWorkspaceTest {
protected:
    void SetUp() override
    {
        DemoWorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QFile::copy(home.file("Kueche.WOP"), home.file("Zweiter.WOP")));
        previousHandler = SetBookStockHandler(RunStockBooking);
        boardsBefore = stockInFile("Platten.DAT", BoardSlots());
        barsBefore = stockInFile("Stangen.DAT", BarSlots());
    }
    void TearDown() override
    {
        SetBookStockHandler(previousHandler);
        DemoWorkspaceTest::TearDown();
    }
    // The window optimises and books the kitchen order.
    void bookKitchenInWindow()
    {
        OrderFileRead(home.file("Kueche.WOP"));
        BatchHooks().Optimise();
        ASSERT_FALSE(Order().OptimisationResult.isEmpty());
        ASSERT_TRUE(BookStock(false, true)) << seam->askedTexts().join('\n').toStdString();
    }
    // The window opens the kitchen order and optimises it.
    void optimiseKitchenInWindow()
    {
        startDemoWindow();
        OrderFileRead(home.file("Kueche.WOP"));
        BatchHooks().Optimise();
        ASSERT_FALSE(Order().OptimisationResult.isEmpty());
    }
    // The window booked the kitchen order while another program saved the
    // boards as boardsEditedElsewhere makes them, every price then `price`:
    // both are in the files, nothing lies beside them. The window ends.
    void expectKitchenBookedOverEditedBoards(int boards, const char* price)
    {
        const auto [taken, bars] = testsupport::StockTakenByPlans(bookedResult("Kueche.WOP"));
        ASSERT_GT(taken, 0);
        EXPECT_EQ(stockInFile("Platten.DAT", BoardSlots()), boardsBefore + 5 * boards - taken);
        for (const QString& line : fileLines("Platten.DAT"))
            EXPECT_EQ(line.section(QLatin1Char('|'), 12, 12).toStdString(), price) << line.toStdString();
        EXPECT_EQ(stockInFile("Stangen.DAT", BarSlots()), barsBefore - bars);
        EXPECT_TRUE(booking::JournalPaths().isEmpty());
        EXPECT_TRUE(QDir(home.path()).entryList({"Platten_*"}, QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(home.path()).entryList({".*.neu", ".*.alt", ".*.satz"}, QDir::Files | QDir::Hidden).isEmpty());
        endWindow();
    }
    // The window ends: its tables are saved as the close query saves them.
    void closeWindowTables()
    {
        for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest})
            ASSERT_TRUE(t->Close()) << t->LastSaveError().toStdString();
    }
    // The window's tables saved, the window ends.
    void endWindow()
    {
        closeWindowTables();
        demoWindow.reset();
        demoInfo.reset();
    }
    // The tables opened here as a batch run of this process opens them.
    void openTablesHere()
    {
        Program().HomeDirectory = home.path();
        QDir::setCurrent(home.path());
        CreateTables();
        for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest})
            ASSERT_TRUE(t->Open());
    }
    // A batch run in this process of the script `text`, `optimise` (when
    // given) optimising; true when the run went through.
    bool runBatchHere(const QByteArray& text, const std::function<void()>& optimise = {})
    {
        ResetBatchHooks();
        if (optimise)
            BatchHooks().Optimise = optimise;
        BatchHooks().CloseMainWindow = [] {};
        home.writeFile("o.bat", text);
        const bool ran = RunBatchScript(home.file("o.bat"));
        ResetBatchHooks();
        Program().BatchRunning = false;
        return ran;
    }
    // The boards' stock the window's table holds, every size summed.
    static int stockHeldInBoards()
    {
        int held = 0;
        if (Platten->First())
            do
                for (const StockSlot& slot : BoardSlots())
                    held += Platten->GetField(slot.stockCol).toInt();
            while (Platten->Next());
        return held;
    }
    // True once the process sleeps in a pause (nanosleep), as the lock
    // loop does between two tries; false when it ended or the time ran out.
    static bool sleepsBetweenTries(QProcess& process, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        if (!process.waitForStarted(ms))
            return false;
        const QString name = QStringLiteral("/proc/%1/syscall").arg(process.processId());
        while (timer.elapsed() < ms && process.state() == QProcess::Running) {
            QFile file(name);
            if (file.open(QIODevice::ReadOnly)) {
                const long call = QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0).toLong();
                if (call == SYS_nanosleep || call == SYS_clock_nanosleep)
                    return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    QProcess* startBatch(const QString& script, const QString& order)
    {
        home.writeFile(script, codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=") + order +
                                                QStringLiteral("\r\nOPTIMIEREN\r\nVERBUCHEN\r\n")));
        return startScript(script);
    }
    // The real program running the batch script in the folder.
    QProcess* startScript(const QString& script)
    {
        auto* p = new QProcess;
        processes.emplace_back(p);
        testsupport::startBatchProgram(*p, home.path(), script, home.path());
        return p;
    }
    // A batch run of the order killed at the booking's step `step`.
    void killBatchAt(int step, const QString& script, const QString& order)
    {
        qputenv("QUORIX_KILL_AT_BOOKING_STEP", QByteArray::number(step));
        QProcess* p = startBatch(script, order);
        qunsetenv("QUORIX_KILL_AT_BOOKING_STEP");
        ASSERT_TRUE(p->waitForFinished(180000));
        ASSERT_EQ(p->exitStatus(), QProcess::CrashExit);
    }
    // A batch booking of the kitchen order killed, step by step from the
    // first, till a kill leaves the boards booked and the order not marked
    // booked. The boards it took stock of, each with the stock read.
    void killKitchenBookingBetweenBoardsAndOrder(QMap<QString, int>& booked)
    {
        const QStringList boardsRead = fileLines("Platten.DAT");
        for (int killAt = 1;; ++killAt) {
            ASSERT_LT(killAt, 30) << "no kill left the boards booked and the order unmarked";
            if (killAt > 1)
                demoTablesAgain();
            ASSERT_NO_FATAL_FAILURE(killBatchAt(killAt, QStringLiteral("k.bat"), QStringLiteral("Kueche.WOP")));
            if (stockInFile("Platten.DAT", BoardSlots()) == boardsBefore ||
                fileLines("Kueche.WOP").contains(QStringLiteral("Verbucht")))
                continue;
            for (const QString& read : boardsRead) {
                const QString key = read.section(QLatin1Char('|'), 0, 0);
                if (boardStock(key) != read.section(QLatin1Char('|'), 14, 14).toInt())
                    booked.insert(key, read.section(QLatin1Char('|'), 14, 14).toInt());
            }
            return;
        }
    }
    // The first size's stock of the board `key` in the file, -1 without it;
    // of another table's record by its stock column (1-based).
    int boardStock(const QString& key, const char* file = "Platten.DAT", int column = 15) const
    {
        for (const QString& line : fileLines(file))
            if (line.section(QLatin1Char('|'), 0, 0) == key)
                return line.section(QLatin1Char('|'), column - 1, column - 1).toInt();
        return -1;
    }
    // The board table with the first size's stock of the boards `keys` set
    // to stock(what it is); another table by its stock column (1-based).
    QStringList boardsWithStock(const QStringList& keys, const std::function<int(int)>& stock,
                                const char* file = "Platten.DAT", int column = 15) const
    {
        QStringList lines;
        for (const QString& line : fileLines(file)) {
            QStringList f = line.split(QLatin1Char('|'));
            if (keys.contains(f[0]))
                f[column - 1] = QString::number(stock(f[column - 1].toInt()));
            lines << f.join(QLatin1Char('|'));
        }
        return lines;
    }
    // Another program saves `bytes` as the table `target` by renaming its
    // file into place.
    void saveElsewhere(const QString& target, const QByteArray& bytes)
    {
        ASSERT_TRUE(home.writeFile("table.ed", bytes));
        ASSERT_EQ(std::rename(QFile::encodeName(home.file("table.ed")).constData(), QFile::encodeName(target).constData()),
                  0);
    }
    void finish(QProcess* p)
    {
        ASSERT_TRUE(p->waitForFinished(180000));
        ASSERT_EQ(p->exitCode(), 0) << codepage::fromAnsi(home.readFile("QUORIX.LOG")).toStdString();
    }
    QStringList bookedResult(const QString& order)
    {
        OrderFileRead(home.file(order));
        EXPECT_TRUE(Order().Header.checked(QStringLiteral("Verbucht"))) << order.toStdString();
        return Order().OptimisationResult;
    }
    QStringList fileLines(const char* name) const { return codepage::splitLines(codepage::fromAnsi(home.readFile(name))); }
    // The demo's tables and order as they were, for the next case of a test.
    void demoTablesAgain()
    {
        FreeTables();
        for (const char* name : {"Platten.DAT", "Stangen.DAT", "Rest.DAT", "Artikel.DAT", "Kueche.WOP"})
            QFile::remove(home.file(name));
        ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    }
    // The kitchen's booking on the demo's tables as they were, standing still
    // at the file set's steps `stops` ("5" or "5,6") and, with `killAt`,
    // killed at that step.
    QProcess* kitchenStoppedAt(const QByteArray& stops, int killAt = 0)
    {
        demoTablesAgain();
        qputenv("QUORIX_FILESET_STOP_STEP", stops);
        if (killAt > 0)
            qputenv("QUORIX_FILESET_KILL_STEP", QByteArray::number(killAt));
        QProcess* p = startBatch(QStringLiteral("k.bat"), QStringLiteral("Kueche.WOP"));
        qunsetenv("QUORIX_FILESET_STOP_STEP");
        qunsetenv("QUORIX_FILESET_KILL_STEP");
        return p;
    }
    // What the kitchen's booking alone does to the demo's tables - booked by
    // a batch run of the real program, or `inWindow` by the window - which
    // are laid anew afterwards: the boards' and bars' stock it leaves, the
    // boards' stock read, and a board whose first size it takes.
    struct BookedAlone {
        QMap<QString, QStringList> boards, bars, boardsRead;
        QString board;
        int read() const { return boardsRead.value(board).first().toInt(); }
        int booked() const { return boards.value(board).first().toInt(); }
    };
    void kitchenBookedAlone(BookedAlone& alone, bool inWindow)
    {
        if (inWindow) {
            optimiseKitchenInWindow();
            ASSERT_TRUE(BookStock(false, true)) << seam->askedTexts().join('\n').toStdString();
        } else {
            finish(startBatch(QStringLiteral("k.bat"), QStringLiteral("Kueche.WOP")));
        }
        alone.boards = stockByRecord("Platten.DAT", BoardSlots());
        alone.bars = stockByRecord("Stangen.DAT", BarSlots());
        if (inWindow)
            endWindow();
        demoTablesAgain();
        alone.boardsRead = stockByRecord("Platten.DAT", BoardSlots());
        // One named in plain letters: another program gets its name as an
        // argument, and the table holds it in Windows-1252.
        for (auto it = alone.boardsRead.begin(); it != alone.boardsRead.end() && alone.board.isEmpty(); ++it)
            if (alone.boards.value(it.key()).first() != it.value().first() &&
                std::all_of(it.key().begin(), it.key().end(), [](QChar c) { return c.unicode() < 128; }))
                alone.board = it.key();
        ASSERT_FALSE(alone.board.isEmpty());
    }
    // The board table as another program saves it: a field of every board
    // changed and 5 boards more in its first size.
    QStringList boardsEditedElsewhere() const
    {
        QStringList edited;
        for (const QString& line : fileLines("Platten.DAT")) {
            QStringList f = line.split(QLatin1Char('|'));
            f[12] = QStringLiteral("99,00");
            f[14] = QString::number(f[14].toInt() + 5);
            edited << f.join(QLatin1Char('|'));
        }
        return edited;
    }
    // The stock of every record of a table, slot by slot.
    QMap<QString, QStringList> stockByRecord(const QString& file, const QList<StockSlot>& slotsOf) const
    {
        QMap<QString, QStringList> stock;
        for (const QString& line : codepage::splitLines(codepage::fromAnsi(home.readFile(file)))) {
            const QStringList f = line.split(QLatin1Char('|'));
            QStringList counts;
            for (const StockSlot& slot : slotsOf)
                counts << QString::number(slot.stockCol <= f.size() ? f[slot.stockCol - 1].toInt() : 0);
            stock.insert(f[0], counts);
        }
        return stock;
    }
    static constexpr int kSupplier = 45; // "Lieferant"
    // Another program (a real second process that takes no lock): reads the
    // table, changes every record's supplier (and with `stockOf`, the first
    // stock of that record to `stock`), saves - by renaming its file into
    // place, or `inPlace` by writing into the file.
    // With `mark`, the supplier of every record says it ("Holz Meier 3"),
    // so that each save differs from the one before.
    static void otherSaves(const QString& target, bool inPlace, const QString& stockOf = {}, int stock = 999,
                           const QString& mark = {})
    {
        otherReads(target, stockOf, stock, mark);
        otherSavesWhatItRead(target, inPlace);
    }
    // The first half of otherSaves: the other program reads the table and
    // makes its change, beside the table, not yet saved.
    static void otherReads(const QString& target, const QString& stockOf = {}, int stock = 999,
                           const QString& mark = {})
    {
        const QString edit = QStringLiteral(
            "awk -F'|' -v OFS='|' -v ORS='\\r\\n' -v key=\"$2\" -v stock=\"$3\" -v mark=\"$4\" '{ sub(/\\r$/, \"\"); "
            "if (NF > 1) { $%1 = \"Holz Meier\" mark; if ($1 == key) $15 = stock } print }' \"$1\" > \"$1.ed\"")
                                 .arg(kSupplier);
        ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), edit, QStringLiteral("editor"),
                                                                target, stockOf, QString::number(stock), mark}),
                  0);
    }
    // The second half: it saves the table as otherReads made it.
    static void otherSavesWhatItRead(const QString& target, bool inPlace)
    {
        const QString save = inPlace ? QStringLiteral("cat \"$1.ed\" > \"$1\" && rm \"$1.ed\"")
                                     : QStringLiteral("mv \"$1.ed\" \"$1\"");
        ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), save, QStringLiteral("editor"), target}),
                  0);
    }
    static QByteArray tableBytes(const QStringList& lines)
    {
        return codepage::toAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
    int stockInFile(const char* name, const QList<StockSlot>& sizes) const { return stockIn(fileLines(name), sizes); }
    static int stockIn(const QStringList& lines, const QList<StockSlot>& sizes)
    {
        int sum = 0;
        for (const QString& line : lines) {
            const QStringList f = line.split(QLatin1Char('|'));
            for (const StockSlot& s : sizes)
                if (s.stockCol <= f.size())
                    sum += f[s.stockCol - 1].toInt();
        }
        return sum;
    }
    // Both orders' bookings are in the files: the stock both took is gone,
    // every offcut line names a remnant of its size, no remnant ID twice.
    void expectBothBookings(const QStringList& kitchen, const QStringList& second)
    {
        const auto [kb, kbars] = testsupport::StockTakenByPlans(kitchen);
        const auto [sb, sbars] = testsupport::StockTakenByPlans(second);
        ASSERT_GT(kb, 0);
        ASSERT_GT(sb, 0);
        EXPECT_EQ(stockInFile("Platten.DAT", BoardSlots()), boardsBefore - kb - sb);
        EXPECT_EQ(stockInFile("Stangen.DAT", BarSlots()), barsBefore - kbars - sbars);
        QMap<int, QStringList> remnants;
        for (const QString& line : fileLines("Rest.DAT")) {
            const QStringList f = line.split(QLatin1Char('|'));
            EXPECT_FALSE(remnants.contains(f[0].toInt())) << "ID twice: " << line.toStdString();
            remnants.insert(f[0].toInt(), f);
        }
        int offcuts = 0;
        for (const QStringList* result : {&kitchen, &second})
            for (const QString& line : *result) {
                if (!line.startsWith(QLatin1String("R|")))
                    continue;
                ++offcuts;
                SCOPED_TRACE(line.toStdString());
                const QStringList f = line.split(QLatin1Char('|'));
                ASSERT_TRUE(remnants.contains(f[2].toInt()));
                const QStringList& r = remnants[f[2].toInt()];
                EXPECT_EQ(qRound64(ParseFloat(r[2], 0) * 10), resultline::parseTenths(f[11])) << r.join('|').toStdString();
                EXPECT_EQ(qRound64(ParseFloat(r[3], 0) * 10), resultline::parseTenths(f[12])) << r.join('|').toStdString();
                EXPECT_GE(r[4].toInt(), 1);
            }
        EXPECT_GT(offcuts, 0);
        EXPECT_TRUE(QDir(home.path()).entryList({"*_20*.DAT"}).isEmpty()) << "no conflict expected";
    }

    // Waits until the process stands still at a step (true) or has ended.
    static bool standsStill(QProcess& p)
    {
        QDeadlineTimer deadline(180000);
        while (p.state() == QProcess::Running && !testsupport::processStopped(p.processId()) &&
               !deadline.hasExpired())
            p.waitForFinished(10);
        EXPECT_FALSE(deadline.hasExpired());
        return p.state() == QProcess::Running;
    }
    // What the record of the board table's set says (empty: there is none).
    QByteArray boardSetRecord() const
    {
        for (const QString& name : QDir(home.path()).entryList({QStringLiteral(".*.satz")}, QDir::Files | QDir::Hidden))
            if (const QByteArray record = home.readFile(name); record.contains("\ndatei Platten.DAT "))
                return record;
        return {};
    }
    // A batch run that books nothing ("l.bat"): it finishes what a killed
    // run left. Its exit code; `log` gets its log and error file.
    int runAlone(std::string& log)
    {
        home.writeFile("l.bat", "LOGFILE=QUORIX.LOG\r\n");
        QFile::remove(home.file("QUORIX.LOG"));
        QFile::remove(home.file("l.ERR"));
        QProcess* p = startScript(QStringLiteral("l.bat"));
        EXPECT_TRUE(p->waitForFinished(180000));
        log = codepage::fromAnsi(home.readFile("QUORIX.LOG") + home.readFile("l.ERR")).toStdString();
        return p->exitCode();
    }

    BookStockHandler previousHandler;
    int boardsBefore = 0;
    int barsBefore = 0;
    std::vector<std::unique_ptr<QProcess>> processes;
};

// The window reads the tables; a batch books the second order; the window
// books the kitchen order (before or after the batch) and is closed.
TEST_F(SharedFolderBookingTest, WindowAndBatchBothBookInEitherOrder)
{
    for (const bool windowFirst : {false, true}) {
        SCOPED_TRACE(windowFirst ? "window books first" : "batch books first");
        if (windowFirst) {
            // A fresh copy of the demo for the second round.
            demoTablesAgain();
            QFile::remove(home.file("Zweiter.WOP"));
            ASSERT_TRUE(QFile::copy(home.file("Kueche.WOP"), home.file("Zweiter.WOP")));
        }
        startDemoWindow();
        if (windowFirst)
            bookKitchenInWindow();
        finish(startBatch("b.bat", "Zweiter.WOP"));
        if (!windowFirst)
            bookKitchenInWindow();
        closeWindowTables();
        expectBothBookings(bookedResult("Kueche.WOP"), bookedResult("Zweiter.WOP"));
        demoWindow.reset();
        demoInfo.reset();
    }
}

// Two batch runs started together follow one another through PDF.LOCK, the
// second reading what the first booked.
TEST_F(SharedFolderBookingTest, TwoBatchRunsStartedTogetherBothBook)
{
    QProcess* a = startBatch("a.bat", "Kueche.WOP");
    QProcess* b = startBatch("b.bat", "Zweiter.WOP");
    finish(a);
    finish(b);
    startDemoWindow();
    expectBothBookings(bookedResult("Kueche.WOP"), bookedResult("Zweiter.WOP"));
}

// The window books while a batch of the real program books another order
// on the same tables: the batch waits for the tables the window holds from
// reading them to writing them, then books on what the window wrote. Both
// bookings are in the files, no remnant ID twice.
TEST_F(SharedFolderBookingTest, ABatchWaitsForTheTablesAWindowBookingHolds)
{
    ASSERT_NO_FATAL_FAILURE(optimiseKitchenInWindow());
    QProcess* batch = nullptr;
    bool batchEndedEarly = false;
    booking::SetDurableStepHook([&](int step) {
        if (batch)
            return;
        // The window's booking has read its tables and written its record;
        // none of its tables is written yet.
        (void)step;
        batch = startBatch("b.bat", "Zweiter.WOP");
        batchEndedEarly = batch->waitForFinished(2500);
    });
    const bool ok = BookStock(false, true);
    booking::SetDurableStepHook({});
    ASSERT_TRUE(ok) << seam->askedTexts().join('\n').toStdString();
    ASSERT_NE(batch, nullptr);
    EXPECT_FALSE(batchEndedEarly) << codepage::fromAnsi(home.readFile("QUORIX.LOG")).toStdString();
    finish(batch);
    closeWindowTables();
    expectBothBookings(bookedResult("Kueche.WOP"), bookedResult("Zweiter.WOP"));
}

// The batch runner reads its tables only after it finished a booking an
// earlier run left cut off (here: the real program killed once its record
// was written, before any table): what the run sees is what is booked.
// Its start read the tables before the lock was its own (as when the start
// could not finish the booking itself).
TEST_F(SharedFolderBookingTest, ABatchReadsItsTablesAfterFinishingAnInterruptedBooking)
{
    ASSERT_NO_FATAL_FAILURE(killBatchAt(1, QStringLiteral("k.bat"), QStringLiteral("Zweiter.WOP")));
    ASSERT_EQ(stockInFile("Platten.DAT", BoardSlots()), boardsBefore) << "no table written yet";
    ASSERT_NO_FATAL_FAILURE(openTablesHere());
    int seen = -1;
    const bool ran = runBatchHere("LOGFILE=QUORIX.LOG\r\nOPTIMIEREN\r\n", [&] {
        seen = stockHeldInBoards();
        Order().OptimisationResult = QStringList{QStringLiteral("P|X")};
    });
    EXPECT_TRUE(ran) << codepage::fromAnsi(home.readFile("QUORIX.LOG")).toStdString();
    EXPECT_LT(stockInFile("Platten.DAT", BoardSlots()), boardsBefore) << "the booking is finished";
    EXPECT_EQ(seen, stockInFile("Platten.DAT", BoardSlots()));
}

// A batch booking killed once its board table was written and before its
// order was saved, then another program books a delivery of 4 onto every
// board the booking took: a window that starts on the folder cannot tell
// whether those boards' stock holds the booking - no board of the booking
// shows the stock read or the stock booked. It says so as an error, naming
// the boards and the record set aside, once: not again when it books
// another order beside it. The order is saved as booked (the rest of the
// booking is in, bars booked once) and it is not returned while the record
// lies there. The boards keep the other program's stock.
TEST_F(SharedFolderBookingTest, AWindowThatCannotTellWhetherAKilledBookingIsInAStockHoldsTheOrder)
{
    QMap<QString, int> booked;
    ASSERT_NO_FATAL_FAILURE(killKitchenBookingBetweenBoardsAndOrder(booked));
    ASSERT_FALSE(booked.isEmpty());
    const QStringList boards = booked.keys();
    // The delivery, saved by another program (by renaming its file into place).
    ASSERT_NO_FATAL_FAILURE(
        saveElsewhere(home.file("Platten.DAT"), tableBytes(boardsWithStock(boards, [](int n) { return n + 4; }))));
    seam->clearAsked();
    startDemoWindow();
    const QString told = seam->askedTexts().join('\n');
    const QStringList held = QDir(home.path()).entryList({"Buchung-*.JNL.pruefen"}, QDir::Files);
    ASSERT_EQ(held.size(), 1) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("nicht sicher abgeschlossen")) && told.contains(held.first()))
        << told.toStdString();
    EXPECT_EQ(told.count(held.first()), 1) << told.toStdString();
    for (const QString& board : boards)
        EXPECT_TRUE(told.contains(board)) << told.toStdString();
    const QStringList kitchen = bookedResult("Kueche.WOP");
    const auto [taken, bars] = testsupport::StockTakenByPlans(kitchen);
    ASSERT_GT(bars, 0);
    EXPECT_EQ(stockInFile("Stangen.DAT", BarSlots()), barsBefore - bars);
    // The window books the second order beside the held one: the hold was
    // named at its start, and is not named again.
    OrderFileRead(home.file("Zweiter.WOP"));
    BatchHooks().Optimise();
    seam->clearAsked();
    EXPECT_TRUE(BookStock(false, true)) << seam->askedTexts().join('\n').toStdString();
    EXPECT_FALSE(seam->askedTexts().join('\n').contains(held.first())) << seam->askedTexts().join('\n').toStdString();
    // Its return is refused, naming the record.
    OrderFileRead(home.file("Kueche.WOP"));
    const QByteArray boardsNow = home.readFile("Platten.DAT");
    seam->clearAsked();
    EXPECT_FALSE(BookStock(true, true));
    EXPECT_TRUE(seam->askedTexts().join('\n').contains(held.first())) << seam->askedTexts().join('\n').toStdString();
    EXPECT_EQ(home.readFile("Platten.DAT"), boardsNow);
    // A batch run in the program whose window has named the record fails
    // all the same, naming it: every run fails until the user decides.
    QFile::remove(home.file("QUORIX.LOG"));
    EXPECT_FALSE(runBatchHere("LOGFILE=QUORIX.LOG\r\n"));
    EXPECT_TRUE(codepage::fromAnsi(home.readFile("QUORIX.LOG")).contains(held.first()))
        << codepage::fromAnsi(home.readFile("QUORIX.LOG")).toStdString();
    endWindow();
}

// A batch booking of the kitchen killed once its boards were written and
// before its order was saved; then the window books an order of the
// kitchen's name. The kitchen itself, opened as it lies, takes the booking:
// nothing is booked twice and no second file is made. Another order under
// that name (the kitchen with a part's quantity changed) is not the
// booking's order: the kitchen is saved as it was booked beside it
// ("Kueche (2).WOP"), the notice says so, and the window's order is booked
// as any other - each order's boards taken once.
TEST_F(SharedFolderBookingTest, AKilledBookingIsFinishedIntoItsOwnOrderNeverIntoAnotherOfItsName)
{
    for (const bool another : {false, true}) {
        SCOPED_TRACE(another ? "another order of the kitchen's name" : "the kitchen itself");
        if (another) {
            ASSERT_NO_FATAL_FAILURE(demoTablesAgain());
        }
        QMap<QString, int> booked;
        ASSERT_NO_FATAL_FAILURE(killKitchenBookingBetweenBoardsAndOrder(booked));
        seam->clearAsked();
        startDemoWindow();
        OrderFileRead(home.file("Kueche.WOP"));
        ASSERT_EQ(Order().SG_Quorix.Cell(2, 1), QStringLiteral("8"));
        if (another) {
            Order().SG_Quorix.SetCells(2, 1, QStringLiteral("7"));
            Order().MarkOrderModified(true);
        }
        BatchHooks().Optimise();
        ASSERT_TRUE(BookStock(false, true)) << seam->askedTexts().join('\n').toStdString();
        closeWindowTables();
        const QString told = seam->askedTexts().join('\n');
        EXPECT_TRUE(booking::JournalPaths().isEmpty());
        const auto [taken, bars] = testsupport::StockTakenByPlans(bookedResult("Kueche.WOP"));
        EXPECT_EQ(Order().SG_Quorix.Cell(2, 1), another ? QStringLiteral("7") : QStringLiteral("8"));
        if (!another) {
            EXPECT_FALSE(QFile::exists(home.file("Kueche (2).WOP"))) << told.toStdString();
            EXPECT_EQ(stockInFile("Platten.DAT", BoardSlots()), boardsBefore - taken);
            EXPECT_EQ(stockInFile("Stangen.DAT", BarSlots()), barsBefore - bars);
        } else {
            EXPECT_TRUE(told.contains(QStringLiteral("Unter dem Namen Kueche.WOP steht jetzt ein anderer Auftrag")) &&
                        told.contains(home.file("Kueche (2).WOP")))
                << told.toStdString();
            const auto [keptTaken, keptBars] = testsupport::StockTakenByPlans(bookedResult("Kueche (2).WOP"));
            EXPECT_EQ(Order().SG_Quorix.Cell(2, 1), QStringLiteral("8"));
            EXPECT_EQ(stockInFile("Platten.DAT", BoardSlots()), boardsBefore - taken - keptTaken);
            EXPECT_EQ(stockInFile("Stangen.DAT", BarSlots()), barsBefore - bars - keptBars);
        }
        demoWindow.reset();
        demoInfo.reset();
    }
}

// The CAD program writes on into the list a batch run has imported, while
// the run optimises: the run books nothing and fails, naming the list; the
// list stays as it was written. The next run reads the whole list and books
// it once.
TEST_F(SharedFolderBookingTest, AListWrittenIntoAfterItsImportIsNotBookedHalf)
{
    home.writeFile("def.IMP", "[System]\r\nDatei=*.csv\r\nTrennzeichen=;\r\nStartzeile=1\r\n[Felder]\r\n"
                              "Feld1=1\r\nFeld2=2\r\nFeld3=4\r\nFeld4=5\r\nFeld5=6\r\n");
    const QByteArray script = "LOGFILE=QUORIX.LOG\r\nCSV_DATEI=auftrag.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=L1\r\n"
                              "OPTIMIEREN\r\nVERBUCHEN\r\nSPEICHERN\r\n";
    const QByteArray more = "T2;1;MDF 19;400;200\r\n";
    // Written a while ago: the run does not wait for it.
    const auto written = [&](const QByteArray& bytes) {
        home.writeFile("auftrag.csv", bytes);
        QFile list(home.file("auftrag.csv"));
        ASSERT_TRUE(list.open(QIODevice::ReadWrite));
        ASSERT_TRUE(list.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    };
    ASSERT_NO_FATAL_FAILURE(written("T1;2;MDF 19;500;300\r\n"));
    settings::set(QStringLiteral("Plattenbestand"), true);
    settings::set(QStringLiteral("Restbestand"), true);
    ASSERT_NO_FATAL_FAILURE(openTablesHere());
    ResetBatchHooks();
    const std::function<void()> optimise = BatchHooks().Optimise;
    EXPECT_FALSE(runBatchHere(script, [&] {
        optimise();
        QFile list(home.file("auftrag.csv"));
        ASSERT_TRUE(list.open(QIODevice::Append));
        list.write(more);
    }));
    const QString errors = codepage::fromAnsi(home.readFile("L1.ERR"));
    EXPECT_TRUE(errors.contains(QStringLiteral("Die Liste %1 wurde nach dem Einlesen geändert").arg(home.file("auftrag.csv"))))
        << errors.toStdString();
    EXPECT_EQ(stockInFile("Platten.DAT", BoardSlots()), boardsBefore);
    EXPECT_FALSE(fileLines("L1.WOP").contains(QStringLiteral("Verbucht")));
    EXPECT_EQ(home.readFile("auftrag.csv"), QByteArray("T1;2;MDF 19;500;300\r\n") + more);

    Order().Reset();
    FreeTables();
    ASSERT_NO_FATAL_FAILURE(written(home.readFile("auftrag.csv")));
    ASSERT_NO_FATAL_FAILURE(openTablesHere());
    EXPECT_TRUE(runBatchHere(script)) << codepage::fromAnsi(home.readFile("QUORIX.LOG")).toStdString();
    const QStringList result = bookedResult("L1.WOP");
    QStringList parts;
    for (int row = 1; row <= Order().SG_Quorix.DataRowCount(); ++row)
        if (!Order().SG_Quorix.Cell(1, row).isEmpty())
            parts << Order().SG_Quorix.Cell(1, row);
    EXPECT_EQ(parts, (QStringList{"T1", "T2"}));
    const auto [taken, bars] = testsupport::StockTakenByPlans(result);
    EXPECT_GT(taken, 0);
    EXPECT_EQ(stockInFile("Platten.DAT", BoardSlots()), boardsBefore - taken);
}

// The booking of a batch run is killed once its board table was written;
// another program then books a delivery of 4 onto every board it took, and
// the next run holds the order for those boards alone (nothing in that save
// tells whether the booking is in it), having decided every other record of
// the booking. That decision stands: a delivery that brings a booked bar
// back to the stock the booking read, and the offcuts the booking added
// taken out of the remnants by another program, are left as they are by
// every later run - one that books nothing, one that books another order,
// and the window that starts on the folder and is asked to return the
// order. Each of them names the same boards with the values seen at the
// decision, in the same words.
TEST_F(SharedFolderBookingTest, AHeldBookingIsDecidedOnceAndNeverTouchesItsRecordsAgain)
{
    const QStringList remnantsRead = fileLines("Rest.DAT");
    const auto barsRead = stockByRecord("Stangen.DAT", BarSlots());
    // The boards the booking took stock of: each with the stock read.
    QMap<QString, int> booked;
    ASSERT_NO_FATAL_FAILURE(killKitchenBookingBetweenBoardsAndOrder(booked));
    ASSERT_GE(booked.size(), 2) << "the kitchen takes boards of two materials at least";
    const QStringList held = booked.keys();
    // Another program books a delivery of 4 onto every booked board.
    ASSERT_NO_FATAL_FAILURE(
        saveElsewhere(home.file("Platten.DAT"), tableBytes(boardsWithStock(held, [](int n) { return n + 4; }))));
    QMap<QString, int> heldStock;
    for (const QString& board : held)
        heldStock.insert(board, boardStock(board));
    home.writeFile("l.bat", "LOGFILE=QUORIX.LOG\r\n");
    const QRegularExpression holdText(
        QStringLiteral("Die unterbrochene Buchung des Auftrags Kueche\\.WOP ist nicht sicher abgeschlossen[^\\r\\n]*"));
    auto runAndHold = [&](const QString& script) {
        QProcess* p = startScript(script);
        EXPECT_TRUE(p->waitForFinished(180000));
        EXPECT_EQ(p->exitCode(), 1) << codepage::fromAnsi(home.readFile("QUORIX.LOG")).toStdString();
        const QString errors = codepage::fromAnsi(home.readFile(QFileInfo(script).completeBaseName() + ".ERR"));
        return holdText.match(errors).captured(0).toStdString();
    };
    const std::string told = runAndHold(QStringLiteral("l.bat"));
    const QStringList aside = QDir(home.path()).entryList({"Buchung-*.JNL.pruefen"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    const QString toldText = QString::fromStdString(told);
    EXPECT_TRUE(toldText.contains(aside.first()) && toldText.contains(QStringLiteral("diesen Datensätzen"))) << told;
    for (const QString& board : held) {
        EXPECT_TRUE(toldText.contains(board) &&
                    toldText.contains(QStringLiteral("vorgefunden %1").arg(heldStock.value(board))))
            << told;
        EXPECT_EQ(boardStock(board), heldStock.value(board));
    }
    // A bar the finishing decided (found booked, or brought in).
    QString decided;
    const auto barsNow = stockByRecord("Stangen.DAT", BarSlots());
    for (auto it = barsRead.begin(); it != barsRead.end() && decided.isEmpty(); ++it)
        if (barsNow.value(it.key()).first() != it.value().first())
            decided = it.key();
    ASSERT_FALSE(decided.isEmpty()) << "the kitchen takes bars";
    EXPECT_FALSE(toldText.contains(decided)) << told;
    ASSERT_TRUE(bookedResult("Kueche.WOP").size() > 0);
    // Then a delivery brings the decided bar back to the stock the booking
    // read, and another program takes the offcuts the booking added out of
    // the remnants.
    ASSERT_NO_FATAL_FAILURE(saveElsewhere(
        home.file("Stangen.DAT"),
        tableBytes(boardsWithStock({decided}, [&](int) { return barsRead.value(decided).first().toInt(); },
                                   "Stangen.DAT", BarSlots().first().stockCol))));
    QStringList remnants;
    for (const QString& line : fileLines("Rest.DAT"))
        if (remnantsRead.contains(line))
            remnants << line;
    ASSERT_LT(remnants.size(), fileLines("Rest.DAT").size()) << "the booking added offcuts";
    ASSERT_NO_FATAL_FAILURE(saveElsewhere(home.file("Rest.DAT"), tableBytes(remnants)));
    const QByteArray boards = home.readFile("Platten.DAT");
    const QByteArray bars = home.readFile("Stangen.DAT");
    const QByteArray rest = home.readFile("Rest.DAT");
    // A run that books nothing leaves them as they are, and says the same.
    EXPECT_EQ(runAndHold(QStringLiteral("l.bat")), told);
    EXPECT_EQ(home.readFile("Platten.DAT").toStdString(), boards.toStdString());
    EXPECT_EQ(home.readFile("Stangen.DAT").toStdString(), bars.toStdString());
    EXPECT_EQ(home.readFile("Rest.DAT").toStdString(), rest.toStdString());
    // A run that books another order takes its own stock alone.
    QFile::remove(home.file("Zweiter.ERR"));
    QProcess* second = startBatch(QStringLiteral("z.bat"), QStringLiteral("Zweiter.WOP"));
    ASSERT_TRUE(second->waitForFinished(180000));
    const QStringList secondResult = bookedResult("Zweiter.WOP");
    const auto [secondTaken, secondBars] = testsupport::StockTakenByPlans(secondResult);
    ASSERT_GT(secondTaken, 0);
    EXPECT_EQ(stockInFile("Platten.DAT", BoardSlots()),
              stockIn(codepage::splitLines(codepage::fromAnsi(boards)), BoardSlots()) - secondTaken);
    EXPECT_EQ(stockInFile("Stangen.DAT", BarSlots()),
              stockIn(codepage::splitLines(codepage::fromAnsi(bars)), BarSlots()) - secondBars);
    EXPECT_EQ(runAndHold(QStringLiteral("l.bat")), told) << "the hold names the record it named before, no more";
    // The window that starts on the folder, and its refused return of the order.
    const QByteArray boardsNow = home.readFile("Platten.DAT");
    const QByteArray restNow = home.readFile("Rest.DAT");
    seam->clearAsked();
    startDemoWindow();
    EXPECT_EQ(holdText.match(seam->askedTexts().join('\n')).captured(0).toStdString(), told)
        << seam->askedTexts().join('\n').toStdString();
    OrderFileRead(home.file("Kueche.WOP"));
    seam->clearAsked();
    EXPECT_FALSE(BookStock(true, true));
    EXPECT_EQ(holdText.match(seam->askedTexts().join('\n')).captured(0).toStdString(), told)
        << seam->askedTexts().join('\n').toStdString();
    EXPECT_EQ(home.readFile("Platten.DAT").toStdString(), boardsNow.toStdString());
    EXPECT_EQ(home.readFile("Rest.DAT").toStdString(), restNow.toStdString());
    endWindow();
    EXPECT_EQ(home.readFile("Platten.DAT").toStdString(), boardsNow.toStdString());
    EXPECT_EQ(home.readFile("Rest.DAT").toStdString(), restNow.toStdString());
}

// The booking of a batch run stands still at each step of the sets that
// replace its tables. Where the board table's new file is written and its
// switch written whole, but its swap has not begun, the run is killed, and
// another program books a delivery of 4 onto a board the booking takes:
// that program read the table as the booking did. The next run brings the
// booking into its save as into any save made before the switch - no hold,
// the delivery kept, every board and bar taken once, the order marked,
// nothing left behind. At every other step the booking goes on.
TEST_F(SharedFolderBookingTest, AKillAfterTheBoardTableIsWrittenButBeforeItsSwapIsDecidedNotHeld)
{
    // The booking alone.
    finish(startBatch(QStringLiteral("k.bat"), QStringLiteral("Kueche.WOP")));
    const auto bookedBoards = stockByRecord("Platten.DAT", BoardSlots());
    const auto bookedBars = stockByRecord("Stangen.DAT", BarSlots());
    demoTablesAgain();
    const QByteArray boardsRead = home.readFile("Platten.DAT");
    const auto readBoards = stockByRecord("Platten.DAT", BoardSlots());
    QString board; // a board the booking takes stock of
    for (auto it = readBoards.begin(); it != readBoards.end() && board.isEmpty(); ++it)
        if (bookedBoards.value(it.key()).value(0) != it.value().value(0))
            board = it.key();
    ASSERT_FALSE(board.isEmpty());
    int cut = 0;
    for (int stop = 1; stop < 80; ++stop) {
        SCOPED_TRACE("stands still at step " + std::to_string(stop));
        QProcess* p = kitchenStoppedAt(QByteArray::number(stop));
        ASSERT_TRUE(p->waitForStarted());
        if (!standsStill(*p))
            break; // every step was tried
        ASSERT_FALSE(HasFailure());
        // The board table's set: switched, its swap not written down as begun.
        const QByteArray record = boardSetRecord();
        if (!record.contains("\nvor") || record.contains("\ntausch Platten.DAT")) {
            ::kill(pid_t(p->processId()), SIGCONT);
            finish(p);
            if (cut > 0 && record.isEmpty())
                break; // past the board table's switch
            continue;
        }
        ::kill(pid_t(p->processId()), SIGKILL);
        ASSERT_TRUE(p->waitForFinished(180000));
        ++cut;
        ASSERT_EQ(home.readFile("Platten.DAT"), boardsRead) << "the new file never stood at the name";
        // The delivery, saved by another program from the table as it reads it.
        saveElsewhere(home.file("Platten.DAT"), tableBytes(boardsWithStock({board}, [](int n) { return n + 4; })));
        std::string log;
        EXPECT_EQ(runAlone(log), 0) << log;
        EXPECT_TRUE(QDir(home.path()).entryList({"Buchung-*"}, QDir::Files).isEmpty()) << log;
        auto expected = bookedBoards;
        expected[board][0] = QString::number(expected[board][0].toInt() + 4);
        EXPECT_EQ(stockByRecord("Platten.DAT", BoardSlots()), expected) << log;
        EXPECT_EQ(stockByRecord("Stangen.DAT", BarSlots()), bookedBars) << log;
        EXPECT_TRUE(fileLines("Kueche.WOP").contains(QStringLiteral("Verbucht")));
        EXPECT_TRUE(QDir(home.path()).entryList({"Platten_*"}, QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(home.path()).entryList({".*.neu", ".*.alt", ".*.satz"}, QDir::Files | QDir::Hidden).isEmpty());
    }
    // The switch written and the old file kept, both before the swap.
    EXPECT_GE(cut, 2);
}

// Another program saves the board table right before the swap of a batch
// booking, from the table as read (its supplier changed), and again right
// after the swap, from the booked table then at the name; the booking is
// killed as its switch has put the first save back at the name. The next
// run keeps the second save beside the table as a version of it: that
// version holds no part of the booking - every board shows the stock the
// booking read, and the notice says so - while the table at the name holds
// the booking once. Whoever puts the version in place, as the notes allow,
// books nothing twice.
TEST_F(SharedFolderBookingTest, AVersionKeptByTheFinishingAfterAKillHoldsNoBooking)
{
    finish(startBatch(QStringLiteral("k.bat"), QStringLiteral("Kueche.WOP")));
    const auto bookedBoards = stockByRecord("Platten.DAT", BoardSlots());
    const auto bookedBars = stockByRecord("Stangen.DAT", BarSlots());
    demoTablesAgain();
    const auto readBoards = stockByRecord("Platten.DAT", BoardSlots());
    ASSERT_NE(readBoards, bookedBoards);
    // The step right before the board table's swap: its swap written down.
    int beforeSwap = 0;
    for (int stop = 1; stop < 80 && beforeSwap == 0; ++stop) {
        QProcess* p = kitchenStoppedAt(QByteArray::number(stop));
        ASSERT_TRUE(p->waitForStarted());
        if (!standsStill(*p))
            break;
        if (boardSetRecord().contains("\ntausch Platten.DAT"))
            beforeSwap = stop;
        ::kill(pid_t(p->processId()), SIGCONT);
        finish(p);
    }
    ASSERT_GT(beforeSwap, 0);
    QProcess* p = kitchenStoppedAt(QByteArray::number(beforeSwap) + ',' + QByteArray::number(beforeSwap + 1), beforeSwap + 2);
    ASSERT_TRUE(p->waitForStarted());
    ASSERT_TRUE(standsStill(*p));
    EXPECT_EQ(stockByRecord("Platten.DAT", BoardSlots()), readBoards);
    otherSaves(home.file("Platten.DAT"), false);
    ::kill(pid_t(p->processId()), SIGCONT);
    ASSERT_TRUE(standsStill(*p));
    EXPECT_EQ(stockByRecord("Platten.DAT", BoardSlots()), bookedBoards) << "the booking's file at the name";
    otherSaves(home.file("Platten.DAT"), false);
    ::kill(pid_t(p->processId()), SIGCONT);
    ASSERT_TRUE(p->waitForFinished(180000));
    ASSERT_EQ(p->exitStatus(), QProcess::CrashExit);

    std::string log;
    runAlone(log);
    const QStringList kept = QDir(home.path()).entryList({"Platten_*.DAT"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << log;
    EXPECT_EQ(stockByRecord(kept.first(), BoardSlots()), readBoards) << log;
    EXPECT_NE(log.find(kept.first().toStdString() + " enthielt den Bestand dieser Buchung"), std::string::npos) << log;
    EXPECT_TRUE(atomicfile::keptBySwitch(home.file(kept.first())));
    for (const QString& line : fileLines(kept.first().toUtf8().constData()))
        EXPECT_EQ(line.section(QLatin1Char('|'), kSupplier - 1, kSupplier - 1).toStdString(), "Holz Meier");
    EXPECT_EQ(stockByRecord("Platten.DAT", BoardSlots()), bookedBoards) << log;
    EXPECT_EQ(stockByRecord("Stangen.DAT", BarSlots()), bookedBars) << log;
    EXPECT_TRUE(fileLines("Kueche.WOP").contains(QStringLiteral("Verbucht")));
    EXPECT_TRUE(QDir(home.path()).entryList({"Buchung-*"}, QDir::Files).isEmpty()) << log;
}

// A table the run read that is gone when it reads its tables under the lock
// fails the run with the table named: it never goes on as if the table were
// empty or as it was.
TEST_F(SharedFolderBookingTest, ABatchThatFindsATableGoneFails)
{
    ASSERT_NO_FATAL_FAILURE(openTablesHere());
    ASSERT_TRUE(QFile::remove(home.file("Platten.DAT")));
    bool optimised = false;
    const bool ran = runBatchHere("LOGFILE=QUORIX.LOG\r\nOPTIMIEREN\r\n", [&] { optimised = true; });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(optimised);
    EXPECT_EQ(BatchExitCode(), 1);
    const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
    EXPECT_TRUE(log.contains(QStringLiteral("Die Tabelle Platten.DAT fehlt im Datenordner"))) << log.toStdString();
    EXPECT_TRUE(codepage::fromAnsi(home.readFile("o.ERR")).contains(QStringLiteral("Platten.DAT fehlt"))) << "error file";
    EXPECT_FALSE(QFile::exists(home.file("Platten.DAT"))) << "not written again from what the run held";
}

// A program that takes no lock (a text editor) writes a table after the
// booking read it and before the booking puts its file in place: the
// booking never overwrites that change. Changes of other fields and of the
// stock are merged (here: a field of every board changed and 5 boards more
// in its first size); a record the booking changes that the other removed
// refuses the booking, and nothing of it is written.
TEST_F(SharedFolderBookingTest, ATableWrittenByAnotherWhileABookingWritesIsMergedOrRefused)
{
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "records removed by the other" : "records changed by the other");
        if (removed)
            demoTablesAgain();
        const QStringList boards = fileLines("Platten.DAT");
        const QByteArray otherTables[] = {home.readFile("Stangen.DAT"), home.readFile("Rest.DAT"), home.readFile("Artikel.DAT")};
        // Removed: only the acrylic board is left; the kitchen takes none.
        const QStringList edited = removed ? boards.mid(0, 1) : boardsEditedElsewhere();
        const QByteArray editedBytes = tableBytes(edited);
        ASSERT_NO_FATAL_FAILURE(optimiseKitchenInWindow());
        bool written = false;
        booking::SetDurableStepHook([&](int) {
            // The booking's record is written, none of its tables yet: the
            // editor saves its version of the board table.
            if (!written)
                written = home.writeFile("Platten.DAT", editedBytes);
        });
        seam->clearAsked();
        const bool booked = BookStock(false, true);
        booking::SetDurableStepHook({});
        ASSERT_TRUE(written);
        const QString told = seam->askedTexts().join('\n');
        EXPECT_TRUE(booking::JournalPaths().isEmpty());
        if (removed) {
            EXPECT_FALSE(booked);
            EXPECT_TRUE(told.contains(QStringLiteral("Platten.DAT wurde während der Buchung von einem anderen Programm geändert")))
                << told.toStdString();
            EXPECT_EQ(home.readFile("Platten.DAT"), editedBytes) << "the other's file stays as it wrote it";
            EXPECT_EQ(home.readFile("Stangen.DAT"), otherTables[0]);
            EXPECT_EQ(home.readFile("Rest.DAT"), otherTables[1]);
            EXPECT_EQ(home.readFile("Artikel.DAT"), otherTables[2]);
            OrderFileRead(home.file("Kueche.WOP"));
            EXPECT_FALSE(Order().Header.checked(QStringLiteral("Verbucht")));
        } else {
            ASSERT_TRUE(booked) << told.toStdString();
            const QStringList kitchen = bookedResult("Kueche.WOP");
            const auto [taken, bars] = testsupport::StockTakenByPlans(kitchen);
            ASSERT_GT(taken, 0);
            EXPECT_EQ(stockInFile("Platten.DAT", BoardSlots()), boardsBefore + 5 * int(boards.size()) - taken);
            for (const QString& line : fileLines("Platten.DAT"))
                EXPECT_EQ(line.section(QLatin1Char('|'), 12, 12).toStdString(), "99,00") << line.toStdString();
            EXPECT_EQ(stockInFile("Stangen.DAT", BarSlots()), barsBefore - bars);
            // The window holds what is in the file.
            ASSERT_TRUE(Platten->First());
            EXPECT_EQ(stockHeldInBoards(), stockInFile("Platten.DAT", BoardSlots()));
        }
        endWindow();
    }
}

// A program that takes no lock (a text editor) saves the board table in
// the very moment a booking puts its new file in place - by renaming its
// file into place or by writing into the old one: the switch itself sees
// it, merges the booking into the editor's file and puts that in place.
// Neither the editor's save nor the booking is lost.
TEST_F(SharedFolderBookingTest, AnEditorSavingInTheMomentOfTheSwitchKeepsItsSaveAndTheBooking)
{
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "saved into the old file" : "saved by renaming into place");
        if (inPlace)
            demoTablesAgain();
        const QStringList edited = boardsEditedElsewhere();
        const QByteArray editedBytes = tableBytes(edited);
        optimiseKitchenInWindow();
        int saves = 0;
        atomicfile::setSwitchHook([&](const QString& target) {
            if (saves > 0 || !target.endsWith(QLatin1String("/Platten.DAT")))
                return;
            ++saves;
            if (inPlace) {
                QFile f(target);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(editedBytes);
            } else {
                saveElsewhere(target, editedBytes);
            }
        });
        seam->clearAsked();
        const bool booked = BookStock(false, true);
        atomicfile::setSwitchHook({});
        ASSERT_EQ(saves, 1);
        ASSERT_TRUE(booked) << seam->askedTexts().join('\n').toStdString();
        expectKitchenBookedOverEditedBoards(int(edited.size()), "99,00");
    }
}

// An editor (a real second process, saving by renaming its file into place
// or by writing into the file) saves the boards in the moment of the
// booking's switch and again right after the switch's swap - over the new
// file just put there - both times with 5 boards more in the first size
// than the table it read first. Its second save came after the booking's
// file stood at the name, and every booked board holds neither the stock
// read nor the stock booked: nothing in the save tells whether it holds the
// booking. The booking, still running, is held for the user as a booking
// cut off there is - the editor's save standing as it saved it, the rest of
// the booking (bars, remnants, articles) in, the order marked booked, the
// record set aside and named - and never says "nicht verbucht" while its
// stock may stand in the editor's save. It is never called interrupted.
// The editor's earlier save is kept beside the table and said to be the one
// saved earlier, over another file than the one at the name.
TEST_F(SharedFolderBookingTest, AnEditorsStockSavedRightAfterTheSwitchsSwapIsHeldForTheUserNeverCalledNotBooked)
{
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "written into the file" : "renamed into place");
        if (inPlace)
            demoTablesAgain();
        const QByteArray tablesBefore[] = {home.readFile("Stangen.DAT"), home.readFile("Rest.DAT"),
                                           home.readFile("Artikel.DAT")};
        const QStringList first = boardsEditedElsewhere();
        QStringList second = first;
        for (QString& line : second) {
            QStringList f = line.split(QLatin1Char('|'));
            f[12] = QStringLiteral("88,00");
            line = f.join(QLatin1Char('|'));
        }
        ASSERT_TRUE(home.writeFile("edit1.txt", tableBytes(first)));
        ASSERT_TRUE(home.writeFile("edit2.txt", tableBytes(second)));
        auto editorSaves = [&](const char* edit, const QString& target) {
            const QString save = inPlace ? QStringLiteral("cat \"$1\" > \"$2\"")
                                         : QStringLiteral("cp \"$1\" \"$2.ed\" && mv \"$2.ed\" \"$2\"");
            ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"),
                                        {QStringLiteral("-c"), save, QStringLiteral("editor"), home.file(edit), target}),
                      0);
        };
        optimiseKitchenInWindow();
        int saves = 0;
        atomicfile::setSwitchHook([&](const QString& target) {
            if (saves == 0 && target.endsWith(QLatin1String("/Platten.DAT"))) {
                ++saves;
                editorSaves("edit1.txt", target);
            }
        });
        atomicfile::setSwappedHook([&](const QString& target) {
            if (saves == 1 && target.endsWith(QLatin1String("/Platten.DAT"))) {
                ++saves;
                editorSaves("edit2.txt", target);
            }
        });
        seam->clearAsked();
        const bool booked = BookStock(false, true);
        atomicfile::setSwitchHook({});
        atomicfile::setSwappedHook({});
        ASSERT_EQ(saves, 2);
        const QString told = seam->askedTexts().join('\n');
        EXPECT_TRUE(booked) << told.toStdString(); // as far as it can be told, the order saved as booked
        EXPECT_TRUE(told.contains(QStringLiteral("nicht sicher verbucht"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("nicht verbucht"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("unterbrochen"))) << told.toStdString();
        const QStringList held = QDir(home.path()).entryList({"Buchung-*.JNL.pruefen"}, QDir::Files);
        ASSERT_EQ(held.size(), 1) << told.toStdString();
        EXPECT_TRUE(told.contains(held.first())) << told.toStdString();
        EXPECT_TRUE(booking::JournalPaths().isEmpty());
        // The editor's save as it saved it; the rest of the booking in.
        EXPECT_EQ(fileLines("Platten.DAT"), second);
        OrderFileRead(home.file("Kueche.WOP"));
        EXPECT_TRUE(Order().Header.checked(QStringLiteral("Verbucht")));
        const auto [taken, bars] = testsupport::StockTakenByPlans(Order().OptimisationResult);
        ASSERT_GT(bars, 0);
        EXPECT_EQ(stockInFile("Stangen.DAT", BarSlots()), barsBefore - bars);
        EXPECT_NE(home.readFile("Rest.DAT"), tablesBefore[1]);
        EXPECT_NE(home.readFile("Artikel.DAT"), tablesBefore[2]);
        const QStringList aside = QDir(home.path()).entryList({"Platten_*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(home.readFile(aside.first()), tableBytes(first));
        EXPECT_TRUE(told.contains(aside.first()) && told.contains(QStringLiteral("früher gespeicherte Fassung")))
            << told.toStdString();
        EXPECT_TRUE(QDir(home.path()).entryList({".*.neu", ".*.alt", ".*.satz"}, QDir::Files | QDir::Hidden).isEmpty());
        QFile::remove(home.file(aside.first()));
        QFile::remove(home.file(held.first()));
        endWindow();
    }
}

// The window's tables are saved as the program closes while other programs
// hold two of them: one "Abbrechen" in the first wait ends the saving of
// all; the second table's wait is never shown, and one notice names it.
// Nothing is written, and the close is not done without asking.
TEST_F(SharedFolderBookingTest, OneAbbrechenEndsTheSavingOfEveryTable)
{
    startDemoWindow();
    ASSERT_TRUE(LocateKey(QStringLiteral("GRIFF 128 EDELSTAHL"), Artikel));
    Artikel->SetField(2, QStringLiteral("Griff geändert"));
    ASSERT_TRUE(Rest->First());
    Rest->SetField(7, QStringLiteral("Regal geändert"));
    const QByteArray articles = home.readFile("Artikel.DAT");
    const QByteArray remnants = home.readFile("Rest.DAT");
    testsupport::LockHeldElsewhere restHeld(home.file("Rest.LOCK"));
    testsupport::LockHeldElsewhere articlesHeld(home.file("Artikel.LOCK"));
    ASSERT_TRUE(restHeld.held() && articlesHeld.held());
    const TableLockWaitSeam before = TableLockWait();
    QStringList shown;
    TableLockWait().waiting = [&](const QString& table, const QString&) {
        shown << table;
        return false; // "Abbrechen" at once
    };
    TableLockWait().over = [] {};
    seam->clearAsked();
    // Not saved: whether to close anyway is asked, "Nein" first.
    EXPECT_FALSE(FormCloseQuery());
    TableLockWait() = before;
    EXPECT_EQ(shown, QStringList{QStringLiteral("Rest.DAT")});
    EXPECT_EQ(home.readFile("Artikel.DAT"), articles);
    EXPECT_EQ(home.readFile("Rest.DAT"), remnants);
    EXPECT_TRUE(Artikel->Modified() && Rest->Modified());
    const QStringList told = seam->askedTexts();
    ASSERT_EQ(told.size(), 3) << told.join('\n').toStdString();
    EXPECT_TRUE(told[2].contains(QStringLiteral("Rest, Artikel")) && told[2].contains(QStringLiteral("trotzdem beenden")))
        << told[2].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("Rest.DAT")) && told[0].contains(QStringLiteral("das Warten wurde abgebrochen")))
        << told[0].toStdString();
    EXPECT_TRUE(told[1].contains(QStringLiteral("Artikel.DAT")) && !told[1].contains(QStringLiteral("Rest.DAT")))
        << told[1].toStdString();
}

// The main window is closed while another program (a real second process)
// holds the boards and the bars, both changed here; the person ends the
// wait. The close then asks whether to give up the changes, "Nein" first:
// "Nein" keeps the window open with both tables changed, and once the other
// program lets go the next close saves them; "Ja" closes and the files stay
// as they were, as the question said.
TEST_F(SharedFolderBookingTest, AbbrechenWhileClosingAsksAndNeverLosesChangesUnasked)
{
    for (const bool giveUp : {false, true}) {
        SCOPED_TRACE(giveUp ? "Ja: close without the changes" : "Nein: stay open");
        startDemoWindow();
        ASSERT_TRUE(Platten->First());
        const QString board = Platten->GetField(1);
        Platten->SetField(13, QStringLiteral("77,00"));
        ASSERT_TRUE(Stangen->First());
        Stangen->SetField(2, QStringLiteral("Stange geändert"));
        const QByteArray boards = home.readFile("Platten.DAT");
        const QByteArray bars = home.readFile("Stangen.DAT");
        auto other = std::make_unique<testsupport::LockHeldElsewhere>(home.file("Platten.LOCK"));
        testsupport::LockHeldElsewhere barsHeld(home.file("Stangen.LOCK"));
        ASSERT_TRUE(other->held() && barsHeld.held());
        const TableLockWaitSeam before = TableLockWait();
        QStringList shown;
        TableLockWait().waiting = [&](const QString& table, const QString&) {
            shown << table;
            return false; // "Abbrechen"
        };
        TableLockWait().over = [] {};
        QList<platform::DialogRequest> questions;
        seam->setFallback([&](const platform::DialogRequest& r) {
            if (r.kind != platform::DialogRequest::Kind::Confirm)
                return platform::ScriptedDialogs::unattendedAnswer(r);
            questions << r;
            return platform::DialogAnswer{giveUp ? platform::Button::Yes : platform::Button::No, {}, -1, {}};
        });
        seam->clearAsked();
        demoWindow->show();
        const bool closed = demoWindow->close(); // the close of the window itself
        TableLockWait() = before;
        seam->setFallback(&platform::ScriptedDialogs::unattendedAnswer);
        EXPECT_EQ(shown, QStringList{QStringLiteral("Platten.DAT")});
        ASSERT_EQ(questions.size(), 1) << seam->askedTexts().join('\n').toStdString();
        EXPECT_TRUE(questions[0].text.contains(QStringLiteral("Platten, Stangen")) &&
                    questions[0].text.contains(QStringLiteral("Programm trotzdem beenden?")))
            << questions[0].text.toStdString();
        EXPECT_EQ(questions[0].defaultButton, platform::Button::No);
        EXPECT_EQ(home.readFile("Platten.DAT"), boards);
        EXPECT_EQ(home.readFile("Stangen.DAT"), bars);
        if (giveUp) {
            // Closed, the changes given up as the question said.
            EXPECT_TRUE(closed);
            EXPECT_FALSE(demoWindow->isVisible());
        } else {
            // Open, the changes still there; the order question and the
            // settings were not reached.
            EXPECT_FALSE(closed);
            EXPECT_TRUE(demoWindow->isVisible());
            EXPECT_TRUE(Platten->Modified() && Stangen->Modified());
            const QStringList told = seam->askedTexts();
            // The other program lets go: the next close saves both. (The
            // holder made last lets go first: it holds a copy of the
            // first one's line to the test.)
            barsHeld.release();
            other.reset();
            seam->clearAsked();
            EXPECT_TRUE(demoWindow->close()) << seam->askedTexts().join('\n').toStdString();
            bool boardSaved = false;
            for (const QString& line : fileLines("Platten.DAT"))
                if (line.section(QLatin1Char('|'), 0, 0) == board)
                    boardSaved = line.section(QLatin1Char('|'), 12, 12) == QLatin1String("77,00");
            EXPECT_TRUE(boardSaved);
            EXPECT_TRUE(codepage::fromAnsi(home.readFile("Stangen.DAT")).contains(QStringLiteral("Stange geändert")));
        }
        demoWindow.reset();
        demoInfo.reset();
        if (!giveUp)
            demoTablesAgain();
    }
}

// A batch run of the real program waits for other programs (real second
// processes): one holds PDF.LOCK as the run starts, one the boards when it
// books. Its log names each wait with the holder, and when the lock was had.
TEST_F(SharedFolderBookingTest, ABatchWaitingForAnotherProgramsLockLogsTheWaitAndTheHolder)
{
    // (The holder of PDF.LOCK, let go first, is made last: a holder made
    // later holds a copy of the earlier one's line to the test.)
    auto boards = std::make_unique<testsupport::LockHeldElsewhere>(home.file("Platten.LOCK"));
    auto runs = std::make_unique<testsupport::LockHeldElsewhere>(home.file("PDF.LOCK"));
    ASSERT_TRUE(runs->held() && boards->held());
    const QString runsHolder = QStringLiteral("(Prozess %1,").arg(runs->pid());
    const QString boardsHolder = QStringLiteral("(Prozess %1,").arg(boards->pid());
    // The run keeps its wait for PDF.LOCK till its log is open, so the lock is
    // let go once the run has opened PDF.LOCK three times (a try, the reading
    // of its holder or a second try, another try): it has met the lock then,
    // however long it took to get there on a busy machine.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, home.file("PDF.LOCK").toLocal8Bit().constData(), IN_OPEN), 0);
    QProcess* batch = startBatch("a.bat", "Kueche.WOP");
    int opened = 0;
    for (int tries = 0; tries < 600 && opened < 3; ++tries) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        alignas(inotify_event) char events[4096];
        const ssize_t got = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            opened += (event->mask & IN_OPEN) != 0;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_GE(opened, 3);
    runs.reset();
    // The boards are let go once the run says it waits for them.
    for (int tries = 0; tries < 600; ++tries)
        if (codepage::fromAnsi(home.readFile("QUORIX.LOG")).contains(QStringLiteral("Warten auf Platten.DAT")) ||
            batch->waitForFinished(100))
            break;
    boards.reset();
    finish(batch);
    const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
    for (const auto& [line, holder] :
         {std::pair{QStringLiteral("Warten auf PDF.LOCK: gesperrt von Benutzer "), runsHolder},
          std::pair{QStringLiteral("Warten auf Platten.DAT: gesperrt von Benutzer "), boardsHolder}}) {
        const qsizetype at = log.indexOf(line);
        ASSERT_GE(at, 0) << log.toStdString();
        EXPECT_TRUE(log.mid(at, log.indexOf(QLatin1Char('\n'), at) - at).contains(holder)) << log.toStdString();
    }
    const QRegularExpression had(QStringLiteral("(PDF\\.LOCK|Platten\\.DAT) nach \\d+,\\d Sekunden frei"));
    QStringList freed;
    for (auto m = had.globalMatch(log); m.hasNext();)
        freed << m.next().captured(1);
    EXPECT_EQ(freed, QStringList({QStringLiteral("PDF.LOCK"), QStringLiteral("Platten.DAT")})) << log.toStdString();
    EXPECT_TRUE(bookedResult("Kueche.WOP").size() > 0);
}

// A batch run started where a display is, while another program's booking
// runs (its record held, a table of it locked): the batch never shows the
// wait of a person, also not at its start, and its log says that another
// program's booking is running - not that one was cut off.
TEST_F(SharedFolderBookingTest, ABatchNeverShowsTheWaitAndSaysAnotherProgramsBookingRuns)
{
    testsupport::LockHeldElsewhere record(home.file("Buchung-laufend.JNL"));
    testsupport::LockHeldElsewhere table(home.file("Artikel.LOCK"));
    ASSERT_TRUE(record.held() && table.held());
    const TableLockWaitSeam before = TableLockWait();
    int shown = 0;
    TableLockWait().waiting = [&](const QString&, const QString&) {
        ++shown;
        return true;
    };
    TableLockWait().over = [] {};
    MasterTableLockWait() = 300;
    home.writeFile("s.bat", "LOGFILE=QUORIX.LOG\r\nAUFTRAGSNUMMER=Nichts\r\n");
    ResetBatchHooks();
    BatchHooks().CloseMainWindow = [] {};
    Hooks().RunBatchScript = [](const QString& script) { RunBatchScript(script); };
    startDemoWindow({"/BATCH=" + home.file("s.bat")});
    ResetBatchHooks();
    Program().BatchRunning = false;
    MasterTableLockWait() = 30000;
    TableLockWait() = before;
    EXPECT_EQ(shown, 0);
    const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
    EXPECT_TRUE(log.contains(QStringLiteral("Eine Buchung eines anderen Programms läuft gerade: Die Tabelle Artikel.DAT ist gesperrt")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("nterbrochen"))) << log.toStdString();
}

// The window books while another program (a real second process) holds a
// table of the booking: the wait is shown with the holder, the person ends
// it, and the booking does not happen: the order stays in the window as it
// was, unbooked, the tables as they were, and the person is told what was
// not booked and why. Once the other lets go, the same order books.
TEST_F(SharedFolderBookingTest, AWindowBookingWaitingForAHeldTableCanBeEndedAndLosesNothing)
{
    ASSERT_NO_FATAL_FAILURE(optimiseKitchenInWindow());
    const QStringList result = Order().OptimisationResult;
    const QByteArray tables[] = {home.readFile("Platten.DAT"), home.readFile("Rest.DAT"), home.readFile("Stangen.DAT")};
    auto other = std::make_unique<testsupport::LockHeldElsewhere>(home.file("Rest.LOCK"));
    ASSERT_TRUE(other->held());
    const QString holder = QStringLiteral("Prozess %1,").arg(other->pid());
    const TableLockWaitSeam before = TableLockWait();
    QStringList shown;
    TableLockWait().waiting = [&](const QString& table, const QString& who) {
        shown << table + QStringLiteral(": ") + who;
        return shown.size() < 2;
    };
    TableLockWait().over = [] {};
    seam->clearAsked();
    EXPECT_FALSE(BookStock(false, true));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Rest.DAT: Benutzer ")) && shown[0].contains(holder)) << shown[0].toStdString();
    const QString told = seam->askedTexts().join('\n');
    EXPECT_TRUE(told.contains(QStringLiteral("Der Lagerbestand wurde nicht verbucht.")) &&
                told.contains(QStringLiteral("Die Tabelle Rest.DAT ist gesperrt von Benutzer ")) && told.contains(holder) &&
                told.contains(QStringLiteral("das Warten wurde abgebrochen")))
        << told.toStdString();
    EXPECT_EQ(Order().OptimisationResult, result);
    EXPECT_FALSE(Order().Header.checked(QStringLiteral("Verbucht")));
    EXPECT_EQ(home.readFile("Platten.DAT"), tables[0]);
    EXPECT_EQ(home.readFile("Rest.DAT"), tables[1]);
    EXPECT_EQ(home.readFile("Stangen.DAT"), tables[2]);
    EXPECT_TRUE(booking::JournalPaths().isEmpty());

    other.reset();
    shown.clear();
    ASSERT_TRUE(BookStock(false, true)) << seam->askedTexts().join('\n').toStdString();
    EXPECT_TRUE(shown.isEmpty());
    TableLockWait() = before;
    closeWindowTables();
    const auto [taken, bars] = testsupport::StockTakenByPlans(bookedResult("Kueche.WOP"));
    EXPECT_EQ(stockInFile("Platten.DAT", BoardSlots()), boardsBefore - taken);
    EXPECT_EQ(stockInFile("Stangen.DAT", BarSlots()), barsBefore - bars);
}

// A record both programs changed differently keeps the other program's
// version; this program's table is written beside it and the user is told.
TEST_F(SharedFolderBookingTest, ARecordChangedOnBothSidesKeepsTheOthersVersion)
{
    startDemoWindow();
    ASSERT_TRUE(LocateKey(QStringLiteral("GRIFF 128 EDELSTAHL"), Artikel));
    Artikel->SetField(2, QStringLiteral("Griff hier geändert"));
    const QStringList lines = fileLines("Artikel.DAT");
    QString changed;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("GRIFF 128 EDELSTAHL|")))
            changed = line.section(QLatin1Char('|'), 0, 0) + QStringLiteral("|Griff dort geändert|") +
                      line.section(QLatin1Char('|'), 2);
    ASSERT_FALSE(changed.isEmpty());
    QStringList others = lines;
    others.replaceInStrings(QRegularExpression(QStringLiteral("^GRIFF 128 EDELSTAHL\\|.*$")), changed);
    ASSERT_TRUE(home.writeFile("Artikel.DAT", codepage::toAnsi(others.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))));
    seam->clearAsked();
    ASSERT_TRUE(Artikel->Close());
    EXPECT_TRUE(fileLines("Artikel.DAT").contains(changed));
    const QStringList beside = QDir(home.path()).entryList({"Artikel_20*.DAT"});
    ASSERT_EQ(beside.size(), 1);
    EXPECT_TRUE(codepage::fromAnsi(home.readFile(beside[0])).contains(QStringLiteral("Griff hier geändert")));
    const QString told = seam->askedTexts().join('\n');
    EXPECT_TRUE(told.contains(QStringLiteral("Artikel.DAT")) && told.contains(QStringLiteral("GRIFF 128 EDELSTAHL")) &&
                told.contains(beside[0]))
        << told.toStdString();
}

// Another program (a real second process that takes no lock) reads the
// board table and saves it with a supplier text changed in every record, at
// points of the booking's switch of Platten.DAT: in the moment of the switch
// (it read the table as the booking did), right after the swap that put the
// booking's table in place (it read the booked table: its save holds the
// booking already), by renaming or by writing into the file, and after every
// swap. Each record's stock ends as the booking alone leaves it - taken once,
// never twice - and the other program's supplier texts stand. A save read
// from the booked table that also sets the stock of a booked record holds
// the booking there with that program's stock on top: the other booked
// records of the save show the booking, the running booking is finished
// with that stock left as saved, and it is never held for the user. So does
// one that books a delivery of exactly the amount the booking took of a
// board, bringing it back to the stock the booking read: the delivery is
// kept, the board not taken a second time, and nothing is said against the
// booking. Counted per case: stock right, taken twice, delivery lost.
TEST_F(SharedFolderBookingTest, AnotherProgramsSaveAtAnyPointOfTheSwitchTakesTheBookingOnce)
{
    const int supplier = kSupplier;
    BookedAlone alone;
    ASSERT_NO_FATAL_FAILURE(kitchenBookedAlone(alone, true));
    const auto& bookedBoards = alone.boards;
    const auto& bookedBars = alone.bars;
    const QString touched = alone.board; // a board the booking takes stock of
    const int touchedRead = alone.read();

    enum class When { InTheSwitch, AfterTheFirstSwap, AfterEverySwap };
    const struct {
        const char* name;
        When when;
        bool inPlace;
        int stock; // the first stock the other sets the booked board to (-1: left as it finds it)
    } cases[] = {
        {"in the moment of the switch, renamed", When::InTheSwitch, false, -1},
        {"right after the swap, renamed", When::AfterTheFirstSwap, false, -1},
        {"right after the swap, written into", When::AfterTheFirstSwap, true, -1},
        {"after every swap", When::AfterEverySwap, false, -1},
        {"right after the swap, a booked record's stock changed", When::AfterTheFirstSwap, false, 999},
        {"right after the swap, a delivery of exactly the booked amount, renamed", When::AfterTheFirstSwap, false,
         touchedRead},
        {"right after the swap, a delivery of exactly the booked amount, written into", When::AfterTheFirstSwap, true,
         touchedRead},
        {"after every swap, a delivery of exactly the booked amount", When::AfterEverySwap, false, touchedRead},
    };
    int right = 0, wrong = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        demoTablesAgain();
        const QByteArray tablesBefore[] = {home.readFile("Stangen.DAT"), home.readFile("Rest.DAT"),
                                           home.readFile("Artikel.DAT")};
        optimiseKitchenInWindow();
        int saves = 0;
        const QString stockOf = c.stock >= 0 ? touched : QString();
        atomicfile::setSwitchHook([&](const QString& target) {
            if (c.when == When::InTheSwitch && saves == 0 && target.endsWith(QLatin1String("/Platten.DAT"))) {
                ++saves;
                otherSaves(target, c.inPlace, stockOf, c.stock);
            }
        });
        atomicfile::setSwappedHook([&](const QString& target) {
            if (!target.endsWith(QLatin1String("/Platten.DAT")))
                return;
            if ((c.when == When::AfterTheFirstSwap && saves == 0) || c.when == When::AfterEverySwap) {
                ++saves;
                otherSaves(target, c.inPlace, stockOf, c.stock);
            }
        });
        seam->clearAsked();
        const bool booked = BookStock(false, true);
        atomicfile::setSwitchHook({});
        atomicfile::setSwappedHook({});
        ASSERT_GE(saves, 1);
        const QString told = seam->askedTexts().join('\n');
        for (const QString& line : fileLines("Platten.DAT"))
            EXPECT_EQ(line.section(QLatin1Char('|'), supplier - 1, supplier - 1).toStdString(), "Holz Meier")
                << line.toStdString();
        EXPECT_TRUE(QDir(home.path()).entryList({"Platten_*"}, QDir::Files).isEmpty());
        EXPECT_TRUE(booking::JournalPaths().isEmpty());
        ASSERT_TRUE(booked) << told.toStdString();
        // Every other record as booked, the one the other set as it set it.
        auto expected = bookedBoards;
        if (c.stock >= 0)
            expected[touched][0] = QString::number(c.stock);
        const auto boards = stockByRecord("Platten.DAT", BoardSlots());
        EXPECT_EQ(boards, expected);
        (boards == expected ? right : wrong)++;
        EXPECT_EQ(stockByRecord("Stangen.DAT", BarSlots()), bookedBars);
        EXPECT_NE(home.readFile("Rest.DAT"), tablesBefore[1]);
        OrderFileRead(home.file("Kueche.WOP"));
        EXPECT_TRUE(Order().Header.checked(QStringLiteral("Verbucht")));
        EXPECT_TRUE(QDir(home.path()).entryList({"Buchung-*.JNL.pruefen"}, QDir::Files).isEmpty());
        EXPECT_FALSE(told.contains(QStringLiteral("unterbrochen"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("nicht verbucht"))) << told.toStdString();
        endWindow();
    }
    EXPECT_EQ(wrong, 0) << right << " cases with the stock right";
}

// An ordinary editor (a real second process that takes no lock) saves the
// board table again and again - every 3 to 50 ms, by renaming its file into
// place and by writing into the file in turn - each save adding a record of
// its own and 1000 boards to a board the orders take, to the table as it
// reads it, while three batch runs of the real program book three orders
// one after the other. A booking that meets the editor's saves during its
// switch takes itself back whole and is tried again after a pause: every run
// ends with exit code 0 and every order is booked once, no save of the
// editor is lost, and the board holds every delivery less what the three
// orders took - the editor beside the bookings costs a delay, not a refused
// booking.
TEST_F(SharedFolderBookingTest, AnEditorSavingBesideTheBookingsCostsADelayNotARefusal)
{
    BookedAlone alone;
    ASSERT_NO_FATAL_FAILURE(kitchenBookedAlone(alone, false));
    const QString board = alone.board; // a board each order takes stock of, in its first size
    const int taken = alone.read() - alone.booked();
    const QStringList orders{QStringLiteral("Kueche.WOP"), QStringLiteral("Zweiter.WOP"), QStringLiteral("Dritter.WOP")};
    ASSERT_TRUE(QFile::copy(home.file("Kueche.WOP"), home.file("Dritter.WOP")));
    // Each order is optimised first, on the tables as the booking alone
    // found them: each takes what the kitchen alone took.
    for (const QString& order : orders) {
        home.writeFile("o.bat", codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=") + order +
                                                QStringLiteral("\r\nOPTIMIEREN\r\nSPEICHERN\r\n")));
        finish(startScript(QStringLiteral("o.bat")));
    }
    const QString editor = QStringLiteral(
        "n=0; while [ ! -e stop ]; do n=$((n + 1)); "
        "awk -F'|' -v OFS='|' -v ORS='\\r\\n' -v key=\"$1\" -v n=$n '{ sub(/\\r$/, \"\"); if ($1 == key) $15 = $15 + 1000; "
        "print } END { print \"EDITOR-\" n \"|100|100|8|0|0|N|\" }' Platten.DAT > Platten.ed || exit 1; "
        "if [ $((n % 2)) = 1 ]; then mv Platten.ed Platten.DAT; else cat Platten.ed > Platten.DAT; rm Platten.ed; fi; "
        "sleep $(awk -v n=$n 'BEGIN { srand(n); printf \"%.3f\", 0.003 + rand() * 0.047 }'); done; echo $n > saves");
    QProcess* editing = new QProcess;
    processes.emplace_back(editing);
    editing->setWorkingDirectory(home.path());
    editing->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), editor, QStringLiteral("editor"), board});
    ASSERT_TRUE(editing->waitForStarted());
    QStringList codes;
    for (const QString& order : orders) {
        const QString script = QFileInfo(order).completeBaseName() + QStringLiteral(".bat");
        home.writeFile(script, codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=") + order +
                                                QStringLiteral("\r\nVERBUCHEN\r\n")));
        QProcess* p = startScript(script);
        ASSERT_TRUE(p->waitForFinished(180000));
        codes << QString::number(p->exitCode());
        EXPECT_EQ(p->exitCode(), 0) << order.toStdString() << ": "
                                    << codepage::fromAnsi(home.readFile(QFileInfo(order).completeBaseName() + ".ERR"))
                                           .toStdString();
    }
    ASSERT_TRUE(home.writeFile("stop", ""));
    ASSERT_TRUE(editing->waitForFinished(60000));
    ASSERT_EQ(editing->exitCode(), 0);
    const int saves = home.readFile("saves").trimmed().toInt();
    ASSERT_GT(saves, 0);
    int lost = 0;
    const QStringList boards = fileLines("Platten.DAT");
    for (int n = 1; n <= saves; ++n)
        if (!boards.contains(QStringLiteral("EDITOR-%1|100|100|8|0|0|N|").arg(n)))
            ++lost;
    EXPECT_EQ(lost, 0) << saves << " saves of the editor";
    int booked = 0;
    for (const QString& order : orders) {
        OrderFileRead(home.file(order));
        booked += Order().Header.checked(QStringLiteral("Verbucht")) ? 1 : 0;
    }
    EXPECT_EQ(booked, 3) << "exit codes " << codes.join(' ').toStdString();
    EXPECT_EQ(boardStock(board), alone.read() + 1000 * saves - booked * taken);
    EXPECT_TRUE(QDir(home.path()).entryList({"Buchung-*"}, QDir::Files).isEmpty());
}

// An editor (a real second process that takes no lock) reads the board
// table in the moment of the booking's switch - before the booking's file
// stands at the name - and saves what it read, with a change of its own,
// only once the switch has been done and the booking goes on with its other
// tables: by renaming its file into place or by writing into the file,
// leaving the boards' stock as it read it or setting a booked board's stock.
// Before the order is marked booked the booking looks at its tables once
// more, finds the save read without it and books into it again: the
// editor's change stays, every board holds the booking (the one the editor
// set, its stock less what the order takes), the order is booked, nothing
// lies beside the table.
TEST_F(SharedFolderBookingTest, AnEditorsSaveReadBeforeTheSwitchAndLandingAfterItGetsTheBookingAgain)
{
    BookedAlone alone;
    ASSERT_NO_FATAL_FAILURE(kitchenBookedAlone(alone, true));
    const QString touched = alone.board;
    struct Case {
        const char* name;
        bool inPlace;
        int stock; // the booked board's stock the editor sets, -1: as it read it
    };
    const Case cases[] = {
        {"renamed into place", false, -1},
        {"written into the file", true, -1},
        {"renamed into place, a booked board's stock set", false, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        demoTablesAgain();
        const QByteArray tablesBefore = home.readFile("Rest.DAT");
        optimiseKitchenInWindow();
        const QString target = home.file("Platten.DAT");
        QByteArray read; // the table as the editor read it
        bool saved = false;
        atomicfile::setSwitchHook([&](const QString& at) {
            if (!read.isEmpty() || at != target)
                return;
            read = home.readFile("Platten.DAT");
            otherReads(target, c.stock >= 0 ? touched : QString(), c.stock);
        });
        // After each durable step of the booking: once the booking's file
        // stands at the name, the editor saves.
        booking::SetDurableStepHook([&](int) {
            if (read.isEmpty() || saved || home.readFile("Platten.DAT") == read)
                return;
            saved = true;
            otherSavesWhatItRead(target, c.inPlace);
        });
        seam->clearAsked();
        const bool booked = BookStock(false, true);
        atomicfile::setSwitchHook({});
        booking::SetDurableStepHook({});
        ASSERT_TRUE(saved);
        const QString told = seam->askedTexts().join('\n');
        ASSERT_TRUE(booked) << told.toStdString();
        for (const QString& line : fileLines("Platten.DAT"))
            EXPECT_EQ(line.section(QLatin1Char('|'), kSupplier - 1, kSupplier - 1).toStdString(), "Holz Meier")
                << line.toStdString();
        // The board the editor set: its stock less what the booking takes.
        auto expected = alone.boards;
        if (c.stock >= 0)
            expected[touched][0] = QString::number(c.stock - (alone.read() - alone.booked()));
        EXPECT_EQ(stockByRecord("Platten.DAT", BoardSlots()), expected);
        EXPECT_EQ(stockByRecord("Stangen.DAT", BarSlots()), alone.bars);
        EXPECT_NE(home.readFile("Rest.DAT"), tablesBefore);
        OrderFileRead(home.file("Kueche.WOP"));
        EXPECT_TRUE(Order().Header.checked(QStringLiteral("Verbucht")));
        EXPECT_TRUE(booking::JournalPaths().isEmpty());
        EXPECT_TRUE(QDir(home.path()).entryList({"Platten_*", "Platten.DAT.ed"}, QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(home.path()).entryList({".*.neu", ".*.alt", ".*.satz"}, QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_FALSE(told.contains(QStringLiteral("nicht verbucht"))) << told.toStdString();
        endWindow();
    }
}

// Another program (a real second process) saves the board table in the
// moment of every switch of it - the booking's and its taking back alike -
// from the file it finds at the name, with a board the booking takes set to
// the stock the booking would leave: every save comes before the booking's
// file stands at the name, so none holds the booking. The booking is
// refused after its tries (each taken back whole, then tried again), says
// how often it was tried, and leaves nothing of itself anywhere: the board
// table is the other program's last save as it saved it, the other tables
// as read, the order not marked, no record left - never "nur zum Teil
// verbucht" with a booking left for a later run.
TEST_F(SharedFolderBookingTest, ABookingMeetingASaveAtEverySwitchIsTakenBackWhole)
{
    BookedAlone alone;
    ASSERT_NO_FATAL_FAILURE(kitchenBookedAlone(alone, true));
    const QString touched = alone.board;
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "written into the file" : "renamed into place");
        demoTablesAgain();
        const QByteArray tablesBefore[] = {home.readFile("Stangen.DAT"), home.readFile("Rest.DAT"),
                                           home.readFile("Artikel.DAT"), home.readFile("Kueche.WOP")};
        optimiseKitchenInWindow();
        int saves = 0;
        QByteArray lastSave;
        atomicfile::setSwitchHook([&](const QString& target) {
            if (!target.endsWith(QLatin1String("/Platten.DAT")))
                return;
            ++saves;
            otherSaves(target, inPlace, touched, alone.booked(), QStringLiteral(" %1").arg(saves));
            lastSave = home.readFile("Platten.DAT");
        });
        seam->clearAsked();
        const bool booked = BookStock(false, true);
        atomicfile::setSwitchHook({});
        const QString told = seam->askedTexts().join('\n');
        EXPECT_FALSE(booked) << told.toStdString();
        EXPECT_GE(saves, 4 * atomicfile::kReplaceAttempts);
        EXPECT_TRUE(told.contains(QStringLiteral("Der Lagerbestand wurde nicht verbucht.")) &&
                    told.contains(QStringLiteral("Die Buchung wurde 4-mal versucht.")))
            << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("nur zum Teil"))) << told.toStdString();
        EXPECT_EQ(home.readFile("Platten.DAT"), lastSave);
        auto expected = alone.boardsRead;
        expected[touched][0] = QString::number(alone.booked());
        const auto boards = stockByRecord("Platten.DAT", BoardSlots());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(boards.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(home.readFile("Stangen.DAT"), tablesBefore[0]);
        EXPECT_EQ(home.readFile("Rest.DAT"), tablesBefore[1]);
        EXPECT_EQ(home.readFile("Artikel.DAT"), tablesBefore[2]);
        EXPECT_EQ(home.readFile("Kueche.WOP"), tablesBefore[3]);
        EXPECT_TRUE(QDir(home.path()).entryList({"Buchung-*"}, QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(home.path()).entryList({".*.neu", ".*.alt", ".*.satz"}, QDir::Files | QDir::Hidden).isEmpty());
        endWindow();
    }
}

// Another program saves the board table in the moment of the booking's
// switch and again after every swap of it, each time from the file it finds
// at the name - so some of its saves were read from the booked table - and
// each save books a delivery of one board onto a board of its own that the
// booking does not take. The swaps lay its saves at the name in turn, so
// that it saves over two different files: the switch keeps one of them
// beside the table. Whatever the booking ends with, no version kept beside
// the table holds the booking (or the messages name the version and the
// records), the messages say that neither of the two files was saved over
// the other and name the records in which they differ, and a worker who
// does what the messages say - brings into the table what stands only in a
// kept version, and books the order again where it was not booked - ends
// with the order booked once, every delivery of the other program there
// once, and its texts in the table.
TEST_F(SharedFolderBookingTest, VersionsKeptBesideTheTableHoldNoBookingAndFollowingTheMessagesBooksOnce)
{
    BookedAlone alone;
    ASSERT_NO_FATAL_FAILURE(kitchenBookedAlone(alone, true));
    const auto& bookedBoards = alone.boards;
    const auto& readBoards = alone.boardsRead;
    QStringList others; // boards the booking leaves alone, in plain letters (see kitchenBookedAlone)
    for (auto it = readBoards.begin(); it != readBoards.end(); ++it)
        if (bookedBoards.value(it.key()) == it.value() &&
            std::all_of(it.key().begin(), it.key().end(), [](QChar c) { return c.unicode() < 128; }))
            others << it.key();
    ASSERT_GE(others.size(), 4);
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "written into the file" : "renamed into place");
        demoTablesAgain();
        optimiseKitchenInWindow();
        QMap<QString, int> delivered;
        const auto save = [&](const QString& target) {
            if (!target.endsWith(QLatin1String("/Platten.DAT")) || delivered.size() >= others.size())
                return;
            const QString board = others.at(delivered.size());
            delivered.insert(board, 1);
            otherSaves(target, inPlace, board, boardStock(board) + 1);
        };
        atomicfile::setSwitchHook(save);
        atomicfile::setSwappedHook(save);
        seam->clearAsked();
        const bool booked = BookStock(false, true);
        atomicfile::setSwitchHook({});
        atomicfile::setSwappedHook({});
        ASSERT_GE(delivered.size(), 2);
        const QString told = seam->askedTexts().join('\n');
        const QStringList kept = QDir(home.path()).entryList({"Platten_*.DAT"}, QDir::Files);
        for (const QString& version : kept) {
            SCOPED_TRACE(version.toStdString());
            // Every booked record as the booking read it, or the version
            // named with its records.
            if (!told.contains(QStringLiteral("In %1 ist bei diesen Datensätzen nicht zu erkennen").arg(version))) {
                const auto inVersion = stockByRecord(version, BoardSlots());
                for (auto it = bookedBoards.begin(); it != bookedBoards.end(); ++it) {
                    if (!others.contains(it.key())) {
                        EXPECT_EQ(inVersion.value(it.key()), readBoards.value(it.key()))
                            << it.key().toStdString() << told.toStdString();
                    }
                }
            }
            for (const QString& line : codepage::splitLines(codepage::fromAnsi(home.readFile(version))))
                EXPECT_EQ(line.section(QLatin1Char('|'), kSupplier - 1, kSupplier - 1).toStdString(), "Holz Meier");
            // The two files are told for what they are.
            EXPECT_TRUE(told.contains(QStringLiteral("keine über der anderen")) &&
                        told.contains(QStringLiteral("was nur in %1 steht").arg(version)))
                << told.toStdString();
        }
        EXPECT_TRUE(booking::JournalPaths().isEmpty());
        endWindow();
        // The worker brings into the table each record a message says was
        // changed only in a kept version, and removes the version.
        for (const QString& version : kept) {
            const QRegularExpression only(QStringLiteral("Datensatz ([^;()]+?) nur in %1 geändert")
                                              .arg(QRegularExpression::escape(version)));
            QStringList table = fileLines("Platten.DAT");
            const QStringList lines = codepage::splitLines(codepage::fromAnsi(home.readFile(version)));
            for (auto m = only.globalMatch(told); m.hasNext();) {
                const QString key = m.next().captured(1);
                for (QString& line : table)
                    if (line.section(QLatin1Char('|'), 0, 0) == key)
                        for (const QString& from : lines)
                            if (from.section(QLatin1Char('|'), 0, 0) == key)
                                line = from;
            }
            ASSERT_TRUE(home.writeFile("Platten.DAT", tableBytes(table)));
            QFile::remove(home.file(version));
        }
        if (!booked) {
            // Nothing of the booking is in the table: the order is booked again.
            optimiseKitchenInWindow();
            seam->clearAsked();
            ASSERT_TRUE(BookStock(false, true)) << seam->askedTexts().join('\n').toStdString();
            endWindow();
        }
        auto expected = bookedBoards;
        for (auto it = delivered.begin(); it != delivered.end(); ++it)
            expected[it.key()][0] = QString::number(expected[it.key()][0].toInt() + it.value());
        const auto boards = stockByRecord("Platten.DAT", BoardSlots());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(boards.value(it.key()), it.value()) << it.key().toStdString() << "\n" << told.toStdString();
        for (const QString& line : fileLines("Platten.DAT"))
            EXPECT_EQ(line.section(QLatin1Char('|'), kSupplier - 1, kSupplier - 1).toStdString(), "Holz Meier")
                << line.toStdString();
    }
}

// A batch run starting while a booking another run left cut off waits to
// be finished, and another program (a real second process) holds a table
// of it: the wait at the run's start - before its log is open - goes into
// its log with the holder and how long it lasted, as every wait of a batch
// does.
TEST_F(SharedFolderBookingTest, ABatchsWaitAtItsStartForTheTablesIsLoggedWithTheHolder)
{
    // A booking killed once its record was written, before any table.
    ASSERT_NO_FATAL_FAILURE(killBatchAt(1, QStringLiteral("k.bat"), QStringLiteral("Kueche.WOP")));
    ASSERT_EQ(QDir(home.path()).entryList({"Buchung-*.JNL"}, QDir::Files).size(), 1);
    QFile::remove(home.file("QUORIX.LOG"));

    auto holder = std::make_unique<testsupport::LockHeldElsewhere>(home.file("Artikel.LOCK"));
    ASSERT_TRUE(holder->held());
    const QString held = QStringLiteral("(Prozess %1,").arg(holder->pid());
    QProcess* batch = startBatch("z.bat", "Zweiter.WOP");
    // It waits at its start for the tables: the lock is let go only once the
    // run sleeps between two tries (however slowly it got there).
    ASSERT_TRUE(sleepsBetweenTries(*batch, 120000)) << codepage::fromAnsi(home.readFile("QUORIX.LOG")).toStdString();
    holder.reset();
    finish(batch);
    const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
    const qsizetype at = log.indexOf(QStringLiteral("Warten auf Artikel.DAT: gesperrt von Benutzer "));
    ASSERT_GE(at, 0) << log.toStdString();
    EXPECT_TRUE(log.mid(at, log.indexOf(QLatin1Char('\n'), at) - at).contains(held)) << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("Artikel\\.DAT nach \\d+,\\d Sekunden frei"))))
        << log.toStdString();
    // And the booking cut off was finished, the second order booked.
    EXPECT_TRUE(QDir(home.path()).entryList({"Buchung-*.JNL"}, QDir::Files).isEmpty());
    EXPECT_TRUE(bookedResult("Kueche.WOP").size() > 0);
    EXPECT_TRUE(bookedResult("Zweiter.WOP").size() > 0);
}

} // namespace
