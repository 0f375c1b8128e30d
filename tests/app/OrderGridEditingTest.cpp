// Editing the order grids: edge codes, split, merge, swap, veneer marks,
// heading sort, new rows, pasting, the material line, new edges and typing
// into the grid view.

#include "app/OrderGridEditing.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "foundation/Calculator.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/LibText.h"
#include "foundation/LookupList.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "workspace/OrderErrors.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/support/foundation/MasterBackend.h"
#include <QRegularExpression>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

class OrderGridEditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Order().Reset();
        auto s = std::make_unique<platform::ScriptedDialogs>();
        seam = s.get();
        oldSeam = platform::setDialogs(std::move(s));
        for (const char* key : {"StammdatenAutomatischAbfragen", "TabelleSortieren"})
            settings::set(QString::fromLatin1(key), false);
        settings::set(QStringLiteral("ZusammenfassenSpalteBeruecksichtigen"), QString());
    }
    void TearDown() override
    {
        platform::setDialogs(std::move(oldSeam));
        Order().Reset();
        SetRowColourChooser({});
    }
    OrderGrid& g() { return Order().SG_Quorix; }
    // Rows of cells given as {col, text} pairs.
    void rows(const QVector<QMap<int, QString>>& data)
    {
        g().SetRowCount(int(data.size()) + 1);
        for (int r = 0; r < data.size(); ++r)
            for (auto it = data[r].begin(); it != data[r].end(); ++it)
                g().SetCell(it.key(), r + 1, it.value());
    }
    // The cells of a column in the order the user sees.
    QStringList column(int col)
    {
        QStringList l;
        for (int d = 1; d < g().RowCount(); ++d)
            l << g().Cell(col, g().DataRowAt(d));
        return l;
    }
    QStringList edges(int row)
    {
        QStringList l;
        for (int c = ColKanteVorne; c <= ColKanteRechts; ++c)
            l << g().Cell(c, row);
        return l;
    }
    void optimised() { Order().OptimisationResult = {"P|1|"}; }

    ScopedNumberFormat format{QStringLiteral(",.")};
    platform::ScriptedDialogs* seam = nullptr;
    std::unique_ptr<platform::Dialogs> oldSeam;
};

} // namespace

TEST_F(OrderGridEditingTest, EdgeCodeFillsTheEdgeColumns)
{
    struct Case {
        QString code;
        QStringList edges; // front, left, back, right
    };
    const QList<Case> cases = {
        {"BL", {"Uml", "Uml", "", ""}},   {"bl", {"Uml", "Uml", "", ""}},
        {"A", {"Uml", "Uml", "Uml", "Uml"}}, {"LLL", {"Uml", "", "Uml", ""}},
        {"B", {"", "Uml", "", ""}},       {"", {"x1", "x2", "x3", "x4"}},
    };
    for (const Case& c : cases) {
        rows({{{ColKanteVorne, "x1"}, {ColKanteLinks, "x2"}, {ColKanteHinten, "x3"}, {ColKanteRechts, "x4"},
               {ColKantencode, c.code}}});
        EXPECT_EQ(ApplyEdgeCode(g(), 1, "Uml"), !c.code.isEmpty()) << c.code.toStdString();
        EXPECT_EQ(edges(1), c.edges) << c.code.toStdString();
    }
    EXPECT_EQ(LastEdgeText(), "Uml");
}

TEST_F(OrderGridEditingTest, SplitGivesRowsOfOneAndTheRest)
{
    struct Case {
        QString quantity;
        QStringList after;
    };
    const QList<Case> cases = {
        {"5", {"1", "1", "3"}},
        {"2", {"1", "1"}},
        {"3", {"1", "1", "1"}},
        {"2,5", {"1", "1", "0,5"}}, // the rows add up to the quantity
    };
    for (const Case& c : cases) {
        Order().Reset();
        optimised();
        rows({{{ColMenge, c.quantity}, {ColMaterial, "MDF 19"}}, {{ColMenge, "7"}, {ColMaterial, "SPAN"}}});
        g().SetCurrent(ColMenge, 1);
        EXPECT_TRUE(SplitOrderRow());
        QStringList expected = c.after;
        expected << "7";
        EXPECT_EQ(column(ColMenge), expected) << c.quantity.toStdString();
        EXPECT_EQ(column(ColMaterial).count("MDF 19"), c.after.size());
        EXPECT_TRUE(Order().OrderModified);
        EXPECT_TRUE(Order().OptimisationResult.isEmpty());
    }
}

TEST_F(OrderGridEditingTest, SplitOfLessThanTwoShowsTheNotice)
{
    rows({{{ColMenge, "1"}}});
    g().SetCurrent(ColMenge, 1);
    EXPECT_FALSE(SplitOrderRow());
    EXPECT_EQ(seam->askedTexts(), QStringList{"Bei Zeile Splitten muß als Menge mindestens 2 eingetragen sein."});
    EXPECT_EQ(column(ColMenge), QStringList{"1"});
    EXPECT_FALSE(Order().OrderModified);
}

TEST_F(OrderGridEditingTest, MergeSumsEqualPartsWhatEverTheirIdentifiers)
{
    const QMap<int, QString> part = {{ColMenge, "2"}, {ColMaterial, "MDF 19"}, {ColLaenge, "600"}, {ColBreite, "400"},
                                     {ColKanteVorne, "1"}, {ColBelagOben, "2"}};
    auto with = [&part](int col, const QString& text) {
        QMap<int, QString> p = part;
        p[col] = text;
        return p;
    };
    rows({with(ColKennung, "Seite links"), with(ColKennung, "Seite rechts"), with(ColLaenge, "600,0"),
          with(ColKanteHinten, "3"), with(ColNichtOptimieren, "J"), with(ColDrehung, "1"),
          with(ColUebermassLaenge, "5"), with(ColFuge, "F1"), with(ColMenge, "1,5")});
    optimised();
    g().SetCurrent(ColMenge, 1);
    EXPECT_EQ(MergeEqualParts(MergeScope::Row, 1), 3);
    // The identifier is ignored, the length compares as a number; an edge,
    // the "not optimised" flag, the rotation, an oversize and the veneer
    // group keep rows apart.
    EXPECT_EQ(column(ColMenge), (QStringList{"7,5", "2", "2", "2", "2", "2"}));
    EXPECT_EQ(column(ColKennung)[0], "Seite links");
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
    EXPECT_TRUE(Order().OrderModified);
}

