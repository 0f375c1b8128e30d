/*
 * Exercises the pick lists that fill a list widget from the fixture's master tables: lookups by
 * typed text and kind letters, group listings, text-file lists, the list chosen for the current
 * cell of an order grid, and accepting a pick into the extra-item grid. The expected entries
 * follow from the fixture's tables, so changing those tables changes the counts here. Each test
 * reuses one QListWidget across calls, and the exact comparisons show that a fill replaces the
 * previous entries.
 */
#include "workspace/PickLists.h"
#include "tests/workspace/MasterDataFixture.h"

#include "platform/Codepage.h"

#include <QListWidget>

using masterfixture::MasterDataTest;

namespace {

QStringList entries(const QListWidget& list)
{
    QStringList l;
    for (int i = 0; i < list.count(); ++i)
        l << list.item(i)->text();
    return l;
}

// Empty unless there is a current item that is also selected, so a current item alone does not
// count as the typed key being selected.
QString selected(const QListWidget& list)
{
    return list.currentItem() && list.currentItem()->isSelected() ? list.currentItem()->text() : QString();
}

class PickListsTest : public MasterDataTest {};

} // namespace

// With "AB", a two-letter start match, all 150 articles match, but only the first 101 keys are
// listed in key order, followed by the more entry; the kind string also becomes the tooltip.
TEST_F(PickListsTest, ShortTextsListAtMost101KeysThenTheMoreEntry)
{
    QListWidget list;
    FillLookupList(&list, QStringLiteral("AB"), QStringLiteral("A"));
    const QStringList l = entries(list);
    ASSERT_EQ(l.size(), 102);
    EXPECT_EQ(l.first(), QStringLiteral("AB001"));
    EXPECT_EQ(l.at(100), QStringLiteral("AB101"));
    EXPECT_EQ(l.last(), PickListMoreEntry());
    EXPECT_EQ(list.toolTip(), QStringLiteral("A"));
    // Three letters or more: every key containing the text, in any case.
    FillLookupList(&list, QStringLiteral("b01"), QStringLiteral("A"));
    QStringList expected;
    for (int i = 10; i <= 19; ++i)
        expected << QStringLiteral("AB0%1").arg(i);
    EXPECT_EQ(entries(list), expected);
    // Two letters only match at the start; the typed key is selected.
    FillLookupList(&list, QStringLiteral("gr"), QStringLiteral("A"));
    // Start matches ignore case and come sorted, so Gratis precedes Griff.
    EXPECT_EQ(entries(list), (QStringList{"Gratis", "Griff"}));
    FillLookupList(&list, QStringLiteral("Griff"), QStringLiteral("A"));
    EXPECT_EQ(selected(list), QStringLiteral("Griff"));
    // "ri" occurs inside Griff, but two letters only match at the start.
    FillLookupList(&list, QStringLiteral("ri"), QStringLiteral("A"));
    EXPECT_TRUE(entries(list).isEmpty());
}

TEST_F(PickListsTest, GroupsAndTheWholeGroupEntry)
{
    QListWidget list;
    // A "?" lists the groups as ">" entries together with the articles that have no group.
    FillLookupList(&list, QStringLiteral("?"), QStringLiteral("A"));
    const QStringList groups = entries(list);
    EXPECT_TRUE(groups.contains(QStringLiteral(">G1")));
    EXPECT_TRUE(groups.contains(QStringLiteral(">G2")));
    EXPECT_TRUE(groups.contains(QStringLiteral("AB003"))); // an article without a group
    EXPECT_EQ(groups.last(), PickListMoreEntry());         // more than 100 of them
    // With kind s only services count: Montage appears as its group G1, Anfahrt by its key.
    FillLookupList(&list, QStringLiteral("?"), QStringLiteral("s"));
    EXPECT_EQ(entries(list), (QStringList{">G1", "Anfahrt"}));
    // A group: the entry taking all of it first, then its articles and services.
    FillLookupList(&list, QStringLiteral(">g1"), QStringLiteral("A"));
    const QStringList g1 = entries(list);
    ASSERT_EQ(g1.size(), 1 + 15 + 1 + 1);
    EXPECT_EQ(g1.first(), GroupTakeEntry(QStringLiteral("G1")));
    // The take entry starts with a no-break space, U+00A0.
    EXPECT_EQ(g1.first().at(0), QChar(0xA0));
    EXPECT_TRUE(g1.contains(QStringLiteral("Griff")));
    EXPECT_TRUE(g1.contains(QStringLiteral("Montage")));
    EXPECT_FALSE(g1.contains(QStringLiteral("AB001")));
}

