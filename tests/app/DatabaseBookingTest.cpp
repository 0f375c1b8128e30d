// Stock booking on a database that another program books on at the same
// time: counts change by differences, remnant IDs come from the database, a
// refused write fails the whole booking.
#include "workspace/Booking.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "app/ServicePackage.h"
#include "app/StockBooking.h"
#include "foundation/BookingJournal.h"
#include "platform/AtomicFile.h"
#include "platform/FileHandle.h"
#include "platform/QtDialogs.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "foundation/SharedDatabase.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "workspace/ResultLine.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/workspace/PlanStock.h"
#include "tests/support/foundation/MasterBackend.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <QTreeView>
#include <QFile>
#include <QThread>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <condition_variable>
#include <pwd.h>
#include <unistd.h>
#include <map>
#include <mutex>

using testsupport::Backend;

namespace {

QByteArray tableLine(const std::map<int, QString>& cells, int columns)
{
    QString line;
    for (int c = 1; c <= columns; ++c) {
        const auto it = cells.find(c);
        line += (it != cells.end() ? it->second : QString()) + QLatin1Char('|');
    }
    return codepage::toAnsi(line + QStringLiteral("\r\n"));
}

// A second program on the same database: a connection of its own that
// changes the tables with plain SQL.
class OtherProgram {
public:
    OtherProgram() { connected_ = module_.Connect(Program().DatabaseString, &error_); }
    bool connected() const { return connected_; }
    std::string error() const { return error_.toStdString(); }
    bool exec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(module_.ConnectionName()));
        if (q.exec(sql))
            return true;
        error_ = q.lastError().text();
        return false;
    }
    QVariant value(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(module_.ConnectionName()));
        if (!q.exec(sql) || !q.next()) {
            error_ = q.lastError().text();
            return {};
        }
        return q.value(0);
    }
private:
    TQuorixDataModule module_;
    bool connected_ = false;
    QString error_;
};

const QString Closing = QStringLiteral("Z|0,001|N|N");

class DatabaseBookingTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        QDir::setCurrent(home.path());
        for (const char* name : {"Plattenbestand", "Restbestand"})
            settings::set(QString::fromLatin1(name), true);
        for (const char* name : {"LagerortAbfrage", "EigeneResteID", "NeueResteSperren", "NeueResteManuellErfassen"})
            settings::set(QString::fromLatin1(name), false);
        // SPAN19: 4100 x 2070 (10), 2800 x 2070 (7). LEISTE: 2500 (20), 3000 (5).
        home.writeFile("Platten.DAT", tableLine({{1, "SPAN19"}, {2, "4100"}, {3, "2070"}, {15, "10"}, {8, "2800"},
                                                 {9, "2070"}, {16, "7"}}, 60));
        home.writeFile("Stangen.DAT", tableLine({{1, "LEISTE"}, {2, "2500"}, {10, "20"}, {5, "3000"}, {11, "5"}}, 50));
        home.writeFile("Rest.DAT", "0001|SPAN19|1250|830|2|Alt|Lager 1|\r\n0002|SPAN19|600|400|5|Alt|Lager 1|\r\n"
                                   "0003|SPAN19|300|300|4|Auftrag1|Lager 2|\r\n");
        home.writeFile("Artikel.DAT", "GRIFF|Griff|4,20|80|\r\n");
        QUORIX_SELECT_BACKEND(GetParam(), pgDatabase);
        testsupport::CreateBackendTables(GetParam());
        Order().Reset();
        Order().CurrentOrderFile = home.file("Auftrag1.WOP");
        OrderGrid& z = Order().SG_Zusatz;
        z.SetRowCount(2);
        z.SetCell(1, 1, QStringLiteral("GRIFF"));
        z.SetCell(2, 1, QStringLiteral("10"));
        previousHandler = SetBookStockHandler(RunStockBooking);
        SetBatchLogWriter([this](const QString& line) { batchLog << line; });
        BatchErrors.clear();
    }
    void TearDown() override
    {
        Program().BatchRunning = false;
        SetBatchLogWriter({});
        SetBookStockHandler(previousHandler);
        CloseOrderFile();
        Order().Reset();
        testsupport::FreeBackendTables(pgDatabase);
    }
    static QString cell(TDatenBank* table, const QString& key, int column)
    {
        return LocateKey(key, table) ? table->GetField(column) : QStringLiteral("<fehlt>");
    }
    bool book(const QStringList& result)
    {
        Order().OptimisationResult = result;
        return BookStock(false, true);
    }
    // Another client takes the boards' rows (PostgreSQL) or the database's
    // write lock (SQLite) and keeps them until its ROLLBACK; its server
    // process (0 on SQLite).
    int holdBoards(OtherProgram& other)
    {
        const bool server = GetParam() == Backend::Postgres;
        EXPECT_TRUE(other.exec(server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) << other.error();
        if (!server)
            return 0;
        EXPECT_TRUE(other.exec(R"(SELECT * FROM "Platten" FOR UPDATE)")) << other.error();
        return other.value(QStringLiteral("SELECT pg_backend_pid()")).toInt();
    }
    // Nothing of the kitchen booking is in the database, and the order is
    // not marked.
    static void expectNothingBooked(OtherProgram& other)
    {
        EXPECT_FALSE(Order().Header.checked(QStringLiteral("Verbucht")));
        EXPECT_EQ(other.value(R"(SELECT "Bestand2" FROM "Platten" WHERE "Platten" = 'SPAN19')").toInt(), 7);
        EXPECT_DOUBLE_EQ(other.value(R"(SELECT "Bestand" FROM "Artikel" WHERE "Artikel" = 'GRIFF')").toDouble(), 80);
        EXPECT_EQ(other.value(R"(SELECT COUNT(*) FROM "Rest")").toInt(), 3);
    }

    testsupport::ProgramHome home;
    QString pgDatabase;
    BookStockHandler previousHandler;
    QStringList batchLog;
};

