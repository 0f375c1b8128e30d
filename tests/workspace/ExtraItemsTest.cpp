/*
 * Tests the extra-items grid SG_Zusatz of the order over the master data of MasterDataTest. It
 * covers filling a row from an article key, repricing on the price choice, inserting a whole
 * group, reacting to edited cells, and keeping prices through the order file. The columns of a row
 * are key, quantity, unit, price and category, as the expected rows show. A cell coloured with
 * HandPriceColour marks a price typed by hand.
 */
#include "workspace/ExtraItems.h"
#include "workspace/PickLists.h"
#include "tests/workspace/MasterDataFixture.h"

#include <QComboBox>

using masterfixture::MasterDataTest;

namespace {

class ExtraItemsTest : public MasterDataTest {
protected:
    // The five cells of grid row r, so a whole row can be compared at once.
    QStringList row(int r) const
    {
        QStringList cells;
        for (int c = 1; c <= 5; ++c)
            cells << Order().SG_Zusatz.Cell(c, r);
        return cells;
    }
};

} // namespace

TEST_F(ExtraItemsTest, LookupFillsUnitPriceAndCategory)
{
    setExtraItems({{"Griff"}, {"montage", "3"}, {"Unbekannt", "", "m", "9,00", "A"}, {"Gratis"}});
    OrderGrid& z = Order().SG_Zusatz;
    // A hand-price colour on row 1's price is cleared once the lookup writes the price.
    z.SetCellColour(4, 1, HandPriceColour());
    EXPECT_TRUE(LookupExtraItem(QStringLiteral("Griff"), 1));
    EXPECT_EQ(row(1), (QStringList{"Griff", "1", "Stk", "1.234,50", "A"}));
    EXPECT_FALSE(z.CellColour(4, 1).isValid());
    // The lower-case key is found and kept as typed, and its quantity of 3 survives.
    EXPECT_TRUE(LookupExtraItem(QStringLiteral("montage"), 2));
    EXPECT_EQ(row(2), (QStringList{"montage", "3", "Std", "55,00", "S"}));
    // An unknown key changes nothing but the empty quantity.
    EXPECT_FALSE(LookupExtraItem(QStringLiteral("Unbekannt"), 3));
    EXPECT_EQ(row(3), (QStringList{"Unbekannt", "1", "m", "9,00", "A"}));
    // A price of 0 is left empty.
    EXPECT_TRUE(LookupExtraItem(QStringLiteral("Gratis"), 4));
    EXPECT_EQ(row(4).at(3), QString());
    // The second price of the price choice.
    Order().Header.set(QStringLiteral("Preisauswahl"), 1);
    EXPECT_TRUE(LookupExtraItem(QStringLiteral("Griff"), 1));
    EXPECT_EQ(row(1).at(3), QStringLiteral("1.500,00"));
    // Row 9 lies beyond the four rows set, so nothing is found.
    EXPECT_FALSE(LookupExtraItem(QStringLiteral("Griff"), 9));
}

TEST_F(ExtraItemsTest, ChangingThePriceChoiceKeepsHandPrices)
{
    setExtraItems({{"Griff", "1", "Stk", "1.234,50", "A"}, {"AB010", "2", "Stk", "7,00", "A"}, {}});
    OrderGrid& z = Order().SG_Zusatz;
    z.SetCellColour(4, 2, HandPriceColour());
    Order().OptimisationResult = QStringList{"P|x|"};
    Order().Header.set(QStringLiteral("Preisauswahl"), 1);
    // Row 1 takes the second price, while row 2 keeps its hand price and its colour. The order
    // counts as modified, but the optimisation result is not cleared.
    RefreshExtraItemPrices();
    EXPECT_EQ(z.Cell(4, 1), QStringLiteral("1.500,00"));
    EXPECT_EQ(z.Cell(4, 2), QStringLiteral("7,00"));
    EXPECT_EQ(z.CellColour(4, 2), HandPriceColour());
    EXPECT_EQ(row(3), (QStringList{"", "", "", "", ""})); // an empty row stays empty
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_FALSE(Order().OptimisationResult.isEmpty());
}

