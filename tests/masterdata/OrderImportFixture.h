#pragma once
// The order import's test home: the import filter built, the order, the import
// state, hooks and readers kept, a registry folder, and small helpers.

#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/FrameState.h"
#include "workspace/SettingsFiles.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/ImportForm.h"
#include "masterdata/ImportText.h"
#include "masterdata/OrderImport.h"
#include "platform/Registry.h"
#include "platform/Spreadsheet.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

// 1-based position of a type name in the import filter.
inline int filterIndexOf(const QString& name)
{
    const QStringList parts = Frame().ImportFilter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (parts.at(i) == name)
            return i / 2 + 1;
    return -1;
}

class OrderImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setRegistryFolder(home.file(QStringLiteral("registry")));
        Frame().ImportFilter = BuildImportFilter(ImportTypeTable());
        Order().Reset();
        ImportState() = TImportState();
        import_dialog() = TExportDialogState();
        savedHooks = ImportHooksInForce();
        for (int e : {3, 27})
            savedReaders[e] = ImportReaderOfEntry(e);
    }
    void TearDown() override
    {
        ImportHooksInForce() = savedHooks;
        for (auto& [e, r] : savedReaders)
            ImportReaderOfEntry(e) = r;
        Order().Reset();
        ImportState() = TImportState();
        import_dialog() = TExportDialogState();
        Frame().ImportFilter.clear();
        platform::setRegistryFolder(QString());
    }
    // A workbook of two sheets in the home folder.
    QString twoSheets(const QString& name)
    {
        platform::XlsxWriter w;
        w.start(home.file(name), QStringLiteral("Teile"));
        w.setText(0, 0, QStringLiteral("a"));
        w.addSheet(QStringLiteral("Kanten"));
        w.setText(0, 0, QStringLiteral("b"));
        EXPECT_TRUE(w.finish());
        return home.file(name);
    }

    // What a reader does for one part: a row of the order grid.
    static void bringRow()
    {
        SetImportCell(ColKennung, QStringLiteral("Teil"));
        ++ImportState().ImportRowCursor;
    }

    testsupport::ProgramHome home;
    ImportHooks savedHooks;
    std::map<int, ImportReader> savedReaders;
};
