// A booking stopped at each of its writes (the real program, killed), then
// the same batch run again: the stock is booked exactly once and the order
// is marked booked, on text tables and on a database.
#include "foundation/BookingJournal.h"
#include "foundation/DataModule.h"
#include "foundation/MasterTable.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/ProgramState.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/FileWriters.h"
#include "tests/support/TestSupport.h"
#include "tests/support/foundation/CommitProxy.h"
#include "tests/support/foundation/MasterBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::Backend;

namespace {

const QString Script = QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nVERBUCHEN\r\n");

void addSecondOrder(const testsupport::ProgramHome& home);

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

    // A fresh data folder shared with the other user; with the second order
    // and its script when asked for.
    std::unique_ptr<testsupport::ProgramHome> sharedFolder(bool secondOrder = false)
    {
        auto home = freshFolder();
        if (secondOrder)
            addSecondOrder(*home);
        EXPECT_TRUE(testsupport::OtherUser::share(home->path()));
        // The SQLite database lies in the shared folder, every user's to
        // read and write: a settings file every user may write names it.
        // A database server is taken only from a file no one but the
        // running user and root may write (root: root's own only): there
        // the administrator keeps the settings file, root's and 0644, as a
        // workshop does (the other user's run leaves it as it is).
        const testsupport::OtherUser other;
        if (other.available() && GetParam() == Backend::Postgres) {
            EXPECT_TRUE(testsupport::chmodPath(home->file("QUORIX.INI"), 0644));
        }
        return home;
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
    // With `mask`, the program runs with that umask; `script` names the
    // order it books (v.bat the kitchen, w.bat the second order).
    bool runBooking(const testsupport::ProgramHome& home, int killAt, int* exitCode = nullptr,
                    const testsupport::OtherUser* as = nullptr, const char* seam = "QUORIX_KILL_AT_BOOKING_STEP",
                    int mask = -1, const QString& script = QStringLiteral("v.bat"))
    {
        QProcess p;
        if (killAt > 0)
            qputenv(seam, QByteArray::number(killAt));
        if (as)
            as->startBatchProgram(p, home.path(), script, home.path(), mask);
        else
            testsupport::startBatchProgram(p, home.path(), script, home.path(), mask);
        qunsetenv(seam);
        EXPECT_TRUE(p.waitForFinished(120000));
        if (exitCode)
            *exitCode = p.exitCode();
        return p.exitStatus() == QProcess::CrashExit;
    }

    // The stock as the tables hold it and the order's booked state and result.
    // With `orders`, each of those orders; `withoutIds` leaves the remnants'
    // IDs and origins out (they follow the order in which the orders were
    // booked: offcuts of one size share the record of the first).
    QString state(const testsupport::ProgramHome& home, const QStringList& orders = {QStringLiteral("Kueche.WOP")},
                  bool withoutIds = false)
    {
        QString out;
        // The origin stands in the 6th field of the text table and in the
        // 9th column ("Ursprung") of the database table.
        const int origin = GetParam() == Backend::Text ? 5 : 8;
        auto remnants = [&](const QString& name, const QStringList& rows) {
            if (!withoutIds || !name.startsWith(QLatin1String("Rest")))
                return rows.join(QLatin1Char('\n')) + QLatin1Char('\n');
            QStringList without;
            for (const QString& r : rows) {
                QStringList f = r.split(QLatin1Char('|'));
                f[0].clear();
                if (f.size() > origin)
                    f[origin].clear();
                without << f.join(QLatin1Char('|'));
            }
            without.sort();
            return without.join(QLatin1Char('\n')) + QLatin1Char('\n');
        };
        for (const QString& name : orders) {
            const QStringList lines = codepage::splitLines(codepage::fromAnsi(home.readFile(name)));
            out += name + (lines.contains(QStringLiteral("Verbucht")) ? QStringLiteral(" verbucht\n")
                                                                      : QStringLiteral(" nicht verbucht\n"));
            for (const QString& l : lines) {
                if (!l.startsWith(QLatin1String("R|")))
                    continue;
                QStringList f = l.split(QLatin1Char('|'));
                if (withoutIds && f.size() > 2)
                    f[2].clear();
                out += f.join(QLatin1Char('|')) + QLatin1Char('\n');
            }
        }
        if (GetParam() == Backend::Text) {
            for (const char* t : {"Platten.DAT", "Stangen.DAT", "Rest.DAT", "Artikel.DAT"})
                out += QString::fromLatin1(t) + QLatin1Char('\n') +
                       remnants(QString::fromLatin1(t),
                                codepage::splitLines(codepage::fromAnsi(home.readFile(QString::fromLatin1(t)))));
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
                QStringList rows;
                while (q.next()) {
                    QString row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row += q.value(i).toString() + QLatin1Char('|');
                    rows << row;
                }
                out += remnants(QString::fromLatin1(t), rows);
            }
        }
        module.Disconnect();
        return out;
    }

    // The state the kitchen's booking alone leaves in a shared folder (run
    // with `mask`); with `edited`, after that edit of the tables too.
    QString bookedAlone(int mask = -1, const std::function<void(const testsupport::ProgramHome&)>& edited = {})
    {
        const auto home = sharedFolder();
        int code = -1;
        EXPECT_FALSE(runBooking(*home, 0, &code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", mask));
        EXPECT_EQ(code, 0) << codepage::fromAnsi(home->readFile("QUORIX.LOG")).toStdString();
        if (edited)
            edited(*home);
        return state(*home);
    }

    static QStringList records(const testsupport::ProgramHome& home)
    {
        return QDir(home.path()).entryList({QStringLiteral("Buchung-*")}, QDir::Files | QDir::Hidden);
    }

    QString connection;
    QStringList databases;
};

// Whether the test has its back end: false (and `skip` or `failure` set)
// for PostgreSQL without a server.
bool serverThere(Backend backend, std::string& skip, std::string& failure)
{
    if (backend != Backend::Postgres || !qEnvironmentVariable("QUORIX_PG_HOST").isEmpty())
        return true;
    if (qEnvironmentVariable("QUORIX_PG_REQUIRED") == QLatin1String("1"))
        failure = "QUORIX_PG_REQUIRED is set but no server is named in QUORIX_PG_HOST";
    else
        skip = "no PostgreSQL server started (source scripts/pg-test-server)";
    return false;
}

#define REQUIRE_SERVER()                                                                                               \
    do {                                                                                                               \
        std::string skip, failure;                                                                                     \
        if (!serverThere(GetParam(), skip, failure)) {                                                                 \
            if (!failure.empty())                                                                                      \
                FAIL() << failure;                                                                                     \
            GTEST_SKIP() << skip;                                                                                      \
        }                                                                                                              \
    } while (false)

// The second order (the demo order saved as Zweiter.WOP) and its script w.bat.
void addSecondOrder(const testsupport::ProgramHome& home)
{
    EXPECT_TRUE(home.writeFile("Zweiter.WOP", testsupport::OptimisedDemoOrder()));
    EXPECT_TRUE(home.writeFile("w.bat", codepage::toAnsi(QString(Script).replace(QStringLiteral("Kueche"),
                                                                                  QStringLiteral("Zweiter")))));
}

// What the runs on both orders logged and wrote into their error files.
std::string logOf(const testsupport::ProgramHome& home)
{
    return (codepage::fromAnsi(home.readFile("QUORIX.LOG")) + codepage::fromAnsi(home.readFile("Kueche.ERR")) +
            codepage::fromAnsi(home.readFile("Zweiter.ERR")))
        .toStdString();
}

// The note of a record that held the order, as the failed booking names it
// in the error file: there once, and no second time at the start of the run.
void expectHeldNoteOnce(const QString& errors)
{
    const QString failed = QStringLiteral("Der Lagerbestand wurde nicht verbucht. ");
    const qsizetype at = errors.indexOf(failed);
    ASSERT_GE(at, 0) << errors.toStdString();
    const QString note = errors.mid(at + failed.size()).section(QStringLiteral("\r\n"), 0, 0);
    ASSERT_FALSE(note.isEmpty());
    EXPECT_EQ(errors.count(note), 1) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Unterbrochene Buchung:"))) << errors.toStdString();
}

// No half-made table file, switch record or booking record stays behind.
QStringList leftovers(const testsupport::ProgramHome& home)
{
    return QDir(home.path()).entryList({QStringLiteral(".*.neu"), QStringLiteral(".*.alt"), QStringLiteral(".*.satz"),
                                        QStringLiteral("Buchung-*")},
                                       QDir::Files | QDir::Hidden);
}

// With the umask of a user whose files are for everyone (022) and of one
// whose files are private (077).
TEST_P(InterruptedBookingTest, AKillAtAnyWriteThenARunAgainBooksExactlyOnce)
{
    REQUIRE_SERVER();
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    for (const int mask : {022, 077}) {
        SCOPED_TRACE("umask " + QString::number(mask, 8).toStdString());
        QString reference;
        {
            const auto home = freshFolder();
            ASSERT_FALSE(HasFailure());
            const QString before = state(*home);
            int code = -1;
            ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", mask));
            ASSERT_EQ(code, 0) << codepage::fromAnsi(home->readFile("QUORIX.LOG")).toStdString();
            reference = state(*home);
            ASSERT_NE(reference, before);
            ASSERT_TRUE(reference.startsWith(QStringLiteral("Kueche.WOP verbucht\n")));
        }
        int steps = 0;
        for (int killAt = 1; killAt < 30; ++killAt) {
            SCOPED_TRACE("killed after write " + std::to_string(killAt));
            const auto home = freshFolder();
            ASSERT_FALSE(HasFailure());
            if (!runBooking(*home, killAt, nullptr, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", mask))
                break; // the booking has fewer writes: every one was tried
            steps = killAt;
            int code = -1;
            ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", mask));
            const QString log = codepage::fromAnsi(home->readFile("QUORIX.LOG"));
            EXPECT_EQ(code, 0) << log.toStdString();
            EXPECT_EQ(state(*home), reference) << log.toStdString();
            EXPECT_TRUE(leftovers(*home).isEmpty()) << leftovers(*home).join(' ').toStdString();
        }
        // The record, the tables (or the commit) and the order at least.
        EXPECT_GE(steps, GetParam() == Backend::Text ? 4 : 3);
    }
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
// also when the first user runs again - the record is the first user's to
// change, every user's to read and finish. A record the other user cannot
// finish (here: one only its owner may read) stops that user's booking of
// the order with the reason, and the owner's next run books it once.
TEST_P(InterruptedBookingTest, AKillUnderOneUserThenARunOfAnotherBooksExactlyOnce)
{
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    REQUIRE_SERVER();
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    QString reference;
    {
        const auto home = sharedFolder();
        ASSERT_FALSE(HasFailure());
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code, &other));
        ASSERT_EQ(code, 0) << codepage::fromAnsi(home->readFile("QUORIX.LOG")).toStdString();
        reference = state(*home);
        ASSERT_TRUE(reference.startsWith(QStringLiteral("Kueche.WOP verbucht\n")));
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

    {
        const auto home = sharedFolder();
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(runBooking(*home, 1)); // the record is written, nothing else
        const QStringList left = records(*home);
        ASSERT_EQ(left.size(), 1);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(home->file(left[0])).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u) << "every user's to read, its maker's to change";
        ASSERT_EQ(::chmod(QFile::encodeName(home->file(left[0])).constData(), 0600), 0);
        const QString killed = state(*home);
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code, &other));
        EXPECT_NE(code, 0);
        const QString errors = codepage::fromAnsi(home->readFile("Kueche.ERR"));
        EXPECT_TRUE(errors.contains(left[0]) && errors.contains(QStringLiteral("Zugriff verweigert")) &&
                    errors.contains(QStringLiteral("nicht abgeschlossen")))
            << errors.toStdString();
        // A database home has no table files to hold up.
        if (GetParam() != Backend::Text) {
            EXPECT_FALSE(errors.contains(QStringLiteral(".DAT"))) << errors.toStdString();
        }
        EXPECT_EQ(state(*home), killed) << "nothing booked by the other user";
        ASSERT_FALSE(runBooking(*home, 0, &code));
        EXPECT_EQ(code, 0) << codepage::fromAnsi(home->readFile("QUORIX.LOG")).toStdString();
        EXPECT_EQ(state(*home), reference);
    }
}

// Two users of one shared folder whose files are private by default
// (umask 077): the first user's booking of the kitchen order is killed
// after each of its writes and at each step of replacing its table files
// (keeping the old Platten.DAT under its second name, putting the new one
// in its place, ...); then the second user books its own order, then the
// first user runs again. Every file the killed run left for the next one
// (the booking's record, the switch record of a table, the new table
// files) is readable and finishable by the other user: both orders are
// booked exactly once, the second order's boards stay booked, and nothing
// is left behind. The same rounds under umask 022 (each user's files for
// everyone) run with QUORIX_ALL_KILL_ROUNDS=1 (scripts/kill-rounds); the
// rounds of a kill at each booking write under 022 are the test above.
TEST_P(InterruptedBookingTest, KillsUnderAPrivateUmaskThenRunsOfTwoUsersBookEachOrderOnce)
{
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    REQUIRE_SERVER();
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    std::vector<int> masks{077};
    if (qEnvironmentVariable("QUORIX_ALL_KILL_ROUNDS") == QLatin1String("1"))
        masks.push_back(022);
    const QStringList orders{QStringLiteral("Kueche.WOP"), QStringLiteral("Zweiter.WOP")};
    for (const int mask : masks) {
        SCOPED_TRACE("umask " + QString::number(mask, 8).toStdString());
        QString reference;
        {
            const auto home = sharedFolder(true);
            ASSERT_FALSE(HasFailure());
            int code = -1;
            ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", mask));
            ASSERT_EQ(code, 0) << logOf(*home);
            ASSERT_FALSE(runBooking(*home, 0, &code, &other, "QUORIX_KILL_AT_BOOKING_STEP", mask, QStringLiteral("w.bat")));
            ASSERT_EQ(code, 0) << logOf(*home);
            reference = state(*home, orders, true);
            ASSERT_TRUE(reference.startsWith(QStringLiteral("Kueche.WOP verbucht\n")) &&
                        reference.contains(QStringLiteral("Zweiter.WOP verbucht\n")))
                << reference.toStdString();
        }
        // The booking's writes; on text tables also every step of the sets that
        // replace its table files.
        std::vector<const char*> seams{"QUORIX_KILL_AT_BOOKING_STEP"};
        if (GetParam() == Backend::Text)
            seams.push_back("QUORIX_FILESET_KILL_STEP");
        for (const char* seam : seams) {
            int steps = 0;
            for (int killAt = 1; killAt < 80; ++killAt) {
                SCOPED_TRACE(std::string(seam) + " " + std::to_string(killAt));
                const auto home = sharedFolder(true);
                ASSERT_FALSE(HasFailure());
                if (!runBooking(*home, killAt, nullptr, nullptr, seam, mask))
                    break;
                steps = killAt;
                int code = -1;
                ASSERT_FALSE(runBooking(*home, 0, &code, &other, seam, mask, QStringLiteral("w.bat")));
                EXPECT_EQ(code, 0) << "the other user's run: " << logOf(*home);
                ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, seam, mask));
                EXPECT_EQ(code, 0) << "the first user's run again: " << logOf(*home);
                EXPECT_EQ(state(*home, orders, true).toStdString(), reference.toStdString()) << logOf(*home);
                EXPECT_TRUE(leftovers(*home).isEmpty()) << leftovers(*home).join(' ').toStdString();
            }
            EXPECT_GE(steps, GetParam() == Backend::Text ? 4 : 3) << seam;
        }
    }
}

