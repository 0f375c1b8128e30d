#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

struct FaultGuard {
    ~FaultGuard()
    {
        atomicfile::setWriteFault({});
        atomicfile::setSyncFault({});
        atomicfile::setRenameFault({});
    }
};

QStringList allFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// An old set of three saw files: K.0001.SAW to K.0003.SAW holding "alt n".
void writeOldSet(const TempHome& home)
{
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(home.writeFile(QStringLiteral("K.000%1.SAW").arg(n), "alt " + QByteArray::number(n)));
}

} // namespace

TEST(FileSet, ANewSetReplacesTheOldOneAndRetiresWhatItLeavesOut)
{
    TempHome home;
    writeOldSet(home);
    atomicfile::FileSet set;
    ASSERT_TRUE(set.add(home.file("K.0001.SAW"), "neu 1"));
    ASSERT_TRUE(set.add(home.file("K.0002.SAW"), "neu 2"));
    set.retire(home.file("K.0002.SAW")); // written by the set: stays
    set.retire(home.file("K.0003.SAW"));
    // Nothing is in place before the commit.
    EXPECT_EQ(home.readFile("K.0001.SAW"), QByteArray("alt 1"));
    ASSERT_TRUE(set.commit());
    EXPECT_EQ(allFiles(home.path()), QStringList({"K.0001.SAW", "K.0002.SAW"}));
    EXPECT_EQ(home.readFile("K.0001.SAW"), QByteArray("neu 1"));
    EXPECT_EQ(home.readFile("K.0002.SAW"), QByteArray("neu 2"));
}

// A write failing at any file of the set, or a set dropped before its
// commit, keeps the old set whole and leaves no temporary.
TEST(FileSet, AFailureAnywhereKeepsTheOldSetWhole)
{
    struct Case {
        const char* name;
        int failingFile; // 1-based; 0: none fails, the set is dropped uncommitted
    };
    for (const Case& c : {Case{"first file", 1}, Case{"second file", 2}, Case{"dropped", 0}}) {
        TempHome home;
        writeOldSet(home);
        FaultGuard guard;
        const QString failing = home.file(QStringLiteral("K.000%1.SAW").arg(c.failingFile));
        atomicfile::setWriteFault([&](const QString& p) { return p == failing; });
        {
            atomicfile::FileSet set;
            for (int n = 1; n <= 2; ++n)
                set.add(home.file(QStringLiteral("K.000%1.SAW").arg(n)), "neu");
            set.retire(home.file("K.0003.SAW"));
            if (c.failingFile > 0) {
                EXPECT_TRUE(set.failed()) << c.name;
                const atomicfile::WriteResult r = set.commit();
                EXPECT_FALSE(r.ok) << c.name;
                EXPECT_EQ(r.reason, QStringLiteral("Kein Speicherplatz mehr auf dem Gerät")) << c.name;
                EXPECT_TRUE(r.message.contains(QDir::toNativeSeparators(failing))) << c.name;
            }
        }
        EXPECT_EQ(allFiles(home.path()), QStringList({"K.0001.SAW", "K.0002.SAW", "K.0003.SAW"})) << c.name;
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(home.readFile(QStringLiteral("K.000%1.SAW").arg(n)), "alt " + QByteArray::number(n)) << c.name;
    }
}

// The files of a set are synced together: a file that cannot be synced,
// whether among the first of a large set or the last before the commit,
// keeps the old set whole, leaves no temporary and is named.
TEST(FileSet, AFileThatCannotBeSyncedKeepsTheOldSetWhole)
{
    struct Case {
        const char* name;
        int files;
        int failingFile;
    };
    for (const Case& c : {Case{"small set, last file", 2, 2}, Case{"large set, early file", 300, 3},
                          Case{"large set, last file", 300, 300}}) {
        TempHome home;
        writeOldSet(home);
        FaultGuard guard;
        auto name = [](int n) { return QStringLiteral("K.%1.SAW").arg(n, 4, 10, QLatin1Char('0')); };
        const QString failing = home.file(name(c.failingFile));
        atomicfile::setSyncFault([&](const QString& p) { return p == failing; });
        atomicfile::FileSet set;
        for (int n = 1; n <= c.files; ++n)
            set.add(home.file(name(n)), "neu");
        set.retire(home.file("K.0003.SAW"));
        const atomicfile::WriteResult r = set.commit();
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.reason, QStringLiteral("Ein-/Ausgabefehler")) << c.name;
        EXPECT_EQ(r.path, failing) << c.name;
        EXPECT_EQ(allFiles(home.path()), QStringList({"K.0001.SAW", "K.0002.SAW", "K.0003.SAW"})) << c.name;
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(home.readFile(name(n)), "alt " + QByteArray::number(n)) << c.name;
    }
}

