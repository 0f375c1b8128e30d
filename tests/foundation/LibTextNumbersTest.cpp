/*
 * Tests reading and writing numbers under a number format set per scope. ScopedNumberFormat takes
 * two characters, decimal separator first, and restores the previous format when it ends;
 * NumbersTest keeps German separators for each of its cases. ParseFloat, ParseInt and TextToInt
 * read the program's own texts under that format. ParseOutsideFloat, OutsideNumberText and
 * OutsideNumbers read other programs' texts, where the marks the text or file shows decide.
 * FormatNumber, FloatToStrGeneral, the fixed-width and money functions write numbers back;
 * rounding, tolerance comparison, geometry, variant helpers and the replaceable elapsed clock are
 * checked as well.
 */
#include "platform/LibText.h"
#include "platform/OutsideText.h"
#include "foundation/LibTime.h"

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace {

// Every case runs under the German separators the fixtures set (",."),
// whatever the process locale is.
class NumbersTest : public ::testing::Test {
protected:
    // A fixture member, so the German format is built before each test and the previous format
    // returns when the test ends.
    ScopedNumberFormat german{QStringLiteral(",.")};
};

} // namespace

// Numbers of other programs' files: a point that groups thousands stays a
// thousands separator, any other point is the decimal point.
TEST_F(NumbersTest, OutsideNumbersReadAsWritten)
{
    struct Case { const char* text; double expected; };
    // A point before exactly three digits groups, so "1.200" is 1200 and "1.234.567" 1234567;
    // elsewhere it is the decimal point, so "12.3456" and "1.2345" stay fractions. A leading zero
    // cannot start a group, so "0.500" is 0.5. A comma before three digits groups when a point
    // follows later, as in "2,400.00".
    const Case cases[] = {
        {"1234.5", 1234.5},     {"560.25", 560.25},   {"60.5", 60.5},       {"19.5", 19.5},
        {"1.200", 1200},        {"1.250", 1250},      {"1.234.567", 1234567}, {"1.234,5", 1234.5},
        {"0.500", 0.5},         {"-1234.5", -1234.5}, {" 12.5 mm", 12.5},   {"1234,5", 1234.5},
        {"720", 720},           {"12.3456", 12.3456}, {"1.2345", 1.2345},   {"+0.75", 0.75},
        // Thousands grouped by commas, as English programs write them.
        {"1,234.5", 1234.5},    {"2,400.00", 2400},   {"1,234,567", 1234567}, {"-1,234,567.25", -1234567.25},
        {"12,345.678", 12345.678},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ParseOutsideFloat(QString::fromUtf8(c.text), -99), c.expected) << c.text;
    // What is no number stays no number.
    for (const char* t : {"", "abc", "1.2.3", "1.234,5.6", "1,2,3", ".", "12,34.5", "1.234.5,6,7", "1,2345.6"})
        EXPECT_EQ(ParseOutsideFloat(QString::fromUtf8(t), -99), -99) << t;
    // The text of a cell: the form of the number format in force, the rest kept.
    EXPECT_EQ(OutsideNumberText(QStringLiteral("1234.5")), QStringLiteral("1234,5"));
    EXPECT_EQ(OutsideNumberText(QStringLiteral(" 60.5 mm")), QStringLiteral(" 60,5 mm"));
    EXPECT_EQ(OutsideNumberText(QStringLiteral("1.200")), QStringLiteral("1200"));
    EXPECT_EQ(OutsideNumberText(QStringLiteral("Tür 2.5")), QStringLiteral("Tür 2.5"));
    EXPECT_EQ(OutsideNumberText(QStringLiteral("1,234.5")), QStringLiteral("1234,5"));
    EXPECT_EQ(OutsideNumberText(QStringLiteral("2,400.00 mm")), QStringLiteral("2400,00 mm"));
    ScopedNumberFormat english{QStringLiteral(".,")};
    // Under the English format "1.200" is already written the way this format would write it, so
    // it stays, while ParseOutsideFloat still reads both styles and takes "1,250" as 1250.
    EXPECT_EQ(OutsideNumberText(QStringLiteral("1.200")), QStringLiteral("1.200"));
    // In the English format a German text is read as written too.
    EXPECT_DOUBLE_EQ(ParseOutsideFloat(QStringLiteral("1.234,5"), -99), 1234.5);
    EXPECT_DOUBLE_EQ(ParseOutsideFloat(QStringLiteral("1,234.5"), -99), 1234.5);
    EXPECT_DOUBLE_EQ(ParseOutsideFloat(QStringLiteral("1,250"), -99), 1250);
}

