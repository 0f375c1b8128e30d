// The master-data check of order rows and the importers' record writers,
// over text tables, SQLite and PostgreSQL.

#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/ToolDialogRunner.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/BoardProperties.h"
#include "masterdata/MasterDataCheck.h"
#include "tests/workspace/MasterDataFixture.h"
#include "tests/support/foundation/MasterBackend.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using testsupport::Backend;

namespace {

// Tests the check that looks up each order row's material in the master tables, and the record
// writers that importers call. The suite runs every test once per backend: text tables, SQLite and
// PostgreSQL. SetUp seeds one record per table and resets the global order, BatchErrors and the
// skip flag. Tests then fill grid rows, script dialog answers through a tool-dialog runner or an
// attended seam, call the check or the writers, and look records up by key, often after reopenAll
// so that what was written is read back. Separate tests cover a real batch process, CNC-text
// analysis, size-slot columns and the cache of first material rows.
QByteArray line(const QMap<int, QString>& fields) { return masterfixture::tableLine(fields); }

// Parameterised by backend. Every suite test starts from the same seeded tables, and the record
// counts the tests expect assume these seeds.
class MasterDataCheckSuite : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        // The seeds are SP19, ALU20, Griff, Montage and ABS2, one record per table. Later tests
        // count on each table starting with exactly one record, and Kunden and Rest start empty.
        home.writeFile("Platten.DAT", line({{1, "SP19"}, {2, "2800"}, {3, "2070"}, {18, "Span"}}));
        home.writeFile("Stangen.DAT", line({{1, "ALU20"}, {2, "6000"}}));
        home.writeFile("Artikel.DAT", line({{1, "Griff"}, {3, "2,5"}}));
        home.writeFile("Service.DAT", line({{1, "Montage"}}));
        home.writeFile("Kanten.DAT", line({{1, "ABS2"}, {2, "2"}}));
        home.writeFile("Kunden.DAT", QByteArray());
        home.writeFile("Rest.DAT", QByteArray());
        // The backend must be selected before its tables are created. pgDatabase receives the
        // database name, which TearDown frees again.
        QUORIX_SELECT_BACKEND(GetParam(), pgDatabase);
        testsupport::CreateBackendTables(GetParam());
        // With this on, CheckRowMasterData looks rows up. RowsThatNeedNoLookupAreTrue turns it off
        // for one call to show that the check then passes every row.
        settings::set("StammdatenAutomatischAbfragen", true);
        Order().Reset();
        BatchErrors.clear();
        // Answer 5 to the board question sets this global flag. Resetting it here keeps an earlier
        // test's answer from silencing the questions of the next test.
        SkipAllMissingBoards() = false;
    }
    void TearDown() override
    {
        // An empty runner removes the scripted dialog answers, so no lambda that holds a dead
        // fixture outlives the test.
        SetToolDialogRunner({});
        Program().BatchRunning = false;
        BatchErrors.clear();
        Order().Reset();
        testsupport::FreeBackendTables(pgDatabase);
    }
    // Order rows: material, length, width.
    void rows(const QList<QStringList>& r)
    {
        // The list is sized ColCnc + 1 so the column constants can index it directly. mid(1) then
        // drops index 0, because ReplaceRows takes cells starting at the first data column.
        QVector<QStringList> cells;
        for (const QStringList& row : r) {
            QStringList c(ColCnc + 1);
            c[ColMenge] = "1";
            // value() gives an empty string for entries the caller left out, so {"Griff"} yields a
            // row with an empty length and width.
            c[ColMaterial] = row.value(0);
            c[ColLaenge] = row.value(1);
            c[ColBreite] = row.value(2);
            c[ColCnc] = row.value(3);
            cells.append(c.mid(1));
        }
        Order().SG_Quorix.ReplaceRows(cells);
    }
    // The board question answers from the list; other tool dialogs are cancelled.
    void answerBoardQuestions(QList<int> answers)
    {
        // The lambda is mutable because takeFirst consumes the scripted answers in order. Once the
        // list is empty, further board questions are rejected, and every other dialog is always
        // rejected.
        SetToolDialogRunner([this, answers](QDialog& d) mutable {
            if (dynamic_cast<TPlattenAbfrageForm*>(&d)) {
                ++boardQuestions;
                return answers.isEmpty() ? int(QDialog::Rejected) : answers.takeFirst();
            }
            if (dynamic_cast<TPlatten_Eigenschaften*>(&d))
                ++propertyDialogs;
            return int(QDialog::Rejected);
        });
    }
    // Writes and reads every table again, as a new run of the program would.
    void reopenAll() { ASSERT_TRUE(testsupport::ReopenBackendTables()); }
    // Walks the whole table with First/Next. A table without records gives 0, because First fails.
    int recordCount(TDatenBank* t)
    {
        int n = 0;
        if (t->First())
            do
                ++n;
            while (t->Next());
        return n;
    }

    testsupport::ProgramHome home;
    QString pgDatabase;
    int boardQuestions = 0;
    int propertyDialogs = 0;
};