// Three boards 2800 x 2070, two bars 3000, ten handles and an offcut of
// 450 x 300 on each board.
const QStringList KitchenResult{QStringLiteral("P|SPAN19|19|2800|2070|4|0;0;0;0;|T|3|F|5S"),
                                QStringLiteral("R|Rest|0||0|Rest||0|600|1|1|450|300|F|0|F|"),
                                QStringLiteral("P|LEISTE|0|3000|0|3|0;0;0;0;|F|2|F|8S"), Closing};

TEST_P(DatabaseBookingTest, WhatAnotherProgramBookedMeanwhileStaysBooked)
{
    OtherProgram other;
    ASSERT_TRUE(other.connected()) << other.error();
    // After this program read its tables, the other one books 2 boards, a
    // bar, 30 handles and a remnant of its own.
    ASSERT_TRUE(other.exec(R"(UPDATE "Platten" SET "Bestand2" = "Bestand2" - 2 WHERE "Platten" = 'SPAN19')")) << other.error();
    ASSERT_TRUE(other.exec(R"(UPDATE "Laengenwerkstoff" SET "Bestand2" = "Bestand2" - 1 WHERE "Laengenwerkstoff" = 'LEISTE')"))
        << other.error();
    ASSERT_TRUE(other.exec(R"(UPDATE "Artikel" SET "Bestand" = "Bestand" - 30 WHERE "Artikel" = 'GRIFF')")) << other.error();
    ASSERT_TRUE(other.exec(R"(INSERT INTO "Rest" ("ID", "Restmaterial", "Laenge", "Breite", "Bestand", "Ursprung") )"
                           R"(VALUES (4, 'SPAN19', 500, 300, 1, 'Andere'))")) << other.error();

    ASSERT_TRUE(book(KitchenResult));
    EXPECT_TRUE(Order().Header.checked(QStringLiteral("Verbucht")));
    // Both bookings count, in the database and in this program's copy.
    EXPECT_EQ(other.value(R"(SELECT "Bestand2" FROM "Platten" WHERE "Platten" = 'SPAN19')").toInt(), 2);
    EXPECT_EQ(other.value(R"(SELECT "Bestand2" FROM "Laengenwerkstoff" WHERE "Laengenwerkstoff" = 'LEISTE')").toInt(), 2);
    EXPECT_DOUBLE_EQ(other.value(R"(SELECT "Bestand" FROM "Artikel" WHERE "Artikel" = 'GRIFF')").toDouble(), 40);
    EXPECT_EQ(cell(Platten, "SPAN19", 16), "2");
    EXPECT_EQ(cell(Stangen, "LEISTE", 11), "2");
    // The new remnant takes the next ID of the database, not the other
    // program's 4, which keeps its record.
    const QString id = Order().OptimisationResult[1].section(QLatin1Char('|'), 2, 2);
    EXPECT_EQ(id.toInt(), 5);
    EXPECT_EQ(other.value(R"(SELECT "Bestand" FROM "Rest" WHERE "ID" = 5)").toInt(), 3);
    EXPECT_EQ(other.value(R"(SELECT "Ursprung" FROM "Rest" WHERE "ID" = 5)").toString(), "Auftrag1");
    EXPECT_EQ(other.value(R"(SELECT "Ursprung" FROM "Rest" WHERE "ID" = 4)").toString(), "Andere");
    EXPECT_EQ(other.value(R"(SELECT "Bestand" FROM "Rest" WHERE "ID" = 4)").toInt(), 1);
    EXPECT_TRUE(home.dialogs.seam->asked().isEmpty()) << home.dialogs.seam->askedTexts().join('\n').toStdString();
    EXPECT_TRUE(LastBookingSkips().isEmpty()) << LastBookingSkips().join('\n').toStdString();
}

TEST_P(DatabaseBookingTest, StockAnotherProgramTookIsToldAndNeverBookedBelowZero)
{
    OtherProgram other;
    ASSERT_TRUE(other.connected()) << other.error();
    ASSERT_TRUE(other.exec(R"(UPDATE "Platten" SET "Bestand2" = 1 WHERE "Platten" = 'SPAN19')")) << other.error();
    ASSERT_TRUE(other.exec(R"(UPDATE "Rest" SET "Bestand" = 0 WHERE "ID" = 1)")) << other.error();
    Program().BatchRunning = true;
    ASSERT_TRUE(book({QStringLiteral("P|SPAN19|19|2800|2070|4|0;0;0;0;|T|3|F|5S"),
                      QStringLiteral("P|SPAN19|19|1250|830|4|0;0;0;0;|T|1|T|0001|5S"), Closing}));
    EXPECT_EQ(other.value(R"(SELECT "Bestand2" FROM "Platten" WHERE "Platten" = 'SPAN19')").toInt(), 0);
    EXPECT_EQ(other.value(R"(SELECT "Bestand" FROM "Rest" WHERE "ID" = 1)").toInt(), 0);
    const QString log = batchLog.join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("Bestand reicht nicht: SPAN19")) && log.contains(QStringLiteral("3 gebraucht, 1 vorhanden")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Achtung! Von der Restplatte SPAN19 sind nicht genügend Platten auf Lager.")))
        << log.toStdString();
}