TEST_F(OrderGridEditingTest, MergeAllSelectedAndTheExtraColumn)
{
    auto part = [](const QString& material, const QString& qty, const QString& remark) {
        return QMap<int, QString>{{ColMenge, qty}, {ColMaterial, material}, {ColLaenge, "500"}, {ColBreite, "300"},
                                  {ColBemerkung, remark}};
    };
    const QVector<QMap<int, QString>> data = {part("A", "1", "x"), part("B", "2", "x"), part("A", "3", "y"),
                                              part("B", "4", "x"), part("A", "5", "x")};
    rows(data);
    EXPECT_EQ(MergeEqualParts(MergeScope::All), 3);
    EXPECT_EQ(column(ColMenge), (QStringList{"9", "6"}));

    // Only the selected rows 2, 3 and 5 (display rows) take part.
    rows(data);
    g().Selection().rows = {2, 3, 5};
    EXPECT_EQ(MergeEqualParts(MergeScope::Selected), 1);
    EXPECT_EQ(column(ColMenge), (QStringList{"1", "2", "8", "4"}));

    // The remark named as extra column keeps "y" apart.
    rows(data);
    settings::set("ZusammenfassenSpalteBeruecksichtigen", g().Heading(ColBemerkung));
    EXPECT_EQ(MergeExtraColumn(g()), ColBemerkung);
    EXPECT_EQ(MergeEqualParts(MergeScope::All), 2);
    EXPECT_EQ(column(ColMenge), (QStringList{"6", "6", "3"}));

    // Nothing equal: the result stays.
    rows({part("A", "1", ""), part("B", "1", "")});
    optimised();
    EXPECT_EQ(MergeEqualParts(MergeScope::All), 0);
    EXPECT_FALSE(Order().OptimisationResult.isEmpty());
}

TEST_F(OrderGridEditingTest, SwapLengthWidthOnlyWhereThereIsAWidth)
{
    rows({{{ColLaenge, "600"}, {ColBreite, "400"}}, {{ColLaenge, "2000"}}, {{ColLaenge, "300"}, {ColBreite, "300"}}});
    optimised();
    g().Selection().rows = {2, 3};
    EXPECT_EQ(SwapLengthWidth(SelectedDataRows(g())), 0);
    EXPECT_EQ(column(ColLaenge), (QStringList{"600", "2000", "300"}));
    EXPECT_FALSE(Order().OrderModified);
    EXPECT_FALSE(Order().OptimisationResult.isEmpty());

    EXPECT_EQ(SwapLengthWidth({1, 2, 3}), 1);
    EXPECT_EQ(column(ColLaenge), (QStringList{"400", "2000", "300"}));
    EXPECT_EQ(column(ColBreite), (QStringList{"600", "", "300"}));
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
}

TEST_F(OrderGridEditingTest, ColourGoesToBlockRowsSelectionOrCurrentRow)
{
    rows({{}, {}, {}, {}});
    g().SetCurrent(ColMenge, 4);
    g().SelectBlock(2, 3, 3, 5);
    EXPECT_EQ(RowsToColour(g()), (QList<int>{2, 3}));
    g().Selection().clearBlock();
    g().Selection().rows = {1, 3};
    EXPECT_EQ(RowsToColour(g()), (QList<int>{1, 3}));
    g().Selection().rows.clear();
    EXPECT_EQ(RowsToColour(g()), QList<int>{4});
    ColourRows(QColor(0xC8, 0xFF, 0xC8));
    EXPECT_EQ(g().CellColour(ColMaterial, 4), QColor(0xC8, 0xFF, 0xC8));
    EXPECT_FALSE(g().CellColour(ColMaterial, 3).isValid());
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_EQ(RowColourDialogColours().first(), "ColorA=C8C8C8");
}

