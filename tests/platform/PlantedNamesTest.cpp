// A folder other users may write into (a shared data folder, an exchange
// folder for exports): whatever another user plants there - a link, a pipe,
// a record of an interrupted set of files - never makes the program write,
// truncate, rename or remove a file outside that folder.
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/FileHandle.h"
#include "platform/IniFile.h"
#include "platform/OutsideText.h"
#include "platform/Spreadsheet.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

bool isLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool link(const QString& to, const QString& at)
{
    return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
}

} // namespace

// The one open of files in shared folders takes the name itself: a link
// (to a file, or to nowhere), a pipe or a folder planted at the name is
// refused with its own error, whatever the open would do, and nothing is
// made or emptied through it.
TEST(PlantedNames, TheOneOpenTakesOnlyAPlainFileAtTheName)
{
    PrivateFile secret;
    TempHome shared;
    ASSERT_TRUE(link(secret.path(), shared.file("Link.LOCK")));
    ASSERT_TRUE(link(secret.dir.file("neu.txt"), shared.file("Leer.LOCK")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(shared.file("Rohr.LOCK")).constData(), 0666), 0);
    ASSERT_TRUE(QDir().mkpath(shared.file("Ordner.LOCK")));
    ASSERT_TRUE(shared.writeFile("Datei.LOCK", "alt"));
    const struct {
        const char* name;
        int error;
    } cases[] = {
        {"Link.LOCK", ELOOP}, {"Leer.LOCK", ELOOP}, {"Rohr.LOCK", ENXIO}, {"Ordner.LOCK", EISDIR}, {"Datei.LOCK", 0},
    };
    for (const auto& c : cases) {
        for (const filehandle::Open how : {filehandle::Open::Read, filehandle::Open::Write, filehandle::Open::Append,
                                           filehandle::Open::Truncate}) {
            for (const filehandle::Missing missing :
                 {filehandle::Missing::Fail, filehandle::Missing::Create, filehandle::Missing::ForEveryone}) {
                SCOPED_TRACE(std::string(c.name) + " open " + std::to_string(int(how)) + " missing " +
                             std::to_string(int(missing)));
                if (c.error == 0)
                    shared.writeFile("Datei.LOCK", "alt");
                int handle = -1;
                EXPECT_EQ(filehandle::openPlain(shared.file(c.name), how, missing, &handle), c.error);
                if (handle >= 0)
                    ::close(handle);
                secret.expectUntouched();
            }
        }
    }
    EXPECT_TRUE(isLink(shared.file("Link.LOCK")));
    EXPECT_TRUE(filehandle::openReason(ELOOP).contains(QStringLiteral("Verknüpfung")));
    EXPECT_TRUE(filehandle::openReason(ENXIO).contains(QStringLiteral("keine gewöhnliche Datei")));
}

namespace {

// Every way the program writes a whole file; each answers empty when it
// wrote, else its message.
struct WholeFileWriter {
    const char* name;
    std::function<QString(const QString&)> write;
    bool readsFirst = false; // reads the file it replaces (a table's save)
};

// What a write says: empty when it wrote, else its message.
QString said(const atomicfile::WriteResult& r) { return r.ok ? QString() : r.message; }

// "Schnittplan" written at a name by each of the whole-file writes.
QString bytesWritten(const QString& p) { return said(atomicfile::writeBytes(p, "Schnittplan")); }
QString streamWritten(const QString& p)
{
    return said(atomicfile::writeStreamed(p, [](QIODevice& out, QString&) { return out.write("Schnittplan") == 11; }));
}
QString copied(const QString& p)
{
    TempHome from;
    from.writeFile("quelle", "Schnittplan");
    return said(atomicfile::copyFile(from.file("quelle"), p));
}
QString sharedReplaced(const QString& p) { return said(atomicfile::replaceShared(p, "Schnittplan")); }
QString aloneReplaced(const QString& p) { return said(atomicfile::replaceAlone(p, "Schnittplan")); }

const WholeFileWriter kWholeFileWriters[] = {
    {"writeBytes", bytesWritten},
    {"writeText", [](const QString& p) { return said(atomicfile::writeText(p, QStringLiteral("Schnittplan"))); }},
    {"writeStreamed", streamWritten},
    {"copyFile", copied},
    {"replaceShared", sharedReplaced},
    {"replaceShared as read",
     [](const QString& p) {
         // A table's save: replaced only while it is still the file read.
         QByteArray bytes;
         atomicfile::FileIdentity read;
         QString reason;
         if (!atomicfile::readIdentified(p, bytes, read, &reason))
             return reason;
         return said(atomicfile::replaceShared(p, "Schnittplan", &read));
     },
     true},
    {"replaceAlone", aloneReplaced},
};

} // namespace

