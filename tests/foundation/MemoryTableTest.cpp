#include "platform/LibText.h"
#include "foundation/MemoryTable.h"

#include <gtest/gtest.h>

TEST(MemGrid, ColumnsByNameLetterAndNumber)
{
    TMemGrid g({"Material", "A", "Menge"});
    EXPECT_EQ(g.Cols(), 3);
    EXPECT_EQ(g.ColIndex(QStringLiteral("Menge")), 3);
    EXPECT_EQ(g.ColIndex(QStringLiteral("A")), 1); // column 1 by its letter before column 2 by its name
    EXPECT_EQ(g.ColIndex(QStringLiteral("B")), 2);
    EXPECT_EQ(g.ColIndex(7), 7);                     // numbers as they stand
    try {
        g.ColIndex(QStringLiteral("menge"));         // names compare with case
        FAIL();
    } catch (const TMemGridRangeError& e) {
        EXPECT_EQ(e.text, "Invalid Col menge");
    }
    EXPECT_EQ(g.GetValue(3, 0).toString(), "Menge");
    g.SetValue(3, 0, QStringLiteral("Anzahl"));
    EXPECT_EQ(g.ColIndex(QStringLiteral("Anzahl")), 3);
}

TEST(MemGrid, CellsAndConversions)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    TMemGrid g({"Text", "Zahl"});
    EXPECT_EQ(g.AddRow({QStringLiteral("12 mm"), 2.5}), 1);
    g.AddRow({QStringLiteral("ohne"), QString()});
    g.AddRow({QStringLiteral("3,5"), QVariant()});
    EXPECT_EQ(g.GetFloat(1, 1), 12.0);
    EXPECT_EQ(g.GetFloat(1, 2), 0.0);
    EXPECT_EQ(g.GetFloat(2, 2), 0.0);
    EXPECT_EQ(g.GetFloat(1, 3), 3.5);
    EXPECT_EQ(g.GetInt(1, 1), 12);
    EXPECT_EQ(g.GetInt(1, 3), 0); // a decimal part fails the integer conversion
    EXPECT_EQ(g.GetText(2, 1), "2,5");
    EXPECT_EQ(g.GetText(2, 3), "");
    EXPECT_FALSE(g.GetValue(2, 9).isValid());
    g.SetValue(1, 5, QStringLiteral("x"));
    EXPECT_EQ(g.Rows(), 5);
    g.SetValue(4, 5, 1); // beyond the column count
    EXPECT_EQ(g.GetInt(4, 5), 1);
    g.SetRows(2);
    EXPECT_EQ(g.Rows(), 2);
    g.Clear();
    EXPECT_EQ(g.Rows(), 0);
}

TEST(MemGrid, FindWithAndWithoutTextFlag)
{
    TMemGrid g({"Key", "N"});
    g.AddRow({QStringLiteral("eiche"), 10});
    g.AddRow({QStringLiteral("EICHE"), 10.0});
    EXPECT_EQ(g.Find("Key", QStringLiteral("EICHE"), true), 1);
    EXPECT_EQ(g.Find("Key", QStringLiteral("EICHE"), false), 2);
    EXPECT_EQ(g.Find("N", 10, false), 1);
    EXPECT_EQ(g.Find("Key", QStringLiteral("buche"), true), -1);
    EXPECT_EQ(g.FoundRow(), -1);
}

TEST(MemGrid, SortByNumberTextAndTies)
{
    TMemGrid g({"Wert", "Name", "Nr"});
    const char* values[] = {"10", "2", "2", "b", "A"};
    for (int i = 0; i < 5; ++i)
        g.AddRow({QString::fromLatin1(values[i]), QString::number(5 - i), i + 1});
    g.SetValue(4, 1, QStringLiteral("travels with row 1")); // beyond the column count
    g.SortBy(1, false);
    // Numbers: "b" and "A" read as 0; a tie goes by the rows' positions at
    // the moment of the comparison, so the first exchange puts "A" first.
    QStringList order;
    for (int r = 1; r <= g.Rows(); ++r)
        order << g.GetText(3, r);
    EXPECT_EQ(order, QStringList({"5", "4", "2", "3", "1"}));
    EXPECT_EQ(g.GetText(4, 5), "travels with row 1");
    g.SortBy(1, true);
    order.clear();
    for (int r = 1; r <= g.Rows(); ++r)
        order << g.GetText(1, r);
    EXPECT_EQ(order, QStringList({"10", "2", "2", "A", "b"}));
    // Two columns: by value, then by name descending numbers.
    g.Sort(1, QStringLiteral("Name"), false, false);
    EXPECT_EQ(g.GetText(1, 3), "2");
    EXPECT_EQ(g.GetText(2, 3), "3");
    EXPECT_EQ(g.GetText(2, 4), "4");
    try {
        g.Sort(1, QStringLiteral("Gibtsnicht"), false, false);
        FAIL();
    } catch (const TMemGridRangeError& e) {
        EXPECT_EQ(e.text, "Invalid Col2 Gibtsnicht");
    }
    EXPECT_THROW(g.SortBy(QStringLiteral("Zzz"), true), TMemGridRangeError);
}