TEST_F(OrderGridEditingTest, VeneerMarks)
{
    const QColor mark(0xFF, 0xC8, 0xC8);
    g().SetColumnColor(g().DisplayColOf(ColFuge), grid::fromQColor(mark));
    rows({{{ColFuge, "F1"}, {ColLaenge, "600"}, {ColBreite, "400"}},
          {{ColFuge, "F2"}, {ColLaenge, "700"}, {ColBreite, "300"}},
          {{ColFuge, "F1"}, {ColLaenge, "600"}, {ColBreite, "500"}},
          {{ColFuge, "F2"}, {ColLaenge, "700"}, {ColBreite, "300"}},
          {{ColLaenge, "100"}, {ColBreite, "100"}}});
    g().SetCellColour(ColLaenge, 5, mark);      // loses the mark: no group
    g().SetCellColour(ColBreite, 5, Qt::blue);  // another colour stays
    MarkVeneerSizes();
    auto marked = [&](int col, int row) { return g().CellColour(col, row) == mark; };
    // F1 (600x400, 600x500): lengths only; F2: both.
    EXPECT_TRUE(marked(ColLaenge, 1));
    EXPECT_FALSE(marked(ColBreite, 1));
    EXPECT_TRUE(marked(ColLaenge, 3));
    EXPECT_FALSE(marked(ColBreite, 3));
    EXPECT_TRUE(marked(ColLaenge, 2) && marked(ColBreite, 2) && marked(ColBreite, 4));
    EXPECT_FALSE(g().CellColour(ColLaenge, 5).isValid());
    EXPECT_EQ(g().CellColour(ColBreite, 5), QColor(Qt::blue));

    VeneerCache cache;
    EXPECT_EQ(VeneerSizeMatch(g(), "F1", 1, cache), QChar('L'));
    EXPECT_EQ(VeneerSizeMatch(g(), "F1", 3, cache), QChar('L')); // the first row decides
    g().SetCell(ColLaenge, 3, "650");
    VeneerCache fresh;
    EXPECT_EQ(VeneerSizeMatch(g(), "F1", 1, fresh), QChar('X'));
    g().SetCell(ColBreite, 3, "400,0");
    fresh.clear();
    EXPECT_EQ(VeneerSizeMatch(g(), "F1", 1, fresh), QChar('B'));

    // Without a column colour (white, the window colour) nothing is marked.
    Order().Reset();
    g().SetColumnColor(g().DisplayColOf(ColFuge), grid::kColorNone);
    rows({{{ColFuge, "F1"}, {ColLaenge, "600"}}, {{ColFuge, "F1"}, {ColLaenge, "600"}}});
    MarkVeneerSizes();
    EXPECT_FALSE(g().CellColour(ColLaenge, 1).isValid());
}

TEST_F(OrderGridEditingTest, HeadingSortTogglesAndKeepsColours)
{
    rows({{{ColLaenge, "1000"}, {ColMaterial, "b"}}, {{ColLaenge, "200"}, {ColMaterial, "C"}},
          {{ColLaenge, "30"}, {ColMaterial, "a"}}});
    g().SetCellColour(ColMaterial, 1, Qt::red);
    optimised();
    EXPECT_FALSE(HeadingSortClick(g(), ColLaenge)); // "Tabelle sortieren" is off
    settings::set("TabelleSortieren", true);
    EXPECT_TRUE(HeadingSortClick(g(), ColLaenge));   // numbers, ascending
    EXPECT_EQ(column(ColLaenge), (QStringList{"30", "200", "1000"}));
    EXPECT_EQ(g().CellColour(ColMaterial, 3), QColor(Qt::red));
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
    EXPECT_TRUE(HeadingSortClick(g(), ColLaenge));   // descending
    EXPECT_EQ(column(ColLaenge), (QStringList{"1000", "200", "30"}));
    EXPECT_TRUE(HeadingSortClick(g(), ColMaterial)); // texts without regard to case
    EXPECT_EQ(column(ColMaterial), (QStringList{"a", "b", "C"}));
    optimised();
    EXPECT_FALSE(SortGridRows(g(), ColMaterial, true, false)); // no change: the result stays
    EXPECT_FALSE(Order().OptimisationResult.isEmpty());
    // The direction is kept per column for the whole run: a second click goes
    // the other way (and leaves both columns as they were before this case).
    EXPECT_TRUE(HeadingSortClick(g(), ColMaterial));
    EXPECT_EQ(column(ColMaterial), (QStringList{"C", "b", "a"}));
}

TEST_F(OrderGridEditingTest, CtrlEnterCopiesShiftEnterAddsAnEmptyRow)
{
    rows({{{ColMaterial, "MDF 19"}, {ColMenge, "2"}}});
    g().SetCurrent(ColMaterial, 1);
    EXPECT_FALSE(OrderGridEnterKey(g(), Qt::Key_Return, Qt::NoModifier));
    EXPECT_TRUE(OrderGridEnterKey(g(), Qt::Key_Return, Qt::ControlModifier));
    EXPECT_EQ(column(ColMaterial), (QStringList{"MDF 19", "MDF 19"}));
    EXPECT_EQ(g().CurrentRow(), 2);
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_TRUE(OrderGridEnterKey(g(), Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier));
    EXPECT_EQ(column(ColMaterial), (QStringList{"MDF 19", "MDF 19", ""}));
    EXPECT_EQ(g().CurrentRow(), 3);
    // Not on the last row: only the move.
    g().SetCurrent(ColMaterial, 1);
    EXPECT_TRUE(OrderGridEnterKey(g(), Qt::Key_Return, Qt::ControlModifier));
    EXPECT_EQ(g().RowCount(), 4);
    EXPECT_EQ(g().CurrentRow(), 2);
}

TEST_F(OrderGridEditingTest, PasteFollowsTheTabRuleAndRefusesBadText)
{
    rows({{}, {}});
    g().SetCurrent(ColMaterial, 1);
    PasteIntoOrderGrid(g(), "MDF 19");
    EXPECT_EQ(g().Cell(ColMaterial, 1), "MDF 19");
    g().SetCurrent(ColMaterial, 2);
    PasteIntoOrderGrid(g(), "Boden\t3\t");
    EXPECT_EQ(g().Cell(ColKennung, 2), "Boden");
    EXPECT_EQ(g().Cell(ColMenge, 2), "3");
    EXPECT_TRUE(Order().OrderModified);

    PasteIntoOrderGrid(g(), "Deckel\t1|2\t");
    EXPECT_EQ(seam->askedTexts(), QStringList{"Das Zeichen \"|\" ist in der Auftragsliste nicht erlaubt."});
    EXPECT_EQ(g().Cell(ColKennung, 2), "Boden");

    OrderGrid& extras = Order().SG_Zusatz;
    extras.SetRowCount(2);
    extras.SetCurrent(3, 1);
    PasteIntoOrderGrid(extras, "SCHRAUBE");
    EXPECT_EQ(extras.Cell(1, 1), "SCHRAUBE"); // the extra items start in the first column
    EXPECT_EQ(OrderCellEntryProblem(extras, 1, "\"x"), "Ein Eintrag darf nicht mit einem Anführungszeichen beginnen.");
}

