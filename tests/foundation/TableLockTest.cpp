// Lock files and the locks of the text tables: taken by every program that
// writes a table, with a time limit and a message that names the table and
// who holds it; what a program derives from a table file is taken under the
// lock from the file as it is then.

#include "foundation/DataModule.h"
#include "foundation/MasterTable.h"
#include "foundation/SharedDatabase.h"
#include "foundation/SharedFile.h"
#include "platform/Codepage.h"
#include "platform/Dialogs.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/SystemInfo.h"
#include "tests/support/TestSupport.h"
#include "tests/support/foundation/LockHolder.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock file made under a tight umask can still be opened by every user
// who shares the folder (every user of a folder every user writes into, the
// group of a setgid group folder) and read by every user; one that is held
// makes the next taker wait, and after its time it says who holds it.
TEST(LockFile, IsMadeForEveryUserOfTheFolderAndNamesItsHolder)
{
    testsupport::TempHome home;
    for (const auto& [folder, rights] : {std::pair{0777u, 0666u}, std::pair{02775u, 0664u}, std::pair{0755u, 0644u}}) {
        testsupport::TempHome shared;
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), folder), 0);
        const mode_t old = ::umask(077);
        SharedFileHandle lock;
        const int code = TakeLockFile(shared.file("PDF.LOCK"), lock, 0);
        ::umask(old);
        ASSERT_EQ(code, SharedOk);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(shared.file("PDF.LOCK")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, rights) << std::oct << folder;
    }
    SharedFileHandle first;
    ASSERT_EQ(TakeLockFile(home.file("PDF.LOCK"), first, 0), SharedOk);
    EXPECT_TRUE(LockFileHolder(home.file("PDF.LOCK")).contains(platform::loginName()));
    EXPECT_TRUE(LockFileHolder(home.file("PDF.LOCK")).contains(QString::number(::getpid())));

    SharedFileHandle second;
    QString reason;
    QString toldHolder;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(TakeLockFile(home.file("PDF.LOCK"), second, 400, &reason,
                           [&](const QString& h) {
                               toldHolder = h;
                               return true;
                           }),
              SharedHeld);
    EXPECT_GE(clock.elapsed(), 350);
    EXPECT_TRUE(reason.startsWith(QStringLiteral("gesperrt von Benutzer "))) << reason.toStdString();
    EXPECT_FALSE(toldHolder.isEmpty());
    first.close();
    EXPECT_EQ(TakeLockFile(home.file("PDF.LOCK"), second, 0), SharedOk);
}

// A lock that cannot be had for another reason fails at once with it.
TEST(LockFile, ThatCannotBeOpenedSaysWhy)
{
    testsupport::TempHome home;
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("PDF.LOCK")));
    SharedFileHandle lock;
    QString reason;
    QElapsedTimer clock;
    clock.start();
    EXPECT_NE(TakeLockFile(home.file("PDF.LOCK"), lock, -1, &reason), SharedOk);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(reason, QStringLiteral("Der Name bezeichnet ein Verzeichnis"));
    EXPECT_FALSE(lock.isOpen());
}

// A lock file the holder could open for reading only (made by another user
// with other rights) still names the holder that has it now, not one that
// held it before: the holder replaces it by one every user can write.
TEST(LockFile, AFileTheHolderCanOnlyReadNamesTheRealHolder)
{
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    testsupport::TempHome home;
    ASSERT_TRUE(testsupport::OtherUser::share(home.path()));
    const QString lock = home.file("PDF.LOCK");
    ASSERT_TRUE(home.writeFile("PDF.LOCK", "andererbenutzer\nwerkstatt\n1\n01.01.2020 08:00:00\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0644), 0);

    testsupport::LockHeldElsewhere holder(lock, &other);
    EXPECT_TRUE(holder.held());
    const pid_t child = holder.pid();

    SharedFileHandle second;
    QString reason;
    EXPECT_EQ(TakeLockFile(lock, second, 300, &reason), SharedHeld);
    EXPECT_TRUE(reason.contains(QStringLiteral("Benutzer ") + other.name()) && reason.contains(QString::number(child)) &&
                !reason.contains(QStringLiteral("andererbenutzer")))
        << reason.toStdString();
    holder.release();
    EXPECT_EQ(TakeLockFile(lock, second, 0), SharedOk);
    EXPECT_TRUE(LockFileHolder(lock).contains(QString::number(::getpid())));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("PDF.LOCK")});
}

class TableLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Program().HomeDirectory = home.path();
        ASSERT_TRUE(home.copyFrom(testsupport::dataPath("masterdata")));
        settings::set(QStringLiteral("EigeneResteID"), false);
        CreateTables();
        for (TDatenBank* t : {Artikel, Rest})
            ASSERT_TRUE(t->Open());
        MasterTableLockWait() = 300;
    }
    void TearDown() override
    {
        MasterTableLockWait() = 30000;
        FreeTables();
    }
    QStringList lines(const char* name) const { return codepage::splitLines(codepage::fromAnsi(home.readFile(name))); }
    testsupport::ProgramHome home;
};