// A table the program makes for the first time (here the remnants of a
// folder without any) under a private umask is made for every user of the
// folder: the other user's run reads it and books. A table that user
// cannot read stops its run with the table named.
TEST_P(InterruptedBookingTest, ATableMadeUnderAPrivateUmaskIsReadByTheNextUserAndOneItCannotReadIsNamed)
{
    if (GetParam() != Backend::Text)
        GTEST_SKIP() << "text tables only";
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    const auto home = freshFolder();
    addSecondOrder(*home);
    ASSERT_TRUE(QFile::remove(home->file("Rest.DAT")));
    ASSERT_TRUE(testsupport::OtherUser::share(home->path()));
    int code = -1;
    ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", 077));
    ASSERT_EQ(code, 0) << codepage::fromAnsi(home->readFile("QUORIX.LOG")).toStdString();
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(home->file("Rest.DAT")).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0666u);
    ASSERT_FALSE(runBooking(*home, 0, &code, &other, "QUORIX_KILL_AT_BOOKING_STEP", 077, QStringLiteral("w.bat")));
    EXPECT_EQ(code, 0) << codepage::fromAnsi(home->readFile("QUORIX.LOG")).toStdString();
    EXPECT_TRUE(state(*home, {QStringLiteral("Zweiter.WOP")}).startsWith(QStringLiteral("Zweiter.WOP verbucht\n")));

    // A table only its owner (the first user) may read.
    ASSERT_EQ(::chown(QFile::encodeName(home->file("Rest.DAT")).constData(), ::getuid(), ::getgid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home->file("Rest.DAT")).constData(), 0600), 0);
    ASSERT_TRUE(home->writeFile("Zweiter.WOP", testsupport::OptimisedDemoOrder()));
    ASSERT_EQ(::chmod(QFile::encodeName(home->file("Zweiter.WOP")).constData(), 0666), 0);
    ASSERT_FALSE(runBooking(*home, 0, &code, &other, "QUORIX_KILL_AT_BOOKING_STEP", 077, QStringLiteral("w.bat")));
    EXPECT_NE(code, 0);
    const QString log = codepage::fromAnsi(home->readFile("QUORIX.LOG"));
    EXPECT_TRUE(log.contains(QDir::toNativeSeparators(home->file("Rest.DAT")) + QStringLiteral(" kann nicht gelesen werden: Zugriff verweigert")))
        << log.toStdString();
}

// A set of files another user left half written, whose record this user
// may not read, stops the run before its first line, and nothing is booked.
// The reason reaches the error file too (written beside that record, which
// stops every set of files written there) and the log.
TEST_P(InterruptedBookingTest, ARunStoppedByASetRecordItCannotReadNamesItInItsErrorFile)
{
    if (GetParam() != Backend::Text)
        GTEST_SKIP() << "the folder is the same for every back end";
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    const auto home = freshFolder();
    ASSERT_TRUE(testsupport::OtherUser::share(home->path()));
    const QString before = state(*home);
    const QString record = home->file(".0123456789abcdef.satz");
    ASSERT_TRUE(home->writeFile(".0123456789abcdef.satz", "RV QUORIX Dateisatz 1\numschalten\n"));
    ASSERT_EQ(::chown(QFile::encodeName(record).constData(), ::getuid(), ::getgid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(record).constData(), 0600), 0);
    int code = -1;
    ASSERT_FALSE(runBooking(*home, 0, &code, &other));
    EXPECT_NE(code, 0);
    const QString log = codepage::fromAnsi(home->readFile("QUORIX.LOG"));
    const QString reason = QDir::toNativeSeparators(record) + QStringLiteral(" kann nicht gelesen werden: Zugriff verweigert");
    EXPECT_TRUE(log.contains(reason)) << log.toStdString();
    const QStringList errorFiles = QDir(home->path()).entryList({QStringLiteral("*.ERR")}, QDir::Files);
    ASSERT_EQ(errorFiles.size(), 1) << log.toStdString();
    const QString errors = codepage::fromAnsi(home->readFile(errorFiles.first()));
    EXPECT_TRUE(errors.contains(QStringLiteral("Unterbrochenes Speichern kann nicht abgeschlossen werden:")) &&
                errors.contains(reason))
        << errors.toStdString();
    // Readable by whoever looks after the runs, and nothing left beside it.
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(home->file(errorFiles.first())).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 0666, 0666u);
    EXPECT_EQ(state(*home), before);
    EXPECT_EQ(QDir(home->path()).entryList({QStringLiteral(".*.neu")}, QDir::Files | QDir::Hidden), QStringList());
}

// An outside program that takes no lock changes a field other than the
// stock in every record of the boards and the bars (the supplier text) and
// saves - by renaming its file into place, or by writing into the file.
void supplierEditedOutside(const testsupport::ProgramHome& home, bool inPlace)
{
    for (const auto& [table, column] : {std::pair{"Platten.DAT", 45}, std::pair{"Stangen.DAT", 20}}) {
        const QString edit =
            QStringLiteral("awk -F'|' -v OFS='|' -v ORS='\\r\\n' '{ sub(/\\r$/, \"\"); if (NF > 1) $%1 = \"Holz Meier\"; "
                           "print }' \"$1\" > \"$1.ed\" && ")
                .arg(column) +
            (inPlace ? QStringLiteral("cat \"$1.ed\" > \"$1\" && rm \"$1.ed\"")
                     : QStringLiteral("chmod 666 \"$1.ed\" && mv \"$1.ed\" \"$1\""));
        EXPECT_EQ(QProcess::execute(QStringLiteral("/bin/sh"),
                                    {QStringLiteral("-c"), edit, QStringLiteral("editor"), home.file(table)}),
                  0);
    }
}

// Lines of tables compared by their records: trailing empty fields are no
// difference.
QString byRecords(const QString& state)
{
    QStringList lines = state.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (!line.contains(QLatin1Char('|')))
            continue;
        QStringList f = line.split(QLatin1Char('|'));
        while (!f.isEmpty() && f.last().isEmpty())
            f.removeLast();
        line = f.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char('\n'));
}

// A booking killed at any of its writes and at any step of the sets that
// replace its tables; then an outside program changes the supplier text of
// every board and bar and saves; then another user's run books its order,
// finishing the killed booking. Each record counts as booked when its stock
// holds the booked values, whatever else changed: the stock of every record
// is as the two bookings alone leave it - none taken twice - and the
// outside program's texts stand.
TEST_P(InterruptedBookingTest, AKillThenAnOutsideEditThenAnotherUsersRunBooksEveryRecordOnce)
{
    if (GetParam() != Backend::Text)
        GTEST_SKIP() << "text tables only";
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    const QStringList orders{QStringLiteral("Kueche.WOP"), QStringLiteral("Zweiter.WOP")};
    QString reference;
    {
        const auto home = sharedFolder(true);
        ASSERT_FALSE(HasFailure());
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code));
        ASSERT_EQ(code, 0) << logOf(*home);
        ASSERT_FALSE(runBooking(*home, 0, &code, &other, "QUORIX_KILL_AT_BOOKING_STEP", -1, QStringLiteral("w.bat")));
        ASSERT_EQ(code, 0) << logOf(*home);
        supplierEditedOutside(*home, true);
        reference = byRecords(state(*home, orders, true));
        ASSERT_TRUE(reference.contains(QStringLiteral("Holz Meier")));
    }
    for (const char* seam : {"QUORIX_KILL_AT_BOOKING_STEP", "QUORIX_FILESET_KILL_STEP"}) {
        int steps = 0;
        for (int killAt = 1; killAt < 80; ++killAt) {
            SCOPED_TRACE(std::string(seam) + " " + std::to_string(killAt));
            const auto home = sharedFolder(true);
            ASSERT_FALSE(HasFailure());
            if (!runBooking(*home, killAt, nullptr, nullptr, seam))
                break;
            steps = killAt;
            supplierEditedOutside(*home, killAt % 2 == 0);
            int code = -1;
            ASSERT_FALSE(runBooking(*home, 0, &code, &other, seam, -1, QStringLiteral("w.bat")));
            EXPECT_EQ(code, 0) << "the other user's run: " << logOf(*home);
            // The first user's run again (it books the kitchen order where
            // the kill came before its booking's record).
            ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, seam));
            EXPECT_EQ(code, 0) << "the first user's run again: " << logOf(*home);
            EXPECT_EQ(byRecords(state(*home, orders, true)).toStdString(), reference.toStdString()) << logOf(*home);
            EXPECT_TRUE(leftovers(*home).isEmpty()) << leftovers(*home).join(' ').toStdString();
        }
        EXPECT_GE(steps, 4) << seam;
    }
}

