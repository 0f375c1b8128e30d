// A booking on text tables beside programs that take no lock and write the
// tables at any moment: an editor that empties a table and writes it anew
// in parts, and saves of another user or of this one (by renaming a file
// into place or by writing into the table) after a table's switch. A
// booking is made only from tables at rest, never says that nothing was
// booked while part of it may stand in a table, and holds for the user
// where nothing tells whether a save holds its stock.
#include "workspace/Booking.h"
#include "app/StockBooking.h"
#include "foundation/BookingJournal.h"
#include "foundation/MasterTable.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/foundation/LockHolder.h"
#include "tests/support/workspace/PlanStock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QMap>
#include <QThread>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

#include <grp.h>
#include <unistd.h>

namespace {

// An editor that writes a table in place, in two parts: it empties the
// file, writes the first `part` bytes of `source` and says so (the file
// `said`), then waits `pause` ms (or, for a pause below 0, until the file
// `go` is there), writes the rest and closes the file.
const char* const kEditorInParts = R"(
import os, sys, time
target, source, part, said, go, pause = sys.argv[1:7]
data = open(source, 'rb').read()
with open(target, 'wb') as f:
    f.write(data[:int(part)])
    f.flush()
    open(said, 'w').close()
    if int(pause) >= 0:
        time.sleep(int(pause) / 1000.0)
    else:
        while not os.path.exists(go):
            time.sleep(0.01)
    f.write(data[int(part):])
)";

// An editor's save of a table: the stock (1-based `column`) of the record
// `key` set to a value ("=60") or changed by one ("+5", "-2"), the rest as
// it reads the file; saved by renaming its file into place or by writing
// into the table.
const char* const kEditorSave = R"(
import os, sys
target, key, column, value, how = sys.argv[1:6]
lines = open(target, 'rb').read().split(b'\r\n')
for i, line in enumerate(lines):
    f = line.split(b'|')
    if f[0] == key.encode('cp1252') and len(f) >= int(column):
        c = int(column) - 1
        f[c] = value[1:].encode() if value.startswith('=') else str(int(f[c] or b'0') + int(value)).encode()
        lines[i] = b'|'.join(f)
data = b'\r\n'.join(lines)
if how == 'rename':
    open(target + '.ed', 'wb').write(data)
    os.rename(target + '.ed', target)
else:
    open(target, 'wb').write(data)
)";

// An editor that opens a table for writing (without emptying it) and says
// so (the file `said`), then waits for the file `go`, writes `source` into
// it from its start and closes it.
const char* const kEditorOpenedBefore = R"(
import os, sys, time
target, source, said, go = sys.argv[1:5]
data = open(source, 'rb').read()
with open(target, 'r+b') as f:
    open(said, 'w').close()
    while not os.path.exists(go):
        time.sleep(0.005)
    f.seek(0)
    f.write(data)
    f.truncate()
)";

