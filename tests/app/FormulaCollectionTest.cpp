/*
 * Tests the formula collection's file and window. The file is text: a marker line with a version,
 * a line of column widths, then one line per row, where each cell ends with a bar and bars and
 * backslashes inside it are escaped. The tests cover that format, a round trip that loses nothing,
 * damaged files being reported and kept as backups before they are overwritten, and a window that
 * loads and saves the file in the home folder. Each case starts from fresh program state in a
 * temporary home.
 */
#include "app/FormulaCollection.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class FormulaCollectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what an earlier case left, then points the home folder at the temporary home so
        // that FormulaFileName() resolves there.
        Program().reset();
        Program().HomeDirectory = home.path();
        platform::setRegistryFolder(home.file("registry"));
        // Saved because the window test moves the current folder, and TearDown puts it back.
        oldCurrent = QDir::currentPath();
    }
    void TearDown() override
    {
        // The window is made once per program run; the next case starts without it.
        delete FormelsammlungForm();
        QDir::setCurrent(oldCurrent);
        platform::setRegistryFolder(QString());
    }
    // Rows are 1-based: on an empty grid, row 3 appends three rows before the cells in columns 1
    // and 2 are set.
    static void setRow(GridModel& g, int row, const QString& a, const QString& b)
    {
        while (g.Rows() < row)
            g.AppendRow();
        g.SetCellText(1, row, a);
        g.SetCellText(2, row, b);
    }

    testsupport::TempHome home;
    testsupport::ScriptedSeam scripted;
    platform::ScriptedDialogs* dialogs = scripted.seam;
    QString oldCurrent;
};

} // namespace

TEST_F(FormulaCollectionTest, FileFormatAsDocumented)
{
    GridModel g(2, 0);
    g.SetColumnWidth(1, 200);
    g.SetColumnWidth(2, 150);
    setRow(g, 1, "Breite|Höhe", "a\\b");
    setRow(g, 2, "", "");
    // The wholly empty row 2 is not written. In row 1 the bar becomes \| and the backslash becomes
    // \\, and every cell ends with a bar.
    EXPECT_EQ(FormatFormulaFile(g), "Formelsammlung|1|\r\n200|150|\r\nBreite\\|Höhe|a\\\\b|\r\n");
}

TEST_F(FormulaCollectionTest, RoundTripKeepsBarsBackslashesAndLineBreaks)
{
    const QStringList texts = {"L|B", "zwei\r\nZeilen", "nur\nLF", "ende\\", "\\|\\n", "", "Ä ß €", "|"};
    GridModel g(2, 0);
    for (int i = 0; i < texts.size(); ++i)
        setRow(g, i + 1, "Nr " + QString::number(i), texts.at(i));
    // A row whose first cell is empty but whose second holds text is still saved and loaded.
    setRow(g, texts.size() + 1, "", "mitte");
    const QString path = FormulaFileName();
    QString error;
    ASSERT_TRUE(SaveFormulaFile(g, path, &error)) << error.toStdString();
    EXPECT_EQ(path, home.file("Formelsammlung.DAT"));

    GridModel back(2, 0);
    ASSERT_EQ(LoadFormulaFile(back, path, &error), FormulaLoad::Loaded) << error.toStdString();
    ASSERT_EQ(back.Rows(), texts.size() + 2); // and the empty row to type in
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(back.CellText(2, i + 1), texts.at(i)) << i;
    EXPECT_EQ(back.CellText(2, texts.size() + 1), "mitte");
    EXPECT_EQ(back.CellText(1, texts.size() + 2), "");
}

TEST_F(FormulaCollectionTest, DamagedFilesAreReportedAndNeverOverwritten)
{
    const struct {
        const char* why;
        QByteArray content;
    } cases[] = {
        {"foreign format", QByteArray("\x01\x00TopGrid\xff\xfe", 11)},
        {"no marker", "Breite|L|\r\n"},
        {"open cell", "Formelsammlung|1|\r\n200|200|\r\nA|B\r\n"},
        {"bad escape", "Formelsammlung|1|\r\n200|200|\r\nA\\x|B|\r\n"},
        {"three cells", "Formelsammlung|1|\r\n200|200|\r\nA|B|C|\r\n"},
        {"bad width", "Formelsammlung|1|\r\nbreit|200|\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The home is emptied each round so that the previous round's backup does not push this
        // one to the second backup name.
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        home.writeFile("Formelsammlung.DAT", c.content);
        GridModel g(2, 0);
        QString error;
        EXPECT_EQ(LoadFormulaFile(g, FormulaFileName(), &error), FormulaLoad::Damaged);
        EXPECT_FALSE(error.isEmpty());
        // A failed load leaves the grid with its single row.
        EXPECT_EQ(g.Rows(), 1);

        // Saving over a damaged file first keeps its bytes as Formelsammlung_defekt.DAT, then
        // writes a file that loads again.
        setRow(g, 1, "neu", "L*2");
        ASSERT_TRUE(SaveFormulaFile(g, FormulaFileName(), &error)) << error.toStdString();
        EXPECT_EQ(home.readFile("Formelsammlung_defekt.DAT"), c.content);
        GridModel back(2, 0);
        EXPECT_EQ(LoadFormulaFile(back, FormulaFileName()), FormulaLoad::Loaded);
        EXPECT_EQ(back.CellText(2, 1), "L*2");
    }
    // A second damaged file does not replace the first backup.
    home.writeFile("Formelsammlung.DAT", "kaputt");
    GridModel g(2, 1);
    ASSERT_TRUE(SaveFormulaFile(g, FormulaFileName()));
    // With the first backup name taken, the next damaged file gets the numbered name.
    EXPECT_EQ(home.readFile("Formelsammlung_defekt2.DAT"), "kaputt");
    EXPECT_TRUE(QFile::exists(home.file("Formelsammlung_defekt.DAT")));
}

TEST_F(FormulaCollectionTest, WindowReadsAndWritesItsFileInTheHomeFolder)
{
    EXPECT_EQ(FormelsammlungForm(), nullptr);
    EXPECT_TRUE(SaveFormulaCollection()); // never shown: nothing written
    EXPECT_FALSE(QFile::exists(FormulaFileName()));

    home.writeFile("Formelsammlung.DAT", "Formelsammlung|1|\r\n200|200|\r\nFläche|L*B|\r\n");
    ShowFormulaCollection();
    TFormelsammlungForm* f = FormelsammlungForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Formulas->CellText(1, 1), "Fläche");
    EXPECT_EQ(f->FormelGrid->objectName(), "FormelGrid");
    f->Formulas->SetCellText(2, 2, "2*(L+B)");
    f->Formulas->EndCellEdit(2, 2);
    EXPECT_EQ(f->Formulas->Rows(), 3); // typing in the last row appends one

    const QString other = home.file("Produktion");
    QDir().mkpath(other);
    // The current folder is moved elsewhere to show that the save goes to the home folder, not to
    // a path relative to the current one.
    QDir::setCurrent(other);
    ASSERT_TRUE(SaveFormulaCollection());
    EXPECT_FALSE(QFile::exists(other + "/Formelsammlung.DAT"));
    // Row 2's empty first cell is written as a bare leading bar, and the empty row added by typing
    // is left out.
    EXPECT_EQ(home.readFile("Formelsammlung.DAT"),
              "Formelsammlung|1|\r\n200|200|\r\nFläche|L*B|\r\n|2*(L+B)|\r\n");
    f->hide();
}