// A booking killed once its stock was booked (the database committed, or
// the text tables written) and before its order was saved, whose record is
// then cut in half: the record cannot be read, but its booking may have
// happened. On text tables the next run never books the order again unseen:
// it names the order, its booked mark and the record set aside, refuses its
// booking, and the stock stays booked once; once the user has looked and
// removed the record, the order can be booked again. On a database the
// database holds the booking of that order and what the order becomes: the
// next run finishes it, and the stock is booked once.
TEST_P(InterruptedBookingTest, ADamagedRecordOfABookingThatMayHaveHappenedHoldsItsOrder)
{
    REQUIRE_SERVER();
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    QString booked;
    {
        const auto home = freshFolder();
        ASSERT_FALSE(HasFailure());
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code));
        ASSERT_EQ(code, 0);
        booked = state(*home, {});
    }
    // Killed at the first of its writes after which the stock is booked
    // whole: before the order is saved.
    std::unique_ptr<testsupport::ProgramHome> home;
    QString before;
    for (int killAt = 1; killAt < 30; ++killAt) {
        home = freshFolder();
        ASSERT_FALSE(HasFailure());
        before = state(*home, {});
        ASSERT_TRUE(runBooking(*home, killAt)) << "the booking ended before its stock was booked";
        if (state(*home, {}) == booked)
            break;
    }
    ASSERT_EQ(state(*home, {}), booked) << "the stock is booked";
    ASSERT_TRUE(state(*home).startsWith(QStringLiteral("Kueche.WOP nicht verbucht\n")));
    const QStringList left = records(*home);
    ASSERT_EQ(left.size(), 1);
    const QByteArray whole = home->readFile(left[0]);
    ASSERT_TRUE(home->writeFile(left[0], whole.left(whole.size() / 2)));
    int code = -1;
    ASSERT_FALSE(runBooking(*home, 0, &code));
    if (GetParam() != Backend::Text) {
        // The database holds the booking of this order, committed, and what
        // the order becomes: the booking is finished, nothing is held.
        EXPECT_EQ(code, 0) << logOf(*home);
        EXPECT_EQ(state(*home, {}), booked) << "not booked a second time";
        EXPECT_TRUE(state(*home).startsWith(QStringLiteral("Kueche.WOP verbucht\n"))) << logOf(*home);
        EXPECT_TRUE(leftovers(*home).isEmpty() &&
                    QDir(home->path()).entryList({QStringLiteral("Buchung-*")}, QDir::Files | QDir::Hidden).isEmpty())
            << leftovers(*home).join(' ').toStdString();
        // Booked again, it is not booked twice.
        ASSERT_FALSE(runBooking(*home, 0, &code));
        EXPECT_EQ(state(*home, {}), booked);
        return;
    }
    const QString errors = codepage::fromAnsi(home->readFile("Kueche.ERR"));
    EXPECT_NE(code, 0);
    EXPECT_TRUE(errors.contains(left[0] + QStringLiteral(".pruefen")) && errors.contains(QStringLiteral("Kueche.WOP")) &&
                errors.contains(QStringLiteral("nicht verbucht gespeichert")))
        << errors.toStdString();
    EXPECT_EQ(state(*home, {}), booked) << "not booked a second time";
    EXPECT_TRUE(state(*home).startsWith(QStringLiteral("Kueche.WOP nicht verbucht\n")));
    // The user has looked at the stock and decided: the record goes, and
    // the order can be booked again.
    ASSERT_TRUE(QFile::remove(home->file(left[0] + QStringLiteral(".pruefen"))));
    ASSERT_FALSE(runBooking(*home, 0, &code));
    EXPECT_EQ(code, 0) << codepage::fromAnsi(home->readFile("QUORIX.LOG")).toStdString();
    EXPECT_TRUE(state(*home).startsWith(QStringLiteral("Kueche.WOP verbucht\n")));
    EXPECT_NE(state(*home, {}), before);
}

// QUORIX.INI of the folder names this database connection.
void useConnection(const testsupport::ProgramHome& home, const QString& text)
{
    QByteArray ini = home.readFile("QUORIX.INI");
    const qsizetype at = ini.indexOf("\r\nDatenbank=");
    ASSERT_GE(at, 0);
    const qsizetype end = ini.indexOf("\r\n", at + 2);
    ini.replace(at, end - at, "\r\nDatenbank=" + codepage::toAnsi(text));
    ASSERT_TRUE(home.writeFile("QUORIX.INI", ini));
}

// The ID the database holds for the booking of an order.
QString bookingIdOf(const QString& connection, const QString& order)
{
    TQuorixDataModule module;
    QString error, id;
    if (!module.Connect(connection, &error))
        return {};
    {
        QSqlQuery q(QSqlDatabase::database(module.ConnectionName()));
        q.prepare(QStringLiteral("SELECT \"ID\" FROM \"QuorixBuchungen\" WHERE \"Auftrag\" LIKE ?"));
        q.addBindValue(QStringLiteral("%") + order);
        if (q.exec() && q.next())
            id = q.value(0).toString();
    }
    module.Disconnect();
    return id;
}

// Between the program and the server a proxy loses the answer to the
// booking's COMMIT, or holds the COMMIT or its answer while the program is
// killed. A booking whose COMMIT went through is finished (by the run
// itself, or the next one) and never booked again; one whose COMMIT is
// still on the way holds its order and fails the run, naming it, until the
// database can say; one whose COMMIT never landed is booked by the next run,
// once. The stock, the order's mark and the exit codes are compared with a
// booking that went through undisturbed.
TEST_P(InterruptedBookingTest, ACommitWithoutAnAnswerIsNeitherFreedNorBookedTwice)
{
    if (GetParam() != Backend::Postgres)
        GTEST_SKIP() << "a server's COMMIT";
    REQUIRE_SERVER();
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    QString reference;
    {
        const auto home = freshFolder();
        ASSERT_FALSE(HasFailure());
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code));
        ASSERT_EQ(code, 0);
        reference = state(*home);
    }
    const QString host = qEnvironmentVariable("QUORIX_PG_HOST");
    const int port = qEnvironmentVariableIntValue("QUORIX_PG_PORT");
    const QString user = qEnvironmentVariable("QUORIX_PG_USER");
    // The database of the folder made last.
    const auto database = [this] {
        return connection.section(QStringLiteral("Initial Catalog="), 1).section(QLatin1Char(';'), 0, 0);
    };

    {
        SCOPED_TRACE("the answer to COMMIT is lost");
        const auto home = freshFolder();
        ASSERT_FALSE(HasFailure());
        testsupport::CommitProxy proxy(host, port, testsupport::CommitProxy::Mode::LoseAnswer);
        useConnection(*home, proxy.connection(database(), user));
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code));
        EXPECT_TRUE(proxy.waitForCommit(0)) << "the COMMIT never came by";
        EXPECT_EQ(code, 0) << logOf(*home);
        EXPECT_EQ(state(*home).toStdString(), reference.toStdString()) << logOf(*home);
        EXPECT_TRUE(records(*home).isEmpty()) << records(*home).join(' ').toStdString();
        useConnection(*home, connection);
        ASSERT_FALSE(runBooking(*home, 0, &code));
        EXPECT_EQ(code, 0) << logOf(*home);
        EXPECT_EQ(state(*home).toStdString(), reference.toStdString()) << "booked again";
    }

    enum class Then { Lands, Dropped, AnswerHeld };
    for (const Then then : {Then::Lands, Then::Dropped, Then::AnswerHeld}) {
        SCOPED_TRACE(then == Then::Lands ? "COMMIT held, then it lands"
                     : then == Then::Dropped ? "COMMIT held, then the connection drops"
                                             : "the answer held");
        const auto home = freshFolder();
        const QString before = state(*home);
        testsupport::CommitProxy proxy(host, port,
                                       then == Then::AnswerHeld ? testsupport::CommitProxy::Mode::HoldAnswer
                                                                : testsupport::CommitProxy::Mode::HoldCommit);
        useConnection(*home, proxy.connection(database(), user));
        {
            // The program is killed while its COMMIT is on the way.
            QProcess p;
            testsupport::startBatchProgram(p, home->path(), QStringLiteral("v.bat"), home->path());
            EXPECT_TRUE(proxy.waitForCommit(120000));
            p.kill();
            ASSERT_TRUE(p.waitForFinished(60000));
        }
        ASSERT_EQ(records(*home).size(), 1);
        useConnection(*home, connection);
        int code = -1;
        if (then != Then::AnswerHeld) {
            // The next run while the COMMIT is still on the way: the
            // booking's transaction holds its ID; the run waits a while,
            // then holds the order, named, and fails.
            qputenv("QUORIX_TABLE_LOCK_WAIT_MS", "1500");
            ASSERT_FALSE(runBooking(*home, 0, &code));
            qunsetenv("QUORIX_TABLE_LOCK_WAIT_MS");
            const QString errors = codepage::fromAnsi(home->readFile("Kueche.ERR"));
            EXPECT_EQ(code, 1) << logOf(*home);
            EXPECT_TRUE(errors.contains(QStringLiteral("Kueche.WOP")) && errors.contains(QStringLiteral("noch offen")))
                << errors.toStdString();
            expectHeldNoteOnce(errors);
            EXPECT_EQ(state(*home).toStdString(), before.toStdString()) << logOf(*home);
            EXPECT_EQ(records(*home).size(), 1) << "the record stays";
            if (then == Then::Lands)
                proxy.release();
            else
                proxy.dropServer();
        }
        ASSERT_FALSE(runBooking(*home, 0, &code));
        EXPECT_EQ(code, 0) << logOf(*home);
        EXPECT_EQ(state(*home).toStdString(), reference.toStdString()) << logOf(*home);
        EXPECT_TRUE(records(*home).isEmpty()) << records(*home).join(' ').toStdString();
        ASSERT_FALSE(runBooking(*home, 0, &code));
        EXPECT_EQ(state(*home).toStdString(), reference.toStdString()) << "booked again";
    }
}

