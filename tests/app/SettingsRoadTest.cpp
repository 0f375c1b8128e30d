// Settings set where a workshop sets them (the controls of the settings
// dialog and the main window, the settings files) reach the documents and
// files that read them: the program is started as a user starts it on a copy
// of the demo folder, a case sets a control through its widget and reads the
// result where the program puts it.
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/SettingsDialog.h"
#include "app/StartUp.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "workspace/ToolDialogRunner.h"
#include "foundation/DataModule.h"
#include "foundation/Grid.h"
#include "platform/Codepage.h"
#include "platform/IniFile.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "reports/PrintDispatch.h"
#include "reports/Services.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

class SettingsRoadTest : public DemoWorkspaceTest {
protected:
    void SetUp() override
    {
        DemoWorkspaceTest::SetUp();
        // No pause for the start window.
        setMain("Grundwerte", "Startfenster", "-1");
    }
    void TearDown() override
    {
        SetToolDialogRunner({});
        if (Form1)
            DestroyProgram();
        QuorixDataModule().Disconnect();
        QuorixDataModule().RefreshTimer.stop();
        PrintOutputSettings() = TPrintOutputSettings();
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
    QString userValue(const QString& section, const QString& key) const
    {
        const platform::IniFile ini(home.file("USER.INI"));
        return ini.ValueExists(section, key) ? ini.ReadString(section, key, QString()) : QStringLiteral("(fehlt)");
    }
    // Ends the program through its close query, as "Beenden" does.
    void close()
    {
        ASSERT_TRUE(Form1->close());
        DestroyProgram();
        FreeTables();
    }
    // The program as a user starts it, with its per-user file in the home folder.
    void start()
    {
        const CommandLine line({"/HOME=" + home.path(), "/USERINI=" + home.file("USER.INI")});
        CreateProgram(line);
        StartUp(line, *Form1);
        QCoreApplication::processEvents();
    }
    // The demo order opened and optimised as the menu commands do it.
    void openOptimisedDemoOrder()
    {
        OrderFileRead(home.file("Kueche.WOP"));
        ASSERT_GT(Order().SG_Quorix.DataRowCount(), 0);
        BatchHooks().Optimise();
        ASSERT_FALSE(Order().OptimisationResult.isEmpty());
    }
    // Documents go quietly (as in a batch run) into the folder the settings
    // dialog's "Dokumente (.PDF):" names.
    QString quietDocumentsFolder()
    {
        const QString folder = home.file("pdf");
        QDir().mkpath(folder);
        FO_Grundwerte()->edit(QStringLiteral("PDF_Pfad"))->setText(folder);
        PrintOutputSettings().OutputMode = 2;
        return folder;
    }
    template <typename W>
    W* child(const char* name) const
    {
        W* w = Form1 ? Form1->findChild<W*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QString pdfText(const QString& file)
    {
        return testsupport::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")})
            .output;
    }
};

} // namespace

// The calculation list's header shows the price and the calculation scheme
// the order's header chose, by their names: the scheme as the settings
// dialog's calculation grid names it.
TEST_F(SettingsRoadTest, TheCalculationListNamesThePriceAndTheSchemeTheOrderChose)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    setMain("Drucker", "PDF", "1");
    start();
    openOptimisedDemoOrder();
    FO_Grundwerte()->gridModel(QStringLiteral("KalkulationsGrid"))->SetCellText(3, 1, QStringLiteral("Werkstatt"));
    child<QComboBox>("KalkAuswahl")->setCurrentIndex(1);
    child<QComboBox>("Preisauswahl")->setCurrentIndex(1);
    const QString folder = quietDocumentsFolder();
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("Kalkulation"));
    const QString text = pdfText(folder + QStringLiteral("/Kueche_Kalkulation.PDF"));
    ASSERT_TRUE(text.contains(QStringLiteral("Kalkulationsliste"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Preis2"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Werkstatt"))) << text.toStdString();
}

// The user header lines («Nutzer» on the documents) are the memo of the
// window "Info zu Quorix": the per-user settings file keeps them, the memo
// shows them and takes what the user types, and the documents print them.
TEST_F(SettingsRoadTest, TheUserLinesOfTheInfoWindowAreKeptPerUserAndPrinted)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    setUser("Nutzer", "1", "Schreinerei Holzwurm");
    setUser("Nutzer", "2", "Hauptstraße 1");
    setUser("Nutzer", "3", "alt");
    start();
    auto* memo = Info->findChild<QPlainTextEdit*>(QStringLiteral("Nutzer"));
    ASSERT_NE(memo, nullptr);
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Schreinerei Holzwurm\nHauptstraße 1\nalt"));
    memo->setPlainText(QStringLiteral("Tischlerei Span\nAm Hafen 2\n"));
    close();
    EXPECT_EQ(userValue("Nutzer", "1"), QStringLiteral("Tischlerei Span"));
    EXPECT_EQ(userValue("Nutzer", "2"), QStringLiteral("Am Hafen 2"));
    EXPECT_EQ(userValue("Nutzer", "3"), QStringLiteral("(fehlt)"));

    setMain("Drucker", "PDF", "1");
    start();
    EXPECT_EQ(Info->findChild<QPlainTextEdit*>(QStringLiteral("Nutzer"))->toPlainText(),
              QStringLiteral("Tischlerei Span\nAm Hafen 2"));
    openOptimisedDemoOrder();
    const QString folder = quietDocumentsFolder();
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("Kalkulation"));
    const QString text = pdfText(folder + QStringLiteral("/Kueche_Kalkulation.PDF"));
    EXPECT_TRUE(text.contains(QStringLiteral("Tischlerei Span"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Am Hafen 2"))) << text.toStdString();
}