// The files of a set wait for their sync with a handle open each: a set of
// more files than the process may have open is still written whole.
TEST(FileSet, ASetOfMoreFilesThanHandlesAllowedIsWritten)
{
    TempHome home;
    writeOldSet(home);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    const QDir handles(QStringLiteral("/proc/self/fd"));
    const rlim_t open = rlim_t(handles.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
    struct Restore {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{before};
    rlimit tight = before;
    tight.rlim_cur = open + 6;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto name = [](int n) { return QStringLiteral("K.%1.SAW").arg(n, 4, 10, QLatin1Char('0')); };
    atomicfile::FileSet set;
    for (int n = 1; n <= 30; ++n) {
        const atomicfile::WriteResult r = set.add(home.file(name(n)), "neu " + QByteArray::number(n));
        ASSERT_TRUE(r.ok) << n << " " << r.message.toStdString();
    }
    const atomicfile::WriteResult r = set.commit();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ::setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(allFiles(home.path()).size(), 30);
    for (int n = 1; n <= 30; ++n)
        EXPECT_EQ(home.readFile(name(n)), "neu " + QByteArray::number(n)) << n;
}

TEST(FileSet, AFolderInAFilesPlaceFailsTheSet)
{
    TempHome home;
    writeOldSet(home);
    ASSERT_TRUE(QDir(home.path()).mkdir("K.0002.SAW.d"));
    atomicfile::FileSet set;
    EXPECT_TRUE(set.add(home.file("K.0001.SAW"), "neu"));
    const atomicfile::WriteResult r = set.add(home.file("K.0002.SAW.d"), "neu");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, QStringLiteral("Der Name bezeichnet ein Verzeichnis"));
    EXPECT_FALSE(set.commit());
    EXPECT_EQ(home.readFile("K.0001.SAW"), QByteArray("alt 1"));
    EXPECT_EQ(allFiles(home.path()), QStringList({"K.0001.SAW", "K.0002.SAW", "K.0003.SAW"}));
}

// One folder reached under two names (a link of the user's own to it, as
// for plan files whose DXF and JPEG folders are one) is one folder of the
// set: every file added under either name is written, with one record of
// the set, and a file added under both names is one file, the last bytes
// added.
TEST(FileSet, OneFolderUnderTwoNamesIsOneFolderOfTheSet)
{
    TempHome home;
    ASSERT_TRUE(QDir(home.path()).mkdir("Plaene"));
    ASSERT_EQ(::symlink("Plaene", QFile::encodeName(home.file("Bilder")).constData()), 0);
    ASSERT_TRUE(home.writeFile("Plaene/K-1.JPG", "alt"));
    atomicfile::FileSet set;
    for (int n = 1; n <= 2; ++n) {
        const QByteArray number = QByteArray::number(n);
        ASSERT_TRUE(set.add(home.file(QStringLiteral("Plaene/K-%1.DXF").arg(n)), "dxf " + number));
        const atomicfile::WriteResult jpeg = set.add(home.file(QStringLiteral("Bilder/K-%1.JPG").arg(n)), "jpg " + number);
        ASSERT_TRUE(jpeg.ok) << jpeg.message.toStdString();
    }
    ASSERT_TRUE(set.add(home.file("Plaene/K.TXT"), "zuerst"));
    ASSERT_TRUE(set.add(home.file("Bilder/K.TXT"), "zuletzt"));
    const atomicfile::WriteResult written = set.commit();
    ASSERT_TRUE(written.ok) << written.message.toStdString();
    EXPECT_EQ(allFiles(home.file("Plaene")), QStringList({"K-1.DXF", "K-1.JPG", "K-2.DXF", "K-2.JPG", "K.TXT"}));
    EXPECT_EQ(home.readFile("Plaene/K-1.JPG"), QByteArray("jpg 1"));
    EXPECT_EQ(home.readFile("Plaene/K-2.DXF"), QByteArray("dxf 2"));
    EXPECT_EQ(home.readFile("Plaene/K.TXT"), QByteArray("zuletzt"));
    EXPECT_EQ(QFileInfo(home.file("Bilder")).symLinkTarget(), home.file("Plaene"));
}

// A rename that fails while the set is put in place (here: the second
// file's disk turned read-only after its file was written) undoes the files
// already placed.
TEST(FileSet, AFailedRenameUndoesTheFilesAlreadyPlaced)
{
    SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    TempHome home;
    ASSERT_TRUE(home.writeFile("K.0001.SAW", "alt 1"));
    ASSERT_TRUE(atomicfile::writeBytes(disk.file("K.0002.SAW"), "alt 2"));
    atomicfile::FileSet set;
    ASSERT_TRUE(set.add(home.file("K.0001.SAW"), "neu 1"));
    ASSERT_TRUE(set.add(home.file("K.0003.SAW"), "neu 3"));
    ASSERT_TRUE(set.add(disk.file("K.0002.SAW"), "neu 2"));
    if (!disk.setReadOnly(true))
        GTEST_SKIP() << "cannot remount read-only";
    const atomicfile::WriteResult r = set.commit();
    disk.setReadOnly(false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, QStringLiteral("Das Dateisystem ist schreibgeschützt"));
    EXPECT_EQ(allFiles(home.path()), QStringList({"K.0001.SAW"}));
    EXPECT_EQ(home.readFile("K.0001.SAW"), QByteArray("alt 1"));
    // (The temporary on the read-only disk could not be removed either.)
    EXPECT_EQ(QDir(disk.path()).entryList({"K*"}, QDir::Files), QStringList({"K.0002.SAW"}));
    EXPECT_EQ(QFile(disk.file("K.0002.SAW")).size(), 5);
}

// Whatever the umask of the user who writes a set (here one whose files
// are private, 077), the files it leaves for whoever uses the folder next
// (here a folder every user writes into) are for every user: its record,
// its temporaries and the new files. A file it replaces keeps its rights.
TEST(FileSet, NewFilesAreForEveryUserAndReplacedFilesKeepTheirRights)
{
    TempHome home;
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0777), 0);
    ASSERT_TRUE(home.writeFile("K.0001.SAW", "alt"));
    ASSERT_EQ(::chmod(QFile::encodeName(home.file("K.0001.SAW")).constData(), 0640), 0);
    const mode_t mask = ::umask(077);
    auto rights = [&](const QString& name) {
        struct stat st {};
        return ::stat(QFile::encodeName(home.file(name)).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    {
        atomicfile::FileSet set;
        ASSERT_TRUE(set.add(home.file("K.0001.SAW"), "neu"));
        ASSERT_TRUE(set.add(home.file("K.0002.SAW"), "neu"));
        // While the set lives: its record (every user may read it, only its
        // maker change it) and the temporary of the new file.
        int records = 0;
        for (const QString& name : allFiles(home.path())) {
            if (name.endsWith(QLatin1String(".satz"))) {
                ++records;
                EXPECT_EQ(rights(name), 0644) << name.toStdString();
            }
            if (name.startsWith(QLatin1String(".K.0002.SAW."))) {
                EXPECT_EQ(rights(name), 0666) << name.toStdString();
            }
            if (name.startsWith(QLatin1String(".K.0001.SAW."))) {
                EXPECT_EQ(rights(name), 0640) << name.toStdString();
            }
        }
        EXPECT_EQ(records, 1);
        ASSERT_TRUE(set.commit());
    }
    const atomicfile::WriteResult single = atomicfile::replaceShared(home.file("Rest.DAT"), "neu");
    ::umask(mask);
    ASSERT_TRUE(single) << single.message.toStdString();
    EXPECT_EQ(rights("K.0001.SAW"), 0640);
    EXPECT_EQ(rights("K.0002.SAW"), 0666);
    EXPECT_EQ(rights("Rest.DAT"), 0666);
}

// ---- kills at every step --------------------------------------------------------

namespace {

using Files = QMap<QString, QByteArray>; // path below the folder -> content

// Every file below the folder, hidden ones too.
Files filesBelow(const QString& folder)
{
    Files files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files[QDir(folder).relativeFilePath(path)] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?");
    }
    return files;
}

QString describe(const Files& files)
{
    QString text;
    for (auto it = files.begin(); it != files.end(); ++it)
        text += it.key() + QLatin1Char('=') + QString::fromLatin1(it.value().left(12)) + QLatin1Char(' ');
    return text;
}

// Files of other programs beside the set, some looking like a set's: never
// touched.
const Files kForeign = {
    {"fremd.txt", "fremd"},
    {".K.0001.SAW.fremd.neu", "fremd"},
    {".0123456789abcdef.satz", "ein anderes Programm\n"},
};

// The old set: three saw files in the folder and one in a second folder
// (as a copy for the machine's folder).
Files oldSet()
{
    Files f = kForeign;
    f["K.0001.SAW"] = "alt 1";
    f["K.0002.SAW"] = "alt 2";
    f["K.0003.SAW"] = "alt 3";
    f["zweit/K.0005.SAW"] = "alt 5";
    return f;
}

// The new set replaces 1, 2 and 5, adds 4 and leaves 3 out.
Files newSet(const QByteArray& word)
{
    Files f = kForeign;
    f["K.0001.SAW"] = word + " 1";
    f["K.0002.SAW"] = word + " 2";
    f["K.0004.SAW"] = word + " 4";
    f["zweit/K.0005.SAW"] = word + " 5";
    return f;
}

void lay(const QString& folder, const Files& files)
{
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = QDir(folder).filePath(it.key());
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(it.value());
    }
}

atomicfile::WriteResult writeNewSet(const QString& folder, const QByteArray& word)
{
    atomicfile::FileSet set;
    const Files files = newSet(word);
    for (const QString name : {"K.0001.SAW", "K.0002.SAW", "K.0004.SAW", "zweit/K.0005.SAW"})
        set.add(QDir(folder).filePath(name), files.value(name));
    set.retire(QDir(folder).filePath("K.0003.SAW"));
    return set.commit();
}

enum class Ended { Killed, Finished };

// Runs `work` in a child process that kills itself at the given step of the
// sets it writes.
Ended runKilledAt(long step, const std::function<void()>& work)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        atomicfile::setKillAtStep(step);
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return Ended::Killed;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << step;
    return Ended::Finished;
}

// Folders for many short runs: on a small memory disk where one can be
// mounted (syncs cost nothing there), else in the temporary folder.
class Scratch {
public:
    Scratch() : disk_(16384) {}
    // A new empty folder.
    QString folder()
    {
        const QString base = disk_.mounted() ? disk_.path() : home_.path();
        const QString path = QDir(base).filePath(QString::number(++count_));
        QDir().mkpath(path);
        return path;
    }
private:
    SmallDisk disk_;
    TempHome home_;
    int count_ = 0;
};

