// The rights of the files the program writes into a folder, and what keeps
// a file from being written there, judged for a user before the work that
// has to be followed by the file.
#include "platform/AtomicFile.h"
#include "platform/FileHandle.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

struct stat folderWith(unsigned mode)
{
    struct stat st {};
    st.st_mode = S_IFDIR | mode;
    return st;
}

struct stat fileWith(unsigned mode)
{
    struct stat st {};
    st.st_mode = S_IFREG | mode;
    return st;
}

// Sets the umask for the scope of a case.
class Umask {
public:
    explicit Umask(mode_t mask) : before_(::umask(mask)) {}
    ~Umask() { ::umask(before_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t before_;
};

int rightsOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Opens the file `path` by openPlain (made where missing as `missing`
// says) and closes it again: whether it could.
bool opened(const QString& path, filehandle::Open how, filehandle::Missing missing)
{
    int handle = -1;
    if (filehandle::openPlain(path, how, missing, &handle) != 0)
        return false;
    ::close(handle);
    return true;
}

} // namespace

TEST(FileRights, TheUmaskIsReadWithoutBeingChanged)
{
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002), mode_t(027)}) {
        const Umask scoped(mask);
        EXPECT_EQ(filehandle::currentUmask(), unsigned(mask)) << std::oct << mask;
        // Reading it left it as it was.
        const mode_t now = ::umask(mask);
        EXPECT_EQ(now, mask);
    }
}