// A link another user planted at the name of a file the program writes
// whole, in a folder open to every user: the link is replaced, the file it
// points to keeps its bytes, and nothing of the writing is left beside it.
TEST(PlantedNames, AWrittenFileReplacesALinkAtItsNameNeverItsTarget)
{
    OTHER_USER_OR_SKIP(other);
    PrivateFile secret;
    const QString missing = secret.dir.file("neu.txt");
    for (const WholeFileWriter& w : kWholeFileWriters) {
        // Such a link is not read (see AReadFollowsOnlyALinkOfItsUserOrOfTheFolderOwner).
        if (w.readsFirst)
            continue;
        for (const QString& to : {secret.path(), missing}) {
            SCOPED_TRACE(std::string(w.name) + " over a link to " + to.toStdString());
            TempHome shared;
            ASSERT_TRUE(OtherUser::share(shared.path()));
            const QString target = shared.file("Kueche_Schnittplan.PDF");
            ASSERT_EQ(other.plant(shared.path(), {{QStringLiteral("Kueche_Schnittplan.PDF"), "->" + to.toUtf8()}}),
                      QStringLiteral("ok"));
            const QString message = w.write(target);
            ASSERT_TRUE(message.isEmpty()) << message.toStdString();
            EXPECT_FALSE(isLink(target));
            EXPECT_EQ(shared.readFile("Kueche_Schnittplan.PDF"), QByteArray("Schnittplan"));
            EXPECT_EQ(QDir(shared.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{QStringLiteral("Kueche_Schnittplan.PDF")});
            secret.expectUntouched();
            EXPECT_FALSE(QFileInfo::exists(missing));
        }
    }
}

// A folder set up by its owner with a link to a table of a master data
// folder beside it (quorix/Platten.DAT -> ../stamm/Platten.DAT), and the
// running user's own link: every whole-file save and a settings file's save
// through such a link replace the file it leads to in that file's folder -
// the link stays a link, nothing is left beside either - as far as the
// link's owner could replace that file himself. Through the owner's link
// to a file in a folder he may not write, or in a sticky folder where the
// file is not his, nothing is written and the link is named.
TEST(PlantedNames, ASaveThroughALinkTheFolderWasSetUpWithReplacesTheFileItLeadsTo)
{
    OTHER_USER_OR_SKIP(other);
    TempHome base;
    ::chmod(QFile::encodeName(base.path()).constData(), 0755);
    const QString quorix = base.file("quorix"), stamm = base.file("stamm");
    // The running user's folders the other user may read but not write
    // into, the one open to all with its sticky bit set.
    const QString closed = base.file("zu"), sticky = base.file("klebrig");
    for (const QString& folder : {closed, sticky}) {
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(QFile(QDir(folder).filePath("Platten.DAT")).open(QIODevice::WriteOnly));
        ::chmod(QFile::encodeName(QDir(folder).filePath("Platten.DAT")).constData(), 0644);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
    // The running user's private table.
    PrivateFile secret;
    const struct {
        const char* what;
        QByteArray link;    // what quorix/Platten.DAT leads to
        bool own;           // the running user's link, not the folder owner's
        QString written;    // the file written; empty: refused
    } cases[] = {
        {"the owner's link to a table of his", "../stamm/Platten.DAT", false, stamm + "/Platten.DAT"},
        {"the owner's link to a table not there yet", "../stamm/Neu.DAT", false, stamm + "/Neu.DAT"},
        {"the owner's link into a folder he may not write", closed.toUtf8() + "/Platten.DAT", false, {}},
        {"the owner's link to a file not his in a sticky folder", sticky.toUtf8() + "/Platten.DAT", false, {}},
        {"the running user's own link", secret.path().toUtf8(), true, secret.path()},
    };
    struct Writer {
        const char* name;
        std::function<QString(const QString&)> write;
        QByteArray content; // what the written file holds then
        bool whole;         // and nothing else
    };
    std::vector<Writer> writers;
    for (const WholeFileWriter& w : kWholeFileWriters)
        writers.push_back({w.name, w.write, "Schnittplan", true});
    writers.push_back({"IniFile",
                       [](const QString& p) {
                           platform::IniFile ini(p);
                           return ini.WriteString(QStringLiteral("Grundwerte"), QStringLiteral("Plan"),
                                                  QStringLiteral("Schnittplan"))
                                      ? QString()
                                      : ini.LastError();
                       },
                       "[Grundwerte]\r\nPlan=Schnittplan\r\n", false});
    for (const auto& c : cases) {
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(c.what) + ", " + w.name);
            QDir(quorix).removeRecursively();
            QDir(stamm).removeRecursively();
            for (const QString& folder : {quorix, stamm}) {
                ASSERT_TRUE(QDir().mkdir(folder));
                ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), other.uid(), other.gid()), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            }
            ASSERT_EQ(other.run([&] {
                          QFile table(QDir(stamm).filePath(QStringLiteral("Platten.DAT")));
                          return table.open(QIODevice::WriteOnly) &&
                                         table.write("alt") == 3 && table.flush() &&
                                         (c.own || link(QFile::decodeName(c.link), QDir(quorix).filePath("Platten.DAT")))
                                     ? QStringLiteral("ok")
                                     : QStringLiteral("cannot set up the folders");
                      }),
                      QStringLiteral("ok"));
            if (c.own) {
                ASSERT_EQ(::chmod(QFile::encodeName(quorix).constData(), 0777), 0);
                ASSERT_TRUE(link(QFile::decodeName(c.link), QDir(quorix).filePath("Platten.DAT")));
            }
            const QString table = QDir(quorix).filePath(QStringLiteral("Platten.DAT"));
            const QString message = w.write(table);
            EXPECT_TRUE(isLink(table));
            char target[PATH_MAX];
            const ssize_t size = ::readlink(QFile::encodeName(table).constData(), target, sizeof target);
            EXPECT_EQ(QByteArray(target, int(std::max<ssize_t>(size, 0))), c.link);
            EXPECT_EQ(QDir(quorix).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{QStringLiteral("Platten.DAT")});
            if (c.written.isEmpty()) {
                EXPECT_TRUE(message.contains(QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2) zu "
                                                            "einem Ordner, in den dieser Benutzer selbst nicht "
                                                            "schreiben darf")
                                                 .arg(table, other.name())))
                    << message.toStdString();
                for (const QString& folder : {closed, sticky}) {
                    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                              QStringList{QStringLiteral("Platten.DAT")});
                    EXPECT_EQ(QFileInfo(QDir(folder).filePath("Platten.DAT")).size(), 0);
                }
                EXPECT_EQ(QFileInfo(stamm + "/Platten.DAT").size(), 3);
                continue;
            }
            ASSERT_TRUE(message.isEmpty()) << message.toStdString();
            QFile written(c.written);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            // Still the owner's file, who may save it himself.
            EXPECT_EQ(QFileInfo(c.written).ownerId(), c.own ? ::geteuid() : other.uid());
            const QByteArray content = written.readAll();
            EXPECT_TRUE(w.whole ? content == w.content : content.endsWith(w.content)) << content.toStdString();
            const QStringList expected = c.written.endsWith(QStringLiteral("/Neu.DAT"))
                                             ? QStringList{QStringLiteral("Neu.DAT"), QStringLiteral("Platten.DAT")}
                                             : QStringList{QFileInfo(c.written).fileName()};
            EXPECT_EQ(QDir(QFileInfo(c.written).path())
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      expected);
            if (c.own) {
                ASSERT_TRUE(secret.dir.writeFile("geheim.txt", "nur für mich"));
                ::chmod(QFile::encodeName(secret.path()).constData(), 0600);
            }
        }
    }
}

// ---- records of interrupted sets -------------------------------------------------

namespace {

const QByteArray kHeader = "RV QUORIX Dateisatz 1\n";

// A record of a set switched forward: its lines between "umschalten" and
// "ende".
QByteArray switchedRecord(const QList<QByteArray>& lines)
{
    QByteArray record = kHeader + "umschalten\n";
    for (const QByteArray& l : lines)
        record += l + '\n';
    return record + "ende " + QByteArray::number(lines.size()) + "\nvor    \n";
}

class PlantedSetRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!other.available())
            GTEST_SKIP() << other.skipReason().toStdString();
        ASSERT_TRUE(OtherUser::share(shared.path()));
        ASSERT_TRUE(shared.writeFile("K.SAW", "von root"));
        ::chmod(QFile::encodeName(shared.file("K.SAW")).constData(), 0644);
    }
    // The other user plants files (name, content; a content starting with
    // "->" makes a link to the rest) in the shared folder.
    void plant(const QList<std::pair<QString, QByteArray>>& files)
    {
        ASSERT_EQ(other.plant(shared.path(), files), QStringLiteral("ok"));
    }
    const OtherUser other;
    TempHome shared;
    PrivateFile secret;
};

} // namespace

