/*
 * Checks IniFile, which reads and writes keys in sections of a settings file. The tests cover
 * names that match without regard to case, typed reads, writes that reach the file at once and
 * keep every other byte, and reads that follow other objects' writes. They also cover batched
 * updates through BeginUpdate, EndUpdate and CancelUpdate, failed writes, and the owner, group and
 * mode of rewritten files. Most tests copy a sample file into a temporary home, then compare the
 * raw bytes read back with edits made to a copy of those bytes. Several IniFile objects on one
 * path stand for separate users. Tests needing another user or a small disk skip when those are
 * missing.
 */
#include "platform/AtomicFile.h"
#include "platform/LibText.h"
#include "platform/IniFile.h"
#include "platform/FileHandle.h"
#include "tests/support/FileWriters.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <thread>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::IniFile;

namespace {

// Gives each test a fresh QUORIX.INI copied from the sample data file, kept in a temporary home
// that is dropped with the fixture.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile src(testsupport::dataPath(QStringLiteral("lib/quorix.ini")));
        // These are fatal assertions in SetUp, so gtest skips the test body when the sample is
        // missing or cannot be copied.
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        original = src.readAll();
        ASSERT_TRUE(home.writeFile(QStringLiteral("QUORIX.INI"), original));
        path = home.file(QStringLiteral("QUORIX.INI"));
    }
    testsupport::TempHome home;
    // Exact bytes of the sample; tests build the expected file contents by replacing substrings in
    // a copy of these bytes.
    QByteArray original;
    QString path;
    // Lives as long as the test; the expected bytes show that with it WriteFloat writes 1.25 as
    // 1,25.
    ScopedNumberFormat german{QStringLiteral(",.")};
};

} // namespace