// One rule for every file the program writes into a folder: a replaced
// file keeps its rights; a new output gets the write the folder gives its
// group (where the file gets the folder's group) and every user, whatever
// the umask, which decides only for those the folder gives no write; a new
// shared file is read by every user and written by those who share the
// folder (its owner, its group, every user) whatever the umask - every user
// where the rights cannot name the folder's group or owner otherwise; a
// sticky folder keeps
// every new file and every file of the writer's own his, and another
// user's file replaced there keeps its rights.
TEST(FileRights, TheFolderTheReplacedFileAndTheUmaskDecide)
{
    using filehandle::Kind;
    struct Case {
        const char* what;
        unsigned folder;
        int replaced; // -1: nothing replaced
        Kind kind;
        mode_t umask;
        unsigned expected;
        bool folderOfAnotherGroup = false; // not the running user's group
        bool replacedOfAnotherUser = false;
        bool folderOfNobody = false;       // the folder is the user nobody's (else root's)
        bool folderOfNobodysGroup = false; // the folder's group is nobody's own
    };
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const Case cases[] = {
        {"output in an open folder, private umask", 0777, -1, Kind::Output, 077, 0666},
        {"output in an open folder, usual umask", 0777, -1, Kind::Output, 022, 0666},
        {"output in an open folder, open umask", 0777, -1, Kind::Output, 0, 0666},
        {"output in a group share, group umask", 02775, -1, Kind::Output, 002, 0664},
        {"output in a group share, usual umask", 02775, -1, Kind::Output, 022, 0664},
        {"output in a group share, private umask", 02775, -1, Kind::Output, 077, 0660},
        {"output in a group share of another group", 02775, -1, Kind::Output, 022, 0664, true},
        {"output in a group folder without setgid, of the user's group", 0775, -1, Kind::Output, 022, 0664},
        {"output in a group folder without setgid, of another group", 0775, -1, Kind::Output, 022, 0644, true},
        {"output in a folder only its owner writes", 0755, -1, Kind::Output, 0, 0644},
        {"output in a folder only its owner writes, private umask", 0755, -1, Kind::Output, 077, 0600},
        {"output in a private folder", 0700, -1, Kind::Output, 022, 0644},
        {"output in a sticky folder", 01777, -1, Kind::Output, 0, 0644},
        {"output in a sticky folder, private umask", 01777, -1, Kind::Output, 077, 0600},
        {"output in a sticky group share", 03775, -1, Kind::Output, 002, 0644},
        {"shared file, private umask", 0777, -1, Kind::Shared, 077, 0666},
        {"shared file in a private folder", 0700, -1, Kind::Shared, 077, 0644},
        {"shared file in a folder only its owner writes", 0755, -1, Kind::Shared, 0, 0644},
        {"shared file in a group share, private umask", 02775, -1, Kind::Shared, 077, 0664},
        {"shared file in a group share of another group", 02775, -1, Kind::Shared, 022, 0664, true},
        {"shared file in a group folder without setgid, of the user's group", 0775, -1, Kind::Shared, 077, 0664},
        // The folder's group could write the file only as every user.
        {"shared file in a group folder without setgid, of another group", 0775, -1, Kind::Shared, 022, 0666, true},
        // The folder's owner appends to the log another user made there.
        {"shared file in another user's folder", 0755, -1, Kind::Shared, 022, 0666, false, false, true},
        {"shared file in another user's group share of a group he is not in", 02775, -1, Kind::Shared, 022, 0666,
         false, false, true},
        {"shared file in another user's group share of his group", 02775, -1, Kind::Shared, 022, 0664, false, false,
         true, true},
        {"shared file in a sticky folder", 01777, -1, Kind::Shared, 0, 0644},
        {"replaced output keeps its rights", 0777, 0640, Kind::Output, 077, 0640},
        {"replaced output open to all keeps them", 0777, 0666, Kind::Output, 077, 0666},
        {"replaced read-only output keeps its rights", 02775, 0444, Kind::Output, 0, 0444},
        {"replaced shared file keeps its rights", 0777, 0600, Kind::Shared, 0, 0600},
        {"replaced file in a sticky folder stays its writer's", 01777, 0666, Kind::Output, 0, 0644},
        {"replaced shared file in a sticky folder", 01777, 0664, Kind::Shared, 0, 0644},
        {"another user's file replaced in a sticky folder keeps its rights", 01777, 0666, Kind::Shared, 077, 0666,
         false, true},
        {"another user's output replaced in a sticky folder keeps its rights", 01777, 0644, Kind::Output, 0, 0644,
         false, true},
        {"a run's file, private umask", 0777, -1, Kind::Run, 077, 0666},
        {"a run's file in a group share", 02775, -1, Kind::Run, 077, 0664},
        {"a run's file in a sticky folder", 01777, -1, Kind::Run, 0, 0644},
        {"another user's run file replaced in a sticky folder is the writer's", 01777, 0666, Kind::Run, 0, 0644,
         false, true},
        {"replaced file drops set-user bits", 0777, 04755, Kind::Output, 0, 0755},
    };
    for (const Case& c : cases) {
        const Umask scoped(c.umask);
        struct stat folder = folderWith(c.folder);
        folder.st_gid = ::getegid() + (c.folderOfAnotherGroup ? 1 : 0);
        if (c.folderOfNobodysGroup)
            folder.st_gid = nobody->pw_gid;
        folder.st_uid = c.folderOfNobody ? nobody->pw_uid : ::geteuid();
        struct stat replaced = fileWith(c.replaced < 0 ? 0 : unsigned(c.replaced));
        replaced.st_uid = ::geteuid() + (c.replacedOfAnotherUser ? 1 : 0);
        EXPECT_EQ(filehandle::rightsInFolder(folder, c.replaced < 0 ? nullptr : &replaced, c.kind), c.expected)
            << c.what << ": " << std::oct << filehandle::rightsInFolder(folder, c.replaced < 0 ? nullptr : &replaced, c.kind);
    }
}

