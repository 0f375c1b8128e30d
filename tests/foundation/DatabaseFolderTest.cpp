// The SQLite database another user's settings file names, in a folder of
// his: the folder is reached once, judged through its handle, and SQLite
// opens the file through that very folder. The other user swaps his folder
// for a link to root's private folder after the judgement - at a fixed
// point and in a loop of his own process while root's connections open and
// write - and root's private database stays as it was.

#include "foundation/DataModule.h"
#include "platform/DatabaseFolder.h"
#include "platform/NameGate.h"
#include "platform/ProgramState.h"
#include "tests/support/FileWriters.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

class DatabaseFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!other.available())
            GTEST_SKIP() << other.skipReason().toStdString();
        Program().reset();
        ASSERT_TRUE(chmodPath(shared.path(), 0777));
        ASSERT_TRUE(chmodPath(secret.path(), 0700));
        Program().HomeDirectory = shared.path();
        // Root's private database, with one row.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("geheim"));
            db.setDatabaseName(secret.file("Stamm.db3"));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE geheim (wert TEXT)")));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO geheim VALUES ('nur für mich')")));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("geheim"));
        ASSERT_TRUE(chmodPath(secret.file("Stamm.db3"), 0600));
        secretBytes = secret.readFile("Stamm.db3");
        ASSERT_FALSE(secretBytes.isEmpty());
        // His folder in the shared one, his empty database in it, and his
        // settings file naming it.
        ASSERT_EQ(other.run([&] {
            return QDir().mkdir(shared.file("seins")) && QFile(shared.file("seins/Stamm.db3")).open(QIODevice::WriteOnly)
                       ? QStringLiteral("ok")
                       : QStringLiteral("not made");
        }),
                  "ok");
        Program().DatabaseMode = true;
        Program().DatabaseString = "Provider=SQLite;Data Source=" + shared.file("seins/Stamm.db3");
        ASSERT_EQ(other.plant(shared.path(), {{"QUORIX.INI", "[Version]\r\nDatenbank=" +
                                                                  Program().DatabaseString.toUtf8() + "\r\n"}}),
                  "ok");
        Program().DatabaseFrom = settings::Origin{shared.file("QUORIX.INI"), writersOfFile(shared.file("QUORIX.INI"))};
    }
    void TearDown() override { Program().reset(); }
    void expectSecretUntouched() const
    {
        EXPECT_EQ(secret.readFile("Stamm.db3"), secretBytes);
        QStringList names = QDir(secret.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(names, QStringList{"Stamm.db3"});
    }
    // Writes a row through the connection `name`; whether it was written.
    static bool writeRow(const QString& name)
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery q(db);
        const bool written = q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS buchung (wert TEXT)")) &&
                             q.exec(QStringLiteral("INSERT INTO buchung VALUES ('root')"));
        q.finish();
        return written;
    }
    const OtherUser other;
    TempHome shared, secret;
    QByteArray secretBytes;
};

} // namespace

// Judged, then swapped: the other user renames his folder away and puts a
// link to root's private folder at its name, where a name now leads (a
// connection by that name would be to root's database). The connection
// through the folder held since the judgement writes into his folder, now
// under its new name; root's database stays as it was. A connection reached
// afresh after the swap is refused, naming his link.
TEST_F(DatabaseFolder, AFolderSwappedAfterTheJudgementLeadsTheConnectionNowhereElse)
{
    databasefolder::Place place;
    QString reason;
    ASSERT_EQ(databasefolder::reach(shared.file("seins/Stamm.db3"), place, &reason), 0) << reason.toStdString();
    EXPECT_TRUE(namegate::databaseRefusalAt(
                    namegate::Named::from(Program().DatabaseString, "Datenbank", *Program().DatabaseFrom), place.folder,
                    place.name)
                    .isEmpty());
    ASSERT_EQ(other.swapFolder(shared.file("seins"), shared.file("seins.weg"), secret.path()), "ok");
    ASSERT_EQ(QFileInfo(shared.file("seins/Stamm.db3")).canonicalFilePath(), secret.file("Stamm.db3"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("gehalten"));
        db.setDatabaseName(databasefolder::sqliteName(place));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        ASSERT_TRUE(db.open());
        EXPECT_TRUE(writeRow(QStringLiteral("gehalten")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("gehalten"));
    databasefolder::release(place);
    expectSecretUntouched();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("nachsehen"));
        db.setDatabaseName(shared.file("seins.weg/Stamm.db3"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT wert FROM buchung")) && q.next() && q.value(0).toString() == "root");
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("nachsehen"));

    QString error;
    EXPECT_FALSE(OpenDatabaseConnection(Program().DatabaseString, QStringLiteral("danach"), &error));
    ReleaseDatabaseConnection(QStringLiteral("danach"));
    EXPECT_TRUE(error.startsWith(shared.file("seins") + " ist eine Verknüpfung eines anderen Benutzers (" + other.name() + ")"))
        << error.toStdString();
    expectSecretUntouched();
}

// His own process swaps his folder for the link and back, again and again,
// while root's connections open his database and book into it, as the
// program's runs do: root's database is never opened; what is refused is
// said, and what opens is his.
TEST_F(DatabaseFolder, AnotherUsersSwapLoopNeverLeadsRootsConnectionIntoRootsDatabase)
{
    QProcess loop;
    loop.setProgram(QStringLiteral("/bin/sh"));
    loop.setArguments({QStringLiteral("-c"),
                       QStringLiteral("cd '%1' || exit 1; while :; do mv seins seins.weg && ln -s '%2' seins; "
                                      "rm -f seins; mv seins.weg seins; done")
                           .arg(shared.path(), secret.path())});
    const unsigned uid = other.uid(), gid = other.gid();
    loop.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
    });
    loop.start();
    ASSERT_TRUE(loop.waitForStarted());
    int opened = 0, refused = 0;
    for (int i = 0; i < 60; ++i) {
        const QString name = QStringLiteral("schleife-%1").arg(i);
        QString error;
        if (OpenDatabaseConnection(Program().DatabaseString, name, &error)) {
            if (writeRow(name))
                ++opened;
        } else {
            EXPECT_FALSE(error.isEmpty());
            ++refused;
        }
        ReleaseDatabaseConnection(name);
    }
    loop.kill();
    loop.waitForFinished();
    EXPECT_EQ(opened + refused, 60);
    EXPECT_GT(opened, 0);
    expectSecretUntouched();
    // Every booking is in his database, wherever his folder stands now.
    const QString his = QFileInfo(shared.file("seins.weg")).isDir() ? shared.file("seins.weg") : shared.file("seins");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("nachzaehlen"));
        db.setDatabaseName(his + "/Stamm.db3");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM buchung")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), opened);
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("nachzaehlen"));
}