// The answer to the kitchen order's COMMIT is lost, and with it the
// program's connection to the server: the run opens the connection again
// and goes on, and the second order of the same run, read from and booked
// into the database, is booked as in a run the network left alone.
TEST_P(InterruptedBookingTest, AfterACommitWithoutAnAnswerTheRunGoesOnWithTheDatabase)
{
    if (GetParam() != Backend::Postgres)
        GTEST_SKIP() << "a server's COMMIT";
    REQUIRE_SERVER();
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    const QString both = QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nVERBUCHEN\r\n"
                                        "ÖFFNEN=Zweiter.WOP\r\nVERBUCHEN\r\n");
    const QStringList orders{QStringLiteral("Kueche.WOP"), QStringLiteral("Zweiter.WOP")};
    QString reference;
    {
        const auto home = freshFolder();
        addSecondOrder(*home);
        ASSERT_TRUE(home->writeFile("vw.bat", codepage::toAnsi(both)));
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", -1, QStringLiteral("vw.bat")));
        ASSERT_EQ(code, 0) << logOf(*home);
        reference = state(*home, orders);
        ASSERT_TRUE(reference.contains(QStringLiteral("Zweiter.WOP verbucht\n")));
    }
    const auto home = freshFolder();
    addSecondOrder(*home);
    ASSERT_TRUE(home->writeFile("vw.bat", codepage::toAnsi(both)));
    const QString database = connection.section(QStringLiteral("Initial Catalog="), 1).section(QLatin1Char(';'), 0, 0);
    testsupport::CommitProxy proxy(qEnvironmentVariable("QUORIX_PG_HOST"), qEnvironmentVariableIntValue("QUORIX_PG_PORT"),
                                   testsupport::CommitProxy::Mode::LoseAnswer);
    useConnection(*home, proxy.connection(database, qEnvironmentVariable("QUORIX_PG_USER")));
    int code = -1;
    ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", -1, QStringLiteral("vw.bat")));
    EXPECT_TRUE(proxy.waitForCommit(0)) << "the COMMIT never came by";
    EXPECT_EQ(code, 0) << logOf(*home);
    EXPECT_EQ(state(*home, orders).toStdString(), reference.toStdString()) << logOf(*home);
    EXPECT_TRUE(codepage::fromAnsi(home->readFile("QUORIX.LOG"))
                    .contains(QStringLiteral("Die Verbindung zur Datenbank war unterbrochen und wurde neu geöffnet.")))
        << logOf(*home);
    EXPECT_TRUE(records(*home).isEmpty()) << records(*home).join(' ').toStdString();
}

// A record of the kitchen order that cannot be trusted is decided by the
// database - by the rows of the IDs it may stand for, and by the bookings of
// the order it names - never by what it says of its order alone. Whole with
// the ID inside changed to the one the database holds for the second
// order's booking, or cut in half and named with that ID; or with the ID
// still the kitchen's and every "Kueche.WOP" in it replaced by the second
// order's name (the second order booked and marked before), whole or cut:
// the kitchen's booking committed before the kill is finished from the
// database's row of it (the kitchen order marked, its stock booked once),
// one that never committed leaves nothing to do, and the run books the
// order once. Either way the run ends well and nothing is booked twice.
TEST_P(InterruptedBookingTest, ARecordThatCannotBeTrustedIsDecidedByTheDatabase)
{
    if (GetParam() == Backend::Text)
        GTEST_SKIP() << "a database's booking IDs";
    REQUIRE_SERVER();
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    const QStringList orders{QStringLiteral("Kueche.WOP"), QStringLiteral("Zweiter.WOP")};
    QString reference;
    {
        const auto home = freshFolder();
        addSecondOrder(*home);
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", -1, QStringLiteral("w.bat")));
        ASSERT_FALSE(runBooking(*home, 0, &code));
        ASSERT_EQ(code, 0) << logOf(*home);
        reference = state(*home, orders, true);
        ASSERT_TRUE(reference.startsWith(QStringLiteral("Kueche.WOP verbucht\n")));
    }
    struct Case {
        const char* name;
        int killAt;   // 1: the record is written, nothing committed; 2: committed, the order not yet marked
        bool cut;     // cut in half (and named with the second order's ID); else whole
        bool order;   // the second order named in it instead of the kitchen's; else the second order's ID inside
    };
    for (const Case& c : {Case{"committed, ID inside changed", 2, false, false},
                          Case{"committed, cut and renamed", 2, true, false},
                          Case{"uncommitted, ID inside changed", 1, false, false},
                          Case{"uncommitted, cut and renamed", 1, true, false},
                          Case{"committed, the other order named", 2, false, true},
                          Case{"committed, cut, the other order named", 2, true, true},
                          Case{"uncommitted, the other order named", 1, false, true}}) {
        SCOPED_TRACE(c.name);
        const auto home = freshFolder();
        addSecondOrder(*home);
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", -1, QStringLiteral("w.bat")));
        ASSERT_EQ(code, 0) << logOf(*home);
        const QString other = bookingIdOf(connection, QStringLiteral("Zweiter.WOP"));
        ASSERT_FALSE(other.isEmpty());
        ASSERT_TRUE(runBooking(*home, c.killAt));
        ASSERT_EQ(bookingIdOf(connection, QStringLiteral("Kueche.WOP")).isEmpty(), c.killAt == 1);
        const QStringList left = records(*home);
        ASSERT_EQ(left.size(), 1);
        ASSERT_TRUE(state(*home, orders).startsWith(QStringLiteral("Kueche.WOP nicht verbucht\n")));
        QJsonObject record = QJsonDocument::fromJson(home->readFile(left[0])).object();
        ASSERT_FALSE(record.isEmpty());
        QByteArray bytes;
        if (c.order) {
            bytes = home->readFile(left[0]);
            ASSERT_TRUE(bytes.contains("Kueche.WOP"));
            bytes.replace("Kueche.WOP", "Zweiter.WOP");
        } else {
            record[QStringLiteral("id")] = other;
            bytes = QJsonDocument(record).toJson();
        }
        QString planted = left[0];
        if (c.cut && c.order) {
            bytes = bytes.left(bytes.size() / 2);
        } else if (c.cut) {
            bytes = bytes.left(bytes.size() / 2);
            ASSERT_TRUE(QFile::remove(home->file(left[0])));
            planted = QStringLiteral("Buchung-%1.JNL").arg(other);
        }
        ASSERT_TRUE(home->writeFile(planted, bytes));

        ASSERT_FALSE(runBooking(*home, 0, &code));
        const QString errors = codepage::fromAnsi(home->readFile("Kueche.ERR"));
        EXPECT_EQ(code, 0) << logOf(*home) << errors.toStdString();
        EXPECT_EQ(state(*home, orders, true).toStdString(), reference.toStdString()) << logOf(*home);
        EXPECT_TRUE(QDir(home->path()).entryList({QStringLiteral("Buchung-*.JNL"), QStringLiteral("*.pruefen")}).isEmpty())
            << records(*home).join(' ').toStdString();
        // Nothing says the database holds no booking of the kitchen order.
        EXPECT_FALSE(logOf(*home).find("belegt keine Buchung") != std::string::npos) << logOf(*home);
    }
}

// ---- another program's edit of a booked board after a kill ------------------------

namespace {

QStringList tableLines(const testsupport::ProgramHome& home, const char* name)
{
    return codepage::splitLines(codepage::fromAnsi(home.readFile(QString::fromLatin1(name))));
}

// A record of a text table by its key (the first field); empty when there is none.
QStringList recordOf(const QStringList& lines, const QString& key)
{
    for (const QString& line : lines)
        if (line.section(QLatin1Char('|'), 0, 0) == key)
            return line.split(QLatin1Char('|'));
    return {};
}

// The first board whose stock (its first size, field 15) the kitchen's
// booking changes, with that stock as read and as booked.
struct BookedBoard {
    QString key;
    int read = -1;
    int booked = -1;
};

BookedBoard bookedBoard(const QStringList& before, const QStringList& after)
{
    for (const QString& line : before) {
        const QStringList was = line.split(QLatin1Char('|'));
        const QStringList now = recordOf(after, was.value(0));
        if (!now.isEmpty() && was.value(14) != now.value(14))
            return {was.value(0), was.value(14).toInt(), now.value(14).toInt()};
    }
    return {};
}

// The keys of every board whose first size's stock the booking changes.
QStringList bookedBoardKeys(const QStringList& before, const QStringList& after)
{
    QStringList keys;
    for (const QString& line : before) {
        const QStringList was = line.split(QLatin1Char('|'));
        const QStringList now = recordOf(after, was.value(0));
        if (!now.isEmpty() && was.value(14) != now.value(14))
            keys << was.value(0);
    }
    return keys;
}

// What another program does to the board table and saves (by renaming its
// file into place), as a delivery booked in, a delivery that brings the
// booked board back to the stock the booking read (exactly the booked
// amount), a delivery onto every board the booking takes, a changed
// supplier, a board added or a board's record removed.
enum class Edit { Stock, BackToRead, EveryStock, OtherField, Added, Deleted };
const char* editName(Edit e)
{
    switch (e) {
    case Edit::Stock: return "stock of the booked board";
    case Edit::BackToRead: return "the booked board back to the stock read";
    case Edit::EveryStock: return "stock of every booked board";
    case Edit::OtherField: return "supplier of the booked board";
    case Edit::Added: return "a board added";
    case Edit::Deleted: return "the booked board's record deleted";
    }
    return "";
}
const int kDelivery = 4;
const QString kAdded = QStringLiteral("NEU 18 TEST|2800|2070|18|10|4,4|N|2800|2070|||9,00|12,0|NEU18|7|2|");

void editOutside(const testsupport::ProgramHome& home, Edit edit, const BookedBoard& board, const QStringList& every)
{
    QStringList lines = tableLines(home, "Platten.DAT");
    QStringList out;
    for (const QString& line : lines) {
        QStringList f = line.split(QLatin1Char('|'));
        if (edit == Edit::EveryStock && every.contains(f.value(0)))
            f[14] = QString::number(f[14].toInt() + kDelivery);
        if (f.value(0) == board.key) {
            if (edit == Edit::Deleted)
                continue;
            if (edit == Edit::Stock)
                f[14] = QString::number(f[14].toInt() + kDelivery);
            if (edit == Edit::BackToRead)
                f[14] = QString::number(board.read);
            if (edit == Edit::OtherField)
                f[44] = QStringLiteral("Holz Meier");
        }
        out << f.join(QLatin1Char('|'));
    }
    if (edit == Edit::Added)
        out << kAdded;
    ASSERT_TRUE(home.writeFile("Platten.ed", codepage::toAnsi(out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))));
    ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("chmod 666 \"$1\" && mv \"$1\" \"$2\""),
                                 QStringLiteral("editor"), home.file("Platten.ed"), home.file("Platten.DAT")}),
              0);
}