// Rows that need no lookup make the check return true without asking anything. These are all rows
// while the setting is off, plus empty, angle-bracketed and quoted materials.
TEST_P(MasterDataCheckSuite, RowsThatNeedNoLookupAreTrue)
{
    testsupport::AttendedSeam attended;
    rows({{"XY19", "600", "400"}, {""}, {"<Korpus>"}, {"\"Text\""}});
    settings::set("StammdatenAutomatischAbfragen", false);
    EXPECT_TRUE(CheckRowMasterData(1, true, true, {})); // the setting is off
    settings::set("StammdatenAutomatischAbfragen", true);
    for (int r = 2; r <= 4; ++r)
        EXPECT_TRUE(CheckRowMasterData(r, true, true, {})) << r;
    EXPECT_TRUE(attended.seam->asked().isEmpty());
    // XY19 is missing, yet with the setting off nothing was created for it.
    EXPECT_FALSE(LocateKey("XY19", Platten));
}

TEST_P(MasterDataCheckSuite, MissingBoardIsAskedOnceAndCreatedWithDefaults)
{
    testsupport::AttendedSeam attended;
    // Entries are separated by spaces as slot=length;width;trim;kerf. The assertions below show
    // that slot 1 sets 2800 and 2070, slot 3 sets 4100 and 1300, and slot 11's 12 and 3,2 are what
    // fields 5 and 6 end with, even though slot 1 also names 10 and 4,4.
    settings::set("StandardMitStruktur", "1=2800;2070;10;4,4 3=4100;1300;; 11=;;12;3,2");
    rows({{"XY19", "600", "400"}, {"XY19", "700", "300"}, {"SP19", "500", "500"}});
    // Answer 1 creates the board from the list above. The properties dialog then opens once and is
    // rejected, yet the record stays.
    answerBoardQuestions({1});
    EXPECT_FALSE(CheckRowMasterData(1, true, true, {}));
    EXPECT_FALSE(CheckRowMasterData(2, true, true, {})); // only the first row of a material is looked up
    EXPECT_FALSE(CheckRowMasterData(3, true, true, {})); // found boards give false too
    EXPECT_EQ(boardQuestions, 1);
    EXPECT_EQ(propertyDialogs, 1);
    // TryPost posts the record still open for editing, so LocateKey sees the new board.
    Platten->TryPost();
    ASSERT_TRUE(LocateKey("XY19", Platten));
    EXPECT_EQ(Platten->GetField(7), "J");
    EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2800);
    EXPECT_EQ(ParseFloat(Platten->GetField(3), 0), 2070);
    // Field 15 is slot 1's stock column (BoardSlotColumns(1).Stock). A slot given a size gets a
    // stock of 1000.
    EXPECT_EQ(ParseFloat(Platten->GetField(15), 0), 1000);
    EXPECT_EQ(ParseFloat(Platten->GetField(10), 0), 4100);
    EXPECT_EQ(ParseFloat(Platten->GetField(17), 0), 1000); // slot 3 keeps its stock in Bestand3
    EXPECT_EQ(ParseFloat(Platten->GetField(5), 0), 12);    // slot 11 sets only trim and kerf
    EXPECT_EQ(ParseFloat(Platten->GetField(6), 0), 3.2);
}

TEST_P(MasterDataCheckSuite, EmptySizeListAndAnswerFiveStopFurtherQuestions)
{
    testsupport::AttendedSeam attended;
    rows({{"NEU1", "600", "400"}, {"NEU2", "600", "400"}, {"NEU3", "600", "400"}});
    // Answer 2 creates NEU1 without the size list. Answer 5 for NEU2 creates nothing and sets the
    // skip flag, so NEU3 is never asked.
    answerBoardQuestions({2, 5});
    CheckRowMasterData(1, true, true, {});
    Platten->TryPost();
    ASSERT_TRUE(LocateKey("NEU1", Platten));
    EXPECT_EQ(Platten->GetField(7), "N");
    // With no size list, the new board gets 3000 by 2000 and a stock of 1000, and field 7 holds
    // "N".
    EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 3000);
    EXPECT_EQ(ParseFloat(Platten->GetField(3), 0), 2000);
    EXPECT_EQ(ParseFloat(Platten->GetField(15), 0), 1000);
    CheckRowMasterData(2, true, true, {}); // answer 5
    CheckRowMasterData(3, true, true, {}); // not asked any more
    EXPECT_EQ(boardQuestions, 2);
    EXPECT_FALSE(LocateKey("NEU2", Platten));
    EXPECT_FALSE(LocateKey("NEU3", Platten));
    // The order-file reader clears the answer before it checks its rows.
    ClearBoardQuestionAnswer();
    // Once the flag is cleared, NEU3 is asked again. This third question finds the scripted list
    // empty and is rejected.
    CheckRowMasterData(3, true, true, {});
    EXPECT_EQ(boardQuestions, 3);
}