// Every writer gives its file the rights of the rule: whole outputs, sets
// of outputs, shared files, an empty file made to be edited, a log that is
// appended to. In a sticky folder (like /tmp) none of them is left for
// another user to rewrite in place.
TEST(FileRights, EveryWriterFollowsTheRule)
{
    TempHome home;
    const QString open = home.file("offen"), sticky = home.file("sticky"), group = home.file("gruppe");
    ASSERT_TRUE(QDir().mkdir(open) && QDir().mkdir(sticky) && QDir().mkdir(group));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(group).constData(), 02775), 0);
    struct Writer {
        const char* what;
        std::function<bool(const QString& path)> write;
        filehandle::Kind kind;
    };
    const Writer writers[] = {
        {"writeBytes", [](const QString& p) { return atomicfile::writeBytes(p, "x").ok; }, filehandle::Kind::Output},
        {"a set of outputs",
         [](const QString& p) {
             atomicfile::FileSet set(filehandle::Kind::Output);
             return set.add(p, "x").ok && set.commit().ok;
         },
         filehandle::Kind::Output},
        {"replaceShared", [](const QString& p) { return atomicfile::replaceShared(p, "x").ok; }, filehandle::Kind::Shared},
        {"replaceAlone", [](const QString& p) { return atomicfile::replaceAlone(p, "x").ok; }, filehandle::Kind::Shared},
        {"an empty file made for an editor",
         [](const QString& p) { return opened(p, filehandle::Open::Read, filehandle::Missing::Create); },
         filehandle::Kind::Output},
        {"a log appended to",
         [](const QString& p) { return opened(p, filehandle::Open::Append, filehandle::Missing::Shared); },
         filehandle::Kind::Shared},
    };
    struct Expected {
        const QString* folder;
        mode_t umask;
        unsigned output, shared;
    };
    const Expected expectations[] = {
        {&open, 077, 0666, 0666},
        {&open, 022, 0666, 0666},
        {&group, 002, 0664, 0664},
        {&group, 022, 0664, 0664},
        {&group, 077, 0660, 0664},
        {&sticky, 0, 0644, 0644},
        {&sticky, 077, 0600, 0644},
    };
    int n = 0;
    for (const Expected& e : expectations) {
        for (const Writer& w : writers) {
            const QString path = QDir(*e.folder).filePath(QStringLiteral("neu%1.txt").arg(++n));
            {
                const Umask scoped(e.umask);
                ASSERT_TRUE(w.write(path)) << w.what;
            }
            EXPECT_EQ(rightsOf(path), int(w.kind == filehandle::Kind::Output ? e.output : e.shared))
                << w.what << " in " << QFileInfo(*e.folder).fileName().toStdString() << " at umask " << std::oct
                << e.umask;
        }
    }
    // A file open to every user that is replaced in a sticky folder becomes
    // its writer's; elsewhere it keeps its rights.
    for (const QString* folder : {&sticky, &open}) {
        const QString path = QDir(*folder).filePath(QStringLiteral("alt.txt"));
        ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        const Umask scoped(077);
        ASSERT_TRUE(atomicfile::writeBytes(path, "neu"));
        EXPECT_EQ(rightsOf(path), folder == &sticky ? 0644 : 0666) << folder->toStdString();
    }
}

// What root writes into a sticky folder another user cannot rewrite in
// place, though he could while it was open to every user.
TEST(FileRights, AnotherUserCannotRewriteWhatRootWroteIntoAStickyFolder)
{
    const OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    TempHome home;
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 01777), 0);
    const QString saw = home.file("Kueche.SAW"), log = home.file("QUORIX.LOG"), plan = home.file("Plan.PDF");
    {
        const Umask scoped(0);
        atomicfile::FileSet set(filehandle::Kind::Output);
        ASSERT_TRUE(set.add(saw, "Sägedatei"));
        ASSERT_TRUE(set.commit());
        ASSERT_TRUE(atomicfile::writeBytes(plan, "%PDF"));
        int handle = -1;
        ASSERT_EQ(filehandle::openPlain(log, filehandle::Open::Append, filehandle::Missing::Shared, &handle), 0);
        ::close(handle);
    }
    const QString rewritten = other.run([&] {
        QStringList opened;
        for (const QString& path : {saw, log, plan})
            if (const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY); fd >= 0) {
                opened << QFileInfo(path).fileName();
                ::close(fd);
            }
        return opened.join(QLatin1Char(' '));
    });
    EXPECT_EQ(rewritten, QString());
    EXPECT_EQ(QFile(saw).size(), QByteArray("Sägedatei").size());
}

