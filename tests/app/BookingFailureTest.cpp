// A booking or batch run that meets a table it cannot write, a full disk, a
// lock it cannot take or a database it cannot open: the run fails with the
// reason in its log and error file, and nothing is marked booked that was
// not booked.
#include "app/Batch.h"
#include "app/StockBooking.h"
#include "foundation/DataModule.h"
#include "foundation/MasterTable.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "workspace/Booking.h"
#include "workspace/OrderErrors.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <utility>

#include <sys/stat.h>

namespace {

const QStringList Tables{"Platten.DAT", "Stangen.DAT", "Rest.DAT", "Artikel.DAT"};

bool booked(const QByteArray& order)
{
    return codepage::splitLines(codepage::fromAnsi(order)).contains(QStringLiteral("Verbucht"));
}

// ---------------------------------------------------------------- in process

class BookingFailureTest : public DemoWorkspaceTest {
protected:
    void SetUp() override
    {
        DemoWorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
        ASSERT_TRUE(home.writeFile("Kueche.WOP", testsupport::OptimisedDemoOrder()));
        Program().HomeDirectory = home.path();
        QDir::setCurrent(home.path());
        previousHandler = SetBookStockHandler(RunStockBooking);
        ResetBatchHooks();
        BatchHooks().CloseMainWindow = [] {};
        BatchErrors.clear();
        settings::set(QStringLiteral("Plattenbestand"), true);
        settings::set(QStringLiteral("Restbestand"), true);
        for (const QString& t : Tables)
            tablesBefore[t] = home.readFile(t);
    }
    void TearDown() override
    {
        atomicfile::setWriteFault({});
        ResetBatchHooks();
        SetBookStockHandler(previousHandler);
        Program().BatchRunning = false;
        DemoWorkspaceTest::TearDown();
    }
    QString log() const { return codepage::fromAnsi(home.readFile("QUORIX.LOG")); }
    void expectTablesAsBefore()
    {
        for (const QString& t : Tables)
            EXPECT_EQ(home.readFile(t), tablesBefore[t]) << t.toStdString();
    }
    BookStockHandler previousHandler;
    QMap<QString, QByteArray> tablesBefore;
};

// A table that cannot be written while "VERBUCHEN" books: no table is
// changed, the order is not marked booked, the line fails and the log and
// the error file say which table and why.
TEST_F(BookingFailureTest, ATableThatCannotBeWrittenFailsTheBookingAndBooksNothing)
{
    home.writeFile("v.bat", codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nVERBUCHEN\r\n")));
    atomicfile::setWriteFault([](const QString& path) { return path.endsWith(QLatin1String("Rest.DAT")); });
    EXPECT_FALSE(RunBatchScript(home.file("v.bat")));
    atomicfile::setWriteFault({});
    EXPECT_EQ(BatchExitCode(), 1);
    expectTablesAsBefore();
    EXPECT_FALSE(booked(home.readFile("Kueche.WOP")));
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("FEHLER: Der Lagerbestand wurde nicht verbucht.")) &&
                text.contains(QStringLiteral("Rest.DAT")) && text.contains(QStringLiteral("Kein Speicherplatz")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("VERBUCHEN=\r\n")) && text.contains(QStringLiteral("[OK]  \r\n")));
    const QString err = codepage::fromAnsi(home.readFile("Kueche.ERR"));
    EXPECT_TRUE(err.contains(QStringLiteral("Der Lagerbestand wurde nicht verbucht.")) && err.contains(QStringLiteral("Rest.DAT")))
        << err.toStdString();
    EXPECT_TRUE(QDir(home.path()).entryList({"Buchung-*"}).isEmpty());
    // Written again, the booking goes through once.
    EXPECT_TRUE(RunBatchScript(home.file("v.bat"))) << log().toStdString();
    EXPECT_TRUE(booked(home.readFile("Kueche.WOP")));
    EXPECT_NE(home.readFile("Platten.DAT"), tablesBefore["Platten.DAT"]);
}

