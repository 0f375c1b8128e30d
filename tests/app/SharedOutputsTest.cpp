// Two Unix users run jobs one after the other on one shared data folder:
// what the first run writes gets its rights by the one rule for the files
// of a folder, and the second run, which must write over them after its
// booking, books only when it can.
#include "platform/Codepage.h"
#include "foundation/BookingJournal.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace testsupport;

namespace {

int rightsOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

// The root user's run at a private umask (077) leaves its new list, saw
// files and plan private; the other user's run refuses its booking before it
// books, naming the list it could not write afterwards - nothing booked,
// its order untouched. At an open umask (000) the same outputs are every
// user's, and the other user's run books and writes them.
TEST(SharedOutputs, TheNextUsersRunBooksOnlyWhenItCanWriteItsOutputs)
{
    const OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    struct Case {
        int rootUmask;
        int outputRights;  // of root's new outputs
        int secondExit;    // of the other user's run
    };
    for (const Case c : {Case{077, 0600, 1}, Case{000, 0666, 0}}) {
        SCOPED_TRACE(c.rootUmask);
        TempHome home;
        ASSERT_TRUE(home.copyFrom(demoPath()));
        ASSERT_TRUE(QFile::copy(home.file("Kueche.WOP"), home.file("Zweiter.WOP")));
        ASSERT_TRUE(OtherUser::share(home.path()));
        ASSERT_TRUE(home.writeFile("a.bat", codepage::toAnsi(QStringLiteral(
                                                "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\n"
                                                "EXPORT TEILELISTE=teile.csv\r\nEXPORT ALTENDORF=Kueche.SAW\r\n"
                                                "PDF SCHNITTPLAN\r\n"))));
        ASSERT_TRUE(home.writeFile("b.bat", codepage::toAnsi(QStringLiteral(
                                                "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Zweiter.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\n"
                                                "PDF SCHNITTPLAN\r\nEXPORT TEILELISTE=teile.csv\r\n"))));
        ASSERT_TRUE(OtherUser::share(home.path()));
        const auto log = [&] { return codepage::fromAnsi(home.readFile("QUORIX.LOG")).toStdString(); };

        QProcess first;
        startBatchProgram(first, home.path(), QStringLiteral("a.bat"), home.path(), c.rootUmask);
        ASSERT_TRUE(first.waitForFinished(180000));
        ASSERT_EQ(first.exitCode(), 0) << log();
        // The order it booked was there before: it keeps its rights.
        EXPECT_EQ(rightsOf(home.file("Kueche.WOP")), 0666);
        const QStringList outputs{"teile.csv", "Kueche_Schnittplan.PDF"};
        const QStringList saws = QDir(home.path()).entryList({"Kueche.*.SAW"}, QDir::Files);
        EXPECT_FALSE(saws.isEmpty());
        for (const QString& name : outputs + saws)
            EXPECT_EQ(rightsOf(home.file(name)), c.outputRights) << name.toStdString();
        // The log every run of the folder appends to stays every user's.
        EXPECT_EQ(rightsOf(home.file("QUORIX.LOG")), 0666);

        const QByteArray boards = home.readFile("Platten.DAT"), order = home.readFile("Zweiter.WOP");
        QProcess second;
        other.startBatchProgram(second, home.path(), QStringLiteral("b.bat"), home.path(), 077);
        ASSERT_TRUE(second.waitForFinished(180000));
        EXPECT_EQ(second.exitCode(), c.secondExit) << log();
        const QString errors = codepage::fromAnsi(home.readFile("Zweiter.ERR"));
        if (c.secondExit == 0) {
            EXPECT_NE(home.readFile("Platten.DAT"), boards);
            EXPECT_TRUE(booking::OrderFileMarkedBooked(home.file("Zweiter.WOP"))) << log();
            EXPECT_FALSE(QFile::exists(home.file("Zweiter.ERR")));
            EXPECT_EQ(rightsOf(home.file("teile.csv")), 0666) << "a replaced list keeps its rights";
            continue;
        }
        // Refused before the booking: nothing booked, the order as it was,
        // and the error file names the line and the list.
        EXPECT_EQ(home.readFile("Platten.DAT"), boards);
        EXPECT_EQ(home.readFile("Zweiter.WOP"), order);
        EXPECT_TRUE(errors.startsWith(QStringLiteral("Fehler in Zeile 4: VERBUCHEN\r\nLagerbestand wurde nicht verbucht:")))
            << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("Zeile 6 (EXPORT TEILELISTE=teile.csv): Die vorhandene Datei %1 ist "
                                                   "schreibgeschützt; sie gehört dem Benutzer root.")
                                        .arg(home.file("teile.csv"))))
            << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("Zeile 5"))) << "a new plan can be written: " << errors.toStdString();
    }
}
