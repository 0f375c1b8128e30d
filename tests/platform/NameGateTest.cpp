// The one gate for names read from files: a name another user could have
// written leads the program only as far as that user could go himself, a
// program or a database is taken only from a file no one but the running
// user, root and the data folder's owner could write, and a refusal tells
// that user nothing he could not see himself.

#include "platform/NameGate.h"
#include "platform/ProgramState.h"
#include "tests/support/FileWriters.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using namegate::Named;
using namegate::Use;

namespace {

// The data folder the test gives, whatever the test ends with.
struct HomeKept {
    QString before = Program().HomeDirectory;
    ~HomeKept() { Program().HomeDirectory = before; }
};

Named namedIn(const QString& file, const QString& value, const QString& key = QStringLiteral("Pfad"))
{
    return Named::from(value, key, {file, writersOfFile(file)});
}

} // namespace

// Another user's settings file in a shared folder (0777) names root's
// private file, a name in root's private folder that is not there, that
// folder, and a file of the shared folder: each use the gate serves is
// refused for what lies in the private folder - with the same words
// whether something is there or not - and taken for the shared folder;
// the same names from root's own file are all taken. A program or a
// database the other user's file names is refused wherever it points.
TEST(NameGate, EveryUseOfANameIsJudgedByTheWritersOfTheFileThatGaveIt)
{
    OTHER_USER_OR_SKIP(other);
    HomeKept kept;
    TempHome shared;
    ASSERT_TRUE(chmodPath(shared.path(), 0777));
    Program().HomeDirectory = shared.path();
    ASSERT_EQ(other.plant(shared.path(), {{"FREMD.INI", "[Grundwerte]\r\n"}, {"liste.txt", "a\r\n"}}), "ok");
    ASSERT_TRUE(shared.writeFile("EIGEN.INI", "[Grundwerte]\r\n"));
    ASSERT_TRUE(chmodPath(shared.file("EIGEN.INI"), 0644));
    PrivateFile secret;
    const QString missing = secret.dir.file("fehlt.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(secret.dir.file("pipe")).constData(), 0600), 0);

    struct Case {
        Use use;
        QString path;
        bool refusedFromOther;
    };
    const Case cases[] = {
        {Use::Read, secret.path(), true},
        {Use::Read, missing, true},
        {Use::Read, secret.dir.file("pipe"), true},
        {Use::Read, shared.file("liste.txt"), false},
        {Use::Read, shared.file("fehlt.txt"), false}, // he could see that himself
        {Use::Write, secret.path(), true},
        {Use::Write, missing, true},
        {Use::Write, shared.file("Datenbank.LOG"), false},
        {Use::Replace, secret.path(), true},
        {Use::Replace, missing, true},
        {Use::Replace, shared.file("etiketten.txt"), false},
        {Use::Folder, secret.dir.path(), true},
        {Use::Folder, secret.dir.file("neu"), true},
        {Use::Folder, shared.file("pdf"), false},
        {Use::Program, QStringLiteral("/bin/true"), true},
        {Use::Program, missing, true},
        {Use::Database, QString(), true},
    };
    QHash<int, QString> wordsOfUse; // the words of the first refusal of each use, the name taken out
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " use " + std::to_string(int(c.use)));
        const QString foreign = namegate::refusal(namedIn(shared.file("FREMD.INI"), c.path), c.path, c.use);
        EXPECT_EQ(!foreign.isEmpty(), c.refusedFromOther) << foreign.toStdString();
        EXPECT_TRUE(namegate::refusal(namedIn(shared.file("EIGEN.INI"), c.path), c.path, c.use).isEmpty());
        if (foreign.isEmpty())
            continue;
        for (const QString& part : {shared.file("FREMD.INI"), other.name()})
            EXPECT_TRUE(foreign.contains(part)) << part.toStdString() << " in " << foreign.toStdString();
        // Nothing of what stands in the private folder: the same words for
        // a file, a pipe and nothing.
        QString words = foreign;
        words.replace(QDir::toNativeSeparators(c.path), QStringLiteral("<Name>"));
        if (c.use != Use::Folder && c.path.startsWith(secret.dir.path())) {
            const auto seen = wordsOfUse.constFind(int(c.use));
            if (seen == wordsOfUse.constEnd())
                wordsOfUse.insert(int(c.use), words);
            else
                EXPECT_EQ(words, seen.value());
        }
    }
    ASSERT_EQ(::unlink(QFile::encodeName(secret.dir.file("pipe")).constData()), 0);
    secret.expectUntouched();
}