TEST_P(MasterDataCheckSuite, BoardFromThePlanLines)
{
    testsupport::AttendedSeam attended;
    // The P line carries name, thickness, length, width, kerf and four edge trims. The assertions
    // below read these from fields 4, 2, 3, 6 and 59 to 62.
    Order().OptimisationResult = {"P|SPAN19|19|2800|2070|4,4|10;10;5;5;|T|3|F|5S", "T||1|P|0||x|0|0|1|1|600|400|F|0|F||",
                                  "Z|0,001|N|N"};
    rows({{"span19", "600", "400"}});
    bool button2 = false;
    // Button 2 is enabled only because a plan line matches the material. The match ignores case
    // here, since the row names span19 and the plan names SPAN19. Answer 3 takes the sizes from
    // that plan line.
    SetToolDialogRunner([&](QDialog& d) {
        if (auto* f = dynamic_cast<TPlattenAbfrageForm*>(&d)) {
            button2 = f->Button2->isEnabled();
            EXPECT_EQ(f->windowTitle(), "Platte neu erfassen");
            EXPECT_TRUE(f->Memo1->toPlainText().startsWith("Platte \"span19\" nicht vorhanden!"));
            return 3;
        }
        return int(QDialog::Rejected);
    });
    CheckRowMasterData(1, true, true, Order().OptimisationResult);
    EXPECT_TRUE(button2);
    Platten->TryPost();
    // The record keeps the key as the row wrote it, in lower case, not the plan's spelling.
    ASSERT_TRUE(LocateKey("span19", Platten));
    EXPECT_EQ(Platten->GetField(4), "19");
    EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2800);
    EXPECT_EQ(ParseFloat(Platten->GetField(3), 0), 2070);
    EXPECT_EQ(ParseFloat(Platten->GetField(6), 0), 4.4);
    EXPECT_EQ(ParseFloat(Platten->GetField(59), 0), 10);
    EXPECT_EQ(ParseFloat(Platten->GetField(60), 0), 10);
    EXPECT_EQ(ParseFloat(Platten->GetField(61), 0), 5);
    EXPECT_EQ(ParseFloat(Platten->GetField(62), 0), 5);
    EXPECT_EQ(Platten->GetField(5), "");
    EXPECT_EQ(Platten->GetField(7), "N");
}

TEST_P(MasterDataCheckSuite, BarsArticlesAndServices)
{
    testsupport::AttendedSeam attended;
    // Slot 1 of the bar defaults gives length 6000. The assertions read the second value, 5, back
    // from field 17.
    settings::set("StandardStangen", "1=6000;5;4");
    rows({{"PFG1", "600", "400"}, {"Griff"}, {"Montage"}, {"Knopf"}, {"Knopf"}, {"Zapfen"}});
    answerBoardQuestions({});
    // PFG1 has both sizes yet becomes a bar. It is created from the defaults without any board
    // question.
    EXPECT_FALSE(CheckRowMasterData(1, true, true, {})); // "PFG" with both sizes is a bar
    EXPECT_EQ(boardQuestions, 0);
    ASSERT_TRUE(LocateKey("PFG1", Stangen));
    EXPECT_EQ(ParseFloat(Stangen->GetField(2), 0), 6000);
    EXPECT_EQ(ParseFloat(Stangen->GetField(17), 0), 5);
    EXPECT_FALSE(LocateKey("PFG1", Platten));
    EXPECT_TRUE(CheckRowMasterData(2, true, true, {}));
    EXPECT_TRUE(CheckRowMasterData(3, true, true, {}));  // a service
    // With the second argument false, the service row gives false even though Montage exists.
    EXPECT_FALSE(CheckRowMasterData(3, false, true, {})); // services only with askArticle
    attended.seam->queueButton(platform::Button::Yes);
    EXPECT_FALSE(CheckRowMasterData(4, true, true, {}));
    // Knopf appears again in a later row and is not asked again, because only the first row of a
    // material is looked up.
    CheckRowMasterData(5, true, true, {}); // asked once
    attended.seam->queueButton(platform::Button::No);
    EXPECT_FALSE(CheckRowMasterData(6, true, true, {}));
    // The question text joins its two sentences with CRLF. Only Knopf, which was answered Yes, is
    // created.
    EXPECT_EQ(attended.seam->askedTexts(),
              (QStringList{"Artikel \"Knopf\" nicht vorhanden!\r\nSoll der Artikel neu erfasst werden?",
                           "Artikel \"Zapfen\" nicht vorhanden!\r\nSoll der Artikel neu erfasst werden?"}));
    Artikel->TryPost();
    EXPECT_TRUE(LocateKey("Knopf", Artikel));
    EXPECT_FALSE(LocateKey("Zapfen", Artikel));
}