// Another program holds the table: the save waits, then fails with the
// table and the holder named, and the file stays as it was.
TEST_F(TableLockTest, AHeldTableIsNotWrittenAndTheMessageNamesTableAndHolder)
{
    SharedFileHandle other;
    ASSERT_EQ(TakeLockFile(home.file("Artikel.LOCK"), other, 0), SharedOk);
    const QByteArray before = home.readFile("Artikel.DAT");
    ASSERT_TRUE(Artikel->First());
    Artikel->SetField(2, QStringLiteral("geändert"));
    home.dialogs.seam->clearAsked();
    EXPECT_FALSE(Artikel->Close());
    EXPECT_EQ(home.readFile("Artikel.DAT"), before);
    const QString error = Artikel->LastSaveError();
    EXPECT_TRUE(error.contains(QStringLiteral("Die Tabelle Artikel.DAT ist gesperrt von Benutzer ")) &&
                error.contains(QString::number(::getpid())))
        << error.toStdString();
    other.close();
    EXPECT_TRUE(Artikel->Close());
    EXPECT_TRUE(codepage::fromAnsi(home.readFile("Artikel.DAT")).contains(QStringLiteral("geändert")));
}

// Another program holds the table a person saves: the wait is shown with
// the holder (the real program that holds it), and the person may end it;
// then nothing is written, the edit stays in the program and the person is
// told what was not saved. A run without a person shows nothing and waits
// its time. Once the other program lets go, the save writes the edit.
TEST_F(TableLockTest, AWaitForAHeldTableIsShownAndCanBeEnded)
{
    testsupport::LockHeldElsewhere other(home.file("Artikel.LOCK"));
    ASSERT_TRUE(other.held());
    const pid_t child = other.pid();
    const TableLockWaitSeam before = TableLockWait();
    QStringList shown;
    int over = 0;
    TableLockWait().waiting = [&](const QString& table, const QString& holder) {
        shown << table + QStringLiteral(": ") + holder;
        return shown.size() < 3; // "Abbrechen" at the third look
    };
    TableLockWait().over = [&] { ++over; };
    const QByteArray file = home.readFile("Artikel.DAT");
    ASSERT_TRUE(Artikel->First());
    const QString key = Artikel->GetField(1);
    Artikel->SetField(2, QStringLiteral("geändert"));
    MasterTableLockWait() = 20000;
    home.dialogs.seam->clearAsked();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(Artikel->Close());
    EXPECT_LT(clock.elapsed(), 10000) << "ended by the person, not by the time";
    ASSERT_EQ(shown.size(), 3);
    for (const QString& s : std::as_const(shown))
        EXPECT_TRUE(s.startsWith(QStringLiteral("Artikel.DAT: Benutzer ")) &&
                    s.contains(QStringLiteral("Prozess %1,").arg(child)))
            << s.toStdString();
    EXPECT_EQ(over, 1);
    EXPECT_EQ(home.readFile("Artikel.DAT"), file);
    EXPECT_TRUE(Artikel->Modified());
    ASSERT_TRUE(LocateKey(key, Artikel));
    EXPECT_EQ(Artikel->GetField(2).toStdString(), "geändert");
    const QString told = home.dialogs.seam->askedTexts().join('\n');
    EXPECT_TRUE(told.contains(QStringLiteral("Das Warten wurde abgebrochen"), Qt::CaseInsensitive) &&
                told.contains(QStringLiteral("Prozess %1,").arg(child)) &&
                told.contains(QStringLiteral("Die Änderungen an der Tabelle sind nicht gespeichert")) &&
                !told.contains(QStringLiteral("Sekunden nicht frei")))
        << told.toStdString();

    // Without a person nothing is shown; the wait ends with its time.
    MasterTableLockWait() = 300;
    shown.clear();
    Program().BatchRunning = true;
    EXPECT_FALSE(Artikel->Close());
    Program().BatchRunning = false;
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(Artikel->LastSaveError().contains(QStringLiteral("Sekunden nicht frei"))) << Artikel->LastSaveError().toStdString();

    other.release();
    over = 0;
    EXPECT_TRUE(Artikel->Close()) << Artikel->LastSaveError().toStdString();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(over, 0);
    EXPECT_TRUE(codepage::fromAnsi(home.readFile("Artikel.DAT")).contains(QStringLiteral("geändert")));
    TableLockWait() = before;
}

