// The record of a booking in the data folder: read by every user of the
// folder and changed by its maker only, and what a write of it that was cut
// off leaves is cleared.
#include "foundation/BookingJournal.h"
#include "foundation/SharedDatabase.h"
#include "platform/AtomicFile.h"
#include "platform/FileHandle.h"
#include "platform/ProgramState.h"
#include "tests/support/TestSupport.h"
#include "tests/support/foundation/LockHolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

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

} // namespace