class BookingAtRestTest : public DemoWorkspaceTest {
protected:
    void SetUp() override
    {
        DemoWorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        previousHandler = SetBookStockHandler(RunStockBooking);
        ASSERT_TRUE(testsupport::OtherUser::share(home.path()));
    }
    void TearDown() override
    {
        SetBookStockHandler(previousHandler);
        DemoWorkspaceTest::TearDown();
    }
    // A real process of Debian's python3 running `script` with `args`, as this user
    // or, with `as`, as the other one.
    static void startPython(QProcess& p, const char* script, const QStringList& args,
                            const testsupport::OtherUser* as = nullptr)
    {
        if (as) {
            const unsigned uid = as->uid(), gid = as->gid();
            p.setChildProcessModifier([uid, gid] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                    ::_exit(126);
            });
        }
        // Started in the folder of its file: one every user may enter.
        p.setWorkingDirectory(QFileInfo(args.first()).absolutePath());
        p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromLatin1(script)} + args);
    }
    // The editor's save (kEditorSave), waited for.
    static void editorSaves(const QString& target, const QString& key, int column, const QString& value, bool inPlace,
                            const testsupport::OtherUser* as)
    {
        QProcess p;
        startPython(p, kEditorSave,
                    {target, key, QString::number(column), value,
                     inPlace ? QStringLiteral("inplace") : QStringLiteral("rename")},
                    as);
        ASSERT_TRUE(p.waitForFinished(60000)) << p.errorString().toStdString();
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    QStringList fileLines(const QString& name) const
    {
        return codepage::splitLines(codepage::fromAnsi(home.readFile(name)));
    }
    static QString recordOf(const QStringList& lines, const QString& key)
    {
        for (const QString& line : lines)
            if (line.section(QLatin1Char('|'), 0, 0) == key)
                return line;
        return {};
    }
    int stockOf(const QString& table, const QString& key, int column) const
    {
        const QString line = recordOf(fileLines(table), key);
        return line.isEmpty() ? -1 : line.section(QLatin1Char('|'), column - 1, column - 1).toInt();
    }
    // The kitchen order with only the part rows whose material is
    // `material` and no extra items, saved as `name`.
    void orderOfOneMaterial(const QString& name, const QString& material)
    {
        const QStringList lines = codepage::splitLines(codepage::fromAnsi(home.readFile("Kueche.WOP")));
        QStringList out;
        int dashes = 0;
        for (const QString& line : lines) {
            if (line == QLatin1String("\"---\"")) {
                ++dashes;
                out << line;
                continue;
            }
            const bool partRow = dashes == 0 && line.count(QLatin1Char('|')) > 10;
            if ((partRow && line.section(QLatin1Char('|'), 3, 3) != material) || dashes == 1)
                continue;
            out << line;
        }
        ASSERT_EQ(dashes, 2);
        ASSERT_TRUE(home.writeFile(name, codepage::toAnsi(out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))));
    }
    void optimiseInWindow(const QString& order)
    {
        if (!demoWindow)
            startDemoWindow();
        OrderFileRead(home.file(order));
        BatchHooks().Optimise();
        ASSERT_FALSE(Order().OptimisationResult.isEmpty());
    }
    // The window's tables saved, the window ends.
    void endWindow()
    {
        for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest})
            ASSERT_TRUE(t->Close()) << t->LastSaveError().toStdString();
        demoWindow.reset();
        demoInfo.reset();
        FreeTables();
    }
    // The board table with every board's first stock `more` more.
    QByteArray boardsWithMore(int more) const
    {
        QStringList edited;
        for (const QString& line : fileLines("Platten.DAT")) {
            QStringList f = line.split(QLatin1Char('|'));
            f[14] = QString::number(f[14].toInt() + more);
            edited << f.join(QLatin1Char('|'));
        }
        return codepage::toAnsi(edited.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
    // The first stock of every board in the file.
    QMap<QString, int> boardStocks(const QByteArray& bytes) const
    {
        QMap<QString, int> stocks;
        for (const QString& line : codepage::splitLines(codepage::fromAnsi(bytes)))
            stocks.insert(line.section(QLatin1Char('|'), 0, 0), line.section(QLatin1Char('|'), 14, 14).toInt());
        return stocks;
    }
    // The demo's tables and order as they were, open to every user.
    void demoTablesAgain()
    {
        FreeTables();
        for (const char* name : {"Platten.DAT", "Stangen.DAT", "Rest.DAT", "Artikel.DAT", "Kueche.WOP", "QUORIX.LOG",
                                 "Kueche.ERR", "teil1", "weiter"})
            QFile::remove(home.file(name));
        ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
        ASSERT_TRUE(testsupport::OtherUser::share(home.path()));
    }
    // A batch run of the real program that books nothing; its exit code,
    // its log and error file in `log`.
    int runAlone(std::string& log, const testsupport::OtherUser* as)
    {
        home.writeFile("l.bat", "LOGFILE=QUORIX.LOG\r\n");
        QFile::remove(home.file("QUORIX.LOG"));
        QFile::remove(home.file("l.ERR"));
        QProcess p;
        if (as)
            as->startBatchProgram(p, home.path(), QStringLiteral("l.bat"), home.path());
        else
            testsupport::startBatchProgram(p, home.path(), QStringLiteral("l.bat"), home.path());
        EXPECT_TRUE(p.waitForFinished(180000));
        log = codepage::fromAnsi(home.readFile("QUORIX.LOG") + home.readFile("l.ERR")).toStdString();
        return p.exitCode();
    }

    BookStockHandler previousHandler;
};

// An editor (a real process of this user or of another one) empties the
// board table and writes it anew in two parts - 200 boards more than the
// demo's, every first stock 5 more - and the window books the kitchen
// while the first part stands, cut inside a line. A table written into is
// no base of a booking: the booking waits for it, or is taken back and
// tried again, and books from the whole table once the editor is done -
// every board the editor wrote is there, each stock the editor's less what
// the kitchen takes, no material passed over as "nicht im Bestand". An
// editor that keeps the file open longer than the booking waits gets the
// booking refused by name after its tries: nothing is written, and the
// table is what the editor wrote.
TEST_F(BookingAtRestTest, ATableAnEditorWritesInPlaceIsBookedFromOnlyOnceItIsWhole)
{
    const testsupport::OtherUser other;
    const struct {
        const char* name;
        bool asOther;
        int pause; // ms between the parts; -1: until the booking has ended
    } cases[] = {
        {"this user's editor, a pause of 700 ms", false, 700},
        {"another user's editor, a pause of 700 ms", true, 700},
        {"an editor that keeps the table open", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asOther && !other.available()) {
            std::cout << "skipped: " << other.skipReason().toStdString() << '\n';
            continue;
        }
        demoTablesAgain();
        // What the editor writes: every board 5 more in its first size and
        // 200 boards of its own.
        QStringList edited;
        for (const QString& line : fileLines("Platten.DAT")) {
            QStringList f = line.split(QLatin1Char('|'));
            f[14] = QString::number(f[14].toInt() + 5);
            edited << f.join(QLatin1Char('|'));
        }
        for (int n = 1; n <= 200; ++n)
            edited << QStringLiteral("ZZ TESTPLATTE %1|2800|2070|19|10|4,4|N|||||5,00|1,0|ZZ%1|7|").arg(n, 3, 10, QLatin1Char('0'));
        const QByteArray editedBytes = codepage::toAnsi(edited.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        ASSERT_TRUE(home.writeFile("editor.neu", editedBytes));
        const QByteArray others[] = {home.readFile("Stangen.DAT"), home.readFile("Rest.DAT"), home.readFile("Artikel.DAT")};
        optimiseInWindow(QStringLiteral("Kueche.WOP"));
        const QStringList result = Order().OptimisationResult;
        // Cut inside a line, a quarter into the table.
        int part = editedBytes.size() / 4;
        while (editedBytes.at(part) == '\r' || editedBytes.at(part) == '\n' || editedBytes.at(part - 1) == '\n')
            ++part;
        QFile::remove(home.file("teil1"));
        QFile::remove(home.file("weiter"));
        QProcess editor;
        startPython(editor, kEditorInParts,
                    {home.file("Platten.DAT"), home.file("editor.neu"), QString::number(part), home.file("teil1"),
                     home.file("weiter"), QString::number(c.pause)},
                    c.asOther ? &other : nullptr);
        QDeadlineTimer deadline(60000);
        while (!QFile::exists(home.file("teil1")) && !deadline.hasExpired() && editor.state() != QProcess::NotRunning)
            QThread::msleep(5);
        ASSERT_TRUE(QFile::exists(home.file("teil1"))) << editor.readAllStandardError().toStdString();
        seam->clearAsked();
        const bool booked = BookStock(false, true);
        const QString told = seam->askedTexts().join('\n');
        const QStringList skips = LastBookingSkips();
        home.writeFile("weiter", "");
        ASSERT_TRUE(editor.waitForFinished(60000));
        ASSERT_EQ(editor.exitCode(), 0) << editor.readAllStandardError().toStdString();
        EXPECT_TRUE(booking::JournalPaths().isEmpty());
        EXPECT_TRUE(QDir(home.path()).entryList({"Buchung-*"}, QDir::Files).isEmpty());
        EXPECT_FALSE(skips.join(' ').contains(QStringLiteral("nicht im Bestand"))) << skips.join('\n').toStdString();
        const QStringList boards = fileLines("Platten.DAT");
        if (c.pause >= 0) {
            ASSERT_TRUE(booked) << told.toStdString();
            // Every board of the editor's table, each taken once from what
            // the editor wrote.
            ASSERT_EQ(boards.size(), edited.size());
            const auto [taken, bars] = testsupport::StockTakenByPlans(result);
            ASSERT_GT(taken, 0);
            int held = 0, wrote = 0;
            for (const QString& line : edited) {
                const QString key = line.section(QLatin1Char('|'), 0, 0);
                const QString now = recordOf(boards, key);
                ASSERT_FALSE(now.isEmpty()) << key.toStdString();
                EXPECT_EQ(now.section(QLatin1Char('|'), 12, 12), line.section(QLatin1Char('|'), 12, 12));
                for (const int column : {15, 16, 17}) {
                    held += now.section(QLatin1Char('|'), column - 1, column - 1).toInt();
                    wrote += line.section(QLatin1Char('|'), column - 1, column - 1).toInt();
                }
            }
            EXPECT_EQ(held, wrote - taken);
            EXPECT_NE(home.readFile("Stangen.DAT"), others[0]);
            OrderFileRead(home.file("Kueche.WOP"));
            EXPECT_TRUE(Order().Header.checked(QStringLiteral("Verbucht")));
        } else {
            // Refused by name after the tries; nothing of it written.
            EXPECT_FALSE(booked);
            EXPECT_TRUE(told.contains(QStringLiteral("nicht verbucht")) &&
                        told.contains(QStringLiteral("Platten.DAT wird gerade von einem anderen Programm geschrieben")) &&
                        told.contains(QStringLiteral("4-mal versucht")))
                << told.toStdString();
            EXPECT_EQ(home.readFile("Platten.DAT"), editedBytes);
            EXPECT_EQ(home.readFile("Stangen.DAT"), others[0]);
            EXPECT_EQ(home.readFile("Rest.DAT"), others[1]);
            EXPECT_EQ(home.readFile("Artikel.DAT"), others[2]);
            OrderFileRead(home.file("Kueche.WOP"));
            EXPECT_FALSE(Order().Header.checked(QStringLiteral("Verbucht")));
        }
        EXPECT_TRUE(QDir(home.path()).entryList({".*.neu", ".*.alt", ".*.satz"}, QDir::Files | QDir::Hidden).isEmpty());
        endWindow();
    }
}

// An order of one bar (its booking changes one record of Stangen.DAT) is
// booked in the window while another program - a real process of another
// user, or of this one - saves the bar table after the table's switch:
// right after the swap that put the booked table in place, or before the
// look that follows the switch; by renaming its file into place or by
// writing into the table. Its save holds the booked bar with a delivery on
// the stock booked or on the stock read, with exactly the booked amount
// delivered onto the booked table (the stock read again), or with exactly
// that amount taken from the table as read (the stock booked): nothing in
// it tells whether it holds the booking. The booking is held as a booking
// cut off there is: the save stays as it was saved, the rest of the booking
// (the remnant of the bars' offcut) is in, the order is marked booked, and
// the record is set aside as "Buchung-<id>.JNL.pruefen", naming the bar with
// its stock as read, booked and found - the booking never says "nicht
// verbucht", is never taken back, never called interrupted. The next
// booking of the order and every run fail naming the record until the user
// removes it; then nothing is booked a second time.
TEST_F(BookingAtRestTest, ABookingThatCannotTellWhetherASaveHoldsItsStockIsHeldForTheUser)
{
    const testsupport::OtherUser other;
    const QString bar = QStringLiteral("SOCKELLEISTE 60 BUCHE");
    const int column = 10; // its first stock
    const int read = 60, booked = 58;
    enum class When { AfterTheSwap, BeforeTheLook };
    const struct {
        const char* name;
        When when;
        bool inPlace;
        bool asOther;
        const char* value; // what the save makes of the bar's stock
        int found;
    } cases[] = {
        {"a delivery on the booked stock, right after the swap, renamed by another user", When::AfterTheSwap, false,
         true, "+5", booked + 5},
        {"a delivery on the booked stock, before the look, written into", When::BeforeTheLook, true, false, "+5",
         booked + 5},
        {"a delivery on the stock read, before the look, renamed by another user", When::BeforeTheLook, false, true,
         "=65", read + 5},
        {"exactly the booked amount delivered, before the look, renamed by another user", When::BeforeTheLook, false,
         true, "=60", read},
        {"exactly the booked amount delivered, right after the swap, written into", When::AfterTheSwap, true, false,
         "=60", read},
        {"exactly the booked amount taken from the table read, before the look, written into by another user",
         When::BeforeTheLook, true, true, "=58", booked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asOther && !other.available()) {
            std::cout << "skipped: " << other.skipReason().toStdString() << '\n';
            continue;
        }
        demoTablesAgain();
        ASSERT_NO_FATAL_FAILURE(orderOfOneMaterial(QStringLiteral("Leiste.WOP"), bar));
        ASSERT_EQ(stockOf(QStringLiteral("Stangen.DAT"), bar, column), read);
        optimiseInWindow(QStringLiteral("Leiste.WOP"));
        const QString stangen = home.file("Stangen.DAT");
        int saves = 0;
        bool swapped = false;
        const auto save = [&] {
            ++saves;
            editorSaves(stangen, bar, column, QString::fromLatin1(c.value), c.inPlace, c.asOther ? &other : nullptr);
        };
        atomicfile::setSwappedHook([&](const QString& target) {
            if (!target.endsWith(QLatin1String("/Stangen.DAT")))
                return;
            swapped = true;
            if (c.when == When::AfterTheSwap && saves == 0)
                save();
        });
        booking::SetDurableStepHook([&](int) {
            if (c.when == When::BeforeTheLook && swapped && saves == 0)
                save();
        });
        seam->clearAsked();
        const bool bookedNow = BookStock(false, true);
        atomicfile::setSwappedHook({});
        booking::SetDurableStepHook({});
        ASSERT_EQ(saves, 1);
        const QString told = seam->askedTexts().join('\n');
        // Done as far as it can be told, the order saved as booked.
        EXPECT_TRUE(bookedNow);
        EXPECT_TRUE(told.contains(QStringLiteral("nicht sicher verbucht"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("nicht verbucht"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("unterbrochen"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("Stangen.DAT, Datensatz %1, Bestand: gelesen %2, gebucht %3, "
                                                 "vorgefunden %4")
                                      .arg(bar)
                                      .arg(read)
                                      .arg(booked)
                                      .arg(c.found)))
            << told.toStdString();
        const QStringList aside = QDir(home.path()).entryList({"Buchung-*.JNL.pruefen"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << told.toStdString();
        EXPECT_TRUE(told.contains(aside.first())) << told.toStdString();
        EXPECT_TRUE(booking::JournalPaths().isEmpty());
        // The save as it was saved; the rest of the booking in; the order marked.
        EXPECT_EQ(stockOf(QStringLiteral("Stangen.DAT"), bar, column), c.found);
        const auto remnantsOfTheOrder = [&] {
            int n = 0;
            for (const QString& line : fileLines(QStringLiteral("Rest.DAT")))
                if (line.section(QLatin1Char('|'), 1, 1) == bar && line.section(QLatin1Char('|'), 5, 5) == QLatin1String("Leiste"))
                    ++n;
            return n;
        };
        EXPECT_EQ(remnantsOfTheOrder(), 1);
        EXPECT_TRUE(booking::OrderFileMarkedBooked(home.file("Leiste.WOP")));
        const QByteArray stangenHeld = home.readFile("Stangen.DAT");
        const QByteArray restHeld = home.readFile("Rest.DAT");
        // The order is neither returned nor booked again while it is held.
        seam->clearAsked();
        EXPECT_FALSE(BookStock(true, true));
        EXPECT_TRUE(seam->askedTexts().join('\n').contains(aside.first())) << seam->askedTexts().join('\n').toStdString();
        EXPECT_EQ(home.readFile("Stangen.DAT"), stangenHeld);
        EXPECT_EQ(home.readFile("Rest.DAT"), restHeld);
        endWindow();
        // Every run fails naming it, the other user's too.
        std::string log;
        EXPECT_EQ(runAlone(log, c.asOther ? &other : nullptr), 1) << log;
        EXPECT_NE(log.find(aside.first().toStdString()), std::string::npos) << log;
        EXPECT_NE(log.find(bar.toStdString()), std::string::npos) << log;
        // The user has checked the bar and removes the record: nothing is
        // booked again.
        ASSERT_TRUE(QFile::remove(home.file(aside.first())));
        EXPECT_EQ(runAlone(log, nullptr), 0) << log;
        EXPECT_EQ(home.readFile("Stangen.DAT"), stangenHeld);
        EXPECT_EQ(home.readFile("Rest.DAT"), restHeld);
        EXPECT_TRUE(booking::OrderFileMarkedBooked(home.file("Leiste.WOP")));
        EXPECT_TRUE(QDir(home.path()).entryList({".*.neu", ".*.alt", ".*.satz"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

// The other user's batch run books the kitchen while this user's editor (a
// real process the other user's program cannot look into) empties the
// board table and writes it anew, pausing 4 seconds after the first part -
// cut inside a line, or ending at a line end with most boards still
// missing: the run waits for the board table's lock, which another program
// holds until the editor has written its first part, and reads the table
// then. Nothing shows the other user's program that the editor holds the
// file: a table that ends inside a line is waited for, and one that lacks
// boards it held when the booking began is read again and again until they
// are back. The run books from the whole table once the editor is done
// (exit code 0), every board the editor wrote is there and the kitchen's
// boards are taken once from the editor's stock.
TEST_F(BookingAtRestTest, AnotherUsersBookingWaitsForATableItCannotSeeBeingWritten)
{
    OTHER_USER_OR_SKIP(other);
    for (const bool cutInALine : {true, false}) {
        SCOPED_TRACE(cutInALine ? "the first part cut inside a line" : "the first part ending at a line end");
        demoTablesAgain();
        QStringList edited;
        for (const QString& line : fileLines("Platten.DAT")) {
            QStringList f = line.split(QLatin1Char('|'));
            f[14] = QString::number(f[14].toInt() + 5);
            edited << f.join(QLatin1Char('|'));
        }
        const QByteArray editedBytes = codepage::toAnsi(edited.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        ASSERT_TRUE(home.writeFile("editor.neu", editedBytes));
        // The first board whole, then a part of the second, or nothing of it.
        const int firstEnd = int(editedBytes.indexOf("\r\n")) + 2;
        const int part = cutInALine ? firstEnd + 10 : firstEnd;
        home.writeFile("k.bat", codepage::toAnsi(QStringLiteral(
                                    "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\n")));
        ASSERT_TRUE(testsupport::OtherUser::share(home.path()));
        auto boardsHeld = std::make_unique<testsupport::LockHeldElsewhere>(home.file("Platten.LOCK"));
        ASSERT_TRUE(boardsHeld->held());
        QProcess run;
        other.startBatchProgram(run, home.path(), QStringLiteral("k.bat"), home.path());
        QDeadlineTimer deadline(120000);
        while (!codepage::fromAnsi(home.readFile("QUORIX.LOG")).contains(QStringLiteral("Warten auf Platten.DAT")) &&
               !deadline.hasExpired() && run.state() != QProcess::NotRunning)
            QThread::msleep(10);
        // The booking waits for the boards, the order optimised.
        const QString before = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
        ASSERT_TRUE(before.contains(QStringLiteral("Warten auf Platten.DAT")) && before.contains(QStringLiteral("VERBUCHEN")))
            << before.toStdString();
        QProcess editor;
        startPython(editor, kEditorInParts,
                    {home.file("Platten.DAT"), home.file("editor.neu"), QString::number(part), home.file("teil1"),
                     home.file("weiter"), QStringLiteral("4000")});
        while (!QFile::exists(home.file("teil1")) && !deadline.hasExpired() && editor.state() != QProcess::NotRunning)
            QThread::msleep(5);
        ASSERT_TRUE(QFile::exists(home.file("teil1"))) << editor.readAllStandardError().toStdString();
        boardsHeld.reset();
        ASSERT_TRUE(editor.waitForFinished(60000));
        ASSERT_EQ(editor.exitCode(), 0) << editor.readAllStandardError().toStdString();
        ASSERT_TRUE(run.waitForFinished(180000));
        const std::string log = codepage::fromAnsi(home.readFile("QUORIX.LOG") + home.readFile("Kueche.ERR")).toStdString();
        ASSERT_EQ(run.exitCode(), 0) << log;
        EXPECT_EQ(log.find("nicht im Bestand"), std::string::npos) << log;
        OrderFileRead(home.file("Kueche.WOP"));
        ASSERT_TRUE(Order().Header.checked(QStringLiteral("Verbucht")));
        const auto [taken, bars] = testsupport::StockTakenByPlans(Order().OptimisationResult);
        ASSERT_GT(taken, 0);
        const QStringList boards = fileLines("Platten.DAT");
        ASSERT_EQ(boards.size(), edited.size());
        int held = 0, wrote = 0;
        for (const QString& line : edited) {
            const QString now = recordOf(boards, line.section(QLatin1Char('|'), 0, 0));
            ASSERT_FALSE(now.isEmpty()) << line.toStdString();
            for (const int column : {15, 16, 17}) {
                held += now.section(QLatin1Char('|'), column - 1, column - 1).toInt();
                wrote += line.section(QLatin1Char('|'), column - 1, column - 1).toInt();
            }
        }
        EXPECT_EQ(held, wrote - taken);
        EXPECT_TRUE(booking::JournalPaths().isEmpty());
    }
}

// An editor (a real process) opened the board table for writing before the
// kitchen's booking replaced it, and writes into it only after the switch
// - into the file that left the table's name - every board 5 more. The
// booking sees at its look that the file it read was written into: that
// file is no base of a booking. The editor's save takes the booking's file's
// place, the booking is taken back whole and tried again from the editor's
// table: every board holds the editor's stock less what the kitchen takes,
// once, and nothing of the editor's save is lost or kept beside.
TEST_F(BookingAtRestTest, AnEditorWritingIntoTheTableItOpenedBeforeTheSwitchKeepsItsSaveAndTheBookingIsMadeOnce)
{
    // What the kitchen takes of each board, booked alone.
    const QMap<QString, int> read = boardStocks(home.readFile("Platten.DAT"));
    optimiseInWindow(QStringLiteral("Kueche.WOP"));
    ASSERT_TRUE(BookStock(false, true)) << seam->askedTexts().join('\n').toStdString();
    const QMap<QString, int> alone = boardStocks(home.readFile("Platten.DAT"));
    endWindow();
    demoTablesAgain();
    ASSERT_TRUE(home.writeFile("editor.neu", boardsWithMore(5)));
    const QString target = home.file("Platten.DAT");
    optimiseInWindow(QStringLiteral("Kueche.WOP"));
    QProcess editor;
    bool opened = false, went = false;
    atomicfile::setSwitchHook([&](const QString& at) {
        if (opened || at != target)
            return;
        opened = true;
        startPython(editor, kEditorOpenedBefore, {target, home.file("editor.neu"), home.file("teil1"), home.file("weiter")});
        QDeadlineTimer deadline(60000);
        while (!QFile::exists(home.file("teil1")) && !deadline.hasExpired() && editor.state() != QProcess::NotRunning)
            QThread::msleep(5);
    });
    // Once the booking's file stands at the name, the editor writes.
    booking::SetDurableStepHook([&](int) {
        if (!opened || went || boardStocks(home.readFile("Platten.DAT")) == read)
            return;
        went = true;
        home.writeFile("weiter", "");
        editor.waitForFinished(60000);
    });
    seam->clearAsked();
    const bool booked = BookStock(false, true);
    atomicfile::setSwitchHook({});
    booking::SetDurableStepHook({});
    ASSERT_TRUE(opened && went);
    ASSERT_EQ(editor.exitCode(), 0) << editor.readAllStandardError().toStdString();
    const QString told = seam->askedTexts().join('\n');
    ASSERT_TRUE(booked) << told.toStdString();
    const QMap<QString, int> now = boardStocks(home.readFile("Platten.DAT"));
    for (auto it = read.begin(); it != read.end(); ++it)
        EXPECT_EQ(now.value(it.key()), it.value() + 5 - (it.value() - alone.value(it.key()))) << it.key().toStdString();
    EXPECT_TRUE(QDir(home.path()).entryList({"Platten_*", "Buchung-*"}, QDir::Files).isEmpty());
    EXPECT_FALSE(told.contains(QStringLiteral("nicht verbucht"))) << told.toStdString();
    OrderFileRead(home.file("Kueche.WOP"));
    EXPECT_TRUE(Order().Header.checked(QStringLiteral("Verbucht")));
}

// The kitchen's booking has replaced the board table when another program
// (a real process) saves it with every board 5 more than the table read -
// nothing in that save tells whether it holds the booking - and then the bar
// table cannot be renamed into place once (a disk error): the booking is
// refused for that, but it cannot be taken out of the board table for sure.
// It is held for the user as a booking cut off there is, never taken back
// half and called not booked: the other program's save stays as it saved
// it, the bars are booked (their table written once it can be), the order
// is marked booked and the record set aside and named.
TEST_F(BookingAtRestTest, ABookingThatFailsLaterAndCannotBeTakenOutOfASaveIsHeldNotTakenBackHalf)
{
    const QMap<QString, int> read = boardStocks(home.readFile("Platten.DAT"));
    const QByteArray bars = home.readFile("Stangen.DAT");
    ASSERT_TRUE(home.writeFile("editor.neu", boardsWithMore(5)));
    const QString target = home.file("Platten.DAT");
    optimiseInWindow(QStringLiteral("Kueche.WOP"));
    bool saved = false;
    booking::SetDurableStepHook([&](int) {
        if (saved || boardStocks(home.readFile("Platten.DAT")) == read)
            return;
        saved = true;
        ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                                                QStringLiteral("cp \"$1\" \"$2.ed\" && mv \"$2.ed\" \"$2\""),
                                                                QStringLiteral("editor"), home.file("editor.neu"), target}),
                  0);
    });
    int faults = 0;
    atomicfile::setRenameFault([&](const QString& path) {
        return path.endsWith(QLatin1String("/Stangen.DAT")) && faults++ == 0;
    });
    seam->clearAsked();
    const bool booked = BookStock(false, true);
    booking::SetDurableStepHook({});
    atomicfile::setRenameFault({});
    ASSERT_TRUE(saved);
    ASSERT_GE(faults, 2) << "the bar table failed once, and was written after";
    const QString told = seam->askedTexts().join('\n');
    EXPECT_TRUE(booked) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("nicht sicher verbucht"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("nicht verbucht"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("nur zum Teil"))) << told.toStdString();
    EXPECT_EQ(home.readFile("Platten.DAT"), home.readFile("editor.neu"));
    EXPECT_NE(home.readFile("Stangen.DAT"), bars);
    const QStringList held = QDir(home.path()).entryList({"Buchung-*.JNL.pruefen"}, QDir::Files);
    ASSERT_EQ(held.size(), 1) << told.toStdString();
    EXPECT_TRUE(told.contains(held.first()) && told.contains(QStringLiteral("Platten.DAT, Datensatz "))) << told.toStdString();
    EXPECT_TRUE(booking::JournalPaths().isEmpty());
    OrderFileRead(home.file("Kueche.WOP"));
    EXPECT_TRUE(Order().Header.checked(QStringLiteral("Verbucht")));
    const auto [boards, barsTaken] = testsupport::StockTakenByPlans(Order().OptimisationResult);
    ASSERT_GT(barsTaken, 0);
    int before = 0, after = 0;
    for (const QString& line : codepage::splitLines(codepage::fromAnsi(bars)))
        before += line.section(QLatin1Char('|'), 9, 9).toInt() + line.section(QLatin1Char('|'), 10, 10).toInt() +
                  line.section(QLatin1Char('|'), 11, 11).toInt();
    for (const QString& line : fileLines("Stangen.DAT"))
        after += line.section(QLatin1Char('|'), 9, 9).toInt() + line.section(QLatin1Char('|'), 10, 10).toInt() +
                 line.section(QLatin1Char('|'), 11, 11).toInt();
    EXPECT_EQ(after, before - barsTaken);
}

} // namespace
