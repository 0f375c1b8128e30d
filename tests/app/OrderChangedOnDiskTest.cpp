// A worker's window (offscreen, the real main window) and the nightly run of
// another user (the real program as a batch, umask 002) on one shared data
// folder, on text tables and on SQLite: the window acts on the order as it
// stands on disk. It never books, returns or saves over what the run did to
// the order since the window read it; the worker is told which order changed
// and by whom, and what he typed is offered to him or kept beside the order.
// The stock, the order files and the tables are read back after each step.
#include "app/StockBooking.h"
#include "foundation/BookingJournal.h"
#include "foundation/MasterTable.h"
#include "foundation/SharedDatabase.h"
#include "masterdata/MasterDataEditor.h"
#include "masterdata/Services.h"
#include "masterdata/StockPanel.h"
#include "platform/Codepage.h"
#include "workspace/Booking.h"
#include "workspace/OrderOnDisk.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/foundation/MasterBackend.h"
#include "tests/support/workspace/PlanStock.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using testsupport::Backend;

const QString Kitchen = QStringLiteral("Kueche.WOP");
const QString NightlyBooking = QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\n");

class OrderChangedOnDiskTest : public DemoWorkspaceTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override
    {
        DemoWorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!other.available())
            GTEST_SKIP() << other.skipReason().toStdString();
        ASSERT_TRUE(QFile::copy(home.file(Kitchen), home.file("Zweiter.WOP")));
        if (GetParam() != Backend::Text) {
            QUORIX_SELECT_BACKEND(GetParam(), pgDatabase);
            Program().HomeDirectory = home.path();
            QDir::setCurrent(home.path());
            CreateTables();
            for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest})
                t->ImportDat();
            FreeTables();
            QuorixDataModule().Disconnect();
            QByteArray ini = home.readFile("QUORIX.INI");
            ASSERT_TRUE(ini.contains("\r\nDatenbank=\r\n"));
            ini.replace("\r\nDatenbank=\r\n", "\r\nDatenbank=" + codepage::toAnsi(Program().DatabaseString) + "\r\n");
            ASSERT_TRUE(home.writeFile("QUORIX.INI", ini));
        }
        Program().HomeDirectory = home.path();
        QDir::setCurrent(home.path());
        // The workshop's folder: every file of it for both workers.
        ASSERT_TRUE(testsupport::OtherUser::share(home.path()));
        previousHandler = SetBookStockHandler(RunStockBooking);
    }
    void TearDown() override
    {
        SetStockPanelHost(nullptr);
        SetToolDialogRunner({});
        SetBookStockHandler(previousHandler);
        DemoWorkspaceTest::TearDown();
        testsupport::FreeBackendTables(pgDatabase);
    }

    // The worker's window on the folder, its "Gebucht" box and stock panel
    // wired as the program wires them.
    void startWindow()
    {
        startDemoWindow();
        InstallStockBooking(demoWindow.get());
    }
    // The nightly run of the other user, as cron starts it (umask 002):
    // its exit code; `log` gets its log and error file.
    int nightly(const QString& script, std::string* log = nullptr)
    {
        QFile::remove(home.file("QUORIX.LOG"));
        QFile::remove(home.file("Kueche.ERR"));
        home.writeFile("n.bat", codepage::toAnsi(script));
        QProcess p;
        other.startBatchProgram(p, home.path(), QStringLiteral("n.bat"), home.path(), 002);
        EXPECT_TRUE(p.waitForFinished(240000));
        const QString text = codepage::fromAnsi(home.readFile("QUORIX.LOG") + home.readFile("Kueche.ERR"));
        if (log)
            *log = text.toStdString();
        return p.exitStatus() == QProcess::CrashExit ? -1 : p.exitCode();
    }
    // The boards and bars in stock, read back from the files (text tables)
    // or from the database through the program's own connection.
    std::pair<int, int> stock()
    {
        if (GetParam() == Backend::Text)
            return {stockIn(fileLines("Platten.DAT"), BoardSlots()), stockIn(fileLines("Stangen.DAT"), BarSlots())};
        // Before the window starts the test reads through a connection of
        // its own, and lets go of it again (the folder may be laid anew).
        const bool own = !Platten;
        if (own) {
            CreateTables();
            for (TDatenBank* t : {Platten, Stangen})
                EXPECT_TRUE(t->Open());
        }
        struct LetGo {
            bool own;
            ~LetGo()
            {
                if (own) {
                    FreeTables();
                    QuorixDataModule().Disconnect();
                }
            }
        } letGo{own};
        EXPECT_TRUE(RefreshMasterTablesFromDatabase());
        const auto sum = [](TDatenBank* t, const QList<StockSlot>& sizes) {
            int n = 0;
            if (t->First())
                do
                    for (const StockSlot& s : sizes)
                        n += ParseInt(t->GetField(s.stockCol), 0);
                while (t->Next());
            return n;
        };
        return {sum(Platten, BoardSlots()), sum(Stangen, BarSlots())};
    }
    static int stockIn(const QStringList& lines, const QList<StockSlot>& sizes)
    {
        int n = 0;
        for (const QString& line : lines) {
            const QStringList f = line.split(QLatin1Char('|'));
            for (const StockSlot& s : sizes)
                if (s.stockCol <= f.size())
                    n += f[s.stockCol - 1].toInt();
        }
        return n;
    }
    QStringList fileLines(const QString& name) const
    {
        return codepage::splitLines(codepage::fromAnsi(home.readFile(name)));
    }
    bool markedBooked(const QString& name) const { return OrderBytesMarkedBooked(home.readFile(name)); }
    // The stock the result of an order file takes (boards, bars).
    std::pair<int, int> takenBy(const QString& name) const
    {
        QStringList result;
        bool after = false;
        for (const QString& line : fileLines(name)) {
            after = after || line.startsWith(QLatin1String("P|"));
            if (after)
                result << line;
        }
        return testsupport::StockTakenByPlans(result);
    }
    // The worker types a part row into the order.
    static void typeRow(const QString& id)
    {
        OrderGrid& g = Order().SG_Quorix;
        const QString material = g.Cell(ColMaterial, 1);
        const int row = g.RowCount();
        g.InsertDataRows(row, 1);
        g.SetCells(ColKennung, row, id);
        g.SetCells(ColMenge, row, QStringLiteral("1"));
        g.SetCells(ColMaterial, row, material);
        g.SetCells(ColLaenge, row, QStringLiteral("300"));
        g.SetCells(ColBreite, row, QStringLiteral("200"));
        Order().MarkOrderModified(true);
    }
    static bool hasRow(const QString& id)
    {
        for (int r = 1; r <= Order().SG_Quorix.DataRowCount(); ++r)
            if (Order().SG_Quorix.Cell(ColKennung, r) == id)
                return true;
        return false;
    }
    // A left click on the header's "Gebucht" box, as the mouse gives it.
    void clickBooked()
    {
        auto* box = demoWindow->findChild<QCheckBox*>(QStringLiteral("Verbucht"));
        ASSERT_NE(box, nullptr);
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, box->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, box->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(box, &press);
        QCoreApplication::sendEvent(box, &release);
    }
    bool boxTicked() const { return demoWindow->findChild<QCheckBox*>(QStringLiteral("Verbucht"))->isChecked(); }
    void trigger(const char* action)
    {
        auto* a = demoWindow->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    // Everything of the folder as it is now, to lay it again (`restore`).
    void keepFolder(testsupport::TempHome& into) const { ASSERT_TRUE(into.copyFrom(home.path())); }
    void restoreFolder(const testsupport::TempHome& from)
    {
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            QFile::remove(it.next());
        ASSERT_TRUE(home.copyFrom(from.path()));
        ASSERT_TRUE(testsupport::OtherUser::share(home.path()));
    }

    // The nightly booking of the kitchen killed at the first of its writes
    // that leaves its stock booked and the order not marked (its record
    // left); the folder is laid anew from `laid` before each try. The step.
    int killNightlyBetweenStockAndOrder(const testsupport::TempHome& laid, std::pair<int, int> start)
    {
        for (int killAt = 1; killAt < 30; ++killAt) {
            if (killAt > 1)
                restoreFolder(laid);
            qputenv("QUORIX_KILL_AT_BOOKING_STEP", QByteArray::number(killAt));
            const int code = nightly(NightlyBooking);
            qunsetenv("QUORIX_KILL_AT_BOOKING_STEP");
            EXPECT_EQ(code, -1) << "the run was not killed at step " << killAt;
            if (code != -1)
                return 0;
            if (!markedBooked(Kitchen) && !booking::JournalPaths().isEmpty() && stock() != start)
                return killAt;
        }
        ADD_FAILURE() << "no kill left the stock booked and the order unmarked";
        return 0;
    }

    testsupport::OtherUser other;
    QString pgDatabase;
    BookStockHandler previousHandler;
};