// Section and key names match whatever their case, umlaut included. Values lose their enclosing
// double quotes but keep backslashes and percent signs literally, and a missing key yields the
// caller's default.
TEST_F(IniFileTest, NamesMatchWithoutRegardToCaseUmlautsIncluded)
{
    IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Grundwerte"), QStringLiteral("MinLänge"), 0), 5);
    EXPECT_EQ(ini.ReadString(QStringLiteral("GRUNDWERTE"), QStringLiteral("dezimalzeichen"), QString()),
              QStringLiteral(",."));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Grundwerte"), QStringLiteral("Passwort"), QString()),
              QStringLiteral("geheim wort"));                        // enclosing quotes removed
    EXPECT_EQ(ini.ReadString(QStringLiteral("Grundwerte"), QStringLiteral("Pfad"), QString()),
              QStringLiteral("C:\\Daten\\%TEMP%\\x"));             // no escapes
    EXPECT_EQ(ini.ReadString(QStringLiteral("Grundwerte"), QStringLiteral("Fehlt"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Version"), QStringLiteral("Quorix_Version"), QStringLiteral("?")),
              QStringLiteral("LFT 3"));
}

TEST_F(IniFileTest, TypedReadingFollowsThePlatformRules)
{
    IniFile ini(path);
    const QString g = QStringLiteral("Grundwerte");
    EXPECT_EQ(ini.ReadInteger(g, QStringLiteral("Zahl"), -1), 31);
    EXPECT_EQ(ini.ReadInteger(g, QStringLiteral("NichtZahl"), -1), -1);
    // Komma holds a decimal value, so ReadInteger returns the default for it rather than a
    // truncated number, while ReadFloat reads it as 2.5.
    EXPECT_EQ(ini.ReadInteger(g, QStringLiteral("Komma"), -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(g, QStringLiteral("Komma"), -1), 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(g, QStringLiteral("NichtZahl"), -1), -1);
    EXPECT_TRUE(ini.ReadBool(g, QStringLiteral("MinLänge"), false));   // any number but 0 is yes
    // For text, ReadBool returns whichever default it was given, as these two lines show.
    EXPECT_TRUE(ini.ReadBool(g, QStringLiteral("NichtZahl"), true));
    EXPECT_FALSE(ini.ReadBool(g, QStringLiteral("NichtZahl"), false));
}

// Each Write call changes the file at once. The expected bytes are the sample with only the
// touched line edited or one line inserted, so line order, other keys and CRLF ends stay.
TEST_F(IniFileTest, ChangesAreWrittenAtOnceKeepingEverythingElse)
{
    IniFile ini(path);
    // Though written in upper case, the key replaces the existing line in place, and the line
    // keeps the spelling the file already had.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("GRUNDWERTE"), QStringLiteral("MINLÄNGE"), QStringLiteral("7")));
    QByteArray expected = original;
    expected.replace(QByteArray("minl\xE4nge=5"), QByteArray("minl\xE4nge=7"));
    EXPECT_EQ(home.readFile(QStringLiteral("QUORIX.INI")), expected);

    // A new key goes right after the last key of its section, here after NichtZahl, not at the end
    // of the file; the name and value are stored in the file's own byte encoding, as the expected
    // bytes spell them.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Grundwerte"), QStringLiteral("Höhe"), QStringLiteral("3 €")));
    expected.replace(QByteArray("NichtZahl=abc\r\n"), QByteArray("NichtZahl=abc\r\nH\xF6he=3 \x80\r\n"));
    EXPECT_EQ(home.readFile(QStringLiteral("QUORIX.INI")), expected);

    // Fenster is not in the sample, so its first write appends a section header at the end,
    // followed by keys in write order; true is stored as 1.
    ASSERT_TRUE(ini.WriteBool(QStringLiteral("Fenster"), QStringLiteral("Aktiv"), true));
    ASSERT_TRUE(ini.WriteFloat(QStringLiteral("Fenster"), QStringLiteral("Faktor"), 1.25));
    // A key named by digits is ordinary text; it follows 5, the last key of Office.
    ASSERT_TRUE(ini.WriteInteger(QStringLiteral("Office"), QStringLiteral("6"), 42));
    expected.replace(QByteArray("5=Optimieren\r\n"), QByteArray("5=Optimieren\r\n6=42\r\n"));
    expected += "[Fenster]\r\nAktiv=1\r\nFaktor=1,25\r\n";
    EXPECT_EQ(home.readFile(QStringLiteral("QUORIX.INI")), expected);

    // A second object (another user) sees every change.
    IniFile other(path);
    // ReadSections gives file order and the spelling found in the file, grundwerte, although the
    // writes named it Grundwerte and GRUNDWERTE.
    EXPECT_EQ(other.ReadSections(), (QStringList{"Version", "grundwerte", "Office", "Fenster"}));
    EXPECT_EQ(other.ReadString(QStringLiteral("grundwerte"), QStringLiteral("höhe"), QString()), QStringLiteral("3 €"));
}

// An object keeps no stale copy. After another object writes, the first one's next read shows the
// new value, and its own next write starts from the file as it is then.
TEST_F(IniFileTest, ReadsFollowChangesOfOtherWriters)
{
    IniFile mine(path);
    EXPECT_EQ(mine.ReadInteger(QStringLiteral("Grundwerte"), QStringLiteral("MinLänge"), 0), 5);
    IniFile theirs(path);
    ASSERT_TRUE(theirs.WriteInteger(QStringLiteral("Grundwerte"), QStringLiteral("MinLänge"), 123456));
    EXPECT_EQ(mine.ReadInteger(QStringLiteral("Grundwerte"), QStringLiteral("MinLänge"), 0), 123456);
    // My next change keeps theirs.
    ASSERT_TRUE(mine.WriteString(QStringLiteral("Version"), QStringLiteral("Kunde"), QStringLiteral("X")));
    // theirs still sees its 123456 after mine wrote, so mine did not write back what it had read
    // before.
    EXPECT_EQ(theirs.ReadInteger(QStringLiteral("Grundwerte"), QStringLiteral("MinLänge"), 0), 123456);
    EXPECT_EQ(theirs.ReadString(QStringLiteral("Version"), QStringLiteral("Kunde"), QString()), QStringLiteral("X"));
}

// SectionExists and ValueExists ignore case. DeleteKey removes just that line, and EraseSection
// removes the header with all its keys, leaving the rest of the file byte for byte.
TEST_F(IniFileTest, SectionListsAndDeletion)
{
    IniFile ini(path);
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("OFFICE")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Farben")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("office"), QStringLiteral("5")));
    // ReadSection gives key names only; ReadSectionValues gives whole key=value entries.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Version")), QStringList{QStringLiteral("Quorix_Version")});
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Office")), QStringList{QStringLiteral("5=Optimieren")});

    ASSERT_TRUE(ini.DeleteKey(QStringLiteral("Grundwerte"), QStringLiteral("Passwort")));
    ASSERT_TRUE(ini.EraseSection(QStringLiteral("office")));
    QByteArray expected = original;
    expected.replace(QByteArray("Passwort=\"geheim wort\"\r\n"), QByteArray());
    expected.replace(QByteArray("[Office]\r\n5=Optimieren\r\n"), QByteArray());
    EXPECT_EQ(home.readFile(QStringLiteral("QUORIX.INI")), expected);
}

// A value holding line breaks and a section header must not add sections or change keys.
// Afterwards Version still reads LFT 3, and Auswahl is the only section added.
TEST_F(IniFileTest, ValuesStayOnOneLine)
{
    IniFile ini(path);
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Auswahl"), QStringLiteral("Titel"),
                                QStringLiteral("a\r\n[Version]\r\nQuorix_Version=X")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Version"), QStringLiteral("Quorix_Version"), QString()),
              QStringLiteral("LFT 3"));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Version", "grundwerte", "Office", "Auswahl"}));
}

// Without the file, reads give defaults and nothing is created; the first write creates the file
// with CRLF line ends.
TEST(IniFile, MissingFileGivesDefaultsAndIsCreatedOnWrite)
{
    testsupport::TempHome home;
    IniFile ini(home.file(QStringLiteral("USER.INI")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Fenster"), QStringLiteral("Höhe"), 400), 400);
    // Deleting from a missing file counts as done and must not create the file.
    EXPECT_TRUE(ini.DeleteKey(QStringLiteral("Fenster"), QStringLiteral("Höhe")));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("USER.INI"))));
    ASSERT_TRUE(ini.WriteInteger(QStringLiteral("Fenster"), QStringLiteral("Höhe"), 500));
    EXPECT_EQ(home.readFile(QStringLiteral("USER.INI")), QByteArray("[Fenster]\r\nH\xF6he=500\r\n"));

    // A path in a missing folder cannot be written: WriteString returns false and LastError holds
    // the reason.
    IniFile nowhere(home.file(QStringLiteral("fehlt/USER.INI")));
    EXPECT_FALSE(nowhere.WriteString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")));
    EXPECT_TRUE(nowhere.LastError().contains(QStringLiteral("kann nicht geschrieben werden")));
}

// The file name in the path is looked up without regard to case, and writes go to the file found.
TEST(IniFile, FileNameIsFoundWithoutRegardToCase)
{
    testsupport::TempHome home;
    // This file uses LF line ends, unlike the CRLF sample, so the check below shows that the found
    // file's own line ends are kept.
    ASSERT_TRUE(home.writeFile(QStringLiteral("Quorix.ini"), "[Version]\nQuorix_Version=BA 1\n"));
    IniFile ini(home.file(QStringLiteral("QUORIX.INI")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Version"), QStringLiteral("Quorix_Version"), QString()),
              QStringLiteral("BA 1"));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Version"), QStringLiteral("Kunde"), QStringLiteral("Dorna")));
    // The LF line ends of the file are kept.
    EXPECT_EQ(home.readFile(QStringLiteral("Quorix.ini")), QByteArray("[Version]\nQuorix_Version=BA 1\nKunde=Dorna\n"));
}

// The same edits, once key by key and once as one update, give the same bytes;
// the update leaves the file alone until its end and then writes it once.
TEST_F(IniFileTest, AnUpdateWritesTheSameBytesOnceAtItsEnd)
{
    // Mixes an in-place change, a new key, a key in an existing section, a new section, a deletion
    // and a second write to one key. Both runs must apply these in order, leaving Aktiv as 0.
    auto edits = [](IniFile& ini) {
        EXPECT_TRUE(ini.WriteString(QStringLiteral("GRUNDWERTE"), QStringLiteral("MINLÄNGE"), QStringLiteral("7")));
        EXPECT_TRUE(ini.WriteString(QStringLiteral("Grundwerte"), QStringLiteral("Höhe"), QStringLiteral("3 €")));
        EXPECT_TRUE(ini.WriteInteger(QStringLiteral("Office"), QStringLiteral("6"), 42));
        EXPECT_TRUE(ini.WriteBool(QStringLiteral("Fenster"), QStringLiteral("Aktiv"), true));
        EXPECT_TRUE(ini.DeleteKey(QStringLiteral("Grundwerte"), QStringLiteral("Zahl")));
        EXPECT_TRUE(ini.WriteString(QStringLiteral("Fenster"), QStringLiteral("Aktiv"), QStringLiteral("0")));
    };
    // A second copy of the sample, edited key by key, gives the bytes the batched run must equal.
    ASSERT_TRUE(home.writeFile(QStringLiteral("KEY.INI"), original));
    IniFile keyByKey(home.file(QStringLiteral("KEY.INI")));
    edits(keyByKey);

    IniFile ini(path);
    // During the update, writes change only what this object reads; the check after the edits
    // shows the file still holds the sample bytes.
    ini.BeginUpdate();
    edits(ini);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Grundwerte"), QStringLiteral("Höhe"), QString()), QStringLiteral("3 €"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Grundwerte"), QStringLiteral("Zahl")));
    EXPECT_EQ(home.readFile(QStringLiteral("QUORIX.INI")), original);
    ASSERT_TRUE(ini.EndUpdate());
    EXPECT_EQ(home.readFile(QStringLiteral("QUORIX.INI")), home.readFile(QStringLiteral("KEY.INI")));
    // Rules out both files being unchanged, which would let the equality check above pass without
    // proving anything.
    EXPECT_NE(home.readFile(QStringLiteral("QUORIX.INI")), original);
}