TEST_P(MasterDataCheckSuite, ABatchAsksNothingAndCreatesNothing)
{
    testsupport::AttendedSeam attended;
    rows({{"XY19", "600", "400", ""}, {"PFG1", "1000"}, {"Griff2"}, {"XY19", "500", "500"}});
    Order().SG_Quorix.SetCell(ColKanteVorne, 1, "Eiche");
    // In a batch, every missing record is written to the batch log as a "FEHLER:" line ending in a
    // space. Nothing is asked and nothing is created.
    Program().BatchRunning = true;
    QStringList log;
    SetBatchLogWriter([&log](const QString& l) { log.append(l); });
    answerBoardQuestions({1});
    for (int r = 1; r <= 4; ++r)
        CheckRowMasterData(r, true, true, {});
    CheckRowEdges(1, "");
    CreateBoardOnRequest("XY20", "19", "");
    SetBatchLogWriter({});
    EXPECT_EQ(boardQuestions, 0);
    EXPECT_TRUE(attended.seam->asked().isEmpty());
    // XY19 appears only once in the log, because row 4 repeats row 1's material. CheckRowEdges and
    // CreateBoardOnRequest log the same way as the row check.
    EXPECT_EQ(log, (QStringList{"FEHLER: Platte \"XY19\" nicht vorhanden! ", "FEHLER: Stange \"PFG1\" nicht vorhanden! ",
                                "FEHLER: Artikel \"Griff2\" nicht vorhanden! ", "FEHLER: Kante \"Eiche\" nicht vorhanden! ",
                                "FEHLER: Platte \"XY20\" nicht vorhanden! "}));
    // Each table still holds only its seed record.
    EXPECT_EQ(recordCount(Platten), 1);
    EXPECT_EQ(recordCount(Stangen), 1);
    EXPECT_EQ(recordCount(Artikel), 1);
    EXPECT_EQ(recordCount(Kanten), 1);
}

// A row's kind is read from its sizes as the engines read them: a width of 0
// (or none) beside a length is a bar, not a board without a width, unless
// the material is a board's (no bar of its name is looked for or made: the
// run names the part without a width); a length of 0 without a width is an
// article; a length of 0 beside a width is a board (whose length the run
// refuses).
TEST_P(MasterDataCheckSuite, ARowsKindFollowsItsSizesAsTheEnginesReadThem)
{
    testsupport::AttendedSeam attended;
    // NEU6's width "-0" reads as zero and counts as a bar, just like "0", "0,0" and an empty
    // width. The two SP19 rows log nothing, because SP19 is a board.
    rows({{"NEU1", "900", "0"}, {"NEU2", "700", "0,0"}, {"NEU3", "600", ""}, {"NEU4", "0", ""},
          {"NEU5", "0", "400"}, {"NEU6", "600", "-0"}, {"NEU7", "600", "400"}, {"SP19", "700", "0"},
          {"SP19", "700", ""}});
    const int bars = recordCount(Stangen);
    Program().BatchRunning = true;
    QStringList log;
    SetBatchLogWriter([&log](const QString& l) { log.append(l); });
    for (int r = 1; r <= 9; ++r)
        CheckRowMasterData(r, true, true, {});
    // Batch mode never writes a bar, so the count taken before the checks is unchanged.
    EXPECT_EQ(recordCount(Stangen), bars);
    SetBatchLogWriter({});
    EXPECT_EQ(log, (QStringList{"FEHLER: Stange \"NEU1\" nicht vorhanden! ", "FEHLER: Stange \"NEU2\" nicht vorhanden! ",
                                "FEHLER: Stange \"NEU3\" nicht vorhanden! ", "FEHLER: Artikel \"NEU4\" nicht vorhanden! ",
                                "FEHLER: Platte \"NEU5\" nicht vorhanden! ", "FEHLER: Stange \"NEU6\" nicht vorhanden! ",
                                "FEHLER: Platte \"NEU7\" nicht vorhanden! "}));
}

