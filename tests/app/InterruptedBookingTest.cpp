// A booking stopped at each of its writes (the real program, killed), then
// the same batch run again: the stock is booked exactly once and the order
// is marked booked, on text tables and on a database.
#include "foundation/DataModule.h"
#include "foundation/MasterTable.h"
#include "platform/Codepage.h"
#include "platform/ProgramState.h"
#include "tests/support/TestSupport.h"
#include "tests/support/foundation/MasterBackend.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::Backend;

namespace {

const QString Script = QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nVERBUCHEN\r\n");

class InterruptedBookingTest : public ::testing::TestWithParam<Backend> {
protected:
    void TearDown() override
    {
        FreeTables();
        QuorixDataModule().Disconnect();
        for (const QString& db : databases)
            testsupport::adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(db));
        Program().reset();
    }

    // A fresh data folder with the optimised demo order; on a database the
    // demo's tables are converted into a database of its own that
    // QUORIX.INI names.
    std::unique_ptr<testsupport::ProgramHome> freshFolder()
    {
        auto home = std::make_unique<testsupport::ProgramHome>();
        EXPECT_TRUE(home->copyFrom(testsupport::demoPath()));
        EXPECT_TRUE(home->writeFile("Kueche.WOP", testsupport::OptimisedDemoOrder()));
        EXPECT_TRUE(home->writeFile("v.bat", codepage::toAnsi(Script)));
        if (GetParam() == Backend::Text)
            return home;
        QDir::setCurrent(home->path());
        QString pg;
        std::string skip, failure;
        testsupport::SelectBackend(GetParam(), pg, skip, failure);
        EXPECT_TRUE(failure.empty()) << failure;
        if (!pg.isEmpty())
            databases << pg;
        connection = Program().DatabaseString;
        CreateTables();
        for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest})
            t->ImportDat();
        FreeTables();
        QuorixDataModule().Disconnect();
        QByteArray ini = home->readFile("QUORIX.INI");
        EXPECT_TRUE(ini.contains("\r\nDatenbank=\r\n"));
        ini.replace("\r\nDatenbank=\r\n", "\r\nDatenbank=" + codepage::toAnsi(connection) + "\r\n");
        EXPECT_TRUE(home->writeFile("QUORIX.INI", ini));
        return home;
    }

    // Runs the booking script; killAt > 0 stops the program after that
    // many of a booking's writes. True when the program was killed. With
    // `as`, the program runs as that user.
    // killAt counts the steps named by `seam`: a booking's writes, or the
    // steps of the file sets that replace its tables.
    bool runBooking(const testsupport::ProgramHome& home, int killAt, int* exitCode = nullptr,
                    const testsupport::OtherUser* as = nullptr, const char* seam = "QUORIX_KILL_AT_BOOKING_STEP")
    {
        QProcess p;
        if (killAt > 0)
            qputenv(seam, QByteArray::number(killAt));
        if (as)
            as->startBatchProgram(p, home.path(), QStringLiteral("v.bat"), home.path());
        else
            testsupport::startBatchProgram(p, home.path(), QStringLiteral("v.bat"), home.path());
        qunsetenv(seam);
        EXPECT_TRUE(p.waitForFinished(120000));
        if (exitCode)
            *exitCode = p.exitCode();
        return p.exitStatus() == QProcess::CrashExit;
    }

    // The stock as the tables hold it and the order's booked state and result.
    QString state(const testsupport::ProgramHome& home)
    {
        QString out;
        const QByteArray order = home.readFile("Kueche.WOP");
        const QStringList lines = codepage::splitLines(codepage::fromAnsi(order));
        out += lines.contains(QStringLiteral("Verbucht")) ? QStringLiteral("Auftrag verbucht\n")
                                                          : QStringLiteral("Auftrag nicht verbucht\n");
        for (const QString& l : lines)
            if (l.startsWith(QLatin1String("R|")))
                out += l + QLatin1Char('\n');
        if (GetParam() == Backend::Text) {
            for (const char* t : {"Platten.DAT", "Stangen.DAT", "Rest.DAT", "Artikel.DAT"})
                out += QString::fromLatin1(t) + QLatin1Char('\n') + codepage::fromAnsi(home.readFile(t));
            return out;
        }
        TQuorixDataModule module;
        QString error;
        if (!module.Connect(connection, &error))
            return QStringLiteral("keine Verbindung: ") + error;
        {
            QSqlDatabase db = QSqlDatabase::database(module.ConnectionName());
            for (const char* t : {"Platten", "Laengenwerkstoff", "Rest", "Artikel"}) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(QLatin1String(t)));
                out += QString::fromLatin1(t) + QLatin1Char('\n');
                while (q.next()) {
                    for (int i = 0; i < q.record().count(); ++i)
                        out += q.value(i).toString() + QLatin1Char('|');
                    out += QLatin1Char('\n');
                }
            }
        }
        module.Disconnect();
        return out;
    }

    static QStringList records(const testsupport::ProgramHome& home)
    {
        return QDir(home.path()).entryList({QStringLiteral("Buchung-*")}, QDir::Files | QDir::Hidden);
    }

    QString connection;
    QStringList databases;
};

