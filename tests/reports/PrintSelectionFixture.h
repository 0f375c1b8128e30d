#pragma once
// The print selection's test home: a registry folder, the stock booking
// counted instead of done, an optimised order and the selection dialog
// answered as a test ticks it.

#include <gtest/gtest.h>
#include "PrintFixture.h"
#include "platform/PdfMerge.h"
#include "platform/Registry.h"
#include "reports/PrinterChoice.h"
#include "tests/support/Printers.h"
#include "workspace/OrderErrors.h"
#include "platform/PrinterSetup.h"
#include "reports/AssemblyFormulaSheet.h"
#include "../support/OutsideTools.h"

#include <QFileInfo>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>

class PrintSelectionTest : public PrintTest {
protected:
    int booked = 0;
    BookStockHandler previous;

    void SetUp() override
    {
        PrintTest::SetUp();
        platform::setRegistryFolder(home.file("registry"));
        previous = SetBookStockHandler([this](bool, bool) {
            ++booked;
            Order().Header.set("Verbucht", true);
            return true;
        });
        Order().OptimisationResult = QStringList{"P|SPAN|19|2800|2070|4|0;0;0;0;|F|1|F|F|", "Z|0"};
    }
    void TearDown() override
    {
        SetBookStockHandler(previous);
        platform::setRegistryFolder({});
        PrintTest::TearDown();
    }
    QVariant registry(const QString& value)
    {
        return platform::registryRead(platform::RegistryRoot::CurrentUser, "RV-QUORIX", value);
    }
    // The selection answered with a result after ticking what the test wants.
    void answer(int result, const std::function<void(TFormularauswahl&)>& tick)
    {
        PrintDialogExec() = [=](QDialog& d) {
            tick(static_cast<TFormularauswahl&>(d));
            return result;
        };
    }
    int pages(const QString& file)
    {
        const auto r = testsupport::runTool("qpdf", {"--show-npages", file});
        return r.output.trimmed().toInt();
    }
};