// Column 0 shows the row number; every other cell its own text (an empty
// cell of "Teil nicht Optimieren" shows nothing: the row is optimised).
TEST_F(OrderGridEditingTest, CellsShowRowNumber)
{
    rows({{}, {{ColNichtOptimieren, "N"}}});
    EXPECT_EQ(OrderCellDisplayText(g(), 0, 2), QString("2"));
    EXPECT_FALSE(OrderCellDisplayText(g(), ColNichtOptimieren, 1).has_value());
    EXPECT_FALSE(OrderCellDisplayText(g(), ColNichtOptimieren, 2).has_value());
    EXPECT_FALSE(OrderCellDisplayText(g(), ColMaterial, 1).has_value());
}

TEST_F(OrderGridEditingTest, ExtraItemEditsSetCategoryAndHandPrice)
{
    OrderGrid& extras = Order().SG_Zusatz;
    extras.SetRowCount(2);
    extras.SetCell(1, 1, "GRIFF");
    ExtraCellEditEnded(1, 1);
    EXPECT_EQ(extras.Cell(5, 1), "A");
    ExtraCellEditEnded(4, 1);
    EXPECT_EQ(extras.CellColour(4, 1), HandPriceColour());
}

// ---- with the master tables -------------------------------------------------

namespace {
class MasterDataEditingTest : public OrderGridEditingTest {
protected:
    void SetUp() override
    {
        OrderGridEditingTest::SetUp();
        Program().reset();
        Program().HomeDirectory = home.path();
        ASSERT_TRUE(home.copyFrom(testsupport::dataPath("masterdata")));
        CreateTables();
        for (TDatenBank* t : {Artikel, Platten, Stangen, Kanten, Service})
            t->Open();
    }
    void TearDown() override
    {
        FreeTables();
        Program().reset();
        OrderGridEditingTest::TearDown();
    }
    testsupport::TempHome home;
};
} // namespace

TEST_F(MasterDataEditingTest, MaterialLine)
{
    Stangen->Append();
    Stangen->SetField(1, "ALU 20");
    Stangen->SetField(2, "6000");
    Stangen->Post();
    Platten->Append();
    Platten->SetField(1, "EICHE 19");
    Platten->SetField(2, "2800");
    Platten->SetField(3, "2070");
    Platten->Post();
    EXPECT_EQ(MaterialInfoText("ACRYL"), "Platte ACRYL = 3050 X 2050    19 mm");
    EXPECT_EQ(MaterialInfoText("EICHE 19"), "Platte EICHE 19 = 2800 X 2070 Mit Struktur");
    EXPECT_EQ(MaterialInfoText("ALU 20"), "Stange ALU 20 = 6000");
    EXPECT_EQ(MaterialInfoText("GRIFF"), "Artikel GRIFF");
    EXPECT_EQ(MaterialInfoText("MONTAGE"), "Service MONTAGE   Montage");
    EXPECT_EQ(MaterialInfoText("Gibtsnicht"), "\"Gibtsnicht\" ist nicht vorhanden");

    QString shown;
    SetMaterialInfoSink([&shown](const QString& t) { shown = t; });
    rows({{{ColMaterial, "ALU 20"}}});
    OrderCellEntered(ColMaterial, 1);
    EXPECT_EQ(shown, "Stange ALU 20 = 6000");
    SetMaterialInfoSink({});
}

TEST_F(MasterDataEditingTest, NewEdgesAreAskedForOnce)
{
    testsupport::AttendedSeam attended;
    platform::ScriptedDialogs* seam = attended.seam;
    rows({{{ColKanteVorne, "ABS 2"}, {ColKanteLinks, "3"}, {ColKanteHinten, "ABS 2"}, {ColKanteRechts, "Furnier"}},
          {{ColKanteVorne, "Furnier"}, {ColKanteLinks, "Neu"}}});
    EXPECT_EQ(CheckNewEdges(1), 0); // the setting is off: nothing asked
    EXPECT_TRUE(seam->asked().isEmpty());

    settings::set("StammdatenAutomatischAbfragen", true);
    seam->queueButton(platform::Button::Yes);
    seam->queueButton(platform::Button::No);
    EXPECT_EQ(CheckNewEdges(1), 1);
    EXPECT_EQ(seam->askedTexts(), (QStringList{"Kante \"ABS 2\" nicht vorhanden!\r\nSoll die Kante neu erfasst werden?",
                                               "Kante \"Furnier\" nicht vorhanden!\r\nSoll die Kante neu erfasst werden?"}));
    EXPECT_TRUE(LocateKey("ABS 2", Kanten));
    EXPECT_FALSE(LocateKey("Furnier", Kanten));
    seam->clearAsked();
    seam->queueButton(platform::Button::No);
    EXPECT_EQ(CheckNewEdges(2), 0); // "Furnier" came in an earlier row
    EXPECT_EQ(seam->askedTexts(), QStringList{"Kante \"Neu\" nicht vorhanden!\r\nSoll die Kante neu erfasst werden?"});
}