// openNamedToRead, the reader of pictures and lists a file names, says the
// same for a private file that is there, one that is not and a pipe: a
// writer of the naming file learns nothing of a folder he may not look
// into; what he could see himself (nothing at a name of the shared folder)
// is said as it is.
TEST(NameGate, TheNamedReaderTellsNoMoreThanTheWritersCouldSee)
{
    OTHER_USER_OR_SKIP(other);
    TempHome shared;
    ASSERT_TRUE(chmodPath(shared.path(), 0777));
    ASSERT_EQ(other.plant(shared.path(), {{"PDF.INI", "[PDF]\r\n"}}), "ok");
    const filehandle::Writers writers = writersOfFile(shared.file("PDF.INI"));
    PrivateFile secret;
    ASSERT_EQ(::mkfifo(QFile::encodeName(secret.dir.file("pipe")).constData(), 0600), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(secret.dir.file("ordner")).constData(), 0700), 0);
    QStringList words;
    for (const QString& name : {QStringLiteral("geheim.txt"), QStringLiteral("fehlt.jpg"), QStringLiteral("pipe"),
                                QStringLiteral("ordner")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = secret.dir.file(name);
        int handle = -1;
        ASSERT_EQ(filehandle::openNamedToRead(writers, path, &handle), filehandle::kBeyondWriters);
        words << filehandle::openReason(filehandle::kBeyondWriters, path).replace(path, QStringLiteral("<Name>"));
    }
    EXPECT_EQ(words.count(words.first()), words.size()) << words.join('\n').toStdString();
    EXPECT_TRUE(words.first().contains(other.name())) << words.first().toStdString();
    int handle = -1;
    EXPECT_EQ(filehandle::openNamedToRead(writers, shared.file("fehlt.jpg"), &handle), ENOENT);
    ASSERT_EQ(::unlink(QFile::encodeName(secret.dir.file("pipe")).constData()), 0);
    ASSERT_EQ(::rmdir(QFile::encodeName(secret.dir.file("ordner")).constData()), 0);
    secret.expectUntouched();
}