// A state without the boards the edit changed and the board it adds: what
// the booking alone decides.
QString withoutBoard(const QString& state, const QStringList& keys)
{
    QStringList lines = state.split(QLatin1Char('\n'));
    lines.removeIf([&](const QString& l) {
        const QString first = l.section(QLatin1Char('|'), 0, 0);
        return keys.contains(first) || first == kAdded.section(QLatin1Char('|'), 0, 0);
    });
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Text tables in a folder two Unix users share (the test's user and
// another one): without a second user the tests are skipped.
class TextTablesOfTwoUsers : public InterruptedBookingTest {
protected:
    void SetUp() override
    {
        if (GetParam() != Backend::Text)
            GTEST_SKIP() << "text tables only";
        if (!other.available())
            GTEST_SKIP() << other.skipReason().toStdString();
        ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    }
    // The rounds of kills at the steps `seam` counts, each followed by each
    // of the edits and a run.
    void editRounds(const char* seam, const std::vector<Edit>& edits, int every);

    const testsupport::OtherUser other;
};

void TextTablesOfTwoUsers::editRounds(const char* seam, const std::vector<Edit>& edits, int every)
{
    QString reference;
    BookedBoard board;
    QStringList boards; // every board the booking takes stock of
    {
        const auto home = sharedFolder();
        const QStringList before = tableLines(*home, "Platten.DAT");
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code));
        ASSERT_EQ(code, 0) << logOf(*home);
        reference = byRecords(state(*home));
        board = bookedBoard(before, tableLines(*home, "Platten.DAT"));
        boards = bookedBoardKeys(before, tableLines(*home, "Platten.DAT"));
        ASSERT_FALSE(board.key.isEmpty());
        ASSERT_NE(board.read, board.booked);
        ASSERT_GE(boards.size(), 2) << "the kitchen takes boards of two materials at least";
    }
    const auto stockNow = [&](const testsupport::ProgramHome& home) {
        const QStringList r = recordOf(tableLines(home, "Platten.DAT"), board.key);
        return r.isEmpty() ? -1 : r.value(14).toInt();
    };
    const bool all = qEnvironmentVariable("QUORIX_ALL_KILL_ROUNDS") == QLatin1String("1");
    struct Round {
        const char* seam;
        Edit edit;
    };
    std::vector<Round> rounds;
    for (const Edit e : edits)
        rounds.push_back({seam, e});
    for (const Round& round : rounds) {
        int held = 0, finished = 0, steps = 0;
        for (int killAt = 1; killAt < 80; ++killAt) {
            bool allKilled = true;
            // Each kill is followed by a run of one user or the other in
            // turn (of both with QUORIX_ALL_KILL_ROUNDS=1); a kill in a set
            // at every `every`-th step (every step with it).
            std::vector<const testsupport::OtherUser*> users{killAt % 2 ? &other : nullptr};
            if (all)
                users = {nullptr, &other};
            else if (killAt % every != 1 % every)
                continue;
            for (const testsupport::OtherUser* user : users) {
                SCOPED_TRACE(std::string(round.seam) + " " + std::to_string(killAt) + ", " + editName(round.edit) +
                             ", then a run of " + (user ? "the other user" : "the same user"));
                const auto home = sharedFolder();
                ASSERT_FALSE(HasFailure());
                if (!runBooking(*home, killAt, nullptr, nullptr, round.seam)) {
                    allKilled = false;
                    break;
                }
                const bool markedAtKill = state(*home).startsWith(QStringLiteral("Kueche.WOP verbucht\n"));
                const bool recordLeft = !records(*home).isEmpty();
                const int atEdit = stockNow(*home);
                // The swap of the board table had begun (its set's record
                // says so): a file of the booking may have stood at the name.
                // Killed before it, the edit was made from the table as the
                // booking read it.
                bool swapBegan = false;
                for (const QString& name :
                     QDir(home->path()).entryList({QStringLiteral(".*.satz")}, QDir::Files | QDir::Hidden)) {
                    const QByteArray record = home->readFile(name);
                    swapBegan = swapBegan || (record.contains("\ndatei Platten.DAT ") && record.contains("\nvor") &&
                                              record.contains("\ntausch Platten.DAT"));
                }
                editOutside(*home, round.edit, board, boards);
                int code = -1;
                ASSERT_FALSE(runBooking(*home, 0, &code, user));
                const QString now = byRecords(state(*home));
                // Every record but the boards the edit changed as the booking
                // alone leaves it, and the order marked.
                const QStringList edited = round.edit == Edit::EveryStock ? boards : QStringList{board.key};
                EXPECT_EQ(withoutBoard(now, edited).toStdString(), withoutBoard(reference, edited).toStdString())
                    << logOf(*home);
                EXPECT_TRUE(now.startsWith(QStringLiteral("Kueche.WOP verbucht\n")));
                // The program cannot tell where the save holds nothing to
                // tell by: every board of the booking changed while they held
                // the booked stock, or the booked board removed from a save
                // without the booking (it cannot take the booking).
                const bool pending = !markedAtKill && recordLeft;
                const bool mustHold = pending && ((round.edit == Edit::EveryStock && atEdit == board.booked) ||
                                                  (round.edit == Edit::Deleted && atEdit == board.read));
                const bool mayHold =
                    mustHold || (pending && (round.edit == Edit::Deleted || (round.edit == Edit::EveryStock && swapBegan)));
                const QStringList aside =
                    QDir(home->path()).entryList({QStringLiteral("Buchung-*.JNL.pruefen")}, QDir::Files);
                // A run fails where it holds the order - and, with the board's
                // record deleted, at opening the order that names the board.
                const int failsAnyway = round.edit == Edit::Deleted ? 1 : 0;
                if (aside.isEmpty()) {
                    EXPECT_EQ(code, failsAnyway) << logOf(*home);
                    EXPECT_FALSE(codepage::fromAnsi(home->readFile("Kueche.ERR")).contains(QStringLiteral("Buchung")));
                    EXPECT_FALSE(mustHold) << "the program cannot know, yet it decided: " << logOf(*home);
                    // A delivery of exactly the booked amount onto the booked
                    // board is kept: the booking is not taken again.
                    const int expected = round.edit == Edit::Deleted                                   ? -1
                                         : round.edit == Edit::Stock || round.edit == Edit::EveryStock ? board.booked + kDelivery
                                         : round.edit == Edit::BackToRead && atEdit == board.booked     ? board.read
                                                                                                        : board.booked;
                    EXPECT_EQ(stockNow(*home), expected) << logOf(*home);
                    const QStringList lines = tableLines(*home, "Platten.DAT");
                    if (round.edit == Edit::OtherField) {
                        EXPECT_EQ(recordOf(lines, board.key).value(44), QStringLiteral("Holz Meier"));
                    }
                    if (round.edit == Edit::Added) {
                        EXPECT_TRUE(lines.contains(kAdded));
                    }
                    EXPECT_TRUE(leftovers(*home).isEmpty()) << leftovers(*home).join(' ').toStdString();
                    ++finished;
                    continue;
                }
                EXPECT_EQ(code, 1);
                EXPECT_TRUE(mayHold) << "held where the program could tell: " << logOf(*home);
                ++held;
                // Held: the board as the other program left it, named with
                // the record set aside, in every run until the user decides.
                EXPECT_EQ(stockNow(*home), round.edit == Edit::Deleted ? -1 : atEdit + kDelivery);
                ASSERT_EQ(aside.size(), 1) << logOf(*home);
                for (int again = 0; again < 2; ++again) {
                    const QString errors = codepage::fromAnsi(home->readFile("Kueche.ERR"));
                    EXPECT_TRUE(errors.contains(board.key) && errors.contains(aside[0]) &&
                                errors.contains(QStringLiteral("nicht sicher abgeschlossen")))
                        << errors.toStdString();
                    // A record removed is said to be missing, whether or not
                    // the booking's file had stood at the name.
                    EXPECT_EQ(errors.contains(board.key + QStringLiteral(" (fehlt in der Datei)")),
                              round.edit == Edit::Deleted)
                        << errors.toStdString();
                    if (again == 0) {
                        ASSERT_FALSE(runBooking(*home, 0, &code, user ? nullptr : &other));
                        EXPECT_EQ(code, 1) << "a later run: " << logOf(*home);
                        EXPECT_EQ(byRecords(state(*home)), now);
                    }
                }
                // The user has looked at the board and removes the record:
                // the order stays booked, and nothing is booked again.
                ASSERT_TRUE(QFile::remove(home->file(aside[0])));
                ASSERT_FALSE(runBooking(*home, 0, &code));
                EXPECT_EQ(code, failsAnyway) << logOf(*home);
                // A good run removes the error file an earlier run left,
                // this user's or the other user's (root may remove it); a
                // failing one leaves its own, which no longer names the
                // booking.
                const QFileInfo errorFile(home->file("Kueche.ERR"));
                if (failsAnyway == 0) {
                    EXPECT_FALSE(errorFile.exists()) << logOf(*home);
                } else {
                    EXPECT_FALSE(codepage::fromAnsi(home->readFile("Kueche.ERR")).contains(QStringLiteral("Buchung")));
                }
                EXPECT_EQ(byRecords(state(*home)), now);
                EXPECT_TRUE(leftovers(*home).isEmpty()) << leftovers(*home).join(' ').toStdString();
            }
            if (!allKilled)
                break;
            steps = killAt;
        }
        SCOPED_TRACE(std::string(round.seam) + ", " + editName(round.edit));
        EXPECT_GE(steps, 4);
        EXPECT_GT(finished, 0);
        if (round.edit == Edit::EveryStock || round.edit == Edit::Deleted)
            EXPECT_GT(held, 0);
        else
            EXPECT_EQ(held, 0);
    }
}

// A booking killed at any of its writes and at any step of the sets that
// replace its tables, then another program saves the board table with
// booked boards changed: one board's stock (a delivery of 4), that board
// brought back to the stock the booking read (a delivery of exactly the
// booked amount), a delivery of 4 onto every board the booking takes, its
// supplier, a board added, or the booked board's record deleted; then a run
// of the same user or of another one. The save is judged as a whole by the
// booking's boards in it. Compared with what the bookings and the edit
// should have left:
//   - a run that ends with exit code 0 leaves every record as the booking
//     and the edit together make it (the delivery added to the booked
//     stock, never the stock taken twice, a delivery of exactly the booked
//     amount kept), the order marked, nothing behind;
//   - where the program cannot tell whether the booking is in the boards'
//     stock - every board of the booking changed while a file of the
//     booking may have stood at the name, or the booked board removed from
//     a save without the booking - the run fails
//     (exit 1, the error file naming the board and the record set aside),
//     the order stays marked, the rest of the booking is in, and the board
//     is as the other program left it; every later run fails the same way
//     until the user removes the record, and then nothing is booked again.
// Any other edit never holds the order. The run after each kill is one
// user's or the other's in turn.
TEST_P(TextTablesOfTwoUsers, AnEditAfterAKillAtAnyWriteOfTheBookingIsDecidedRecordByRecord)
{
    editRounds("QUORIX_KILL_AT_BOOKING_STEP",
               {Edit::Stock, Edit::BackToRead, Edit::EveryStock, Edit::OtherField, Edit::Added, Edit::Deleted}, 1);
}

// The same with kills at the steps of the sets that replace the tables
// (every third step; every step and every edit with
// QUORIX_ALL_KILL_ROUNDS=1, scripts/kill-rounds).
TEST_P(TextTablesOfTwoUsers, AnEditAfterAKillAtAnyStepOfTheTablesSwitchIsDecidedRecordByRecord)
{
    const bool all = qEnvironmentVariable("QUORIX_ALL_KILL_ROUNDS") == QLatin1String("1");
    editRounds("QUORIX_FILESET_KILL_STEP",
               all ? std::vector<Edit>{Edit::Stock, Edit::BackToRead, Edit::EveryStock, Edit::OtherField, Edit::Added,
                                       Edit::Deleted}
                   : std::vector<Edit>{Edit::BackToRead, Edit::EveryStock, Edit::Deleted},
               3);
}

// ---- another user's save in the moment of the swap ---------------------------------

namespace {

const QString kNobodysSupplier = QStringLiteral("Holz vom anderen Benutzer");

// The board table as another user's editor saves it: the supplier of every
// board changed, written to a temporary file of its own and renamed into
// place. True when it saved.
bool savedByTheOtherUser(const testsupport::OtherUser& other, const QString& table)
{
    return other.run([&] {
               QFile in(table);
               if (!in.open(QIODevice::ReadOnly))
                   return QStringLiteral("nicht gelesen");
               QStringList out;
               for (const QString& line : codepage::splitLines(codepage::fromAnsi(in.readAll()))) {
                   QStringList f = line.split(QLatin1Char('|'));
                   if (f.size() > 44)
                       f[44] = kNobodysSupplier;
                   out << f.join(QLatin1Char('|'));
               }
               QFile tmp(table + QStringLiteral(".editor"));
               if (!tmp.open(QIODevice::WriteOnly) ||
                   tmp.write(codepage::toAnsi(out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))) < 0)
                   return QStringLiteral("nicht geschrieben");
               tmp.close();
               return std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(table).constData()) == 0
                          ? QStringLiteral("ok")
                          : QStringLiteral("nicht umbenannt");
           }) == QStringLiteral("ok");
}

} // namespace

