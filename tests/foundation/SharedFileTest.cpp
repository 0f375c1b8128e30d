/*
 * Tests the layer that holds one shared file: ReadSharedFile opens and holds it, WriteSharedFile
 * replaces its content, CloseSharedFile releases it, and SharedFileError, SharedFileReason and
 * SharedFileName report on it. OpenSharedFile and OpenSharedHandle open separate handles under
 * share rules. ReadPdfRunningNumber reads the PDF.LFD counter from the PDF_Pfad folder and retries
 * through dialogs while another holder has it. The two child structs let this same program act as
 * a second process when it is started with their environment variables.
 */
#include "foundation/LibOrder.h"
#include "foundation/SharedFile.h"
#include "platform/AtomicFile.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace testsupport;

namespace {

// Child mode: when this test program is started with QUORIX_PDF_DRAW set, it
// draws numbers from PDF.LFD in its current folder and ends before any test
// runs. Each draw reads the number (held), waits a little so that the other
// process runs into the held file, writes the next number and releases it.
// Output: one line per drawn number, then "retries <n>".
struct PdfDrawChild {
    // The ready file tells the parent this child is set up. Waiting for the go file makes both
    // children start drawing at the same moment, so they contend for PDF.LFD.
    PdfDrawChild()
    {
        const QByteArray count = qgetenv("QUORIX_PDF_DRAW");
        if (count.isEmpty())
            return;
        std::FILE* out = std::fopen("draws-" + qgetenv("QUORIX_PDF_ID") + ".txt", "w");
        if (!out)
            ::_exit(3);
        QFile::remove(QStringLiteral("ready-") + QString::fromLatin1(qgetenv("QUORIX_PDF_ID")));
        QFile ready(QStringLiteral("ready-") + QString::fromLatin1(qgetenv("QUORIX_PDF_ID")));
        ready.open(QIODevice::WriteOnly);
        ready.close();
        while (!QFile::exists(QStringLiteral("go")))
            QThread::usleep(500);
        // Scripted dialogs record the retry notices instead of waiting for a person; seam keeps a
        // raw pointer because ownership moves to setDialogs.
        auto scripted = std::make_unique<platform::ScriptedDialogs>();
        platform::ScriptedDialogs* seam = scripted.get();
        platform::setDialogs(std::move(scripted));
        SetPdfRetryWaitMs(20);
        int failures = 0;
        for (int i = 0; i < count.toInt(); ++i) {
            const int n = ReadPdfRunningNumber();
            // A failed read is neither written back nor printed; it only counts as a failure,
            // which turns the exit code into 1.
            if (SharedFileError != 0) {
                ++failures;
                continue;
            }
            QThread::usleep(1500);
            if (!WriteSharedFile(QString::number(n + 1)))
                ++failures;
            CloseSharedFile();
            std::fprintf(out, "%d\n", n);
        }
        int retries = 0;
        // Each retry shows the lock notice once, so counting that text gives the number of
        // retries.
        for (const auto& r : seam->asked())
            if (r.text == QLatin1String("PDF.LFD wird von einem anderen Benutzer gesperrt"))
                ++retries;
        std::fprintf(out, "retries %d\nfailures %d\n", retries, failures);
        std::fclose(out);
        ::_exit(failures == 0 ? 0 : 1);
    }
};
// Building this namespace-scope object at program start runs the child mode; in a normal run its
// constructor returns at once.
const PdfDrawChild pdfDrawChild;

// Child mode: with QUORIX_LOCK_HOLD set, holds PDF.LOCK in the current folder
// for that many milliseconds (after writing "held"), then ends.
struct LockHoldChild {
    LockHoldChild()
    {
        const QByteArray ms = qgetenv("QUORIX_LOCK_HOLD");
        if (ms.isEmpty())
            return;
        SharedFileHandle lock;
        // Opened without waiting: if the lock is already held, the child exits with 1 and writes
        // no held file.
        if (OpenSharedFile(QStringLiteral("PDF.LOCK"), lock, false) != 0)
            ::_exit(1);
        QFile held(QStringLiteral("held"));
        held.open(QIODevice::WriteOnly);
        held.close();
        // The open handle holds the lock; _exit ends the process without running destructors.
        QThread::msleep(ms.toULong());
        ::_exit(0);
    }
};
const LockHoldChild lockHoldChild;

using SeamGuard = testsupport::ScriptedSeam;

} // namespace

