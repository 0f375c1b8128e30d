// DXF and JPEG plan files of an optimised order.

#include "tests/support/export/CutPlayer.h"
#include "tests/support/export/ExportTestSupport.h"
#include "tests/support/TestSupport.h"

#include "workspace/BatchState.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "export/PlanFiles.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace exporttest;
using Groups = QList<QPair<int, QString>>;

namespace {

const QString Board = QStringLiteral("P|SPAN19|19|2800|2070|4|0|F|3|F|5S");
const QString Bar = QStringLiteral("P|LEISTE|0|2500|0|4|0|F|1|F|5S");
// 2 x 3 pieces of 500 x 300 at (100, 200), strip 1000, direction "F".
const QString GridBlockF = QStringLiteral("T||7|P|0||A|100|200|2|3|500|300|F|1000|F||");

class PlanFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Order().OptimisationResult.clear();
        MainSettings().Sondereinstellung.clear();
        PlanDocumentNumber() = 0;
        OrderErrorFlag = false;
        BatchErrors.clear();
    }
    void TearDown() override
    {
        Order().OptimisationResult.clear();
        MainSettings().Sondereinstellung.clear();
        PlanDocumentNumber() = 0;
        Batch().DxfExportDir.clear();
        Batch().JpgExportDir.clear();
    }
    testsupport::ProgramHome home;
};

// The entities of the ENTITIES section (or of every block), each as its groups.
QList<Groups> entities(const QString& path, const QString& type, bool inBlocks = false)
{
    const Groups all = dxfGroups(path);
    QList<Groups> out;
    QString section;
    bool inside = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].first == 2 && i > 0 && all[i - 1].second == "SECTION")
            section = all[i].second;
        if (all[i].first != 0)
            continue;
        inside = section == (inBlocks ? "BLOCKS" : "ENTITIES") && all[i].second == type;
        if (inside) {
            Groups e;
            for (qsizetype j = i; j < all.size() && (j == i || all[j].first != 0); ++j)
                e << all[j];
            out << e;
        }
    }
    return out;
}

QString value(const Groups& e, int code)
{
    for (const auto& g : e)
        if (g.first == code)
            return g.second;
    return QStringLiteral("<none>");
}

// "x1 y1 x2 y2" of a line.
QString coords(const Groups& line)
{
    return value(line, 10) + ' ' + value(line, 20) + ' ' + value(line, 11) + ' ' + value(line, 21);
}

QStringList lineCoords(const QList<Groups>& lines)
{
    QStringList out;
    for (const Groups& l : lines)
        out << coords(l);
    return out;
}

} // namespace

TEST_F(PlanFilesTest, NoResultTellsAndWritesNothing)
{
    BatchErrors.clear();
    EXPECT_FALSE(ExportDxfSawPlans(home.file("a.DXF"), -1, true));
    EXPECT_FALSE(ExportPlanImages(home.file("a.JPG"), -1));
    // No one to tell (scripted dialogs): the refusal is an error line of the order, once.
    EXPECT_EQ(BatchErrors, "Der Auftrag wurde noch nicht optimiert! \r\n");
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::Files).isEmpty());
}

