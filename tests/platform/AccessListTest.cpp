// What another user could read or write, judged with the access lists of
// files and folders: each case is tried as that user too, so the judgement
// and the system agree.

#include "platform/FileHandle.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace testsupport;
using filehandle::Access;

namespace {

// Gives `path` the access list `entries` (as setfacl writes them); empty
// when done, else what setfacl said.
QString setList(const QString& path, const QString& entries)
{
    QProcess setfacl;
    setfacl.start(QStringLiteral("setfacl"), {QStringLiteral("-m"), entries, path});
    if (!setfacl.waitForFinished(10000) || setfacl.exitCode() != 0)
        return QString::fromLocal8Bit(setfacl.readAllStandardError()) + QStringLiteral("(setfacl failed)");
    return {};
}

// Why access lists cannot be tried here, or empty: setfacl (package acl)
// missing, or a file system that keeps no lists.
QString listsUnavailable(const TempHome& home)
{
    if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty())
        return QStringLiteral("setfacl is not installed (package acl)");
    if (!home.writeFile(QStringLiteral("probe"), "x"))
        return QStringLiteral("cannot write a probe file");
    return setList(home.file(QStringLiteral("probe")), QStringLiteral("u:root:r--"));
}

bool chmodPath(const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }

// Another user, and a folder (0755) whose files can be given access lists;
// a case is skipped where either is missing.
class AccessLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!other.available())
            GTEST_SKIP() << other.skipReason().toStdString();
        if (const QString why = listsUnavailable(home); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(chmodPath(home.path(), 0755));
    }
    // The file `name` in the folder holding `bytes`, with the rights `mode`.
    bool writeWithMode(const QString& name, const QByteArray& bytes, mode_t mode) const
    {
        return home.writeFile(name, bytes) && chmodPath(home.file(name), mode);
    }
    const OtherUser other;
    TempHome home;
};

} // namespace

// A file's access list counts as the system counts it: an entry of the user
// itself (within the mask), an entry of one of its groups that keeps it
// out although the others may read, a folder on the way whose list keeps
// the user from passing; a list whose mask gives nothing is not asked.
// Root may do anything still.
TEST_F(AccessLists, WhatAUserMayDoFollowsTheAccessListsOnTheWay)
{
    const QString user = QStringLiteral("u:%1:").arg(other.uid());
    const QString group = QStringLiteral("g:%1:").arg(other.gid());
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("zu")));
    ASSERT_TRUE(chmodPath(home.file(QStringLiteral("zu")), 0755));
    ASSERT_EQ(setList(home.file(QStringLiteral("zu")), user + "r--"), QString());
    const struct {
        const char* name;
        mode_t mode;
        QString list;   // empty: none
        QString rights; // for the other user
    } cases[] = {
        {"offen.txt", 0644, QString(), "r-"},
        {"gesperrt.txt", 0644, user + "---", "--"},
        {"erlaubt.txt", 0600, user + "rw-", "rw"},
        {"maske.txt", 0600, user + "rw-,m::r--", "r-"},
        {"gruppe-zu.txt", 0644, group + "---", "--"},
        // A mask that gives nothing: the system asks the mode bits alone.
        {"maske-leer.txt", 0604, group + "---", "r-"},
        {"gruppe-auf.txt", 0600, group + "rw-", "rw"},
        {"zu/offen.txt", 0666, QString(), "--"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home.file(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeWithMode(QString::fromLatin1(c.name), "Inhalt", c.mode));
        if (!c.list.isEmpty()) {
            ASSERT_EQ(setList(path, c.list), QString());
        }
        ASSERT_EQ(rightsAs(other, path), c.rights) << "the case itself is wrong";
        EXPECT_EQ(filehandle::userMay(other.uid(), path, Access::Read), c.rights[0] == 'r');
        EXPECT_EQ(filehandle::userMay(other.uid(), path, Access::Write), c.rights[1] == 'w');
        EXPECT_TRUE(filehandle::userMay(0, path, Access::Read));
        // A user known only as a member of the other user's group is judged
        // as the weakest of them: no more than the user itself may do.
        filehandle::Writers member;
        member.owner = 0;
        member.group = true;
        member.gid = other.gid();
        if (c.rights[0] != 'r') {
            EXPECT_FALSE(filehandle::writersMay(member, path, Access::Read));
        }
    }
}

