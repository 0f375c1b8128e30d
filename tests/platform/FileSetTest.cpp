#include "platform/AtomicFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace testsupport;

namespace {

struct FaultGuard {
    ~FaultGuard()
    {
        atomicfile::setWriteFault({});
        atomicfile::setSyncFault({});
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

TEST(FileSet, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirRights)
{
    TempHome home;
    ASSERT_TRUE(home.writeFile("K.0001.SAW", "alt"));
    QFile::setPermissions(home.file("K.0001.SAW"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    atomicfile::FileSet set;
    ASSERT_TRUE(set.add(home.file("K.0001.SAW"), "neu"));
    ASSERT_TRUE(set.add(home.file("K.0002.SAW"), "neu"));
    ASSERT_TRUE(set.commit());
    const QFile::Permissions ugo = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                   QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(home.file("K.0001.SAW")) & ugo,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const QFile::Permissions readable = QFile::permissions(home.file("K.0002.SAW"));
    EXPECT_EQ(bool(readable & QFile::ReadOther), !(mask & 0004));
}