// The booking writes the boards, then the remnants cannot be written (a
// disk error), and the boards cannot be written back either (the disk full
// by then): the
// booking is in the board table and cannot be taken out. The message says
// the stock was booked only in part and names the table the booking could
// not be taken out of; the next run, with the disk free, finishes the
// booking - the boards as the booking wrote them, booked once, the order
// marked.
TEST_F(BookingFailureTest, ABookingThatCannotBeTakenBackNamesTheTableItCannotWrite)
{
    home.writeFile("v.bat", codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nVERBUCHEN\r\n")));
    QByteArray boardsBooked;
    atomicfile::setSwappedHook([&](const QString& target) {
        if (target.endsWith(QLatin1String("/Platten.DAT")) && boardsBooked.isEmpty())
            boardsBooked = home.readFile("Platten.DAT");
    });
    atomicfile::setSyncFault([](const QString& path) { return path.endsWith(QLatin1String("/Rest.DAT")); });
    atomicfile::setWriteFault([&](const QString& path) {
        return !boardsBooked.isEmpty() && path.endsWith(QLatin1String("Platten.DAT"));
    });
    EXPECT_FALSE(RunBatchScript(home.file("v.bat")));
    atomicfile::setWriteFault({});
    atomicfile::setSyncFault({});
    atomicfile::setSwappedHook({});
    EXPECT_EQ(BatchExitCode(), 1);
    ASSERT_FALSE(boardsBooked.isEmpty());
    EXPECT_EQ(home.readFile("Platten.DAT"), boardsBooked);
    EXPECT_FALSE(booked(home.readFile("Kueche.WOP")));
    const QString err = codepage::fromAnsi(home.readFile("Kueche.ERR"));
    EXPECT_TRUE(err.contains(QStringLiteral("Der Lagerbestand wurde nur zum Teil verbucht: die Buchung kann aus "
                                            "Platten.DAT nicht wieder herausgenommen werden, die Tabelle kann nicht "
                                            "geschrieben werden.")) &&
                err.contains(QStringLiteral("Kein Speicherplatz")))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("()"))) << err.toStdString();
    EXPECT_EQ(QDir(home.path()).entryList({"Buchung-*"}).size(), 1);
    // The next run finishes it, once.
    EXPECT_TRUE(RunBatchScript(home.file("v.bat"))) << log().toStdString();
    EXPECT_TRUE(booked(home.readFile("Kueche.WOP")));
    EXPECT_EQ(home.readFile("Platten.DAT"), boardsBooked);
    EXPECT_NE(home.readFile("Rest.DAT"), tablesBefore["Rest.DAT"]);
    EXPECT_TRUE(QDir(home.path()).entryList({"Buchung-*"}).isEmpty());
}

// The tables the end of a run saves: one that cannot be saved fails the
// run with its reason.
TEST_F(BookingFailureTest, AMasterTableThatCannotBeSavedAtTheEndFailsTheRun)
{
    CreateTables();
    for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest})
        ASSERT_TRUE(t->Open());
    ASSERT_TRUE(Kunden->First());
    Kunden->SetField(2, QStringLiteral("Neue Straße 1"));
    home.writeFile("a.bat", codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nAUFTRAGSNUMMER=Kueche\r\nCSV_DATEI=x\r\n")));
    atomicfile::setWriteFault([](const QString& path) { return path.endsWith(QLatin1String("Kunden.DAT")); });
    EXPECT_FALSE(RunBatchScript(home.file("a.bat")));
    atomicfile::setWriteFault({});
    EXPECT_EQ(BatchExitCode(), 1);
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("FEHLER: Tabelle Kunden konnte nicht gespeichert werden:")) &&
                text.contains(QStringLiteral("Kein Speicherplatz")))
        << text.toStdString();
    EXPECT_TRUE(codepage::fromAnsi(home.readFile("Kueche.ERR")).contains(QStringLiteral("Tabelle Kunden")))
        << QDir(home.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

// ---------------------------------------------------------------- the program

class BatchFailureProgramTest : public ::testing::Test {
protected:
    int run(const QString& folder, const QString& script)
    {
        QProcess p;
        testsupport::startBatchProgram(p, folder, script, home.path());
        if (!p.waitForFinished(120000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
    testsupport::TempHome home;
};

// PDF.LOCK that cannot be opened (here a folder of that name): the run does
// not go on unlocked, it fails with the reason in its log and error file.
TEST_F(BatchFailureProgramTest, ALockThatCannotBeTakenFailsTheRun)
{
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("PDF.LOCK")));
    const QByteArray order = home.readFile("Kueche.WOP");
    home.writeFile("a.bat", codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nAUFTRAGSNUMMER=Kueche\r\nOPTIMIEREN\r\nSPEICHERN\r\n")));
    EXPECT_EQ(run(home.path(), "a.bat"), 1);
    const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
    EXPECT_TRUE(log.contains(QStringLiteral("FEHLER: PDF.LOCK kann nicht gesperrt werden: Der Name bezeichnet ein Verzeichnis")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("SPEICHERN")));
    EXPECT_EQ(home.readFile("Kueche.WOP"), order);
    EXPECT_TRUE(codepage::fromAnsi(home.readFile("a.ERR")).contains(QStringLiteral("PDF.LOCK kann nicht gesperrt werden")));
}

// The lock a run creates may be opened by every user who shares the folder,
// whatever the umask of the one who ran first: every user of a folder every
// user writes into, the group of a setgid group folder (and read, not
// written, by everyone else there).
TEST_F(BatchFailureProgramTest, TheLockFileIsMadeForEveryUserOfTheFolder)
{
    for (const auto& [folder, rights] : {std::pair{0777u, 0666u}, std::pair{02775u, 0664u}}) {
        testsupport::TempHome shared;
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), folder), 0);
        shared.writeFile("a.bat", "LOGFILE=N\r\n");
        const mode_t old = ::umask(077);
        const int code = run(shared.path(), "a.bat");
        ::umask(old);
        EXPECT_EQ(code, 0);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(shared.file("PDF.LOCK")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, rights) << std::oct << folder;
    }
}

