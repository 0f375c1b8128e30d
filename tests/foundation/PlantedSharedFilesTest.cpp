// Lock files, logs and booking records of a data folder that other Unix
// users share: what another user plants there is a name, never a way to
// make the program write, truncate or make a file outside the folder.
#include "foundation/BookingJournal.h"
#include "foundation/DataModule.h"
#include "foundation/Logs.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableFile.h"
#include "foundation/SharedFile.h"
#include "platform/Digest.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

bool link(const QString& to, const QString& at)
{
    return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
}

// What another user may plant at a name: a link to a file of the test's
// user, a link to a name not there yet, a pipe.
struct Planted {
    const char* what;
    std::function<bool(const QString& at, const PrivateFile& secret)> plant;
};
const Planted kPlanted[] = {
    {"a link to another user's file", [](const QString& at, const PrivateFile& s) { return link(s.path(), at); }},
    {"a link to a name not there",
     [](const QString& at, const PrivateFile& s) { return link(s.dir.file("neu.txt"), at); }},
    {"a pipe", [](const QString& at, const PrivateFile&) { return ::mkfifo(QFile::encodeName(at).constData(), 0666) == 0; }},
};

} // namespace

// A lock file (the batch's PDF.LOCK, a table's lock) found as a link or a
// pipe is not taken through it: the lock is refused at once, the reason
// says what stands there, and the file the link points to keeps its bytes.
TEST(PlantedSharedFiles, ALockIsNeverTakenThroughWhatStandsAtItsName)
{
    for (const Planted& p : kPlanted) {
        SCOPED_TRACE(p.what);
        PrivateFile secret;
        TempHome shared;
        ASSERT_TRUE(p.plant(shared.file("PDF.LOCK"), secret));
        SharedFileHandle lock;
        QString reason;
        EXPECT_NE(TakeLockFile(shared.file("PDF.LOCK"), lock, 0, &reason), SharedOk);
        EXPECT_FALSE(lock.isOpen());
        EXPECT_TRUE(reason.contains(QStringLiteral("Verknüpfung")) ||
                    reason.contains(QStringLiteral("keine gewöhnliche Datei")))
            << reason.toStdString();
        EXPECT_TRUE(LockFileHolder(shared.file("PDF.LOCK")).isEmpty());
        secret.expectUntouched();
    }
    // A plain lock file is taken as ever.
    TempHome shared;
    SharedFileHandle lock;
    EXPECT_EQ(TakeLockFile(shared.file("PDF.LOCK"), lock, 0), SharedOk);
    EXPECT_FALSE(LockFileHolder(shared.file("PDF.LOCK")).isEmpty());
}

// A log (the batch log, the truncating log, the database log) found as a
// link or a pipe is not opened: nothing is appended to or cut from the
// file it points to, and the reason is there to be told.
TEST(PlantedSharedFiles, ALogIsNeverWrittenThroughWhatStandsAtItsName)
{
    for (const Planted& p : kPlanted) {
        for (const bool append : {true, false}) {
            SCOPED_TRACE(std::string(p.what) + (append ? " (appended)" : " (emptied)"));
            PrivateFile secret;
            TempHome shared;
            ASSERT_TRUE(p.plant(shared.file("QUORIX.LOG"), secret));
            if (append)
                AppendLogFile(shared.file("QUORIX.LOG"), true, false);
            else
                OpenLogFile(shared.file("QUORIX.LOG"), true, false);
            EXPECT_FALSE(LogFileIsOpen());
            EXPECT_TRUE(LogOpenError().contains(QStringLiteral("Verknüpfung")) ||
                        LogOpenError().contains(QStringLiteral("keine gewöhnliche Datei")))
                << LogOpenError().toStdString();
            WriteLogLine(QStringLiteral("Zeile der Stapelverarbeitung"));
            CloseLogFile();
            secret.expectUntouched();
        }
        SCOPED_TRACE(std::string(p.what) + " (database log)");
        ProgramHome home;
        PrivateFile secret;
        ASSERT_TRUE(p.plant(home.file("Datenbank.LOG"), secret));
        SetDatabaseLogFile(namegate::Named::own(home.file("Datenbank.LOG")));
        WriteDatabaseLog(QStringLiteral("Tabelle Platten geschrieben"));
        SetDatabaseLogFile({});
        secret.expectUntouched();
        ASSERT_FALSE(home.dialogs.seam->askedTexts().isEmpty());
        EXPECT_TRUE(home.dialogs.seam->askedTexts().last().contains(QStringLiteral("Datenbank.LOG")));
    }
    TempHome shared;
    AppendLogFile(shared.file("QUORIX.LOG"), false, false);
    ASSERT_TRUE(LogFileIsOpen());
    EXPECT_TRUE(LogOpenError().isEmpty());
    WriteLogLine(QStringLiteral("eins"));
    CloseLogFile();
    EXPECT_EQ(shared.readFile("QUORIX.LOG"), QByteArray("eins\r\n"));
}