// A file's number texts decide how its ambiguous ones ("1.250", "1,250")
// are read: the decimal mark the file shows elsewhere, per column where the
// column shows it; neither shown (or both) leaves them to the number format
// in force, and says so. A text a thousands mark may have written that the
// file's mark reads as a fraction ("2.000" as 2) says so too; one it reads
// as thousands ("1,000" as 1000 beside "1,234.5") does not.
TEST_F(NumbersTest, AFileDecidesItsDecimalMark)
{
    using D = NumberDoubt;
    // Each file's values are all observed first; each value is then parsed and localised, and both
    // calls must report the same doubt.
    struct Value { int column; const char* text; double expected; NumberDoubt doubt; };
    struct File { const char* name; DecimalMark mark; QList<Value> values; };
    // In the neither-shown file the German format in force decides, so "1.250" and "2.000" group
    // to 1250 and 2000 and "1,250" is 1.25, all Undecided. In the last file "0.500" shows a point
    // decimal, so "1.250" becomes 1.25 and is flagged AsDecimal.
    const File files[] = {
        {"English, thousands grouped", DecimalMark::Point,
         {{0, "1,234.5", 1234.5, D::None}, {0, "2,400.00", 2400, D::None}, {1, "1,000", 1000, D::None},
          {0, "600.000", 600, D::AsDecimal}, {0, "12.345", 12.345, D::AsDecimal}}},
        {"German, thousands grouped", DecimalMark::Comma,
         {{0, "1.234,5", 1234.5, D::None}, {0, "2.400,00", 2400, D::None}, {1, "1.000", 1000, D::None},
          {0, "600,000", 600, D::AsDecimal}, {0, "12,345", 12.345, D::AsDecimal}}},
        {"points, three decimals", DecimalMark::Point,
         {{0, "60.5", 60.5, D::None}, {0, "600.000", 600, D::AsDecimal}, {1, "718.125", 718.125, D::AsDecimal},
          {1, "1234.5", 1234.5, D::None}, {2, "2.000", 2, D::AsDecimal}}},
        {"commas, three decimals", DecimalMark::Comma,
         {{0, "60,5", 60.5, D::None}, {0, "600,000", 600, D::AsDecimal}, {2, "2,000", 2, D::AsDecimal}}},
        {"neither shown", DecimalMark::Unknown,
         {{0, "1.250", 1250, D::Undecided}, {0, "720", 720, D::None}, {2, "2.000", 2000, D::Undecided},
          {1, "1,250", 1.25, D::Undecided}}},
        {"zero before the mark", DecimalMark::Point, {{0, "0.500", 0.5, D::None}, {0, "1.250", 1.25, D::AsDecimal}}},
    };
    for (const File& f : files) {
        // A fresh OutsideNumbers per file, so marks seen in one file cannot decide another.
        OutsideNumbers file;
        for (const Value& v : f.values)
            file.observe(QString::fromUtf8(v.text), v.column);
        EXPECT_EQ(file.markOf(), f.mark) << f.name;
        for (const Value& v : f.values) {
            // The doubt is reset before each call, so a value left from the previous call cannot
            // pass the check.
            NumberDoubt doubt = D::None;
            EXPECT_DOUBLE_EQ(file.parse(QString::fromUtf8(v.text), -99, v.column, &doubt), v.expected)
                << f.name << ": " << v.text;
            EXPECT_EQ(doubt, v.doubt) << f.name << ": " << v.text;
            doubt = D::None;
            file.localText(QString::fromUtf8(v.text), v.column, &doubt);
            EXPECT_EQ(doubt, v.doubt) << f.name << ": " << v.text;
        }
    }

    // Mixed files: a column that shows its mark goes by it; a column that
    // shows both, like a file that does, decides nothing.
    OutsideNumbers mixed;
    // Column 5 shows a point decimal with "60.5" and column 2 a comma with "1.234,5", while column
    // 6 shows both. Because the columns disagree, the file as a whole stays Unknown.
    for (const char* t : {"60.5", "1.250"})
        mixed.observe(QString::fromUtf8(t), 5);
    for (const char* t : {"1.234,5", "2.000"})
        mixed.observe(QString::fromUtf8(t), 2);
    mixed.observe(QStringLiteral("7,5"), 6);
    mixed.observe(QStringLiteral("7.5"), 6);
    EXPECT_EQ(mixed.markOf(), DecimalMark::Unknown);
    EXPECT_EQ(mixed.markOf(5), DecimalMark::Point);
    EXPECT_EQ(mixed.markOf(2), DecimalMark::Comma);
    EXPECT_EQ(mixed.markOf(6), DecimalMark::Unknown);
    // Per column: "1.250" in column 5 is 1.25, and "2.000" in column 2 is 2000 with the point as
    // grouping. Column 6 falls back to the German format, giving 3000 and Undecided.
    EXPECT_DOUBLE_EQ(mixed.parse(QStringLiteral("1.250"), -99, 5), 1.25);
    EXPECT_DOUBLE_EQ(mixed.parse(QStringLiteral("2.000"), -99, 2), 2000);
    NumberDoubt doubt = NumberDoubt::None;
    EXPECT_DOUBLE_EQ(mixed.parse(QStringLiteral("3.000"), -99, 6, &doubt), 3000);
    EXPECT_EQ(doubt, NumberDoubt::Undecided);
    // Column 5 reads the point as decimal, and the text is rewritten with the German decimal
    // comma, keeping its three digits and the unit. A text with no number comes back unchanged.
    EXPECT_EQ(mixed.localText(QStringLiteral("1.250 mm"), 5), QStringLiteral("1,250 mm"));
    EXPECT_EQ(mixed.localText(QStringLiteral("Tür"), 5), QStringLiteral("Tür"));
}