// A record another user planted that names anything but plain names of its
// own folder, or a temporary or kept file not of the program's naming for
// its set, is not acted on: no file outside the folder and none in it is
// renamed or removed, the record is put aside and named, and the folder's
// next set is written as ever.
TEST_F(PlantedSetRecords, ARecordNamingFilesOutsideItsFolderIsPutAsideUntouched)
{
    const QString set = QStringLiteral("00000000000000a1");
    const QString record = QStringLiteral(".%1.satz").arg(set);
    const QByteArray secretPath = secret.path().toUtf8().toPercentEncoding("/");
    const QByteArray secretUp =
        ("../" + QFileInfo(secret.dir.path()).fileName() + "/geheim.txt").toUtf8().toPercentEncoding("/.");
    const QByteArray temp = ".K.SAW." + set.toUtf8() + ".neu";
    const struct {
        const char* name;
        QByteArray content;
        bool tempPlanted;
    } cases[] = {
        {"a target by its absolute path", switchedRecord({"datei " + secretPath + " " + temp + " -"}), true},
        {"a target above the folder", switchedRecord({"datei " + secretUp + " " + temp + " -"}), true},
        {"a temporary outside the folder", switchedRecord({"datei K.SAW " + secretPath + " -"}), false},
        {"a temporary not of the program's naming", switchedRecord({"datei K.SAW fremd.txt -"}), false},
        {"a temporary of another set", switchedRecord({"datei K.SAW .K.SAW.00000000000000b2.neu -"}), false},
        {"a kept file outside the folder", switchedRecord({"datei K.SAW " + temp + " " + secretPath}), true},
        {"a file retired above the folder", switchedRecord({"weg " + secretUp + " .geheim.txt." + set.toUtf8() + ".alt"}),
         false},
        {"a file retired by its absolute path", switchedRecord({"weg " + secretPath + " .x." + set.toUtf8() + ".alt"}),
         false},
        {"a retired file kept under a foreign name", switchedRecord({"weg K.SAW fremd.txt"}), false},
        {"a link in the record's place", "->" + secret.path().toUtf8(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<std::pair<QString, QByteArray>> files{{record, c.content}};
        if (c.tempPlanted)
            files.append({QString::fromUtf8(temp), "vom anderen Benutzer"});
        files.append({QStringLiteral("fremd.txt"), "vom anderen Benutzer"});
        plant(files);
        const atomicfile::FinishedSets finished = atomicfile::finishInterruptedSets(shared.path());
        secret.expectUntouched();
        EXPECT_TRUE(finished.ok()) << finished.errors.join('\n').toStdString();
        ASSERT_EQ(finished.notes.size(), 1) << finished.notes.join('\n').toStdString();
        EXPECT_TRUE(finished.notes[0].contains(record) && finished.notes[0].contains(QStringLiteral("nicht ausgeführt")) &&
                    finished.notes[0].contains(QStringLiteral("beiseitegelegt")))
            << finished.notes[0].toStdString();
        secret.expectUntouched();
        EXPECT_EQ(shared.readFile("K.SAW"), QByteArray("von root"));
        EXPECT_FALSE(QFile::exists(shared.file(record)));
        EXPECT_TRUE(QFileInfo::exists(shared.file(record + ".abgelehnt")) || isLink(shared.file(record + ".abgelehnt")));
        // The next set into the folder is written, and puts nothing aside.
        const atomicfile::WriteResult written = atomicfile::replaceShared(shared.file("L.SAW"), "neu");
        EXPECT_TRUE(written.ok) << written.message.toStdString();
        EXPECT_TRUE(written.notes.isEmpty()) << written.notes.join('\n').toStdString();
        for (const QString& name : {record + ".abgelehnt", QString::fromUtf8(temp), QStringLiteral("fremd.txt")})
            QFile::remove(shared.file(name));
    }
}

// What a record's users could not have done themselves is not done for
// them, as the system judges them: in a folder whose sticky bit keeps the
// files of others (an exchange folder like /tmp) a file of another user -
// also a temporary of the program's naming - and in a folder they may not
// write into anything at all. A record any user may write (one an older
// version made for everyone) carries no more than what any user could do:
// nobody's rewrite of root's record in place directs nothing nobody could
// not do. Where a folder lets the record's user rename the files it names
// (whoever made them: the switch of a set may leave another user's save at
// its temporary's name), or the files are its own, the record is finished.
TEST_F(PlantedSetRecords, ARecordDoesOnlyWhatItsUsersCouldHaveDone)
{
    const QString set = QStringLiteral("00000000000000c3");
    const QString record = QStringLiteral(".%1.satz").arg(set);
    const QString temp = QStringLiteral(".K.SAW.%1.neu").arg(set);
    const QByteArray line = "datei K.SAW " + temp.toUtf8() + " -";
    auto finish = [&] { return atomicfile::finishInterruptedSets(shared.path()); };
    auto clear = [&] {
        for (const QString& name : {temp, record, record + ".abgelehnt"})
            QFile::remove(shared.file(name));
        ASSERT_TRUE(shared.writeFile("K.SAW", "von root"));
        ::chmod(QFile::encodeName(shared.file("K.SAW")).constData(), 0644);
    };

    // A sticky folder: the other user could not replace the test user's
    // file there, so its record does not either - not with its own
    // temporary, nor with one of the test user's.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    for (const bool ownTemporary : {true, false}) {
        SCOPED_TRACE(ownTemporary ? "its own temporary" : "a temporary of the test user's");
        if (ownTemporary) {
            plant({{record, switchedRecord({line})}, {temp, "vom anderen Benutzer"}});
        } else {
            ASSERT_TRUE(shared.writeFile(temp, "auch von root"));
            plant({{record, switchedRecord({line})}});
        }
        const atomicfile::FinishedSets finished = finish();
        ASSERT_EQ(finished.notes.size(), 1);
        EXPECT_TRUE(finished.notes[0].contains(QStringLiteral("nicht ersetzen darf")) &&
                    finished.notes[0].contains(QStringLiteral("beiseitegelegt")))
            << finished.notes[0].toStdString();
        EXPECT_EQ(shared.readFile("K.SAW"), QByteArray("von root"));
        EXPECT_TRUE(QFile::exists(shared.file(temp)));
        clear();
    }

    // The test user's own record made for everyone (as an older version
    // made records) that the other user rewrote in place: it directs what
    // any user could do, and in the sticky folder no user but the test user
    // may replace K.SAW.
    ASSERT_TRUE(shared.writeFile(record, switchedRecord({line})));
    ASSERT_EQ(::chmod(QFile::encodeName(shared.file(record)).constData(), 0666), 0);
    ASSERT_TRUE(shared.writeFile(temp, "umgeschrieben"));
    atomicfile::FinishedSets finished = finish();
    ASSERT_EQ(finished.notes.size(), 1) << finished.errors.join('\n').toStdString();
    EXPECT_TRUE(finished.notes[0].contains(QStringLiteral("nicht ersetzen darf"))) << finished.notes[0].toStdString();
    EXPECT_EQ(shared.readFile("K.SAW"), QByteArray("von root"));
    clear();

    // A folder the other user may not write into at all (inside the shared
    // one): its record there names files it could never have touched.
    ASSERT_TRUE(QDir(shared.path()).mkdir(QStringLiteral("privat")));
    const QString privat = shared.file(QStringLiteral("privat"));
    ASSERT_EQ(::chmod(QFile::encodeName(privat).constData(), 0755), 0);
    {
        QFile f(privat + "/K.SAW");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("von root") == 8);
    }
    {
        QFile f(privat + "/" + record);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(switchedRecord({line}));
    }
    ASSERT_EQ(::chown(QFile::encodeName(privat + "/" + record).constData(), other.uid(), uid_t(-1)), 0);
    {
        QFile f(privat + "/" + temp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("vom anderen Benutzer");
    }
    ASSERT_EQ(::chown(QFile::encodeName(privat + "/" + temp).constData(), other.uid(), uid_t(-1)), 0);
    finished = atomicfile::finishInterruptedSets(privat);
    ASSERT_EQ(finished.notes.size(), 1) << finished.errors.join('\n').toStdString();
    EXPECT_TRUE(finished.notes[0].contains(QStringLiteral("nicht schreiben darf"))) << finished.notes[0].toStdString();
    QFile k(privat + "/K.SAW");
    ASSERT_TRUE(k.open(QIODevice::ReadOnly));
    EXPECT_EQ(k.readAll(), QByteArray("von root"));

    // A folder without the sticky bit: the other user could rename the
    // test user's temporary over K.SAW itself, so its record does.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0777), 0);
    ASSERT_TRUE(shared.writeFile(temp, "auch von root"));
    plant({{record, switchedRecord({line})}});
    finished = finish();
    EXPECT_TRUE(finished.ok() && finished.notes.isEmpty()) << (finished.errors + finished.notes).join('\n').toStdString();
    EXPECT_EQ(shared.readFile("K.SAW"), QByteArray("auch von root"));
    EXPECT_FALSE(QFile::exists(shared.file(record)));
    EXPECT_FALSE(QFile::exists(shared.file(temp)));
    clear();

    // Its own file in the sticky folder: the record is finished.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(shared.file("K.SAW")).constData(), other.uid(), uid_t(-1)), 0);
    plant({{record, switchedRecord({line})}, {temp, "vom anderen Benutzer"}});
    finished = finish();
    EXPECT_TRUE(finished.ok() && finished.notes.isEmpty()) << (finished.errors + finished.notes).join('\n').toStdString();
    EXPECT_EQ(shared.readFile("K.SAW"), QByteArray("vom anderen Benutzer"));
    EXPECT_FALSE(QFile::exists(shared.file(record)));
    EXPECT_FALSE(QFile::exists(shared.file(temp)));
}

// A name planted in a record is told as the user can read it: a NUL or a
// line break in it is written by its code, never as the character itself,
// and the words say "einen Namen außerhalb".
TEST_F(PlantedSetRecords, APlantedNameIsToldWithItsControlCharactersVisible)
{
    const QString record = QStringLiteral(".00000000000000d4.satz");
    plant({{record, switchedRecord({"datei K%00.SAW%0A" + QByteArray("zeile .K.SAW.00000000000000d4.neu -")})}});
    const atomicfile::FinishedSets finished = atomicfile::finishInterruptedSets(shared.path());
    ASSERT_EQ(finished.notes.size(), 1);
    const QString note = finished.notes[0];
    EXPECT_TRUE(note.contains(QStringLiteral("einen Namen außerhalb seines Ordners: \"K<U+0000>.SAW<U+000A>zeile\"")))
        << note.toStdString();
    EXPECT_FALSE(note.contains(QChar(0)) || note.contains(QLatin1Char('\n')));
    EXPECT_EQ(shared.readFile("K.SAW"), QByteArray("von root"));
}

// ---- reads through links --------------------------------------------------------

namespace {

// Every road on which the program reads a whole file from a folder (a table,
// a settings file, an order, a file to import, a copy's source): what it
// read ("gelesen: " and the text), or why not.
struct Reader {
    const char* name;
    std::function<QString(const QString& path)> read;
};

QString readText(bool ok, const QString& text, const QString& reason)
{
    return ok ? QStringLiteral("gelesen: ") + text : QStringLiteral("nicht gelesen: ") + reason;
}

const Reader kReaders[] = {
    {"openToRead",
     [](const QString& p) {
         QFile f;
         const int error = filehandle::openToRead(f, p);
         return readText(error == 0, error == 0 ? QString::fromUtf8(f.readAll()) : QString(),
                         filehandle::openReason(error, p));
     }},
    {"readAnsiFile",
     [](const QString& p) {
         QString text, reason;
         const bool ok = codepage::readAnsiFile(p, &text, &reason);
         return readText(ok, QString::fromUtf8(codepage::toAnsi(text)), reason);
     }},
    {"readOutsideFile",
     [](const QString& p) {
         codepage::OutsideText text;
         QString reason;
         const bool ok = codepage::readOutsideFile(p, &text, &reason);
         return readText(ok, text.Text, reason);
     }},
    {"OutsideTextStream",
     [](const QString& p) {
         codepage::OutsideTextStream stream;
         if (!stream.open(p))
             return readText(false, {}, stream.reason());
         QString text, piece;
         while (stream.read(&piece))
             text += piece;
         return readText(true, text, {});
     }},
    {"readIdentified",
     [](const QString& p) {
         QByteArray bytes;
         atomicfile::FileIdentity identity;
         QString reason;
         const bool ok = atomicfile::readIdentified(p, bytes, identity, &reason);
         return readText(ok, QString::fromUtf8(bytes), reason);
     }},
    {"copyFile",
     [](const QString& p) {
         TempHome to;
         const atomicfile::WriteResult copied = atomicfile::copyFile(p, to.file("Kopie"));
         return readText(copied.ok, QString::fromUtf8(to.readFile("Kopie")), copied.message);
     }},
    {"IniFile",
     [](const QString& p) {
         platform::IniFile ini(p);
         const QString value = ini.ReadString(QStringLiteral("Geheim"), QStringLiteral("Wert"), QStringLiteral("?"));
         return readText(ini.ReadError().isEmpty(), value, ini.ReadError());
     }},
};

// A file of settings only the test's user may read, in a folder only it
// enters: what a planted link points to.
class PrivateSettings {
public:
    PrivateSettings()
    {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
        dir.writeFile(QStringLiteral("geheim.ini"), "[Geheim]\r\nWert=nur fuer mich\r\n");
        ::chmod(QFile::encodeName(path()).constData(), 0600);
    }
    QString path() const { return dir.file(QStringLiteral("geheim.ini")); }
    TempHome dir;
};

} // namespace

// In a folder other users write into, a link is read through only when it
// belongs to the running user, or to the owner of the folder it stands in
// and leads to a file that user may read himself. A link another user
// planted there - to the running user's private file, by its absolute path
// or a relative one, to a name not there, reached through a link of the
// running user, or standing for a folder on the way - and a link of the
// folder's owner to the running user's private file are not read by any of
// the program's readers: each says that the name is a link of another user
// and names it; the user's own link and one of the folder's owner to a
// file of that user lead on as ever.
TEST(PlantedNames, AReadFollowsOnlyALinkOfItsUserOrOfTheFolderOwner)
{
    OTHER_USER_OR_SKIP(other);
    filehandle::takeRefusedLinks(); // what other tests left
    const PrivateSettings secret;
    TempHome shared;
    ASSERT_TRUE(OtherUser::share(shared.path()));
    const QString absolute = secret.path();
    const QString relative = QStringLiteral("../%1/geheim.ini").arg(QFileInfo(secret.dir.path()).fileName());
    const auto planted = [](const QString& target) { return QByteArray("->") + target.toUtf8(); };
    ASSERT_EQ(other.plant(shared.path(), {{QStringLiteral("Platten.DAT"), planted(absolute)},
                                          {QStringLiteral("QUORIX.INI"), planted(relative)},
                                          {QStringLiteral("PDF.INI"), planted(absolute)},
                                          {QStringLiteral("Rest.DAT"), planted(secret.dir.file("neu.ini"))},
                                          {QStringLiteral("fremd.ini"), planted(absolute)}}),
              QStringLiteral("ok"));
    // The running user's own link that leads on to the other user's.
    ASSERT_TRUE(link(shared.file("fremd.ini"), shared.file("USER.INI")));
    // A folder the other user owns and set up with links of its own: to the
    // running user's private file, and to a file of its own.
    const QString owned = shared.file("Austausch");
    ASSERT_EQ(other.run([&] {
                  const QString own = QDir(owned).filePath(QStringLiteral("eigen.ini"));
                  QFile file(own);
                  return QDir().mkdir(owned) && ::chmod(QFile::encodeName(owned).constData(), 0777) == 0 &&
                                 link(absolute, QDir(owned).filePath(QStringLiteral("Kanten.DAT"))) &&
                                 file.open(QIODevice::WriteOnly) &&
                                 file.write("[Geheim]\r\nWert=nur fuer mich und andere\r\n") > 0 &&
                                 link(own, QDir(owned).filePath(QStringLiteral("Artikel.DAT")))
                             ? QStringLiteral("ok")
                             : QStringLiteral("cannot set up the folder");
              }),
              QStringLiteral("ok"));
    ASSERT_TRUE(link(absolute, shared.file("Eigene.INI")));
    // A folder on the way planted as a link to the running user's private
    // folder.
    ASSERT_EQ(other.plant(shared.path(), {{QStringLiteral("Stamm"), planted(secret.dir.path())}}), QStringLiteral("ok"));

    const struct {
        QString path;
        QString refusedName; // empty: read through
        bool dangling = false;
        bool beyondRights = false;
    } cases[] = {
        {shared.file("Platten.DAT"), shared.file("Platten.DAT")},
        {shared.file("QUORIX.INI"), shared.file("QUORIX.INI")},
        {shared.file("PDF.INI"), shared.file("PDF.INI")},
        {shared.file("Rest.DAT"), shared.file("Rest.DAT"), true},
        {shared.file("USER.INI"), shared.file("fremd.ini")},
        {shared.file("Stamm/geheim.ini"), shared.file("Stamm")},
        {QDir(owned).filePath(QStringLiteral("Kanten.DAT")), QDir(owned).filePath(QStringLiteral("Kanten.DAT")), false,
         true},
        {shared.file("Eigene.INI"), {}},
        {QDir(owned).filePath(QStringLiteral("Artikel.DAT")), {}},
    };
    for (const auto& c : cases) {
        for (const Reader& r : kReaders) {
            // A settings file whose link leads nowhere reads as one not
            // there: nothing is read through it, nor is it rewritten.
            if (c.dangling && std::string(r.name) == "IniFile")
                continue;
            SCOPED_TRACE(c.path.toStdString() + " read by " + r.name);
            const QString result = r.read(c.path);
            if (c.refusedName.isEmpty()) {
                EXPECT_TRUE(result.startsWith(QStringLiteral("gelesen: ")) && result.contains(QStringLiteral("nur fuer mich")))
                    << result.toStdString();
            } else {
                EXPECT_TRUE(result.startsWith(QStringLiteral("nicht gelesen: ")) &&
                            result.contains(QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2) und "
                                                           "wird nicht gelesen")
                                                .arg(c.refusedName, other.name())))
                    << result.toStdString();
                EXPECT_EQ(result.contains(QStringLiteral("die dieser Benutzer selbst nicht lesen darf")), c.beyondRights)
                    << result.toStdString();
                EXPECT_FALSE(result.contains(QStringLiteral("fuer mich"))) << result.toStdString();
            }
        }
    }
    // What was refused is there for a run's log, each name once.
    const QStringList refused = filehandle::takeRefusedLinks();
    EXPECT_EQ(refused.size(), 7) << refused.join('\n').toStdString();
    EXPECT_TRUE(filehandle::takeRefusedLinks().isEmpty());
}