// An edge typed into the order and taken into the text table is held in
// Windows-1252: its name in its close Latin form, named; the same edge in
// another row or in that form is the record made, never a second one.
TEST_F(MasterDataEditingTest, ANewEdgeATextTableCannotHoldIsNamedAndKeptOnce)
{
    testsupport::AttendedSeam attended;
    platform::ScriptedDialogs* seam = attended.seam;
    rows({{{ColKanteVorne, QString::fromUtf8("Dąb 2")}}, {{ColKanteVorne, "Dab 2"}, {ColKanteHinten, QString::fromUtf8("Dąb 2")}}});
    settings::set("StammdatenAutomatischAbfragen", true);
    seam->queueButton(platform::Button::Yes);
    EXPECT_EQ(CheckNewEdges(1), 1);
    EXPECT_EQ(seam->askedTexts(),
              (QStringList{QString::fromUtf8("Kante \"Dąb 2\" nicht vorhanden!\r\nSoll die Kante neu erfasst werden?"),
                           QString::fromUtf8("Die Tabelle Kanten hält ihre Texte in der Codepage Windows-1252; diese Zeichen "
                                             "kann sie nicht halten. Ein Zeichen mit einer nahen lateinischen Form wird in "
                                             "dieser gespeichert, jedes andere als \"?\":\r\n"
                                             "Datensatz \"Dab 2\", Kante: \"Dąb 2\" wird als \"Dab 2\" gespeichert")}));
    seam->clearAsked();
    EXPECT_EQ(CheckNewEdges(2), 0);
    EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join('\n').toStdString();
    const QStringList records = testsupport::TableRecords(Kanten);
    EXPECT_EQ(records.filter(QRegularExpression("^Dab 2\\|")).size(), 1) << records.join('\n').toStdString();
    ASSERT_TRUE(Kanten->SaveToDat("Kanten.DAT"));
    EXPECT_TRUE(home.readFile("Kanten.DAT").startsWith("Dab 2|")) << home.readFile("Kanten.DAT").toStdString();
}

TEST_F(MasterDataEditingTest, NewEdgesAreReportedWhenNoOneCanAnswer)
{
    rows({{{ColKanteVorne, "ABS 2"}, {ColKanteLinks, "Furnier"}}});
    settings::set("StammdatenAutomatischAbfragen", true);
    BatchErrors.clear();
    Program().BatchRunning = true;
    EXPECT_EQ(CheckNewEdges(1), 0);
    Program().BatchRunning = false;
    EXPECT_TRUE(seam->asked().isEmpty());
    EXPECT_FALSE(LocateKey("ABS 2", Kanten));
    EXPECT_EQ(BatchErrors, "Kante \"ABS 2\" nicht vorhanden! \r\nKante \"Furnier\" nicht vorhanden! \r\n");
    BatchErrors.clear();
}

// ---- typing into the grid view -----------------------------------------------

namespace {
void key(QWidget* w, int k, const QString& text = {}, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, m, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, m, text);
    QApplication::sendEvent(w, &release);
}
void type(QWidget* w, const QString& text)
{
    for (QChar c : text)
        key(w, c.isDigit() ? Qt::Key_0 + c.digitValue() : c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_Space,
            QString(c));
}
} // namespace