TEST_P(InterruptedBookingTest, AKillAtAnyWriteThenARunAgainBooksExactlyOnce)
{
    if (GetParam() == Backend::Postgres && qEnvironmentVariable("QUORIX_PG_HOST").isEmpty()) {
        if (qEnvironmentVariable("QUORIX_PG_REQUIRED") == QLatin1String("1"))
            FAIL() << "QUORIX_PG_REQUIRED is set but no server is named in QUORIX_PG_HOST";
        GTEST_SKIP() << "no PostgreSQL server started (source scripts/pg-test-server)";
    }
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    QString reference;
    {
        const auto home = freshFolder();
        ASSERT_FALSE(HasFailure());
        const QString before = state(*home);
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code));
        ASSERT_EQ(code, 0) << codepage::fromAnsi(home->readFile("QUORIX.LOG")).toStdString();
        reference = state(*home);
        ASSERT_NE(reference, before);
        ASSERT_TRUE(reference.startsWith(QStringLiteral("Auftrag verbucht\n")));
    }
    int steps = 0;
    for (int killAt = 1; killAt < 30; ++killAt) {
        SCOPED_TRACE("killed after write " + std::to_string(killAt));
        const auto home = freshFolder();
        ASSERT_FALSE(HasFailure());
        if (!runBooking(*home, killAt))
            break; // the booking has fewer writes: every one was tried
        steps = killAt;
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code));
        const QString log = codepage::fromAnsi(home->readFile("QUORIX.LOG"));
        EXPECT_EQ(code, 0) << log.toStdString();
        EXPECT_EQ(state(*home), reference) << log.toStdString();
        EXPECT_TRUE(records(*home).isEmpty()) << records(*home).join(' ').toStdString();
        // No half-made table file stays behind.
        const QStringList left =
            QDir(home->path()).entryList({QStringLiteral(".*.neu"), QStringLiteral(".*.alt"), QStringLiteral(".*.satz")},
                                         QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
    // The record, the tables (or the commit) and the order at least.
    EXPECT_GE(steps, GetParam() == Backend::Text ? 4 : 3);
}

// A booking killed at any step of replacing its table files: every table
// is there at every moment (the old file or the new one, never none), and
// the next run books exactly once.
TEST_P(InterruptedBookingTest, AKillWhileATableIsReplacedNeverLeavesItMissing)
{
    if (GetParam() != Backend::Text)
        GTEST_SKIP() << "table files are replaced with text tables only";
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    QString reference;
    {
        const auto home = freshFolder();
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code));
        ASSERT_EQ(code, 0);
        reference = state(*home);
    }
    int steps = 0;
    for (int killAt = 1; killAt < 80; ++killAt) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt) + " of the table files");
        const auto home = freshFolder();
        ASSERT_FALSE(HasFailure());
        if (!runBooking(*home, killAt, nullptr, nullptr, "QUORIX_FILESET_KILL_STEP"))
            break;
        steps = killAt;
        for (const char* table : {"Platten.DAT", "Stangen.DAT", "Rest.DAT", "Artikel.DAT"})
            EXPECT_TRUE(QFile::exists(home->file(table))) << table << " missing";
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code));
        EXPECT_EQ(code, 0) << codepage::fromAnsi(home->readFile("QUORIX.LOG")).toStdString();
        EXPECT_EQ(state(*home), reference) << codepage::fromAnsi(home->readFile("QUORIX.LOG")).toStdString();
    }
    // Several tables, each a set of its own: many steps.
    EXPECT_GE(steps, 12);
}