// What keeps the program from writing a file, as the user who runs it
// meets it: each reason names the file or its folder; a file that can be
// written has none.
TEST(FileRights, WhatKeepsAFileFromBeingWrittenIsNamed)
{
    const OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    TempHome home;
    ASSERT_TRUE(OtherUser::share(home.path()));
    const auto file = [&](const char* name, unsigned mode) {
        const QString path = home.file(QString::fromUtf8(name));
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1 && (f.close(), true) &&
               ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    ASSERT_TRUE(file("privat.csv", 0600));
    ASSERT_TRUE(file("offen.csv", 0666));
    ASSERT_TRUE(QDir(home.path()).mkdir("Ordner.csv"));
    ASSERT_TRUE(QDir(home.path()).mkdir("zu"));
    ASSERT_EQ(::chmod(QFile::encodeName(home.file("zu")).constData(), 0755), 0);
    ASSERT_TRUE(QDir(home.path()).mkdir("sticky"));
    ASSERT_EQ(::chmod(QFile::encodeName(home.file("sticky")).constData(), 01777), 0);
    ASSERT_TRUE(file("sticky/offen.csv", 0666));
    const QString root = filehandle::userName(0);
    struct Case {
        const char* name;
        QString expected; // empty: it can be written
    };
    const Case cases[] = {
        {"neu.csv", {}},
        {"offen.csv", {}},
        {"privat.csv", QStringLiteral("Die vorhandene Datei %1 ist schreibgeschützt; sie gehört dem Benutzer %2.")
                           .arg(home.file("privat.csv"), root)},
        {"Ordner.csv", QStringLiteral("Unter dem Namen %1 steht ein Ordner.").arg(home.file("Ordner.csv"))},
        {"zu/neu.csv", QStringLiteral("In den Ordner %1 kann nicht geschrieben werden: ").arg(home.file("zu"))},
        {"fehlt/neu.csv", QStringLiteral("Der Ordner %1 ist nicht vorhanden.").arg(home.file("fehlt"))},
        {"sticky/offen.csv", QStringLiteral("Die Datei %1 gehört dem Benutzer %2; im Ordner %3 darf nur er sie ersetzen "
                                            "(Sticky-Bit).")
                                 .arg(home.file("sticky/offen.csv"), root, home.file("sticky"))},
    };
    for (const Case& c : cases) {
        const QString path = home.file(QString::fromUtf8(c.name));
        const QString said = other.run([&] { return atomicfile::writeHindrance(path); });
        if (c.expected.isEmpty()) {
            EXPECT_EQ(said, QString()) << c.name;
            // What was judged writable is written.
            EXPECT_EQ(other.run([&] { return atomicfile::writeBytes(path, "neu").ok ? QString() : QStringLiteral("x"); }),
                      QString())
                << c.name;
        } else {
            EXPECT_TRUE(said.startsWith(c.expected)) << c.name << ": " << said.toStdString();
            // What was judged not writable is not written either.
            EXPECT_EQ(other.run([&] { return atomicfile::writeBytes(path, "neu").ok ? QStringLiteral("x") : QString(); }),
                      QString())
                << c.name;
        }
    }
    EXPECT_EQ(atomicfile::folderWriteHindrance(home.file("fehlt")),
              QStringLiteral("Der Ordner %1 ist nicht vorhanden.").arg(home.file("fehlt")));
    EXPECT_EQ(atomicfile::folderWriteHindrance(home.file("offen.csv")),
              QStringLiteral("%1 ist kein Ordner.").arg(home.file("offen.csv")));
    EXPECT_EQ(atomicfile::folderWriteHindrance(home.path()), QString());
}
