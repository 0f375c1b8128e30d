// The tablet cutting plans: a data page and a picture page per board plan,
// at most 18 parts a data page, page size by letter, the tablet folder, the
// print selection's orientation kept for the documents after it.

#include "tests/reports/PrintFixture.h"

#include <QStandardPaths>

#include "platform/AtomicFile.h"
#include "workspace/ResultLine.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/OrderListDocument.h"
#include "reports/TabletPlanDocument.h"
#include "tests/support/OutsideTools.h"

#include <QRegularExpression>

using namespace resultline;

namespace {

// Builds one board-plan header line; count is how many boards are cut to that plan, and the data
// page shows it as "n / count#".
QString boardPlan(const QString& material, int count = 1, qint64 width = 20700)
{
    PlanHeader h;
    h.material = material;
    h.thickness = 19;
    h.length = 28000;
    h.width = width;
    h.kerf = 40;
    h.count = count;
    return planLine(h);
}

QString part(int row, int nx, int ny, qint64 x = 0, qint64 y = 0)
{
    // One Classic-engine part, 1000 by 500, placed at x and y; the row number ties it to a row of
    // the order grid.
    return partLine(Engine::Classic, row, QStringLiteral("P"), QString(), x, y, nx, ny, 1000, 500, false, 0, false,
                    QString(), QString());
}

} // namespace

class TabletPlanTest : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        RegisterTabletPlanDocument();
        // The settings are fixed so every test prints with the same units and size option.
        settings::set("MassCM", false);
        settings::set("LaengeBreiteOption", "Fertigmaß");
    }
    void rows(int n, int quantity = 1)
    {
        OrderGrid& g = Order().SG_Quorix;
        // Row 0 is the header, so n parts need n + 1 rows; the material and the 1000 by 500 sizes
        // match the part lines.
        g.SetRowCount(n + 1);
        for (int r = 1; r <= n; ++r) {
            g.SetCell(1, r, QStringLiteral("Teil%1").arg(r));
            g.SetCell(2, r, QString::number(quantity));
            g.SetCell(4, r, "SPAN");
            g.SetCell(5, r, "1000");
            g.SetCell(6, r, "500");
        }
    }
    QString file(const QString& folder = {}) const
    {
        // With no folder given, the path is inside the fixture's PDF folder.
        return QDir(folder.isEmpty() ? pdfFolder : folder).absoluteFilePath("Meier_MobileSchnittplan.PDF");
    }
    static QString info(const QString& file) { return testsupport::runTool("pdfinfo", {file}).output; }
    static int pages(const QString& file)
    {
        // Reads pdfinfo's "Pages:" line, and mid(6) drops that six-letter label; with no such line
        // the empty string turns into 0.
        return info(file).split('\n').filter(QRegularExpression("^Pages:")).value(0).mid(6).trimmed().toInt();
    }
    static QString pageText(const QString& file, int page)
    {
        const QString n = QString::number(page);
        // The same page is given as first and last, and "-" sends the layout text to standard
        // output.
        return testsupport::runTool("pdftotext", {"-f", n, "-l", n, "-layout", file, "-"}).output;
    }
};

TEST_F(TabletPlanTest, DataAndPicturePagePerBoardPlanInTheirSize)
{
    SKIP_WITHOUT_TOOL("pdfinfo");
    SKIP_WITHOUT_TOOL("pdftotext");
    rows(3, 2);
    Order().OptimisationResult = {boardPlan("SPAN"), part(1, 1, 1), boardPlan("SPAN", 2), part(2, 1, 1),
                                  boardPlan("STANGE", 1, 1), part(3, 1, 1),
                                  boardPlan("SPAN"), part(3, 2, 1)};
    PrintTabletCuttingPlans(QStringLiteral("$"));
    ASSERT_TRUE(QFile::exists(file()));
    EXPECT_EQ(pages(file()), 6);
    // "$" prints pages of 600 x 320 points, while "A" below gives portrait A4, 596 x 842.
    EXPECT_TRUE(info(file()).contains("600 x 320 pts")) << qPrintable(info(file()));
    const QString data = pageText(file(), 3);
    EXPECT_TRUE(data.contains("Material:")) << qPrintable(data);
    EXPECT_TRUE(data.contains("SPAN"));
    // Page 3 is the data page of the second plan, cut twice, and page 4 is its picture page
    // without the data header.
    EXPECT_TRUE(data.contains("2 / 2#"));
    EXPECT_TRUE(data.contains("Teil2"));
    EXPECT_FALSE(pageText(file(), 4).contains("Material:"));
    EXPECT_TRUE(CuttingPlanWalk().PlansFinished);

    QFile::remove(file());
    PrintTabletCuttingPlans(QStringLiteral("A"));
    EXPECT_TRUE(info(file()).contains("596 x 842 pts")) << qPrintable(info(file()));
}