// Another Unix user's editor saves the board table by a temporary file and
// a rename while a booking (under a private umask) stands still at a step
// of the sets that replace its tables, and the booking is killed at the
// very next step - among them right after the swap that took the other
// user's save out of the table's place. Every step is tried. The other
// user's save is never lost nor hidden: the next run, of either user, puts
// it at the table's name with the booking in it, record by record, and
// ends with exit code 0 and nothing left behind (or fails naming the file
// that holds the save).
TEST_P(TextTablesOfTwoUsers, AnotherUsersSaveInTheMomentOfTheSwapEndsUpAtTheName)
{
    const QString reference = byRecords(bookedAlone(-1, [&](const testsupport::ProgramHome& home) {
        EXPECT_TRUE(savedByTheOtherUser(other, home.file("Platten.DAT")));
    }));
    ASSERT_TRUE(reference.contains(kNobodysSupplier));
    int swappedOut = 0, steps = 0;
    for (int stop = 1; stop < 120; ++stop) {
        SCOPED_TRACE("stands still at step " + std::to_string(stop) + ", killed at the next");
        const auto home = sharedFolder();
        ASSERT_FALSE(HasFailure());
        QProcess p;
        ASSERT_TRUE(testsupport::startBatchStoppedAt(p, stop, home->path(), QStringLiteral("v.bat"), home->path(),
                                                     stop + 1, 077));
        if (p.state() != QProcess::Running)
            break; // the booking has fewer steps: every one was tried
        steps = stop;
        ASSERT_TRUE(savedByTheOtherUser(other, home->file("Platten.DAT")));
        ::kill(pid_t(p.processId()), SIGCONT);
        ASSERT_TRUE(p.waitForFinished(120000));
        // The save the swap took out of the table's place, at the name of
        // the booking's temporary.
        for (const QString& name :
             QDir(home->path()).entryList({QStringLiteral(".Platten.DAT.*.neu")}, QDir::Files | QDir::Hidden)) {
            struct stat st {};
            if (::stat(QFile::encodeName(home->file(name)).constData(), &st) == 0 && st.st_uid == other.uid())
                ++swappedOut;
        }
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code, stop % 2 ? &other : nullptr, "QUORIX_KILL_AT_BOOKING_STEP", 077));
        if (code == 0) {
            EXPECT_EQ(byRecords(state(*home)).toStdString(), reference.toStdString()) << logOf(*home);
            EXPECT_TRUE(leftovers(*home).isEmpty()) << leftovers(*home).join(' ').toStdString();
        } else {
            // Failed: the file that holds the other user's save is named.
            const QString errors = codepage::fromAnsi(home->readFile("Kueche.ERR"));
            bool named = false;
            for (const QString& name : QDir(home->path()).entryList(QDir::Files | QDir::Hidden))
                named = named || (errors.contains(name) && codepage::fromAnsi(home->readFile(name)).contains(kNobodysSupplier));
            EXPECT_TRUE(named) << errors.toStdString();
        }
    }
    EXPECT_GT(steps, 12);
    EXPECT_GT(swappedOut, 0) << "the swap never took the other user's save out of the table's place";
}

// ---- two kills in a row ---------------------------------------------------------------

// A booking killed at a step of its table sets under one user, then the
// run of another user killed at each step of the sets it writes while it
// finishes that booking, then a run of the first user: both users' sets
// are finished, never refused as planted, and the kitchen is booked exactly
// once - nothing is left behind (no set aside record, no kept or new file of
// a set). The first kill at a few points of the board table's switch; every
// point with QUORIX_ALL_KILL_ROUNDS=1 (scripts/kill-rounds).
TEST_P(TextTablesOfTwoUsers, TwoKillsInARowUnderTwoUsersLeaveNothingBehind)
{
    const QString reference = bookedAlone(077);
    ASSERT_FALSE(HasFailure());
    const bool all = qEnvironmentVariable("QUORIX_ALL_KILL_ROUNDS") == QLatin1String("1");
    int sequences = 0;
    for (int first = 1; first < 80; ++first) {
        if (!all && first % 15 != 3)
            continue;
        bool firstKilled = true;
        for (int second = 1; second < 80; ++second) {
            SCOPED_TRACE("killed at set step " + std::to_string(first) + ", then the other user's run at " +
                         std::to_string(second));
            const auto home = sharedFolder();
            ASSERT_FALSE(HasFailure());
            if (!runBooking(*home, first, nullptr, nullptr, "QUORIX_FILESET_KILL_STEP", 077)) {
                firstKilled = false;
                break;
            }
            const bool secondKilled = runBooking(*home, second, nullptr, &other, "QUORIX_FILESET_KILL_STEP", 077);
            int code = -1;
            ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, "QUORIX_FILESET_KILL_STEP", 077));
            ++sequences;
            EXPECT_EQ(code, 0) << logOf(*home);
            EXPECT_EQ(state(*home).toStdString(), reference.toStdString()) << logOf(*home);
            const QStringList left = leftovers(*home) + QDir(home->path()).entryList({QStringLiteral("*.abgelehnt*"),
                                                                                      QStringLiteral("*.pruefen")},
                                                                                     QDir::Files | QDir::Hidden);
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString() << "\n" << logOf(*home);
            if (!secondKilled)
                break;
        }
        if (!firstKilled)
            break;
    }
    EXPECT_GT(sequences, 10);
}

// ---- a folder with the sticky bit ---------------------------------------------------

// A data folder whose sticky bit is set (1777) holds the tables of one user
// (the test's). Another user (umask 077) who books its order there cannot
// replace them: the run says so before anything is written - the folder's
// sticky bit, the table and its owner by name - fails, and leaves nothing in
// the folder (no record of a set, no kept old file, nothing set aside). Once
// the owner's booking of the kitchen order was killed halfway through its
// tables, every run of the other user that cannot finish it names the
// kitchen order; the owner's next run finishes it, and nothing is left.
TEST_P(TextTablesOfTwoUsers, AnotherUsersBookingInAStickyFolderIsRefusedBeforeAnythingIsWritten)
{
    const auto home = sharedFolder(true);
    ASSERT_EQ(::chmod(QFile::encodeName(home->path()).constData(), 01777), 0);
    // The other user's order is his own: what stops his booking is the
    // tables he cannot replace.
    ASSERT_EQ(::chown(QFile::encodeName(home->file("Zweiter.WOP")).constData(), other.uid(), other.gid()), 0);
    // In a sticky folder a log stays its writer's: the other user's runs
    // keep a log of their own.
    const QByteArray ownLog = codepage::toAnsi(QStringLiteral("LOGFILE=Zweiter.LOG\r\nÖFFNEN=Zweiter.WOP\r\nVERBUCHEN\r\n"));
    ASSERT_TRUE(home->writeFile("w.bat", ownLog));
    // His own script, too: a script another user may write leads his run
    // only where that user could go.
    ASSERT_EQ(::chown(QFile::encodeName(home->file("w.bat")).constData(), other.uid(), other.gid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home->file("w.bat")).constData(), 0644), 0);
    const auto hidden = [&] {
        return QDir(home->path()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
    };
    const QStringList before = hidden();
    const QByteArray boards = home->readFile("Platten.DAT");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1) + " of the other user");
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code, &other, "QUORIX_KILL_AT_BOOKING_STEP", 077, "w.bat"));
        EXPECT_EQ(code, 1);
        const QString errors = codepage::fromAnsi(home->readFile("Zweiter.ERR"));
        EXPECT_TRUE(errors.contains(QStringLiteral("Der Lagerbestand wurde nicht verbucht")) &&
                    errors.contains(QStringLiteral("Sticky-Bit")) && errors.contains(QStringLiteral(".DAT gehört dem Benutzer root")) &&
                    errors.contains(other.name()))
            << logOf(*home);
        EXPECT_FALSE(errors.contains(QStringLiteral("Vorgang nicht erlaubt"))) << logOf(*home);
        EXPECT_EQ(home->readFile("Platten.DAT"), boards);
        EXPECT_EQ(hidden(), before) << logOf(*home);
        EXPECT_TRUE(records(*home).isEmpty());
    }
    // The owner's booking, killed in the switch of its tables.
    bool held = false;
    for (int killAt = 5; killAt < 40 && !held; killAt += 3) {
        SCOPED_TRACE("the owner's run killed at set step " + std::to_string(killAt));
        const auto folder = sharedFolder(true);
        ASSERT_EQ(::chmod(QFile::encodeName(folder->path()).constData(), 01777), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder->file("Zweiter.WOP")).constData(), other.uid(), other.gid()), 0);
        ASSERT_TRUE(folder->writeFile("w.bat", ownLog));
        // Each user's script is his own (see above).
        ASSERT_EQ(::chown(QFile::encodeName(folder->file("w.bat")).constData(), other.uid(), other.gid()), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder->file("w.bat")).constData(), 0644), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder->file("v.bat")).constData(), 0644), 0);
        if (!runBooking(*folder, killAt, nullptr, nullptr, "QUORIX_FILESET_KILL_STEP", 077))
            break;
        if (records(*folder).isEmpty())
            continue;
        held = true;
        int code = -1;
        for (int run = 0; run < 2; ++run) {
            ASSERT_FALSE(runBooking(*folder, 0, &code, &other, "QUORIX_KILL_AT_BOOKING_STEP", 077, "w.bat"));
            EXPECT_EQ(code, 1);
            // A run that stops before its lines says so in the script's
            // error file.
            const QString said = codepage::fromAnsi(folder->readFile("Zweiter.ERR")) +
                                 codepage::fromAnsi(folder->readFile("w.ERR"));
            EXPECT_TRUE(said.contains(QStringLiteral("Auftrags Kueche.WOP"))) << said.toStdString() << logOf(*folder);
            QFile::remove(folder->file("w.ERR"));
            EXPECT_TRUE(QDir(folder->path()).entryList({QStringLiteral("*.abgelehnt*")}, QDir::Files | QDir::Hidden)
                            .isEmpty())
                << logOf(*folder);
        }
        ASSERT_FALSE(runBooking(*folder, 0, &code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", 077));
        EXPECT_EQ(code, 0) << logOf(*folder);
        EXPECT_TRUE(state(*folder).startsWith(QStringLiteral("Kueche.WOP verbucht\n")));
        EXPECT_TRUE(leftovers(*folder).isEmpty()) << leftovers(*folder).join(' ').toStdString();
    }
    EXPECT_TRUE(held) << "no kill left the owner's booking to finish";
}

// Owner, group and rights of each of the files `names` of the folder.
QString ownersOf(const testsupport::ProgramHome& home, const QStringList& names)
{
    QString out;
    for (const QString& name : names) {
        struct stat st {};
        if (::lstat(QFile::encodeName(home.file(name)).constData(), &st) != 0)
            out += name + QStringLiteral(" fehlt\n");
        else
            out += QStringLiteral("%1 %2:%3 %4\n").arg(name).arg(st.st_uid).arg(st.st_gid).arg(st.st_mode & 07777, 0, 8);
    }
    return out;
}

