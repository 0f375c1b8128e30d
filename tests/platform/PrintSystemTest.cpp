// The print system over lpstat and lp, against a CUPS scheduler of the test's
// own (skipped where it cannot run).

#include "platform/PrintSystem.h"

#include "platform/PrinterSetup.h"
#include "tests/support/Printers.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Each test gets its own scheduler and home folder. SetUp skips the test when the scheduler is not
// running, then adds both queues before making PDF the default, because a default can only name a
// queue that already exists. It then writes the file that every job prints.
class PrintSystemCups : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!cups.running())
            GTEST_SKIP() << "no CUPS scheduler for this test: " << cups.skipReason().toStdString();
        ASSERT_TRUE(cups.addPrinter("ETIKETT")) << cups.lastOutput().toStdString();
        ASSERT_TRUE(cups.addPrinter("PDF")) << cups.lastOutput().toStdString();
        ASSERT_TRUE(cups.setDefault("PDF")) << cups.lastOutput().toStdString();
        ASSERT_TRUE(home.writeFile("etiketten.pdf", "%PDF-1.4 Etiketten\n"));
    }
    // The selected printer is cleared so that a choice made here does not reach later tests that
    // read CurrentPrinter or EffectivePrinter.
    void TearDown() override { platform::SelectPrinter(QString()); }

    testsupport::CupsServer cups;
    testsupport::TempHome home;
};

} // namespace

TEST_F(PrintSystemCups, PrintersDefaultAndAJobWithCopiesAndPaper)
{
    EXPECT_EQ(platform::InstalledPrinters(), QStringList({"ETIKETT", "PDF"}));
    EXPECT_EQ(platform::DefaultPrinterName(), "PDF");
    // The queue's device must start with "capture:", so that the job stays with the test's
    // scheduler and jobs() can read it back.
    EXPECT_TRUE(platform::PrinterDevice("ETIKETT").startsWith("capture:"));
    platform::SelectPrinter("ETIKETT");
    EXPECT_EQ(platform::CurrentPrinter(), "ETIKETT");

    // The job names the printer, asks for 2 copies and gives a media name, which must arrive as
    // the option "media=Custom.100x50mm".
    platform::PrintJob job{"ETIKETT", 2, "Custom.100x50mm"};
    QString error;
    // The outcome starts as NotReached, so the Printed expected below can only have been written
    // by printFile.
    platform::PrintOutcome outcome = platform::PrintOutcome::NotReached;
    ASSERT_TRUE(platform::printFile(home.file("etiketten.pdf"), job, &error, &outcome)) << error.toStdString();
    EXPECT_EQ(outcome, platform::PrintOutcome::Printed);
    const QList<testsupport::CupsServer::Job> jobs = cups.jobs("ETIKETT", 1);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].copies, 2);
    EXPECT_TRUE(jobs[0].options.contains("media=Custom.100x50mm")) << jobs[0].options.toStdString();
    EXPECT_EQ(jobs[0].data, QByteArray("%PDF-1.4 Etiketten\n"));
    // The job went only to the named queue: PDF, the default, got nothing.
    EXPECT_TRUE(cups.jobs("PDF").isEmpty());
}

TEST_F(PrintSystemCups, AQueueThatRefusesAnswersInItsOwnWords)
{
    ASSERT_TRUE(cups.reject("ETIKETT")) << cups.lastOutput().toStdString();
    QString error;
    // The outcome starts as Printed, so Refused must come from printFile itself.
    platform::PrintOutcome outcome = platform::PrintOutcome::Printed;
    EXPECT_FALSE(platform::printFile(home.file("etiketten.pdf"), {"ETIKETT", 1, {}}, &error, &outcome));
    EXPECT_EQ(outcome, platform::PrintOutcome::Refused);
    // lp's own message (in the user's language), naming the queue.
    EXPECT_TRUE(error.startsWith("lp:")) << error.toStdString();
    EXPECT_TRUE(error.contains("ETIKETT")) << error.toStdString();
    // The queue is still there: it refused, it was not missing.
    EXPECT_TRUE(platform::IsInstalledPrinter("ETIKETT"));
}

// Without a print system nothing is listed and nothing is printed.
TEST(PrintSystem, NoneInstalledListsNothing)
{
    testsupport::FakePrinters none;
    EXPECT_TRUE(platform::InstalledPrinters().isEmpty());
    EXPECT_FALSE(platform::IsInstalledPrinter(""));
    EXPECT_EQ(platform::DefaultPrinterName(), "");
    platform::PrintSystem empty;
    // UsePrintSystem returns the system it replaces, and it is put back at the end so later tests
    // print through the real one again.
    const platform::PrintSystem old = platform::UsePrintSystem(empty);
    testsupport::TempHome home;
    home.writeFile("a.pdf", "%PDF");
    QString error;
    EXPECT_FALSE(platform::printFile(home.file("a.pdf"), {}, &error));
    EXPECT_TRUE(error.startsWith("Kein Drucksystem")) << error.toStdString();
    platform::UsePrintSystem(old);
}