TEST_F(PickListsTest, KindLettersChooseTheTables)
{
    QListWidget list;
    // Upper-case P, S and K choose boards, bars and edges, lower-case s services, and lower-case p
    // also gives boards; several letters merge their tables into one sorted list.
    const std::pair<QString, QStringList> cases[] = {
        {"P", {"MDF19", "SP19"}},
        {"p", {"MDF19", "SP19"}},
        {"S", {"ALU20"}},
        {"s", {"Anfahrt", "Montage"}},
        {"K", {"3mm Buche", "ABS2"}},
        {"PK", {"3mm Buche", "ABS2", "MDF19", "SP19"}},
    };
    for (const auto& [kinds, keys] : cases) {
        FillLookupList(&list, QString(), kinds);
        EXPECT_EQ(entries(list), keys) << kinds.toStdString();
    }
}

TEST_F(PickListsTest, GroupedListOfGroupsAndOfOneGroup)
{
    QListWidget list;
    // With ">" each table lists its groups, from column 18 of boards and column 6 of edges, each
    // followed by its keys without a group, boards before edges.
    FillGroupedLookupList(&list, QStringLiteral(">"), QString(), QStringLiteral("PK"), QString());
    EXPECT_EQ(entries(list), (QStringList{">Span", "MDF19", ">ABS", "3mm Buche"}));
    // A group (upper-cased, ">" added): its keys and the way back.
    FillGroupedLookupList(&list, QStringLiteral("g2"), QString(), QStringLiteral("A"), QStringLiteral("AB002"));
    EXPECT_EQ(entries(list), (QStringList{"AB001", "AB002", ">"}));
    EXPECT_EQ(selected(list), QStringLiteral("AB002"));
    // One entry alone is selected (no way back then); the current cell of
    // the order grid is the default text.
    FillGroupedLookupList(&list, QStringLiteral("Span"), QString(), QStringLiteral("P"), QString());
    EXPECT_EQ(entries(list), QStringList{"SP19"});
    EXPECT_EQ(selected(list), QStringLiteral("SP19"));
    // With no text given, the current cell of the order grid supplies the key to select.
    OrderGrid& g = Order().SG_Quorix;
    g.ReplaceRows({{"", "1", "", "MDF19"}});
    g.SetCurrent(ColMaterial, 1);
    FillGroupedLookupList(&list, QString(), QString(), QStringLiteral("P"));
    EXPECT_EQ(selected(list), QStringLiteral("MDF19"));
}

TEST_F(PickListsTest, TextFileLinesByStartOrContainedText)
{
    home.writeFile("kennungen.txt", codepage::toAnsi(QStringLiteral("Tür links\r\nTür rechts\r\nSeite\r\n\r\nRückwand tür\r\n")));
    QListWidget list;
    FillListFromTextFile(&list, QStringLiteral("Kennungen"), QStringLiteral("tü"));
    EXPECT_EQ(entries(list), (QStringList{"Tür links", "Tür rechts"}));
    FillListFromTextFile(&list, QStringLiteral("Kennungen"), QStringLiteral("TÜR"));
    EXPECT_EQ(entries(list), (QStringList{"Tür links", "Tür rechts", "Rückwand tür"}));
    FillListFromTextFile(&list, QStringLiteral("Kennungen"), QString());
    EXPECT_EQ(list.count(), 4);
    FillListFromTextFile(&list, QStringLiteral("Schnitte"), QString());
    EXPECT_EQ(list.count(), 0);
}

