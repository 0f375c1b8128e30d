// A workshop's group folder (setgid 2775, of a group whose only worker here
// is the other user) with its master data in text tables, an SQLite
// database or on a PostgreSQL server: the window books while the other
// user's batch runs beside it. A booking never waits for a worker: it tells
// nothing while it holds its transaction or its tables, and the workshop's
// other bookings go on meanwhile; a lost connection is opened again; a
// session the network cut off ends on the server, and the wait for it names
// the worker who held it.
#include "app/StockBooking.h"
#include "foundation/BookingJournal.h"
#include "foundation/DataModule.h"
#include "foundation/MasterTable.h"
#include "foundation/SharedDatabase.h"
#include "foundation/SharedFile.h"
#include "platform/Codepage.h"
#include "platform/QtDialogs.h"
#include "workspace/Booking.h"
#include "workspace/OrderErrors.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/foundation/CommitProxy.h"
#include "tests/support/foundation/MasterBackend.h"
#include "tests/support/workspace/PlanStock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::Backend;

namespace {

// A connection of the test's own to the folder's database, beside the
// program's (as another client would have).
class Client {
public:
    explicit Client(const QString& connection) { connected_ = module_.Connect(connection, &error_); }
    bool connected() const { return connected_; }
    std::string error() const { return error_.toStdString(); }
    QSqlDatabase db() const { return QSqlDatabase::database(module_.ConnectionName()); }
    QVariant value(const QString& sql)
    {
        QSqlQuery q(db());
        if (!q.exec(sql) || !q.next()) {
            error_ = q.lastError().text();
            return {};
        }
        return q.value(0);
    }
    bool exec(const QString& sql)
    {
        QSqlQuery q(db());
        if (q.exec(sql))
            return true;
        error_ = q.lastError().text();
        return false;
    }

private:
    TQuorixDataModule module_;
    bool connected_ = false;
    QString error_;
};

class WorkshopBookingTest : public DemoWorkspaceTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override
    {
        DemoWorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        const testsupport::OtherUser someone;
        if (!someone.available())
            GTEST_SKIP() << someone.skipReason().toStdString();
        worker = someone.inPrivateGroup();
        if (!worker.available())
            GTEST_SKIP() << worker.skipReason().toStdString();
        if (GetParam() != Backend::Text) {
            QUORIX_SELECT_BACKEND(GetParam(), pgDatabase);
            Program().HomeDirectory = home.path();
            QDir::setCurrent(home.path());
            CreateTables();
            for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest})
                t->ImportDat();
            FreeTables();
            QuorixDataModule().Disconnect();
            connection = Program().DatabaseString;
            ASSERT_NO_FATAL_FAILURE(nameDatabase(connection));
        }
        ASSERT_TRUE(QFile::copy(home.file("Kueche.WOP"), home.file("Zweiter.WOP")));
        ASSERT_TRUE(home.writeFile("b.bat", codepage::toAnsi(QStringLiteral(
                                                "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Zweiter.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\n"))));
        // The group's folder: every file the group's to write.
        const QByteArray top = QFile::encodeName(home.path());
        ASSERT_EQ(::chown(top.constData(), 0, worker.gid()), 0);
        ASSERT_EQ(::chmod(top.constData(), 02775), 0);
        QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QByteArray path = QFile::encodeName(it.next());
            ASSERT_EQ(::chown(path.constData(), 0, worker.gid()), 0);
            ASSERT_EQ(::chmod(path.constData(), it.fileInfo().isDir() ? 02775 : 0664), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(users.path()).constData(), 0755), 0);
        previousHandler = SetBookStockHandler(RunStockBooking);
    }
    void TearDown() override
    {
        SetBookStockHandler(previousHandler);
        TableLockWait() = lockWaitBefore;
        DemoWorkspaceTest::TearDown();
        testsupport::FreeBackendTables(pgDatabase);
    }
    // QUORIX.INI names the database `text`.
    void nameDatabase(const QString& text)
    {
        QByteArray ini = home.readFile("QUORIX.INI");
        const qsizetype at = ini.indexOf("\r\nDatenbank=");
        ASSERT_GE(at, 0);
        const qsizetype end = ini.indexOf("\r\n", at + 2);
        ini.replace(at, end - at, "\r\nDatenbank=" + codepage::toAnsi(text));
        ASSERT_TRUE(home.writeFile("QUORIX.INI", ini));
    }
    // The window on the folder, the kitchen order optimised; its booking is
    // started from the check box as the worker starts it.
    void startWindowWithKitchen()
    {
        startDemoWindow();
        InstallStockBooking(demoWindow.get());
        OrderFileRead(home.file("Kueche.WOP"));
        BatchHooks().Optimise();
        ASSERT_FALSE(Order().OptimisationResult.isEmpty());
    }
    // The other user's batch books the second order; its exit code (-1: it
    // did not end within two minutes).
    int runWorkersBatch(qint64* took = nullptr)
    {
        QProcess p;
        QElapsedTimer clock;
        clock.start();
        worker.startBatchProgram(p, home.path(), QStringLiteral("b.bat"), users.path(), 002);
        const bool ended = p.waitForFinished(120000);
        if (took)
            *took = clock.elapsed();
        if (!ended) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
    QString log() const { return codepage::fromAnsi(home.readFile("QUORIX.LOG")); }
    // The stock of boards the database or the board table holds now.
    int boardsInStock()
    {
        if (GetParam() == Backend::Text) {
            int sum = 0;
            for (const QString& line : codepage::fromAnsi(home.readFile("Platten.DAT")).split(QStringLiteral("\r\n")))
                for (const StockSlot& slot : BoardSlots())
                    sum += line.section(QLatin1Char('|'), slot.stockCol - 1, slot.stockCol - 1).toInt();
            return sum;
        }
        Client c(connection);
        QStringList terms;
        for (int i = 1; i <= 10; ++i)
            terms << QStringLiteral("COALESCE(\"Bestand%1\", 0)").arg(i);
        return c.value(QStringLiteral("SELECT SUM(%1) FROM \"Platten\"").arg(terms.join(QLatin1Char('+')))).toInt();
    }
    // What holds the workshop's bookings up now: a session of the server in
    // an open transaction, the SQLite database's write lock, a table's lock;
    // empty when nothing does.
    QString heldUp()
    {
        switch (GetParam()) {
        case Backend::Postgres: {
            Client c(connection);
            const int idle = c.value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                                    "current_database() AND state LIKE 'idle in transaction%'"))
                                 .toInt();
            return idle == 0 ? QString() : QStringLiteral("%1 Sitzung(en) idle in transaction").arg(idle);
        }
        case Backend::Sqlite: {
            Client c(connection);
            c.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
            if (!c.exec(QStringLiteral("BEGIN IMMEDIATE")))
                return QStringLiteral("Schreibsperre der Datenbank: ") + QString::fromStdString(c.error());
            c.exec(QStringLiteral("ROLLBACK"));
            return {};
        }
        case Backend::Text:
            for (const char* table : {"Artikel", "Platten", "Rest", "Stangen"}) {
                SharedFileHandle lock;
                QString reason;
                if (TakeLockFile(home.file(QString::fromLatin1(table) + QStringLiteral(".LOCK")), lock, 0, &reason) != 0)
                    return QString::fromLatin1(table) + QStringLiteral(".LOCK: ") + reason;
            }
            return {};
        }
        return {};
    }

    testsupport::OtherUser worker;
    testsupport::TempHome users;
    QString pgDatabase;
    QString connection;
    BookStockHandler previousHandler;
    TableLockWaitSeam lockWaitBefore = TableLockWait();
};