// A workbook is put in place as every whole file: a link another user planted
// at its name is replaced, the file it points to keeps its bytes, and nothing
// of the writing is left beside it.
TEST(PlantedNames, AWorkbookReplacesALinkAtItsNameNeverItsTarget)
{
    OTHER_USER_OR_SKIP(other);
    PrivateFile secret;
    TempHome shared;
    ASSERT_TRUE(OtherUser::share(shared.path()));
    const QString target = shared.file("Kueche_Teileliste.xlsx");
    ASSERT_EQ(other.plant(shared.path(), {{QStringLiteral("Kueche_Teileliste.xlsx"), "->" + secret.path().toUtf8()}}),
              QStringLiteral("ok"));
    platform::Workbook book;
    book.addSheet(QStringLiteral("Teile")).setCell(0, 0, QStringLiteral("Schnittplan"));
    QString error;
    ASSERT_TRUE(platform::WriteXlsx(book, target, &error)) << error.toStdString();
    EXPECT_FALSE(isLink(target));
    platform::Workbook written;
    ASSERT_TRUE(written.load(target, &error)) << error.toStdString();
    EXPECT_EQ(written.sheet(0)->cell(0, 0), QVariant(QStringLiteral("Schnittplan")));
    EXPECT_EQ(QDir(shared.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Kueche_Teileliste.xlsx")});
    secret.expectUntouched();
}

// A workbook to import (.xlsx, .xls, or an .xlsx under the old extension)
// planted by another user as a link to the running user's own workbook is
// not read: the import is refused naming the link and its user. The
// running user's own links to the same workbooks are read.
TEST(PlantedNames, AWorkbookIsReadThroughALinkOnlyOfItsUserOrOfTheFolderOwner)
{
    OTHER_USER_OR_SKIP(other);
    TempHome own;
    ::chmod(QFile::encodeName(own.path()).constData(), 0700);
    platform::Workbook secret;
    secret.addSheet(QStringLiteral("Teile")).setCell(0, 0, QStringLiteral("nur fuer mich"));
    ASSERT_TRUE(platform::WriteXlsx(secret, own.file("geheim.xlsx")));
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("sheets/Auftrag.xls")), own.file("geheim.xls")));
    for (const char* name : {"geheim.xlsx", "geheim.xls"})
        ::chmod(QFile::encodeName(own.file(name)).constData(), 0600);
    TempHome shared;
    ASSERT_TRUE(OtherUser::share(shared.path()));
    const auto to = [&](const char* name) { return "->" + own.file(name).toUtf8(); };
    ASSERT_EQ(other.plant(shared.path(), {{QStringLiteral("Teile.xlsx"), to("geheim.xlsx")},
                                          {QStringLiteral("Teile.xls"), to("geheim.xlsx")},
                                          {QStringLiteral("Auftrag.xls"), to("geheim.xls")}}),
              QStringLiteral("ok"));
    for (const char* name : {"Teile.xlsx", "Teile.xls", "Auftrag.xls"}) {
        SCOPED_TRACE(name);
        platform::Workbook book;
        QString error;
        EXPECT_FALSE(book.load(shared.file(name), &error));
        EXPECT_EQ(book.sheetCount(), 0);
        EXPECT_TRUE(error.contains(QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2)")
                                       .arg(shared.file(name), other.name())))
            << error.toStdString();
    }
    ASSERT_TRUE(link(own.file("geheim.xlsx"), shared.file("Eigene.xlsx")));
    ASSERT_TRUE(link(own.file("geheim.xls"), shared.file("Eigene.xls")));
    platform::Workbook book;
    QString error;
    ASSERT_TRUE(book.load(shared.file("Eigene.xlsx"), &error)) << error.toStdString();
    EXPECT_EQ(book.sheet(0)->cell(0, 0), QVariant(QStringLiteral("nur fuer mich")));
    ASSERT_TRUE(book.load(shared.file("Eigene.xls"), &error)) << error.toStdString();
    EXPECT_GT(book.sheetCount(), 0);
}

