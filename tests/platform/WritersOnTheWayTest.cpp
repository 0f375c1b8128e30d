// Who could have written a file is judged as the system would let each user
// at it: a writer counts only where the folders on the way let him pass,
// and a group only where someone beside the running user belongs to it.
// Each case is tried as the other user too, so the judgement and the system
// agree.
#include "platform/FileHandle.h"
#include "tests/support/FileWriters.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

filehandle::Writers writersOpened(const QString& path)
{
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return {};
    const filehandle::Writers writers = filehandle::writersOf(handle);
    ::close(handle);
    return writers;
}

QString groupName(unsigned gid)
{
    const struct group* entry = ::getgrgid(gid_t(gid));
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

} // namespace

// Root's files in a folder of his (group: the other user's group, so that
// someone beside root belongs to it): the same rights count or not by the
// way to them, and the words name the writer that is left.
TEST(WritersOnTheWay, AWriterCountsOnlyWhereHeGetsToTheFile)
{
    OTHER_USER_OR_SKIP(other);
    TempHome home;
    ASSERT_TRUE(chmodPath(home.path(), 0755));
    // What a name in the file leads to: root's own file.
    const PrivateFile secret;
    const QString otherGroup = QStringLiteral("jedes Mitglied der Gruppe %1").arg(groupName(other.gid()));
    const struct {
        const char* name;
        mode_t outer;       // the folder above the file's folder
        mode_t folder;      // the file's folder (group: the other user's)
        mode_t file;        // the file
        bool fileOfGroup;   // the file's group is the other user's (else root's)
        bool otherWrites;   // what the system lets the other user do
        const char* besides; // the writer besides the running user named: %g his group,
                             // %u a user by name (the other user among them)
    } cases[] = {
        {"privat-gruppe", 0700, 0755, 0664, true, false, ""},
        {"privat-alle", 0700, 0777, 0666, true, false, ""},
        {"offen-gruppe", 0755, 0755, 0664, true, true, "%g"},
        {"offen-alle", 0755, 0755, 0666, false, true, "jeder Benutzer"},
        {"nur-durchgehen", 0711, 0711, 0666, false, true, "jeder Benutzer"},
        // Every user may write the file, but only the folder's group gets
        // there: the other user by name, no longer "every user".
        {"gruppenordner", 0755, 0750, 0666, false, true, "%u"},
        {"gruppenordner-zu", 0755, 0700, 0666, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString outer = home.file(QString::fromLatin1(c.name));
        const QString folder = QDir(outer).filePath(QStringLiteral("daten"));
        const QString file = QDir(folder).filePath(QStringLiteral("Demo.BAT"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(home.writeFile(QStringLiteral("%1/daten/Demo.BAT").arg(QString::fromLatin1(c.name)), "ENDE\r\n"));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, gid_t(other.gid())), 0);
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, c.fileOfGroup ? gid_t(other.gid()) : 0), 0);
        ASSERT_TRUE(chmodPath(file, c.file));
        ASSERT_TRUE(chmodPath(folder, c.folder));
        ASSERT_TRUE(chmodPath(outer, c.outer));
        ASSERT_EQ(rightsAs(other, file).endsWith(QLatin1Char('w')), c.otherWrites) << "the case itself is wrong";

        const filehandle::Writers writers = writersOpened(file);
        EXPECT_EQ(filehandle::onlyRunningUser(writers), !c.otherWrites);
        const QString besides = filehandle::writerBesidesRunningUser(writers);
        if (QByteArray(c.besides) == "%u") {
            // Others of the folder's group may get there too: each by name.
            EXPECT_FALSE(writers.everyone);
            EXPECT_NE(std::find(writers.users.begin(), writers.users.end(), other.uid()), writers.users.end());
            EXPECT_FALSE(besides.isEmpty() || besides.startsWith(QStringLiteral("jede")));
        } else {
            EXPECT_EQ(besides, QString::fromLatin1(c.besides).replace(QStringLiteral("%g"), otherGroup));
        }
        // A name the file gives leads to root's own file only where no one
        // else could have written it.
        EXPECT_EQ(filehandle::writerWhoMayNotReplace(writers, secret.path()).isEmpty(), !c.otherWrites);
    }
}

// A user's own folder at umask 002: his files are 0664, of his own group,
// in a home only he may enter. No one else wrote them. The same file in a
// folder others may pass stays his alone too, as no one else belongs to
// his group.
TEST(WritersOnTheWay, AUsersOwnGroupAddsNoWriter)
{
    OTHER_USER_OR_SKIP(someone);
    const OtherUser other = someone.inPrivateGroup();
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    TempHome home;
    ASSERT_TRUE(chmodPath(home.path(), 0755));
    for (const mode_t homeMode : {mode_t(0700), mode_t(0755)}) {
        SCOPED_TRACE(homeMode);
        const QString own = home.file(QStringLiteral("eigen%1").arg(homeMode, 0, 8));
        ASSERT_TRUE(QDir().mkpath(own));
        const QString file = QDir(own).filePath(QStringLiteral("QUORIX.INI"));
        ASSERT_TRUE(home.writeFile(QStringLiteral("eigen%1/QUORIX.INI").arg(homeMode, 0, 8), "[Grundwerte]\r\n"));
        for (const QString& path : {own, file})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid_t(other.uid()), gid_t(other.gid())), 0);
        ASSERT_TRUE(chmodPath(file, 0664));
        ASSERT_TRUE(chmodPath(own, homeMode));
        const QString judged = other.run([&] {
            const filehandle::Writers writers = writersOpened(file);
            return filehandle::onlyRunningUser(writers) && filehandle::writerBesidesRunningUser(writers).isEmpty()
                       ? QStringLiteral("allein")
                       : filehandle::writerBesidesRunningUser(writers);
        });
        EXPECT_EQ(judged, QStringLiteral("allein"));
        // Root, for whom the other user is someone else, still counts him.
        EXPECT_EQ(filehandle::writerBesidesRunningUser(writersOpened(file)), other.name());
    }
}