// The kitchen's plans count on remnants the stock no longer bears (twenty
// lines on remnant 0001, of which one board is left, five on 0007, of which
// three are; both of one material). The worker books in the window with a
// key on "Verbucht": he is asked first, and afterwards told once - a single
// message that names the material once - and only once the booking has
// given its transaction and its tables back: while the message stands, no
// session of the server is idle in a transaction, SQLite's write lock and
// the tables' locks are free, and the other user's batch books its own
// order without waiting. Both bookings stand.
TEST_P(WorkshopBookingTest, AWindowsBookingTellsOnceAfterItGaveItsTablesBackAndTheWorkshopBooksMeanwhile)
{
    ASSERT_NO_FATAL_FAILURE(startWindowWithKitchen());
    QStringList& result = Order().OptimisationResult;
    const qsizetype closing = result.size() - 1;
    ASSERT_TRUE(result.at(closing).startsWith(QLatin1String("Z|")));
    for (int i = 0; i < 20; ++i)
        result.insert(closing, QStringLiteral("P|SPANPLATTE 19 WEISS|19|1250|830|4|0;0;0;0;|T|1|T|0001|5S"));
    for (int i = 0; i < 5; ++i)
        result.insert(closing, QStringLiteral("P|SPANPLATTE 19 WEISS|19|2070|415,5|4|0;0;0;0;|T|1|T|0007|5S"));
    const int boardsBefore = boardsInStock();
    const int notAskedBefore = platform::HoldingOthers::questionsNotAsked();

    auto scriptedSeam = platform::setDialogs(std::make_unique<platform::QtDialogs>());
    struct Seen {
        QStringList questions;
        QStringList messages;
        QString heldUp;
        int batchExit = -3;
        qint64 batchTook = 0;
    } seen;
    bool busy = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || busy)
            return;
        busy = true;
        if (box->text() == QStringLiteral("Soll der Lagerbestand aktualisiert werden?")) {
            seen.questions << box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove(QLatin1Char('&')) == QStringLiteral("Ja"))
                    QTest::keyClick(b, Qt::Key_Space);
        } else {
            seen.messages << box->text();
            if (seen.messages.size() == 1) {
                seen.heldUp = heldUp();
                seen.batchExit = runWorkersBatch(&seen.batchTook);
            }
            QTest::keyClick(box, Qt::Key_Return);
        }
        busy = false;
    });
    watch.start();
    auto* verbucht = demoWindow->findChild<QCheckBox*>(QStringLiteral("Verbucht"));
    ASSERT_NE(verbucht, nullptr);
    QTest::keyClick(verbucht, Qt::Key_Space);
    watch.stop();
    platform::setDialogs(std::move(scriptedSeam));

    EXPECT_EQ(seen.questions, QStringList{QStringLiteral("Soll der Lagerbestand aktualisiert werden?")});
    ASSERT_EQ(seen.messages.size(), 1) << seen.messages.join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_EQ(seen.messages[0].count(QStringLiteral(
                  "Achtung! Von der Restplatte SPANPLATTE 19 WEISS sind nicht genügend Platten auf Lager.")),
              1)
        << seen.messages[0].toStdString();
    EXPECT_EQ(seen.heldUp.toStdString(), "");
    EXPECT_EQ(seen.batchExit, 0) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("Warten auf"))) << log().toStdString();
    EXPECT_LT(seen.batchTook, 100000);
    EXPECT_TRUE(Order().Header.checked(QStringLiteral("Verbucht")));
    EXPECT_TRUE(verbucht->isChecked());
    EXPECT_TRUE(booking::OrderFileMarkedBooked(home.file("Kueche.WOP")));
    EXPECT_TRUE(booking::OrderFileMarkedBooked(home.file("Zweiter.WOP"))) << log().toStdString();
    EXPECT_EQ(platform::HoldingOthers::questionsNotAsked(), notAskedBefore);
    // Both bookings took their boards.
    const QStringList kitchen = Order().OptimisationResult;
    for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest})
        ASSERT_TRUE(t->Close()) << t->LastSaveError().toStdString();
    OrderFileRead(home.file("Zweiter.WOP"));
    const int kitchenBoards = testsupport::StockTakenByPlans(kitchen).first;
    const int secondBoards = testsupport::StockTakenByPlans(Order().OptimisationResult).first;
    ASSERT_GT(kitchenBoards, 0);
    ASSERT_GT(secondBoards, 0);
    EXPECT_EQ(boardsInStock(), boardsBefore - kitchenBoards - secondBoards);
}