TEST_F(PickListsTest, CellListDependsOnColumnAndRowKind)
{
    home.writeFile("Bemerkungen.TXT", QByteArray("furniert\r\nlackiert\r\n"));
    OrderGrid& g = Order().SG_Quorix;
    g.ReplaceRows({{"", "1", "la", "", "600", "400", "3", "AB", "", "", "2"},
                   {"", "1", "", "A", "600"},
                   {"", "1", "", "an"}});
    QListWidget list;
    struct Case {
        int col, row;
        QString kind;
        QStringList keys;
    };
    const Case cases[] = {
        {ColMaterial, 1, "P", {}},                // "" below: board keys
        {ColMaterial, 2, "S", {"ALU20"}},         // "A" typed, a bar row
        {ColMaterial, 3, "A", {}},                // articles and services
        {ColKanteVorne, 1, "P", {}},              // "3": names a header edge
        {ColKanteLinks, 1, "P", {"ABS2"}},        // edges beginning with "AB"
        {ColBelagOben, 1, "P", {}},               // "2": names a header coating
        {ColBelagUnten, 1, "P", {"MDF19", "SP19"}}, // empty: every board
        {ColBemerkung, 1, "P", {"lackiert"}},     // the remark file
    };
    for (const Case& c : cases) {
        g.SetCurrent(c.col, c.row);
        FillCellPickList(g, &list);
        // LastPickKind reports the kind the last fill chose, one letter as in the cases.
        EXPECT_EQ(LastPickKind(), c.kind.at(0)) << c.col << "/" << c.row;
        // The material lists of rows 1 and 3 are long, so only their being non-empty is checked.
        if (c.col == ColMaterial && c.row != 2)
            EXPECT_FALSE(entries(list).isEmpty()) << c.row;
        else
            EXPECT_EQ(entries(list), c.keys) << c.col << "/" << c.row;
    }
    g.SetCurrent(ColMaterial, 3);
    FillCellPickList(g, &list);
    EXPECT_TRUE(entries(list).contains(QStringLiteral("Anfahrt")));
    // Without the edge panels a digit is an ordinary edge key.
    SetHeaderPanelShown(HeaderPanel::Kante1Panel, false);
    SetHeaderPanelShown(HeaderPanel::Kante2Panel, false);
    g.SetCurrent(ColKanteVorne, 1);
    FillCellPickList(g, &list);
    EXPECT_EQ(entries(list), QStringList{"3mm Buche"});
    // The extra items list articles and services.
    setExtraItems({{"Mon"}});
    Order().SG_Zusatz.SetCurrent(1, 1);
    FillCellPickList(Order().SG_Zusatz, &list);
    EXPECT_EQ(entries(list), QStringList{"Montage"});
}

TEST_F(PickListsTest, F2TakesAWholeGroupOrLooksTheKeyUp)
{
    OrderGrid& z = Order().SG_Zusatz;
    // The first row holds the take entry for G2, the second a service key.
    setExtraItems({{GroupTakeEntry(QStringLiteral("G2"))}, {"Anfahrt"}});
    z.SetCurrent(1, 1);
    // Accepting the take entry replaces that row by the articles of G2, AB001 and AB002, which
    // moves Anfahrt down to row 3.
    AcceptPick(nullptr, z, LookupFillProc());
    ASSERT_EQ(z.DataRowCount(), 3);
    EXPECT_EQ(z.Cell(1, 1), QStringLiteral("AB001"));
    EXPECT_EQ(z.Cell(1, 2), QStringLiteral("AB002"));
    EXPECT_EQ(z.Cell(1, 3), QStringLiteral("Anfahrt"));
    EXPECT_EQ(z.Cell(5, 3), QString()); // not looked up yet
    z.SetCurrent(1, 3);
    // Accepting a plain key looks it up: column 5 gets the kind S and column 4 the price 30,
    // written with two decimals and the fixture's decimal comma.
    AcceptPick(nullptr, z, LookupFillProc());
    EXPECT_EQ(z.Cell(5, 3), QStringLiteral("S"));
    EXPECT_EQ(z.Cell(4, 3), QStringLiteral("30,00"));
}