// An export of all plans numbers its files by the plans' positions and
// replaces the files an earlier export to that name wrote: a file of the
// same kind of name it never wrote ("Auftrag-004.DXF" put there by hand,
// "Auftrag-0012.DXF") stays, also when the next export has fewer plans;
// its own files of plans the result no longer has go.
TEST_F(PlanFilesTest, AllPlansAreNumberedByPositionAndOnlyTheirOwnEarlierFilesGo)
{
    for (const char* old : {"Auftrag-001.DXF", "Auftrag-003.dxf", "Auftrag-004.DXF", "Auftrag-0012.DXF"})
        ASSERT_TRUE(home.writeFile(old, "alt"));
    for (const char* keep : {"Auftrag-1.DXF", "Auftrag-004.JPG", "Auftrag.DXF", "Auftrag-00x.DXF"})
        ASSERT_TRUE(home.writeFile(keep, "bleibt"));
    Order().OptimisationResult = {Board, GridBlockF, Bar, "T||8|P|0||B|0|0|1|1|2500|0|F|0|F||", Board,
                                  "T||9|P|0||C|0|0|1|1|600|400|F|0|T||", "Z|0|N|N"};
    EXPECT_TRUE(ExportDxfSawPlans(home.file("Auftrag.DXF"), -1, true));
    QStringList files = QDir(home.path()).entryList(QDir::Files, QDir::Name);
    // The third plan's file is written over the old one of that name found
    // without regard to case, as every file the program writes (made anew
    // under the export's own name once that one is gone).
    EXPECT_EQ(files, (QStringList{"Auftrag-001.DXF", "Auftrag-0012.DXF", "Auftrag-003.dxf", "Auftrag-004.DXF",
                                  "Auftrag-004.JPG", "Auftrag-00x.DXF", "Auftrag-1.DXF", "Auftrag.DXF"}));
    for (const char* kept : {"Auftrag-004.DXF", "Auftrag-0012.DXF"})
        EXPECT_EQ(home.readFile(kept), QByteArray("alt")) << kept;
    // One plan now: the export's own third file goes, the others stay.
    const QStringList result = Order().OptimisationResult;
    Order().OptimisationResult = {Board, GridBlockF, "Z|0|N|N"};
    EXPECT_TRUE(ExportDxfSawPlans(home.file("Auftrag.DXF"), -1, true));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"Auftrag-001.DXF", "Auftrag-0012.DXF", "Auftrag-004.DXF", "Auftrag-004.JPG",
                           "Auftrag-00x.DXF", "Auftrag-1.DXF", "Auftrag.DXF"}));
    Order().OptimisationResult = result;
    EXPECT_TRUE(ExportDxfSawPlans(home.file("Auftrag.DXF"), -1, true));
    ASSERT_TRUE(QFile::exists(home.file("Auftrag-003.DXF")));
    // The third plan holds the third plan's block only.
    const QList<Groups> texts = entities(home.file("Auftrag-003.DXF"), "TEXT");
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(value(texts[1], 1), "9");

    if (!haveEzdxf())
        GTEST_SKIP() << "python3-ezdxf fehlt: scripts/install-deps";
    const QString summary = runEzdxf(R"PY(
import sys, ezdxf
for f in sys.argv[1:]:
    doc = ezdxf.readfile(f)
    msp = doc.modelspace()
    print(len(msp.query('LINE')), len(msp.query('TEXT')), len(msp.query('INSERT')),
          sorted({e.dxf.layer for e in msp.query('LINE')}))
)PY",
                                     {home.file("Auftrag-001.DXF"), home.file("Auftrag-003.DXF")});
    EXPECT_EQ(summary.trimmed().split('\n'),
              (QStringList{"10 7 1 ['SCHNITT']", "4 2 1 ['SCHNITT']"})) << summary.toStdString();
}