TEST(SharedFile, TwoProcessesDrawDistinctNumbersFromOneCounter)
{
    TempHome home;
    ASSERT_TRUE(home.writeFile("PDF.LFD", "0"));
    QProcess a, b;
    // Both children run this test program with 50 draws each, distinct IDs for their output files,
    // and home as the folder where they share one PDF.LFD starting at 0.
    for (auto [p, id] : {std::pair{&a, "1"}, std::pair{&b, "2"}}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORIX_PDF_DRAW", "50");
        env.insert("QUORIX_PDF_ID", id);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(home.path());
        p->setProgram(QCoreApplication::applicationFilePath());
        p->start();
    }
    ASSERT_TRUE(a.waitForStarted());
    ASSERT_TRUE(b.waitForStarted());
    // Waits up to 2000 × 5 ms = 10 s for both ready files; writing go afterwards releases both
    // children together.
    for (int i = 0; i < 2000 && !(QFile::exists(home.file("ready-1")) && QFile::exists(home.file("ready-2"))); ++i)
        QThread::msleep(5);
    home.writeFile("go", "");
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);

    QSet<int> drawn;
    int draws = 0;
    int retries = 0;
    for (const char* f : {"draws-1.txt", "draws-2.txt"}) {
        const QList<QByteArray> lines = home.readFile(f).split('\n');
        for (const QByteArray& line : lines) {
            if (line.startsWith("retries "))
                retries += line.mid(8).toInt();
            else if (!line.isEmpty() && !line.startsWith("failures")) {
                drawn.insert(line.toInt());
                ++draws;
            }
        }
    }
    // Two processes drawing 50 each and writing n + 1 end at 100; 100 distinct values, including 0
    // and 99, show that no number was drawn twice.
    EXPECT_EQ(home.readFile("PDF.LFD"), QByteArray("100"));
    EXPECT_EQ(draws, 100);
    EXPECT_EQ(drawn.size(), 100);
    EXPECT_TRUE(drawn.contains(0));
    EXPECT_TRUE(drawn.contains(99));
    // The processes did run into each other and waited.
    EXPECT_GT(retries, 0);
}

TEST(SharedFile, HeldForWritingOthersMayReadButNotWrite)
{
    TempHome home;
    home.writeFile("PDF.LFD", "41");
    QString text;
    // false opens for writing, and the file stays held after the read until CloseSharedFile.
    ASSERT_TRUE(ReadSharedFile(home.file("PDF.LFD"), false, text));
    EXPECT_EQ(text, "41");
    EXPECT_TRUE(SharedFileIsOpen());

    // A second writer (another open, as another user would make it) is refused.
    SharedFileHandle other;
    EXPECT_EQ(OpenSharedHandle(home.file("PDF.LFD"), SharedRead | SharedWrite, SharedRead, false, other), 32);
    // A reader that lets others write may read.
    EXPECT_EQ(OpenSharedHandle(home.file("PDF.LFD"), SharedRead, SharedRead | SharedWrite, false, other), 0);
    other.close();

    ASSERT_TRUE(WriteSharedFile("42"));
    CloseSharedFile();
    EXPECT_FALSE(SharedFileIsOpen());
    EXPECT_EQ(home.readFile("PDF.LFD"), QByteArray("42"));
    // Released: another writer gets it now.
    EXPECT_EQ(OpenSharedHandle(home.file("PDF.LFD"), SharedRead | SharedWrite, SharedRead, false, other), 0);
}