// Programs and databases: a settings file of the data folder's owner (the
// administrator who set the folder up) names them for every worker but
// root, who trusts no one but root; one of another user is refused. A
// program itself must be no one else's to write or replace: root's program
// in a folder every user may write into is refused, in a sticky folder of
// root's it is taken.
TEST(NameGate, ProgramsAndDatabasesAreTakenFromTheRunningUserRootAndTheDataFolderOwner)
{
    OTHER_USER_OR_SKIP(other);
    HomeKept kept;
    TempHome shared;
    ASSERT_TRUE(chmodPath(shared.path(), 0777));
    ASSERT_EQ(other.plant(shared.path(), {{"QUORIX.INI", "[Programme]\r\n"}}), "ok");
    TempHome programs;
    ASSERT_TRUE(chmodPath(programs.path(), 0755));
    ASSERT_TRUE(programs.writeFile("liste", "#!/bin/sh\nexit 0\n"));
    ASSERT_TRUE(chmodPath(programs.file("liste"), 0755));
    const Named program = namedIn(shared.file("QUORIX.INI"), programs.file("liste"), QStringLiteral("AuflistePfad"));
    const Named database = namedIn(shared.file("QUORIX.INI"), QStringLiteral("Provider=SQLite;Data Source=x.db"),
                                   QStringLiteral("Datenbank"));

    // The data folder is root's: the other user's file names nothing to start.
    Program().HomeDirectory = shared.path();
    const QString refused = namegate::refusal(program, programs.file("liste"), Use::Program);
    EXPECT_TRUE(refused.startsWith("Das Programm " + programs.file("liste") + " wird nicht gestartet"))
        << refused.toStdString();
    for (const QString& part : {QStringLiteral("AuflistePfad"), shared.file("QUORIX.INI"), other.name()})
        EXPECT_TRUE(refused.contains(part)) << part.toStdString();
    const QString noDatabase = namegate::refusal(database, QString(), Use::Database);
    EXPECT_TRUE(noDatabase.startsWith("Die Datenbank wird nicht geöffnet")) << noDatabase.toStdString();
    EXPECT_FALSE(noDatabase.contains("x.db")); // a connection text may hold a password

    // The other user set the data folder up: his file names nothing for
    // root, who trusts only root - in the same words.
    ASSERT_EQ(::chown(QFile::encodeName(shared.path()).constData(), other.uid(), other.gid()), 0);
    EXPECT_EQ(namegate::refusal(program, programs.file("liste"), Use::Program), refused);
    EXPECT_EQ(namegate::refusal(database, QString(), Use::Database), noDatabase);
    // For a worker, the administrator who set the data folder up names
    // them: the folder and its settings file of a user the system does not
    // know otherwise (uid 4242), met by the other user's process; another
    // user's file still names none for him.
    TempHome admins;
    ASSERT_TRUE(chmodPath(admins.path(), 0755));
    ASSERT_TRUE(admins.writeFile("QUORIX.INI", "[Programme]\r\n"));
    for (const QString& path : {admins.path(), admins.file("QUORIX.INI")})
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4242, 4242), 0);
    const Named adminsProgram = namedIn(admins.file("QUORIX.INI"), programs.file("liste"), QStringLiteral("AuflistePfad"));
    const Named adminsDatabase =
        namedIn(admins.file("QUORIX.INI"), QStringLiteral("Provider=QPSQL;Host=db"), QStringLiteral("Datenbank"));
    ASSERT_TRUE(admins.writeFile("DRITTER.INI", "[Programme]\r\n"));
    ASSERT_EQ(::chown(QFile::encodeName(admins.file("DRITTER.INI")).constData(), 4243, 4243), 0);
    const Named thirdsProgram = namedIn(admins.file("DRITTER.INI"), programs.file("liste"), QStringLiteral("AuflistePfad"));
    Program().HomeDirectory = admins.path();
    EXPECT_FALSE(namegate::refusal(adminsProgram, programs.file("liste"), Use::Program).isEmpty());
    EXPECT_FALSE(namegate::refusal(adminsDatabase, QString(), Use::Database).isEmpty());
    EXPECT_EQ(other.run([&] {
        return QStringLiteral("%1|%2|%3")
            .arg(namegate::refusal(adminsProgram, programs.file("liste"), Use::Program).isEmpty())
            .arg(namegate::refusal(adminsDatabase, QString(), Use::Database).isEmpty())
            .arg(namegate::refusal(thirdsProgram, programs.file("liste"), Use::Program).isEmpty());
    }),
              "1|1|0");
    Program().HomeDirectory = shared.path();

    // Root's own program where another user could put his in its place.
    TempHome open;
    ASSERT_TRUE(chmodPath(open.path(), 0777));
    ASSERT_TRUE(open.writeFile("liste", "#!/bin/sh\nexit 0\n"));
    ASSERT_TRUE(chmodPath(open.file("liste"), 0755));
    const QString replaceable = namegate::refusal(Named::own(open.file("liste")), open.file("liste"), Use::Program);
    EXPECT_TRUE(replaceable.contains(other.name()) || replaceable.contains("jeder Benutzer")) << replaceable.toStdString();
    ASSERT_TRUE(chmodPath(open.path(), 01777));
    EXPECT_TRUE(namegate::refusal(Named::own(open.file("liste")), open.file("liste"), Use::Program).isEmpty());
    // The other user's own program there is his to change: refused where
    // he is not the data folder's owner - and for root also where he is,
    // also where he made it 0555.
    ASSERT_EQ(other.plant(open.path(), {{"seins", "#!/bin/sh\nexit 0\n"}}), "ok");
    ASSERT_TRUE(chmodPath(open.file("seins"), 0555));
    Program().HomeDirectory = programs.path();
    EXPECT_FALSE(namegate::refusal(Named::own(open.file("seins")), open.file("seins"), Use::Program).isEmpty());
    Program().HomeDirectory = shared.path();
    const QString his = namegate::refusal(Named::own(open.file("seins")), open.file("seins"), Use::Program);
    EXPECT_TRUE(his.contains("(" + other.name() + ")")) << his.toStdString();
}