// The files of an export of all plans (DXF or JPEG, as the window writes
// them) replace the earlier export's as one set: when one of them cannot be
// written (a folder stands at its name), none is written and every earlier
// file stays as it was; without the folder in the way the new files take
// the place of the old, and the earlier export's file of a plan the result
// no longer has goes. A file of such a name the program never wrote stays.
TEST_F(PlanFilesTest, AnExportOfAllPlansThatFailsKeepsTheEarlierOnes)
{
    const struct {
        const char* extension;
        std::function<bool(const QString&)> exportAll;
    } exports[] = {
        {".DXF", [](const QString& file) { return ExportDxfSawPlans(file, -1, true); }},
        {".JPG", [](const QString& file) { return ExportPlanImages(file, -1); }},
    };
    for (const auto& e : exports) {
        SCOPED_TRACE(e.extension);
        const QString ext = QString::fromLatin1(e.extension);
        const QString folder = ext.mid(1);
        ASSERT_TRUE(QDir(home.path()).mkpath(folder));
        const auto named = [&](const char* base) { return folder + QLatin1Char('/') + QLatin1String(base) + ext; };
        const auto inFolder = [&] {
            return QDir(home.file(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        };
        const QString record = QStringLiteral(".plandateien.%1").arg(::geteuid());
        ASSERT_TRUE(home.writeFile(named("Auftrag-006"), "von Hand"));
        // The earlier export: five plans.
        Order().OptimisationResult = {Board, GridBlockF, Board, GridBlockF, Board, GridBlockF,
                                      Board, GridBlockF, Board, GridBlockF, "Z|0|N|N"};
        ASSERT_TRUE(e.exportAll(home.file(named("Auftrag"))));
        QMap<QString, QByteArray> earlier;
        for (const char* plan : {"Auftrag-001", "Auftrag-002", "Auftrag-004", "Auftrag-005"})
            earlier.insert(QString::fromLatin1(plan), home.readFile(named(plan)));
        ASSERT_TRUE(QFile::remove(home.file(named("Auftrag-003"))));
        ASSERT_TRUE(QDir(home.path()).mkdir(named("Auftrag-003")));
        Order().OptimisationResult = {Board, GridBlockF, Board, GridBlockF, Board, GridBlockF, "Z|0|N|N"};
        EXPECT_FALSE(e.exportAll(home.file(named("Auftrag"))));
        EXPECT_EQ(inFolder(), (QStringList{record, "Auftrag-001" + ext, "Auftrag-002" + ext, "Auftrag-003" + ext,
                                           "Auftrag-004" + ext, "Auftrag-005" + ext, "Auftrag-006" + ext}));
        for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
            EXPECT_EQ(home.readFile(named(it.key().toLatin1().constData())), it.value()) << it.key().toStdString();
        ASSERT_TRUE(QDir(home.path()).rmdir(named("Auftrag-003")));
        EXPECT_TRUE(e.exportAll(home.file(named("Auftrag"))));
        EXPECT_EQ(inFolder(), (QStringList{record, "Auftrag-001" + ext, "Auftrag-002" + ext, "Auftrag-003" + ext,
                                           "Auftrag-006" + ext}));
        EXPECT_EQ(home.readFile(named("Auftrag-006")), QByteArray("von Hand"));
    }
}

TEST_F(PlanFilesTest, SinglePlanGetsTheGivenNameAndTheTitle)
{
    Order().OptimisationResult = {Board, GridBlockF, Board, "T||9|P|0||C|0|0|1|1|600|400|F|0|T||"};
    EXPECT_TRUE(ExportDxfSawPlans(home.file("Plan.DXF"), 2, true));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList{"Plan.DXF"});
    const QList<Groups> texts = entities(home.file("Plan.DXF"), "TEXT");
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(value(texts[0], 1), "3x SPAN19  2.800 x 2.070 x 19");
    EXPECT_EQ(value(texts[0], 10) + ' ' + value(texts[0], 20) + ' ' + value(texts[0], 40) + ' ' + value(texts[0], 62),
              "0.0000 100.0000 40.0000 1");
    EXPECT_EQ(value(texts[1], 1), "9");
    // Without the title only the label.
    EXPECT_TRUE(ExportDxfSawPlans(home.file("Plan.DXF"), 2, false));
    EXPECT_EQ(entities(home.file("Plan.DXF"), "TEXT").size(), 1);
}

TEST_F(PlanFilesTest, OutlineAndTrimCutsOfASingleTrimValue)
{
    Order().OptimisationResult = {"P|SPAN19|19|2800|2070|4|10|F|3|F|5S"};
    EXPECT_TRUE(ExportDxfSawPlans(home.file("T.DXF"), 1, false));
    const QList<Groups> outline = entities(home.file("T.DXF"), "LINE", true);
    EXPECT_EQ(lineCoords(outline), (QStringList{"-10.0000 10.0000 2790.0000 10.0000", "2790.0000 10.0000 2790.0000 -2060.0000",
                                                "2790.0000 -2060.0000 -10.0000 -2060.0000",
                                                "-10.0000 -2060.0000 -10.0000 10.0000"}));
    EXPECT_EQ(value(outline[0], 62), "1");
    const QList<Groups> cuts = entities(home.file("T.DXF"), "LINE");
    EXPECT_EQ(lineCoords(cuts), (QStringList{"0.0000 10.0000 0.0000 -2060.0000", "-4.0000 10.0000 -4.0000 -2060.0000",
                                             "2790.0000 0.0000 -10.0000 0.0000", "2790.0000 4.0000 -10.0000 4.0000"}));
    for (const Groups& c : cuts) {
        EXPECT_EQ(value(c, 8), "SCHNITT");
        EXPECT_EQ(value(c, 62), "7");
    }
    EXPECT_EQ(entities(home.file("T.DXF"), "INSERT").size(), 1);
}

TEST_F(PlanFilesTest, SawCutsOfAStripRowsFirstBlockWithKerfTwinsAndLabels)
{
    Order().OptimisationResult = {Board, GridBlockF};
    EXPECT_TRUE(ExportDxfSawPlans(home.file("F.DXF"), 1, false));
    EXPECT_EQ(lineCoords(entities(home.file("F.DXF"), "LINE")),
              (QStringList{// two cuts along over the block's length, drawn from the far end
                           "1104.0000 -500.0000 100.0000 -500.0000", "1104.0000 -504.0000 100.0000 -504.0000",
                           "1104.0000 -804.0000 100.0000 -804.0000", "1104.0000 -808.0000 100.0000 -808.0000",
                           // one along the last row over the strip
                           "1100.0000 -1108.0000 100.0000 -1108.0000", "1100.0000 -1112.0000 100.0000 -1112.0000",
                           // two across, one after each column
                           "600.0000 -200.0000 600.0000 -1108.0000", "604.0000 -200.0000 604.0000 -1108.0000",
                           "1104.0000 -200.0000 1104.0000 -1108.0000", "1108.0000 -200.0000 1108.0000 -1108.0000"}));
    const QList<Groups> labels = entities(home.file("F.DXF"), "TEXT");
    ASSERT_EQ(labels.size(), 6);
    // Top-left of the first piece, lowered by the height (a TEXT entity aligned at its top), no layer.
    EXPECT_EQ(value(labels[0], 1) + ' ' + value(labels[0], 10) + ' ' + value(labels[0], 20) + ' ' + value(labels[0], 40),
              "7 110.0000 -250.0000 40.0000");
    EXPECT_EQ(value(labels[0], 8), "<none>");
    EXPECT_EQ(value(labels[5], 10) + ' ' + value(labels[5], 20), "614.0000 -858.0000");

    // Columns first ("T"): one cut across after the first column over the block's width, one over the strip,
    // then one cut along after each of the rows.
    Order().OptimisationResult = {Board, "T||7|P|0||A|0|0|2|1|500|300|F|700|T||"};
    EXPECT_TRUE(ExportDxfSawPlans(home.file("T.DXF"), 1, false));
    EXPECT_EQ(lineCoords(entities(home.file("T.DXF"), "LINE")),
              (QStringList{"500.0000 0.0000 500.0000 -300.0000", "504.0000 0.0000 504.0000 -300.0000",
                           "1004.0000 0.0000 1004.0000 -700.0000", "1008.0000 0.0000 1008.0000 -700.0000",
                           "1004.0000 -300.0000 0.0000 -300.0000", "1004.0000 -304.0000 0.0000 -304.0000"}));
}

TEST_F(PlanFilesTest, EveryPieceOfAStackedStripIsCutAtItsSize)
{
    // A strip 100,3 high along the bottom of the usable board: "Blende"
    // starts it (strip size 100,3), "Regalboden" 560 x 100 is the second
    // block of it (strip size 0) and ends 0,3 above the strip's end. Sawn
    // from the drawing, every piece comes off at its size under both
    // readings of the trims: the cut under the Regalboden is drawn.
    const QStringList result{
        QStringLiteral("P|SPAN19|19|2800|2070|4,4|10;10;10;10|F|1|F|2S"),
        QStringLiteral("T||1|P|0||Boden|0|0|1|1|2780|1945,3|F|2780|F||"),
        QStringLiteral("T||2|P|0||Blende|0|1949,7|1|1|900|80|F|100,3|T||"),
        QStringLiteral("T||3|P|0||Regalboden|904,4|1949,7|1|1|560|100|F|0|F||"),
    };
    const resultline::ParsedResult parsed = resultline::parseResult(result);
    const PlanFileBytes files = PreparePlanFiles(1, result, parsed, DxfPlanOptions{}, true, false);
    ASSERT_TRUE(files.dxfDrawn);
    cutplay::Plan plan = cutplay::planOfDrawing(parsed.plans[0], parsed);
    for (cutplay::Trims reading : {cutplay::Trims::BySaw, cutplay::Trims::InFile}) {
        QStringList faults;
        const QList<cutplay::Cut> cuts = cutplay::dxfCuts(files.dxfBytes, plan, reading, &faults);
        faults << cutplay::play(plan, cuts, reading, cutplay::Checks{true, false});
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }
    // The cut along the Regalboden's bottom edge, with its kerf twin.
    ASSERT_TRUE(home.writeFile("Regal.DXF", files.dxfBytes));
    const QStringList lines = lineCoords(entities(home.file("Regal.DXF"), "LINE"));
    EXPECT_TRUE(lines.contains("1464.4000 -2049.7000 904.4000 -2049.7000")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("1464.4000 -2054.1000 904.4000 -2054.1000")) << lines.join('\n').toStdString();
}

TEST_F(PlanFilesTest, LabelHeightsMirroringAndCncBlocks)
{
    Order().OptimisationResult = {Board, "T||1|P|0||A|0|0|1|1|500|60|F|0|F||", "T||2|P|0||B|0|100|1|1|500|100|F|0|F||",
                                  "T||3|P|0||C|0|300|1|1|500|8|F|0|F||", "T||4|P|0||D|0|400|1|1|60|500|T|0|F||"};
    EXPECT_TRUE(ExportDxfCncPlans(home.file("C.DXF"), 1, false));
    QStringList heights;
    for (const Groups& t : entities(home.file("C.DXF"), "TEXT", true))
        heights << value(t, 40);
    // W 60 -> 25, W 100 -> 40, W 8 -> -1 (as it is written), a turned part takes its placed width.
    EXPECT_EQ(heights, (QStringList{"25.0000", "40.0000", "-1.0000", "25.0000"}));
    EXPECT_EQ(entities(home.file("C.DXF"), "INSERT").size(), 5); // the outline and one per piece
    EXPECT_TRUE(entities(home.file("C.DXF"), "LINE").isEmpty());  // CNC drawings have no cuts

    settings::set("PlanGespiegelt", true);
    settings::set("PlanGespiegeltH", true);
    Order().OptimisationResult = {Board, "T||1|P|0||A|100|200|1|1|500|300|F|0|F||"};
    EXPECT_TRUE(ExportDxfCncPlans(home.file("M.DXF"), 1, false));
    const QList<Groups> piece = entities(home.file("M.DXF"), "LINE", true);
    ASSERT_EQ(piece.size(), 8);
    EXPECT_EQ(coords(piece[4]), "-100.0000 200.0000 -600.0000 200.0000");
    settings::set("PlanGespiegelt", false);
    settings::set("PlanGespiegeltH", false);

    if (!haveEzdxf())
        GTEST_SKIP() << "python3-ezdxf fehlt: scripts/install-deps";
    const QString summary = runEzdxf(R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
inserts = doc.modelspace().query('INSERT')
print(len(inserts), sum(len(doc.blocks[i.dxf.name].query('LINE')) for i in inserts),
      sum(len(doc.blocks[i.dxf.name].query('TEXT')) for i in inserts))
)PY",
                                     {home.file("C.DXF")});
    EXPECT_EQ(summary.trimmed(), "5 20 4") << summary.toStdString();
}