// A copy of a folder as another computer sees the folder over a share: the
// same bytes and times (a set's record names its files by both).
void copyFolder(const QString& from, const QString& to)
{
    const Files files = filesBelow(from);
    lay(to, files);
    for (auto it = files.begin(); it != files.end(); ++it) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(QDir(from).filePath(it.key())).constData(), &st), 0);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(QDir(to).filePath(it.key())).constData(), times, 0), 0);
    }
}

// Kills the writing of the new set at each of its steps. After each kill,
// the state is put in order (and that is killed at each of its steps too,
// and done once more): the set is then wholly old or wholly new, the other
// files untouched, and nothing is left behind. A clean write afterwards
// gives the whole new set and leaves nothing either. With `renameFails`
// the commit cannot place one file and puts the old set back.
void killAtEveryStep(bool renameFails, int& oldSeen, int& newSeen)
{
    FaultGuard guard;
    auto fault = [&] {
        if (renameFails)
            atomicfile::setRenameFault([](const QString& p) { return p.endsWith("/K.0004.SAW"); });
    };
    fault();
    Scratch scratch;
    long step = 1;
    for (;; ++step) {
        const QString folder = scratch.folder();
        lay(folder, oldSet());
        if (runKilledAt(step, [&] { writeNewSet(folder, "neu"); }) == Ended::Finished) {
            const Files after = filesBelow(folder);
            EXPECT_EQ(after, renameFails ? oldSet() : newSet("neu")) << describe(after).toStdString();
            break;
        }
        const Files killed = filesBelow(folder);
        // A file the set replaces is there at every moment, old or new: a
        // reader never finds it missing, whenever the writer stopped.
        for (const char* replaced : {"K.0001.SAW", "K.0002.SAW", "zweit/K.0005.SAW"})
            EXPECT_TRUE(killed.contains(QString::fromLatin1(replaced)))
                << replaced << " missing after a kill at " << step << ": " << describe(killed).toStdString();
        // Once the commit has met the refused rename, the record says the
        // old set comes back.
        bool undoing = false;
        for (auto it = killed.begin(); it != killed.end(); ++it)
            undoing = undoing || (it.key().endsWith(".satz") && it.value().contains("zurueck"));
        // Putting it in order, killed at each step of that too (with a
        // refused rename only where the commit was undoing: the rest is as
        // without it).
        atomicfile::setRenameFault({});
        for (long inner = renameFails && !undoing ? 0 : 1;; ++inner) {
            const QString copy = scratch.folder();
            copyFolder(folder, copy);
            const Ended ended =
                inner > 0 ? runKilledAt(inner, [&] { atomicfile::finishInterruptedSets(copy); }) : Ended::Finished;
            atomicfile::finishInterruptedSets(copy);
            const Files after = filesBelow(copy);
            const bool whollyOld = after == oldSet();
            const bool whollyNew = after == newSet("neu");
            EXPECT_TRUE(whollyOld || whollyNew)
                << "killed at " << step << ", then at " << inner << ": " << describe(after).toStdString();
            if (undoing) {
                EXPECT_TRUE(whollyOld) << "killed at " << step << ", then at " << inner;
            }
            oldSeen += whollyOld && (undoing || !renameFails);
            newSeen += whollyNew;
            QDir(copy).removeRecursively();
            if (ended == Ended::Finished)
                break;
        }
        // What was killed, written anew.
        const atomicfile::WriteResult again = writeNewSet(folder, "wieder");
        EXPECT_TRUE(again.ok) << again.message.toStdString();
        const Files after = filesBelow(folder);
        EXPECT_EQ(after, newSet("wieder")) << "killed at " << step << ": " << describe(killed).toStdString()
                                           << "\nafter: " << describe(after).toStdString();
        QDir(folder).removeRecursively();
        fault();
    }
    // Four files written and a record made, then the switch: many steps.
    EXPECT_GT(step, renameFails ? 8 : 15);
}

} // namespace

// A set killed at any step of its writing or its commit is, once put in
// order, either wholly old or wholly new; another write leaves the whole
// new set and no leftover.
TEST(FileSet, AKillAtAnyStepLeavesTheWholeOldOrTheWholeNewSet)
{
    int oldSeen = 0, newSeen = 0;
    killAtEveryStep(false, oldSeen, newSeen);
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
}

// A rename refused in the middle of the commit puts the old set back; a
// kill while it does so is undone to the end by whoever finds the set.
TEST(FileSet, AKillWhileAFailedCommitIsUndoneLeavesTheWholeOldSet)
{
    int undone = 0, newSeen = 0;
    killAtEveryStep(true, undone, newSeen);
    EXPECT_GT(undone, 0);
}

// A set killed at any step under a private umask leaves its records (in
// both folders it writes into) for every user of the folder to read and for
// its maker alone to change: another user cannot rewrite them, and finishes
// them all the same - the set is wholly old or wholly new afterwards, and
// nothing of it is left.
TEST(FileSet, ARecordLeftByAKillIsItsMakersToChangeAndAnyUsersToFinish)
{
    OTHER_USER_OR_SKIP(other);
    long step = 1;
    int records = 0;
    for (;; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        TempHome home;
        lay(home.path(), oldSet());
        ASSERT_TRUE(OtherUser::share(home.path()));
        if (runKilledAt(step, [&] {
                ::umask(077);
                writeNewSet(home.path(), "neu");
            }) == Ended::Finished)
            break;
        for (const QString& folder : {home.path(), home.file("zweit")}) {
            for (const QString& name : QDir(folder).entryList({QStringLiteral(".*.satz")}, QDir::Files | QDir::Hidden)) {
                const QString path = QDir(folder).filePath(name);
                QFile f(path);
                if (!f.open(QIODevice::ReadOnly) || !f.readAll().startsWith("RV QUORIX Dateisatz"))
                    continue;
                ++records;
                struct stat st {};
                ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0644u) << name.toStdString();
                EXPECT_EQ(other.run([&] {
                              const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
                              if (fd >= 0)
                                  ::close(fd);
                              return fd >= 0 ? QStringLiteral("geschrieben") : QStringLiteral("verweigert");
                          }),
                          QStringLiteral("verweigert"));
            }
        }
        const QString finished = other.run([&] {
            QStringList said;
            for (const QString& folder : {home.path(), home.file("zweit")}) {
                const atomicfile::FinishedSets sets = atomicfile::finishInterruptedSets(folder);
                said << sets.errors << sets.notes;
            }
            return said.join(QLatin1Char('\n'));
        });
        EXPECT_TRUE(finished.isEmpty()) << finished.toStdString();
        const Files after = filesBelow(home.path());
        EXPECT_TRUE(after == oldSet() || after == newSet("neu")) << describe(after).toStdString();
    }
    EXPECT_GT(step, 15);
    EXPECT_GT(records, 0);
}

TEST(FileSet, ARefusedRenameNamesTheFileAndKeepsTheOldSet)
{
    TempHome home;
    lay(home.path(), oldSet());
    FaultGuard guard;
    atomicfile::setRenameFault([](const QString& p) { return p.endsWith("/K.0004.SAW"); });
    const atomicfile::WriteResult r = writeNewSet(home.path(), "neu");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, QStringLiteral("Ein-/Ausgabefehler"));
    EXPECT_EQ(r.error, EIO);
    EXPECT_EQ(r.path, home.file("K.0004.SAW"));
    EXPECT_EQ(filesBelow(home.path()), oldSet());
}