// A database file a settings file of a group folder names (setgid 2775,
// every member may write the settings file): used where every writer of
// that file could read and write it and the files SQLite keeps beside it,
// and make those there; refused for root's file in that folder, for a
// journal of root's beside a shared file, and for anything in root's
// private folder - there in the same words whether a file is there or not.
// A server database is still taken only from a trusted file.
TEST(NameGate, ADatabaseFileLeadsNoFurtherThanTheWritersOfTheFileNamingIt)
{
    OTHER_USER_OR_SKIP(other);
    HomeKept kept;
    TempHome group;
    ASSERT_EQ(::chown(QFile::encodeName(group.path()).constData(), 0, other.gid()), 0);
    ASSERT_TRUE(chmodPath(group.path(), 02775));
    Program().HomeDirectory = group.path();
    ASSERT_EQ(other.plant(group.path(), {{"QUORIX.INI", "[Version]\r\n"}}), "ok");
    ASSERT_TRUE(chmodPath(group.file("QUORIX.INI"), 0664));
    const auto rootsFile = [&](const QString& name, mode_t mode) {
        EXPECT_TRUE(group.writeFile(name, QByteArray()));
        EXPECT_EQ(::chown(QFile::encodeName(group.file(name)).constData(), 0, other.gid()), 0);
        EXPECT_TRUE(chmodPath(group.file(name), mode));
    };
    rootsFile("Stammdaten.db3", 0664);
    rootsFile("Privat.db3", 0600);
    rootsFile("Journal.db3", 0664);
    rootsFile("Journal.db3-journal", 0600);
    PrivateFile secret;

    struct Case {
        QString file;
        bool taken;
    };
    const Case cases[] = {
        {group.file("Stammdaten.db3"), true},
        {group.file("Neu.db3"), true}, // made there, as each of them could
        {group.file("Privat.db3"), false},
        {group.file("Journal.db3"), false},
        {secret.path(), false},
        {secret.dir.file("fehlt.db3"), false},
    };
    const Named database = namedIn(group.file("QUORIX.INI"), QStringLiteral("Provider=SQLite;Data Source=x"),
                                   QStringLiteral("Datenbank"));
    QStringList privateWords;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString refused = namegate::refusal(database, c.file, Use::Database);
        EXPECT_EQ(refused.isEmpty(), c.taken) << refused.toStdString();
        if (c.taken)
            continue;
        EXPECT_TRUE(refused.startsWith("Die Datenbank wird nicht geöffnet")) << refused.toStdString();
        for (const QString& part : {QStringLiteral("Datenbank"), group.file("QUORIX.INI")})
            EXPECT_TRUE(refused.contains(part)) << part.toStdString();
        EXPECT_TRUE(refused.contains(other.name()) || refused.contains("Gruppe")) << refused.toStdString();
        EXPECT_FALSE(refused.contains(c.file)); // a connection text may hold a password
        if (c.file.startsWith(secret.dir.path()))
            privateWords << refused;
    }
    ASSERT_EQ(privateWords.size(), 2);
    EXPECT_EQ(privateWords.at(0), privateWords.at(1));
    EXPECT_FALSE(namegate::refusal(database, QString(), Use::Database).isEmpty()); // a server
    secret.expectUntouched();
}

