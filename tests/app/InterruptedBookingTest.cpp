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
    // many of a booking's writes. True when the program was killed.
    bool runBooking(const testsupport::ProgramHome& home, int killAt, int* exitCode = nullptr)
    {
        QProcess p;
        if (killAt > 0)
            qputenv("QUORIX_KILL_AT_BOOKING_STEP", QByteArray::number(killAt));
        testsupport::startBatchProgram(p, home.path(), QStringLiteral("v.bat"), home.path());
        qunsetenv("QUORIX_KILL_AT_BOOKING_STEP");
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

INSTANTIATE_TEST_SUITE_P(Backends, InterruptedBookingTest,
                         ::testing::Values(Backend::Text, Backend::Sqlite, Backend::Postgres), testsupport::backendName);

} // namespace