// A set being written by a running program (here: this one) is left alone
// by another set written into the same folder meanwhile.
TEST(FileSet, ASetBeingWrittenIsLeftAloneByAnother)
{
    TempHome home;
    lay(home.path(), oldSet());
    atomicfile::FileSet first;
    ASSERT_TRUE(first.add(home.file("K.0001.SAW"), "erst 1"));
    {
        atomicfile::FileSet second;
        ASSERT_TRUE(second.add(home.file("L.0001.SAW"), "zweit 1"));
        ASSERT_TRUE(second.commit());
    }
    atomicfile::finishInterruptedSets(home.path());
    ASSERT_TRUE(first.add(home.file("K.0002.SAW"), "erst 2"));
    ASSERT_TRUE(first.commit());
    Files expected = oldSet();
    expected["K.0001.SAW"] = "erst 1";
    expected["K.0002.SAW"] = "erst 2";
    expected["L.0001.SAW"] = "zweit 1";
    EXPECT_EQ(filesBelow(home.path()), expected);
}

// Hidden leftovers of killed runs of the older way of writing sets go when
// a set replaces or leaves out the file they were written for; a kept old
// file (".alt") of another file stays, but a temporary (".neu") that no
// running write holds goes whatever its file: that file was never touched.
TEST(FileSet, LeftoversOfOlderRunsGoWithTheirFiles)
{
    TempHome home;
    Files before = oldSet();
    before[".K.0001.SAW.0a1b2c3d.neu"] = "halb";
    before[".K.0003.SAW.0a1b2c3d.alt"] = "alt 3";
    before[".K.0007.SAW.0a1b2c3d.neu"] = "anderer Satz";
    before[".K.0008.SAW.0a1b2c3d.alt"] = "alt 8";
    before["zweit/.K.0005.SAW.99999999.alt"] = "alt 5";
    lay(home.path(), before);
    ASSERT_TRUE(writeNewSet(home.path(), "neu"));
    Files expected = newSet("neu");
    expected[".K.0008.SAW.0a1b2c3d.alt"] = "alt 8";
    EXPECT_EQ(filesBelow(home.path()), expected);
}

namespace {

// Writes `bytes` over `path` in a child process that is killed at the sync
// before the rename, as a power cut or kill -9 meets a save.
void writeKilledAtTheSync(const QString& path, const QByteArray& bytes)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        atomicfile::setWriteFault([](const QString&) {
            ::raise(SIGKILL);
            return true;
        });
        (void)atomicfile::writeBytes(path, bytes);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << path.toStdString();
}

QStringList temporariesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.neu")}, QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// A save killed at the sync before its rename leaves the file as it was and
// its hidden temporary beside it. The next save of the file removes that,
// and so does the next set written into the folder, for any file. What is
// not provably such a leftover of this user stays: another user's, one a
// running save holds, and one whose file an older build took away while
// the old file it kept is there still.
TEST(FileSet, TemporariesOfKilledSavesGoWithTheNextWriteIntoTheirFolder)
{
    TempHome home;
    ASSERT_TRUE(home.writeFile("K.WOP", "alt"));
    writeKilledAtTheSync(home.file("K.WOP"), "neu");
    EXPECT_EQ(home.readFile("K.WOP"), QByteArray("alt"));
    ASSERT_EQ(temporariesIn(home.path()).size(), 1);
    ASSERT_TRUE(atomicfile::writeBytes(home.file("K.WOP"), "neu"));
    EXPECT_EQ(home.readFile("K.WOP"), QByteArray("neu"));
    EXPECT_TRUE(temporariesIn(home.path()).isEmpty()) << temporariesIn(home.path()).join(' ').toStdString();

    // A file whose first save was killed, then a set for another file.
    writeKilledAtTheSync(home.file("L.txt"), "neu");
    EXPECT_FALSE(QFile::exists(home.file("L.txt")));
    ASSERT_EQ(temporariesIn(home.path()).size(), 1);

    // What stays: a temporary a running save holds locked...
    ASSERT_TRUE(home.writeFile(".M.txt.0badc0de.neu", "laufend"));
    QFile held(home.file(".M.txt.0badc0de.neu"));
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX), 0);
    // ... one whose file an older build took away, keeping the old file ...
    ASSERT_TRUE(home.writeFile(".N.SAW.0a1b2c3d.neu", "neu"));
    ASSERT_TRUE(home.writeFile(".N.SAW.0a1b2c3d.alt", "alt"));
    QStringList staying{".M.txt.0badc0de.neu", ".N.SAW.0a1b2c3d.neu"};
    // ... and another user's.
    const OtherUser other;
    if (other.available()) {
        ASSERT_TRUE(OtherUser::share(home.path()));
        ASSERT_EQ(other.plant(home.path(), {{QStringLiteral(".O.txt.12345678.neu"), QByteArray("fremd")}}),
                  QStringLiteral("ok"));
        staying << ".O.txt.12345678.neu";
    }
    staying.sort();
    ASSERT_TRUE(atomicfile::replaceShared(home.file("K.WOP"), "neu 2"));
    EXPECT_EQ(temporariesIn(home.path()), staying);
    EXPECT_EQ(home.readFile("K.WOP"), QByteArray("neu 2"));
    // Once its save has ended, the next write in the folder takes that one too.
    held.close();
    ASSERT_TRUE(atomicfile::writeBytes(home.file("M.txt"), "fertig"));
    staying.removeAll(".M.txt.0badc0de.neu");
    EXPECT_EQ(temporariesIn(home.path()), staying);
}

// A disk that fills up while a file is written is named as full, whether it
// takes nothing more or only part of the file.
TEST(FileSet, AFullDiskIsNamed)
{
    SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    ASSERT_TRUE(atomicfile::writeBytes(disk.file("K.0001.SAW"), "alt"));
    for (const int room : {0, 4096}) {
        ASSERT_TRUE(disk.fill());
        QFile filler(disk.file(".filler"));
        ASSERT_TRUE(filler.resize(filler.size() - room));
        const QByteArray bytes(20000, 'x');
        {
            atomicfile::FileSet set;
            set.add(disk.file("K.0001.SAW"), bytes);
            const atomicfile::WriteResult r = set.commit();
            EXPECT_FALSE(r.ok) << room;
            EXPECT_EQ(r.reason, QStringLiteral("Kein Speicherplatz mehr auf dem Gerät")) << room;
            EXPECT_EQ(r.error, ENOSPC) << room;
        }
        const atomicfile::WriteResult w = atomicfile::writeBytes(disk.file("K.0001.SAW"), bytes);
        EXPECT_FALSE(w.ok) << room;
        EXPECT_EQ(w.reason, QStringLiteral("Kein Speicherplatz mehr auf dem Gerät")) << room;
        EXPECT_EQ(w.error, ENOSPC) << room;
        disk.unfill();
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"K.0001.SAW"})) << room;
        EXPECT_EQ(QFile(disk.file("K.0001.SAW")).size(), 3) << room;
    }
}

// ---- what another user or another program finds -----------------------------------

namespace {

// One file written as a set of its own, as a table is replaced.
void writeOne(const QString& target, const QByteArray& bytes, const atomicfile::FileIdentity* expected = nullptr)
{
    atomicfile::FileSet set;
    set.add(target, bytes, expected);
    set.commit();
}

// The steps of writeOne: the record (1), the temporary (2), the switch
// written (3), the old file kept under its second name (4), the new file in
// place (5), ... (with a file the caller read, its swap is written down in
// the record before: 5, and the new file in place 6).
constexpr long kKeptNotPlaced = 4;

QStringList leftoversIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.neu"), QStringLiteral(".*.alt"), QStringLiteral(".*.satz")},
                                  QDir::Files | QDir::Hidden);
}

// The board table ("alt") in a folder every user may write into.
void shareOldBoards(const TempHome& home)
{
    ASSERT_TRUE(home.writeFile("Platten.DAT", "alt"));
    ASSERT_TRUE(testsupport::OtherUser::share(home.path()));
}

