#include "platform/PrinterSetup.h"

#include "foundation/ProgramState.h"

#include <QPrinterInfo>
#include <gtest/gtest.h>

// Nobody to answer: no dialog waits, nothing changes. A printer the print
// system does not know chooses the default.
TEST(PrinterSetup, UnattendedOpensNothingAndUnknownPrintersChooseTheDefault)
{
    ASSERT_TRUE(Unattended());
    platform::SelectPrinter(QStringLiteral("Kein Drucker dieses Namens"));
    EXPECT_EQ(platform::CurrentPrinter(), QString());
    EXPECT_FALSE(platform::ShowPrinterSetup());
    EXPECT_EQ(platform::CurrentPrinter(), QString());
    const QStringList known = QPrinterInfo::availablePrinterNames();
    if (!known.isEmpty()) {
        platform::SelectPrinter(known.first());
        EXPECT_EQ(platform::CurrentPrinter(), known.first());
        platform::SelectPrinter(QString());
    }
}