// Spreadsheet programs of many languages group thousands by a blank, a
// no-break blank or an apostrophe: such a number is read whole, with the
// file's decimal mark where the text alone does not tell it; a blank that
// divides digits any other way leaves no number (never the first digits).
TEST_F(NumbersTest, BlanksAndApostrophesGroupThousands)
{
    struct Case { const char* text; double expected; };
    // Blank, no-break blank, narrow no-break blank and apostrophe group by threes, and the comma
    // is the decimal mark under German separators. A blank after a complete number ends it, so
    // "600 x 400" reads 600 and "12 mm" reads 12.
    const Case parsed[] = {
        {"1 000", 1000},           {"2 400", 2400},          {"1 200,5", 1200.5},    {"-1 000", -1000},
        {"1\u00A0234,5", 1234.5}, {"1\u202F234", 1234},     {"12'345,50", 12345.5}, {"1 000 000", 1000000},
        {"1 000 mm", 1000},        {"12 mm", 12},            {"12\u00A0mm", 12},     {"600 x 400", 600},
    };
    for (const Case& c : parsed) {
        EXPECT_DOUBLE_EQ(ParseFloat(QString::fromUtf8(c.text), -99), c.expected) << c.text;
        EXPECT_DOUBLE_EQ(ParseOutsideFloat(QString::fromUtf8(c.text), -99), c.expected) << c.text;
    }
    // Groups other than three digits, a leading "0 " group, a two-digit tail as in "1 000 00", and
    // "1'5" all give the default instead of the leading digits.
    for (const char* t : {"1 2", "2 40", "1 2345", "12,5 3", "0 500", "1 000 00", "1'5"}) {
        EXPECT_EQ(ParseFloat(QString::fromUtf8(t), -99), -99) << t;
        EXPECT_EQ(ParseOutsideFloat(QString::fromUtf8(t), -99), -99) << t;
    }
    EXPECT_EQ(ParseInt(QStringLiteral("1 000"), -1), 1000);
    EXPECT_EQ(ParseInt(QStringLiteral("1 2"), -1), -1);

    // Other programs' texts: the mark after the groups is the decimal mark.
    EXPECT_DOUBLE_EQ(ParseOutsideFloat(QStringLiteral("1 200.5"), -99), 1200.5);
    EXPECT_DOUBLE_EQ(ParseOutsideFloat(QStringLiteral("1'234.50"), -99), 1234.5);
    EXPECT_DOUBLE_EQ(ParseOutsideFloat(QStringLiteral("1 234,567"), -99), 1234.567);
    EXPECT_EQ(OutsideNumberText(QStringLiteral("1 000")), QStringLiteral("1000"));
    EXPECT_EQ(OutsideNumberText(QStringLiteral("2 400 mm")), QStringLiteral("2400 mm"));
    EXPECT_EQ(OutsideNumberText(QStringLiteral("1 200.5")), QStringLiteral("1200,5"));
    EXPECT_EQ(OutsideNumberText(QStringLiteral("1 2")), QStringLiteral("1 2"));
    // Comma decimals grouped by blanks make the file Comma, so a later "1.250" reads as 1250 with
    // the point as grouping.
    OutsideNumbers file;
    file.observe(QStringLiteral("1 234,5"));
    file.observe(QStringLiteral("2 400"));
    EXPECT_EQ(file.markOf(), DecimalMark::Comma);
    EXPECT_DOUBLE_EQ(file.parse(QStringLiteral("1.250"), -99), 1250);
}