// A database that cannot be opened: no question waits, the run fails with
// the reason in its log and error file.
TEST_F(BatchFailureProgramTest, ADatabaseThatCannotBeOpenedFailsTheRunWithItsReason)
{
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    QByteArray ini = home.readFile("QUORIX.INI");
    ASSERT_TRUE(ini.contains("\r\nDatenbank=\r\n"));
    ini.replace("\r\nDatenbank=\r\n", "\r\nDatenbank=Provider=SQLite;Data Source=fehlt/Stammdaten.db3\r\n");
    ASSERT_TRUE(home.writeFile("QUORIX.INI", ini));
    home.writeFile("a.bat", codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nAUFTRAGSNUMMER=Kueche\r\nVERBUCHEN\r\n")));
    EXPECT_EQ(run(home.path(), "a.bat"), 1);
    const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("FEHLER: Die Datenbank kann nicht geöffnet werden: \\S"))))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("VERBUCHEN")));
    // The run failed before its first line named an order.
    EXPECT_TRUE(codepage::fromAnsi(home.readFile("a.ERR")).contains(QStringLiteral("Die Datenbank kann nicht geöffnet werden")));
}

// A full disk. Where the data folder is full nothing is booked; where only
// the order's folder is full the stock is booked, the run says that the
// order was not saved, and once there is room again the next run marks the
// order without booking the stock a second time.
TEST_F(BatchFailureProgramTest, AFullDiskSaysWhatWasBookedAndTheNextRunBooksNothingTwice)
{
    testsupport::SmallDisk disk(1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    ASSERT_FALSE(testsupport::OptimisedDemoOrder().isEmpty());
    // The reference: the booking on a disk with room.
    testsupport::TempHome reference;
    ASSERT_TRUE(reference.copyFrom(testsupport::demoPath()));
    ASSERT_TRUE(reference.writeFile("Kueche.WOP", testsupport::OptimisedDemoOrder()));
    reference.writeFile("v.bat", codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nVERBUCHEN\r\n")));
    ASSERT_EQ(run(reference.path(), "v.bat"), 0);

    const auto write = [&](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    {
        SCOPED_TRACE("the data folder is full");
        for (const QString& name : QDir(testsupport::demoPath()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(testsupport::demoPath(name), disk.file(name)));
        ASSERT_TRUE(write(disk.file("Kueche.WOP"), testsupport::OptimisedDemoOrder()));
        ASSERT_TRUE(write(disk.file("v.bat"), codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nVERBUCHEN\r\n"))));
        ASSERT_TRUE(write(disk.file("QUORIX.LOG"), "\r\n"));
        ASSERT_TRUE(write(disk.file("PDF.LOCK"), ""));
        QMap<QString, QByteArray> before;
        for (const QString& t : Tables)
            before[t] = read(disk.file(t));
        ASSERT_TRUE(disk.fill());
        EXPECT_EQ(run(disk.path(), "v.bat"), 1);
        for (const QString& t : Tables)
            EXPECT_EQ(read(disk.file(t)), before[t]) << t.toStdString();
        EXPECT_FALSE(booked(read(disk.file("Kueche.WOP"))));
        const QString log = codepage::fromAnsi(read(disk.file("QUORIX.LOG")));
        EXPECT_TRUE(log.contains(QStringLiteral("FEHLER: Der Lagerbestand wurde nicht verbucht.")) &&
                    log.contains(QRegularExpression(QStringLiteral("Kein (freier )?Speicherplatz"))))
            << log.toStdString();
        disk.unfill();
        for (const QString& name : QDir(disk.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(disk.file(name));
    }
    {
        SCOPED_TRACE("the order's folder is full");
        ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
        ASSERT_TRUE(write(disk.file("Kueche.WOP"), testsupport::OptimisedDemoOrder()));
        const QString script = QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=") + disk.file("Kueche.WOP") +
                               QStringLiteral("\r\nVERBUCHEN\r\n");
        home.writeFile("v.bat", codepage::toAnsi(script));
        ASSERT_TRUE(disk.fill());
        EXPECT_EQ(run(home.path(), "v.bat"), 1);
        const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
        EXPECT_TRUE(log.contains(QStringLiteral("Der Lagerbestand wurde verbucht, der Auftrag konnte aber nicht als "
                                                "verbucht gespeichert werden.")))
            << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Lagerbestand wurde nicht verbucht"))) << log.toStdString();
        EXPECT_FALSE(booked(read(disk.file("Kueche.WOP"))));
        for (const QString& t : Tables)
            EXPECT_EQ(home.readFile(t), reference.readFile(t)) << t.toStdString();

        disk.unfill();
        EXPECT_EQ(run(home.path(), "v.bat"), 0) << codepage::fromAnsi(home.readFile("QUORIX.LOG")).toStdString();
        EXPECT_TRUE(booked(read(disk.file("Kueche.WOP"))));
        for (const QString& t : Tables)
            EXPECT_EQ(home.readFile(t), reference.readFile(t)) << t.toStdString();
        EXPECT_TRUE(QDir(home.path()).entryList({"Buchung-*"}).isEmpty());
    }
}

} // namespace