// ---- booking records -------------------------------------------------------------

namespace {

class PlantedBookingRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!other.available())
            GTEST_SKIP() << other.skipReason().toStdString();
        ASSERT_TRUE(OtherUser::share(home.path()));
        // The shared order, made by the test's user as the program makes
        // it (its rights as the umask leaves them).
        ASSERT_TRUE(home.writeFile("Kueche.WOP", "Auftrag, nicht verbucht"));
        ::chmod(QFile::encodeName(home.file("Kueche.WOP")).constData(), 0644);
    }
    // The other user leaves the record of a booking of `orderFile` cut off
    // before the order was saved: the order is to hold "verbucht".
    void plant(const QString& orderFile, const QByteArray& orderBefore, const QList<booking::TableChange>& tables = {})
    {
        booking::Journal j;
        j.id = booking::NewBookingId();
        j.orderFile = orderFile;
        j.orderBeforeHash = orderBefore.isNull() ? QByteArray() : digest::sha256(orderBefore);
        j.orderAfter = "verbucht";
        j.tables = tables;
        const QString written = other.run([&] {
            booking::JournalFile record;
            QString error;
            return record.Write(j, &error) ? QStringLiteral("ok") : error;
        });
        ASSERT_EQ(written, QStringLiteral("ok"));
    }
    QStringList recover()
    {
        QStringList notes;
        for (const booking::Finished& f : booking::RecoverInterruptedBookings(true))
            notes << f.note;
        return notes;
    }
    const OtherUser other;
    ProgramHome home;
    PrivateFile secret;
};

} // namespace

// A record another user left is finished only for what that user could
// have written itself, judged along the whole path as the system judges
// that user: an order file outside the shared folder (a new one in a folder
// only the running user may enter, that user's own file, or a file every
// user may write that lies in a folder only the running user may enter) is
// neither made nor overwritten, a name that is no plain full path or a table
// no booking writes is refused, and the record stays for its owner, named.
// A record naming the shared order is finished as before.
TEST_F(PlantedBookingRecords, ARecordIsFinishedOnlyWhereItsUserCouldHaveWritten)
{
    const QString up = QStringLiteral("%1/../%2/geheim.txt").arg(home.path(), QFileInfo(secret.dir.path()).fileName());
    booking::TableChange foreignTable;
    foreignTable.table = QStringLiteral("../../etc/Platten");
    TempHome rootOnly;
    ASSERT_EQ(::chmod(QFile::encodeName(rootOnly.path()).constData(), 0700), 0);
    ASSERT_TRUE(rootOnly.writeFile("offen.WOP", "nur für mich"));
    ASSERT_EQ(::chmod(QFile::encodeName(rootOnly.file("offen.WOP")).constData(), 0666), 0);
    const struct {
        const char* name;
        QString orderFile;
        QByteArray orderBefore;
        QList<booking::TableChange> tables;
        const char* why;
    } cases[] = {
        {"a new file in a folder of the running user's", secret.dir.file("neu.WOP"), QByteArray(), {}, "nicht vorhanden"},
        {"a file of the running user's", secret.path(), "nur für mich", {}, "nicht schreiben darf"},
        {"a file for everyone in a folder only the running user enters", rootOnly.file("offen.WOP"), "nur für mich", {},
         "nicht schreiben darf"},
        {"a path through \"..\"", up, "nur für mich", {}, "keinen vollständigen"},
        {"a relative path", QStringLiteral("Kueche.WOP"), "Auftrag, nicht verbucht", {}, "keinen vollständigen"},
        {"a table no booking writes", home.file("Kueche.WOP"), "Auftrag, nicht verbucht", {foreignTable}, "keine Buchung"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plant(c.orderFile, c.orderBefore, c.tables);
        const QStringList notes = recover();
        ASSERT_EQ(notes.size(), 1);
        EXPECT_TRUE(notes[0].contains(QStringLiteral("wird nicht ausgeführt")) &&
                    notes[0].contains(QString::fromUtf8(c.why)))
            << notes[0].toStdString();
        secret.expectUntouched();
        EXPECT_EQ(rootOnly.readFile("offen.WOP"), QByteArray("nur für mich"));
        EXPECT_EQ(home.readFile("Kueche.WOP"), QByteArray("Auftrag, nicht verbucht"));
        const QStringList left = booking::JournalPaths();
        ASSERT_EQ(left.size(), 1); // left for its owner
        QFile::remove(left[0]);
    }
    // The shared order the other user could replace in the shared folder.
    plant(home.file("Kueche.WOP"), "Auftrag, nicht verbucht");
    const QStringList notes = recover();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains(QStringLiteral("wurde abgeschlossen"))) << notes[0].toStdString();
    EXPECT_EQ(home.readFile("Kueche.WOP"), QByteArray("verbucht"));
    EXPECT_TRUE(booking::JournalPaths().isEmpty());
}