TEST_F(NumbersTest, ParseFloatCases)
{
    struct Case { const char* text; double expected; };
    // Leading blanks, tabs and line ends are skipped, a unit after the number is ignored, an
    // exponent is allowed, and a bare leading or trailing decimal comma still reads.
    const Case cases[] = {
        {"  1.234,56 m\xC2\xB2", 1234.56},
        {"1.234,5 mm", 1234.5},
        {"1.5", 1.5},
        {"-0,25", -0.25},
        {"+3", 3},
        {"2,5E3", 2500},
        {"\t7,5\r\n", 7.5},
        {",5", 0.5},
        {"3,", 3},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ParseFloat(QString::fromUtf8(c.text), -99), c.expected) << c.text;

    // Marks, signs or exponents without digits, repeated commas, lower-case "nan" and a "0x"
    // prefix give the default. Upper-case "NAN" gives a NaN.
    const char* defaults[] = {"", "   ", "nan", ".", "abc", "1,2,3", "E5", "-", "2,5E", "0x10"};
    for (const char* t : defaults)
        EXPECT_EQ(ParseFloat(QString::fromUtf8(t), -99), -99) << t;
    EXPECT_TRUE(std::isnan(ParseFloat(QStringLiteral("NAN"), -99)));
    // TextToFloat takes no default and gives 0 for a text that is no number.
    EXPECT_EQ(TextToFloat(QStringLiteral("x")), 0);
}

// A thousands separator stands only before groups of exactly three digits.
// A text whose separator stands anywhere else was written with it as its
// decimal mark (a table written under the other setting, a cell typed so):
// "4,8" under "." as the decimal separator is 4,8 and never 48; what is no
// number either way gives the default.
TEST(NumberFormat, AThousandsSeparatorStandsOnlyBeforeGroupsOfThree)
{
    struct Case { const char* separators; const char* text; double expected; };
    // Each row sets its own format for one parse. Under ".," a comma before exactly three digits
    // groups, so "1,234" is 1234, but a comma before one or two digits is taken as decimal: "4,8"
    // is 4.8 and "12,50" 12.5. Under ",." the same holds for points, so "1.2345" stays 1.2345.
    const Case cases[] = {
        {".,", "4,8", 4.8},          {".,", "0,5", 0.5},          {".,", "12,50", 12.5},
        {".,", "19,0 mm", 19},       {".,", "-3,25", -3.25},      {".,", "1,234.5", 1234.5},
        {".,", "1,234", 1234},       {".,", "12,345,678", 12345678}, {".,", "4.8", 4.8},
        {",.", "4.8", 4.8},          {",.", "1.5", 1.5},          {",.", "12.50", 12.5},
        {",.", "1.234,5", 1234.5},   {",.", "1.234.567", 1234567}, {",.", "1.2345", 1.2345},
    };
    for (const Case& c : cases) {
        ScopedNumberFormat format{QString::fromLatin1(c.separators)};
        EXPECT_DOUBLE_EQ(ParseFloat(QString::fromUtf8(c.text), -99), c.expected) << c.separators << " " << c.text;
    }
    // Neither reading fits these: "1,23,456" has a two-digit group, "4,8," ends with a comma,
    // "1.5,0" puts a decimal point before a comma, and "1.23.4" has short groups.
    const Case none[] = {
        {".,", "1,2,3", 0},  {".,", "1,23,456", 0}, {".,", "1.5,0", 0}, {".,", "4,8,", 0},
        {",.", "1.23.4", 0}, {",.", "1.234,5.6", 0}, {",.", "1.2.3", 0},
    };
    for (const Case& c : none) {
        ScopedNumberFormat format{QString::fromLatin1(c.separators)};
        EXPECT_EQ(ParseFloat(QString::fromUtf8(c.text), -99), -99) << c.separators << " " << c.text;
    }
    ScopedNumberFormat english{QStringLiteral(".,")};
    // ParseInt refuses "4,8" because it is a decimal number, but accepts "1,000" as a grouped
    // 1000, also with words after it.
    EXPECT_EQ(ParseInt(QStringLiteral("4,8"), -7), -7);   // a decimal number, no whole one of 48
    EXPECT_EQ(ParseInt(QStringLiteral("1,000"), -7), 1000);
    EXPECT_EQ(ParseInt(QStringLiteral("1,000 Stück"), -7), 1000);

    // The demo's master data keep their numbers in German ("4,8" kerf,
    // "28,90" price); set to "." as the decimal separator, the program reads
    // them as they were written.
    QFile boards(QStringLiteral(QUORIX_DEMO_DIR "/Platten.DAT"));
    ASSERT_TRUE(boards.open(QIODevice::ReadOnly));
    bool seen = false;
    // The English format from above is still in force. The demo board table is read raw, split
    // into lines and on "|", and one row is checked field by field.
    for (const QByteArray& line : boards.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('|');
        if (fields.value(0) != "ARBEITSPLATTE 38 BUCHE")
            continue;
        seen = true;
        EXPECT_EQ(fields.value(5), "4,8");
        EXPECT_DOUBLE_EQ(ParseFloat(QString::fromLatin1(fields.value(5)), 0), 4.8);    // kerf
        EXPECT_DOUBLE_EQ(ParseFloat(QString::fromLatin1(fields.value(11)), 0), 32.0);  // price "32,00"
        EXPECT_DOUBLE_EQ(ParseFloat(QString::fromLatin1(fields.value(12)), 0), 26.0);  // weight "26,0"
    }
    // Fails when the row was not found, so the loop cannot pass without checking anything.
    EXPECT_TRUE(seen);
}