TEST_F(PlanFilesTest, VariantRirNumbersPartsAndOffcutsOnPrintedPlans)
{
    MainSettings().Sondereinstellung = "RIR";
    Order().OptimisationResult = {Board, "T||7|P|0||A|0|0|2|1|500|300|F|0|F||", "R|Rest|5|0|0|Rest||0|400|1|1|800|600|F|0|F|",
                                  "T||8|P|0||B|0|1100|1|1|500|300|F|0|F||"};
    // Without a document number: rows, and the title as asked for.
    EXPECT_TRUE(ExportDxfSawPlans(home.file("R.DXF"), 1, true));
    QStringList texts;
    for (const Groups& t : entities(home.file("R.DXF"), "TEXT"))
        texts << value(t, 1);
    EXPECT_EQ(texts, (QStringList{"3x SPAN19  2.800 x 2.070 x 19", "7", "7", "-1", "8"}));

    PlanDocumentNumber() = 12;
    EXPECT_TRUE(ExportDxfSawPlans(home.file("R.DXF"), 1, true));
    const QList<Groups> t = entities(home.file("R.DXF"), "TEXT");
    texts.clear();
    for (const Groups& e : t)
        texts << value(e, 1);
    EXPECT_EQ(texts, (QStringList{"P 12", "1", "2", "90 5", "6"}));
    EXPECT_EQ(value(t[0], 10) + ' ' + value(t[0], 20) + ' ' + value(t[0], 72), "1400.0000 -60.0000 1");
    EXPECT_EQ(PlanPartCounter(), 6);
}