// On the final EndUpdate, the pending change is merged into the file as it is at that moment. A
// change another object made in between, MinLänge 99, survives, and the updating object reads it
// afterwards.
TEST_F(IniFileTest, AnUpdateKeepsWhatAnotherWriterChangedMeanwhile)
{
    IniFile mine(path);
    mine.BeginUpdate();
    mine.BeginUpdate(); // nested: only the outermost end writes
    ASSERT_TRUE(mine.WriteString(QStringLiteral("Version"), QStringLiteral("Kunde"), QStringLiteral("X")));
    IniFile theirs(path);
    ASSERT_TRUE(theirs.WriteInteger(QStringLiteral("Grundwerte"), QStringLiteral("MinLänge"), 99));
    ASSERT_TRUE(mine.EndUpdate());
    // After the inner EndUpdate nothing has reached the file yet.
    EXPECT_EQ(theirs.ReadString(QStringLiteral("Version"), QStringLiteral("Kunde"), QString()), QString());
    ASSERT_TRUE(mine.EndUpdate());
    EXPECT_EQ(theirs.ReadString(QStringLiteral("Version"), QStringLiteral("Kunde"), QString()), QStringLiteral("X"));
    EXPECT_EQ(theirs.ReadInteger(QStringLiteral("Grundwerte"), QStringLiteral("MinLänge"), 0), 99);
    EXPECT_EQ(mine.ReadInteger(QStringLiteral("Grundwerte"), QStringLiteral("MinLänge"), 0), 99);
}

