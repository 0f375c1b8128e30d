#pragma once
// A test of the main window on a copy of demo/: the program, frame and order
// state reset, the default start hooks, scripted dialogs, and on tear-down
// the master tables freed and the current folder given back.
#include "app/Application.h"
#include "app/Batch.h"
#include "app/SettingsDialog.h"
#include "workspace/NewOrder.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/ToolDialogRunner.h"
#include "app/StartUp.h"
#include "app/MainWindow.h"
#include "foundation/DataModule.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/Settings.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>
#include <memory>

class DemoWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldDir = QDir::currentPath();
        // Settings of an earlier test (kept by the store behind the forms) are not this test's.
        oldSettings = settings::setProvider(std::make_unique<settings::MemoryProvider>());
        Program().reset();
        Frame().reset();
        InstallDefaultHooks();
        Hooks().AppDataSettingsFile = [this] { return home.path() + "/appdata.ini"; };
        Order().Reset();
        ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    }
    void TearDown() override
    {
        demoWindow.reset();
        demoInfo.reset();
        DestroySettingsDialog();
        settings::setProvider(std::move(oldSettings));
        FreeTables(); // the master tables the start opened
        QDir::setCurrent(oldDir);
        Program().reset();
        Frame().reset();
        Order().Reset();
    }
    // The main window started on the demo folder (with the parameters
    // `more` after "/HOME="); it lives until the test ends or is reset.
    void startDemoWindow(const QStringList& more = {})
    {
        demoInfo = std::make_unique<TInfo>();
        demoWindow = std::make_unique<TForm1>(demoInfo.get());
        const CommandLine line(QStringList{"/HOME=" + home.path()} + more);
        demoWindow->FormCreate(line);
        StartUp(line, *demoWindow);
    }
    // The main window started on the demo folder with the demo order read and
    // optimised; the window lives until the test ends.
    void startOptimisedDemoOrder()
    {
        startDemoWindow();
        OrderFileRead(home.file("Kueche.WOP"));
        ASSERT_GT(Order().SG_Quorix.DataRowCount(), 0);
        BatchHooks().Optimise();
        ASSERT_FALSE(Order().OptimisationResult.isEmpty());
    }
    std::unique_ptr<TInfo> demoInfo;
    std::unique_ptr<TForm1> demoWindow;
    testsupport::TempHome home;
    QString oldDir;
    std::unique_ptr<settings::Provider> oldSettings;
    testsupport::ScriptedSeam scripted;
    platform::ScriptedDialogs* seam = scripted.seam;
};

// The main window started on the demo folder with the demo order loaded.
// prepare() runs between the window's creation step and the start.
class DemoWindowTest : public DemoWorkspaceTest {
protected:
    void SetUp() override
    {
        DemoWorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        w = std::make_unique<TForm1>();
        const CommandLine line({"/HOME=" + home.path()});
        w->FormCreate(line);
        prepare();
        StartUp(line, *w);
        OrderFileRead(home.file("Kueche.WOP"));
        ASSERT_GT(Order().SG_Quorix.DataRowCount(), 1);
        seam->clearAsked();
    }
    void TearDown() override
    {
        w.reset();
        DemoWorkspaceTest::TearDown();
    }
    virtual void prepare() {}
    QAction* action(const char* name) const
    {
        QAction* a = w->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    std::unique_ptr<TForm1> w;
};

// The program started as a user starts it (its forms, StartUp, its per-user
// file in the home folder) on a copy of the demo folder whose QUORIX.INI and
// USER.INI a case changes first; no pause for the start window.
class StartedProgramTest : public DemoWorkspaceTest {
protected:
    void SetUp() override
    {
        DemoWorkspaceTest::SetUp();
        setMain("Grundwerte", "Startfenster", "-1");
    }
    void TearDown() override
    {
        SetToolDialogRunner({});
        if (Form1)
            DestroyProgram();
        // The dialogs the started program put behind "Neu" go with it.
        CommandHooks() = OrderCommandHooks();
        QuorixDataModule().Disconnect();
        QuorixDataModule().RefreshTimer.stop();
        DemoWorkspaceTest::TearDown();
        InstallDefaultHooks();
    }
    void setMain(const QString& section, const QString& key, const QString& value)
    {
        platform::IniFile ini(home.file("QUORIX.INI"));
        ASSERT_TRUE(ini.WriteString(section, key, value));
    }
    void setUser(const QString& section, const QString& key, const QString& value)
    {
        platform::IniFile ini(home.file("USER.INI"));
        ASSERT_TRUE(ini.WriteString(section, key, value));
    }
    void start()
    {
        const CommandLine line({"/HOME=" + home.path(), "/USERINI=" + home.file("USER.INI")});
        CreateProgram(line);
        StartUp(line, *Form1);
        QCoreApplication::processEvents();
    }
    // Ends the program through its close query, as "Beenden" does.
    void close()
    {
        ASSERT_TRUE(Form1->close());
        DestroyProgram();
        FreeTables();
    }
    template <typename W>
    W* child(const char* name) const
    {
        W* w = Form1 ? Form1->findChild<W*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};
