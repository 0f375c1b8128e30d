// The record of a booking in the data folder: read by every user of the
// folder and changed by its maker only, and what a write of it that was cut
// off leaves is cleared.
#include "foundation/BookingJournal.h"
#include "foundation/SharedDatabase.h"
#include "foundation/TableMerge.h"
#include "platform/AtomicFile.h"
#include "platform/FileHandle.h"
#include "platform/ProgramState.h"
#include "tests/support/TestSupport.h"
#include "tests/support/foundation/LockHolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList hidden(const testsupport::TempHome& home)
{
    return QDir(home.path()).entryList({QStringLiteral(".Buchung-*")}, QDir::Files | QDir::Hidden);
}

TEST(BookingJournal, IsReadByEveryUserOfTheFolderAndChangedByItsMakerOnly)
{
    testsupport::ProgramHome home;
    booking::Journal j;
    j.id = booking::NewBookingId();
    j.orderFile = home.file("A.WOP");
    const mode_t old = ::umask(077);
    booking::JournalFile record;
    QString error;
    const bool written = record.Write(j, &error);
    ::umask(old);
    ASSERT_TRUE(written) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(record.Path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_TRUE(hidden(home).isEmpty());
    EXPECT_TRUE(record.Remove(&error));
}

// A record cut off while it was written never took its name: its booking
// changed nothing, and the temporary goes with the next look at the
// folder. One another program is writing right now stays.
TEST(BookingJournal, ALeftoverOfARecordCutOffWhileWrittenIsCleared)
{
    testsupport::ProgramHome home;
    const QString left = QStringLiteral(".Buchung-%1.JNL.neu").arg(booking::NewBookingId());
    const QString busy = QStringLiteral(".Buchung-%1.JNL.neu").arg(booking::NewBookingId());
    ASSERT_TRUE(home.writeFile(left, "{\"id\": \"halb"));
    ASSERT_TRUE(home.writeFile(busy, "{\"id\": \"im Werden"));
    const int writer = ::open(QFile::encodeName(home.file(busy)).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(filehandle::lockWhole(writer, true), filehandle::Lock::Taken);

    EXPECT_TRUE(booking::InterruptedBookingsWaiting());
    EXPECT_TRUE(booking::RecoverInterruptedBookings(false).isEmpty());
    EXPECT_EQ(hidden(home).join(QLatin1Char(' ')), busy);
    ::close(writer);
    booking::RecoverInterruptedBookings(false);
    EXPECT_TRUE(hidden(home).isEmpty());
    EXPECT_FALSE(booking::InterruptedBookingsWaiting());
}

// When another program holds the tables, what waits in the folder is said
// as it is: a saving of the tables cut off, or bookings cut off - never
// bookings where none was interrupted - and a set another program is
// writing right now is nothing to tell.
TEST(BookingJournal, WhatCannotBeFinishedYetIsSaidAsItIs)
{
    testsupport::ProgramHome home;
    const int wait = MasterTableLockWait();
    MasterTableLockWait() = 50;
    testsupport::LockHeldElsewhere held(home.file("Platten.LOCK"));
    ASSERT_TRUE(held.held());
    auto notes = [] { return booking::FinishInterruptedWritesBeforeReading().notes.join('\n'); };

    // A set another program writes now.
    {
        atomicfile::FileSet live;
        ASSERT_TRUE(live.add(home.file("K.SAW"), "neu"));
        EXPECT_EQ(notes(), QString());
    }
    // A set cut off.
    ASSERT_TRUE(home.writeFile(".0123456789abcdef.satz", "RV QUORIX Dateisatz 1\n"));
    QString said = notes();
    EXPECT_TRUE(said.contains(QStringLiteral("unterbrochenes Speichern der Tabellen")) &&
                !said.contains(QStringLiteral("Buchung")))
        << said.toStdString();
    // A booking cut off.
    booking::Journal j;
    j.id = booking::NewBookingId();
    j.orderFile = home.file("A.WOP");
    {
        booking::JournalFile record;
        QString error;
        ASSERT_TRUE(record.Write(j, &error)) << error.toStdString();
        record.Release();
    }
    said = notes();
    EXPECT_TRUE(said.contains(QStringLiteral("Unterbrochene Buchungen können noch nicht abgeschlossen werden"))) << said.toStdString();
    MasterTableLockWait() = wait;
}

// Whether a booking of one board is in a board table, asked of the table as
// another program left it: by the live booking at its switch and by the
// finishing of a booking cut off alike. Before the switch began nothing of
// the booking can be in the table and it goes in as differences. After, the
// one record alone tells nothing: as read it may be a save read without the
// booking or a delivery of exactly the booked amount onto the booked table,
// as booked a save of the booked table or a withdrawal of exactly that
// amount from the table read, and neither (a delivery, the record removed)
// says nothing either. The program cannot tell, leaves the record as it is
// and names it with its values as read, booked and found.
TEST(BookingJournal, WhetherABookingIsInATableIsDecidedRecordByRecord)
{
    const auto board = [](int stock, const QString& supplier = {}) {
        QStringList f(60);
        f[0] = QStringLiteral("EICHE-FU-19");
        f[14] = QString::number(stock);
        f[44] = supplier;
        return f.join(QLatin1Char('|'));
    };
    // The booked board in a table: its stock and supplier, "-" when it is gone.
    const auto boardIn = [](const QStringList& lines) {
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("EICHE-FU-19|")))
                return (line.section(QLatin1Char('|'), 14, 14) + QLatin1Char(' ') + line.section(QLatin1Char('|'), 44, 44))
                    .trimmed()
                    .toStdString();
        return std::string("-");
    };
    const QString other = QStringLiteral("BUCHE-19|2800|2070|19|");
    booking::TableChange change;
    change.table = QStringLiteral("Platten");
    change.before = {board(300)};
    change.after = {board(294)};
    using booking::Fate;
    struct Case {
        const char* name;
        bool switching;
        QStringList file;
        Fate fate;
        const char* board;  // the booked board afterwards: stock and supplier
        const char* unsure; // what the record left to the user says; empty: nothing is
    };
    const Case cases[] = {
        {"never switched, as read", false, {other, board(300)}, Fate::NotHappened, "294", ""},
        {"never switched, a delivery", false, {other, board(304)}, Fate::NotHappened, "298", ""},
        {"never switched, another supplier", false, {other, board(300, "Holz Meier")}, Fate::NotHappened,
         "294 Holz Meier", ""},
        {"never switched, the record removed", false, {other}, Fate::NotHappened, "-",
         "Platten.DAT, Datensatz EICHE-FU-19 (fehlt in der Datei), die Buchung ist dort nicht eingetragen"},
        {"switched, as read", true, {other, board(300)}, Fate::CannotKnow, "300",
         "Platten.DAT, Datensatz EICHE-FU-19, Bestand: gelesen 300, gebucht 294, vorgefunden 300"},
        {"switched, as booked", true, {other, board(294)}, Fate::CannotKnow, "294",
         "Platten.DAT, Datensatz EICHE-FU-19, Bestand: gelesen 300, gebucht 294, vorgefunden 294"},
        {"switched, as booked with another supplier", true, {other, board(294, "Holz Meier")}, Fate::CannotKnow,
         "294 Holz Meier", "Platten.DAT, Datensatz EICHE-FU-19, Bestand: gelesen 300, gebucht 294, vorgefunden 294"},
        {"switched, a delivery on the booked stock", true, {other, board(298)}, Fate::CannotKnow, "298",
         "Platten.DAT, Datensatz EICHE-FU-19, Bestand: gelesen 300, gebucht 294, vorgefunden 298"},
        {"switched, the record removed", true, {other}, Fate::CannotKnow, "-",
         "Platten.DAT, Datensatz EICHE-FU-19 (fehlt in der Datei), Bestand: gelesen 300, gebucht 294"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        change.switching = c.switching;
        const booking::TableFate fate = booking::DecideTable(change, c.file);
        EXPECT_EQ(int(fate.fate), int(c.fate));
        EXPECT_EQ(boardIn(fate.lines), c.board);
        EXPECT_TRUE(fate.lines.contains(other));
        EXPECT_EQ(fate.unsure.join(QStringLiteral("; ")).toStdString(), std::string(c.unsure));
        // Brought in, the table holds the booking; asked again after its
        // switch by its one record, it still tells nothing (the finishing
        // knows the file it wrote by its digest), and it is left as it is.
        if (fate.unsure.isEmpty()) {
            booking::TableChange next = change;
            const tablemerge::Change merged =
                tablemerge::changedRecords(c.file, fate.lines, tablemerge::columnsOf(change.table));
            next.before = merged.before;
            next.after = merged.after;
            next.switching = true;
            const booking::TableFate again = booking::DecideTable(next, fate.lines);
            EXPECT_EQ(int(again.fate), int(Fate::CannotKnow));
            EXPECT_EQ(again.lines, fate.lines);
        }
    }
}

// A save another program made after the booking's file may have stood at
// the name - the running booking meets it at its switch, the finishing of a
// booking cut off finds it - is judged as a whole by the booking's records
// in it. Two booked records at least, and more than hold the stock read,
// say the save was read from the booked table: the booking is in it, and a
// record holding the stock read is that program's change (a delivery of
// exactly the booked amount), kept. The other way round the save was read
// without the booking, which goes in as differences (a record holding
// neither keeps that program's change too). One record to tell by, or as
// many each way: the program cannot know, and names the records with their
// values as read, booked and found.
// Taking the booking out of such a save (the running booking taking itself
// back, a version kept beside the table) follows the same judgement.
TEST(BookingJournal, ASaveAfterTheSwitchIsJudgedAsAWholeByTheRecordsOfTheBooking)
{
    const auto board = [](const char* key, int stock) {
        QStringList f(60);
        f[0] = QString::fromLatin1(key);
        f[14] = QString::number(stock);
        return f.join(QLatin1Char('|'));
    };
    const QString other = QStringLiteral("BUCHE-19|2800|2070|19|");
    using booking::Fate;
    const QStringList read{board("EICHE", 300), board("MDF", 300), board("SPAN", 300)};
    const QStringList booked{board("EICHE", 294), board("MDF", 291), board("SPAN", 298)};
    struct Case {
        const char* name;
        QStringList file;     // the save
        Fate fate;
        QStringList lines;    // the table with the booking where it was missing
        QStringList takenOut; // the save with the booking taken out
        const char* unsure;   // a record named; empty: none
    };
    const Case cases[] = {
        {"read without the booking, one board changed", {other, board("EICHE", 307), board("MDF", 300), board("SPAN", 300)},
         Fate::NotHappened, {other, board("EICHE", 301), board("MDF", 291), board("SPAN", 298)},
         {other, board("EICHE", 307), board("MDF", 300), board("SPAN", 300)}, ""},
        {"read from the booked table, one board changed", {other, board("EICHE", 301), board("MDF", 291), board("SPAN", 298)},
         Fate::Happened, {other, board("EICHE", 301), board("MDF", 291), board("SPAN", 298)},
         {other, board("EICHE", 307), board("MDF", 300), board("SPAN", 300)}, ""},
        {"a delivery of exactly the booked amount on the booked table",
         {other, board("EICHE", 294), board("MDF", 291), board("SPAN", 300)}, Fate::Happened,
         {other, board("EICHE", 294), board("MDF", 291), board("SPAN", 300)},
         {other, board("EICHE", 300), board("MDF", 300), board("SPAN", 302)}, ""},
        {"as many each way", {other, board("EICHE", 307), board("MDF", 300), board("SPAN", 298)}, Fate::CannotKnow,
         {other, board("EICHE", 307), board("MDF", 300), board("SPAN", 298)},
         {other, board("EICHE", 307), board("MDF", 300), board("SPAN", 298)},
         "Platten.DAT, Datensatz SPAN, Bestand: gelesen 300, gebucht 298, vorgefunden 298"},
        {"more as read than booked", {other, board("EICHE", 300), board("MDF", 300), board("SPAN", 298)},
         Fate::NotHappened, {other, board("EICHE", 294), board("MDF", 291), board("SPAN", 296)},
         {other, board("EICHE", 300), board("MDF", 300), board("SPAN", 298)}, ""},
        {"one booked, the others changed", {other, board("EICHE", 307), board("MDF", 291), board("SPAN", 299)},
         Fate::CannotKnow, {other, board("EICHE", 307), board("MDF", 291), board("SPAN", 299)},
         {other, board("EICHE", 307), board("MDF", 291), board("SPAN", 299)},
         "Platten.DAT, Datensatz MDF, Bestand: gelesen 300, gebucht 291, vorgefunden 291"},
        {"one as read, the others changed", {other, board("EICHE", 307), board("MDF", 300), board("SPAN", 299)},
         Fate::CannotKnow, {other, board("EICHE", 307), board("MDF", 300), board("SPAN", 299)},
         {other, board("EICHE", 307), board("MDF", 300), board("SPAN", 299)},
         "Platten.DAT, Datensatz MDF, Bestand: gelesen 300, gebucht 291, vorgefunden 300"},
        {"every board as booked", booked, Fate::Happened, booked, read, ""},
        {"every board as read", read, Fate::NotHappened, booked, read, ""},
        {"nothing to tell by", {other, board("EICHE", 307), board("MDF", 305), board("SPAN", 299)}, Fate::CannotKnow,
         {other, board("EICHE", 307), board("MDF", 305), board("SPAN", 299)},
         {other, board("EICHE", 307), board("MDF", 305), board("SPAN", 299)},
         "Platten.DAT, Datensatz EICHE, Bestand: gelesen 300, gebucht 294, vorgefunden 307"},
        {"nothing to tell by, a board removed", {other, board("EICHE", 307), board("MDF", 305)}, Fate::CannotKnow,
         {other, board("EICHE", 307), board("MDF", 305)}, {other, board("EICHE", 307), board("MDF", 305)},
         "Platten.DAT, Datensatz SPAN (fehlt in der Datei), Bestand: gelesen 300, gebucht 298"},
        {"read without the booking, a board removed", {other, board("EICHE", 300), board("MDF", 300)},
         Fate::CannotKnow, {}, {other, board("EICHE", 300), board("MDF", 300)},
         "Platten.DAT, Datensatz SPAN (fehlt in der Datei), die Buchung ist dort nicht eingetragen"},
    };
    const auto trimmed = [](QStringList lines) {
        for (QString& line : lines)
            while (line.endsWith(QLatin1Char('|')))
                line.chop(1);
        return lines;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        booking::TableChange change;
        change.table = QStringLiteral("Platten");
        change.before = read;
        change.after = booked;
        change.switching = true;
        const booking::TableFate fate = booking::DecideTable(change, c.file);
        EXPECT_EQ(int(fate.fate), int(c.fate));
        if (*c.unsure) {
            EXPECT_TRUE(fate.unsure.join(QStringLiteral("; ")).contains(QString::fromUtf8(c.unsure)))
                << fate.unsure.join(' ').toStdString();
        } else {
            EXPECT_TRUE(fate.unsure.isEmpty()) << fate.unsure.join(' ').toStdString();
        }
        if (!c.lines.isEmpty()) {
            EXPECT_EQ(trimmed(fate.lines), trimmed(c.lines));
        }
        // The same save with the booking taken out again.
        const booking::TableFate out = booking::TakeOutOfSave(change, c.file);
        EXPECT_EQ(trimmed(out.lines), trimmed(c.takenOut));
        EXPECT_EQ(out.fate == Fate::CannotKnow, c.fate == Fate::CannotKnow);
    }
}

// A remnant the booking added under the next free ID tells that the
// booking's file was read only as a whole: another program may have added a
// remnant of its own under that ID. Found whole it tells by itself; beside
// another program's remnant under its ID one used remnant alone, as read or
// as booked, tells nothing, and the program cannot know.
TEST(BookingJournal, ARemnantAnotherProgramAddedUnderTheBookingsNewIdIsNoSignOfTheBooking)
{
    booking::TableChange change;
    change.table = QStringLiteral("Rest");
    change.switching = true;
    const QString mine = QStringLiteral("0012|MDF 19|900|400|1|Kueche.WOP|");
    const QString theirs = QStringLiteral("0012|BUCHE 19|500|300|1|von Hand|");
    const QString used = QStringLiteral("0002|MDF 19|2070|600|2|Auftrag 2024-0315|Restlager 1|");
    const QString usedBooked = QStringLiteral("0002|MDF 19|2070|600|1|Auftrag 2024-0315|Restlager 1|");
    struct Case {
        const char* name;
        QStringList before, after, file;
        booking::Fate fate;
    };
    const Case cases[] = {
        {"the booking's remnant whole", {}, {mine}, {used, mine}, booking::Fate::Happened},
        {"another remnant under its ID, nothing else to tell by", {}, {mine}, {used, theirs},
         booking::Fate::CannotKnow},
        {"another remnant under its ID, a used remnant as read", {used}, {usedBooked, mine}, {used, theirs},
         booking::Fate::CannotKnow},
        {"another remnant under its ID, a used remnant as booked", {used}, {usedBooked, mine}, {usedBooked, theirs},
         booking::Fate::CannotKnow},
        {"the booking's remnant whole, a used remnant as read", {used}, {usedBooked, mine}, {used, mine},
         booking::Fate::Happened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        change.before = c.before;
        change.after = c.after;
        const booking::TableFate fate = booking::DecideTable(change, c.file);
        EXPECT_EQ(int(fate.fate), int(c.fate)) << fate.unsure.join(' ').toStdString();
        EXPECT_TRUE(fate.lines.contains(theirs) || !c.file.contains(theirs));
        if (c.fate == booking::Fate::CannotKnow) {
            EXPECT_TRUE(fate.unsure.join(' ').contains(QStringLiteral("Datensatz 12")))
                << fate.unsure.join(' ').toStdString();
        }
    }
}

} // namespace

namespace {

// A record carries the digest of its own words: one edited in place (a
// stock figure or a line of a table changed or taken out, the order
// named changed) no longer matches it and is read as damaged; the same words
// written with other blanks are the same record; a record without a digest
// (written by a program that wrote none) is read as before.
TEST(BookingJournal, ARecordEditedInPlaceNoLongerMatchesItsDigest)
{
    testsupport::ProgramHome home;
    Program().HomeDirectory = home.path();
    booking::Journal j;
    j.id = booking::NewBookingId();
    j.orderFile = home.file("A.WOP");
    booking::TableChange t;
    t.table = QStringLiteral("Platten");
    t.before = QStringList{QStringLiteral("MDF 19|2800|2070|19||||||||||||12|"), QStringLiteral("SPAN 19|2800|2070|")};
    t.after = QStringList{QStringLiteral("MDF 19|2800|2070|19||||||||||||9|"), QStringLiteral("SPAN 19|2800|2070|")};
    j.tables << t;
    booking::JournalFile record;
    QString error;
    ASSERT_TRUE(record.Write(j, &error)) << error.toStdString();
    const QString path = record.Path();
    const QByteArray written = home.readFile(QFileInfo(path).fileName());
    record.Release();
    booking::Journal read;
    ASSERT_TRUE(booking::ReadJournal(path, read));
    EXPECT_EQ(read.tables.value(0).after, t.after);

    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> edit;
        bool damaged;
    } cases[] = {
        {"a stock figure changed", [](QJsonObject& o) {
             QJsonArray tables = o["tabellen"].toArray();
             QJsonObject table = tables[0].toObject();
             QJsonArray after = table["neu"].toArray();
             after[0] = QStringLiteral("MDF 19|2800|2070|19||||||||||||1|");
             table["neu"] = after;
             tables[0] = table;
             o["tabellen"] = tables;
         }, true},
        {"a line taken out", [](QJsonObject& o) {
             QJsonArray tables = o["tabellen"].toArray();
             QJsonObject table = tables[0].toObject();
             QJsonArray after = table["neu"].toArray();
             after.removeAt(1);
             table["neu"] = after;
             tables[0] = table;
             o["tabellen"] = tables;
         }, true},
        {"another order named", [](QJsonObject& o) { o["auftrag"] = o["auftrag"].toString() + QStringLiteral("x"); },
         true},
        {"the same words", [](QJsonObject&) {}, false},
        {"no digest", [](QJsonObject& o) { o.remove(QStringLiteral("pruefsumme")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject o = QJsonDocument::fromJson(written).object();
        ASSERT_TRUE(o.contains(QStringLiteral("pruefsumme")));
        c.edit(o);
        // Written as an editor writes it: the words in another layout.
        ASSERT_TRUE(home.writeFile(QFileInfo(path).fileName(), QJsonDocument(o).toJson(QJsonDocument::Compact)));
        booking::Journal again;
        EXPECT_EQ(booking::ReadJournal(path, again), !c.damaged);
    }
    Program().reset();
}

} // namespace