// ---- folders on the way of a write ------------------------------------------------

namespace {

// Every road on which the program writes into a folder: empty when the name
// was written (a file holding "Schnittplan", or for makeFolder a folder),
// else what the program said.
struct Writer {
    const char* name;
    std::function<QString(const QString& path)> write;
};

QString saidOpen(int error, int handle, const QString& path)
{
    if (error != 0)
        return filehandle::openReason(error, path);
    const int written = filehandle::writeAll(handle, "Schnittplan");
    ::close(handle);
    return written == 0 ? QString() : filehandle::openReason(written);
}

const Writer kWriters[] = {
    {"writeBytes", bytesWritten},
    {"writeStreamed", streamWritten},
    {"copyFile", copied},
    {"replaceShared", sharedReplaced},
    {"replaceAlone", aloneReplaced},
    {"FileSet",
     [](const QString& p) {
         atomicfile::FileSet set;
         atomicfile::WriteResult r = set.add(p, "Schnittplan");
         if (r)
             r = set.commit();
         return said(r);
     }},
    {"openPlain",
     [](const QString& p) {
         int handle = -1;
         const int error = filehandle::openPlain(p, filehandle::Open::Append, filehandle::Missing::ForEveryone, &handle);
         return saidOpen(error, handle, p);
     }},
    {"createForEveryone",
     [](const QString& p) {
         int handle = -1;
         const int error = filehandle::createForEveryone(p, &handle);
         return saidOpen(error, handle, p);
     }},
    {"makeFolder",
     [](const QString& p) {
         QString why;
         return filehandle::makeFolder(p, &why) == 0 ? QString() : why;
     }},
};

// Every name below a folder (links not followed), with what each is.
QStringList namesBelow(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        names << QDir(folder).relativeFilePath(path) + (isLink(path) ? QStringLiteral(" (Verknüpfung)") : QString());
    }
    names.sort();
    return names;
}

} // namespace