// 1. The worker has the kitchen order open with a row typed and optimised;
// the nightly run books the order. The worker ticks "Gebucht": nothing is
// booked a second time and nothing asked about the stock; he is told that
// the order was booked meanwhile, by whom, and opens it again - the booked
// order is shown, and his typed row is kept beside it ("Kueche (2).WOP",
// not booked, without a result): the booked order takes no row.
TEST_P(OrderChangedOnDiskTest, TheWindowNeverBooksAnOrderTheNightlyRunBookedMeanwhile)
{
    startWindow();
    const auto start = stock();
    ASSERT_TRUE(OrderFileRead(home.file(Kitchen)));
    typeRow(QStringLiteral("NEU1"));
    BatchHooks().Optimise();
    ASSERT_FALSE(Order().OptimisationResult.isEmpty());

    std::string log;
    ASSERT_EQ(nightly(NightlyBooking, &log), 0) << log;
    const QByteArray booked = home.readFile(Kitchen);
    ASSERT_TRUE(markedBooked(Kitchen));
    const auto [boards, bars] = takenBy(Kitchen);
    ASSERT_GT(boards, 0);
    ASSERT_EQ(stock(), std::make_pair(start.first - boards, start.second - bars));

    testsupport::AttendedSeam attended;
    attended.seam->queueButton(platform::Button::Yes); // open it again
    clickBooked();
    const QString told = attended.seam->askedTexts().join('\n');
    EXPECT_TRUE(told.contains(QStringLiteral("Der Auftrag Kueche.WOP wurde von einem anderen Programm geändert")) &&
                told.contains(QStringLiteral("er ist jetzt verbucht")) &&
                told.contains(QStringLiteral("Benutzer ") + other.name()) &&
                told.contains(QStringLiteral("Der Lagerbestand wurde nicht verbucht.")))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Soll der Lagerbestand aktualisiert werden?"))) << told.toStdString();
    EXPECT_EQ(stock(), std::make_pair(start.first - boards, start.second - bars));
    EXPECT_EQ(home.readFile(Kitchen), booked);
    EXPECT_TRUE(booking::JournalPaths().isEmpty());
    // The window shows the order as it is now: booked, without the row.
    EXPECT_TRUE(boxTicked());
    EXPECT_FALSE(hasRow(QStringLiteral("NEU1")));
    EXPECT_FALSE(Order().OrderModified);
    // The typed row is kept beside it, named.
    const QString beside = home.file("Kueche (2).WOP");
    ASSERT_TRUE(QFile::exists(beside)) << told.toStdString();
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(beside))) << told.toStdString();
    EXPECT_FALSE(markedBooked("Kueche (2).WOP"));
    EXPECT_TRUE(fileLines("Kueche (2).WOP").filter(QStringLiteral("NEU1|")).size() == 1);
    EXPECT_TRUE(fileLines("Kueche (2).WOP").filter(QRegularExpression(QStringLiteral("^[PRZ]\\|"))).isEmpty());
}