// A write of the board table killed after it kept the old file and before
// the new one took its place; `record` is the name of the set's record.
void cutOffAfterKeeping(const TempHome& home, QString& record)
{
    ASSERT_EQ(runKilledAt(kKeptNotPlaced, [&] { writeOne(home.file("Platten.DAT"), "neu"); }), Ended::Killed);
    const QStringList records = QDir(home.path()).entryList({QStringLiteral(".*.satz")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(records.size(), 1);
    record = records[0];
}

// What a write says: "geschrieben", or why not.
QString saidBy(const atomicfile::WriteResult& r)
{
    return r ? QStringLiteral("geschrieben") : r.message;
}

// What stands between the two answers another user's run gives back as one text.
const QString kBetweenAnswers = QStringLiteral("\n--\n");

} // namespace

// A set's record the next user of the folder cannot read (here: one made
// private by a program under umask 077, cut off after it kept the old file
// and before the new one took its place) is never passed over: that user's
// look at the folder says which record and why, and a set it writes into
// the folder fails naming it, so nothing is written beside a half switched
// set. The record's owner finishes it.
TEST(FileSet, ARecordTheNextUserCannotReadStopsEveryWriteIntoItsFolder)
{
    OTHER_USER_OR_SKIP(other);
    TempHome home;
    ASSERT_NO_FATAL_FAILURE(shareOldBoards(home));
    QString record;
    ASSERT_NO_FATAL_FAILURE(cutOffAfterKeeping(home, record));
    ASSERT_EQ(::chmod(QFile::encodeName(home.file(record)).constData(), 0600), 0);

    const QString seen = other.run([&] {
        const atomicfile::FinishedSets finished = atomicfile::finishInterruptedSets(home.path());
        atomicfile::FileSet set;
        const atomicfile::WriteResult added = set.add(home.file("Rest.DAT"), "andere");
        return finished.errors.join(QLatin1Char('\n')) + kBetweenAnswers + saidBy(added);
    });
    const QStringList parts = seen.split(kBetweenAnswers);
    ASSERT_EQ(parts.size(), 2) << seen.toStdString();
    for (const QString& part : parts)
        EXPECT_TRUE(part.contains(record) && part.contains(QStringLiteral("kann nicht gelesen werden")) &&
                    part.contains(QStringLiteral("Zugriff verweigert")))
            << part.toStdString();
    EXPECT_FALSE(QFile::exists(home.file("Rest.DAT")));
    EXPECT_EQ(home.readFile("Platten.DAT"), QByteArray("alt"));

    const atomicfile::FinishedSets finished = atomicfile::finishInterruptedSets(home.path());
    EXPECT_TRUE(finished.ok()) << finished.errors.join('\n').toStdString();
    EXPECT_EQ(home.readFile("Platten.DAT"), QByteArray("neu"));
    EXPECT_TRUE(leftoversIn(home.path()).isEmpty()) << leftoversIn(home.path()).join(' ').toStdString();
}

// A set cut off after it kept the old file and before the new one took its
// place is finished by the next write into the folder - but only over the
// file the switch found: one another program saved since (renamed into
// place, or written into) keeps that program's version, and the note says
// so.
TEST(FileSet, AnInterruptedSwitchNeverWritesOverAFileSavedSinceItBegan)
{
    const struct {
        const char* name;
        std::function<void(const QString& target)> otherSaves;
        QByteArray after;
    } cases[] = {
        {"unchanged", {}, "neu"},
        {"renamed into place",
         [](const QString& target) {
             QFile f(target + QStringLiteral(".editor"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("vom Editor");
             f.close();
             ASSERT_EQ(std::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(target).constData()), 0);
         },
         "vom Editor"},
        {"written into",
         [](const QString& target) {
             QFile f(target);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("vom Editor, länger");
         },
         QByteArray("vom Editor, länger")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        ASSERT_TRUE(home.writeFile("Platten.DAT", "alt"));
        ASSERT_EQ(runKilledAt(kKeptNotPlaced, [&] { writeOne(home.file("Platten.DAT"), "neu"); }), Ended::Killed);
        ASSERT_EQ(home.readFile("Platten.DAT"), QByteArray("alt"));
        if (c.otherSaves)
            c.otherSaves(home.file("Platten.DAT"));
        const atomicfile::FinishedSets finished = atomicfile::finishInterruptedSets(home.path());
        EXPECT_TRUE(finished.ok()) << finished.errors.join('\n').toStdString();
        EXPECT_EQ(home.readFile("Platten.DAT"), c.after);
        EXPECT_EQ(finished.notes.size(), c.otherSaves ? 1 : 0);
        if (c.otherSaves && !finished.notes.isEmpty()) {
            EXPECT_TRUE(finished.notes[0].contains(QStringLiteral("Platten.DAT"))) << finished.notes[0].toStdString();
        }
        EXPECT_TRUE(leftoversIn(home.path()).isEmpty()) << leftoversIn(home.path()).join(' ').toStdString();
    }
}

// A set of a file the caller read, cut off at each step of its writing,
// says by its record whether its new file can have stood at the name: no
// while its switch was not written whole, and no after that while the swap
// had not begun (the record writes each swap down before it); never no
// once the swap was made. Whoever finishes such a set knows that a save
// another program made since was made from the file the set found.
TEST(FileSet, ARecordSaysWhetherItsNewFileCanHaveStoodAtTheName)
{
    int switchedNotShown = 0;
    for (long step = 1; step < 20; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        TempHome home;
        const QString target = home.file("Platten.DAT");
        ASSERT_TRUE(home.writeFile("Platten.DAT", "alt"));
        const Ended ended = runKilledAt(step, [&] {
            QByteArray read;
            atomicfile::FileIdentity identity;
            if (!atomicfile::readIdentified(target, read, identity))
                ::_exit(3);
            // Reached right before the swap.
            atomicfile::setSwitchHook([&](const QString&) { home.writeFile("swap", "1"); });
            writeOne(target, "neu", &identity);
        });
        if (ended == Ended::Finished)
            break;
        const QStringList records = QDir(home.path()).entryList({QStringLiteral(".*.satz")}, QDir::Files | QDir::Hidden);
        if (records.isEmpty())
            continue; // cut off before its record, or after the set was done
        ASSERT_EQ(records.size(), 1);
        const QString set = records[0].mid(1, 16);
        const bool switched = home.readFile(records[0]).contains("\nvor");
        const bool swapReached = QFile::exists(home.file("swap"));
        const bool neverShown = atomicfile::setNeverShown(home.path(), set);
        if (swapReached) {
            EXPECT_FALSE(neverShown);
        }
        if (!switched) {
            EXPECT_TRUE(neverShown);
        }
        if (neverShown) {
            EXPECT_EQ(home.readFile("Platten.DAT"), QByteArray("alt"));
            if (switched)
                ++switchedNotShown;
        }
    }
    // The switch written whole and the old file kept: both before the swap.
    EXPECT_GE(switchedNotShown, 2);
}

namespace {

// A program that takes no lock saves `target`: by renaming its new file into
// place, or by writing into the file (emptied first with `truncate`).
void editorRenamesInto(const QString& target, const QByteArray& bytes)
{
    QFile f(target + QStringLiteral(".editor"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ASSERT_EQ(std::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(target).constData()), 0);
}

void editorWritesInto(const QString& target, const QByteArray& bytes, bool truncate)
{
    QFile f(target);
    ASSERT_TRUE(f.open(truncate ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadWrite));
    f.write(bytes);
}

// `target` read as a table's save reads it, and `bytes` added to the set to
// replace it only while it is still the file read; false when either failed.
bool addAsRead(atomicfile::FileSet& set, const QString& target, const QByteArray& bytes)
{
    QByteArray read;
    atomicfile::FileIdentity identity;
    return atomicfile::readIdentified(target, read, identity) && set.add(target, bytes, &identity);
}

} // namespace

// A file the caller read is replaced only while it is still that file: a
// program that takes no lock (a text editor) and saves it after the read -
// before the commit, or in the very moment of the switch, by renaming its
// file into place or by writing into the old one - keeps its save; the
// commit says the file changed and leaves nothing behind.
TEST(FileSet, AnotherProgramsSaveAfterTheReadIsSeenByTheSwitchAndKept)
{
    const auto renameInto = editorRenamesInto;
    const auto writeInto = [](const QString& target, const QByteArray& bytes) {
        // Same length, no truncation: only the bytes tell.
        editorWritesInto(target, bytes, false);
    };
    enum class When { Never, BeforeTheCommit, InTheSwitch };
    const struct {
        const char* name;
        bool oldThere;
        When when;
        std::function<void(const QString&, const QByteArray&)> save;
    } cases[] = {
        {"no other save", true, When::Never, {}},
        {"renamed before the commit", true, When::BeforeTheCommit, renameInto},
        {"written into before the commit", true, When::BeforeTheCommit, writeInto},
        {"renamed in the switch", true, When::InTheSwitch, renameInto},
        {"written into in the switch", true, When::InTheSwitch, writeInto},
        {"made in the switch where there was none", false, When::InTheSwitch, renameInto},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString target = home.file("Platten.DAT");
        if (c.oldThere) {
            ASSERT_TRUE(home.writeFile("Platten.DAT", "alt 1"));
        }
        atomicfile::FileSet set;
        ASSERT_TRUE(addAsRead(set, target, "neu 1 und mehr"));
        if (c.when == When::BeforeTheCommit)
            c.save(target, "edi 1");
        int switches = 0;
        atomicfile::setSwitchHook([&](const QString& at) {
            ++switches;
            EXPECT_EQ(at, target);
            if (c.when == When::InTheSwitch)
                c.save(target, "edi 2");
        });
        const atomicfile::WriteResult r = set.commit();
        atomicfile::setSwitchHook({});
        if (c.when == When::Never) {
            EXPECT_TRUE(r.ok) << r.message.toStdString();
            EXPECT_EQ(home.readFile("Platten.DAT"), QByteArray("neu 1 und mehr"));
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.changed);
            EXPECT_TRUE(r.message.contains(QStringLiteral("Platten.DAT")) &&
                        r.message.contains(QStringLiteral("von einem anderen Programm geändert")))
                << r.message.toStdString();
            EXPECT_EQ(home.readFile("Platten.DAT"), c.when == When::BeforeTheCommit ? QByteArray("edi 1") : QByteArray("edi 2"));
        }
        EXPECT_EQ(switches, c.when == When::BeforeTheCommit ? 0 : 1);
        EXPECT_TRUE(leftoversIn(home.path()).isEmpty()) << leftoversIn(home.path()).join(' ').toStdString();
    }
}

// Another program saves the file right after one of the switch's swaps -
// over the new file just put in place, or over its own save just put back
// (after it saved in the moment of the switch, so that the switch takes its
// new file out again). Nothing another program saved is dropped or put
// under an older one: its latest save ends in the file's place and the
// commit says the file changed (the caller merges again); an earlier save
// the switch took out once more is kept beside the file, with a note. One
// that keeps saving at every swap has a save at the name and the one taken
// out last beside it. The words say what the two are: saves over two
// different files (the switch swapped the names between them), neither over
// the other, and which of them came later.
TEST(FileSet, AnotherProgramsSaveAfterASwapOfTheSwitchIsNeverDropped)
{
    const auto renameInto = editorRenamesInto;
    const auto writeInto = [](const QString& target, const QByteArray& bytes) { editorWritesInto(target, bytes, true); };
    const int always = 1000;
    const int lastSwap = 1 + atomicfile::kReplaceAttempts;
    const struct {
        const char* name;
        bool inTheSwitch; // a save in the moment of the switch, too
        int atSwap; // the save after this swap (1: the first), `always`: after every one
        int stopAt; // no save after this swap and later ones (0: none left out)
        std::function<void(const QString&, const QByteArray&)> save;
        int swaps;
        bool olderBeside; // an older save of the other program kept beside
    } cases[] = {
        {"renamed over the new file right after the swap", true, 1, 0, renameInto, 3, true},
        {"written into the new file right after the swap", true, 1, 0, writeInto, 3, true},
        {"renamed over its save right after the swap back", true, 2, 0, renameInto, 2, false},
        {"written into its save right after the swap back", true, 2, 0, writeInto, 2, false},
        {"saved after every swap", true, always, 0, renameInto, lastSwap, true},
        {"saved after every swap but the last", true, always, lastSwap, renameInto, lastSwap, false},
        {"only renamed over the new file right after the swap", false, 1, 0, renameInto, 1, false},
        {"only written into the new file right after the swap", false, 1, 0, writeInto, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString target = home.file("Platten.DAT");
        ASSERT_TRUE(home.writeFile("Platten.DAT", "alt 1"));
        atomicfile::FileSet set;
        ASSERT_TRUE(addAsRead(set, target, "neu 1 und mehr"));
        int saves = 0;
        atomicfile::setSwitchHook([&](const QString&) {
            if (c.inTheSwitch)
                renameInto(target, "edi " + QByteArray::number(++saves));
        });
        int swaps = 0;
        atomicfile::setSwappedHook([&](const QString& at) {
            EXPECT_EQ(at, target);
            ++swaps;
            if ((swaps == c.atSwap || c.atSwap == always) && (c.stopAt == 0 || swaps < c.stopAt))
                c.save(target, "edi " + QByteArray::number(++saves));
        });
        const atomicfile::WriteResult r = set.commit();
        atomicfile::setSwitchHook({});
        atomicfile::setSwappedHook({});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(swaps, c.swaps);
        const QByteArray newest = "edi " + QByteArray::number(saves);
        const QStringList aside = QDir(home.path()).entryList({QStringLiteral("Platten_*.DAT")}, QDir::Files);
        if (c.atSwap != always) {
            // The latest save stands in the file's place.
            EXPECT_EQ(home.readFile("Platten.DAT"), newest);
            EXPECT_TRUE(r.changed) << r.message.toStdString();
            ASSERT_EQ(aside.size(), c.olderBeside ? 1 : 0) << aside.join(' ').toStdString();
            if (c.olderBeside) {
                EXPECT_EQ(home.readFile(aside.first()), QByteArray("edi 1"));
                ASSERT_EQ(set.notes().size(), 1);
                EXPECT_TRUE(set.notes()[0].contains(aside.first()) &&
                            set.notes()[0].contains(QStringLiteral("früher gespeicherte Fassung")) &&
                            set.notes()[0].contains(QStringLiteral("keine über der anderen")))
                    << set.notes()[0].toStdString();
            }
        } else {
            // The one taken out last is kept, and the message says which of
            // the two is the newest save.
            EXPECT_FALSE(r.changed);
            ASSERT_EQ(aside.size(), 1);
            const bool newestAside = c.stopAt != 0;
            EXPECT_EQ(home.readFile(newestAside ? aside.first() : QStringLiteral("Platten.DAT")), newest);
            EXPECT_TRUE(home.readFile(newestAside ? QStringLiteral("Platten.DAT") : aside.first()).startsWith("edi "));
            EXPECT_TRUE(r.message.contains(aside.first()) && r.message.contains(QStringLiteral("Platten.DAT")))
                << r.message.toStdString();
            // Neither of the two was saved over the other: the message says
            // which came later, and that each may hold what the other lacks.
            EXPECT_TRUE(r.message.contains(newestAside ? QStringLiteral("ist die später gespeicherte Fassung")
                                                       : QStringLiteral("ist die früher gespeicherte Fassung")) &&
                        r.message.contains(QStringLiteral("jede kann Änderungen enthalten, die in der anderen fehlen")))
                << r.message.toStdString();
        }
        EXPECT_TRUE(leftoversIn(home.path()).isEmpty()) << leftoversIn(home.path()).join(' ').toStdString();
    }
}

// A switch killed at any of its steps while another program (which takes no
// lock) saves the file in the moment of the switch and again right after the
// first swap, and - in half of the rounds - once more after the kill: once
// the set is put in order, no save of that program is lost. A file goes to
// the file's name only over the set's own old or new file; another
// program's save standing there stays, another one taken out of its place
// is kept beside it, and the note names both and says which is newer. The
// newest save stands at the name, or the note says that the one beside it
// is the newer.
TEST(FileSet, AnInterruptedSwitchAmongAnotherProgramsSavesKeepsTheNewestAndDropsNone)
{
    int killed = 0;
    for (const bool saveAfterKill : {false, true}) {
        for (long step = 1; step < 20; ++step) {
            SCOPED_TRACE((saveAfterKill ? "saved after the kill, killed at step " : "killed at step ") +
                         std::to_string(step));
            TempHome home;
            const QString target = home.file("Platten.DAT");
            const QString log = home.file("saves.txt");
            ASSERT_TRUE(home.writeFile("Platten.DAT", "alt"));
            // Each save of the other program is noted, so the parent knows
            // which were made before the kill.
            auto saveAs = [&](int n) {
                editorRenamesInto(target, "edi " + QByteArray::number(n));
                QFile f(log);
                ASSERT_TRUE(f.open(QIODevice::Append));
                f.write(QByteArray::number(n) + "\n");
            };
            const Ended ended = runKilledAt(step, [&] {
                QByteArray read;
                atomicfile::FileIdentity identity;
                if (!atomicfile::readIdentified(target, read, identity))
                    ::_exit(3);
                atomicfile::setSwitchHook([&](const QString&) { saveAs(1); });
                int swaps = 0;
                atomicfile::setSwappedHook([&](const QString&) {
                    if (++swaps == 1)
                        saveAs(2);
                });
                writeOne(target, "neu", &identity);
            });
            if (ended == Ended::Finished)
                break;
            ++killed;
            int last = 0;
            for (const QByteArray& n : home.readFile("saves.txt").split('\n'))
                last = std::max(last, n.toInt());
            if (saveAfterKill)
                saveAs(last = 3);
            const atomicfile::FinishedSets finished = atomicfile::finishInterruptedSets(home.path());
            ASSERT_TRUE(finished.ok()) << finished.errors.join('\n').toStdString();
            EXPECT_TRUE(leftoversIn(home.path()).isEmpty()) << leftoversIn(home.path()).join(' ').toStdString();
            const QByteArray atName = home.readFile("Platten.DAT");
            const QStringList aside = QDir(home.path()).entryList({QStringLiteral("Platten_*.DAT")}, QDir::Files);
            const QString notes = finished.notes.join('\n');
            if (last == 0) {
                // Nothing saved beside the switch: the whole old or new file.
                EXPECT_TRUE(atName == "alt" || atName == "neu") << atName.toStdString();
                EXPECT_TRUE(aside.isEmpty());
                continue;
            }
            // Never the set's own file over a save of the other program.
            EXPECT_TRUE(atName.startsWith("edi ")) << atName.toStdString();
            const QByteArray newest = "edi " + QByteArray::number(last);
            if (atName != newest) {
                ASSERT_EQ(aside.size(), 1) << atName.toStdString();
                EXPECT_EQ(home.readFile(aside.first()), newest);
                // What is written into the file from now on (a booking
                // finished now) stands in the file at the name only.
                EXPECT_TRUE(notes.contains(aside.first()) && notes.contains(QStringLiteral("die neuere")) &&
                            notes.contains(QStringLiteral("steht nur dort, nicht in ") + aside.first()))
                    << notes.toStdString();
            }
            // (One kept beside by the killed switch itself was told by it.)
            for (const QString& a : aside)
                EXPECT_TRUE(home.readFile(a).startsWith("edi ")) << a.toStdString();
        }
    }
    EXPECT_GE(killed, 8);
}

namespace {

// The switch of a set keeps a save of another program beside the target:
// the program saves in the moment of the switch and at every swap, and the
// save taken out last is kept.
QString keptBySwitchOf(const QString& target)
{
    atomicfile::FileSet set;
    EXPECT_TRUE(addAsRead(set, target, "neu"));
    int saves = 0;
    const auto save = [&](const QString&) { editorRenamesInto(target, "edi " + QByteArray::number(++saves)); };
    atomicfile::setSwitchHook(save);
    atomicfile::setSwappedHook(save);
    const atomicfile::WriteResult r = set.commit();
    atomicfile::setSwitchHook({});
    atomicfile::setSwappedHook({});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(set.keptBeside().size(), 1);
    return set.keptBeside().value(0);
}

} // namespace

// Only a version a switch kept is named as one: not a file of the user's
// with a name of the same kind, not another file the user wrote at the name
// of a kept version, and not a version the user has removed. A kept version
// the program writes again (rewriteKept) stays one and keeps its time.
TEST(FileSet, OnlyVersionsTheSwitchKeptAreNamedAsKeptVersions)
{
    TempHome home;
    ASSERT_TRUE(home.writeFile("Platten.DAT", "alt"));
    ASSERT_TRUE(home.writeFile("Rest.DAT", "rest"));
    ASSERT_TRUE(home.writeFile("Platten_20261214_101500.DAT", "eigene Kopie"));
    ASSERT_TRUE(home.writeFile("Rest_20261214_101500.DAT", "eigene Kopie"));
    const QString kept = keptBySwitchOf(home.file("Platten.DAT"));
    ASSERT_FALSE(kept.isEmpty());
    ASSERT_NE(QFileInfo(kept).fileName(), QStringLiteral("Platten_20261214_101500.DAT"));
    auto named = [&] {
        QStringList names;
        for (const atomicfile::KeptVersion& k : atomicfile::keptVersions(home.path()))
            names << QFileInfo(k.kept).fileName();
        return names;
    };
    EXPECT_EQ(named(), QStringList{QFileInfo(kept).fileName()});

    QByteArray bytes;
    atomicfile::FileIdentity identity;
    ASSERT_TRUE(atomicfile::readIdentified(kept, bytes, identity));
    ASSERT_TRUE(atomicfile::rewriteKept(kept, "edi ohne Buchung", identity).ok);
    EXPECT_EQ(home.readFile(QFileInfo(kept).fileName()), QByteArray("edi ohne Buchung"));
    EXPECT_EQ(QFileInfo(kept).lastModified().toMSecsSinceEpoch(), identity.modifiedNs / 1000000);
    EXPECT_EQ(named(), QStringList{QFileInfo(kept).fileName()});

    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed by the user" : "written over by the user");
        if (removed)
            ASSERT_TRUE(QFile::remove(kept));
        else
            ASSERT_TRUE(home.writeFile(QFileInfo(kept).fileName(), "meine Fassung"));
        EXPECT_TRUE(named().isEmpty()) << named().join(' ').toStdString();
    }
    // The note of a version written over is gone with it.
    EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral(".*.erhalten")}, QDir::Files | QDir::Hidden).isEmpty());
}

