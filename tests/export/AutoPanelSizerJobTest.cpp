// The XML writer and the AutoPanelSizer job file.

#include "tests/support/OutsideTools.h"
#include "workspace/OrderErrors.h"
#include "tests/support/TestSupport.h"

#include "workspace/OrderModel.h"
#include "export/AutoPanelSizerJob.h"
#include "export/XmlWriter.h"

#include <QFile>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// Fixture for the job tests: each test gets its own program home, fills rows of the shared order
// grid through row(), and leaves the order as it found it.
class AutoPanelSizerJobTest : public ::testing::Test {
protected:
    // Order() is shared by every test in the run, so the optimisation result is emptied and the
    // grid cut back to one row here; otherwise this file's rows and plans would leak into later
    // tests.
    void TearDown() override
    {
        Order().OptimisationResult.clear();
        Order().SG_Quorix.SetRowCount(1);
    }
    // Writes one grid row as text, growing the grid first when r lies past its last row: row(2,
    // ...) on a one-row grid sets the row count to 3. The literals are decoded as UTF-8 so umlauts
    // reach the grid intact.
    void row(int r, const char* quantity, const char* material, const char* length, const char* width)
    {
        OrderGrid& g = Order().SG_Quorix;
        if (g.RowCount() <= r)
            g.SetRowCount(r + 1);
        g.SetCell(ColMenge, r, QString::fromUtf8(quantity));
        g.SetCell(ColMaterial, r, QString::fromUtf8(material));
        g.SetCell(ColLaenge, r, QString::fromUtf8(length));
        g.SetCell(ColBreite, r, QString::fromUtf8(width));
    }
    testsupport::ProgramHome home;
};

// Element names in document order, "/" for an end tag.
QStringList elementSequence(const QByteArray& xml, QString* error)
{
    QXmlStreamReader reader(xml);
    QStringList names;
    // Reads to the end of the document and keeps the name of each start element, which gives the
    // nesting order the tests compare.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement())
            names << reader.name().toString();
    }
    // The error text is written only when parsing failed, so callers start with an empty QString
    // and must pass a non-null pointer.
    if (reader.hasError())
        *error = reader.errorString();
    return names;
}

} // namespace