TEST_P(MasterDataCheckSuite, EdgesAreAskedForTheirThickness)
{
    testsupport::AttendedSeam attended;
    rows({{"SP19", "600", "400"}});
    OrderGrid& g = Order().SG_Quorix;
    // ABS2 exists and <Kante> is skipped, so only Eiche and Buche are asked for a thickness.
    g.SetCell(ColKanteVorne, 1, "ABS2");
    g.SetCell(ColKanteLinks, 1, "Eiche");
    g.SetCell(ColKanteHinten, 1, "<Kante>");
    g.SetCell(ColKanteRechts, 1, "Buche");
    // The answers are consumed in order. "abc" is refused with a message that is acknowledged with
    // Ok, then "1,5" is accepted, and the Buche question is cancelled.
    attended.seam->queueText("abc");
    attended.seam->queueButton(platform::Button::Ok);
    attended.seam->queueText("1,5");
    attended.seam->queueText("", platform::Button::Cancel);
    CheckRowEdges(1, "");
    const QList<platform::DialogRequest> asked = attended.seam->asked();
    ASSERT_EQ(asked.size(), 4);
    EXPECT_EQ(asked[0].caption, "Kante neu anlegen");
    EXPECT_EQ(asked[0].text, "Stärke der Kante Eiche");
    EXPECT_EQ(asked[0].initialText, "2");
    EXPECT_EQ(asked[1].kind, platform::DialogRequest::Kind::Message); // "abc" is no thickness
    // After a refused answer, the question is asked again with the refused text as its preset.
    EXPECT_EQ(asked[2].initialText, "abc");
    EXPECT_EQ(asked[3].text, "Stärke der Kante Buche");
    EXPECT_EQ(asked[3].initialText, "1,5"); // the last answer is the next preset
    Kanten->TryPost();
    ASSERT_TRUE(LocateKey("Eiche", Kanten));
    // The accepted thickness is stored in field 2. The cancelled Buche question creates no record.
    EXPECT_EQ(ParseFloat(Kanten->GetField(2), 0), 1.5);
    EXPECT_FALSE(LocateKey("Buche", Kanten));
}

TEST_P(MasterDataCheckSuite, ImportersWriters)
{
    testsupport::AttendedSeam attended;
    settings::set("StandardStangen", "2=5000;;");
    // Answer 2 creates NEU19. Answer 4 for NEU20 creates nothing, and SP19 exists, so it is never
    // asked. That makes two questions.
    answerBoardQuestions({2, 4});
    // The trailing space is trimmed from the key. The thickness goes to field 4 and "12,5" to
    // field 12.
    CreateBoardOnRequest("NEU19 ", "19", "12,5");
    CreateBoardOnRequest("NEU20", "19", "");
    CreateBoardOnRequest("SP19", "25", ""); // exists: nothing
    EnsureArticle("Knopf");
    EnsureArticle("Griff");
    // The bar takes slot 2's length of 5000 from StandardStangen and stores it in field 5, which
    // is BarSlotColumns(2).Length.
    EnsureBar("PROFIL");
    // The key is trimmed. An existing edge such as ABS2 is updated in place rather than
    // duplicated, so Kanten ends with two records.
    StoreEdge(" Eiche ", "1", "0,8");
    StoreEdge("ABS2", "3", "1");
    EXPECT_EQ(boardQuestions, 2);
    reopenAll();
    ASSERT_TRUE(LocateKey("NEU19", Platten));
    EXPECT_EQ(Platten->GetField(1), "NEU19");
    EXPECT_EQ(Platten->GetField(7), "N");
    EXPECT_EQ(ParseFloat(Platten->GetField(4), 0), 19);
    EXPECT_EQ(ParseFloat(Platten->GetField(12), 0), 12.5);
    EXPECT_FALSE(LocateKey("NEU20", Platten));
    ASSERT_TRUE(LocateKey("SP19", Platten));
    // The existing board keeps its empty thickness. A different thickness on the request does not
    // overwrite it.
    EXPECT_EQ(Platten->GetField(4), "");
    EXPECT_TRUE(LocateKey("Knopf", Artikel));
    EXPECT_EQ(recordCount(Artikel), 2);
    ASSERT_TRUE(LocateKey("PROFIL", Stangen));
    EXPECT_EQ(ParseFloat(Stangen->GetField(5), 0), 5000);
    ASSERT_TRUE(LocateKey("Eiche", Kanten));
    EXPECT_EQ(ParseFloat(Kanten->GetField(3), 0), 0.8);
    ASSERT_TRUE(LocateKey("ABS2", Kanten));
    EXPECT_EQ(ParseFloat(Kanten->GetField(2), 0), 3);
    EXPECT_EQ(recordCount(Kanten), 2);
}