// Boards whose names hold letters Windows-1252 lacks: "ΠΛΑΚΑ 19" and
// "ΔΟΚΟΣ 19" would both be written "????? 19", "ŁÓDŹ 19" "LÓDZ 19". The
// order file holds its result lines so, and its save names them; opened
// again, the return gives back exactly what the booking took (the database
// keeps the booking's own lines): the boards of the records booked, the
// offcut booked in, and nothing of the other material.
TEST_P(DatabaseBookingTest, AReturnGivesBackWhatTheBookingTookWhateverLettersItsMaterialsHave)
{
    const auto u = [](const char* t) { return QString::fromUtf8(t); };
    OtherProgram other;
    ASSERT_TRUE(other.connected()) << other.error();
    // The remnant of an earlier booking of this order is not this booking's.
    ASSERT_TRUE(other.exec(R"(UPDATE "Rest" SET "Ursprung" = 'Alt' WHERE "ID" = 3)")) << other.error();
    for (const char* name : {"ΠΛΑΚΑ 19", "ΔΟΚΟΣ 19", "ŁÓDŹ 19"}) {
        Platten->Append();
        Platten->SetField(1, u(name));
        Platten->SetField(8, "2800");
        Platten->SetField(9, "2070");
        Platten->SetField(16, "7");
        Platten->TryPost();
    }
    const auto stock = [&](const char* name) {
        QSqlQuery q(QSqlDatabase::database(QuorixDataModule().ConnectionName()));
        q.prepare(R"(SELECT "Bestand2" FROM "Platten" WHERE "Platten" = ?)");
        q.addBindValue(u(name));
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    };
    const QStringList booked{u("P|ΠΛΑΚΑ 19|19|2800|2070|4|0;0;0;0;|T|3|F|5S"),
                             QStringLiteral("R|Rest|0||0|Rest||0|600|1|1|450|300|F|0|F|"),
                             u("P|ŁÓDŹ 19|19|2800|2070|4|0;0;0;0;|T|2|F|5S"), Closing};
    ASSERT_TRUE(book(booked)) << home.dialogs.seam->askedTexts().join('\n').toStdString();
    EXPECT_EQ(stock("ΠΛΑΚΑ 19"), 4);
    EXPECT_EQ(stock("ŁÓDŹ 19"), 5);
    EXPECT_EQ(stock("ΔΟΚΟΣ 19"), 7);
    const int offcut = Order().OptimisationResult.value(1).section(QLatin1Char('|'), 2, 2).toInt();
    ASSERT_GT(offcut, 3);
    EXPECT_EQ(other.value(QStringLiteral(R"(SELECT "Bestand" FROM "Rest" WHERE "ID" = %1)").arg(offcut)).toInt(), 3);
    // The save named what the file cannot hold.
    const QString told = home.dialogs.seam->askedTexts().join('\n');
    EXPECT_TRUE(told.contains(u("Optimierungsergebnis, Material: \"ΠΛΑΚΑ 19\" wird als \"????? 19\" gespeichert")) &&
                told.contains(u("Optimierungsergebnis, Material: \"ŁÓDŹ 19\" wird als \"LÓDZ 19\" gespeichert")))
        << told.toStdString();

    // Opened again, the order's lines hold what the file holds.
    Order().Reset();
    OrderFileRead(home.file("Auftrag1.WOP"));
    ASSERT_TRUE(Order().Header.checked(QStringLiteral("Verbucht")));
    ASSERT_TRUE(Order().OptimisationResult.value(0).startsWith(QStringLiteral("P|????? 19|")))
        << Order().OptimisationResult.join('\n').toStdString();
    home.dialogs.seam->clearAsked();
    ASSERT_TRUE(BookStock(true, true)) << home.dialogs.seam->askedTexts().join('\n').toStdString();
    EXPECT_FALSE(Order().Header.checked(QStringLiteral("Verbucht")));
    EXPECT_TRUE(LastBookingSkips().isEmpty()) << LastBookingSkips().join('\n').toStdString();
    EXPECT_EQ(stock("ΠΛΑΚΑ 19"), 7);
    EXPECT_EQ(stock("ŁÓDŹ 19"), 7);
    EXPECT_EQ(stock("ΔΟΚΟΣ 19"), 7);
    EXPECT_EQ(other.value(QStringLiteral(R"(SELECT "Bestand" FROM "Rest" WHERE "ID" = %1)").arg(offcut)).toInt(), 0);
    for (int id : {1, 2, 3})
        EXPECT_EQ(other.value(QStringLiteral(R"(SELECT "Bestand" FROM "Rest" WHERE "ID" = %1)").arg(id)).toInt(),
                  id == 1 ? 2 : id == 2 ? 5 : 4) << id;
}

// The lines a booking recorded stand for the order's lines only where those
// are the recorded ones as a Windows-1252 order file holds them.
TEST(BookedResult, IsTakenOnlyForTheLinesTheFileMadeOfIt)
{
    const auto u = [](const char* t) { return QString::fromUtf8(t); };
    const QStringList booked{u("P|ΠΛΑΚΑ 19|19|2800|2070|4|0;0;0;0;|T|3|F|5S"), u("P|Dąb 19|19|2800|2070|4||T|1|F|5S")};
    const QStringList asFile{u("P|????? 19|19|2800|2070|4|0;0;0;0;|T|3|F|5S"), u("P|Dab 19|19|2800|2070|4||T|1|F|5S")};
    struct Case {
        const char* what;
        QStringList result;
        QStringList taken;
    };
    const Case cases[] = {
        {"the file's form of the booked lines", asFile, booked},
        {"the booked lines themselves", booked, {}},
        {"one line more", asFile + QStringList{QStringLiteral("Z|0,001|N|N")}, {}},
        {"another count", {asFile.at(0), u("P|Dab 19|19|2800|2070|4||T|2|F|5S")}, {}},
        {"another order of lines", {asFile.at(1), asFile.at(0)}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BookedResultAsFileHoldsIt(booked, c.result), c.taken) << c.what;
}

// The database refuses new remnants: nothing of the booking stays, the
// order is not booked, its offcut names no remnant, and the user learns
// which table and why (in a batch through the log and the error lines).
TEST_P(DatabaseBookingTest, ARefusedWriteFailsTheWholeBooking)
{
    OtherProgram other;
    ASSERT_TRUE(other.connected()) << other.error();
    if (GetParam() == Backend::Postgres) {
        ASSERT_TRUE(other.exec("CREATE FUNCTION keine_reste() RETURNS trigger AS $$ BEGIN "
                               "RAISE EXCEPTION 'Reste gesperrt'; END $$ LANGUAGE plpgsql")) << other.error();
        ASSERT_TRUE(other.exec(R"(CREATE TRIGGER keine_reste BEFORE INSERT ON "Rest" FOR EACH ROW EXECUTE FUNCTION keine_reste())"))
            << other.error();
    } else {
        ASSERT_TRUE(other.exec(R"(CREATE TRIGGER keine_reste BEFORE INSERT ON "Rest" BEGIN SELECT RAISE(ABORT, 'Reste gesperrt'); END)"))
            << other.error();
    }
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "window");
        Program().BatchRunning = batch;
        home.dialogs.seam->clearAsked();
        EXPECT_FALSE(book(KitchenResult));
        EXPECT_FALSE(Order().Header.checked(QStringLiteral("Verbucht")));
        EXPECT_EQ(Order().OptimisationResult, KitchenResult);
        EXPECT_FALSE(QFileInfo::exists(home.file("Auftrag1.WOP")));
        EXPECT_EQ(other.value(R"(SELECT "Bestand2" FROM "Platten" WHERE "Platten" = 'SPAN19')").toInt(), 7);
        EXPECT_DOUBLE_EQ(other.value(R"(SELECT "Bestand" FROM "Artikel" WHERE "Artikel" = 'GRIFF')").toDouble(), 80);
        EXPECT_EQ(cell(Platten, "SPAN19", 16), "7");
        EXPECT_EQ(other.value(R"(SELECT COUNT(*) FROM "Rest")").toInt(), 3);
        const QString told = batch ? BatchErrors : home.dialogs.seam->askedTexts().join('\n');
        EXPECT_TRUE(told.contains(QStringLiteral("Der Lagerbestand wurde nicht verbucht.")) &&
                    told.contains(QStringLiteral("Tabelle Rest")) && told.contains(QStringLiteral("Reste gesperrt")))
            << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("Datenbank-Fehler")));
    }
}