// The same on a database server: what happens to its sessions.
class WorkshopServerTest : public WorkshopBookingTest {};

// The server ends the window's session (as a restart of the server does,
// here while the window stands idle, then while it books). The window is
// never left without its database: the next booking opens the connection
// again and the worker is told so once; where the server cannot be reached,
// the booking is refused saying so, and the booking after it, the server
// back, books. A booking whose session ended before its COMMIT books
// nothing, and the next books the order once.
TEST_P(WorkshopServerTest, AWindowWhoseSessionEndedConnectsAgainAndSaysSoOnce)
{
    ASSERT_NO_FATAL_FAILURE(startWindowWithKitchen());
    const int boardsBefore = boardsInStock();
    const int kitchenBoards = testsupport::StockTakenByPlans(Order().OptimisationResult).first;
    ASSERT_GT(kitchenBoards, 0);
    const QString reopened = QStringLiteral("Die Verbindung zur Datenbank war unterbrochen und wurde neu geöffnet.");
    const auto endSessions = [&] {
        ASSERT_TRUE(testsupport::adminExec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                          "WHERE datname = '%1' AND pid <> pg_backend_pid()")
                                               .arg(pgDatabase)));
        QElapsedTimer clock;
        clock.start();
        while (!testsupport::adminExec(QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_stat_activity WHERE "
                                                      "datname = '%1') THEN RAISE EXCEPTION 'noch da'; END IF; END $$")
                                           .arg(pgDatabase)) &&
               clock.elapsed() < 10000)
            QThread::msleep(20);
    };
    const auto told = [&] { return seam->askedTexts().join(QStringLiteral("\n")); };

    // The server refuses every new session of the database.
    ASSERT_TRUE(testsupport::adminExec(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(pgDatabase)));
    ASSERT_NO_FATAL_FAILURE(endSessions());
    seam->clearAsked();
    EXPECT_FALSE(BookStock(false, true));
    EXPECT_TRUE(told().contains(QStringLiteral("Der Lagerbestand wurde nicht verbucht.")) &&
                told().contains(QStringLiteral("Der Datenbankserver %1:%2 ist nicht zu erreichen")
                                    .arg(qEnvironmentVariable("QUORIX_PG_HOST"), qEnvironmentVariable("QUORIX_PG_PORT"))) &&
                told().contains(QStringLiteral("muss dafür nicht neu gestartet werden")))
        << told().toStdString();
    EXPECT_FALSE(told().contains(QStringLiteral("Keine Verbindung"))) << told().toStdString();
    EXPECT_FALSE(Order().Header.checked(QStringLiteral("Verbucht")));

    // Back: the next booking connects again, says so once, and books.
    ASSERT_TRUE(testsupport::adminExec(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(pgDatabase)));
    seam->clearAsked();
    EXPECT_TRUE(BookStock(false, true)) << told().toStdString();
    EXPECT_EQ(told().count(reopened), 1) << told().toStdString();
    EXPECT_EQ(boardsInStock(), boardsBefore - kitchenBoards);

    // Ended while the window stood idle: the return connects again.
    ASSERT_NO_FATAL_FAILURE(endSessions());
    seam->clearAsked();
    EXPECT_TRUE(BookStock(true, true)) << told().toStdString();
    EXPECT_EQ(told().count(reopened), 1) << told().toStdString();
    EXPECT_EQ(boardsInStock(), boardsBefore);

    // Ended in the middle of a booking, its record written, its COMMIT to
    // come: nothing is booked; the next booking books once, unasked of any
    // second connection.
    bool ended = false;
    booking::SetDurableStepHook([&](int) {
        if (!std::exchange(ended, true))
            endSessions();
    });
    seam->clearAsked();
    EXPECT_FALSE(BookStock(false, true));
    booking::SetDurableStepHook({});
    EXPECT_TRUE(ended);
    EXPECT_TRUE(told().contains(QStringLiteral("Der Lagerbestand wurde nicht verbucht."))) << told().toStdString();
    EXPECT_EQ(boardsInStock(), boardsBefore);
    EXPECT_TRUE(booking::JournalPaths().isEmpty());
    seam->clearAsked();
    EXPECT_TRUE(BookStock(false, true)) << told().toStdString();
    EXPECT_EQ(boardsInStock(), boardsBefore - kitchenBoards);
    EXPECT_EQ(told().count(QStringLiteral("Verbindung zur Datenbank")), 0) << told().toStdString();
}

