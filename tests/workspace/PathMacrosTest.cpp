/*
 * Checks how ResolvePathMacros turns $IMPORT, $OPENDIR and $USER in a configured path into a
 * folder, taking the import dialog's file name and the current order file for the first two and
 * the user folder name "PC7" for the third. Each test runs against a temporary home folder with a
 * scripted dialog seam, so a notice is recorded rather than shown. SetUp swaps the seam in and
 * TearDown puts the previous one back. Resolving also changes the process's current folder, so the
 * fixture saves and restores it.
 */
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/PathMacros.h"
#include "workspace/SettingsFiles.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class PathMacrosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved because resolving a relative path makes the home folder current.
        oldDir = QDir::currentPath();
        Program().reset();
        Program().HomeDirectory = home.path();
        Program().UserDirectory = QStringLiteral("PC7");
        auto s = std::make_unique<platform::ScriptedDialogs>();
        seam = s.get();
        // setDialogs hands back the seam it replaces; it is kept so TearDown can restore it.
        oldSeam = platform::setDialogs(std::move(s));
        Order().CurrentOrderFile.clear();
        // An empty import file name and order file leave $IMPORT and $OPENDIR without a folder
        // unless a test sets them.
        import_dialog() = TExportDialogState();
    }
    void TearDown() override
    {
        platform::setDialogs(std::move(oldSeam));
        Order().CurrentOrderFile.clear();
        import_dialog() = TExportDialogState();
        SetBatchLogWriter({});
        Program().reset();
        QDir::setCurrent(oldDir);
    }
    testsupport::TempHome home;
    platform::ScriptedDialogs* seam = nullptr;
    std::unique_ptr<platform::Dialogs> oldSeam;
    QString oldDir;
};

TEST_F(PathMacrosTest, TableOfMacros)
{
    // $USER is kept only where the folder it forms exists; the expected results drop it under
    // Daten and Export, where no PC7 subfolder is made.
    QDir(home.path()).mkpath(QStringLiteral("PC7"));
    QDir(home.path()).mkpath(QStringLiteral("PDF/PC7"));
    const QString h = home.path();
    import_dialog().FileName = QStringLiteral("C:\\Import\\Kunde\\liste.xls");
    Order().CurrentOrderFile = h + QStringLiteral("/auftraege/a1.WOP");
    struct Case {
        QString path;
        QString expected;
    };
    // An empty path gives the home folder; $IMPORT and $OPENDIR give the folder of their file with
    // its trailing separator, in that file's own separator style.
    const Case cases[] = {
        {QString(), h},
        {QStringLiteral("$IMPORT"), QStringLiteral("C:\\Import\\Kunde\\")},
        {QStringLiteral("$OPENDIR"), h + QStringLiteral("/auftraege/")},
        {QStringLiteral("$import"), QStringLiteral("$import")},  // not a macro: letter case counts
        {QStringLiteral("x$IMPORT"), QStringLiteral("x$IMPORT")}, // only the whole text
        {h + QStringLiteral("\\$USER\\PDF"), h + QStringLiteral("\\PC7\\PDF")},
        {h + QStringLiteral("/$USER/PDF"), h + QStringLiteral("/PC7/PDF")},
        {h + QStringLiteral("\\Daten\\$USER\\PDF"), h + QStringLiteral("\\Daten\\PDF")},
        {h + QStringLiteral("/Daten/$USER"), h + QStringLiteral("/Daten")},
        {QStringLiteral("PDF\\$USER"), QStringLiteral("PDF\\PC7")},
        {QStringLiteral("Export\\$USER"), QStringLiteral("Export")},
        {QStringLiteral("$USER\\Export"), QStringLiteral("PC7\\Export")},
        {QStringLiteral("A\\$USER\\B\\$USER"), QStringLiteral("A\\B\\")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePathMacros(c.path), c.expected) << c.path.toStdString();
    // None of these cases may ask anything of the user.
    EXPECT_TRUE(seam->asked().isEmpty());
}

TEST_F(PathMacrosTest, RelativePathMakesTheHomeFolderCurrent)
{
    // The current folder is moved away first, so the check below shows that the call made the home
    // folder current.
    QDir::setCurrent(QDir::tempPath());
    EXPECT_EQ(ResolvePathMacros(QStringLiteral("Export")), QStringLiteral("Export"));
    // Compared canonically so that links in the temporary paths cannot cause a mismatch.
    EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(), QDir(home.path()).canonicalPath());
}

TEST_F(PathMacrosTest, MacroWithoutFolderGivesTheHomeFolderAfterANotice)
{
    // Both sources are empty after SetUp, so each macro falls back to the home folder and shows
    // one notice.
    EXPECT_EQ(ResolvePathMacros(QStringLiteral("$IMPORT")), home.path());
    EXPECT_EQ(ResolvePathMacros(QStringLiteral("$OPENDIR")), home.path());
    ASSERT_EQ(seam->asked().size(), 2);
    EXPECT_TRUE(seam->asked().at(0).text.startsWith(
        QStringLiteral("Das IMPORT-Verzeichnis ist leer (Es wurde noch kein Auftrag importiert)")));
    EXPECT_TRUE(seam->asked().at(1).text.startsWith(
        QStringLiteral("Das OPENDIR-Verzeichnis ist leer (Es wurde noch kein Auftrag geöffnet)")));
    EXPECT_TRUE(seam->asked().at(1).text.contains(home.path()));
}

TEST_F(PathMacrosTest, InABatchTheNoticeGoesToTheLog)
{
    QStringList log;
    SetBatchLogWriter([&log](const QString& line) { log << line; });
    // In a batch the same notice goes through the batch log writer instead of a dialog.
    Program().BatchRunning = true;
    EXPECT_EQ(ResolvePathMacros(QStringLiteral("$OPENDIR")), home.path());
    EXPECT_TRUE(seam->asked().isEmpty());
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.at(0).startsWith(QStringLiteral("Das OPENDIR-Verzeichnis ist leer")));
}

} // namespace