// Every folder below a shared folder that the program writes into is
// reached without following another user's link: a subfolder (or a folder
// above it) that another user replaced by a link to a folder only the
// running user may write, in a folder open to all (0777) or one whose
// sticky bit keeps the files of others (1777), and a link of the folder's
// owner to a folder that user may not write himself are not followed by any
// of the program's writers: the write is refused naming the link and its
// user, and nothing is written, made or left anywhere. The running user's
// own links and the folder owner's link to a folder of its own lead on.
TEST(PlantedNames, AWriteFollowsNoFolderLinkOfAnotherUser)
{
    OTHER_USER_OR_SKIP(other);
    // A folder of the other user's own, and one of the running user's own.
    TempHome open;
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0755), 0);
    const QString theirs = open.file("frei");
    ASSERT_TRUE(QDir().mkdir(theirs));
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), other.uid(), uid_t(-1)), 0);
    // A folder of the running user's in it, which that user may neither
    // read nor write (though he may rename it away).
    const QString rootsInTheirs = theirs + QStringLiteral("/privat");
    ASSERT_TRUE(QDir().mkdir(rootsInTheirs));
    ASSERT_EQ(::chmod(QFile::encodeName(rootsInTheirs).constData(), 0700), 0);
    TempHome mine;

    enum class Owner { Root, Other };
    const struct {
        const char* name;
        unsigned mode;
        Owner owner;
        QList<std::pair<QString, QByteArray>> planted; // by the other user
        QList<std::pair<QString, QString>> ownLinks;   // by the running user: name, target
        QString path;                                   // written, below the shared folder
        QString refusedLink;                            // empty: written into `into`
        bool beyondRights;
        QString into;
    } cases[] = {
        {"another user's link for the folder (0777)", 0777, Owner::Root, {{"PDF", "->"}}, {}, "PDF/Kueche.PDF", "PDF",
         false, {}},
        {"another user's link for the folder (1777)", 01777, Owner::Root, {{"PDF", "->"}}, {}, "PDF/Kueche.PDF", "PDF",
         false, {}},
        {"another user's link for a folder above", 0777, Owner::Root, {{"Ausgabe", "->"}}, {},
         "Ausgabe/PDF/Kueche.PDF", "Ausgabe", false, {}},
        {"the running user's link to another user's link", 01777, Owner::Root, {{"Fremd", "->"}},
         {{"Mein", "Fremd"}}, "Mein/Kueche.PDF", "Fremd", false, {}},
        {"the folder owner's link to a folder it may not write", 0777, Owner::Other, {{"PDF", "->"}}, {},
         "PDF/Kueche.PDF", "PDF", true, {}},
        {"the folder owner's link to a folder of the running user's in a folder of its own", 0777, Owner::Other,
         {{"PDF", "->" + rootsInTheirs.toUtf8()}}, {}, "PDF/Kueche.PDF", "PDF", true, {}},
        {"the folder owner's link to a folder of its own", 0777, Owner::Other, {{"PDF", "->" + theirs.toUtf8()}}, {},
         "PDF/Kueche.PDF", {}, false, theirs},
        {"a folder made below the folder owner's link to a folder of its own", 0777, Owner::Other,
         {{"PDF", "->" + theirs.toUtf8()}}, {}, "PDF/2024/Kueche.PDF", {}, false, theirs + "/2024"},
        {"the running user's own link", 01777, Owner::Root, {}, {{"PDF", mine.path()}}, "PDF/Kueche.PDF", {}, false,
         mine.path()},
    };
    for (const auto& c : cases) {
        for (const Writer& w : kWriters) {
            SCOPED_TRACE(std::string(c.name) + ", written by " + w.name);
            PrivateFile secret;
            TempHome shared;
            ASSERT_TRUE(OtherUser::share(shared.path()));
            ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), c.mode), 0);
            if (c.owner == Owner::Other) {
                ASSERT_EQ(::chown(QFile::encodeName(shared.path()).constData(), other.uid(), uid_t(-1)), 0);
            }
            QList<std::pair<QString, QByteArray>> planted;
            for (const auto& [name, target] : c.planted)
                planted.append({name, target == "->" ? "->" + secret.dir.path().toUtf8() : target});
            if (!planted.isEmpty()) {
                ASSERT_EQ(other.plant(shared.path(), planted), QStringLiteral("ok"));
            }
            for (const auto& [name, target] : c.ownLinks)
                ASSERT_TRUE(link(target, shared.file(name)));
            // The folder of the name is made first, as the program makes its
            // output folders.
            const QString folder = QFileInfo(shared.file(c.path)).path();
            QString why;
            const int made = filehandle::makeFolder(folder, &why);
            EXPECT_EQ(made == 0, c.refusedLink.isEmpty()) << why.toStdString();
            const QStringList before = namesBelow(shared.path());
            const QStringList intoBefore = c.into.isEmpty() ? QStringList() : namesBelow(c.into);

            const QString result = w.write(shared.file(c.path));
            secret.expectUntouched();
            if (!c.refusedLink.isEmpty()) {
                const QString words =
                    c.beyondRights
                        ? QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2) zu einem Ordner, in den "
                                         "dieser Benutzer selbst nicht schreiben darf; dort wird nicht geschrieben")
                        : QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2); in den Ordner, auf den "
                                         "sie zeigt, wird nicht geschrieben");
                EXPECT_TRUE(result.contains(words.arg(shared.file(c.refusedLink), other.name()))) << result.toStdString();
                EXPECT_EQ(namesBelow(shared.path()), before);
            } else {
                EXPECT_TRUE(result.isEmpty()) << result.toStdString();
                const QString written = QDir(c.into).filePath(QStringLiteral("Kueche.PDF"));
                EXPECT_TRUE(QFileInfo::exists(written));
                QStringList expected = intoBefore;
                expected << QStringLiteral("Kueche.PDF");
                expected.sort();
                EXPECT_EQ(namesBelow(c.into), expected);
                // A folder made beyond the owner's link is that user's, so
                // that it stays a place he may write himself.
                if (c.into.endsWith(QStringLiteral("/2024"))) {
                    EXPECT_EQ(QFileInfo(c.into).ownerId(), other.uid());
                }
                QDir(written).removeRecursively();
                QFile::remove(written);
                if (c.into.endsWith(QStringLiteral("/2024")))
                    QDir(c.into).removeRecursively();
            }
        }
    }
}