// The window of a wait, where a person sees the program: nothing for a
// short wait, then a window naming the table and the holder; "Abbrechen"
// ends the wait, and the window goes when the wait is over.
TEST(TableLockWaitWindowTest, NamesTheHolderAndAbbrechenEndsTheWait)
{
    class PersonThere : public platform::ScriptedDialogs {
    public:
        bool interactive() const override { return true; }
    };
    auto previous = platform::setDialogs(std::make_unique<PersonThere>());
    const TableLockWaitSeam window = TableLockWaitWindow();
    const auto shownWindow = []() -> QDialog* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("TabelleGesperrtForm") && w->isVisible())
                return qobject_cast<QDialog*>(w);
        return nullptr;
    };
    const QString holder = QStringLiteral("Benutzer meister an werkstatt (Prozess 4711, seit 14.12.2026 08:00:00)");
    EXPECT_TRUE(window.waiting(QStringLiteral("Platten.DAT"), holder));
    EXPECT_EQ(shownWindow(), nullptr) << "a short wait shows nothing";
    QThread::msleep(450);
    EXPECT_TRUE(window.waiting(QStringLiteral("Platten.DAT"), holder));
    QDialog* dialog = shownWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    auto* text = dialog->findChild<QLabel*>(QStringLiteral("Meldung"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(QStringLiteral("Die Tabelle Platten.DAT")) && text->text().contains(holder))
        << text->text().toStdString();
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("Abbrechen"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(window.waiting(QStringLiteral("Platten.DAT"), holder)) << "waits on until the person ends it";
    cancel->click();
    EXPECT_FALSE(window.waiting(QStringLiteral("Platten.DAT"), holder));
    window.over();
    EXPECT_EQ(shownWindow(), nullptr);
    // The next wait starts afresh.
    EXPECT_TRUE(window.waiting(QStringLiteral("Platten.DAT"), holder));
    window.over();
    platform::setDialogs(std::move(previous));
}

// A remnant this program added takes the next free ID of the file when
// another program gave its ID to a remnant of its own meanwhile.
TEST_F(TableLockTest, ANewRemnantTakesItsIdFromTheFileAsItIsWhenWritten)
{
    const QString id = NewRemnantId();
    ASSERT_TRUE(FindOrAddRemnant(QStringLiteral("0"), QStringLiteral("MDF 19"), 700, 300));
    Rest->SetField(5, QStringLiteral("2"));
    ASSERT_EQ(Rest->GetField(1), id);
    // Meanwhile another program wrote a remnant under the same ID.
    QStringList file = lines("Rest.DAT");
    file << id + QStringLiteral("|SPAN 19|450|450|1|Andere|");
    ASSERT_TRUE(home.writeFile("Rest.DAT", codepage::toAnsi(file.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))));
    ASSERT_TRUE(Rest->Close());
    const QStringList now = lines("Rest.DAT");
    EXPECT_TRUE(now.contains(id + QStringLiteral("|SPAN 19|450|450|1|Andere|")));
    const QString next = QStringLiteral("%1").arg(id.toInt() + 1, 4, 10, QLatin1Char('0'));
    bool mine = false;
    for (const QString& l : now)
        mine = mine || (l.startsWith(next + QStringLiteral("|MDF 19|700")) && l.section(QLatin1Char('|'), 4, 4) == QLatin1String("2"));
    EXPECT_TRUE(mine) << now.join('\n').toStdString();
    EXPECT_TRUE(QDir(home.path()).entryList({"Rest_20*.DAT"}).isEmpty()) << "no conflict";
}

// A table saved while another program changed the same field of a record:
// the notice that names both values comes once the table's lock is given
// back - while it stands, the next program takes the lock at once.
TEST_F(TableLockTest, ASavesNoticeComesOnlyOnceItsLockIsGivenBack)
{
    ASSERT_TRUE(Artikel->First());
    ASSERT_EQ(Artikel->GetField(1), QStringLiteral("ABC"));
    Artikel->SetField(2, QStringLiteral("hier geändert"));
    QStringList file = lines("Artikel.DAT");
    file[0].replace(QStringLiteral("Artikel abc"), QStringLiteral("dort geändert"));
    ASSERT_TRUE(home.writeFile("Artikel.DAT", codepage::toAnsi(file.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))));
    QStringList lockWhileTold;
    home.dialogs.seam->clearAsked();
    home.dialogs.seam->setFallback([&](const platform::DialogRequest& r) {
        SharedFileHandle next;
        QString reason;
        lockWhileTold << (TakeLockFile(home.file("Artikel.LOCK"), next, 0, &reason) == SharedOk ? QStringLiteral("frei")
                                                                                                  : reason);
        return platform::ScriptedDialogs::unattendedAnswer(r);
    });
    EXPECT_TRUE(Artikel->Close()) << Artikel->LastSaveError().toStdString();
    home.dialogs.seam->setFallback(&platform::ScriptedDialogs::unattendedAnswer);
    ASSERT_EQ(home.dialogs.seam->asked().size(), 1) << home.dialogs.seam->askedTexts().join('\n').toStdString();
    EXPECT_TRUE(home.dialogs.seam->asked().at(0).text.contains(QStringLiteral("dort geändert")))
        << home.dialogs.seam->asked().at(0).text.toStdString();
    EXPECT_EQ(lockWhileTold, QStringList{QStringLiteral("frei")});
}

} // namespace