// Another client holds rows of the board table locked (PostgreSQL) or the
// database's write lock (SQLite) while a batch books: the wait goes into the
// batch's log with the holder (where the database names it) and how long it
// lasted, it ends as a table lock's wait does, and then the booking is
// refused and nothing of it is booked. Once the other lets go, it books.
TEST_P(DatabaseBookingTest, AWaitForAnotherClientsLockIsLoggedBoundedAndBooksNothing)
{
    OtherProgram other;
    ASSERT_TRUE(other.connected()) << other.error();
    const bool server = GetParam() == Backend::Postgres;
    const int pid = holdBoards(other);
    ASSERT_FALSE(HasFailure());
    Program().BatchRunning = true;
    const int waitBefore = MasterTableLockWait();
    MasterTableLockWait() = 1500;
    TableLockWaitLog() = [this](const QString& line) { batchLog << line; };
    const bool booked = book(KitchenResult);
    const QString log = batchLog.join('\n');
    if (server) {
        // The run waits for that holder once: its next booking is refused
        // at once, saying so.
        QElapsedTimer again;
        again.start();
        EXPECT_FALSE(book(KitchenResult));
        EXPECT_LT(again.elapsed(), 1000);
        EXPECT_TRUE(BatchErrors.contains(QStringLiteral("es wird nicht noch einmal gewartet"))) << BatchErrors.toStdString();
    }
    ASSERT_TRUE(other.exec(server ? QStringLiteral("ROLLBACK") : QStringLiteral("ROLLBACK"))) << other.error();
    EXPECT_FALSE(booked);
    const QString waited = server ? QStringLiteral("Warten auf die Datenbanktabelle Platten: gesperrt von Benutzer ")
                                  : QStringLiteral("Warten auf die Datenbank: von einem anderen Programm gesperrt");
    const qsizetype at = log.indexOf(waited);
    ASSERT_GE(at, 0) << log.toStdString();
    if (server) {
        EXPECT_TRUE(log.mid(at, log.indexOf(QLatin1Char('\n'), at) - at).contains(QStringLiteral("(Prozess %1,").arg(pid)))
            << log.toStdString();
    }
    EXPECT_TRUE(log.contains(QRegularExpression(
        QStringLiteral("Warten auf die Datenbank(tabelle Platten)? nach \\d+,\\d Sekunden beendet, nicht frei"))))
        << log.toStdString();
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Der Lagerbestand wurde nicht verbucht.")) &&
                BatchErrors.contains(QStringLiteral("nicht frei")))
        << BatchErrors.toStdString();
    expectNothingBooked(other);
    // The other has let go: the same booking is booked.
    batchLog.clear();
    BatchErrors.clear();
    EXPECT_TRUE(book(KitchenResult)) << BatchErrors.toStdString();
    EXPECT_EQ(other.value(R"(SELECT "Bestand2" FROM "Platten" WHERE "Platten" = 'SPAN19')").toInt(), 4);
    TableLockWaitLog() = {};
    MasterTableLockWait() = waitBefore;
}

// The same wait with a person at the window: it is shown with the holder
// (where the database names one), and "Abbrechen" ends it at once; the
// booking is refused with the reason and nothing of it is booked.
TEST_P(DatabaseBookingTest, AWaitForAnotherClientsLockIsShownInTheWindowAndCanBeEnded)
{
    OtherProgram other;
    ASSERT_TRUE(other.connected()) << other.error();
    const bool server = GetParam() == Backend::Postgres;
    const int pid = holdBoards(other);
    ASSERT_FALSE(HasFailure());
    const int waitBefore = MasterTableLockWait();
    MasterTableLockWait() = 20000;
    const TableLockWaitSeam seamBefore = TableLockWait();
    QStringList shown;
    int over = 0;
    TableLockWait().waiting = [&](const QString& table, const QString& holder) {
        shown << table + QStringLiteral(": ") + holder;
        return shown.size() < 3; // "Abbrechen" on the third look
    };
    TableLockWait().over = [&] { ++over; };
    QElapsedTimer clock;
    clock.start();
    const bool booked = book(KitchenResult);
    const qint64 took = clock.elapsed();
    TableLockWait() = seamBefore;
    MasterTableLockWait() = waitBefore;
    ASSERT_TRUE(other.exec(QStringLiteral("ROLLBACK"))) << other.error();
    EXPECT_FALSE(booked);
    EXPECT_LT(took, 10000);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(over, 1);
    if (server) {
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Platten (Datenbank): Benutzer ")) &&
                    shown[0].contains(QStringLiteral("(Prozess %1,").arg(pid)))
            << shown[0].toStdString();
    }
    const QString told = home.dialogs.seam->askedTexts().join('\n');
    EXPECT_TRUE(told.contains(QStringLiteral("Der Lagerbestand wurde nicht verbucht.")) &&
                told.contains(QStringLiteral("das Warten wurde abgebrochen")))
        << told.toStdString();
    expectNothingBooked(other);
}