// The other user's batch books through a network that stops carrying its
// COMMIT: its session stays on the server in an open transaction, with the
// remnant table locked, and nothing will ever come from it again. The
// server ends it after the program's limit for an idle transaction (3
// seconds here): the window's booking, started meanwhile, waits for it - the
// wait names the worker and his computer - and books well within its wait.
// The batch's booking is not booked, and its next run books it once. The
// program's own session carries its name and the limits.
TEST_P(WorkshopServerTest, ASessionTheNetworkCutOffEndsOnTheServerAndTheWaitNamesItsWorker)
{
    ASSERT_NO_FATAL_FAILURE(startWindowWithKitchen());
    {
        QSqlQuery q(QSqlDatabase::database(QuorixDataModule().ConnectionName()));
        const auto show = [&](const char* sql) { return q.exec(QLatin1String(sql)) && q.next() ? q.value(0).toString() : QString(); };
        EXPECT_EQ(show("SHOW idle_in_transaction_session_timeout"), QStringLiteral("40s"));
        EXPECT_EQ(show("SHOW tcp_keepalives_idle"), QStringLiteral("10"));
        EXPECT_EQ(show("SHOW tcp_keepalives_count"), QStringLiteral("3"));
        EXPECT_EQ(show("SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid()"),
                  QStringLiteral("QUORIX %1@%2")
                      .arg(QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name), QSysInfo::machineHostName()));
    }
    const int boardsBefore = boardsInStock();
    const int kitchenBoards = testsupport::StockTakenByPlans(Order().OptimisationResult).first;

    testsupport::CommitProxy proxy(qEnvironmentVariable("QUORIX_PG_HOST"), qEnvironmentVariableIntValue("QUORIX_PG_PORT"),
                                   testsupport::CommitProxy::Mode::HoldCommit);
    ASSERT_NO_FATAL_FAILURE(nameDatabase(proxy.connection(pgDatabase, qEnvironmentVariable("QUORIX_PG_USER"))));
    QProcess batch;
    qputenv("QUORIX_DB_IDLE_TRANSACTION_MS", "3000");
    worker.startBatchProgram(batch, home.path(), QStringLiteral("b.bat"), users.path(), 002);
    qunsetenv("QUORIX_DB_IDLE_TRANSACTION_MS");
    ASSERT_TRUE(proxy.waitForCommit(120000)) << log().toStdString();

    QStringList holders;
    TableLockWait().waiting = [&](const QString&, const QString& holder) {
        holders << holder;
        return true;
    };
    TableLockWait().over = [] {};
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(BookStock(false, true)) << seam->askedTexts().join('\n').toStdString();
    EXPECT_LT(clock.elapsed(), 25000);
    ASSERT_FALSE(holders.isEmpty());
    EXPECT_TRUE(holders[0].startsWith(QStringLiteral("Benutzer %1 an %2 als Datenbankbenutzer %3 an ")
                                          .arg(worker.name(), QSysInfo::machineHostName(),
                                               qEnvironmentVariable("QUORIX_PG_USER"))))
        << holders[0].toStdString();

    ASSERT_TRUE(batch.waitForFinished(120000));
    EXPECT_EQ(batch.exitCode(), 1) << log().toStdString();
    EXPECT_FALSE(booking::OrderFileMarkedBooked(home.file("Zweiter.WOP")));
    EXPECT_EQ(boardsInStock(), boardsBefore - kitchenBoards) << log().toStdString();

    ASSERT_NO_FATAL_FAILURE(nameDatabase(connection));
    EXPECT_EQ(runWorkersBatch(), 0) << log().toStdString();
    OrderFileRead(home.file("Zweiter.WOP"));
    EXPECT_TRUE(Order().Header.checked(QStringLiteral("Verbucht")));
    EXPECT_EQ(boardsInStock(), boardsBefore - kitchenBoards - testsupport::StockTakenByPlans(Order().OptimisationResult).first);
}

INSTANTIATE_TEST_SUITE_P(Backends, WorkshopBookingTest,
                         ::testing::Values(Backend::Text, Backend::Sqlite, Backend::Postgres),
                         testsupport::backendName);
INSTANTIATE_TEST_SUITE_P(Server, WorkshopServerTest, ::testing::Values(Backend::Postgres), testsupport::backendName);

} // namespace