TEST_P(MasterDataCheckSuite, SizeSlotsOfBoardsAndBars)
{
    // The arguments are name, slot, kerf, a fourth value, a flag, width and length. A width of 0
    // makes PROFIL a bar.
    StoreMaterialSizeSlot({"PROFIL", 1, 4, 5, "N", 0, 6000});
    StoreMaterialSizeSlot({"SP19", 3, 4.4, 10, "J", 1300, 4100});
    // A length of 0 stores nothing, and so does an empty name. That leaves Stangen with ALU20 and
    // PROFIL, and Platten with only SP19.
    StoreMaterialSizeSlot({"LEER", 1, 4, 5, "N", 100, 0}); // no length: nothing
    StoreMaterialSizeSlot({"", 1, 4, 5, "N", 100, 100});
    reopenAll();
    EXPECT_EQ(recordCount(Stangen), 2);
    EXPECT_EQ(recordCount(Platten), 1);
    ASSERT_TRUE(LocateKey("PROFIL", Stangen));
    EXPECT_EQ(ParseFloat(Stangen->GetField(2), 0), 6000);
    // The stock of the written slot becomes 9999. For SP19's slot 3 that is field 17, matching
    // BoardSlotColumns(3).Stock.
    EXPECT_EQ(ParseFloat(Stangen->GetField(10), 0), 9999);
    EXPECT_EQ(ParseFloat(Stangen->GetField(17), 0), 5);
    ASSERT_TRUE(LocateKey("SP19", Platten));
    EXPECT_EQ(ParseFloat(Platten->GetField(10), 0), 4100);
    EXPECT_EQ(ParseFloat(Platten->GetField(11), 0), 1300);
    EXPECT_EQ(ParseFloat(Platten->GetField(17), 0), 9999);
    EXPECT_EQ(ParseFloat(Platten->GetField(6), 0), 4.4);
    EXPECT_EQ(Platten->GetField(7), "J");
    EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2800); // slot 1 untouched
}

// A key a text table cannot hold (letters without a close Latin form: held
// with "?" for them, it would stand for every name of that form) is refused
// by name on every road an order or an import stores one, and nothing is
// written; a database holds such keys as given.
TEST_P(MasterDataCheckSuite, AKeyATextTableCannotHoldIsRefusedOnEveryRoad)
{
    // Only the text backend refuses these keys. SQLite and PostgreSQL store them, which is why
    // every expectation below branches on this flag.
    const bool text = GetParam() == Backend::Text;
    const auto u = [](const char* t) { return QString::fromUtf8(t); };
    {
        testsupport::AttendedSeam attended;
        rows({{u("ΔΟΚΟΣ 19"), "600", "400"}});
        answerBoardQuestions({2});
        CheckRowMasterData(1, true, true, {});
        // The text backend shows the refusal as a message instead of the board question, and posts
        // nothing.
        EXPECT_EQ(boardQuestions, text ? 0 : 1);
        EXPECT_EQ(attended.seam->askedTexts(),
                  text ? QStringList{KeyNotHeldMessage(Platten, u("ΔΟΚΟΣ 19"))} : QStringList());
        Platten->TryPost();
    }
    // The writers run as a batch, so each refusal goes into BatchErrors instead of a dialog. The
    // log writer swallows the batch log lines.
    Program().BatchRunning = true;
    SetBatchLogWriter([](const QString&) {});
    EnsureArticle(u("ΒΙΔΑ"));
    EnsureBar(u("ΡΑΒΔΟΣ"));
    StoreEdge(u("ΤΑΙΝΙΑ"), "1", "");
    StoreMaterialSizeSlot({u("ΠΛΑΚΑ 19"), 1, 4, 5, "N", 2070, 2800});
    SetBatchLogWriter({});
    Program().BatchRunning = false;
    reopenAll();
    const std::pair<TDatenBank*, QString> stored[] = {{Platten, u("ΔΟΚΟΣ 19")}, {Artikel, u("ΒΙΔΑ")},
                                                      {Stangen, u("ΡΑΒΔΟΣ")},   {Kanten, u("ΤΑΙΝΙΑ")},
                                                      {Platten, u("ΠΛΑΚΑ 19")}};
    // The batch names each key it refused as an error of the run.
    QString refusals;
    for (const auto& [table, key] : stored) {
        EXPECT_EQ(LocateKey(key, table), !text) << key.toStdString();
        // The first key was refused in the attended block, where it appeared as a message, so it
        // is not among the batch errors.
        if (text && key != stored[0].second)
            refusals += OrderErrorLine(KeyNotHeldMessage(table, key), QString()) + QStringLiteral("\r\n");
    }
    // Each refusal is one OrderErrorLine ending in CRLF, in the order the writers were called.
    EXPECT_EQ(BatchErrors, refusals);
    // A database holds the seed plus every new key. The seed plus NEU19 is not involved here, so a
    // database ends with 3 boards and 2 of each other kind.
    EXPECT_EQ(recordCount(Platten), text ? 1 : 3);
    EXPECT_EQ(recordCount(Artikel), text ? 1 : 2);
    EXPECT_EQ(recordCount(Stangen), text ? 1 : 2);
    EXPECT_EQ(recordCount(Kanten), text ? 1 : 2);
}