// Another client holds the handles' record and then waits for the boards'
// record this booking has already taken: the two would wait for each other.
// The booking sees it at once and gives way, the other client goes on, and
// the booking is tried again whole: it books once the other has finished.
// A client that meets it so at every try gets the booking refused after the
// last, the refusal naming that client and how often it was tried; nothing
// of the booking stays.
TEST_P(DatabaseBookingTest, ALockOrderDeadlockWithAnotherClientIsTriedAgainThenRefused)
{
    if (GetParam() != Backend::Postgres)
        GTEST_SKIP() << "row locks of a server";
    for (const int rounds : {4, 1}) {
        SCOPED_TRACE(rounds);
        home.dialogs.seam->clearAsked();
        std::mutex m;
        std::condition_variable cv;
        bool ready = false, go = false, done = false;
        int otherPid = 0;
        QStringList otherResults;
        const QString connectionText = Program().DatabaseString;
        // The other client, `rounds` times: the handles first, then - once
        // the booking waits for them - the boards.
        QThread* thread = QThread::create([&] {
            {
                TQuorixDataModule module;
                QString error;
                if (module.Connect(connectionText, &error)) {
                    QSqlDatabase db = QSqlDatabase::database(module.ConnectionName());
                    for (int round = 0; round < rounds; ++round) {
                        QSqlQuery q(db);
                        q.exec(QStringLiteral("BEGIN"));
                        q.exec(QStringLiteral("SELECT pg_backend_pid()"));
                        const int pid = q.next() ? q.value(0).toInt() : 0;
                        q.exec(R"(UPDATE "Artikel" SET "Bestand" = "Bestand" WHERE "Artikel" = 'GRIFF')");
                        {
                            std::unique_lock<std::mutex> lock(m);
                            otherPid = pid;
                            ready = true;
                            go = false;
                            cv.notify_all();
                            cv.wait(lock, [&] { return go; });
                            ready = false;
                        }
                        const bool updated = q.exec(R"(UPDATE "Platten" SET "Lieferant" = 'anderes Programm' WHERE "Platten" = 'SPAN19')");
                        const QString result = updated ? QStringLiteral("ok") : q.lastError().text();
                        q.exec(updated ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
                        std::lock_guard<std::mutex> lock(m);
                        otherResults << result;
                    }
                }
                module.Disconnect();
            }
            std::lock_guard<std::mutex> lock(m);
            done = true;
            cv.notify_all();
        });
        thread->start();
        {
            std::unique_lock<std::mutex> lock(m);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return ready || done; }));
            ASSERT_TRUE(ready);
        }
        const int waitBefore = MasterTableLockWait();
        MasterTableLockWait() = 20000;
        const TableLockWaitSeam seamBefore = TableLockWait();
        QStringList shown;
        TableLockWait().waiting = [&](const QString& table, const QString& holder) {
            shown << table + QStringLiteral(": ") + holder;
            // Waiting for the handles: now the other client reaches for the boards.
            std::lock_guard<std::mutex> lock(m);
            if (ready)
                go = true;
            cv.notify_all();
            return true;
        };
        TableLockWait().over = [] {};
        const bool booked = book(KitchenResult);
        TableLockWait() = seamBefore;
        MasterTableLockWait() = waitBefore;
        {
            std::unique_lock<std::mutex> lock(m);
            go = true;
            cv.notify_all();
            EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; }));
        }
        thread->wait();
        delete thread;
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Artikel (Datenbank)"))) << shown.join('\n').toStdString();
        EXPECT_EQ(otherResults, QStringList(rounds, QStringLiteral("ok"))) << "the other client goes on";
        OtherProgram after;
        ASSERT_TRUE(after.connected()) << after.error();
        EXPECT_EQ(after.value(R"(SELECT "Lieferant" FROM "Platten" WHERE "Platten" = 'SPAN19')").toString(),
                  QStringLiteral("anderes Programm"));
        const QString told = home.dialogs.seam->askedTexts().join('\n');
        if (rounds == 1) {
            EXPECT_TRUE(booked) << told.toStdString();
            EXPECT_EQ(after.value(R"(SELECT "Bestand2" FROM "Platten" WHERE "Platten" = 'SPAN19')").toInt(), 4);
            continue;
        }
        EXPECT_FALSE(booked);
        EXPECT_TRUE(told.contains(QStringLiteral("Der Lagerbestand wurde nicht verbucht.")) &&
                    told.contains(QStringLiteral("(Prozess %1").arg(otherPid)) &&
                    told.contains(QStringLiteral("Die Buchung wurde 4-mal versucht.")))
            << told.toStdString();
        expectNothingBooked(after);
    }
}