// A program is judged along its whole way from the root: root's program in
// root's folder "bin" below a folder another user may write into (he could
// rename "bin" and put his own there) is refused, and not started; once
// only root may write that folder, or its sticky bit keeps root's "bin"
// from him, it is taken.
TEST(NameGate, AProgramIsJudgedByEveryFolderOnItsWayFromTheRoot)
{
    OTHER_USER_OR_SKIP(other);
    HomeKept kept;
    TempHome top;
    Program().HomeDirectory = top.path();
    ASSERT_TRUE(chmodPath(top.path(), 0755));
    ASSERT_TRUE(QDir(top.path()).mkpath("x/bin"));
    ASSERT_TRUE(chmodPath(top.file("x/bin"), 0755));
    const QString program = top.file("x/bin/prog");
    ASSERT_TRUE(top.writeFile("x/bin/prog", "#!/bin/sh\nexit 0\n"));
    ASSERT_TRUE(chmodPath(program, 0755));

    // "x" is the other user's.
    ASSERT_EQ(::chown(QFile::encodeName(top.file("x")).constData(), other.uid(), other.gid()), 0);
    ASSERT_TRUE(chmodPath(top.file("x"), 0755));
    QString refused = namegate::refusal(Named::own(program), program, Use::Program);
    EXPECT_TRUE(refused.startsWith("Das Programm " + program + " wird nicht gestartet")) << refused.toStdString();
    EXPECT_TRUE(refused.contains(other.name())) << refused.toStdString();
    // He could indeed put his own in its place.
    EXPECT_EQ(other.run([&] {
        return QDir().rename(top.file("x/bin"), top.file("x/alt")) && QDir().rename(top.file("x/alt"), top.file("x/bin"))
                   ? QStringLiteral("ok")
                   : QStringLiteral("not renamed");
    }),
              "ok");

    // Every user may write into "x": refused; its sticky bit keeps root's
    // "bin" from the others: taken.
    ASSERT_EQ(::chown(QFile::encodeName(top.file("x")).constData(), 0, 0), 0);
    ASSERT_TRUE(chmodPath(top.file("x"), 0777));
    EXPECT_FALSE(namegate::refusal(Named::own(program), program, Use::Program).isEmpty());
    ASSERT_TRUE(chmodPath(top.file("x"), 01777));
    EXPECT_TRUE(namegate::refusal(Named::own(program), program, Use::Program).isEmpty());
    ASSERT_TRUE(chmodPath(top.file("x"), 0755));
    EXPECT_TRUE(namegate::refusal(Named::own(program), program, Use::Program).isEmpty());

    // A link on the way is judged by the way it leads to as well.
    TempHome links;
    ASSERT_TRUE(chmodPath(links.path(), 0755));
    ASSERT_EQ(::symlink(QFile::encodeName(top.file("x/bin")).constData(), QFile::encodeName(links.file("bin")).constData()), 0);
    EXPECT_TRUE(namegate::refusal(Named::own(links.file("bin/prog")), links.file("bin/prog"), Use::Program).isEmpty());
    ASSERT_EQ(::chown(QFile::encodeName(top.file("x")).constData(), other.uid(), other.gid()), 0);
    EXPECT_FALSE(namegate::refusal(Named::own(links.file("bin/prog")), links.file("bin/prog"), Use::Program).isEmpty());
}