TEST_P(MasterDataCheckSuite, LoadingAnOrderCreatesWhatIsMissing)
{
    testsupport::AttendedSeam attended;
    settings::set("StandardStangen", "1=6000;;");
    rows({{"XY19", "600", "400"}, {"PFG1", "1000", "50"}, {"Knopf"}, {"XY19", "300", "200"}});
    Order().SG_Quorix.SetCell(ColKanteVorne, 1, "Eiche");
    // The grid is saved to order-file lines and the order is reset, so that applying the lines
    // loads it as a file would.
    const QStringList lines = OrderFileLines();
    Order().Reset();
    InstallOrderFileMasterDataCalls();
    // The edge hook is silenced so that Eiche asks nothing, leaving the article as the only
    // message.
    OrderHooks().CheckNewEdges = [](int) {};
    SkipAllMissingBoards() = true; // an answer of an earlier order
    // The skip flag set just above is cleared by the reader before it checks its rows, so XY19 is
    // asked once despite appearing twice.
    OrderHooks().ClearBoardQuestionAnswer = [] { ClearBoardQuestionAnswer(); };
    answerBoardQuestions({2});
    attended.seam->queueButton(platform::Button::Yes); // the article
    ApplyOrderFileLines(lines, "Auftrag.WOP", true);
    // The default hooks are restored so that later tests run the ordinary order-file behaviour.
    OrderHooks() = OrderFileHooks();
    EXPECT_EQ(boardQuestions, 1);
    EXPECT_EQ(attended.seam->askedTexts(),
              QStringList{"Artikel \"Knopf\" nicht vorhanden!\r\nSoll der Artikel neu erfasst werden?"});
    reopenAll();
    EXPECT_TRUE(LocateKey("XY19", Platten));
    // PFG1, with both sizes, is created as a bar from StandardStangen without being asked.
    EXPECT_TRUE(LocateKey("PFG1", Stangen));
    EXPECT_TRUE(LocateKey("Knopf", Artikel));
}

// backendName gives each instantiation a readable name in the test output.
INSTANTIATE_TEST_SUITE_P(Backends, MasterDataCheckSuite,
                         testing::Values(Backend::Text, Backend::Sqlite, Backend::Postgres), testsupport::backendName);