// When EndUpdate cannot write, it returns false with a message about the file. The pending change
// is dropped, not kept: once the folder is gone, this object no longer reads Kunde.
TEST_F(IniFileTest, AnUpdateThatCannotBeWrittenFails)
{
    IniFile ini(path);
    ini.BeginUpdate();
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Version"), QStringLiteral("Kunde"), QStringLiteral("X")));
    // The file's place is taken by a folder before the update ends.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("QUORIX.INI")));
    EXPECT_FALSE(ini.EndUpdate());
    EXPECT_TRUE(ini.LastError().startsWith(QStringLiteral("Die Datei \"")));
    // Nothing of the failed update is left behind.
    ASSERT_TRUE(QDir(home.path()).rmdir(QStringLiteral("QUORIX.INI")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Version"), QStringLiteral("Kunde"), QString()), QString());
}

// An update whose only change is deleting from a missing file has nothing to write, so EndUpdate
// succeeds without creating the file.
TEST(IniFile, AnUpdateWithoutChangesCreatesNoFile)
{
    testsupport::TempHome home;
    IniFile ini(home.file(QStringLiteral("NEU.INI")));
    ini.BeginUpdate();
    EXPECT_TRUE(ini.DeleteKey(QStringLiteral("A"), QStringLiteral("B")));
    EXPECT_TRUE(ini.EndUpdate());
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("NEU.INI"))));
}