// A record of text tables books nothing the tables do not bear out: a
// record whose stock is neither what the table holds nor what the booking
// would make of it is not applied, the table keeps its bytes, and the
// record holds its order, set aside and named for the user, in every look
// at the folder until the user removes it.
TEST_F(PlantedBookingRecords, ARecordBooksNothingTheTablesDoNotBearOut)
{
    ASSERT_TRUE(home.writeFile("Artikel.DAT", "A1|Schraube|Stk|10|\r\n"));
    OtherUser::share(home.path());
    booking::TableChange change;
    change.table = QStringLiteral("Artikel");
    change.before = QStringList{QStringLiteral("A1|Schraube|Stk|3|")};
    change.after = QStringList{QStringLiteral("A1|Schraube|Stk|999|")};
    plant(home.file("Kueche.WOP"), "Auftrag, nicht verbucht", {change});
    for (int look = 1; look <= 2; ++look) {
        SCOPED_TRACE("look " + std::to_string(look));
        const QList<booking::Finished> finished = booking::RecoverInterruptedBookings(true);
        ASSERT_EQ(finished.size(), 1);
        const booking::Finished& f = finished[0];
        EXPECT_TRUE(f.blocked && booking::BlocksOrder(f, home.file("Kueche.WOP")));
        EXPECT_TRUE(f.note.contains(QStringLiteral("nicht sicher abgeschlossen")) &&
                    f.note.contains(QStringLiteral("Artikel.DAT, Datensatz A1")) &&
                    f.note.contains(QStringLiteral(".JNL.pruefen")))
            << f.note.toStdString();
        EXPECT_EQ(home.readFile("Artikel.DAT"), QByteArray("A1|Schraube|Stk|10|\r\n"));
    }
    EXPECT_TRUE(booking::JournalPaths().isEmpty());
    const QStringList held = QDir(home.path()).entryList({QStringLiteral("Buchung-*.JNL.pruefen")}, QDir::Files);
    ASSERT_EQ(held.size(), 1);
    QFile::remove(home.file(held[0]));
    ASSERT_TRUE(home.writeFile("Kueche.WOP", "Auftrag, nicht verbucht"));

    // The same change where the table holds the stock it found, its switch
    // never begun, is booked. (After a switch that may have begun, one
    // record as read tells nothing: another program's save may hold it.)
    change.before = QStringList{QStringLiteral("A1|Schraube|Stk|10|")};
    change.after = QStringList{QStringLiteral("A1|Schraube|Stk|7|")};
    change.switching = false;
    plant(home.file("Kueche.WOP"), "Auftrag, nicht verbucht", {change});
    const QStringList notes = recover();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains(QStringLiteral("wurde abgeschlossen"))) << notes[0].toStdString();
    EXPECT_EQ(home.readFile("Artikel.DAT"), QByteArray("A1|Schraube|Stk|7|\r\n"));
    EXPECT_EQ(home.readFile("Kueche.WOP"), QByteArray("verbucht"));
}

