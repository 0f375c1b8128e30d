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
// administrator who set the folder up) names them for every worker; one of
// another user is refused. A program itself must be no one else's to write
// or replace: root's program in a folder every user may write into is
// refused, in a sticky folder of root's it is taken.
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

    // The other user set the data folder up: his file names them.
    ASSERT_EQ(::chown(QFile::encodeName(shared.path()).constData(), other.uid(), other.gid()), 0);
    EXPECT_TRUE(namegate::refusal(program, programs.file("liste"), Use::Program).isEmpty());
    EXPECT_TRUE(namegate::refusal(database, QString(), Use::Database).isEmpty());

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
    // he is not the data folder's owner.
    ASSERT_EQ(other.plant(open.path(), {{"seins", "#!/bin/sh\nexit 0\n"}}), "ok");
    Program().HomeDirectory = programs.path();
    EXPECT_FALSE(namegate::refusal(Named::own(open.file("seins")), open.file("seins"), Use::Program).isEmpty());
}