// Old files removed or renamed (the saw files of an earlier export, the
// parts of a document put together, a list imported and renamed) are
// removed or renamed in their folder only where it is reached without
// another user's link on the way: through such a link neither happens, and
// the link is named; in the running user's own folder both happen as ever.
TEST(PlantedNames, ARemovalOrRenameFollowsNoFolderLinkOfAnotherUser)
{
    OTHER_USER_OR_SKIP(other);
    PrivateFile secret;
    TempHome shared;
    ASSERT_TRUE(OtherUser::share(shared.path()));
    ASSERT_EQ(other.plant(shared.path(), {{QStringLiteral("SAW"), "->" + secret.dir.path().toUtf8()}}),
              QStringLiteral("ok"));
    const QString through = shared.file("SAW/geheim.txt");
    const struct {
        const char* name;
        std::function<int()> act;
    } acts[] = {
        {"removeFile", [&] { return filehandle::removeFile(through); }},
        {"renameFile from", [&] { return filehandle::renameFile(through, shared.file("weg.txt")); }},
        {"renameFile to", [&] {
             shared.writeFile("neu.txt", "fremd");
             return filehandle::renameFile(shared.file("neu.txt"), through);
         }},
    };
    for (const auto& a : acts) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.act(), filehandle::kForeignLink);
        EXPECT_TRUE(filehandle::openReason(filehandle::kForeignLink, through)
                        .contains(QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2)")
                                      .arg(shared.file("SAW"), other.name())));
        secret.expectUntouched();
    }
    ASSERT_TRUE(shared.writeFile("K.0001.SAW", "alt"));
    EXPECT_EQ(filehandle::renameFile(shared.file("K.0001.SAW"), shared.file("K.0002.SAW")), 0);
    EXPECT_EQ(shared.readFile("K.0002.SAW"), QByteArray("alt"));
    EXPECT_EQ(filehandle::removeFile(shared.file("K.0002.SAW")), 0);
    EXPECT_FALSE(QFileInfo::exists(shared.file("K.0002.SAW")));
    EXPECT_EQ(filehandle::removeFile(shared.file("K.0002.SAW")), ENOENT);
}

// A set of files written into a subfolder that another user renames away
// and replaces by a link to a folder only the running user may write, in
// the middle of the set: every file of the set, the ones added after the
// swap too, is written into the folder the set reached, and nothing is
// made in the folder the link points to.
TEST(PlantedNames, ARaceOfRenamesNeverRedirectsAWrite)
{
    OTHER_USER_OR_SKIP(other);
    PrivateFile secret;
    TempHome shared;
    ASSERT_TRUE(OtherUser::share(shared.path()));
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0777), 0);
    ASSERT_EQ(filehandle::makeFolder(shared.file("DXF")), 0);
    const QByteArray big(260 * 1024, 'x');
    atomicfile::FileSet set;
    ASSERT_TRUE(set.add(shared.file("DXF/Kueche-1.DXF"), big));
    ASSERT_EQ(other.run([&] {
                  return std::rename(QFile::encodeName(shared.file("DXF")).constData(),
                                     QFile::encodeName(shared.file("DXF.weg")).constData()) == 0 &&
                                 link(secret.dir.path(), shared.file("DXF"))
                             ? QStringLiteral("ok")
                             : QStringLiteral("cannot swap the folder");
              }),
              QStringLiteral("ok"));
    ASSERT_TRUE(set.add(shared.file("DXF/Kueche-2.DXF"), big));
    const atomicfile::WriteResult written = set.commit();
    EXPECT_TRUE(written.ok) << written.message.toStdString();
    secret.expectUntouched();
    EXPECT_EQ(namesBelow(shared.file("DXF.weg")), QStringList({"Kueche-1.DXF", "Kueche-2.DXF"}));
    EXPECT_EQ(shared.readFile("DXF.weg/Kueche-2.DXF"), big);
}