// In a sticky folder whose tables, orders and settings file another user
// owns, root's booking replaces them as they were: each keeps its owner,
// group and rights - after a whole run, and after a run killed at any
// write of the booking or step of its table switches and run again by
// root. The other user then books his own order there.
TEST_P(TextTablesOfTwoUsers, RootsBookingInAStickyFolderLeavesTheOtherUsersFilesHis)
{
    // A sticky folder set up by the other user: his tables, orders,
    // settings file and log, each open to every user (0666), and a script
    // of his own; root's script is root's.
    const auto stickyFolder = [&] {
        auto home = sharedFolder(true);
        EXPECT_TRUE(home->writeFile("QUORIX.LOG", QByteArray()));
        EXPECT_TRUE(testsupport::OtherUser::share(home->path()));
        for (const QString& name : QDir(home->path()).entryList(QDir::Files)) {
            const bool roots = name == QLatin1String("v.bat");
            EXPECT_EQ(::chown(QFile::encodeName(home->file(name)).constData(), roots ? 0 : other.uid(),
                              roots ? 0 : other.gid()),
                      0);
        }
        for (const char* script : {"v.bat", "w.bat"})
            EXPECT_EQ(::chmod(QFile::encodeName(home->file(script)).constData(), 0644), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(home->path()).constData(), 01777), 0);
        return home;
    };
    QString owners;
    QStringList names;
    {
        const auto home = stickyFolder();
        ASSERT_FALSE(HasFailure());
        names = QDir(home->path()).entryList(QDir::Files);
        names.removeAll(QStringLiteral("v.bat"));
        owners = ownersOf(*home, names);
        ASSERT_TRUE(owners.contains(QStringLiteral("Platten.DAT %1:%2 666\n").arg(other.uid()).arg(other.gid())))
            << owners.toStdString();
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", 022));
        ASSERT_EQ(code, 0) << logOf(*home);
        ASSERT_TRUE(state(*home).startsWith(QStringLiteral("Kueche.WOP verbucht\n")));
        EXPECT_EQ(ownersOf(*home, names).toStdString(), owners.toStdString());
        ASSERT_FALSE(runBooking(*home, 0, &code, &other, "QUORIX_KILL_AT_BOOKING_STEP", 022, QStringLiteral("w.bat")));
        EXPECT_EQ(code, 0) << "the other user's run: " << logOf(*home);
        EXPECT_TRUE(state(*home, {QStringLiteral("Zweiter.WOP")}).startsWith(QStringLiteral("Zweiter.WOP verbucht\n")));
    }
    for (const char* seam : {"QUORIX_KILL_AT_BOOKING_STEP", "QUORIX_FILESET_KILL_STEP"}) {
        int steps = 0;
        for (int killAt = 1; killAt < 80; ++killAt) {
            SCOPED_TRACE(std::string(seam) + " " + std::to_string(killAt));
            const auto home = stickyFolder();
            ASSERT_FALSE(HasFailure());
            if (!runBooking(*home, killAt, nullptr, nullptr, seam, 022))
                break;
            steps = killAt;
            int code = -1;
            ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, seam, 022));
            EXPECT_EQ(code, 0) << "root's run again: " << logOf(*home);
            EXPECT_TRUE(state(*home).startsWith(QStringLiteral("Kueche.WOP verbucht\n"))) << logOf(*home);
            EXPECT_TRUE(leftovers(*home).isEmpty()) << leftovers(*home).join(' ').toStdString();
            EXPECT_EQ(ownersOf(*home, names).toStdString(), owners.toStdString()) << logOf(*home);
            ASSERT_FALSE(runBooking(*home, 0, &code, &other, seam, 077, QStringLiteral("w.bat")));
            EXPECT_EQ(code, 0) << "the other user's run: " << logOf(*home);
            EXPECT_TRUE(state(*home, {QStringLiteral("Zweiter.WOP")}).startsWith(QStringLiteral("Zweiter.WOP verbucht\n")))
                << logOf(*home);
        }
        EXPECT_GE(steps, 4) << seam;
    }
}

// ---- another order's run beside a held order --------------------------------------

// The kitchen's booking is killed once its board table holds the booking and
// before the order is marked, then another program books a delivery onto
// every board it took (nothing holds the stock read or booked): the next run
// holds the kitchen order. While its record lies there, runs of the second
// order book that order: the line "VERBUCHEN" says "[OK]", and the held
// kitchen order is named once in the run's error file as a note of the run,
// not as an error of the line; the run still ends with exit code 1 and its
// log says why.
TEST_P(InterruptedBookingTest, AnotherOrdersBookingBesideAHeldOrderIsReportedAsBooked)
{
    if (GetParam() != Backend::Text)
        GTEST_SKIP() << "text tables only";
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    BookedBoard board;
    QStringList boards;
    {
        const auto home = freshFolder();
        const QStringList before = tableLines(*home, "Platten.DAT");
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code));
        ASSERT_EQ(code, 0) << logOf(*home);
        board = bookedBoard(before, tableLines(*home, "Platten.DAT"));
        boards = bookedBoardKeys(before, tableLines(*home, "Platten.DAT"));
        ASSERT_FALSE(board.key.isEmpty());
    }
    bool tried = false;
    for (int killAt = 1; killAt < 20 && !tried; ++killAt) {
        SCOPED_TRACE("killed at booking step " + std::to_string(killAt));
        const auto home = freshFolder();
        addSecondOrder(*home);
        if (!runBooking(*home, killAt))
            break;
        const QStringList killed = tableLines(*home, "Platten.DAT");
        if (records(*home).isEmpty() || recordOf(killed, board.key).value(14).toInt() != board.booked)
            continue;
        editOutside(*home, Edit::EveryStock, board, boards);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "the run that finds the killed booking" : "a later run");
            QFile::remove(home->file("QUORIX.LOG"));
            const QStringList boardsBefore = tableLines(*home, "Platten.DAT");
            int code = -1;
            ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", -1, "w.bat"));
            const QStringList held = QDir(home->path()).entryList({QStringLiteral("Buchung-*.JNL.pruefen")}, QDir::Files);
            if (held.isEmpty()) {
                ASSERT_EQ(run, 0) << logOf(*home);
                break; // this kill left nothing the program cannot decide
            }
            tried = true;
            ASSERT_EQ(held.size(), 1);
            const QString log = codepage::fromAnsi(home->readFile("QUORIX.LOG"));
            const QString errors = codepage::fromAnsi(home->readFile("Zweiter.ERR"));
            // The second order is booked: marked, and its boards taken.
            EXPECT_TRUE(codepage::splitLines(codepage::fromAnsi(home->readFile("Zweiter.WOP")))
                            .contains(QStringLiteral("Verbucht")));
            EXPECT_NE(tableLines(*home, "Platten.DAT"), boardsBefore);
            // Its line says so; the run fails for the held order alone.
            const qsizetype line = log.indexOf(QStringLiteral("VERBUCHEN="));
            ASSERT_GE(line, 0) << log.toStdString();
            const QString after = log.mid(line).section(QLatin1Char('\n'), 1, 1);
            EXPECT_TRUE(after.contains(QStringLiteral("[OK]"))) << log.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral("[MIT FEHLERN]"))) << log.toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("Exit-Code 1"))) << log.toStdString();
            EXPECT_EQ(code, 1);
            EXPECT_FALSE(errors.contains(QStringLiteral("Fehler in Zeile"))) << errors.toStdString();
            EXPECT_EQ(errors.count(QStringLiteral("Unterbrochene Buchung:")), 1) << errors.toStdString();
            EXPECT_EQ(errors.count(held.first()), 1) << errors.toStdString();
            EXPECT_TRUE(errors.contains(QStringLiteral("Kueche.WOP"))) << errors.toStdString();
            // The second order is booked again for the next run.
            ASSERT_TRUE(home->writeFile("Zweiter.WOP", testsupport::OptimisedDemoOrder()));
        }
    }
    EXPECT_TRUE(tried) << "no kill left the kitchen order held";
}

// ---- the next list at the name ------------------------------------------------------

// The CAD program's lists, "Kennung;Menge;Material;Länge;Breite", imported
// by def.IMP into the order K1 and booked (j.bat); the archive "archiv".
const QString kFirstList = QStringLiteral("T1;2;MDF 19;500;300\r\nT2;1;MDF 19;400;200\r\n");
const QString kNextList = QStringLiteral("T3;3;MDF 19;600;300\r\n");

void prepareListJob(const testsupport::ProgramHome& home)
{
    EXPECT_TRUE(home.writeFile("def.IMP", "[System]\r\nDatei=*.csv\r\nTrennzeichen=;\r\nStartzeile=1\r\n[Felder]\r\n"
                                          "Feld1=1\r\nFeld2=2\r\nFeld3=4\r\nFeld4=5\r\nFeld5=6\r\n"));
    EXPECT_TRUE(QDir(home.path()).mkpath(QStringLiteral("archiv")));
    EXPECT_TRUE(QDir(home.path()).mkpath(QStringLiteral("ablage")));
    QByteArray ini = home.readFile("QUORIX.INI");
    ini.replace("[Grundwerte]\r\n", "[Grundwerte]\r\nArchivpfad=" + QFile::encodeName(home.file("archiv")) + "\r\n");
    EXPECT_TRUE(home.writeFile("QUORIX.INI", ini));
    EXPECT_TRUE(home.writeFile("j.bat", "LOGFILE=QUORIX.LOG\r\nCSV_DATEI=ablage/auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\n"
                                       "AUFTRAGSNUMMER=K1\r\nOPTIMIEREN\r\nVERBUCHEN\r\nSPEICHERN\r\n"));
}

// The part names of an order file (its rows' first field) and whether it
// is marked booked.
QString orderParts(const testsupport::ProgramHome& home, const QString& order)
{
    const QStringList lines = codepage::splitLines(codepage::fromAnsi(home.readFile(order)));
    const qsizetype rows = lines.indexOf(QStringLiteral("|"));
    QStringList parts;
    for (qsizetype i = rows + 1; rows >= 0 && i < lines.size() && lines.at(i) != QStringLiteral("\"---\""); ++i)
        parts << lines.at(i).section(QLatin1Char('|'), 0, 0);
    return parts.join(QLatin1Char(' ')) +
           (lines.contains(QStringLiteral("Verbucht")) ? QStringLiteral(" verbucht") : QStringLiteral(" nicht verbucht"));
}