// A new content that cannot be written (a full disk, injected and, where
// a small tmpfs can be mounted, real) leaves the old content whole, says
// why, and leaves no temporary beside it.
TEST(SharedFile, AWriteThatFailsKeepsTheOldContent)
{
    TempHome home;
    ASSERT_TRUE(home.writeFile("PDF.LFD", "41"));
    // The fault predicate compares the absolute path, which is also what SharedFileName reports
    // for the held file.
    const QString counter = QFileInfo(home.file("PDF.LFD")).absoluteFilePath();
    QString text;
    ASSERT_TRUE(ReadSharedFile(home.file("PDF.LFD"), false, text));
    EXPECT_EQ(SharedFileName(), counter);
    atomicfile::setWriteFault([counter](const QString& path) { return path == counter; });
    EXPECT_FALSE(WriteSharedFile("42"));
    // Cleared at once so the injected fault cannot hit later writes.
    atomicfile::setWriteFault({});
    EXPECT_NE(SharedFileError, 0);
    EXPECT_EQ(SharedFileReason(), QString::fromUtf8("Kein Speicherplatz mehr auf dem Gerät"));
    CloseSharedFile();
    EXPECT_EQ(SharedFileName(), QString());
    EXPECT_EQ(home.readFile("PDF.LFD"), QByteArray("41"));
    // QDir::Hidden is included so a dot-named temporary would also appear in the listing.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"PDF.LFD"});

    // SmallDisk cannot be mounted on every system; the test then skips, and only the injected half
    // has run.
    SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    {
        QFile f(disk.file("PDF.LFD"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write("99"), 2);
    }
    ASSERT_TRUE(ReadSharedFile(disk.file("PDF.LFD"), false, text));
    // After fill() there is no room, so writing 100 cannot complete while the old 99 is still in
    // place.
    ASSERT_TRUE(disk.fill());
    EXPECT_FALSE(WriteSharedFile("100"));
    EXPECT_EQ(SharedFileReason(), QString::fromUtf8("Kein Speicherplatz mehr auf dem Gerät"));
    CloseSharedFile();
    QFile f(disk.file("PDF.LFD"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("99"));
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList({".filler", "PDF.LFD"}));
}

// A counter made for a number that could not be written goes again: the
// held file is removed while it holds nothing and is still the file under
// its name, never one that holds a number or was replaced by a new content.
TEST(SharedFile, AnEmptyHeldFileIsRemovedOnlyWhileEmptyAndUnderItsName)
{
    TempHome home;
    QString text;
    ASSERT_TRUE(home.writeFile("leer.LFD", ""));
    // The empty file is removed while still held; the CloseSharedFile that follows releases the
    // handle.
    ASSERT_TRUE(ReadSharedFile(home.file("leer.LFD"), false, text));
    EXPECT_TRUE(RemoveSharedFileWhenEmpty());
    EXPECT_FALSE(QFile::exists(home.file("leer.LFD")));
    CloseSharedFile();

    ASSERT_TRUE(home.writeFile("voll.LFD", "7"));
    ASSERT_TRUE(ReadSharedFile(home.file("voll.LFD"), false, text));
    EXPECT_FALSE(RemoveSharedFileWhenEmpty());
    CloseSharedFile();
    EXPECT_EQ(home.readFile("voll.LFD"), QByteArray("7"));

    ASSERT_TRUE(home.writeFile("neu.LFD", ""));
    ASSERT_TRUE(ReadSharedFile(home.file("neu.LFD"), false, text));
    ASSERT_TRUE(WriteSharedFile("8"));
    EXPECT_FALSE(RemoveSharedFileWhenEmpty());
    CloseSharedFile();
    EXPECT_EQ(home.readFile("neu.LFD"), QByteArray("8"));

    // Opened for reading only, nothing is removed.
    ASSERT_TRUE(home.writeFile("nur.LFD", ""));
    ASSERT_TRUE(ReadSharedFile(home.file("nur.LFD"), true, text));
    EXPECT_FALSE(RemoveSharedFileWhenEmpty());
    CloseSharedFile();
    EXPECT_TRUE(QFile::exists(home.file("nur.LFD")));
}

TEST(SharedFile, FailuresAreReportedOnlyThroughTheCode)
{
    TempHome home;
    QString text = "unverändert";
    // A failed read leaves text as it was, so callers must check the return value and not text.
    EXPECT_FALSE(ReadSharedFile(home.file("fehlt.LFD"), false, text));
    EXPECT_EQ(SharedFileError, 2);
    EXPECT_EQ(text, "unverändert");
    // After the failed read nothing is held, so the write has no file and sets code 6.
    EXPECT_FALSE(WriteSharedFile("1"));
    EXPECT_EQ(SharedFileError, 6);

    home.writeFile("nur.LFD", "7");
    ASSERT_TRUE(ReadSharedFile(home.file("nur.LFD"), true, text));
    EXPECT_FALSE(WriteSharedFile("8"));
    EXPECT_EQ(SharedFileError, 5);
    CloseSharedFile();
    EXPECT_EQ(home.readFile("nur.LFD"), QByteArray("7"));
}

TEST(SharedFile, LockFileIsCreatedAndHeldAgainstASecondOpen)
{
    TempHome home;
    SharedFileHandle first;
    // true lets OpenSharedFile wait while the file is held; here the file is free and is created
    // on the spot.
    EXPECT_EQ(OpenSharedFile(home.file("PDF.LOCK"), first, true), 0);
    EXPECT_TRUE(QFile::exists(home.file("PDF.LOCK")));
    SharedFileHandle second;
    EXPECT_EQ(OpenSharedFile(home.file("PDF.LOCK"), second, false), 32);
    // Held against readers too (others may write, but not read).
    QString text;
    EXPECT_FALSE(ReadSharedFile(home.file("PDF.LOCK"), true, text));
    EXPECT_EQ(SharedFileError, 32);
    first.close();
    EXPECT_EQ(OpenSharedFile(home.file("PDF.LOCK"), second, false), 0);
}

TEST(SharedFile, ASecondProgramWaitsForTheLockFileUntilTheFirstEnds)
{
    TempHome home;
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORIX_LOCK_HOLD", "600");
    holder.setProcessEnvironment(env);
    holder.setWorkingDirectory(home.path());
    holder.setProgram(QCoreApplication::applicationFilePath());
    holder.start();
    ASSERT_TRUE(holder.waitForStarted());
    // Waits up to 10 s for held, so the immediate open below is sure to find the lock taken.
    for (int i = 0; i < 2000 && !QFile::exists(home.file("held")); ++i)
        QThread::msleep(5);
    ASSERT_TRUE(QFile::exists(home.file("held")));
    SharedFileHandle mine;
    EXPECT_EQ(OpenSharedFile(home.file("PDF.LOCK"), mine, false), 32);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(OpenSharedFile(home.file("PDF.LOCK"), mine, true), 0);
    // Only 300 ms and not 600, because part of the child's hold passes before the clock starts.
    EXPECT_GE(clock.elapsed(), 300);
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(holder.exitCode(), 0);
}

TEST(SharedFile, RetryWaitsUntilTheHolderReleases)
{
    TempHome home;
    // Kept in a unique_ptr captured by reference so the releaser thread can close the very handle
    // the test opened.
    auto first = std::make_unique<SharedFileHandle>();
    ASSERT_EQ(OpenSharedFile(home.file("PDF.LOCK"), *first, false), 0);
    QThread* releaser = QThread::create([&first] {
        QThread::msleep(450);
        first->close();
    });
    releaser->start();
    QElapsedTimer clock;
    clock.start();
    SharedFileHandle second;
    EXPECT_EQ(OpenSharedFile(home.file("PDF.LOCK"), second, true), 0);
    // The releaser closes after 450 ms; a bound of 400 leaves room for timer slack.
    EXPECT_GE(clock.elapsed(), 400);
    releaser->wait();
    delete releaser;
}

TEST(PdfRunningNumber, ReadsTheCounterInThePdfFolderAndHoldsIt)
{
    // g.seam records the dialogs the PDF functions ask for, which the checks below read.
    SeamGuard g;
    TempHome home;
    QDir(home.path()).mkpath("pdf");
    home.writeFile("pdf/PDF.LFD", "41");
    settings::set("PDF_Pfad", home.file("PDF"));   // any case finds the folder
    EXPECT_EQ(ReadPdfRunningNumber(), 41);
    EXPECT_TRUE(SharedFileIsOpen());
    ASSERT_TRUE(WriteSharedFile("42"));
    CloseSharedFile();
    EXPECT_EQ(home.readFile("pdf/PDF.LFD"), QByteArray("42"));
    EXPECT_TRUE(g.seam->asked().isEmpty());
    // Cleared so later tests do not inherit this folder.
    settings::set("PDF_Pfad", QString());
}

TEST(PdfRunningNumber, GivesUpAfterThe101stFailedRead)
{
    SeamGuard g;
    TempHome home;
    home.writeFile("PDF.LFD", "5");
    settings::set("PDF_Pfad", home.path());
    SharedFileHandle holder;
    // Held for writing with only read sharing, PDF.LFD refuses the open that each of
    // ReadPdfRunningNumber's attempts makes.
    ASSERT_EQ(OpenSharedHandle(home.file("PDF.LFD"), SharedRead | SharedWrite, SharedRead, false, holder), 0);
    // A zero wait lets the retries run without delay; 10000 is set back afterwards.
    SetPdfRetryWaitMs(0);
    EXPECT_EQ(ReadPdfRunningNumber(), 0);
    SetPdfRetryWaitMs(10000);
    const QStringList asked = g.seam->askedTexts();
    // 100 lock notices plus one final error: 100 + 1 = 101, and after giving up the result is 0.
    ASSERT_EQ(asked.size(), 101);
    EXPECT_EQ(asked.count("PDF.LFD wird von einem anderen Benutzer gesperrt"), 100);
    EXPECT_EQ(g.seam->asked().first().kind, platform::DialogRequest::Kind::TimedNotice);
    EXPECT_EQ(g.seam->asked().first().timeoutSeconds, 10);
    EXPECT_EQ(asked.last(), "Fehler beim Lesen der PDF.LFD: Error 32");
    settings::set("PDF_Pfad", QString());
}

TEST(PdfRunningNumber, MissingFolderAndMissingFileAreReported)
{
    SeamGuard g;
    TempHome home;
    const QString cwd = QDir::currentPath();
    // Home becomes the current folder so both the fallback after the missing folder and the read
    // with no PDF_Pfad find its PDF.LFD.
    QDir::setCurrent(home.path());
    settings::set("PDF_Pfad", home.file("gibtsnicht"));
    home.writeFile("PDF.LFD", "12");
    // The folder is missing: reported, then the current folder is used.
    EXPECT_EQ(ReadPdfRunningNumber(), 12);
    CloseSharedFile();
    settings::set("PDF_Pfad", QString());
    // With no setting and no file, the read fails with code 2, is reported and returns 0.
    QFile::remove(home.file("PDF.LFD"));
    EXPECT_EQ(ReadPdfRunningNumber(), 0);
    // Restored before the checks, so a failed assertion cannot leave later tests running in home.
    QDir::setCurrent(cwd);
    const QStringList asked = g.seam->askedTexts();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.at(0), "PDF-Pfad nicht gefunden:\r\n" + home.file("gibtsnicht"));
    EXPECT_EQ(asked.at(1), "Fehler beim Lesen der PDF.LFD: Error 2");
}