// Whether another user could itself read or write a name is judged along
// the whole path, as the system judges that user: a file every user may
// write inside a folder only root may enter is no file that user may read
// or write, whether it is named directly or through a link; root may do
// anything; a name not there is none.
TEST(PlantedNames, WhatAUserMayDoIsJudgedAlongTheWholePath)
{
    OTHER_USER_OR_SKIP(other);
    TempHome closed; // 0700, root's
    TempHome open;
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0755), 0);
    const auto file = [](const TempHome& in, const char* name, mode_t mode) {
        in.writeFile(name, "Inhalt");
        return ::chmod(QFile::encodeName(in.file(name)).constData(), mode) == 0;
    };
    ASSERT_TRUE(file(closed, "alle.txt", 0666));
    ASSERT_TRUE(file(open, "lesen.txt", 0644));
    ASSERT_TRUE(file(open, "alle.txt", 0666));
    ASSERT_TRUE(QDir(open.path()).mkdir(QStringLiteral("Ablage")));
    ASSERT_EQ(::chmod(QFile::encodeName(open.file("Ablage")).constData(), 0777), 0);
    ASSERT_TRUE(link(closed.file("alle.txt"), open.file("verweis.txt")));
    ASSERT_TRUE(link(open.file("alle.txt"), open.file("offen.txt")));
    using filehandle::Access;
    const struct {
        QString path;
        bool read, write; // for the other user
    } cases[] = {
        {closed.file("alle.txt"), false, false},
        {open.file("verweis.txt"), false, false},
        {open.file("lesen.txt"), true, false},
        {open.file("alle.txt"), true, true},
        {open.file("offen.txt"), true, true},
        {open.file("Ablage"), true, true},
        {closed.path(), false, false},
        {open.file("fehlt.txt"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(filehandle::userMay(other.uid(), c.path, Access::Read), c.read);
        EXPECT_EQ(filehandle::userMay(other.uid(), c.path, Access::Write), c.write);
        // What the judgement says is what the system lets the user do.
        EXPECT_EQ(rightsAs(other, c.path), QStringLiteral("%1%2").arg(c.read ? 'r' : '-').arg(c.write ? 'w' : '-'));
        const bool there = QFileInfo::exists(c.path);
        EXPECT_EQ(filehandle::userMay(0, c.path, Access::Read), there);
        EXPECT_EQ(filehandle::userMay(0, c.path, Access::Write), there);
    }
}

// ---- what another user could do ---------------------------------------------------

namespace {

// What the system lets the user do to a name, tried as that user: write
// into what the name leads to, or take the name away (renamed and put back;
// where nothing stands, a file made and removed again).
struct Verdict {
    bool write = false;
    bool replace = false;
};

Verdict triedAs(const OtherUser& user, const QString& path)
{
    const QString answer = user.run([&] {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const bool write = fd >= 0;
        if (fd >= 0)
            ::close(fd);
        bool replace = false;
        struct stat st {};
        if (::lstat(name.constData(), &st) == 0) {
            const QByteArray moved = name + ".probe";
            replace = ::rename(name.constData(), moved.constData()) == 0;
            if (replace)
                ::rename(moved.constData(), name.constData());
        } else {
            const int made = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            replace = made >= 0;
            if (made >= 0) {
                ::close(made);
                ::unlink(name.constData());
            }
        }
        return QStringLiteral("%1%2").arg(write ? 'w' : '-').arg(replace ? 'r' : '-');
    });
    return {answer.startsWith(QLatin1Char('w')), answer.endsWith(QLatin1Char('r'))};
}

} // namespace

// Whether another user could write a file or replace it is judged as the
// system judges that user, along the whole path: a file every user may
// write inside a folder only root may enter is no file the user could
// write; a link on the way is followed as the system follows it; the
// user's groups, the sticky bit and a folder it may not write into count.
// Every case is tried as the user too: the judgement and the system agree.
TEST(PlantedNames, WhatAnotherUserCouldDoIsJudgedAlongTheWholePath)
{
    OTHER_USER_OR_SKIP(other);
    TempHome root;
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const struct {
        const char* folder;
        mode_t rights;
    } folders[] = {{"privat", 0700}, {"offen", 0777}, {"klebrig", 01777}, {"lesbar", 0755}};
    for (const auto& f : folders) {
        ASSERT_TRUE(QDir(root.path()).mkdir(QString::fromLatin1(f.folder)));
        ASSERT_EQ(::chmod(QFile::encodeName(root.file(QString::fromLatin1(f.folder))).constData(), f.rights), 0);
        for (const auto& [name, rights] : {std::pair{"alle.txt", 0666}, std::pair{"root.txt", 0644}}) {
            const QString path = root.file(QStringLiteral("%1/%2").arg(QString::fromLatin1(f.folder), QString::fromLatin1(name)));
            ASSERT_TRUE(root.writeFile(QStringLiteral("%1/%2").arg(QString::fromLatin1(f.folder), QString::fromLatin1(name)), "x"));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(rights)), 0);
        }
    }
    // A file of the user's own in the sticky folder, one its group may
    // write, and links on the way.
    const struct passwd* user = ::getpwuid(other.uid());
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(root.writeFile("klebrig/eigen.txt", "x"));
    ASSERT_EQ(::chown(QFile::encodeName(root.file("klebrig/eigen.txt")).constData(), other.uid(), user->pw_gid), 0);
    ASSERT_TRUE(root.writeFile("lesbar/gruppe.txt", "x"));
    ASSERT_EQ(::chown(QFile::encodeName(root.file("lesbar/gruppe.txt")).constData(), 0, user->pw_gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root.file("lesbar/gruppe.txt")).constData(), 0660), 0);
    ASSERT_TRUE(link(root.file("privat"), root.file("offen/zu-privat")));
    ASSERT_TRUE(link(QStringLiteral("../lesbar"), root.file("offen/zu-lesbar")));
    ASSERT_TRUE(link(root.file("privat/alle.txt"), root.file("offen/datei-in-privat")));
    const char* names[] = {"privat/alle.txt",       "offen/alle.txt",         "offen/root.txt",
                           "offen/neu.txt",         "klebrig/alle.txt",       "klebrig/root.txt",
                           "klebrig/eigen.txt",     "klebrig/neu.txt",        "lesbar/alle.txt",
                           "lesbar/root.txt",       "lesbar/gruppe.txt",      "lesbar/neu.txt",
                           "offen/zu-privat/alle.txt", "offen/zu-lesbar/alle.txt", "offen/zu-lesbar/root.txt",
                           "offen/datei-in-privat"};
    int writable = 0, replaceable = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString path = root.file(QString::fromLatin1(name));
        const Verdict system = triedAs(other, path);
        filehandle::Writers writers;
        writers.owner = other.uid();
        EXPECT_EQ(filehandle::userMay(other.uid(), path, filehandle::Access::Write), system.write);
        EXPECT_EQ(filehandle::writersMay(writers, path, filehandle::Access::Write), system.write);
        EXPECT_EQ(filehandle::writersMayReplace(writers, path), system.replace);
        writable += system.write;
        replaceable += system.replace;
        // Root may do anything.
        EXPECT_EQ(filehandle::userMay(0, path, filehandle::Access::Write), QFileInfo::exists(path));
        EXPECT_TRUE(filehandle::writersMayReplace(filehandle::Writers(), path));
    }
    // Both answers came out both ways.
    EXPECT_GT(writable, 0);
    EXPECT_LT(writable, int(std::size(names)));
    EXPECT_GT(replaceable, 0);
    EXPECT_LT(replaceable, int(std::size(names)));
}

// A link another user planted is named from the root, however the path to
// it was written (from the working folder, too), and a message about a
// file whose reason begins with that file's name says the reason alone; a
// reason that names a folder on the file's way keeps both names, and any
// other reason follows the message's own words.
TEST(PlantedNames, ARefusedLinkIsNamedFromTheRootAndOnceInAMessageAboutIt)
{
    OTHER_USER_OR_SKIP(other);
    PrivateFile secret;
    TempHome shared;
    ASSERT_TRUE(OtherUser::share(shared.path()));
    ASSERT_EQ(other.plant(shared.path(), {{QStringLiteral("Platten.DAT"), "->" + secret.path().toUtf8()},
                                          {QStringLiteral("PDF"), "->" + secret.dir.path().toUtf8()}}),
              QStringLiteral("ok"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(shared.path()));
    struct Back {
        QString to;
        ~Back() { QDir::setCurrent(to); }
    } back{before};
    filehandle::takeRefusedLinks(); // what other tests left
    QByteArray bytes;
    EXPECT_EQ(filehandle::readFile(QStringLiteral("Platten.DAT"), bytes), filehandle::kForeignLink);
    const QString table = filehandle::openReason(filehandle::kForeignLink, QStringLiteral("Platten.DAT"));
    EXPECT_TRUE(table.startsWith(QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2)")
                                     .arg(shared.file("Platten.DAT"), other.name())))
        << table.toStdString();
    EXPECT_EQ(filehandle::readFile(shared.file("Platten.DAT"), bytes), filehandle::kForeignLink);
    EXPECT_EQ(filehandle::takeRefusedLinks(), QStringList{table});
    int handle = -1;
    filehandle::LinkRefusal refused;
    ASSERT_EQ(filehandle::openFolder(QStringLiteral("PDF"), filehandle::Access::Write, &handle, &refused),
              filehandle::kForeignLink);
    const QString folder = filehandle::refusalReason(refused, filehandle::Access::Write);
    EXPECT_TRUE(folder.startsWith(shared.file("PDF") + QLatin1Char(' '))) << folder.toStdString();

    const QString format = QStringLiteral("%1 kann nicht gelesen werden: %2");
    const struct {
        const char* name;
        QString path, reason;
        filehandle::ReasonNames names;
        QString said;
    } cases[] = {
        {"the file, relative", QStringLiteral("Platten.DAT"), table, filehandle::ReasonNames::File, table},
        {"the file, absolute", shared.file("Platten.DAT"), table, filehandle::ReasonNames::File, table},
        {"a folder on its way", shared.file("PDF/K.PDF"), folder, filehandle::ReasonNames::Folder,
         format.arg(shared.file("PDF/K.PDF"), folder)},
        {"another file", shared.file("Platten.DA"), table, filehandle::ReasonNames::Neither,
         format.arg(shared.file("Platten.DA"), table)},
        {"a longer name", shared.file("PD/K.PDF"), folder, filehandle::ReasonNames::Neither,
         format.arg(shared.file("PD/K.PDF"), folder)},
        {"the system's words", shared.file("Platten.DAT"), QStringLiteral("Zugriff verweigert"),
         filehandle::ReasonNames::Neither, format.arg(shared.file("Platten.DAT"), QStringLiteral("Zugriff verweigert"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filehandle::reasonNames(c.path, c.reason), c.names);
        EXPECT_EQ(filehandle::aboutFile(format, c.path, c.reason), c.said);
    }
    secret.expectUntouched();
}