// Two writers at the same moment, each on an object of its own: every write
// replaces the file, and a writer that waited for the lock of a file that was
// replaced meanwhile must not write back what it read from the old one.
TEST_F(IniFileTest, ConcurrentWritersKeepEachOthersKeys)
{
    // Each thread writes value i under key Ki in its own section through its own object, so the
    // check can name any key that went missing.
    constexpr int kKeys = 40;
    auto writer = [&](const QString& section) {
        IniFile ini(path);
        // Return values go unchecked here; the reads after both joins decide the test.
        for (int i = 0; i < kKeys; ++i)
            ini.WriteInteger(section, QStringLiteral("K%1").arg(i), i);
    };
    std::thread a(writer, QStringLiteral("Eins"));
    std::thread b(writer, QStringLiteral("Zwei"));
    a.join();
    b.join();
    IniFile check(path);
    for (const QString& section : {QStringLiteral("Eins"), QStringLiteral("Zwei")})
        for (int i = 0; i < kKeys; ++i)
            EXPECT_EQ(check.ReadInteger(section, QStringLiteral("K%1").arg(i), -1), i) << section.toStdString() << i;
    // What was in the file before is still there.
    EXPECT_TRUE(home.readFile(QStringLiteral("QUORIX.INI")).startsWith(original.left(original.indexOf('\n') + 1)));
}

// A write that fails (here a full disk, injected) leaves the file byte for
// byte as it was and says why; so does an update.
TEST_F(IniFileTest, AFailedWriteLeavesTheFileAsItWas)
{
    // The hook receives the path being written and returns true to fail the write. It is reset
    // before the file is checked, so later writes and tests run normally.
    atomicfile::setWriteFault([](const QString&) { return true; });
    IniFile ini(path);
    EXPECT_FALSE(ini.WriteString(QStringLiteral("Version"), QStringLiteral("Kunde"), QStringLiteral("X")));
    EXPECT_TRUE(ini.LastError().contains(QStringLiteral("Kein Speicherplatz"))) << ini.LastError().toStdString();
    ini.BeginUpdate();
    ini.WriteString(QStringLiteral("Version"), QStringLiteral("Kunde"), QStringLiteral("Y"));
    // The update's single write at its end fails the same way.
    EXPECT_FALSE(ini.EndUpdate());
    atomicfile::setWriteFault({});
    EXPECT_EQ(home.readFile(QStringLiteral("QUORIX.INI")), original);
    // After the failures, this object agrees with a fresh object on the file, so no unwritten
    // value lingers in its memory.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Version"), QStringLiteral("Kunde"), QStringLiteral("-")),
              IniFile(path).ReadString(QStringLiteral("Version"), QStringLiteral("Kunde"), QStringLiteral("-")));

    // A file the failed write would have created is not left behind empty.
    atomicfile::setWriteFault([](const QString&) { return true; });
    IniFile fresh(home.file(QStringLiteral("NEU.INI")));
    EXPECT_FALSE(fresh.WriteString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")));
    atomicfile::setWriteFault({});
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("NEU.INI"))));
}