// The users an access list lets write a file are among those who could
// have written it: a file only root owns but another user may write by its
// list directs no more than that user could do, and a list that takes
// write away by its mask adds no one.
TEST_F(AccessLists, TheWritersOfAFileIncludeThoseItsListLetsWrite)
{
    ASSERT_TRUE(writeWithMode(QStringLiteral("privat.txt"), "geheim", 0600));
    ASSERT_TRUE(writeWithMode(QStringLiteral("lesbar.txt"), "offen", 0644));
    const struct {
        const char* list;
        bool otherWrites; // the other user may write the record
    } cases[] = {
        {"", false},
        {"u:%1:rw-", true},
        {"u:%1:rw-,m::r--", false},
        {"g:%2:rw-", true},
        {"u:%1:r--", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const QString record = home.file(QStringLiteral("Satz.txt"));
        QFile::remove(record);
        ASSERT_TRUE(writeWithMode(QStringLiteral("Satz.txt"), "Satz", 0600));
        const QString list = QString::fromLatin1(c.list)
                                 .replace(QStringLiteral("%1"), QString::number(other.uid()))
                                 .replace(QStringLiteral("%2"), QString::number(other.gid()));
        if (!list.isEmpty()) {
            ASSERT_EQ(setList(record, list), QString());
        }
        ASSERT_EQ(rightsAs(other, record).endsWith(QLatin1Char('w')), c.otherWrites) << "the case itself is wrong";
        const int handle = ::open(QFile::encodeName(record).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(handle, 0);
        const filehandle::Writers writers = filehandle::writersOf(handle);
        ::close(handle);
        EXPECT_EQ(filehandle::onlyRunningUser(writers), !c.otherWrites);
        // What the record names is judged as each of its writers.
        EXPECT_EQ(filehandle::writersMay(writers, home.file(QStringLiteral("privat.txt")), Access::Read),
                  !c.otherWrites);
        EXPECT_TRUE(filehandle::writersMay(writers, home.file(QStringLiteral("lesbar.txt")), Access::Read));
    }
}

// A table a list keeps from the folder's owner is not read through that
// owner's link: through it the program reads only what he could read.
TEST_F(AccessLists, TheFolderOwnersLinkLeadsOnlyToWhatHisListLetsHimRead)
{
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("geteilt")));
    const QString shared = home.file(QStringLiteral("geteilt"));
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), other.uid(), other.gid()), 0);
    ASSERT_TRUE(writeWithMode(QStringLiteral("Platten.DAT"), "Tabelle", 0644));
    const QString table = home.file(QStringLiteral("Platten.DAT"));
    ASSERT_EQ(other.plant(shared, {{QStringLiteral("Platten.DAT"), "->" + QFile::encodeName(table)}}),
              QStringLiteral("ok"));
    const QString linked = shared + QStringLiteral("/Platten.DAT");
    QByteArray bytes;
    EXPECT_EQ(filehandle::readFile(linked, bytes), 0) << "the owner's link to what he may read leads on";
    EXPECT_EQ(bytes, QByteArray("Tabelle"));
    ASSERT_EQ(setList(table, QStringLiteral("u:%1:---").arg(other.uid())), QString());
    ASSERT_EQ(rightsAs(other, table), QStringLiteral("--"));
    EXPECT_EQ(filehandle::readFile(linked, bytes), filehandle::kForeignLink);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(filehandle::openReason(filehandle::kForeignLink, linked).contains(QStringLiteral("selbst nicht")));
    filehandle::takeRefusedLinks();
}