// 2. The window has the kitchen order open, not booked, nothing typed; the
// nightly run books it. "Speichern", "Speichern unter" onto its own name and
// the save as the window closes write nothing over the booked order (the
// window stays open); the next nightly run finds it booked and books nothing.
TEST_P(OrderChangedOnDiskTest, NoSaveOfTheWindowWritesOverTheNightlyRunsBooking)
{
    startWindow();
    const auto start = stock();
    ASSERT_TRUE(OrderFileRead(home.file(Kitchen)));
    std::string log;
    ASSERT_EQ(nightly(NightlyBooking, &log), 0) << log;
    const QByteArray booked = home.readFile(Kitchen);
    ASSERT_TRUE(markedBooked(Kitchen));
    const auto [boards, bars] = takenBy(Kitchen);
    const auto afterRun = std::make_pair(start.first - boards, start.second - bars);
    ASSERT_EQ(stock(), afterRun);

    seam->clearAsked();
    trigger("Speichern1");
    EXPECT_EQ(home.readFile(Kitchen), booked);
    QString told = seam->askedTexts().join('\n');
    EXPECT_TRUE(told.contains(QStringLiteral("Der Auftrag Kueche.WOP wurde von einem anderen Programm geändert")) &&
                told.contains(QStringLiteral("Der Auftrag wurde nicht gespeichert.")))
        << told.toStdString();

    seam->clearAsked();
    seam->queueText(home.file(Kitchen)); // the file dialog: its own name
    trigger("Speichernunter1");
    EXPECT_EQ(home.readFile(Kitchen), booked);
    EXPECT_TRUE(seam->askedTexts().join('\n').contains(QStringLiteral("Der Auftrag wurde nicht gespeichert.")))
        << seam->askedTexts().join('\n').toStdString();

    // A typed row, and the window is closed: asked nothing about saving
    // over the run's booking, it stays open.
    typeRow(QStringLiteral("NEU2"));
    seam->clearAsked();
    EXPECT_FALSE(demoWindow->close());
    told = seam->askedTexts().join('\n');
    EXPECT_FALSE(told.contains(QStringLiteral("Soll die Datei"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Der Auftrag wurde nicht gespeichert."))) << told.toStdString();
    EXPECT_EQ(home.readFile(Kitchen), booked);
    EXPECT_TRUE(hasRow(QStringLiteral("NEU2")));

    ASSERT_EQ(nightly(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nVERBUCHEN\r\n"), &log), 0) << log;
    EXPECT_NE(log.find("Auftrag ist bereits verbucht"), std::string::npos) << log;
    EXPECT_EQ(stock(), afterRun);
    EXPECT_EQ(home.readFile(Kitchen), booked);
}

// 2 and 4. The window books the kitchen order; the nightly run returns it
// (it optimises the booked order anew and saves it). The window's return
// ("Gebucht" unticked) gives nothing back a second time; its save of a
// typed row writes no "Verbucht" over the returned order, and the worker
// takes his row into the order opened again. The next nightly run books the
// order once.
TEST_P(OrderChangedOnDiskTest, TheWindowNeverReturnsOrSavesBackAnOrderTheNightlyRunReturned)
{
    startWindow();
    const auto start = stock();
    ASSERT_TRUE(OrderFileRead(home.file(Kitchen)));
    BatchHooks().Optimise();
    {
        testsupport::AttendedSeam attended;
        attended.seam->queueButton(platform::Button::Yes); // "Soll der Lagerbestand aktualisiert werden?"
        clickBooked();
        ASSERT_TRUE(boxTicked()) << attended.seam->askedTexts().join('\n').toStdString();
    }
    const auto [boards, bars] = takenBy(Kitchen);
    ASSERT_GT(boards, 0);
    ASSERT_EQ(stock(), std::make_pair(start.first - boards, start.second - bars));

    std::string log;
    ASSERT_EQ(nightly(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nSPEICHERN\r\n"), &log), 0)
        << log;
    const QByteArray returned = home.readFile(Kitchen);
    ASSERT_FALSE(markedBooked(Kitchen));
    ASSERT_EQ(stock(), start);

    {
        testsupport::AttendedSeam attended;
        attended.seam->queueButton(platform::Button::No); // not opened again
        clickBooked();
        const QString told = attended.seam->askedTexts().join('\n');
        EXPECT_TRUE(told.contains(QStringLiteral("er ist jetzt zurückgebucht (nicht mehr verbucht)")) &&
                    told.contains(QStringLiteral("Benutzer ") + other.name()) &&
                    told.contains(QStringLiteral("Der Lagerbestand wurde nicht zurückgebucht.")))
            << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("Soll der Lagerbestand zurückgebucht werden?"))) << told.toStdString();
    }
    EXPECT_EQ(stock(), start);
    EXPECT_EQ(home.readFile(Kitchen), returned);
    EXPECT_TRUE(boxTicked()); // the window's order, as it was

    // A row typed into the booked order (its result goes) and saved: the
    // returned order is not written over. The worker opens it again and
    // takes his row into it; his order as it was stands beside it.
    typeRow(QStringLiteral("NEU3"));
    {
        testsupport::AttendedSeam attended;
        attended.seam->queueButton(platform::Button::Yes); // open it again
        attended.seam->queueButton(platform::Button::Yes); // add the row
        trigger("Speichern1");
        const QString told = attended.seam->askedTexts().join('\n');
        EXPECT_TRUE(told.contains(QStringLiteral("Der Auftrag wurde nicht gespeichert.")) &&
                    told.contains(QStringLiteral("Teil: NEU3 | 1 | ")) &&
                    told.contains(QDir::toNativeSeparators(home.file("Kueche (2).WOP"))))
            << told.toStdString();
    }
    EXPECT_EQ(home.readFile(Kitchen), returned);
    EXPECT_EQ(stock(), start);
    EXPECT_TRUE(fileLines("Kueche (2).WOP").filter(QStringLiteral("NEU3|")).size() == 1);
    EXPECT_FALSE(markedBooked("Kueche (2).WOP"));
    EXPECT_FALSE(boxTicked());
    EXPECT_TRUE(hasRow(QStringLiteral("NEU3")));
    EXPECT_TRUE(Order().OrderModified);
    trigger("Speichern1");
    EXPECT_EQ(fileLines(Kitchen).filter(QStringLiteral("NEU3|")).size(), 1);
    EXPECT_FALSE(markedBooked(Kitchen));

    // The next nightly run optimises and books it once, the row with it.
    ASSERT_EQ(nightly(NightlyBooking, &log), 0) << log;
    EXPECT_TRUE(markedBooked(Kitchen));
    const auto [again, barsAgain] = takenBy(Kitchen);
    EXPECT_EQ(stock(), std::make_pair(start.first - again, start.second - barsAgain));
}

// 3. A booking of the nightly run is cut off (killed) after its stock and
// before its order; the worker then opens the kitchen order, types a row
// and saves it. The worker's next booking (of another order) finishes the
// cut-off booking: his save stays as it is, and the order the run booked is
// kept beside it as it booked it ("Kueche (2).WOP") and named - each take of
// stock has its booked order.
// And a run that read the kitchen before the worker saved it refuses to book
// it afterwards, naming the order and the worker.
TEST_P(OrderChangedOnDiskTest, ACutOffBookingIsFinishedBesideAnOrderSavedAfterItReadIt)
{
    const auto start = stock();
    testsupport::TempHome laid;
    ASSERT_NO_FATAL_FAILURE(keepFolder(laid));
    ASSERT_GT(killNightlyBetweenStockAndOrder(laid, start), 0);
    const auto cut = stock();
    ASSERT_LT(cut.first, start.first);

    startWindow();
    ASSERT_TRUE(OrderFileRead(home.file(Kitchen)));
    typeRow(QStringLiteral("NEU4"));
    seam->clearAsked();
    trigger("Speichern1");
    const QByteArray saved = home.readFile(Kitchen);
    ASSERT_NE(saved.indexOf("NEU4|"), -1) << seam->askedTexts().join('\n').toStdString();

    ASSERT_TRUE(OrderFileRead(home.file("Zweiter.WOP")));
    BatchHooks().Optimise();
    seam->clearAsked();
    ASSERT_TRUE(BookStock(false, true)) << seam->askedTexts().join('\n').toStdString();
    const QString told = seam->askedTexts().join('\n');
    EXPECT_EQ(home.readFile(Kitchen), saved);
    const QString beside = home.file("Kueche (2).WOP");
    ASSERT_TRUE(QFile::exists(beside)) << told.toStdString();
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(beside))) << told.toStdString();
    EXPECT_TRUE(markedBooked("Kueche (2).WOP"));
    EXPECT_TRUE(fileLines("Kueche (2).WOP").filter(QStringLiteral("NEU4|")).isEmpty());
    EXPECT_TRUE(booking::JournalPaths().isEmpty());
    const auto [kitchenBoards, kitchenBars] = takenBy("Kueche (2).WOP");
    const auto [secondBoards, secondBars] = takenBy("Zweiter.WOP");
    EXPECT_EQ(stock(), std::make_pair(start.first - kitchenBoards - secondBoards,
                                      start.second - kitchenBars - secondBars));

    // A run reads the kitchen and stands still at each step of its plans'
    // files; once it has read the order, the worker saves the kitchen with
    // another row.
    ASSERT_TRUE(OrderFileRead(home.file(Kitchen)));
    const auto before = stock();
    ASSERT_TRUE(QDir(home.path()).mkpath("pdf"));
    ASSERT_TRUE(testsupport::OtherUser::share(home.path()));
    home.writeFile("s.bat", codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nPDF DIR=pdf\r\nÖFFNEN=Kueche.WOP\r\n"
                                                            "OPTIMIEREN\r\nPDF SCHNITTPLAN\r\nVERBUCHEN\r\n")));
    QFile::remove(home.file("QUORIX.LOG"));
    QStringList steps;
    for (int step = 1; step <= 200; ++step)
        steps << QString::number(step);
    QProcess run;
    qputenv("QUORIX_FILESET_STOP_STEP", steps.join(QLatin1Char(',')).toLatin1());
    other.startBatchProgram(run, home.path(), QStringLiteral("s.bat"), home.path(), 002);
    qunsetenv("QUORIX_FILESET_STOP_STEP");
    ASSERT_TRUE(run.waitForStarted());
    QByteArray savedAgain;
    QDeadlineTimer deadline(240000);
    while (run.state() == QProcess::Running && !deadline.hasExpired()) {
        if (testsupport::processStopped(run.processId())) {
            if (savedAgain.isEmpty() &&
                codepage::fromAnsi(home.readFile("QUORIX.LOG")).contains(QStringLiteral("PDF SCHNITTPLAN="))) {
                typeRow(QStringLiteral("NEU5"));
                trigger("Speichern1");
                savedAgain = home.readFile(Kitchen);
            }
            ::kill(pid_t(run.processId()), SIGCONT);
        }
        run.waitForFinished(10);
    }
    ASSERT_FALSE(deadline.hasExpired());
    ASSERT_NE(savedAgain.indexOf("NEU5|"), -1) << codepage::fromAnsi(home.readFile("QUORIX.LOG")).toStdString();
    const QString runLog = codepage::fromAnsi(home.readFile("QUORIX.LOG") + home.readFile("Kueche.ERR"));
    EXPECT_EQ(run.exitCode(), 1) << runLog.toStdString();
    EXPECT_TRUE(runLog.contains(QStringLiteral("Der Lagerbestand wurde nicht verbucht.")) &&
                runLog.contains(QStringLiteral("Der Auftrag Kueche.WOP wurde von einem anderen Programm geändert")) &&
                runLog.contains(QStringLiteral("Benutzer root")))
        << runLog.toStdString();
    EXPECT_EQ(home.readFile(Kitchen), savedAgain);
    EXPECT_EQ(stock(), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, OrderChangedOnDiskTest, ::testing::Values(Backend::Text, Backend::Sqlite),
                         testsupport::backendName);

// On a database the order's last booking row says what the file cannot:
// the worker has the kitchen open with a row typed; the nightly booking of
// the kitchen is cut off after its COMMIT, before its order. The worker's
// booking finishes the cut-off one beside his order ("Kueche (2).WOP",
// booked) and books nothing itself: the database holds a booking of the
// very file he read. He is told so, with the booking's ID.
class DatabaseRowTest : public OrderChangedOnDiskTest {};

TEST_P(DatabaseRowTest, ABookingOfTheFileTheWindowReadIsNotBookedAgain)
{
    const auto start = stock();
    testsupport::TempHome laid;
    ASSERT_NO_FATAL_FAILURE(keepFolder(laid));
    const int killAt = killNightlyBetweenStockAndOrder(laid, start);
    ASSERT_GT(killAt, 0);
    ASSERT_NO_FATAL_FAILURE(restoreFolder(laid));

    startWindow();
    ASSERT_TRUE(OrderFileRead(home.file(Kitchen)));
    const QByteArray read = home.readFile(Kitchen);
    typeRow(QStringLiteral("NEU6"));
    BatchHooks().Optimise();
    qputenv("QUORIX_KILL_AT_BOOKING_STEP", QByteArray::number(killAt));
    EXPECT_EQ(nightly(NightlyBooking), -1);
    qunsetenv("QUORIX_KILL_AT_BOOKING_STEP");
    const auto cut = stock();
    ASSERT_LT(cut.first, start.first);

    seam->clearAsked();
    EXPECT_FALSE(BookStock(false, true));
    const QString told = seam->askedTexts().join('\n');
    EXPECT_TRUE(told.contains(QStringLiteral("Der Auftrag Kueche.WOP ist laut Datenbank bereits verbucht (Buchung ")) &&
                told.contains(QStringLiteral("Der Lagerbestand wurde nicht verbucht.")))
        << told.toStdString();
    EXPECT_EQ(stock(), cut);
    EXPECT_EQ(home.readFile(Kitchen), read);
    ASSERT_TRUE(QFile::exists(home.file("Kueche (2).WOP"))) << told.toStdString();
    EXPECT_TRUE(markedBooked("Kueche (2).WOP"));
    const auto [boards, bars] = takenBy("Kueche (2).WOP");
    EXPECT_EQ(cut, std::make_pair(start.first - boards, start.second - bars));
    EXPECT_TRUE(booking::JournalPaths().isEmpty());
    EXPECT_FALSE(boxTicked());
}

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseRowTest, ::testing::Values(Backend::Sqlite), testsupport::backendName);

// The stock views of text tables show the files as they are when they are
// shown: the nightly run books while the window has read its tables; the
// stock panel of the board editor, the board editor and the remnant list
// then show what the run left - and where a table cannot be read again,
// they say that what they show may be older than the file.
class StockViewsTest : public OrderChangedOnDiskTest {};

TEST_P(StockViewsTest, StockViewsReadTheTablesAgainWhenShown)
{
    startWindow();
    SetStockPanelHost(demoWindow.get());
    const QStringList boardsRead = fileLines("Platten.DAT");
    // The stock panel is prepared on a board before the run.
    TStammdatenForm& editor = StammdatenForm();
    const QString firstBoard = boardsRead.first().section(QLatin1Char('|'), 0, 0);
    ASSERT_TRUE(editor.Prepare(Platten, 0, firstBoard));

    std::string log;
    ASSERT_EQ(nightly(NightlyBooking, &log), 0) << log;
    QString board;
    int fileStock = -1;
    for (const QString& line : fileLines("Platten.DAT"))
        for (const QString& read : boardsRead)
            if (read.section('|', 0, 0) == line.section('|', 0, 0) && read.section('|', 14, 14) != line.section('|', 14, 14) &&
                board.isEmpty()) {
                board = line.section('|', 0, 0);
                fileStock = line.section('|', 14, 14).toInt();
            }
    ASSERT_FALSE(board.isEmpty()) << "the run took no board's first size";

    // The stock panel of the board the run took.
    ASSERT_TRUE(LocateKey(board, Platten));
    auto* grid = demoWindow->findChild<TMyGrid*>(QStringLiteral("BestandGrid"));
    ASSERT_NE(grid, nullptr);
    auto* button = demoWindow->findChild<QPushButton*>(QStringLiteral("BestandButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(StockPanelVisible());
    EXPECT_EQ(grid->Model()->CellText(StockOld, 1), QString::number(fileStock))
        << seam->askedTexts().join('\n').toStdString();
    EXPECT_EQ(ParseInt(Platten->GetField(15), 0), fileStock);
    editor.CloseEditor();

    // The remnant list shows the remnants the run booked in (origin "Kueche").
    int remnants = 0;
    for (const QString& line : fileLines("Rest.DAT"))
        remnants += line.section('|', 5, 5) == QLatin1String("Kueche") ? 1 : 0;
    ASSERT_GT(remnants, 0);
    int shown = -1;
    SetToolDialogRunner([&](QDialog&) {
        shown = 0;
        GridModel* m = StammdatenForm().OldModel;
        for (int r = 1; r <= m->Rows(); ++r)
            for (int c = 1; c <= m->Cols(); ++c)
                if (m->CellText(c, r) == QLatin1String("Kueche")) {
                    ++shown;
                    break;
                }
        return int(QDialog::Rejected);
    });
    ShowStammdaten(Rest, 0, QString());
    EXPECT_EQ(shown, remnants);

    // A table whose file is gone: the editor says what it shows is older.
    ASSERT_TRUE(QFile::rename(home.file("Stangen.DAT"), home.file("Stangen.weg")));
    seam->clearAsked();
    SetToolDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    ShowStammdaten(Stangen, 0, QString());
    const QString told = seam->askedTexts().join('\n');
    EXPECT_TRUE(told.contains(QStringLiteral("Die Tabelle Stangen.DAT kann nicht neu gelesen werden")) &&
                told.contains(QStringLiteral("die Datei kann neuer sein")))
        << told.toStdString();
    ASSERT_TRUE(QFile::rename(home.file("Stangen.weg"), home.file("Stangen.DAT")));
}

INSTANTIATE_TEST_SUITE_P(TextTables, StockViewsTest, ::testing::Values(Backend::Text), testsupport::backendName);

} // namespace