// A record is written so that only its maker may change it; one any user
// may write (as an older version made them) that another user rewrote in
// place directs only what every user could do: in a folder whose sticky bit
// keeps each user's files from the others, root's order there is not
// written for it.
TEST_F(PlantedBookingRecords, ARecordAnyoneMayWriteDirectsOnlyWhatAnyoneCouldDo)
{
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 01777), 0);
    booking::Journal j;
    j.id = booking::NewBookingId();
    j.orderFile = home.file("Kueche.WOP");
    j.orderBeforeHash = digest::sha256("Auftrag, nicht verbucht");
    j.orderAfter = "von nobody";
    booking::JournalFile record;
    QString error;
    ASSERT_TRUE(record.Write(j, &error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(record.Path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // The other user cannot rewrite it in place.
    const QString path = record.Path();
    record.Release();
    EXPECT_EQ(other.run([&] {
                  QFile f(path);
                  return f.open(QIODevice::WriteOnly) ? QStringLiteral("geschrieben") : QStringLiteral("verweigert");
              }),
              QStringLiteral("verweigert"));
    // Made for everyone, it can.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    const QByteArray content = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_EQ(other.run([&] {
                  QFile f(path);
                  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size()
                             ? QStringLiteral("geschrieben")
                             : QStringLiteral("verweigert");
              }),
              QStringLiteral("geschrieben"));
    const QStringList notes = recover();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains(QStringLiteral("wird nicht ausgeführt")) &&
                notes[0].contains(QStringLiteral("nicht schreiben darf")))
        << notes[0].toStdString();
    EXPECT_EQ(home.readFile("Kueche.WOP"), QByteArray("Auftrag, nicht verbucht"));
}

// Another user renames the data folder away while a booking's record lies
// in it and puts a link to a folder only the running user may enter in its
// place, where a file of the record's name lies: the running booking writes
// its record anew and removes it at its end, and the finishing of a record
// cut off sets it aside for the user, each in the folder the record lies
// in. Nothing in the folder the link leads to is removed or renamed.
TEST_F(PlantedBookingRecords, ARecordGoesOnlyFromTheFolderItLiesIn)
{
    const QString data = home.file("daten");
    const QString moved = home.file("daten.weg");
    struct Restore {
        ~Restore()
        {
            booking::SetDurableStepHook({});
            Program().HomeDirectory = home;
        }
        QString home = Program().HomeDirectory;
    } restore;
    const auto prepare = [&] {
        QFile::remove(data);
        QDir(moved).removeRecursively();
        QDir(data).removeRecursively();
        QDir().mkdir(data);
        Program().HomeDirectory = data;
        return OtherUser::share(home.path());
    };
    const auto namesIn = [](const QString& folder, const QString& pattern) {
        return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
    };
    const auto recordName = [&] {
        const QStringList names = QDir(data).entryList({QStringLiteral("Buchung-*.JNL")}, QDir::Files);
        return names.size() == 1 ? names[0] : QString();
    };

    {
        SCOPED_TRACE("the running booking's record");
        ASSERT_TRUE(prepare());
        booking::Journal j;
        j.id = booking::NewBookingId();
        j.orderFile = home.file("Kueche.WOP");
        booking::JournalFile record;
        QString error;
        ASSERT_TRUE(record.Write(j, &error)) << error.toStdString();
        const QString name = recordName();
        ASSERT_FALSE(name.isEmpty());
        const PrivateNames privat({name});
        ASSERT_EQ(other.swapFolder(data, moved, privat.path()), QStringLiteral("ok"));
        j.orderAfter = "verbucht";
        EXPECT_TRUE(record.Write(j, &error)) << error.toStdString();
        EXPECT_EQ(namesIn(moved, QStringLiteral("*")), name.toStdString());
        EXPECT_TRUE(record.Remove(&error)) << error.toStdString();
        privat.expectUntouched();
        EXPECT_EQ(namesIn(moved, QStringLiteral("*")), "");
    }
    {
        SCOPED_TRACE("a record cut off, set aside for the user");
        ASSERT_TRUE(prepare());
        ASSERT_TRUE(home.writeFile("daten/Artikel.DAT", "A1|Schraube|Stk|10|\r\n"));
        ASSERT_TRUE(OtherUser::share(home.path()));
        booking::TableChange change;
        change.table = QStringLiteral("Artikel");
        change.before = QStringList{QStringLiteral("A1|Schraube|Stk|3|")};
        change.after = QStringList{QStringLiteral("A1|Schraube|Stk|999|")};
        plant(home.file("Kueche.WOP"), "Auftrag, nicht verbucht", {change});
        const QString name = recordName();
        ASSERT_FALSE(name.isEmpty());
        const PrivateNames privat({name});
        // Swapped once the finishing has written its decision into the
        // record, right before it sets the record aside.
        bool swapped = false;
        booking::SetDurableStepHook([&](int) {
            if (!swapped && home.readFile("daten/" + name).contains("entschieden"))
                swapped = other.swapFolder(data, moved, privat.path()) == QStringLiteral("ok");
        });
        const QList<booking::Finished> finished = booking::RecoverInterruptedBookings(true);
        booking::SetDurableStepHook({});
        ASSERT_TRUE(swapped);
        ASSERT_EQ(finished.size(), 1);
        EXPECT_TRUE(finished[0].blocked && finished[0].note.contains(name + QStringLiteral(".pruefen")))
            << finished[0].note.toStdString();
        privat.expectUntouched();
        EXPECT_EQ(namesIn(moved, QStringLiteral("Buchung-*")), (name + QStringLiteral(".pruefen")).toStdString());
    }
    QFile::remove(data);
}