// Another program on the SQLite database, in a process of its own (the
// sqlite3 module of python3): it opens the file, runs `sql` and closes it
// again. Its output, or "<fehler> ..." when it could not.
QString sqliteClient(const QString& database, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sqlite3,sys\n"
                            "c=sqlite3.connect(sys.argv[1], timeout=0.2)\n"
                            "print('|'.join(str(r[0]) for r in c.execute(sys.argv[2])))\n"
                            "c.close()\n"),
             database, sql});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QStringLiteral("<fehler> ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Another program holding the SQLite database's write lock (BEGIN
// IMMEDIATE) in a process of its own, until it is let go.
class SqliteWriterElsewhere {
public:
    explicit SqliteWriterElsewhere(const QString& database)
    {
        p_.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-u"), QStringLiteral("-c"),
                  QStringLiteral("import sqlite3,sys\n"
                                 "c=sqlite3.connect(sys.argv[1], timeout=0.2, isolation_level=None)\n"
                                 "c.execute('BEGIN IMMEDIATE')\n"
                                 "print('held')\n"
                                 "sys.stdin.readline()\n"
                                 "c.execute('ROLLBACK')\n"
                                 "c.close()\n"),
                  database});
        while (p_.waitForReadyRead(10000))
            if (p_.readAllStandardOutput().contains("held")) {
                held_ = true;
                break;
            }
    }
    ~SqliteWriterElsewhere() { release(); }
    bool held() const { return held_; }
    qint64 pid() const { return p_.processId(); }
    void release()
    {
        if (p_.state() == QProcess::NotRunning)
            return;
        p_.write("\n");
        p_.closeWriteChannel();
        p_.waitForFinished(10000);
    }

private:
    QProcess p_;
    bool held_ = false;
};

// The files of the database this process has open that are gone from the
// folder (another program took itself for the last one on the database).
QStringList deletedDatabaseFiles()
{
    QStringList gone;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (const QString target = fd.symLinkTarget(); target.contains(QStringLiteral("Stammdaten.db3")) &&
                                                        target.endsWith(QStringLiteral(" (deleted)")))
            gone << target;
    return gone;
}

// Every way the program may come to a file of the data folder - the file
// dialog with its types and icons, the folder's listing, the service
// package, a copy, a digest, a read, a replacement - leaves the SQLite
// database to its connection: another program that opens and closes the
// database after each of them still finds the program's locks, its
// BEGIN IMMEDIATE makes the program's booking wait, and the booking lands
// in the file every other program reads.
TEST_P(DatabaseBookingTest, NoWayToTheDataFolderDropsTheDatabaseLocks)
{
    if (GetParam() != Backend::Sqlite)
        GTEST_SKIP() << "the locks of a database file";
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "python3 fehlt";
    const QString database = home.file("Stammdaten.db3");
    ASSERT_TRUE(QFileInfo::exists(database + "-wal"));
    testsupport::TempHome elsewhere;
    const auto otherClientLooks = [&](const char* road) {
        EXPECT_EQ(sqliteClient(database, QStringLiteral("SELECT \"Bestand2\" FROM \"Platten\"")), "7") << road;
        EXPECT_EQ(deletedDatabaseFiles().join(", ").toStdString(), "") << road;
    };
    otherClientLooks("start");

    // The file dialog on the data folder, until it has told the type of
    // every file there.
    {
        auto old = platform::setDialogs(std::make_unique<platform::QtDialogs>());
        QString typeOfDatabase;
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [&typeOfDatabase, timer] {
            for (QWidget* t : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QFileDialog*>(t);
                auto* view = d && d->isVisible() ? d->findChild<QTreeView*>("treeView") : nullptr;
                if (!view)
                    continue;
                QAbstractItemModel* m = view->model();
                for (int row = 0; row < m->rowCount(view->rootIndex()); ++row) {
                    const QModelIndex name = m->index(row, 0, view->rootIndex());
                    if (name.data().toString() == QLatin1String("Stammdaten.db3"))
                        typeOfDatabase = m->index(row, 2, view->rootIndex()).data().toString();
                }
                if (!typeOfDatabase.isEmpty()) {
                    timer->stop();
                    timer->deleteLater();
                    d->reject();
                }
            }
        });
        timer->start();
        platform::DialogRequest r;
        r.kind = platform::DialogRequest::Kind::OpenFile;
        r.caption = QStringLiteral("Öffnen");
        r.filter = QStringLiteral("Alle Dateien|*.*");
        r.folder = home.path();
        EXPECT_EQ(platform::dialogs().exec(r).button, platform::Button::Cancel);
        platform::setDialogs(std::move(old));
        EXPECT_FALSE(typeOfDatabase.isEmpty());
    }
    otherClientLooks("Dateiauswahl");

    EXPECT_TRUE(FolderListing(home.path()).contains(QStringLiteral("Stammdaten.db3-wal")));
    otherClientLooks("Verzeichnisliste");

    // The service package holds a copy made through the connection.
    {
        ServicePackageInput in;
        in.homeFolder = home.path();
        in.documentsFolder = elsewhere.path();
        in.date = QDate(2026, 3, 7);
        in.databaseMode = true;
        in.databaseFile = database;
        in.screenshot = false;
        const ServicePackageResult r = BuildServicePackage(in);
        EXPECT_EQ(r.error, "");
        EXPECT_TRUE(r.entries.contains(QStringLiteral("Stammdaten.db3"))) << r.entries.join(' ').toStdString();
        EXPECT_EQ(r.missing, QStringList());
    }
    otherClientLooks("Service-Paket");

    // A copy (taken along, a batch's copy command) is the database, whole.
    const atomicfile::WriteResult copied = atomicfile::copyFile(database, elsewhere.file("Kopie.db3"));
    EXPECT_TRUE(copied.ok) << copied.message.toStdString();
    EXPECT_EQ(sqliteClient(elsewhere.file("Kopie.db3"), QStringLiteral("SELECT \"Bestand2\" FROM \"Platten\"")), "7");
    // The files SQLite keeps beside it are never copied alone.
    EXPECT_FALSE(atomicfile::copyFile(database + "-wal", elsewhere.file("Kopie.db3-wal")).ok);
    otherClientLooks("Kopie");

    // Digests, reads and a replacement are refused, by name.
    booking::FileDigest(database);
    for (const char* companion : {"", "-wal", "-shm"}) {
        QByteArray bytes;
        EXPECT_EQ(filehandle::readFile(database + companion, bytes), filehandle::kConnectionFile) << companion;
    }
    EXPECT_TRUE(filehandle::openReason(filehandle::kConnectionFile, database + "-wal")
                    .contains(QStringLiteral("gehört zur Datenbank")));
    const atomicfile::WriteResult replaced = atomicfile::writeBytes(database, "[Auftrag]\r\n");
    EXPECT_FALSE(replaced.ok);
    EXPECT_TRUE(replaced.reason.contains(QStringLiteral("Datenbank der Stammdaten"))) << replaced.reason.toStdString();
    otherClientLooks("Prüfsumme, Lesen, Ersetzen");

    // Another program's BEGIN IMMEDIATE makes the booking wait ...
    {
        SqliteWriterElsewhere writer(database);
        ASSERT_TRUE(writer.held());
        Program().BatchRunning = true;
        const int waitBefore = MasterTableLockWait();
        MasterTableLockWait() = 1000;
        TableLockWaitLog() = [this](const QString& line) { batchLog << line; };
        EXPECT_FALSE(book(KitchenResult));
        TableLockWaitLog() = {};
        MasterTableLockWait() = waitBefore;
        Program().BatchRunning = false;
        // The system names the holder.
        EXPECT_TRUE(batchLog.join('\n').contains(
            QStringLiteral("Warten auf die Datenbank: gesperrt von Benutzer %1 (Prozess %2, python3)")
                .arg(QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name))
                .arg(writer.pid())))
            << batchLog.join('\n').toStdString();
    }
    // ... and once it has let go, the booking is in the file it reads.
    BatchErrors.clear();
    EXPECT_TRUE(book(KitchenResult)) << BatchErrors.toStdString();
    EXPECT_EQ(sqliteClient(database, QStringLiteral("SELECT \"Bestand2\" FROM \"Platten\"")), "4");
    EXPECT_EQ(deletedDatabaseFiles().join(", ").toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseBookingTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::backendName);