class GridViewEditingTest : public MasterDataEditingTest {
protected:
    void SetUp() override
    {
        MasterDataEditingTest::SetUp();
        window = std::make_unique<QWidget>();
        view = new TMyGrid(&Order().SG_Quorix, window.get());
        view->setObjectName("SG_Quorix");
        InstallOrderGridEditing(window.get(), view, nullptr);
        window->resize(1400, 400);
        view->resize(1400, 400);
        window->show();
        SetLookupListDelay(0);
    }
    void TearDown() override
    {
        window.reset();
        MasterDataEditingTest::TearDown();
    }
    // Opens the editor of a cell and returns it.
    QLineEdit* edit(int col, int row)
    {
        const QModelIndex idx = g().index(g().DisplayRowOf(row) - 1, g().DisplayColOf(col));
        view->setCurrentIndex(idx);
        view->edit(idx);
        return openEditor();
    }
    // A cell typed as a user types it, and the warning after Enter ("" none).
    struct Typed {
        int col, row;
        const char* text;
        const char* warning;
    };
    // Types each text into its cell: the cell keeps it, and the warning is
    // the one notice asked (with its closing line), or none.
    void typeAndCheckWarnings(const QList<Typed>& cases)
    {
        for (const Typed& c : cases) {
            SCOPED_TRACE(std::to_string(c.col) + ": " + c.text);
            seam->clearAsked();
            QLineEdit* e = edit(c.col, c.row);
            ASSERT_NE(e, nullptr);
            e->clear();
            type(e, QString::fromUtf8(c.text));
            enter(e);
            EXPECT_EQ(g().Cell(c.col, c.row), QString::fromUtf8(c.text));
            if (*c.warning) {
                ASSERT_EQ(seam->asked().size(), 1);
                EXPECT_EQ(seam->asked()[0].text, QString::fromUtf8(c.warning) + "\r\nSo wird das Teil nicht optimiert.");
            } else {
                EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join("|").toStdString();
            }
        }
    }
    QLineEdit* openEditor()
    {
        for (QLineEdit* e : view->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    void enter(QLineEdit* e)
    {
        key(e, Qt::Key_Return);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<QWidget> window;
    TMyGrid* view = nullptr;
};

TEST_F(GridViewEditingTest, TypedRowWithMaterialLookupAndEdgeCodes)
{
    rows({{}});
    const QList<QPair<int, QString>> typed = {{ColLaenge, "600"}, {ColBreite, "400"}, {ColKanteHinten, "Furnier"},
                                              {ColKanteRechts, "2"}};
    for (const auto& [col, text] : typed) {
        QLineEdit* e = edit(col, 1);
        ASSERT_NE(e, nullptr);
        type(e, text);
        enter(e);
    }
    // "MD" lists the boards beginning with it; Return takes the entry.
    QLineEdit* e = edit(ColMaterial, 1);
    ASSERT_NE(e, nullptr);
    type(e, "MD");
    ASSERT_TRUE(LookupListVisible());
    ASSERT_EQ(LookupListBox()->count(), 1);
    EXPECT_EQ(LookupListBox()->item(0)->text(), "MDF 19");
    key(e, Qt::Key_Return);
    EXPECT_FALSE(LookupListVisible());
    e = openEditor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text(), "MDF 19");
    enter(e);
    // The edge code replaces the typed edges.
    e = edit(ColKantencode, 1);
    ASSERT_NE(e, nullptr);
    type(e, "lb");
    enter(e);
    EXPECT_EQ(g().Cell(ColMaterial, 1), "MDF 19");
    EXPECT_EQ(g().Cell(ColLaenge, 1), "600");
    EXPECT_EQ(g().Cell(ColBreite, 1), "400");
    EXPECT_EQ(edges(1), (QStringList{"Uml", "Uml", "", ""}));
    EXPECT_TRUE(Order().OrderModified);

    // Return moved on into an empty row below the typed one; without it the
    // typed row is the last, and Ctrl+Enter there appends a copy of it.
    ASSERT_EQ(g().DataRowCount(), 2);
    ASSERT_TRUE(g().IsEmptyRow(2));
    g().SetRowCount(2);
    e = edit(ColMenge, 1);
    ASSERT_NE(e, nullptr);
    type(e, "4");
    key(e, Qt::Key_Return, QString(), Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(column(ColMenge), (QStringList{"4", "4"}));
    EXPECT_EQ(column(ColMaterial), (QStringList{"MDF 19", "MDF 19"}));
    EXPECT_EQ(edges(2), (QStringList{"Uml", "Uml", "", ""}));
}

// A quantity, length or width typed that no engine can take is warned about
// at once; the cell keeps it (an order file may hold it too) and the run names it.
TEST_F(GridViewEditingTest, ASizeNoEngineCanTakeIsWarnedAboutAndKept)
{
    rows({{{ColLaenge, "600"}}, {}});
    const QList<Typed> cases = {{ColLaenge, 1, "abc", "Länge \"abc\" ist keine Zahl."},
                 {ColLaenge, 1, "-5", "Länge \"-5\" darf nicht negativ sein."},
                 {ColLaenge, 1, "1e9", "Länge \"1e9\" ist zu groß (höchstens 100.000)."},
                 {ColLaenge, 1, "2800", ""},
                 {ColBreite, 1, "-300", "Breite \"-300\" darf nicht negativ sein."},
                 {ColBreite, 1, "400", ""},
                 {ColLaenge, 1, "0", "Länge \"0\" muss größer als 0 sein."},   // beside a width: no article
                 {ColLaenge, 1, "-0", "Länge \"-0\" muss größer als 0 sein."},
                 {ColBreite, 1, "0", ""},      // 0 x 0: an article row
                 {ColBreite, 1, "500", "Länge \"-0\" muss größer als 0 sein."},
                 {ColLaenge, 1, "600", ""},
                 {ColBreite, 2, "abc", ""},   // no length: an article row
                 {ColMenge, 1, "x", "Stück \"x\" ist keine Zahl."},
                 {ColMenge, 1, "-2", "Stück \"-2\" darf nicht negativ sein."},
                 {ColMenge, 1, "1,5", "Stück \"1,5\" ist keine ganze Zahl."},
                 {ColMenge, 1, "3", ""},
                 {ColMenge, 2, "1,5", ""},     // an article may be a fraction
                 {ColLaenge, 2, "720", "Stück \"1,5\" ist keine ganze Zahl."}};   // now a part
    typeAndCheckWarnings(cases);
}

TEST_F(GridViewEditingTest, TypingKeepsOrDiscardsTheResult)
{
    rows({{{ColLaenge, "600"}}});
    optimised();
    QLineEdit* e = edit(ColBemerkung, 1);
    ASSERT_NE(e, nullptr);
    type(e, "links");
    enter(e);
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_FALSE(Order().OptimisationResult.isEmpty());
    e = edit(ColLaenge, 1);
    ASSERT_NE(e, nullptr);
    type(e, "5");
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
}

TEST_F(GridViewEditingTest, RefusedEntryKeepsTheCell)
{
    rows({{{ColBemerkung, "alt"}}});
    QLineEdit* e = edit(ColBemerkung, 1);
    ASSERT_NE(e, nullptr);
    e->setText("a|b");
    enter(e);
    EXPECT_EQ(g().Cell(ColBemerkung, 1), "alt");
    EXPECT_EQ(seam->askedTexts(), QStringList{"Das Zeichen \"|\" ist in der Auftragsliste nicht erlaubt."});
}

TEST_F(GridViewEditingTest, CalculatorOnAnOperatorReturnsTheNumber)
{
    rows({{}});
    QString shown;
    SetCalculatorRunner([&shown](TCalculatorForm& form) {
        form.Edit1->setText(form.Edit1->text() + "2*3");
        form.CalculatorUpdate();
        shown = form.Edit2->text();
        return int(QDialog::Accepted);
    });
    QLineEdit* e = edit(ColLaenge, 1);
    ASSERT_NE(e, nullptr);
    type(e, "100");
    key(e, Qt::Key_Plus, "+");
    enter(e);
    SetCalculatorRunner({});
    EXPECT_EQ(shown, "= 106");
    EXPECT_EQ(g().Cell(ColLaenge, 1), "106");
}

// The calculator here is the real pop-up: it takes the keys from the cell
// editor while the user finishes the formula, and Enter in it gives the cell
// the result.
TEST_F(GridViewEditingTest, ModalCalculatorLeavesTheEditorAndWritesTheCell)
{
    struct Case {
        QString inCell, inCalculator, result;
    };
    const QList<Case> cases = {{"720-", "19", "701"}, {"-", "500", "-500"}, {"3*", "4", "12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inCell.toStdString());
        rows({{}});
        int opened = 0;
        SetCalculatorRunner([&](TCalculatorForm& form) {
            ++opened;
            QTimer::singleShot(0, &form, [&form, &c] {
                type(form.Edit1, c.inCalculator);
                key(form.Edit1, Qt::Key_Return);
            });
            return form.Run();
        });
        QLineEdit* e = edit(ColLaenge, 1);
        ASSERT_NE(e, nullptr);
        type(e, c.inCell);
        QApplication::processEvents();
        SetCalculatorRunner({});
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(g().Cell(ColLaenge, 1), c.result);
        // The one Enter in the calculator ended the editing of the cell.
        EXPECT_EQ(openEditor(), nullptr);
    }
}

// Typed fast, the keys after the operator are all waiting for the window
// before the calculator opens on it: they go to the calculator in their
// order, and that one Enter gives the cell the result and ends its editing.
// Meanwhile the cell keeps its edit ("-" is never taken as a size).
TEST_F(GridViewEditingTest, KeysTypedWhileTheCalculatorOpensGoToItInOrder)
{
    const struct {
        QList<Qt::Key> typed;
        QString result;
        bool warned; // a length below zero is taken with its warning
    } cases[] = {{{Qt::Key_Minus, Qt::Key_5, Qt::Key_Return}, "-5", true},
                 {{Qt::Key_7, Qt::Key_2, Qt::Key_0, Qt::Key_Minus, Qt::Key_1, Qt::Key_9, Qt::Key_Return}, "701", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result.toStdString());
        rows({{}});
        seam->clearAsked();
        int opened = 0;
        SetCalculatorRunner([&](TCalculatorForm& form) {
            ++opened;
            // Never left waiting: a calculator still open after a while is closed.
            QTimer::singleShot(3000, &form, [&form] { form.reject(); });
            return form.Run();
        });
        view->setCurrentIndex(g().index(g().DisplayRowOf(1) - 1, g().DisplayColOf(ColLaenge)));
        view->setFocus();
        QWindow* w = window->windowHandle();
        ASSERT_NE(w, nullptr);
        // Each key comes from the window system into the window the user
        // typed in, as the display delivers it; all wait in the queue before
        // the first is handled.
        for (Qt::Key k : c.typed)
            for (QTest::KeyAction action : {QTest::Press, QTest::Release})
                QMetaObject::invokeMethod(w, [w, action, k] { QTest::keyEvent(action, w, k); }, Qt::QueuedConnection);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 4000 && (opened == 0 || CalculatorForm().isVisible()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
        SetCalculatorRunner({});
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(g().Cell(ColLaenge, 1), c.result);
        EXPECT_EQ(openEditor(), nullptr);
        const QStringList told = c.warned ? QStringList{OrderCellSizeWarning(g(), ColLaenge, 1)} : QStringList{};
        EXPECT_EQ(seam->askedTexts().join("|").toStdString(), told.join("|").toStdString());
    }
}

// A width of 0 (or none) beside a length makes a bar part: on a board
// material that is a part no engine cuts, warned about as a length of 0 is;
// a length typed before its width is not. On a bar material it is a bar.
TEST_F(GridViewEditingTest, AWidthOfZeroOnABoardMaterialIsWarnedAbout)
{
    Stangen->Append();
    Stangen->SetField(1, "ALU 20");
    Stangen->SetField(2, "6000");
    Stangen->Post();
    rows({{{ColMenge, "2"}, {ColMaterial, "MDF 19"}}, {{ColMenge, "1"}, {ColMaterial, "ALU 20"}}});
    const QList<Typed> cases = {{ColLaenge, 1, "700", ""},   // the width comes next
                 {ColBreite, 1, "0", "Breite \"0\" muss größer als 0 sein."},
                 {ColLaenge, 1, "720", "Breite \"0\" muss größer als 0 sein."},
                 {ColBreite, 1, "0,0", "Breite \"0,0\" muss größer als 0 sein."},
                 {ColBreite, 1, "-0", "Breite \"-0\" muss größer als 0 sein."},
                 {ColBreite, 1, "", "Breite fehlt."},
                 {ColLaenge, 1, "700", ""},
                 {ColBreite, 1, "400", ""},
                 {ColLaenge, 2, "900", ""},
                 {ColBreite, 2, "0", ""},   // a bar
                 {ColLaenge, 2, "1200", ""}};
    typeAndCheckWarnings(cases);
}

// What the plan line cannot hold as a board part is warned about as it is
// typed: a width that rounds to a tenth (written "0", a bar's), a width
// beside a missing length (a board part, no article, whose quantity is
// judged), a width that the edges deducted leave as none. On a bar
// material a tenth is a bar, and without a length its row an article.
TEST_F(GridViewEditingTest, SizesThePlanLineCannotHoldAreWarnedAbout)
{
    Stangen->Append();
    Stangen->SetField(1, "ALU 20");
    Stangen->SetField(2, "6000");
    Stangen->Post();
    settings::set(QStringLiteral("Kantenstaerke"), true);
    rows({{{ColMenge, "2"}, {ColMaterial, "MDF 19"}},
          {{ColMenge, "1"}, {ColMaterial, "ALU 20"}},
          {{ColMenge, "1"}, {ColMaterial, "MDF 19"}, {ColKanteVorne, "K2"}, {ColKanteHinten, "K2"}}});
    const QList<Typed> cases = {
        {ColLaenge, 1, "700", ""},
        {ColBreite, 1, "0,1", "Breite \"0,1\" ist zu klein (mindestens 0,2)."},
        {ColBreite, 1, "0,05", "Breite \"0,05\" ist zu klein (mindestens 0,2)."},
        {ColLaenge, 1, "720", "Breite \"0,05\" ist zu klein (mindestens 0,2)."},
        {ColBreite, 1, "0,15", ""},
        {ColBreite, 1, "400", ""},
        {ColLaenge, 1, "", "Länge fehlt."},
        {ColMenge, 1, "1,5", "Stück \"1,5\" ist keine ganze Zahl."},
        {ColMenge, 1, "2", ""},
        {ColBreite, 1, "450", "Länge fehlt."},
        {ColLaenge, 1, "700", ""},
        {ColBreite, 2, "0,1", ""},   // no length: an article of the bar table
        {ColLaenge, 2, "900", ""},   // a bar
        {ColLaenge, 3, "700", ""},
        {ColBreite, 3, "4",
         "Breite \"4\" ergibt das Schnittmaß 0 (Kanten und Übermaß eingerechnet) und ist zu klein (mindestens 0,2)."},
        {ColBreite, 3, "4,2", ""}};
    typeAndCheckWarnings(cases);
    settings::set(QStringLiteral("Kantenstaerke"), false);
}

// A width column of one decimal place: a typed half rounds away from zero,
// as the run reads sizes ("0,15" is "0,2", no warning), and a width the place
// rounds below the least is named as typed, with what the cell holds.
TEST_F(GridViewEditingTest, AWidthRoundedByItsColumnIsNamedAsTyped)
{
    rows({{{ColMenge, "1"}, {ColMaterial, "MDF 19"}, {ColLaenge, "700"}}});
    const int format = g().GetColumnFormat(ColBreite);
    g().SetColumnFormat(ColBreite, 2 + 12 + 1 * 16); // one decimal place
    for (const auto& [typed, stored, warning] :
         {std::tuple{"0,15", "0,2", ""},
          std::tuple{"0,14", "0,1", "Breite \"0,14\" (gespeichert als \"0,1\") ist zu klein (mindestens 0,2)."}}) {
        SCOPED_TRACE(typed);
        seam->clearAsked();
        QLineEdit* e = edit(ColBreite, 1);
        ASSERT_NE(e, nullptr);
        e->clear();
        type(e, QString::fromUtf8(typed));
        enter(e);
        EXPECT_EQ(g().Cell(ColBreite, 1), QString::fromUtf8(stored));
        if (*warning) {
            ASSERT_EQ(seam->asked().size(), 1);
            EXPECT_EQ(seam->asked()[0].text, QString::fromUtf8(warning) + "\r\nSo wird das Teil nicht optimiert.");
        } else {
            EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join("|").toStdString();
        }
    }
    g().SetColumnFormat(ColBreite, format);
}

TEST_F(GridViewEditingTest, ContextMenuCommands)
{
    rows({{{ColMenge, "3"}, {ColMaterial, "SPAN"}}});
    g().SetCurrent(ColMenge, 1);
    view->syncSelectionToView();
    auto* menu = view->findChild<QMenu*>("QuorixPopupMenu");
    ASSERT_NE(menu, nullptr);
    auto* split = menu->findChild<QAction*>("ZeileSplitten1");
    ASSERT_NE(split, nullptr);
    split->trigger();
    EXPECT_EQ(column(ColMenge), (QStringList{"1", "1", "1"}));
    auto* all = menu->findChild<QAction*>("AllengleichenTeile1");
    ASSERT_NE(all, nullptr);
    all->trigger();
    EXPECT_EQ(column(ColMenge), QStringList{"3"});
    SetRowColourChooser([] { return std::optional<QColor>(QColor(0xC8, 0xC8, 0xFF)); });
    menu->findChild<QAction*>("Zeilefarbigmarkieren1")->trigger();
    EXPECT_EQ(g().CellColour(ColMaterial, 1), QColor(0xC8, 0xC8, 0xFF));
}

TEST_F(OrderGridEditingTest, OrderFontScalesWidthsAndRowHeight)
{
    GridModel& parts = g();
    GridModel& extras = Order().SG_Zusatz;
    QVector<int> widths;
    for (int c = 1; c <= parts.Cols(); ++c)
        widths << parts.Column(c).width;
    const int partsHeight = parts.DefaultRowHeight(), extrasHeight = extras.DefaultRowHeight();
    const int partsSize = parts.FontSize(), extrasSize = extras.FontSize();
    const MainSettingsValues keptSettings = MainSettings();
    {
        TMyGrid quorix(&parts), zusatz(&extras);
        QFont small(QStringLiteral("Arial"));
        small.setPointSizeF(10);
        quorix.setFont(small);
        parts.SetColumnWidth(ColMaterial + 1, 120);
        bool asked = false;
        SetOrderFontChooser([&asked](const QFont&) {
            asked = true;
            QFont big(QStringLiteral("Arial"));
            big.setPointSizeF(15);
            return std::optional<QFont>(big);
        });
        EXPECT_TRUE(ChooseOrderFont(&quorix, &zusatz));
        EXPECT_TRUE(asked);
        EXPECT_EQ(parts.Column(ColMaterial + 1).width, 180);
        EXPECT_EQ(parts.DefaultRowHeight(), 40); // twice 20 pixels
        EXPECT_EQ(extras.DefaultRowHeight(), 40);
        EXPECT_EQ(zusatz.font().pointSizeF(), 15);
        EXPECT_EQ(settings::text("ED_Schriftart"), "Arial, 15");
        SetOrderFontChooser([](const QFont&) { return std::optional<QFont>(); });
        EXPECT_FALSE(ChooseOrderFont(&quorix, &zusatz));
        SetOrderFontChooser({});
    }
    for (int c = 1; c <= parts.Cols(); ++c)
        parts.SetColumnWidth(c, widths[c - 1]);
    parts.SetDefaultRowHeight(partsHeight);
    extras.SetDefaultRowHeight(extrasHeight);
    parts.SetFontSize(partsSize);
    extras.SetFontSize(extrasSize);
    MainSettings() = keptSettings;
}