// With level 0 each nesting step indents two spaces. For "A x=\"1\"" and "Size pos=\"back\"" the
// text after the first blank stays in the start tag while the end tag keeps only the name. Values
// and the trailing comment are escaped.
TEST_F(AutoPanelSizerJobTest, WriterIndentsClosesAtTheFirstBlankAndComments)
{
    TXMLWriter root;
    TXMLWriter& a = root.AddElement("A x=\"1\"");
    a.AddValue("B", "<Müller & 'Söhne'>", "Kommentar & mehr");
    a.AddFloat("Size pos=\"back\"", 4.4);
    a.AddInt("C", -3);
    QString text;
    root.Serialize("1.0", "UTF-8", text, 0);
    EXPECT_EQ(text.toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "  <A x=\"1\">\r\n"
              "    <B>&lt;Müller &amp; &apos;Söhne&apos;&gt;</B>  <!-->Kommentar &amp; mehr<-->\r\n"
              "    <Size pos=\"back\">4.4</Size>\r\n"
              "    <C>-3</C>\r\n"
              "  </A>\r\n"
              "\r\n");
    QString error;
    // Reparsing the serialised text shows that QXmlStreamReader accepts it as well-formed XML,
    // escaped comment included.
    elementSequence(text.toUtf8(), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // Double quotes are escaped as well as ampersands.
    EXPECT_EQ(XmlEscape("\"&\""), "&quot;&amp;&quot;");
}

TEST_F(AutoPanelSizerJobTest, JobOfAnOptimisedOrder)
{
    // Two board plans of "buche 19" merge into one Material with sheets #1 and #2 (2800 and 2500
    // wide). The LEISTE plan, height 0, adds no sheet. Kerf "4,4" becomes BladeDiameter 4.4. Trims
    // 10;11;12;13 appear as stage 1 front 12 and back 13 and stage 2 front 10 and back 11, once
    // for each stage1shift. The plan's "F" after the trims gives Grain true.
    Order().OptimisationResult = QStringList{
        "P|buche 19|19|2800|2070|4,4|10;11;12;13|F|3|F|5S",
        "P|LEISTE|0|2500|0|4|0;0;0;0|F|1|F|5S",
        "P|buche 19|19|2500|2070|4|10;11;12;13|F|1|F|5S",
    };
    // Quantity "2,5" comes out as 3. The grid's length 600 becomes the part's Width and its width
    // 400 the Length. The material id is upper-cased.
    row(1, "2,5", "buche 19", "600", "400");
    // A row with no sizes adds no Part.
    row(2, "4", "Griff", "", "");
    // The job's name is the XLS base name with "_run.XML": job.XLS gives job_run.XML.
    ASSERT_TRUE(ExportAutoPanelSizerJob(home.file("job.XLS")));
    ASSERT_TRUE(QFile::exists(home.file("job_run.XML")));
    const QByteArray bytes = home.readFile("job_run.XML");
    EXPECT_EQ(QString::fromUtf8(bytes).toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "      <Run>\r\n"
              "        <Id>1</Id>\r\n"
              "        <Name>Schnittplan job.XLS</Name>\r\n"
              "        <Machine>\r\n"
              "          <BladeDiameter>4.4</BladeDiameter>\r\n"
              "        </Machine>\r\n"
              "        <Headcut>\r\n"
              "          <AllowHeadcut>True</AllowHeadcut>\r\n"
              "          <MinEfficiencyEnhancement>5</MinEfficiencyEnhancement>\r\n"
              "        </Headcut>\r\n"
              "        <Optimization>\r\n"
              "          <TimeLimit>inf</TimeLimit>\r\n"
              "          <MaxNumIterations>28</MaxNumIterations>\r\n"
              "        </Optimization>\r\n"
              "        <Materials>\r\n"
              "          <Material>\r\n"
              "            <Id>BUCHE 19</Id>\r\n"
              "            <Grain>true</Grain>\r\n"
              "            <Trim>\r\n"
              "              <Sizes>\r\n"
              "                <Size type=\"base\" pos=\"front\" stage=\"1\" stage1shift=\"width\">12</Size>\r\n"
              "                <Size type=\"base\" pos=\"back\"  stage=\"1\" stage1shift=\"width\">13</Size>\r\n"
              "                <Size type=\"base\" pos=\"front\" stage=\"2\" stage1shift=\"width\">10</Size>\r\n"
              "                <Size type=\"base\" pos=\"back\"  stage=\"2\" stage1shift=\"width\">11</Size>\r\n"
              "                <Size type=\"base\" pos=\"front\" stage=\"1\" stage1shift=\"length\">12</Size>\r\n"
              "                <Size type=\"base\" pos=\"back\"  stage=\"1\" stage1shift=\"length\">13</Size>\r\n"
              "                <Size type=\"base\" pos=\"front\" stage=\"2\" stage1shift=\"length\">10</Size>\r\n"
              "                <Size type=\"base\" pos=\"back\"  stage=\"2\" stage1shift=\"length\">11</Size>\r\n"
              "              </Sizes>\r\n"
              "            </Trim>\r\n"
              "            <Sheets>\r\n"
              "              <Sheet>\r\n"
              "                <Id>BUCHE 19 #1</Id>\r\n"
              "                <Quantity>9999</Quantity>\r\n"
              "                <Length>2070</Length>\r\n"
              "                <Width>2800</Width>\r\n"
              "              </Sheet>\r\n"
              "              <Sheet>\r\n"
              "                <Id>BUCHE 19 #2</Id>\r\n"
              "                <Quantity>9999</Quantity>\r\n"
              "                <Length>2070</Length>\r\n"
              "                <Width>2500</Width>\r\n"
              "              </Sheet>\r\n"
              "            </Sheets>\r\n"
              "          </Material>\r\n"
              "          <Stacking>\r\n"
              "            <MaxNumberSheets>10</MaxNumberSheets>\r\n"
              "            <MaxEfficiencyLoss>20</MaxEfficiencyLoss>\r\n"
              "          </Stacking>\r\n"
              "        </Materials>\r\n"
              "        <Parts>\r\n"
              "          <Part>\r\n"
              "            <Id>#1</Id>\r\n"
              "            <Material>BUCHE 19</Material>\r\n"
              "            <Quantity>3</Quantity>\r\n"
              "            <Length>400</Length>\r\n"
              "            <Width>600</Width>\r\n"
              "          </Part>\r\n"
              "        </Parts>\r\n"
              "      </Run>\r\n"
              "\r\n");
}

TEST_F(AutoPanelSizerJobTest, SeveralMaterialsAndTextsAreValidUtf8Xml)
{
    // Here the plan field is "T", which gives Grain false for SPAN19, and each material gets its
    // own Material and Stacking pair.
    Order().OptimisationResult = QStringList{
        "P|SPAN19|19|2800|2070|4|0;0;0;0|T|1|F|5S",
        "P|MDF19|19|2800|2070|4|0;0;0;0|F|1|F|5S",
    };
    row(1, "1", "Müller & Söhne é", "600", "400");
    const QString file = home.file(QString::fromUtf8("Müller & Söhne é.XLS"));
    ASSERT_TRUE(ExportAutoPanelSizerJob(file));
    const QString job = home.file(QString::fromUtf8("Müller & Söhne é_run.XML"));
    const QByteArray bytes = home.readFile(QString::fromUtf8("Müller & Söhne é_run.XML"));
    // Non-ASCII text stays raw UTF-8 bytes while "&" is escaped. The upper-casing in the Material
    // leaf covers ü, ö and é too.
    EXPECT_TRUE(bytes.contains("<Name>Schnittplan M\xC3\xBCller &amp; S\xC3\xB6hne \xC3\xA9.XLS</Name>"));
    EXPECT_TRUE(bytes.contains("<Material>M\xC3\x9CLLER &amp; S\xC3\x96HNE \xC3\x89</Material>"));
    QString error;
    const QStringList names = elementSequence(bytes, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    QStringList underMaterials;
    for (const QString& n : names)
        if (n == "Material" || n == "Stacking")
            underMaterials << n;
    // The parts' Material leaf comes last.
    EXPECT_EQ(underMaterials, (QStringList{"Material", "Stacking", "Material", "Stacking", "Material"}));
    EXPECT_TRUE(bytes.contains("<Id>SPAN19</Id>\r\n            <Grain>false</Grain>"));

    // The schema-free xmllint check is optional: without the tool the test stops after the
    // in-process parse.
    if (QStandardPaths::findExecutable("xmllint").isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    const testsupport::ToolResult r = testsupport::runTool("xmllint", {"--noout", job});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
}

TEST_F(AutoPanelSizerJobTest, NoBoardPlanNoJob)
{
    // A result whose only plan is a bar plan (height 0) has no board to send, so the export
    // returns false and writes no job file.
    Order().OptimisationResult = QStringList{"P|LEISTE|0|2500|0|4|0|F|1|F|5S"};
    BatchErrors.clear();
    EXPECT_FALSE(ExportAutoPanelSizerJob(home.file("job.XLS")));
    EXPECT_FALSE(QFile::exists(home.file("job_run.XML")));
    // No one to tell (scripted dialogs): the refusal is an error line of the order.
    EXPECT_EQ(BatchErrors, "Der Schnittplan wurde noch nicht optimiert! \r\n");
}