TEST_F(PlanFilesTest, FailuresAreReportedAndCounted)
{
    Order().OptimisationResult = {Board, GridBlockF, Board};
    EXPECT_FALSE(ExportDxfSawPlans(home.file("fehlt/A.DXF"), -1, false));
    EXPECT_TRUE(OrderErrorFlag);
    EXPECT_EQ(BatchErrors.count("Fehler beim Speichern der Datei"), 2) << BatchErrors.toStdString();
    OrderErrorFlag = false;
    EXPECT_FALSE(ExportPlanImages(home.file("fehlt/A.JPG"), 1));
    EXPECT_TRUE(OrderErrorFlag);
}

TEST_F(PlanFilesTest, PlanPicturesAreProgressiveJpegsCutToTheBoard)
{
    ASSERT_TRUE(home.writeFile("Bild-002.JPG", "alt"));
    Order().OptimisationResult = {Board, GridBlockF, "P|SPAN19|19|1000|500|4|0|F|1|F|5S",
                                  "T||9|P|0||C|0|0|1|1|600|400|F|0|T||", "Z|0|N|N"};
    EXPECT_TRUE(ExportPlanImages(home.file("Bild.JPG"), -1));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files, QDir::Name), (QStringList{"Bild-001.JPG", "Bild-002.JPG"}));
    QImageReader reader(home.file("Bild-002.JPG"));
    const QSize size = reader.size();
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_LT(size.width(), 1000);
    EXPECT_LT(size.height(), size.width()); // cut to the board, 1000 x 500
    EXPECT_TRUE(ExportPlanImages(home.file("Eins.JPG"), 1));
    EXPECT_FALSE(ExportPlanImages(home.file("Drei.JPG"), 3));
    EXPECT_FALSE(QFile::exists(home.file("Drei.JPG")));

    QProcess file;
    file.start("file", {home.file("Bild-001.JPG")});
    if (!file.waitForFinished(20000) || file.exitCode() != 0)
        GTEST_SKIP() << "file fehlt";
    EXPECT_TRUE(file.readAll().contains("progressive")) << "no progressive JPEG";
}