// The program itself in a batch run: an order naming a missing board, bar
// and article opens no dialog, logs each missing record once and leaves the
// master tables as they were.
TEST(MasterDataCheckBatch, OpeningAnOrderWithMissingMasterDataChangesNoTable)
{
    testsupport::TempHome home;
    home.writeFile("Platten.DAT", line({{1, "SP19"}, {2, "2800"}, {3, "2070"}}));
    home.writeFile("Stangen.DAT", line({{1, "ALU20"}, {2, "6000"}}));
    home.writeFile("Artikel.DAT", line({{1, "Knopf"}}));
    home.writeFile("Service.DAT", line({{1, "Montage"}}));
    home.writeFile("Kanten.DAT", line({{1, "ABS2"}}));
    Order().Reset();
    QVector<QStringList> parts;
    for (const QStringList& r : QList<QStringList>{{"A", "1", "", "XY19", "600", "400"},
                                                   {"B", "1", "", "PFG1", "1000", "50"},
                                                   {"C", "2", "", "Griff"},
                                                   {"D", "1", "", "XY19", "300", "200"}})
        parts.append(r);
    Order().SG_Quorix.ReplaceRows(parts);
    // The file content is built from a grid whose rows begin with leading columns before the
    // material. The order is reset before the program opens the file.
    const QByteArray order = OrderFileContent();
    Order().Reset();
    home.writeFile("Auftrag.WOP", order);
    // The batch script is written in the ANSI codepage, and the log is read back with the same
    // codepage.
    home.writeFile("a.bat", codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Auftrag.WOP\r\n")));
    // Every .DAT file is snapshotted before the run, so the test can prove that no table was added
    // or changed.
    QMap<QString, QByteArray> before;
    for (const QString& f : QDir(home.path()).entryList({"*.DAT"}))
        before.insert(f, home.readFile(f));

    QProcess p;
    testsupport::startBatchProgram(p, home.path(), QStringLiteral("a.bat"), home.path());
    // The run must finish within 120 seconds, or the test fails.
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
    for (const QString& text : {QStringLiteral("FEHLER: Platte \"XY19\" nicht vorhanden!"),
                                QStringLiteral("FEHLER: Stange \"PFG1\" nicht vorhanden!"),
                                QStringLiteral("FEHLER: Artikel \"Griff\" nicht vorhanden!")})
        EXPECT_EQ(log.count(text), 1) << text.toStdString() << "\n" << log.toStdString();
    EXPECT_EQ(QDir(home.path()).entryList({"*.DAT"}), QStringList(before.keys()));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(home.readFile(it.key()), it.value()) << it.key().toStdString();
}

TEST(NeedsCncMachining, Annotations)
{
    // The number format makes "0,3" read as a decimal, which the half-millimetre case depends on.
    ScopedNumberFormat format(QStringLiteral(",."));
    const struct {
        const char* text;
        bool cnc;
    } cases[] = {
        {"DXF 0;0 600;0 600;400 0;400 0;0", false},
        {"DXF 0;0 600;0 600;400 0;400 0;0 0;10", true}, // a sixth point
        {"DXF 0;0 100;50", true},                       // oblique
        {"DXF 0;0 100;0,3", false},                     // under half a millimetre
        {"DXF 0;0 100;0 A1;2;3", true},                 // an arc
        {"DXF 0;0 100;0 /B=5 H=10;10 20;10", false},
        {"H=10;10 150;10", true},
        {"H=10;10 90;10", false},
        {"H=10;10 90;10 H=0;0 0;101", true},
        {"CATx", true},
        {"/S=1/2/3 /B=5", false},
        {"", false},
        {"Bohrung 5", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CncTextNeedsMachining(QString::fromUtf8(c.text)), c.cnc) << c.text;
}

TEST(SizeSlots, ColumnsOfBoardsAndBars)
{
    // These columns match the fields read above: slot 1's stock is field 15, and slot 3's is field
    // 17, where the size-slot tests find 1000 and 9999.
    EXPECT_EQ(BoardSlotColumns(1).Stock, 15);
    EXPECT_EQ(BoardSlotColumns(3).Stock, 17);
    EXPECT_EQ(BoardSlotColumns(10).Length, 34);
    EXPECT_EQ(BoardSlotColumns(10).Width, 35);
    EXPECT_EQ(BoardSlotColumns(10).Stock, 42);
    // Bar slot 2's length is field 5, where EnsureBar stored the 5000 from StandardStangen.
    EXPECT_EQ(BarSlotColumns(2).Length, 5);
    EXPECT_EQ(BarSlotColumns(10).Length, 27);
    EXPECT_EQ(BarSlotColumns(10).Stock, 44);
}

} // namespace

// Whether an earlier row names the same material is learnt once per row, and
// follows the grid: a material changed, a row removed or inserted above the
// rows learnt is seen, rows added below them keep what was learnt.
TEST(FirstMaterialRow, FollowsTheGridAsItChanges)
{
    Order().Reset();
    OrderGrid& g = Order().SG_Quorix;
    // This sizes each row so that index ColMaterial - 1 is the material column, the same offset
    // that rows() gets through mid(1).
    auto material = [&](const QStringList& names) {
        QVector<QStringList> cells;
        for (const QString& n : names) {
            QStringList c(ColMaterial);
            c[ColMaterial - 1] = n;
            cells.append(c);
        }
        g.ReplaceRows(cells);
    };
    material({"A", "B", "A", "C"});
    EXPECT_TRUE(IsFirstMaterialRow("A", 1));
    EXPECT_TRUE(IsFirstMaterialRow("B", 2));
    // The answer compares the given name with the rows above the given row, not with that row's
    // own cell.
    EXPECT_FALSE(IsFirstMaterialRow("A", 3));
    EXPECT_TRUE(IsFirstMaterialRow("C", 4));
    g.SetCell(ColMaterial, 1, "X");
    // Renaming row 1 is seen, so row 3's A becomes the first A.
    EXPECT_TRUE(IsFirstMaterialRow("A", 3));
    EXPECT_FALSE(IsFirstMaterialRow("X", 4));
    // Removing a row shifts the rows below it, and the cache follows the new positions.
    g.RemoveDataRow(1);   // B, A, C
    EXPECT_TRUE(IsFirstMaterialRow("A", 2));
    EXPECT_FALSE(IsFirstMaterialRow("B", 3));
    const int rows = g.RowCount();
    g.SetRowCount(rows + 1);
    g.SetCell(ColMaterial, rows, "C");
    // A row appended below the learnt rows keeps what was learnt, and the C above still counts as
    // an earlier row.
    EXPECT_FALSE(IsFirstMaterialRow("C", rows));
    EXPECT_TRUE(IsFirstMaterialRow("D", rows + 1));
    material({"D", "E"});
    // After ReplaceRows, D is row 1, so D asked at row 2 is not first. A is no longer in the grid,
    // so A is first.
    EXPECT_FALSE(IsFirstMaterialRow("D", 2));
    EXPECT_TRUE(IsFirstMaterialRow("A", 2));
    // The global order is reset so that this grid does not leak into later tests.
    Order().Reset();
}