TEST_F(ExtraItemsTest, WholeGroupGoesIntoInsertedRows)
{
    setExtraItems({{"Anfahrt", "1", "pausch", "30,00", "S"}, {"x"}, {"Letzte"}});
    // The first article goes into row 2 in place of "x", and 16 rows are inserted below it, giving
    // 3 + 16 = 19 rows. The service lands in row 18, and "Letzte" moves from row 3 to row 19.
    const int filled = InsertExtraItemGroup(GroupTakeEntry(QStringLiteral("G1")), 2);
    // 16 articles of group "G1" (found without regard to case), then the service.
    EXPECT_EQ(filled, 17);
    OrderGrid& z = Order().SG_Zusatz;
    ASSERT_EQ(z.DataRowCount(), 19);
    EXPECT_EQ(row(2), (QStringList{"AB010", "1", "Stk", "10,50", "A"}));
    EXPECT_EQ(z.Cell(1, 17), QStringLiteral("Griff"));
    EXPECT_EQ(row(18), (QStringList{"Montage", "1", "Std", "55,00", "S"}));
    EXPECT_EQ(z.Cell(1, 19), QStringLiteral("Letzte"));
    EXPECT_EQ(row(1).at(0), QStringLiteral("Anfahrt"));
    // Entries for an empty group name or for "Keine" insert nothing and return 0.
    EXPECT_EQ(InsertExtraItemGroup(QStringLiteral("\"\" komplett übernehmen"), 1), 0);
    EXPECT_EQ(InsertExtraItemGroup(QStringLiteral("\"Keine\" komplett übernehmen"), 1), 0);
    EXPECT_EQ(z.DataRowCount(), 19);
    // Into an empty grid the group is appended.
    setExtraItems({});
    EXPECT_EQ(InsertExtraItemGroup(GroupTakeEntry(QStringLiteral("G2")), 0), 2);
    EXPECT_EQ(z.DataRowCount(), 2);
}

TEST_F(ExtraItemsTest, EditedCellsLookUpMarkOrRefuse)
{
    setExtraItems({{"Montage"}, {"Griff", "1", "Stk", "1.234,50", "A"}});
    OrderGrid& z = Order().SG_Zusatz;
    // Editing the key cell runs the lookup; editing the price cell marks it as a hand price.
    ExtraItemCellEdited(1, 1);
    EXPECT_EQ(row(1), (QStringList{"Montage", "1", "Std", "55,00", "S"}));
    z.SetCell(4, 2, QStringLiteral("999"));
    ExtraItemCellEdited(4, 2);
    EXPECT_EQ(z.CellColour(4, 2), HandPriceColour());
    // An unknown key gets the category "A" and keeps the rest.
    z.SetCell(1, 2, QStringLiteral("Neu"));
    z.SetCell(5, 2, QString());
    ExtraItemCellEdited(1, 2);
    EXPECT_EQ(row(2), (QStringList{"Neu", "1", "Stk", "999", "A"}));
    // A text that would end the section of the order file is refused.
    z.SetCell(1, 2, QStringLiteral("\"Zitat|x"));
    // The refusal asks the user once through the scripted dialogs. The expected cell shows the
    // quote dropped and "|" turned into "/".
    ExtraItemCellEdited(1, 2);
    EXPECT_EQ(seam->askedTexts().size(), 1);
    EXPECT_EQ(z.Cell(1, 2), QStringLiteral("Zitat/x"));
}

TEST_F(ExtraItemsTest, ThePriceChoiceOfTheWindowRepricesOnlyOnTheUsersChoice)
{
    QWidget page;
    auto* price = new QComboBox(&page);
    price->setObjectName(QStringLiteral("Preisauswahl"));
    price->addItems({"Preis1", "Preis2"});
    ConnectExtraItems(&page);
    setExtraItems({{"Griff", "1", "Stk", "1.234,50", "A"}});
    // Keeps the header's price choice in step with the box, so a repricing reads index 1.
    QObject::connect(price, &QComboBox::currentIndexChanged, price,
                     [](int i) { Order().Header.set(QStringLiteral("Preisauswahl"), i); });
    // Loading an order sets the choice without repricing.
    price->setCurrentIndex(1);
    EXPECT_EQ(Order().SG_Zusatz.Cell(4, 1), QStringLiteral("1.234,50"));
    // Only activated, the signal of a choice made by the user, reprices; setCurrentIndex emits
    // currentIndexChanged alone.
    emit price->activated(1);
    EXPECT_EQ(Order().SG_Zusatz.Cell(4, 1), QStringLiteral("1.500,00"));
}

TEST_F(ExtraItemsTest, APriceWithThousandsSeparatorsSurvivesTheOrderFile)
{
    setExtraItems({{"Griff"}});
    ASSERT_TRUE(LookupExtraItem(QStringLiteral("Griff"), 1));
    ASSERT_EQ(Order().SG_Zusatz.Cell(4, 1), QStringLiteral("1.234,50"));
    // Writes the order out as file lines and reads them back. The price must come back with its
    // thousands separator intact and still parse to 1234.5.
    const QStringList lines = OrderFileLines();
    ApplyOrderFileLines(lines, QStringLiteral("x.WOP"), false);
    EXPECT_EQ(Order().SG_Zusatz.Cell(4, 1), QStringLiteral("1.234,50"));
    EXPECT_EQ(ParseFloat(Order().SG_Zusatz.Cell(4, 1), 0), 1234.5);
}