// Rights are judged as their owner could make them. Another user's file is
// his to write whatever its mode (0444), also in a folder of his he made
// 0000; the owner of the folder that holds a file of root's may put his own
// at its name (sticky bit or not); root's files in root's own folders, and
// one 0666 in a folder only root enters, are root's alone. What each could
// do agrees: the other user may read and write his own 0000 file and what
// stands in his 0000 folder, never root's private file. A name his 0444
// file, or his file in his 0000 folder, gives leads no further than he
// could go.
TEST(NameGate, TheOwnerOfAFileAndOfItsFolderAreAlwaysAmongItsWriters)
{
    OTHER_USER_OR_SKIP(other);
    TempHome top;
    ASSERT_TRUE(chmodPath(top.path(), 0755));
    const auto folder = [&](const QString& name, unsigned uid, mode_t mode) {
        EXPECT_TRUE(QDir(top.path()).mkdir(name));
        EXPECT_EQ(::chown(QFile::encodeName(top.file(name)).constData(), uid, uid == 0 ? 0 : other.gid()), 0);
        EXPECT_TRUE(chmodPath(top.file(name), mode));
        return top.file(name);
    };
    const auto rootsFile = [&](const QString& path, mode_t mode) {
        EXPECT_TRUE(top.writeFile(QDir(top.path()).relativeFilePath(path), "[Grundwerte]\r\n"));
        EXPECT_TRUE(chmodPath(path, mode));
        return path;
    };
    const QString shared = folder("gemeinsam", 0, 0777);
    ASSERT_EQ(other.plant(shared, {{"fremd.ini", "[Grundwerte]\r\n"}}), "ok");
    ASSERT_TRUE(chmodPath(shared + "/fremd.ini", 0444));
    const QString his = folder("seins", other.uid(), 0755);
    ASSERT_EQ(other.plant(his, {{"fremd.ini", "[Grundwerte]\r\n"}}), "ok");
    ASSERT_TRUE(chmodPath(his + "/fremd.ini", 0644));
    const QString hisOpen = folder("seins-offen", other.uid(), 0755);
    const QString hisSticky = folder("seins-sticky", other.uid(), 01777);
    const QString mine = folder("meins", 0, 0755);
    const QString closed = folder("zu", 0, 0700);
    PrivateFile secret;

    struct Case {
        const char* what;
        QString file;
        bool hisToWrite; // the other user is among its writers
    };
    const Case cases[] = {
        {"his file made 0444", shared + "/fremd.ini", true},
        {"his file in his folder made 0000", his + "/fremd.ini", true},
        {"root's file in his folder", rootsFile(hisOpen + "/root.ini", 0644), true},
        {"root's file in his sticky folder", rootsFile(hisSticky + "/root.ini", 0644), true},
        {"root's file in root's folder", rootsFile(mine + "/root.ini", 0644), false},
        {"root's file 0666 in a folder only root enters", rootsFile(closed + "/root.ini", 0666), false},
    };
    ASSERT_TRUE(chmodPath(his, 0000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const filehandle::Writers writers = writersOfFile(c.file);
        EXPECT_EQ(filehandle::writerBesidesRunningUser(writers), c.hisToWrite ? other.name() : QString());
        const Named name = namedIn(c.file, secret.path());
        const QString refused = namegate::refusal(name, secret.path(), Use::Read);
        EXPECT_EQ(refused.isEmpty(), !c.hisToWrite) << refused.toStdString();
        if (c.hisToWrite) {
            EXPECT_TRUE(refused.contains("(" + other.name() + ")")) << refused.toStdString();
        }
    }
    // What he could do, as he could make it.
    EXPECT_TRUE(filehandle::userMay(other.uid(), shared + "/fremd.ini", filehandle::Access::Write));
    EXPECT_TRUE(filehandle::userMay(other.uid(), his + "/fremd.ini", filehandle::Access::Read));
    EXPECT_TRUE(filehandle::userMay(other.uid(), his, filehandle::Access::Write));
    EXPECT_FALSE(filehandle::userMay(other.uid(), secret.path(), filehandle::Access::Read));
    EXPECT_FALSE(filehandle::userMay(other.uid(), closed + "/root.ini", filehandle::Access::Write));
    EXPECT_FALSE(filehandle::userMay(other.uid(), mine + "/root.ini", filehandle::Access::Write));
    // And the system agrees once he makes them so.
    EXPECT_EQ(other.run([&] {
        return ::chmod(QFile::encodeName(his).constData(), 0755) == 0 &&
                       ::chmod(QFile::encodeName(shared + "/fremd.ini").constData(), 0644) == 0 &&
                       QFile(shared + "/fremd.ini").open(QIODevice::Append) && QFile(his + "/fremd.ini").open(QIODevice::ReadOnly)
                   ? QStringLiteral("ok")
                   : QStringLiteral("not so");
    }),
              "ok");
    secret.expectUntouched();
}
