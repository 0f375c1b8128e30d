// A user's own data folder, as a Debian user at umask 002 has it: files
// 0664 of his own group in a home only he may enter. The demo script runs
// there as in any private folder; the very same files in a folder another
// user can get to and write are judged as shared.
#include "platform/Codepage.h"
#include "tests/support/FileWriters.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// The demo folder copied to `folder`, each folder 0775 and file 0664 (what
// umask 002 gives) and of the user `uid` and group `gid`.
bool demoAtUmask002(const QString& folder, unsigned uid, unsigned gid)
{
    if (!QDir().mkpath(folder))
        return false;
    TempHome copy;
    if (!copy.copyFrom(demoPath()))
        return false;
    bool ok = true;
    QDirIterator it(copy.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = QDir(folder).filePath(QDir(copy.path()).relativeFilePath(from));
        if (it.fileInfo().isDir())
            ok = QDir().mkpath(to) && ok;
        else
            ok = QFile::copy(from, to) && ok;
    }
    QDirIterator all(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList paths{folder};
    while (all.hasNext())
        paths << all.next();
    for (const QString& path : paths) {
        const QByteArray name = QFile::encodeName(path);
        ok = ::chown(name.constData(), uid_t(uid), gid_t(gid)) == 0 && ok;
        ok = chmodPath(path, QFileInfo(path).isDir() ? 0775 : 0664) && ok;
    }
    return ok;
}

int finished(QProcess& p)
{
    if (!p.waitForFinished(180000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

QString logOf(const QString& folder)
{
    QFile log(QDir(folder).filePath(QStringLiteral("QUORIX.LOG")));
    return log.open(QIODevice::ReadOnly) ? codepage::fromAnsi(log.readAll()) : QString();
}

// Whether a user other than root belongs to group root.
bool othersInRootGroup()
{
    bool others = false;
    ::setpwent();
    while (const struct passwd* user = ::getpwent())
        others = others || (user->pw_gid == 0 && user->pw_uid != 0);
    ::endpwent();
    if (const struct group* root = ::getgrgid(0))
        others = others || (root->gr_mem && *root->gr_mem);
    return others;
}

} // namespace

// The other user, with a group of his own, at umask 002 in his own 0700
// folder: the demo runs, books and writes its files.
TEST(OwnDataFolder, AUserWithHisOwnGroupRunsTheDemoInHisHome)
{
    OTHER_USER_OR_SKIP(someone);
    const OtherUser user = someone.inPrivateGroup();
    if (!user.available())
        GTEST_SKIP() << user.skipReason().toStdString();
    TempHome root;
    ASSERT_TRUE(chmodPath(root.path(), 0755));
    const QString home = root.file(QStringLiteral("home"));
    ASSERT_TRUE(demoAtUmask002(home, user.uid(), user.gid()));
    ASSERT_TRUE(chmodPath(home, 0700));
    ASSERT_EQ(rightsAs(user, QDir(home).filePath(QStringLiteral("Demo.BAT"))), QStringLiteral("rw"));

    QProcess p;
    user.startBatchProgram(p, home, QStringLiteral("Demo.BAT"), home, 002);
    EXPECT_EQ(finished(p), 0) << logOf(home).toStdString();
    EXPECT_FALSE(QFile::exists(QDir(home).filePath(QStringLiteral("Demo.ERR"))));
    EXPECT_TRUE(QFile::exists(QDir(home).filePath(QStringLiteral("Kueche_Schnittplan.PDF"))));
    EXPECT_TRUE(logOf(home).contains(QStringLiteral("Ablauf ohne Fehler beendet")));
}

// Root's demo, files 0664 of group root: in a folder of root's alone it
// runs; with the group of the other user in a folder he may enter (so he
// may write the script and could not replace the log it names), it is
// refused before it starts, as for any shared folder.
TEST(OwnDataFolder, RootsOwnFilesRunAndTheSameFilesWhereOthersWriteAreRefused)
{
    OTHER_USER_OR_SKIP(other);
    TempHome top;
    ASSERT_TRUE(chmodPath(top.path(), 0755));
    const struct {
        const char* name;
        mode_t folder;
        bool otherGroup; // the files' group is the other user's (else root's)
        int exitCode;
    } cases[] = {
        {"privat", 0700, false, 0},
        {"privat-fremde-gruppe", 0700, true, 0},
        {"offen", 0755, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.otherGroup && othersInRootGroup()) {
            ADD_FAILURE() << "group root has further members here; the case cannot be tried";
            continue;
        }
        const QString home = top.file(QString::fromLatin1(c.name));
        ASSERT_TRUE(demoAtUmask002(home, 0, c.otherGroup ? other.gid() : 0));
        ASSERT_TRUE(chmodPath(home, c.folder));
        QProcess p;
        startBatchProgram(p, home, QStringLiteral("Demo.BAT"), home, 002);
        EXPECT_EQ(finished(p), c.exitCode) << logOf(home).toStdString();
        const QString log = logOf(home);
        if (c.exitCode == 0) {
            EXPECT_TRUE(log.contains(QStringLiteral("Ablauf ohne Fehler beendet"))) << log.toStdString();
        } else {
            // The log the script names is not written; the error file
            // beside the script says why.
            EXPECT_FALSE(QFile::exists(QDir(home).filePath(QStringLiteral("QUORIX.LOG"))));
            QFile error(QDir(home).filePath(QStringLiteral("Demo.ERR")));
            ASSERT_TRUE(error.open(QIODevice::ReadOnly));
            const QString why = codepage::fromAnsi(error.readAll());
            const struct group* group = ::getgrgid(gid_t(other.gid()));
            ASSERT_NE(group, nullptr);
            EXPECT_TRUE(why.startsWith(QStringLiteral("Der Ablauf wurde nicht gestartet"))) << why.toStdString();
            EXPECT_TRUE(why.contains(QStringLiteral("jedes Mitglied der Gruppe %1")
                                         .arg(QString::fromLocal8Bit(group->gr_name))))
                << why.toStdString();
        }
    }
}