// A folder whose sticky bit is set (1777, as a shared folder often is), a
// file in it another user owns: the running user may not rename a file over
// it. Such a write is refused before anything is written, saying why (the
// sticky bit, the file, its owner), and nothing is left in the folder. An
// interrupted set of the owner's there is left untouched and named by the
// other user; its owner finishes it.
TEST(FileSet, AFileOfAnotherUserInAStickyFolderIsRefusedBeforeAnythingIsWritten)
{
    OTHER_USER_OR_SKIP(other);
    TempHome home;
    ASSERT_NO_FATAL_FAILURE(shareOldBoards(home));
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 01777), 0);
    const QStringList before = QDir(home.path()).entryList(QDir::Files | QDir::Hidden);
    const QString said = other.run([&] {
        ::umask(077);
        atomicfile::FileSet set;
        atomicfile::WriteResult r = set.add(home.file("Rest.DAT"), "neu");
        if (r)
            r = set.add(home.file("Platten.DAT"), "neu");
        if (r)
            r = set.commit();
        const atomicfile::WriteResult alone = atomicfile::replaceShared(home.file("Platten.DAT"), "neu");
        return saidBy(r) + kBetweenAnswers + saidBy(alone);
    });
    const QStringList parts = said.split(kBetweenAnswers);
    ASSERT_EQ(parts.size(), 2) << said.toStdString();
    for (const QString& part : parts)
        EXPECT_TRUE(part.contains(QStringLiteral("Sticky-Bit")) && part.contains(QStringLiteral("Platten.DAT")) &&
                    part.contains(QStringLiteral("gehört dem Benutzer root")) && part.contains(other.name()))
            << part.toStdString();
    EXPECT_EQ(home.readFile("Platten.DAT"), QByteArray("alt"));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), before);

    // The owner's set, cut off after it kept the old file.
    QString record;
    ASSERT_NO_FATAL_FAILURE(cutOffAfterKeeping(home, record));
    const QStringList cutOff = QDir(home.path()).entryList(QDir::Files | QDir::Hidden);
    const QString seen = other.run([&] {
        return atomicfile::finishInterruptedSets(home.path()).errors.join(QLatin1Char('\n'));
    });
    EXPECT_TRUE(seen.contains(record) && seen.contains(QStringLiteral("Sticky-Bit"))) << seen.toStdString();
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), cutOff);
    const atomicfile::FinishedSets finished = atomicfile::finishInterruptedSets(home.path());
    EXPECT_TRUE(finished.ok()) << finished.errors.join('\n').toStdString();
    EXPECT_TRUE(leftoversIn(home.path()).isEmpty()) << leftoversIn(home.path()).join(' ').toStdString();
}