TEST_F(TabletPlanTest, LongPartsListsContinueOnAnotherDataPage)
{
    SKIP_WITHOUT_TOOL("pdftotext");
    rows(25);
    QStringList result = {boardPlan("SPAN")};
    // Parts are set 600 apart in y, so the 25 pieces of 500 never overlap on one board.
    for (int r = 1; r <= 25; ++r)
        result << part(r, 1, 1, 0, (r - 1) * 600);
    Order().OptimisationResult = result;
    PrintTabletCuttingPlans(QStringLiteral("$"));
    // A data page takes at most 18 parts: Teil1 to Teil18, then Teil19 to Teil25 on a second data
    // page, and one picture page.
    ASSERT_EQ(pages(file()), 3);
    const QString first = pageText(file(), 1), second = pageText(file(), 2);
    EXPECT_TRUE(first.contains("Teil18"));
    EXPECT_FALSE(first.contains("Teil19"));
    EXPECT_TRUE(second.contains("Teil19"));
    EXPECT_TRUE(second.contains("Teil25"));
    EXPECT_FALSE(second.contains("Teil17"));
}

TEST_F(TabletPlanTest, TabletFolderNeverMergedAndShown)
{
    rows(1);
    Order().OptimisationResult = {boardPlan("SPAN"), part(1, 1, 1)};
    QDir(home.path()).mkdir("tablet");
    settings::set("SPMobil_Pfad", home.file("tablet"));
    PrintOutputSettings().OutputMode = 0;
    // Merging is switched on, yet the tablet file must stay out of the merge list and be opened
    // once on its own.
    PrintOutputSettings().Merge = true;
    PrintTabletCuttingPlans(QStringLiteral("$"));
    EXPECT_TRUE(QFile::exists(file(home.file("tablet"))));
    EXPECT_TRUE(PrintOutputSettings().MergeFileList.isEmpty());
    EXPECT_EQ(opened().size(), 1);
    EXPECT_TRUE(opened().value(0).endsWith("Meier_MobileSchnittplan.PDF"));
}

TEST_F(TabletPlanTest, OrderListAfterTabletPlansKeepsTheSelectionsOrientation)
{
    SKIP_WITHOUT_TOOL("pdfinfo");
    RegisterOrderListDocuments();
    rows(2);
    Order().OptimisationResult = {boardPlan("SPAN"), part(1, 1, 1), boardPlan("SPAN"), part(2, 1, 1)};
    MainSettings().PrintOrderList = {"SCHNITTPLAN", "AUFTRAGSLISTE"};
    TFO_Drucken& f = FO_Drucken();
    f.CheckBox2->setChecked(true);
    f.TabletSchnittplan->setChecked(true);
    f.CheckBox1->setChecked(true);
    PrintOutputSettings().Orientation = "Q";
    PrintCheckedDocuments(QStringLiteral("$"));
    // The tablet plans use their own page size, but the orientation chosen for the selection is
    // back afterwards.
    EXPECT_EQ(PrintOutputSettings().Orientation, "Q");
    ASSERT_TRUE(QFile::exists(file()));
    EXPECT_EQ(pages(file()), 4);
    const QString list = QDir(pdfFolder).absoluteFilePath("Meier_Auftragsliste.PDF");
    ASSERT_TRUE(QFile::exists(list));
    // The order list after the plans is printed in landscape, 842 points wide.
    EXPECT_TRUE(info(list).contains("842 x 59")) << qPrintable(info(list));
    // qpdf is optional here: the structure check runs only when the tool is installed.
    if (!QStandardPaths::findExecutable("qpdf").isEmpty()) {
        EXPECT_EQ(testsupport::runTool("qpdf", {"--check", file()}).exitCode, 0);
    }
}

// A file that was not written is neither shown nor reported as saved, and the
// orientation comes back also then.
TEST_F(TabletPlanTest, UnwrittenFileIsNotShown)
{
    rows(1);
    Order().OptimisationResult = {boardPlan("SPAN"), part(1, 1, 1)};
    PrintOutputSettings().Orientation = "Q";
    // Only the tablet file fails to write; the hook is cleared straight after so later files are
    // written.
    atomicfile::setWriteFault([](const QString& path) { return path.endsWith("_MobileSchnittplan.PDF"); });
    PrintTabletCuttingPlans(QStringLiteral("A"));
    atomicfile::setWriteFault({});
    EXPECT_FALSE(QFile::exists(file()));
    // No message may claim the file was saved.
    for (const QString& text : asked())
        EXPECT_FALSE(text.contains("gespeichert")) << qPrintable(text);
    EXPECT_EQ(PrintOutputSettings().Orientation, "Q");
}