// The same with two users of one shared folder: a booking cut off under
// one user is finished by the next run of another, and booked only once,
// also when the first user runs again. A record the other user cannot
// finish (here: one only its owner may read or write) stops that user's
// booking of the order with the reason, and the owner's next run books it
// once.
TEST_P(InterruptedBookingTest, AKillUnderOneUserThenARunOfAnotherBooksExactlyOnce)
{
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    if (GetParam() == Backend::Sqlite)
        GTEST_SKIP() << "a database file shared by several users is set up by its administrator; text tables and a server are tested";
    if (GetParam() == Backend::Postgres && qEnvironmentVariable("QUORIX_PG_HOST").isEmpty()) {
        if (qEnvironmentVariable("QUORIX_PG_REQUIRED") == QLatin1String("1"))
            FAIL() << "QUORIX_PG_REQUIRED is set but no server is named in QUORIX_PG_HOST";
        GTEST_SKIP() << "no PostgreSQL server started (source scripts/pg-test-server)";
    }
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    auto sharedFolder = [&] {
        auto home = freshFolder();
        EXPECT_TRUE(testsupport::OtherUser::share(home->path()));
        return home;
    };
    QString reference;
    {
        const auto home = sharedFolder();
        ASSERT_FALSE(HasFailure());
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code, &other));
        ASSERT_EQ(code, 0) << codepage::fromAnsi(home->readFile("QUORIX.LOG")).toStdString();
        reference = state(*home);
        ASSERT_TRUE(reference.startsWith(QStringLiteral("Auftrag verbucht\n")));
    }
    int steps = 0;
    for (int killAt = 1; killAt < 30; ++killAt) {
        SCOPED_TRACE("killed after write " + std::to_string(killAt));
        const auto home = sharedFolder();
        ASSERT_FALSE(HasFailure());
        if (!runBooking(*home, killAt))
            break;
        steps = killAt;
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code, &other));
        const QString log = codepage::fromAnsi(home->readFile("QUORIX.LOG")) +
                            codepage::fromAnsi(home->readFile("Kueche.ERR"));
        EXPECT_EQ(code, 0) << log.toStdString();
        EXPECT_EQ(state(*home), reference) << log.toStdString();
        EXPECT_TRUE(records(*home).isEmpty()) << records(*home).join(' ').toStdString();
        ASSERT_FALSE(runBooking(*home, 0, &code));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(state(*home), reference) << "the first user's run again";
    }
    EXPECT_GE(steps, GetParam() == Backend::Text ? 4 : 3);

    for (const int rights : {0600, 0644}) {
        SCOPED_TRACE("record with rights " + std::to_string(rights));
        const auto home = sharedFolder();
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(runBooking(*home, 1)); // the record is written, nothing else
        const QStringList left = records(*home);
        ASSERT_EQ(left.size(), 1);
        ASSERT_EQ(::chmod(QFile::encodeName(home->file(left[0])).constData(), mode_t(rights)), 0);
        const QString killed = state(*home);
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code, &other));
        EXPECT_NE(code, 0);
        const QString errors = codepage::fromAnsi(home->readFile("Kueche.ERR"));
        EXPECT_TRUE(errors.contains(left[0]) && errors.contains(QStringLiteral("Zugriff verweigert")) &&
                    errors.contains(QStringLiteral("nicht abgeschlossen")))
            << errors.toStdString();
        EXPECT_EQ(state(*home), killed) << "nothing booked by the other user";
        ASSERT_FALSE(runBooking(*home, 0, &code));
        EXPECT_EQ(code, 0) << codepage::fromAnsi(home->readFile("QUORIX.LOG")).toStdString();
        EXPECT_EQ(state(*home), reference);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, InterruptedBookingTest,
                         ::testing::Values(Backend::Text, Backend::Sqlite, Backend::Postgres), testsupport::backendName);

} // namespace