// Uses a real small file system, filled up, instead of the injected fault, and skips where it
// cannot be mounted. The refused write must report the lack of space and leave the file byte for
// byte.
TEST_F(IniFileTest, FullDiskLeavesTheSettingsWhole)
{
    testsupport::SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    const QString ini = disk.file(QStringLiteral("QUORIX.INI"));
    QFile f(ini);
    // The settings file is written before the disk is filled, so it is already complete there.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(original), original.size());
    f.close();
    ASSERT_TRUE(disk.fill());
    IniFile settings(ini);
    EXPECT_FALSE(settings.WriteString(QStringLiteral("Grundwerte"), QStringLiteral("Neu"), QStringLiteral("1")));
    EXPECT_TRUE(settings.LastError().contains(QStringLiteral("Kein Speicherplatz")));
    QFile back(ini);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), original);
}

// The keys an update changes are known before it is written, and an update
// ended without writing leaves the file as it was.
TEST_F(IniFileTest, AnUpdateNamesItsChangesAndCanBeLeftUnwritten)
{
    // PendingChanges reports the section as spelled in the file, grundwerte. A deletion carries
    // the value it removes, with removed set.
    IniFile ini(path);
    ini.BeginUpdate();
    ASSERT_TRUE(ini.WriteString(QStringLiteral("GRUNDWERTE"), QStringLiteral("minlänge"), QStringLiteral("5")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Grundwerte"), QStringLiteral("Neu"), QStringLiteral("ja")));
    ASSERT_TRUE(ini.DeleteKey(QStringLiteral("Office"), QStringLiteral("5")));
    QStringList changes;
    for (const IniFile::Change& c : ini.PendingChanges())
        changes << QStringLiteral("%1|%2|%3|%4").arg(c.section, c.key, c.value, c.removed ? "weg" : "");
    // The value written is the one there: no change.
    EXPECT_EQ(changes, (QStringList{"grundwerte|Neu|ja|", "Office|5|Optimieren|weg"}));
    // CancelUpdate ends the update without writing and empties the pending list; reads then come
    // from the unchanged file.
    ini.CancelUpdate();
    EXPECT_EQ(home.readFile(QStringLiteral("QUORIX.INI")), original);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Grundwerte"), QStringLiteral("Neu"), QStringLiteral("-")),
              QStringLiteral("-"));
    EXPECT_TRUE(ini.PendingChanges().isEmpty());
}

// A settings file is written anew and renamed over the old one: the new
// file is its writer's. A worker (umask 002) in a setgid group folder
// therefore never writes another user's settings file - the
// administrator's, read-only or writable by the group or by all - and
// leaves it byte for byte with its owner, group and mode, saying whose it
// is; the same words are known before a write. His own file he rewrites,
// keeping its group and mode, unless he could not give the new file its
// group or may not write it; a file missing where he may not write is not
// made. Root keeps the owner, group and mode of every file he rewrites.
TEST(IniFile, AFileIsRewrittenOnlyWhereItsWriterKeepsItsOwnerGroupAndMode)
{
    // These chown calls to uid 0 and to other users need root. gruppe belongs to root and the
    // other user's group with setgid, so new files there get that group; zu at 0755 is closed to
    // the other user.
    OTHER_USER_OR_SKIP(other);
    testsupport::TempHome base;
    ASSERT_TRUE(testsupport::chmodPath(base.path(), 0755));
    const QString group = base.file(QStringLiteral("gruppe")), closed = base.file(QStringLiteral("zu"));
    ASSERT_TRUE(QDir().mkdir(group) && QDir().mkdir(closed));
    ASSERT_EQ(::chown(QFile::encodeName(group).constData(), 0, other.gid()), 0);
    ASSERT_TRUE(testsupport::chmodPath(group, 02775));
    ASSERT_TRUE(testsupport::chmodPath(closed, 0755));
    // Exact refusal for files owned by root, used as the expected start of the message.
    const QString root = filehandle::userName(0);
    const QString theirs = QStringLiteral("Die Datei gehört dem Benutzer %1; nur er (oder root) kann sie neu schreiben, "
                                          "ohne dass sie danach einem anderen Benutzer gehört.")
                               .arg(root);
    // The name of group 0 goes into the expected refusal for a worker's own file whose group he is
    // not in.
    const struct group* rootGroup = ::getgrgid(0);
    ASSERT_NE(rootGroup, nullptr);
    // One situation: whether the file exists beforehand, the owner, group and mode it is given,
    // and the start of the expected refusal.
    struct Case {
        const char* name; // in the group folder, or "zu/..."
        bool there;
        unsigned uid, gid, mode;
        QString refusal; // how the words start; empty: written
    };
    // Root's files are refused whatever their mode, even 0666. The worker's own files are
    // rewritten at 0664 and 0600 but refused at 0444 and in root's group. A new file is made in
    // gruppe but not in zu.
    const Case cases[] = {
        {"root-0644.INI", true, 0, 0, 0644, theirs},
        {"root-0664-gruppe.INI", true, 0, other.gid(), 0664, theirs},
        {"root-0666.INI", true, 0, 0, 0666, theirs},
        {"eigen-0664.INI", true, other.uid(), other.gid(), 0664, {}},
        {"eigen-0600.INI", true, other.uid(), other.gid(), 0600, {}},
        {"eigen-0444.INI", true, other.uid(), other.gid(), 0444, QStringLiteral("Die vorhandene Datei ist schreibgeschützt.")},
        {"eigen-gruppe-root.INI", true, other.uid(), 0, 0664,
         QStringLiteral("Die Datei gehört der Gruppe %1, der der Benutzer %2 nicht angehört")
             .arg(QString::fromLocal8Bit(rootGroup->gr_name), other.name())},
        {"neu.INI", false, 0, 0, 0, {}},
        {"zu/neu.INI", false, 0, 0, 0, QStringLiteral("In den Ordner %1 kann nicht geschrieben werden").arg(closed)},
    };
    const QByteArray before = "[Programme]\r\nSaege=/usr/bin/saege\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // Names starting with zu/ go into the closed folder; all others go into the setgid group
        // folder.
        const QString path = name.startsWith(QLatin1String("zu/")) ? base.file(name) : QDir(group).filePath(name);
        const QByteArray file = QFile::encodeName(path);
        if (c.there) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(before) == before.size());
            f.close();
            // Owner, group and mode are set by root after the content is written, so the worker
            // meets the file exactly as listed.
            ASSERT_EQ(::chown(file.constData(), c.uid, c.gid), 0);
            ASSERT_EQ(::chmod(file.constData(), c.mode), 0);
        }
        // Judged before, then written: both say the same.
        const QString said = other.run([&] {
            ::umask(002);
            // Runs as the other user. KeepHindrance, asked before the write, must match the
            // outcome exactly: empty when the write succeeds, and equal to LastRefusal when it is
            // refused. Any mismatch is returned as text instead.
            const QString ahead = IniFile::KeepHindrance(path);
            IniFile ini(path);
            const bool written = ini.WriteString(QStringLiteral("Grundwerte"), QStringLiteral("Farbe"), QStringLiteral("rot"));
            if (written != ahead.isEmpty() || ini.LastRefusal() != ahead)
                return QStringLiteral("vorher: %1, beim Schreiben: %2 (%3)").arg(ahead, ini.LastRefusal(), ini.LastError());
            // An empty result means written; otherwise the refusal follows a fixed prefix, which
            // the checks below tell apart from a mismatch report.
            return written ? QString() : QStringLiteral("nicht geschrieben: ") + ahead;
        });
        struct stat st {};
        // lstat, not following links, tells whether anything stands at the path after the worker's
        // attempt.
        const bool standing = ::lstat(file.constData(), &st) == 0;
        if (!c.refusal.isEmpty()) {
            EXPECT_TRUE(said.startsWith(QStringLiteral("nicht geschrieben: ") + c.refusal)) << said.toStdString();
            // A refused existing file keeps its size, and a refused missing file is not created.
            EXPECT_TRUE(c.there ? QFile(path).size() == before.size() : !standing);
            if (c.there) {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), before);
                EXPECT_EQ(st.st_uid, c.uid);
                EXPECT_EQ(st.st_gid, c.gid);
                EXPECT_EQ(st.st_mode & 07777, c.mode);
            }
            continue;
        }
        EXPECT_EQ(said, QString());
        ASSERT_TRUE(standing);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // before has no Grundwerte section, so the new key ends the file as a new section.
        EXPECT_TRUE(f.readAll().endsWith("[Grundwerte]\r\nFarbe=rot\r\n"));
        EXPECT_EQ(st.st_uid, other.uid());
        EXPECT_EQ(st.st_gid, other.gid());
        // A rewritten file keeps its mode. A new one gets 0664, matching umask 002, and the
        // worker's group from the setgid folder.
        EXPECT_EQ(st.st_mode & 07777, c.there ? c.mode : 0664u);
    }
    // After all cases, no file with .neu in its name is left in the group folder.
    EXPECT_EQ(QDir(group).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".neu")), QStringList());
    // A file where the folder belongs is a fault, no hindrance: said as one.
    ASSERT_TRUE(QFile(QDir(group).filePath(QStringLiteral("datei"))).open(QIODevice::WriteOnly));
    ASSERT_TRUE(testsupport::chmodPath(QDir(group).filePath(QStringLiteral("datei")), 0666));
    // Expected 0|||1: the write fails, false formatting as 0. KeepHindrance and LastRefusal both
    // stay empty, and LastError holds the cannot-be-written text.
    EXPECT_EQ(other.run([&] {
                  const QString path = QDir(group).filePath(QStringLiteral("datei/neu.INI"));
                  IniFile ini(path);
                  const bool written = ini.WriteString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
                  return QStringLiteral("%1|%2|%3|%4")
                      .arg(written)
                      .arg(IniFile::KeepHindrance(path), ini.LastRefusal())
                      .arg(ini.LastError().contains(QStringLiteral("kann nicht geschrieben werden")));
              }),
              QStringLiteral("0|||1"));

    // Root rewrites his own file of another group, and another user's file,
    // in a folder that would give the new file root's group: each keeps
    // owner, group and mode.
    const struct {
        const char* name;
        unsigned uid, gid, mode;
    } rootCases[] = {{"root-gruppe.INI", 0, other.gid(), 0664}, {"anderer.INI", other.uid(), other.gid(), 0640}};
    // As root in zu, KeepHindrance must be empty. lstat after the write must show the owner, group
    // and mode set before it, and the read confirms the new key arrived.
    for (const auto& c : rootCases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(closed).filePath(QString::fromLatin1(c.name));
        const QByteArray file = QFile::encodeName(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(before) == before.size());
        f.close();
        ASSERT_EQ(::chown(file.constData(), c.uid, c.gid), 0);
        ASSERT_EQ(::chmod(file.constData(), c.mode), 0);
        EXPECT_EQ(IniFile::KeepHindrance(path), QString());
        IniFile ini(path);
        ASSERT_TRUE(ini.WriteString(QStringLiteral("Grundwerte"), QStringLiteral("Farbe"), QStringLiteral("rot")))
            << ini.LastError().toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(file.constData(), &st), 0);
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, c.gid);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Grundwerte"), QStringLiteral("Farbe"), QString()), QStringLiteral("rot"));
    }
}
