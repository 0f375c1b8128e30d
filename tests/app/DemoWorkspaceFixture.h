#pragma once
// A test of the main window on a copy of demo/: the program, frame and order
// state reset, the default start hooks, scripted dialogs, and on tear-down
// the master tables freed and the current folder given back.
#include "app/OrderModel.h"
#include "app/StartUp.h"
#include "foundation/DatenModul.h"
#include "foundation/ProgramState.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

class DemoWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldDir = QDir::currentPath();
        Program().reset();
        Frame().reset();
        InstallDefaultHooks();
        Hooks().AppDataSettingsFile = [this] { return home.path() + "/appdata.ini"; };
        Order().Reset();
        ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    }
    void TearDown() override
    {
        FreeTables(); // the master tables the start opened
        QDir::setCurrent(oldDir);
        Program().reset();
        Frame().reset();
        Order().Reset();
    }
    testsupport::TempHome home;
    QString oldDir;
    testsupport::ScriptedSeam scripted;
    platform::ScriptedDialogs* seam = scripted.seam;
};