// The holder of a lock as a client of another role sees it: the server
// shows such a client only in part (no address, no start), and what it does
// not show is not made up. A holder that is itself waiting (here for that
// client) is not the one named.
TEST(DatabaseLockHolderTest, TheHolderIsNamedByWhatTheServerShowsAndNeverOneThatWaits)
{
    if (qEnvironmentVariable("QUORIX_PG_HOST").isEmpty()) {
        if (qEnvironmentVariable("QUORIX_PG_REQUIRED") == QLatin1String("1"))
            FAIL() << "QUORIX_PG_REQUIRED is set but no server is named";
        GTEST_SKIP() << "no PostgreSQL server started (source scripts/pg-test-server)";
    }
    const QString psql = [] {
        QStringList found = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return found.isEmpty() ? QString() : QStringLiteral("/usr/lib/postgresql/%1/bin/psql").arg(found.last());
    }();
    ASSERT_TRUE(QFileInfo::exists(psql));
    const QString database = testsupport::createTestDatabase();
    ASSERT_FALSE(database.isEmpty());
    for (const char* role : {"quorix_lager", "quorix_buero"})
        testsupport::adminExec(QStringLiteral("DO $$ BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN OTHERS THEN NULL; END $$")
                                   .arg(QLatin1String(role)));
    auto open = [&](const QString& name, const QString& user) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(qEnvironmentVariable("QUORIX_PG_HOST"));
        db.setPort(qEnvironmentVariableIntValue("QUORIX_PG_PORT"));
        db.setDatabaseName(database);
        db.setUserName(user);
        return db.open();
    };
    {
        ASSERT_TRUE(open(QStringLiteral("holder-admin"), qEnvironmentVariable("QUORIX_PG_USER")));
        QSqlQuery admin(QSqlDatabase::database(QStringLiteral("holder-admin")));
        ASSERT_TRUE(admin.exec(QStringLiteral("CREATE TABLE \"Lager\" (\"ID\" INTEGER PRIMARY KEY, \"Bestand\" INTEGER)")));
        ASSERT_TRUE(admin.exec(QStringLiteral("INSERT INTO \"Lager\" VALUES (1, 5)")));
        ASSERT_TRUE(admin.exec(QStringLiteral("GRANT ALL ON \"Lager\" TO quorix_lager, quorix_buero")));
        ASSERT_TRUE(open(QStringLiteral("holder-lager"), QStringLiteral("quorix_lager")));
        ASSERT_TRUE(open(QStringLiteral("holder-buero"), QStringLiteral("quorix_buero")));

        // A client of the admin role begins first (the oldest transaction)
        // and comes to wait for the holder.
        QProcess waiter;
        waiter.start(psql, {QStringLiteral("-h"), qEnvironmentVariable("QUORIX_PG_HOST"), QStringLiteral("-p"),
                            qEnvironmentVariable("QUORIX_PG_PORT"), QStringLiteral("-U"),
                            qEnvironmentVariable("QUORIX_PG_USER"), QStringLiteral("-d"), database, QStringLiteral("-c"),
                            QStringLiteral("BEGIN; SELECT count(*) FROM \"Lager\"; SELECT pg_sleep(2); "
                                           "UPDATE \"Lager\" SET \"Bestand\" = 4 WHERE \"ID\" = 1; COMMIT;")});
        ASSERT_TRUE(waiter.waitForStarted());
        auto waiterState = [&](const QString& what) {
            for (int i = 0; i < 300; ++i) {
                if (admin.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'psql' "
                                              "AND datname = '%1' AND %2").arg(database, what)) &&
                    admin.next() && admin.value(0).toInt() > 0)
                    return true;
                QThread::msleep(20);
            }
            return false;
        };
        ASSERT_TRUE(waiterState(QStringLiteral("query LIKE '%pg_sleep%'")));
        QSqlQuery lager(QSqlDatabase::database(QStringLiteral("holder-lager")));
        ASSERT_TRUE(lager.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(lager.exec(QStringLiteral("SELECT * FROM \"Lager\" FOR UPDATE")));
        ASSERT_TRUE(lager.exec(QStringLiteral("SELECT pg_backend_pid()")) && lager.next());
        const int holderPid = lager.value(0).toInt();
        ASSERT_TRUE(waiterState(QStringLiteral("wait_event_type = 'Lock'")));

        QSqlDatabase buero = QSqlDatabase::database(QStringLiteral("holder-buero"));
        EXPECT_EQ(DatabaseLockHolder(buero, QStringLiteral("Lager")),
                  QStringLiteral("Benutzer quorix_lager (Prozess %1)").arg(holderPid));
        ASSERT_TRUE(lager.exec(QStringLiteral("ROLLBACK")));
        EXPECT_TRUE(waiter.waitForFinished(30000));
    }
    for (const char* name : {"holder-admin", "holder-lager", "holder-buero"}) {
        QSqlDatabase::database(QLatin1String(name)).close();
        QSqlDatabase::removeDatabase(QLatin1String(name));
    }
    testsupport::adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
}