TEST_F(PlanFilesTest, JpegQualityGoesDownUntilTheFileIsSmallEnough)
{
    QImage noise(400, 400, QImage::Format_RGB888);
    quint32 seed = 1;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            noise.setPixel(x, y, seed >> 8);
        }
    ASSERT_TRUE(SaveBitmapAsJpeg(home.file("q90.jpg"), noise));
    ASSERT_TRUE(SaveBitmapAsJpeg(home.file("q20.jpg"), noise, 20));
    const qint64 big = QFileInfo(home.file("q90.jpg")).size(), small = QFileInfo(home.file("q20.jpg")).size();
    ASSERT_LT(small, big);
    EXPECT_TRUE(SaveBitmapAsJpeg(home.file("limit.jpg"), noise, 0, small));
    EXPECT_LE(QFileInfo(home.file("limit.jpg")).size(), small);
    EXPECT_GT(QFileInfo(home.file("limit.jpg")).size(), small * 8 / 10); // stopped at 20, not below
    // Unreachable: the file at the lowest quality is kept and counts as written.
    EXPECT_TRUE(SaveBitmapAsJpeg(home.file("tiny.jpg"), noise, 0, 10));
    EXPECT_GT(QFileInfo(home.file("tiny.jpg")).size(), 10);
    EXPECT_LT(QFileInfo(home.file("tiny.jpg")).size(), small);
}

TEST_F(PlanFilesTest, BoardFilesGoIntoTheBatchFolders)
{
    Order().OptimisationResult = {Board, GridBlockF, Board, "T||9|P|0||C|0|0|1|1|600|400|F|0|T||"};
    Program().HomeDirectory = home.path();
    Batch().DxfExportDir = "dxf";
    Batch().JpgExportDir = home.file("jpg");
    EXPECT_TRUE(ExportBoardPlanFiles("Meier", 17, 2, resultline::parseResult(Order().OptimisationResult)));
    EXPECT_TRUE(QFile::exists(home.file("dxf/Meier-17.DXF")));
    EXPECT_TRUE(QFile::exists(home.file("jpg/Meier-17.JPG")));
    EXPECT_EQ(value(entities(home.file("dxf/Meier-17.DXF"), "TEXT").value(0), 1), "3x SPAN19  2.800 x 2.070 x 19");
}