// What is written after a number: the unit a reader that knows its own unit
// refuses when it is another ("12 cm" in an order in millimetres).
TEST_F(NumbersTest, TheUnitAfterANumber)
{
    struct Case { const char* text; const char* unit; };
    // The unit is the trimmed text after the number. An exponent belongs to the number, and a text
    // with no number gives an empty unit.
    const Case cases[] = {
        {"12 cm", "cm"}, {"0,5 m", "m"}, {"12mm", "mm"}, {"1.234,5 mm", "mm"}, {"1 000 mm", "mm"},
        {" 12\u00A0cm ", "cm"}, {"12", ""}, {"-3,5", ""}, {"2,5E3", ""}, {"600 x 400", "x 400"},
        {"abc", ""}, {"", ""}, {"1,5 m\xC2\xB2", "m\xC2\xB2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberUnit(QString::fromUtf8(c.text)), QString::fromUtf8(c.unit)) << c.text;
}

TEST_F(NumbersTest, ParseIntCases)
{
    struct Case { const char* text; int expected; };
    // "$" starts a hex number, and trailing unit text is allowed. A blank before a group shorter
    // than three digits or a decimal comma gives the default. 2147483648 is past the int range and
    // gives the default, while "$FFFFFFFF" comes back as -1.
    const Case cases[] = {
        {"$1F", 31}, {"12mm", 12}, {"x", -7}, {"12 34", -7}, {"5,7", -7}, {"", -7},
        {"1.000", 1000}, {" -42 ", -42}, {"2147483647", 2147483647}, {"2147483648", -7},
        {"-2147483648", INT32_MIN}, {"$FFFFFFFF", -1}, {"12 Stück", 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseInt(QString::fromUtf8(c.text), -7), c.expected) << c.text;
}

TEST_F(NumbersTest, TextToIntTakesLeadingDigits)
{
    struct Case { const char* text; int expected; };
    // Only the leading digits are taken, stopping at the first separator, so "1.000" is 1 and
    // "7,9" is 7. "$" reads hex, and the eleven-digit run keeps its first nine digits.
    const Case cases[] = {
        {"12 Stück", 12}, {"7,9", 7}, {"12,5", 12}, {"1.000", 1}, {"abc", 0}, {"", 0},
        {"$1F", 31}, {"-8x", -8}, {"99999999999", 999999999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextToInt(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST_F(NumbersTest, FormatNumberCases)
{
    struct Case { double value; int decimals; bool blankZero; const char* unit; const char* expected; };
    // A negative count is a maximum with trailing zeros dropped: 1234.5 with -3 gives "1.234,5"
    // and 1250 with -2 gives "1.250". -0.001 rounds to "0,00" without a sign. Rounding can carry
    // into a new group, so 999.96 becomes "1.000,0".
    const Case cases[] = {
        {0, 2, true, "", ""},
        {0, 2, false, "", "0,00"},
        {1234.5, -3, false, "", "1.234,5"},
        {1250, -2, false, "", "1.250"},
        {0.5, -2, false, "", "0,5"},
        {1234567.891, 2, false, "", "1.234.567,89"},
        {-1234.5, 0, false, "", "-1.235"},
        {0.125, 2, false, "", "0,13"},       // halves round away from zero
        {2.675, 2, false, "", "2,67"},       // the double lies below the half
        {1.005, 2, false, "", "1,00"},
        {-0.001, 2, false, "", "0,00"},
        {12.5, 1, false, "m\xC2\xB2", "12,5 m\xC2\xB2"},
        {999.96, 1, false, "", "1.000,0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.decimals, c.blankZero, QString::fromUtf8(c.unit)),
                  QString::fromUtf8(c.expected)) << c.value << " " << c.decimals;
    // FormatMm writes one decimal and " mm". Zero is blank unless the second argument is true.
    EXPECT_EQ(FormatMm(0), QString());
    EXPECT_EQ(FormatMm(0, true), QStringLiteral("0,0 mm"));
    EXPECT_EQ(FormatMm(2800), QStringLiteral("2.800,0 mm"));
}

TEST_F(NumbersTest, FloatToStrGeneralHasFifteenDigitsAndNoTrailingZeros)
{
    struct Case { double value; const char* expected; };
    // Up to fifteen significant digits with trailing zeros removed, so 0.1 + 0.2 prints as 0,3.
    // Sixteen integer digits switch to exponent form, giving 1,23456789012346E15. 0.0001 stays
    // fixed while 0.00001 becomes 1E-5.
    const Case cases[] = {
        {0, "0"}, {2800, "2800"}, {12.5, "12,5"}, {-0.25, "-0,25"}, {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"}, {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1,23456789012346E15"}, {0.0001, "0,0001"}, {0.00001, "1E-5"},
        {2.0 / 3 * 1000, "666,666666666667"}, {1e20, "1E20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrGeneral(c.value), QString::fromUtf8(c.expected)) << c.expected;
    // NaN prints as "NAN", and ParseFloat reads that back as NaN.
    EXPECT_EQ(FloatToStrGeneral(std::nan("")), QStringLiteral("NAN"));
    EXPECT_TRUE(std::isnan(ParseFloat(FloatToStrGeneral(std::nan("")), 0)));
}

TEST_F(NumbersTest, FixedFormats)
{
    // The decimal character is the given one, or else the current one. A negative count drops
    // trailing zeros.
    EXPECT_EQ(FloatToStrFixed(2.5, 3, QLatin1Char('.')), QStringLiteral("2.500"));
    EXPECT_EQ(FloatToStrFixed(2.5, -3, QLatin1Char('.')), QStringLiteral("2.5"));
    EXPECT_EQ(FloatToStrFixed(2, -3), QStringLiteral("2"));
    EXPECT_EQ(FloatToStrFixed(1234.5, 1), QStringLiteral("1234,5"));
    EXPECT_EQ(CurrentNumberFormat().DecimalSeparator, QLatin1Char(','));
    // The first number is the width of the integer part: 6 pads "3" to "     3", then ",14"
    // follows for nine characters. -12.5 with width 3 and no decimals rounds away from zero to
    // "-13".
    EXPECT_EQ(FloatToFixedText(3.14159, 6, 2), QStringLiteral("     3,14"));
    EXPECT_EQ(FloatToFixedText(-12.5, 3, 0), QStringLiteral("-13"));
    EXPECT_EQ(FloatToText(7, 4, 1), QStringLiteral("   7,0"));
    // The digit count is a minimum in upper case: 255 in four digits is "00FF", and 0x1ABC is not
    // shortened to one digit.
    EXPECT_EQ(HexText(4, 255), QStringLiteral("00FF"));
    EXPECT_EQ(HexText(1, 0x1ABC), QStringLiteral("1ABC"));
    EXPECT_EQ(BoolToJN(true), QStringLiteral("J"));
    EXPECT_EQ(BoolToJN(false), QStringLiteral("N"));
}

TEST_F(NumbersTest, MoneyFormats)
{
    // Zero is blank unless asked for. 2e13 shows dashes in FormatCurrencyText, while MoneyText
    // prints it in full.
    EXPECT_EQ(FormatCurrencyText(0), QString());
    EXPECT_EQ(FormatCurrencyText(0, true), QStringLiteral("0,00 €"));
    EXPECT_EQ(FormatCurrencyText(2e13), QStringLiteral("---,-- €"));
    EXPECT_EQ(FormatCurrencyText(1234.5), QStringLiteral("1.234,50 €"));
    EXPECT_EQ(FormatCurrencyText(-3.456), QStringLiteral("-3,46 €"));
    EXPECT_EQ(MoneyText(0), QString());
    EXPECT_EQ(MoneyText(0, true), QStringLiteral("0,00 €"));
    EXPECT_EQ(MoneyText(2e13), QStringLiteral("20.000.000.000.000,00 €"));
}

TEST_F(NumbersTest, RoundingCases)
{
    // Halves go away from zero and NaN gives 0. TruncInt64 cuts toward zero, so -2.7 becomes -2.
    EXPECT_EQ(RoundHalfAway(-2.5), -3);
    EXPECT_EQ(RoundHalfAway(2.5), 3);
    EXPECT_EQ(RoundHalfAway(2.4999), 2);
    EXPECT_EQ(RoundHalfAway(0), 0);
    EXPECT_EQ(RoundHalfAway(std::nan("")), 0);
    EXPECT_EQ(TruncInt64(-2.7), -2);

    struct Case { double value; int decimals; const char* mode; double expected; };
    // Mode "+" rounds up, "-" rounds down, and a blank or empty mode rounds to nearest with halves
    // away from zero: 2.01 up to one decimal is 2.1, and 2.45 is 2.5. Values beyond 64-bit whole
    // numbers come back unchanged, and 123456789012.34 at one decimal gives 123456789012.3.
    const Case cases[] = {
        {2.01, 1, "+", 2.1}, {2.09, 1, "-", 2.0}, {2.45, 1, " ", 2.5}, {2.0, 1, "+", 2.0},
        {-2.45, 1, "", -2.5}, {2.5, 0, "", 3}, {2.1, 0, "+", 3}, {2.9, 7, "-", 2},
        {1.23456789, 6, "", 1.234568},
        // Numbers past the whole numbers of 64 bits stay what they are.
        {1e308, 1, "", 1e308}, {1e308, 0, "", 1e308}, {-1e308, 1, "+", -1e308}, {1e19, 6, "", 1e19},
        {4.5e15, 1, "", 4.5e15}, {1e13 + 0.25, 6, "", 1e13 + 0.25}, {123456789012.34, 1, "", 123456789012.3},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundDecimals(c.value, c.decimals, QString::fromLatin1(c.mode)), c.expected)
            << c.value << " " << c.decimals << " '" << c.mode << "'";
    EXPECT_DOUBLE_EQ(RoundTo2(1.005), 1.0);   // the binary value lies below the half
    EXPECT_DOUBLE_EQ(RoundTo2(2.345), 2.35);
}

TEST_F(NumbersTest, ComparisonCases)
{
    struct Case { const char* op; double l; double r; double tol; bool expected; };
    // "=" holds when the difference stays under the tolerance, so 1.05 equals 1 within 0.1 and 1.1
    // does not, and "<>" is the reverse. ">" needs a lead beyond the tolerance, so 1.2 over 1 with
    // 0.5 fails. ">=" and "<=" accept a shortfall within it. "==" and an empty operator give
    // false.
    const Case cases[] = {
        {">=", 0, 0.00005, 0.0001, true}, {"==", 1, 1, 0.1, false}, {"=", 1, 1.05, 0.1, true},
        {"=", 1, 1.1, 0.1, false}, {"<>", 1, 1.2, 0.1, true}, {"<>", 1, 1.05, 0.1, false},
        {">", 2, 1, 0.5, true}, {">", 1.2, 1, 0.5, false}, {"<", 1, 2, 0.5, true},
        {"<=", 1.00005, 1, 0.0001, true}, {"<=", 1.2, 1, 0.0001, false}, {"", 1, 1, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareByOperator(QString::fromLatin1(c.op), c.l, c.r, c.tol), c.expected)
            << c.op << " " << c.l << " " << c.r;
    // SameWithin needs the difference to be smaller than the tolerance: 0.5 within 0.6 holds, 0.5
    // within 0.5 does not.
    EXPECT_TRUE(SameWithin(1, 1.5, 0.6));
    EXPECT_FALSE(SameWithin(1, 1.5, 0.5));
}

TEST_F(NumbersTest, GeometryHelpers)
{
    // The ranges 0 to 10 and 5 to 20 share 5 units, enough for a last argument of 5 but not 6. The
    // third case gives each range with its high end first.
    EXPECT_TRUE(RangesOverlap(false, 0, 10, 5, 20, 5));
    EXPECT_FALSE(RangesOverlap(false, 0, 10, 5, 20, 6));
    EXPECT_TRUE(RangesOverlap(true, 10, 0, 20, 5, 5));
    EXPECT_TRUE(RangesOverlap(false, 0, 10, 4, std::nan(""), -100));
    EXPECT_TRUE(IsNaNValue(std::nan("")));
    EXPECT_FALSE(IsNaNValue(INFINITY));
    EXPECT_FALSE(IsNaNValue(1));

    int w = -1, h = -1;
    // The first pair is the box and the second the picture. 400 by 100 into 100 by 50 scales by
    // min(100/400, 50/100) = 0.25, giving 100 by 25. 100 by 100 scales by 0.5 to 50 by 50. A zero
    // width stays 0, and the height still scales to 50.
    FitKeepingAspect(100, 50, 400, 100, w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 25);
    FitKeepingAspect(100, 50, 100, 100, w, h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 50);
    FitKeepingAspect(100, 50, 0, 100, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 50);
}

TEST_F(NumbersTest, ParsingOddCasesAndHelpers)
{
    // J or Y in any case reads as yes, and an empty text gives the default. "JA" is not read as
    // yes.
    EXPECT_TRUE(JNToBool(QStringLiteral("j"), false));
    EXPECT_TRUE(JNToBool(QStringLiteral("Y"), false));
    EXPECT_FALSE(JNToBool(QStringLiteral("n"), true));
    EXPECT_TRUE(JNToBool(QString(), true));
    EXPECT_FALSE(JNToBool(QStringLiteral("JA"), false));

    // Each point in the text becomes the current decimal comma, not only the first.
    QString s = QStringLiteral("1.5 und 2,5");
    LocaliseDecimalSeparator(s);
    EXPECT_EQ(s, QStringLiteral("1,5 und 2,5"));

    // VarToTextDef uses the default only for an empty variant and writes doubles with the current
    // decimal comma. VarAsInt truncates 2.5 to 2 and falls back to the default for empty or
    // non-numeric text.
    EXPECT_EQ(VarToTextDef(QVariant(), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(VarToTextDef(QVariant(2.5), QStringLiteral("d")), QStringLiteral("2,5"));
    EXPECT_EQ(VarToTextDef(QVariant(QStringLiteral("x")), QString()), QStringLiteral("x"));
    EXPECT_EQ(VarAsInt(QVariant(QString()), 9), 9);
    EXPECT_EQ(VarAsInt(QVariant(QStringLiteral("12")), 9), 12);
    EXPECT_EQ(VarAsInt(QVariant(QStringLiteral("abc")), 9), 9);
    EXPECT_EQ(VarAsInt(QVariant(2.5), 9), 2);
    EXPECT_EQ(VarAsInt(QVariant(qlonglong(7)), 9), 7);
}

TEST(NumberFormat, SeparatorsFromTheSettingAndNotFromTheProcessLocale)
{
    // A German process locale must change nothing; the setting decides.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The returned locale name is copied before the next setlocale call, because that call may
    // overwrite the text the pointer refers to.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        ScopedNumberFormat c(QStringLiteral(".,"));
        EXPECT_DOUBLE_EQ(ParseFloat(QStringLiteral("1,234.5"), 0), 1234.5);
        EXPECT_EQ(FormatNumber(1234.5, 2), QStringLiteral("1,234.50"));
        EXPECT_EQ(FloatToStrGeneral(0.5), QStringLiteral("0.5"));
        // ApplyDecimalSetting switches the format in force to ",." and returns true. Texts of one
        // or three characters are refused, and the format stays as applied before.
        EXPECT_TRUE(ApplyDecimalSetting(QStringLiteral(",.")));
        EXPECT_EQ(FormatNumber(1234.5, 2), QStringLiteral("1.234,50"));
        EXPECT_FALSE(ApplyDecimalSetting(QStringLiteral(",")));
        EXPECT_FALSE(ApplyDecimalSetting(QStringLiteral(",.x")));
        EXPECT_EQ(CurrentNumberFormat().ThousandSeparator, QLatin1Char('.'));
    }
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumberFormat, ScopedFormatRestoresThePreviousOne)
{
    const NumberFormat before = CurrentNumberFormat();
    {
        // Any two characters serve: the apostrophe as decimal mark and "#" for thousands, giving
        // "1#234'5".
        ScopedNumberFormat f(QStringLiteral("'#"));
        EXPECT_EQ(CurrentNumberFormat().DecimalSeparator, QLatin1Char('\''));
        EXPECT_EQ(FormatNumber(1234.5, 1), QStringLiteral("1#234'5"));
    }
    EXPECT_EQ(CurrentNumberFormat().DecimalSeparator, before.DecimalSeparator);
    EXPECT_EQ(CurrentNumberFormat().ThousandSeparator, before.ThousandSeparator);
}

TEST(NumberFormat, MoneyPositionsOfTheLocale)
{
    // Starting from German, a copy set to a dollar sign, both currency formats 0 and point
    // decimals puts the sign first and negatives in parentheses. The scoped format f puts the
    // previous one back afterwards.
    ScopedNumberFormat f(NumberFormat::german());
    NumberFormat us = CurrentNumberFormat();
    us.CurrencyString = QStringLiteral("$");
    us.CurrencyFormat = 0;
    us.NegCurrFormat = 0;
    us.DecimalSeparator = QLatin1Char('.');
    us.ThousandSeparator = QLatin1Char(',');
    SetNumberFormat(us);
    EXPECT_EQ(MoneyText(1234.5), QStringLiteral("$1,234.50"));
    EXPECT_EQ(MoneyText(-2), QStringLiteral("($2.00)"));
    EXPECT_EQ(FormatCurrencyText(2e13), QStringLiteral("$---.--"));
}

TEST(ElapsedMs, IsSixtyFourBitAndMeasuresFromStart)
{
    // The clock is replaced by a lambda that returns now. ElapsedMs(0) gives the raw clock, and
    // ElapsedMs(start) the difference, 1500 after the advance. The old clock is put back so later
    // code uses the real one.
    int64_t now = int64_t(40) * 24 * 3600 * 1000;   // 40 days: past any 32-bit wrap
    auto old = SetElapsedClock([&now] { return now; });
    const int64_t start = ElapsedMs(0);
    EXPECT_EQ(start, now);
    now += 1500;
    EXPECT_EQ(ElapsedMs(start), 1500);
    SetElapsedClock(old);
    EXPECT_GT(ElapsedMs(0), 0);
    // SecondsToDateTime counts in days, so 43200 seconds is half a day.
    EXPECT_DOUBLE_EQ(SecondsToDateTime(43200), 0.5);
}