// The shared counter (PDF.LFD) takes no link at all: one planted at its
// name is not read, named as a link, and the file it points to keeps its
// bytes; a plain counter is read as ever.
TEST(PlantedSharedFiles, TheCounterIsNeverReadThroughALink)
{
    for (const Planted& p : kPlanted) {
        SCOPED_TRACE(p.what);
        PrivateFile secret;
        TempHome shared;
        ASSERT_TRUE(p.plant(shared.file("PDF.LFD"), secret));
        QString text;
        EXPECT_FALSE(ReadSharedFile(shared.file("PDF.LFD"), false, text));
        EXPECT_TRUE(text.isEmpty());
        EXPECT_TRUE(SharedFileReason().contains(QStringLiteral("Verknüpfung")) ||
                    SharedFileReason().contains(QStringLiteral("keine gewöhnliche Datei")))
            << SharedFileReason().toStdString();
        CloseSharedFile();
        secret.expectUntouched();
    }
    TempHome shared;
    ASSERT_TRUE(shared.writeFile("PDF.LFD", "12"));
    QString text;
    EXPECT_TRUE(ReadSharedFile(shared.file("PDF.LFD"), false, text));
    EXPECT_EQ(text, QStringLiteral("12"));
    CloseSharedFile();
}

// ---- tables read through links ---------------------------------------------------

namespace {

// The running user's own table, in a folder only that user enters: what a
// link in the shared folder leads to.
class PrivateTable {
public:
    PrivateTable()
    {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
        dir.writeFile(QStringLiteral("Artikel.DAT"), kLine);
        ::chmod(QFile::encodeName(path()).constData(), 0600);
    }
    QString path() const { return dir.file(QStringLiteral("Artikel.DAT")); }
    static constexpr const char* kLine = "GEHEIM|Geheimer Artikel|9,99|1||||GEHEIM|Stk|\r\n";
    TempHome dir;
};

// Whether a file in the folder (any depth, links not followed) holds the text.
bool folderHolds(const QString& folder, const QByteArray& text)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
            return true;
    }
    return false;
}

} // namespace