// The job booking the CAD program's list as K1 killed at every step of its
// booking; the CAD program then drops its next list at the same list name,
// and the next run imports it as K1 too. The booking cut off belongs to the
// first list's order, never to the next one: it is finished on its own -
// the first order saved as it booked it beside K1.WOP ("K1 (2).WOP") - and
// the next list is booked as K1.WOP. Whatever the step, the stock is then
// the stock of both lists booked once each, as two nights without a kill
// leave it, each order holds its own parts and is marked booked, and the
// archive holds the next list.
TEST_P(InterruptedBookingTest, ABookingCutOffIsFinishedAsItsOwnOrderWhenTheNextListTakesItsName)
{
    REQUIRE_SERVER();
    const QStringList orders{QStringLiteral("K1.WOP"), QStringLiteral("K1 (2).WOP")};
    const auto night = [&](const testsupport::ProgramHome& home, const QString& list, int killAt, int* code) {
        EXPECT_TRUE(home.writeFile("ablage/auftrag 1.csv", codepage::toAnsi(list)));
        return runBooking(home, killAt, code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", -1, QStringLiteral("j.bat"));
    };
    // Both lists booked, each in a night of its own; and the next list alone.
    QString reference, nextAlone;
    for (const bool both : {true, false}) {
        const auto home = freshFolder();
        prepareListJob(*home);
        ASSERT_FALSE(HasFailure());
        for (const QString& list : both ? QStringList{kFirstList, kNextList} : QStringList{kNextList}) {
            int code = -1;
            ASSERT_FALSE(night(*home, list, 0, &code));
            ASSERT_EQ(code, 0) << logOf(*home);
        }
        (both ? reference : nextAlone) = state(*home, {}, true);
        ASSERT_EQ(orderParts(*home, orders.at(0)), QStringLiteral("T3 verbucht"));
        if (both) {
            ASSERT_EQ(orderParts(*home, orders.at(1)), QStringLiteral("T1 T2 verbucht"));
        }
    }
    int steps = 0;
    bool asideTold = false;
    for (int killAt = 1; killAt < 30; ++killAt) {
        SCOPED_TRACE("killed after write " + std::to_string(killAt));
        const auto home = freshFolder();
        prepareListJob(*home);
        ASSERT_FALSE(HasFailure());
        if (!night(*home, kFirstList, killAt, nullptr))
            break; // the booking has fewer writes: every one was tried
        steps = killAt;
        QFile::remove(home->file("QUORIX.LOG"));
        int code = -1;
        ASSERT_FALSE(night(*home, kNextList, 0, &code));
        const QString log = codepage::fromAnsi(home->readFile("QUORIX.LOG"));
        EXPECT_EQ(code, 0) << log.toStdString();
        EXPECT_EQ(orderParts(*home, orders.at(0)), QStringLiteral("T3 verbucht")) << log.toStdString();
        if (QFile::exists(home->file(orders.at(1)))) {
            EXPECT_EQ(state(*home, {}, true), reference) << log.toStdString();
            EXPECT_EQ(orderParts(*home, orders.at(1)), QStringLiteral("T1 T2 verbucht")) << log.toStdString();
        } else {
            // Cut off before its transaction committed: nothing of the
            // first list was booked (and its bytes are gone under the next).
            EXPECT_NE(GetParam(), Backend::Text) << log.toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("es wurde nichts verbucht"))) << log.toStdString();
            EXPECT_EQ(state(*home, {}, true), nextAlone) << log.toStdString();
        }
        EXPECT_FALSE(QFile::exists(home->file("K1 (3).WOP")));
        EXPECT_TRUE(leftovers(*home).isEmpty()) << leftovers(*home).join(' ').toStdString();
        EXPECT_EQ(QDir(home->file("archiv")).entryList(QDir::Files), QStringList{"auftrag 1.csv"});
        EXPECT_EQ(codepage::fromAnsi(home->readFile("archiv/auftrag 1.csv")), kNextList);
        EXPECT_TRUE(QDir(home->file("ablage")).entryList(QDir::Files).isEmpty());
        asideTold = asideTold || log.contains(QStringLiteral("Eine unterbrochene Buchung des Auftrags K1.WOP wurde "
                                                             "abgeschlossen. Unter dem Namen K1.WOP steht jetzt ein "
                                                             "anderer Auftrag"));
    }
    EXPECT_GE(steps, GetParam() == Backend::Text ? 4 : 3);
    EXPECT_TRUE(asideTold) << "no kill left the booking for the next list's run to finish";

    // The next list's run is another user's, with files private to him
    // (umask 077): he finishes the first booking on its own as well, or,
    // where he may not, holds it and books nothing - and the first user's
    // next run ends both jobs. Never a list booked twice or into the other
    // order.
    const testsupport::OtherUser other;
    if (!other.available())
        std::cout << "[  SKIPPED ] another user: " << other.skipReason().toStdString() << "\n";
    for (int killAt = 1; other.available() && killAt < 30; ++killAt) {
        SCOPED_TRACE("killed after write " + std::to_string(killAt) + ", the next list run by another user");
        const auto home = sharedFolder();
        prepareListJob(*home);
        ASSERT_TRUE(testsupport::OtherUser::share(home->path()));
        ASSERT_FALSE(HasFailure());
        if (!night(*home, kFirstList, killAt, nullptr))
            break;
        const QString killed = state(*home, {}, true);
        EXPECT_TRUE(home->writeFile("ablage/auftrag 1.csv", codepage::toAnsi(kNextList)));
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code, &other, "QUORIX_KILL_AT_BOOKING_STEP", 077, QStringLiteral("j.bat")));
        const QString log = codepage::fromAnsi(home->readFile("QUORIX.LOG"));
        const bool otherBooked = code == 0;
        if (otherBooked) {
            EXPECT_EQ(state(*home, {}, true), reference) << log.toStdString();
            EXPECT_EQ(orderParts(*home, orders.at(0)), QStringLiteral("T3 verbucht")) << log.toStdString();
        } else {
            EXPECT_EQ(state(*home, {}, true), killed) << log.toStdString();
        }
        ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", -1, QStringLiteral("j.bat")));
        const QString again = codepage::fromAnsi(home->readFile("QUORIX.LOG"));
        // The list the other user held back is booked now.
        if (!otherBooked) {
            EXPECT_EQ(code, 0) << again.toStdString();
        }
        EXPECT_EQ(orderParts(*home, orders.at(0)), QStringLiteral("T3 verbucht")) << again.toStdString();
        if (QFile::exists(home->file(orders.at(1)))) {
            EXPECT_EQ(state(*home, {}, true), reference) << again.toStdString();
            EXPECT_EQ(orderParts(*home, orders.at(1)), QStringLiteral("T1 T2 verbucht")) << again.toStdString();
        } else {
            // Cut off before its transaction committed: nothing of the
            // first list was booked.
            EXPECT_NE(GetParam(), Backend::Text) << again.toStdString();
            EXPECT_EQ(state(*home, {}, true), nextAlone) << again.toStdString();
        }
        EXPECT_FALSE(QFile::exists(home->file("K1 (3).WOP")));
        EXPECT_EQ(codepage::fromAnsi(home->readFile("archiv/auftrag 1.csv")), kNextList);
        EXPECT_TRUE(records(*home).isEmpty()) << records(*home).join(' ').toStdString();
    }

    // The run that finishes the first booking on its own killed at each of
    // its writes too (the free name chosen, the order made there, its list
    // recorded, the next list's booking), then run once more: the same end,
    // and no second copy of the first order.
    if (GetParam() != Backend::Text)
        return;
    int finishingSteps = 0;
    for (int killAt = 1; killAt < 30; ++killAt) {
        SCOPED_TRACE("the finishing run killed after write " + std::to_string(killAt));
        const auto home = freshFolder();
        prepareListJob(*home);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(night(*home, kFirstList, 1, nullptr));
        if (!night(*home, kNextList, killAt, nullptr))
            break;
        finishingSteps = killAt;
        // The first order saved aside and its booking's record gone: what
        // follows is the next list's own booking, killed at every step by
        // the test above.
        bool firstDone = QFile::exists(home->file(orders.at(1)));
        for (const QString& record : records(*home)) {
            booking::Journal j;
            firstDone = firstDone && booking::ReadJournal(home->file(record), j) && j.bookedAt.isEmpty();
        }
        QFile::remove(home->file("QUORIX.LOG"));
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", -1, QStringLiteral("j.bat")));
        const QString log = codepage::fromAnsi(home->readFile("QUORIX.LOG"));
        EXPECT_EQ(code, 0) << log.toStdString();
        EXPECT_EQ(state(*home, {}, true), reference) << log.toStdString();
        EXPECT_EQ(orderParts(*home, orders.at(0)), QStringLiteral("T3 verbucht")) << log.toStdString();
        EXPECT_EQ(orderParts(*home, orders.at(1)), QStringLiteral("T1 T2 verbucht")) << log.toStdString();
        EXPECT_FALSE(QFile::exists(home->file("K1 (3).WOP"))) << log.toStdString();
        EXPECT_TRUE(leftovers(*home).isEmpty()) << leftovers(*home).join(' ').toStdString();
        EXPECT_EQ(codepage::fromAnsi(home->readFile("archiv/auftrag 1.csv")), kNextList);
        if (firstDone)
            break;
    }
    // The tables, the free name, the order there, the list record, the
    // record's end.
    EXPECT_GE(finishingSteps, 5);
}

// ---- kept versions -----------------------------------------------------------------

// A version of the board table another program saved that a switch kept
// beside the table is named by every run until the user has removed it,
// with the file that holds what was booked since. A copy the user made under
// a name of the same kind is the user's own: no run names it.
TEST_P(InterruptedBookingTest, AKeptVersionOfATableIsNamedByEveryRunUntilItIsGone)
{
    if (GetParam() != Backend::Text)
        GTEST_SKIP() << "text tables only";
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    const auto home = freshFolder();
    addSecondOrder(*home);
    ASSERT_TRUE(home->writeFile("Platten_20261214_101500.DAT", home->readFile("Platten.DAT")));
    // Another program saves the table (as it was) in the moment of a switch
    // and at every swap of it: the switch keeps its last save beside it.
    QString kept;
    {
        const QString target = home->file("Platten.DAT");
        const QByteArray table = home->readFile("Platten.DAT");
        QByteArray read;
        atomicfile::FileIdentity identity;
        ASSERT_TRUE(atomicfile::readIdentified(target, read, identity));
        atomicfile::FileSet set;
        ASSERT_TRUE(set.add(target, table, &identity));
        const auto save = [&](const QString&) {
            ASSERT_TRUE(home->writeFile("Platten.ed", table));
            ASSERT_EQ(std::rename(QFile::encodeName(home->file("Platten.ed")).constData(),
                                  QFile::encodeName(target).constData()),
                      0);
        };
        atomicfile::setSwitchHook(save);
        atomicfile::setSwappedHook(save);
        EXPECT_FALSE(set.commit().ok);
        atomicfile::setSwitchHook({});
        atomicfile::setSwappedHook({});
        ASSERT_EQ(set.keptBeside().size(), 1);
        kept = QFileInfo(set.keptBeside().first()).fileName();
    }
    for (const QString& script : {QStringLiteral("v.bat"), QStringLiteral("w.bat")}) {
        SCOPED_TRACE(script.toStdString());
        QFile::remove(home->file("QUORIX.LOG"));
        int code = -1;
        ASSERT_FALSE(runBooking(*home, 0, &code, nullptr, "QUORIX_KILL_AT_BOOKING_STEP", -1, script));
        EXPECT_EQ(code, 0);
        const QString log = codepage::fromAnsi(home->readFile("QUORIX.LOG"));
        EXPECT_TRUE(log.contains(QStringLiteral("Neben ") + QDir::toNativeSeparators(home->file("Platten.DAT")) +
                                 QStringLiteral(" liegt ") + kept) &&
                    log.contains(QStringLiteral("steht nur dort, nicht in ") + kept))
            << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Platten_20261214_101500.DAT"))) << log.toStdString();
    }
    ASSERT_TRUE(QFile::remove(home->file(kept)));
    QFile::remove(home->file("QUORIX.LOG"));
    int code = -1;
    ASSERT_FALSE(runBooking(*home, 0, &code));
    EXPECT_FALSE(codepage::fromAnsi(home->readFile("QUORIX.LOG")).contains(QStringLiteral("Platten_2026")));
}

INSTANTIATE_TEST_SUITE_P(Backends, InterruptedBookingTest,
                         ::testing::Values(Backend::Text, Backend::Sqlite, Backend::Postgres), testsupport::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, TextTablesOfTwoUsers, ::testing::Values(Backend::Text), testsupport::backendName);

} // namespace
