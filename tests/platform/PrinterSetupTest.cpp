#include "platform/PrinterSetup.h"

#include "platform/ProgramState.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

// Nobody to answer: no dialog waits, nothing changes. A printer the print
// system does not know chooses the default.
TEST(PrinterSetup, UnattendedOpensNothingAndUnknownPrintersChooseTheDefault)
{
    testsupport::FakePrinters printers({"PDF", "ETIKETT"}, "ETIKETT");
    ASSERT_TRUE(Unattended());
    platform::SelectPrinter(QStringLiteral("Kein Drucker dieses Namens"));
    EXPECT_EQ(platform::CurrentPrinter(), QString());
    EXPECT_FALSE(platform::ShowPrinterSetup());
    EXPECT_EQ(platform::CurrentPrinter(), QString());
    platform::SelectPrinter(QStringLiteral("PDF"));
    EXPECT_EQ(platform::CurrentPrinter(), QStringLiteral("PDF"));
    platform::SelectPrinter(QString());
}

// The printer a document goes to when it names none.
TEST(PrinterSetup, EffectivePrinterIsTheChosenElseTheDefaultElseTheFirst)
{
    struct Case {
        QStringList printers;
        QString defaultPrinter;
        QString chosen;
        QString effective;
    };
    const Case cases[] = {
        {{"PDF", "ETIKETT"}, "ETIKETT", "PDF", "PDF"},
        {{"PDF", "ETIKETT"}, "ETIKETT", "", "ETIKETT"},
        {{"PDF", "ETIKETT"}, "", "", "PDF"},
        {{"PDF", "ETIKETT"}, "", "Weg", "PDF"},
        {{}, "", "PDF", ""},
    };
    for (const Case& c : cases) {
        testsupport::FakePrinters printers(c.printers, c.defaultPrinter);
        platform::SelectPrinter(c.chosen);
        EXPECT_EQ(platform::EffectivePrinter(), c.effective) << c.chosen.toStdString();
    }
    platform::SelectPrinter(QString());
}