// Root replaces files another user owns - in a sticky folder, a folder every
// user may write and a setgid group folder of that user's group - by every
// road that replaces a file: each stays that user's, with its group and
// rights (also rights that keep others out), and he replaces it again
// himself - but a run's marker and error file are root's. A set of root's
// cut off at any step of its switch leaves the same once root has finished
// it. A user who is not root and owns a sticky folder cannot give a file
// away: the file he replaces there is his, with the rights it had.
TEST(FileSet, RootKeepsTheOwnerGroupAndRightsOfEveryFileItReplaces)
{
    OTHER_USER_OR_SKIP(other);
    struct Road {
        const char* what;
        std::function<bool(const QString& path)> write;
    };
    const Road roads[] = {
        {"writeBytes", [](const QString& p) { return atomicfile::writeBytes(p, "neu").ok; }},
        {"a set of tables",
         [](const QString& p) {
             atomicfile::FileSet set;
             return set.add(p, "neu").ok && set.commit().ok;
         }},
        {"a set of outputs",
         [](const QString& p) {
             atomicfile::FileSet set(filehandle::Kind::Output);
             return set.add(p, "neu").ok && set.commit().ok;
         }},
        {"replaceShared", [](const QString& p) { return atomicfile::replaceShared(p, "neu").ok; }},
        {"replaceAlone", [](const QString& p) { return atomicfile::replaceAlone(p, "neu").ok; }},
        {"a settings file", [](const QString& p) { return platform::IniFile(p).WriteString("Grundwerte", "Wert", "neu"); }},
    };
    // The other user's file "alt" at `path`, with `rights`.
    const auto his = [&](const QString& path, unsigned rights) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("alt") == 3);
        f.close();
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), other.uid(), other.gid()), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), rights), 0);
    };
    const auto expectHis = [&](const QString& path, unsigned rights) {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, other.uid());
        EXPECT_EQ(st.st_gid, other.gid());
        EXPECT_EQ(st.st_mode & 07777, rights);
    };
    const auto folderOf = [&](const TempHome& home, unsigned mode) {
        if (mode & S_ISGID) {
            ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), 0, other.gid()), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), mode), 0);
    };
    for (const unsigned mode : {01777u, 0777u, 02775u}) {
        TempHome home;
        ASSERT_NO_FATAL_FAILURE(folderOf(home, mode));
        int n = 0;
        for (const Road& road : roads) {
            for (const unsigned rights : {0666u, 0640u}) {
                SCOPED_TRACE(std::string(road.what) + " in a folder " + QString::number(mode, 8).toStdString() +
                             ", a file " + QString::number(rights, 8).toStdString());
                const QString path = home.file(QStringLiteral("Datei%1.DAT").arg(++n));
                ASSERT_NO_FATAL_FAILURE(his(path, rights));
                ASSERT_TRUE(road.write(path));
                EXPECT_TRUE(home.readFile(QFileInfo(path).fileName()).contains("neu"));
                expectHis(path, rights);
                EXPECT_EQ(other.run([&] { return saidBy(atomicfile::writeBytes(path, "wieder")); }),
                          QStringLiteral("geschrieben"));
                EXPECT_EQ(home.readFile(QFileInfo(path).fileName()), QByteArray("wieder"));
            }
        }
        // A run's marker or error file is the run's: root's, whoever had it.
        for (const bool alone : {false, true}) {
            const QString path = home.file(QStringLiteral("Lauf%1.ERR").arg(alone));
            ASSERT_NO_FATAL_FAILURE(his(path, 0666));
            ASSERT_TRUE(alone ? atomicfile::replaceAlone(path, "neu", filehandle::Kind::Run)
                              : atomicfile::replaceShared(path, "neu", nullptr, filehandle::Kind::Run));
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_mode & 07777, mode & S_ISVTX ? 0644u : 0666u);
        }
        EXPECT_TRUE(leftoversIn(home.path()).isEmpty()) << leftoversIn(home.path()).join(' ').toStdString();
    }

    // Cut off at each step, then finished by root.
    for (long step = 1;; ++step) {
        SCOPED_TRACE("a set of root's killed at step " + std::to_string(step));
        TempHome home;
        ASSERT_NO_FATAL_FAILURE(folderOf(home, 01777));
        ASSERT_NO_FATAL_FAILURE(his(home.file("Platten.DAT"), 0666));
        const Ended ended = runKilledAt(step, [&] { writeOne(home.file("Platten.DAT"), "neu"); });
        if (ended == Ended::Killed) {
            const atomicfile::FinishedSets finished = atomicfile::finishInterruptedSets(home.path());
            EXPECT_TRUE(finished.ok()) << finished.errors.join('\n').toStdString();
        }
        EXPECT_TRUE(leftoversIn(home.path()).isEmpty()) << leftoversIn(home.path()).join(' ').toStdString();
        const QByteArray now = home.readFile("Platten.DAT");
        EXPECT_TRUE(now == "alt" || now == "neu") << now.toStdString();
        expectHis(home.file("Platten.DAT"), 0666);
        EXPECT_EQ(other.run([&] { return saidBy(atomicfile::replaceShared(home.file("Platten.DAT"), "wieder")); }),
                  QStringLiteral("geschrieben"));
        if (ended == Ended::Finished)
            break;
        ASSERT_LT(step, 40);
    }

    // The owner of a sticky folder who is not root replaces root's file there.
    TempHome home;
    ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), other.uid(), other.gid()), 0);
    ASSERT_NO_FATAL_FAILURE(folderOf(home, 01777));
    ASSERT_TRUE(home.writeFile("Platten.DAT", "alt"));
    ASSERT_EQ(::chmod(QFile::encodeName(home.file("Platten.DAT")).constData(), 0666), 0);
    EXPECT_EQ(other.run([&] {
        ::umask(077);
        return saidBy(atomicfile::replaceShared(home.file("Platten.DAT"), "neu"));
    }),
              QStringLiteral("geschrieben"));
    expectHis(home.file("Platten.DAT"), 0666);
}