// ---------------------------------------------------------------- two programs

// The demo folder with its master data converted into a database that
// QUORIX.INI names; a second order beside the kitchen order.
class TwoProgramsOnOneDatabaseTest : public DemoWorkspaceTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override
    {
        DemoWorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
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
        ASSERT_TRUE(QFile::copy(home.file("Kueche.WOP"), home.file("Zweiter.WOP")));
        previousHandler = SetBookStockHandler(RunStockBooking);
    }
    void TearDown() override
    {
        SetBookStockHandler(previousHandler);
        DemoWorkspaceTest::TearDown();
        testsupport::FreeBackendTables(pgDatabase);
    }
    // Stock boards and bars the stock plans of a result take.
    static QStringList offcutIds(const QStringList& result)
    {
        QStringList ids;
        for (const QString& line : result)
            if (line.startsWith(QLatin1String("R|")))
                ids << line.section(QLatin1Char('|'), 2, 2);
        return ids;
    }
    static QString stockSum(const char* table)
    {
        QStringList terms;
        for (int i = 1; i <= 10; ++i)
            terms << QStringLiteral("COALESCE(\"Bestand%1\", 0)").arg(i);
        return QStringLiteral("SELECT SUM(%1) FROM \"%2\"").arg(terms.join(QLatin1Char('+')), QLatin1String(table));
    }
    QString pgDatabase;
    BookStockHandler previousHandler;
};

// The window's program has read its tables at start-up; a batch of the real
// program books a second order; then the window optimises and books the
// kitchen order. Both bookings reach the database, every remnant under an
// ID of its own, and no database error is shown.
TEST_P(TwoProgramsOnOneDatabaseTest, BothBookingsAndAllRemnantsReachTheDatabase)
{
    startDemoWindow();
    ASSERT_TRUE(Program().DatabaseMode);
    ASSERT_TRUE(Platten && Platten->DatabaseMode());

    OtherProgram db;
    ASSERT_TRUE(db.connected()) << db.error();
    const int boardsBefore = db.value(stockSum("Platten")).toInt();
    const int barsBefore = db.value(stockSum("Laengenwerkstoff")).toInt();
    ASSERT_GT(boardsBefore, 0);

    home.writeFile("b.bat", codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Zweiter.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\n")));
    QProcess batch;
    testsupport::startBatchProgram(batch, home.path(), QStringLiteral("b.bat"), home.path());
    ASSERT_TRUE(batch.waitForFinished(180000));
    const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
    ASSERT_EQ(batch.exitCode(), 0) << log.toStdString();

    OrderFileRead(home.file("Kueche.WOP"));
    BatchHooks().Optimise();
    ASSERT_FALSE(Order().OptimisationResult.isEmpty());
    ASSERT_TRUE(BookStock(false, true)) << seam->askedTexts().join('\n').toStdString() << BatchErrors.toStdString();
    const QStringList kitchen = Order().OptimisationResult;
    OrderFileRead(home.file("Zweiter.WOP"));
    ASSERT_TRUE(Order().Header.checked(QStringLiteral("Verbucht")));
    const QStringList second = Order().OptimisationResult;

    const auto [kitchenBoards, kitchenBars] = testsupport::StockTakenByPlans(kitchen);
    const auto [secondBoards, secondBars] = testsupport::StockTakenByPlans(second);
    ASSERT_GT(kitchenBoards, 0);
    ASSERT_GT(secondBoards, 0);
    EXPECT_EQ(db.value(stockSum("Platten")).toInt(), boardsBefore - kitchenBoards - secondBoards);
    EXPECT_EQ(db.value(stockSum("Laengenwerkstoff")).toInt(), barsBefore - kitchenBars - secondBars);

    // Every offcut line names a record of its own size; an offcut of a size
    // both orders leave shares that record (the later booking is its origin).
    const QStringList kitchenIds = offcutIds(kitchen);
    ASSERT_FALSE(kitchenIds.isEmpty());
    ASSERT_FALSE(offcutIds(second).isEmpty());
    for (const auto& [result, origin] : {std::pair{kitchen, QStringLiteral("Kueche")}, std::pair{second, QStringLiteral("Zweiter")}}) {
        for (const QString& line : result) {
            if (!line.startsWith(QLatin1String("R|")))
                continue;
            SCOPED_TRACE(line.toStdString());
            const QStringList f = line.split(QLatin1Char('|'));
            const int id = f[2].toInt();
            ASSERT_GT(id, 0);
            const QString where = QStringLiteral(" FROM \"Rest\" WHERE \"ID\" = %1").arg(id);
            EXPECT_DOUBLE_EQ(db.value("SELECT \"Laenge\"" + where).toDouble(), double(resultline::parseTenths(f[11])) / 10);
            EXPECT_DOUBLE_EQ(db.value("SELECT \"Breite\"" + where).toDouble(), double(resultline::parseTenths(f[12])) / 10);
            EXPECT_GE(db.value("SELECT \"Bestand\"" + where).toInt(), 1);
            if (origin == QLatin1String("Kueche") || !kitchenIds.contains(f[2])) {
                EXPECT_EQ(db.value("SELECT \"Ursprung\"" + where).toString(), origin);
            }
        }
    }
    EXPECT_FALSE(seam->askedTexts().join('\n').contains(QStringLiteral("Datenbank-Fehler")))
        << seam->askedTexts().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, TwoProgramsOnOneDatabaseTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::backendName);

} // namespace