// A table planted in the shared data folder by another user as a link to
// the running user's private table is not read: the table says why, naming
// the link and its user, holds none of the private records, and no save
// writes them into the folder for every user to read. The folder's owner is
// trusted no further than that user's own rights: its link to the running
// user's private table is refused the same way. The same table as a link
// of the running user, or the folder owner's link to a table of its own in a
// folder of its own, is read and saved as ever: the link stays a link, and
// the save replaces the table it leads to.
TEST(PlantedTables, ATableIsReadThroughALinkOnlyOfItsUserOrOfTheFolderOwner)
{
    const OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    enum class Who { Other, Self, FolderOwner, FolderOwnersOwn };
    for (const Who who : {Who::Other, Who::Self, Who::FolderOwner, Who::FolderOwnersOwn}) {
        SCOPED_TRACE(who == Who::Other         ? "a link of another user"
                     : who == Who::Self        ? "a link of the running user"
                     : who == Who::FolderOwner ? "a link of the folder's owner to the running user's table"
                                               : "a link of the folder's owner to a table of its own");
        ProgramHome home;
        PrivateTable secret;
        // A table of the other user's, in a folder of its own every user may
        // enter.
        TempHome open;
        ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0755), 0);
        ASSERT_EQ(::chown(QFile::encodeName(open.path()).constData(), other.uid(), uid_t(-1)), 0);
        ASSERT_TRUE(open.writeFile(QStringLiteral("Artikel.DAT"), PrivateTable::kLine));
        ASSERT_EQ(::chown(QFile::encodeName(open.file("Artikel.DAT")).constData(), other.uid(), uid_t(-1)), 0);
        ASSERT_TRUE(home.copyFrom(testsupport::dataPath(QStringLiteral("masterdata"))));
        ASSERT_TRUE(QFile::remove(home.file("Artikel.DAT")));
        ASSERT_TRUE(OtherUser::share(home.path()));
        if (who == Who::FolderOwner || who == Who::FolderOwnersOwn) {
            ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), other.uid(), uid_t(-1)), 0);
        }
        const QByteArray to = "->" + (who == Who::FolderOwnersOwn ? open.file("Artikel.DAT") : secret.path()).toUtf8();
        if (who == Who::Self) {
            ASSERT_TRUE(link(secret.path(), home.file("Artikel.DAT")));
        } else {
            ASSERT_EQ(other.plant(home.path(), {{QStringLiteral("Artikel.DAT"), to}}), QStringLiteral("ok"));
        }
        settings::set(QStringLiteral("EigeneResteID"), false);
        CreateTables();
        Artikel->Open();
        const bool read = LocateKey(QStringLiteral("GEHEIM"), Artikel);
        Artikel->Append();
        Artikel->SetField(1, QStringLiteral("NEU"));
        Artikel->SetField(2, QStringLiteral("Neuer Artikel"));
        Artikel->First();
        Artikel->Close();
        FreeTables();
        QuorixDataModule().Disconnect();
        const QStringList told = home.dialogs.seam->askedTexts();
        if (who == Who::Other || who == Who::FolderOwner) {
            EXPECT_FALSE(read);
            EXPECT_TRUE(told.join('\n').contains(
                QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2) und wird nicht gelesen")
                    .arg(home.file("Artikel.DAT"), other.name())))
                << told.join('\n').toStdString();
            // Each message names the link once.
            for (const QString& text : told)
                EXPECT_LE(testsupport::namings(text, home.file("Artikel.DAT")), 1) << text.toStdString();
            EXPECT_EQ(told.join('\n').contains(QStringLiteral("die dieser Benutzer selbst nicht lesen darf")),
                      who == Who::FolderOwner)
                << told.join('\n').toStdString();
            EXPECT_FALSE(folderHolds(home.path(), "Geheimer Artikel"));
            EXPECT_EQ(secret.dir.readFile(QStringLiteral("Artikel.DAT")), QByteArray(PrivateTable::kLine));
            EXPECT_EQ(open.readFile(QStringLiteral("Artikel.DAT")), QByteArray(PrivateTable::kLine));
        } else {
            EXPECT_TRUE(read);
            EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(home.file("Artikel.DAT")).constData(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            // Saved where the link leads; the other table is as it was.
            const TempHome& into = who == Who::Self ? secret.dir : open;
            const TempHome& untouched = who == Who::Self ? open : secret.dir;
            const QByteArray table = into.readFile("Artikel.DAT");
            EXPECT_TRUE(table.contains("GEHEIM|") && table.contains("NEU|")) << table.toStdString();
            EXPECT_EQ(untouched.readFile(QStringLiteral("Artikel.DAT")), QByteArray(PrivateTable::kLine));
            EXPECT_EQ(into.readFile(QStringLiteral("Artikel.DAT")), home.readFile("Artikel.DAT"));
            EXPECT_FALSE(folderHolds(home.path(), "Geheimer Artikel"));
        }
    }
}
