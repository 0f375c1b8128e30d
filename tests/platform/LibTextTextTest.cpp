/*
 * Checks LibText's string helpers against tables of cases: search and replace, field splitting,
 * single characters, case mapping, matching, transliteration, arrays and sorting. Tests that parse
 * numbers first set ',' as the decimal separator and '.' as the thousand separator with
 * ScopedNumberFormat. The sort tests call QuickSortCount through two callbacks over a Trace, so
 * they can check both the sorted values and the exact sequence of exchanges.
 */
#include "platform/LibText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

TEST(TextSearch, FindSubTextCases)
{
    struct Case { const char* sub; const char* s; bool ignoreCase; int start; int expected; };
    // Positions are 1-based and 0 means not found: "x" ignoring case is found at 5 in "2800X2070".
    // Starting at 3 in "abcb" finds the second "b" at 4, and a start past the end gives 0. "ss"
    // does not match "ß", so case is folded one character at a time.
    const Case cases[] = {
        {"x", "2800X2070", true, 1, 5}, {"x", "2800X2070", false, 1, 0}, {"", "abc", true, 1, 0},
        {"abcd", "abc", true, 1, 0}, {"b", "abcb", true, 3, 4}, {"b", "abcb", true, 5, 0},
        {"ÄU", "bräu", true, 1, 3}, {"ss", "Fuß", true, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindSubText(QString::fromUtf8(c.sub), QString::fromUtf8(c.s), c.ignoreCase, c.start), c.expected)
            << c.sub << " in " << c.s;
}

TEST(TextSearch, ReplaceAllCountsNonOverlappingOccurrences)
{
    QString s = QStringLiteral("aaaa");
    // Matches do not overlap: "aaaa" holds two "aa", which gives "bb" and 2.
    EXPECT_EQ(ReplaceAllText(QStringLiteral("aa"), QStringLiteral("b"), s), 2);
    EXPECT_EQ(s, QStringLiteral("bb"));
    s = QStringLiteral("Xx-x");
    // With case ignored, "X" counts too, which makes 3. ReplaceAllCount below matches case and
    // leaves the "X".
    EXPECT_EQ(ReplaceAllText(QStringLiteral("x"), QStringLiteral("yy"), s, true), 3);
    EXPECT_EQ(s, QStringLiteral("yyyy-yy"));
    s = QStringLiteral("Xx-x");
    EXPECT_EQ(ReplaceAllCount(QStringLiteral("x"), QStringLiteral("y"), s), 2);
    EXPECT_EQ(s, QStringLiteral("Xy-y"));
    s = QStringLiteral("abc");
    // An empty pattern replaces nothing and returns 0.
    EXPECT_EQ(ReplaceAllText(QString(), QStringLiteral("y"), s), 0);
    EXPECT_EQ(s, QStringLiteral("abc"));

    const QString twoLines = QStringLiteral("a\r\nb\r\n");
    EXPECT_EQ(EncodeLineBreaks(twoLines), QStringLiteral("a\u0001b\u0001"));
    EXPECT_EQ(DecodeLineBreaks(EncodeLineBreaks(twoLines)), twoLines);
}

TEST(Fields, FetchFieldFamily)
{
    // The ",." argument makes ',' the decimal separator and '.' the thousand separator, as the
    // parse of "1.234,5" to 1234.5 below shows.
    ScopedNumberFormat german(QStringLiteral(",."));
    QString s = QStringLiteral("2800X2070");
    // The delimiter matches either case, so 'x' splits at "X". The part before it is returned and
    // the rest stays in s. With no delimiter left, the whole string is returned and s is emptied.
    EXPECT_EQ(FetchField(s, QLatin1Char('x')), QStringLiteral("2800"));
    EXPECT_EQ(s, QStringLiteral("2070"));
    EXPECT_EQ(FetchField(s, QLatin1Char('x')), QStringLiteral("2070"));
    EXPECT_TRUE(s.isEmpty());

    s = QStringLiteral("a<>b<>c");
    EXPECT_EQ(FetchFieldStr(s, QStringLiteral("<>")), QStringLiteral("a"));
    EXPECT_EQ(s, QStringLiteral("b<>c"));

    s = QStringLiteral("a\r\nb");
    EXPECT_EQ(FetchLine(s), QStringLiteral("a"));
    EXPECT_EQ(s, QStringLiteral("b"));
    // A lone \n also ends a line, so an empty first line gives an empty string.
    s = QStringLiteral("\nb");
    EXPECT_EQ(FetchLine(s), QString());
    EXPECT_EQ(s, QStringLiteral("b"));
    EXPECT_EQ(FetchLine(s), QStringLiteral("b"));
    EXPECT_TRUE(s.isEmpty());

    s = QStringLiteral("1.234,5;12 mm;;Y;J;;Zx");
    EXPECT_DOUBLE_EQ(FetchFloat(s, QLatin1Char(';'), 0), 1234.5);
    // "12 mm" gives 12.
    EXPECT_EQ(FetchInt(s, QLatin1Char(';'), 0), 12);
    EXPECT_TRUE(FetchBool(s, QLatin1Char(';'), true));     // empty field: the default
    EXPECT_FALSE(FetchBool(s, QLatin1Char(';'), true));    // only "J" is yes
    EXPECT_TRUE(FetchBool(s, QLatin1Char(';'), false));
    EXPECT_EQ(FetchChar(s, QLatin1Char(';'), QLatin1Char('-')), QLatin1Char('-'));
    EXPECT_EQ(FetchChar(s, QLatin1Char(';'), QLatin1Char('-')), QLatin1Char('Z'));
    s = QStringLiteral("j");
    // The match is case-sensitive: a lowercase "j" is false even though the default is true.
    EXPECT_FALSE(FetchBool(s, QLatin1Char(';'), true));
}

TEST(Characters, SmallTextHelpers)
{
    // CharAt is 1-based; position 0 and any position past the end give QChar(0).
    EXPECT_EQ(CharAt(QStringLiteral("abc"), 0), QChar(0));
    EXPECT_EQ(CharAt(QStringLiteral("abc"), 3), QLatin1Char('c'));
    EXPECT_EQ(CharAt(QStringLiteral("abc"), 4), QChar(0));
    EXPECT_EQ(LastChar(QString()), QChar(0));
    EXPECT_EQ(LastChar(QStringLiteral("ab")), QLatin1Char('b'));
    EXPECT_EQ(RightChars(QStringLiteral("abc"), 5), QStringLiteral("abc"));
    EXPECT_EQ(RightChars(QStringLiteral("abc"), 2), QStringLiteral("bc"));
    // A digit is always accepted; any other character must be in the set, ignoring case, so 'X'
    // passes against "x".
    EXPECT_TRUE(IsDigitOrIn(QLatin1Char('7'), QString()));
    EXPECT_TRUE(IsDigitOrIn(QLatin1Char('X'), QStringLiteral("x")));
    EXPECT_FALSE(IsDigitOrIn(QLatin1Char(','), QStringLiteral(".")));
    EXPECT_TRUE(IsAllDigitsOrIn(QStringLiteral("12,5"), QStringLiteral(",")));
    // An empty string is not all digits.
    EXPECT_FALSE(IsAllDigitsOrIn(QString(), QString()));
    // Bit 1 trims the left side and bit 2 trims the right side.
    EXPECT_EQ(CleanText(QStringLiteral("  a\tb  "), 1), QStringLiteral("a\tb  "));
    EXPECT_EQ(CleanText(QStringLiteral("  a\tb  "), 2), QStringLiteral("  a\tb"));
    EXPECT_EQ(CleanText(QStringLiteral("  a\tb \x01 "), 7), QStringLiteral("ab "));
}

TEST(Characters, UpperCaseFollowsTheWindowsCodePage)
{
    // Letters with an upper case form are mapped, including ÿ, š, œ and ž; ß and µ stay as they
    // are.
    EXPECT_EQ(UpperText(QStringLiteral("größe äöü ÿ šœž µ")), QStringLiteral("GRÖßE ÄÖÜ Ÿ ŠŒŽ µ"));
    EXPECT_EQ(LowerText(QStringLiteral("GRÖSSE ÄÖÜ")), QStringLiteral("grösse äöü"));
    EXPECT_TRUE(TextEquals(QStringLiteral("MinLänge"), QStringLiteral("MINLÄNGE")));
    EXPECT_FALSE(TextEquals(QStringLiteral("Fuß"), QStringLiteral("FUSS")));
    // 0xDC is Ü. 0xDF is ß, which has no single upper case letter here, and 0xD7 is the
    // multiplication sign.
    EXPECT_TRUE(IsUpperChar(QChar(0xDC)));
    EXPECT_FALSE(IsUpperChar(QChar(0xDF)));
    EXPECT_FALSE(IsUpperChar(QChar(0xD7)));
}

TEST(Characters, MatchTextModesAndFlags)
{
    struct Case { const char* sub; const char* s; int mode; int flags; bool expected; };
    // Mode 0 is a prefix, 1 a substring, 2 a suffix of s and 9 the whole string. All of them
    // ignore case unless flag 1 is set, and flag 2 trims spaces from both sides first. An empty
    // sub matches as a prefix but not as a substring.
    const Case cases[] = {
        {"spa", "Spanplatte", 0, 0, true}, {"spa", "Spanplatte", 0, 1, false},
        {"PLATTE", "Spanplatte", 2, 0, true}, {"Spanplatte 19", "platte", 2, 0, false},
        {"anp", "SPANPLATTE", 1, 0, true}, {"anp", "SPANPLATTE", 1, 1, false},
        {" spa ", "  Spanplatte", 0, 2, true}, {" spa ", "  Spanplatte", 0, 0, false},
        {"spanplatte", "SPANPLATTE", 9, 0, true}, {"spanplatte", "SPANPLATTE", 9, 1, false},
        {"", "x", 0, 0, true}, {"", "x", 1, 0, false}, {"ä", "Ä", 9, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchText(QString::fromUtf8(c.sub), QString::fromUtf8(c.s), c.mode, c.flags), c.expected)
            << c.sub << " / " << c.s << " mode " << c.mode << " flags " << c.flags;
    EXPECT_TRUE(StartsWithText(QStringLiteral("KANT"), QStringLiteral("Kante")));
}

TEST(Characters, WildcardMatching)
{
    struct Case { const char* s; const char* mask; bool ignoreCase; bool expected; };
    // '*' matches any run of characters, including none, and '?' exactly one. The mask must cover
    // the whole string, so "a" fails on "ab". "*abd" on "abcabd" has to pass over the first "ab".
    const Case cases[] = {
        {"Spanplatte 19", "SPAN*1?", true, true}, {"Spanplatte 19", "SPAN*1?", false, false},
        {"ab", "a", true, false}, {"a", "a*", true, true}, {"", "*", true, true}, {"", "?", true, false},
        {"abcabd", "*abd", true, true}, {"aXbXc", "a*b*c", true, true}, {"abc", "a*d", true, false},
        {"Fußleiste", "*ß*", true, true}, {"abc", "???", true, true}, {"abc", "????", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(QString::fromUtf8(c.s), QString::fromUtf8(c.mask), c.ignoreCase), c.expected)
            << c.s << " ~ " << c.mask;
}

TEST(Characters, TransliterateUmlauts)
{
    struct Case { const char* in; const char* out; };
    // The added letter follows the case of its neighbours: "ÜBER" gives "UEBER", "aÄ" gives "aAe"
    // and a lone "Ä" gives "Ae".
    const Case cases[] = {
        {"Übung", "Uebung"}, {"ÜBER", "UEBER"}, {"Fuß", "Fuss"}, {"FUß", "FUSS"}, {"Öl", "Oel"},
        {"BÄR", "BAER"}, {"aÄ", "aAe"}, {"Ä", "Ae"}, {"Mäße", "Maesse"}, {"ÖL", "OEL"}, {"Größe", "Groesse"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransliterateUmlauts(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(Arrays, AddAndFind)
{
    StringArray arr;
    // With the unique flag, a duplicate returns the index it already has; without it, the value is
    // appended again. Comparison matches case.
    EXPECT_EQ(AddToStringArray(arr, QStringLiteral("a"), true), 0);
    EXPECT_EQ(AddToStringArray(arr, QStringLiteral("b"), true), 1);
    EXPECT_EQ(AddToStringArray(arr, QStringLiteral("a"), true), 0);
    EXPECT_EQ(AddToStringArray(arr, QStringLiteral("A"), true), 2);    // case-sensitive
    EXPECT_EQ(AddToStringArray(arr, QStringLiteral("a"), false), 3);
    ClearStringArray(arr);
    EXPECT_TRUE(arr.isEmpty());

    IntArray ints;
    EXPECT_EQ(AddToIntArray(ints, 5, true), 0);
    EXPECT_EQ(AddToIntArray(ints, 5, true), 0);
    EXPECT_EQ(AddToIntArray(ints, 5, false), 1);
    // IndexInIntArray returns the first index of the value, or -1 if it is absent.
    EXPECT_EQ(IndexInIntArray(ints, 5), 0);
    EXPECT_EQ(IndexInIntArray(ints, 6), -1);
    int a = 1, b = 2;
    ExchangeInts(a, b);
    EXPECT_EQ(a, 2);
    double x = 1.5, y = 2.5;
    ExchangeDoubles(x, y);
    EXPECT_EQ(x, 2.5);
}

namespace {

// Holds the values being sorted, each exchange in the order it happened, and how many comparisons
// were made.
struct Trace {
    std::vector<int> values;
    std::vector<std::pair<int, int>> exchanges;
    int compares = 0;
};

void sortTraced(Trace& t)
{
    // The comparator returns -1, 0 or 1 for the values at two indices, and the exchanger logs the
    // pair before swapping them.
    QuickSortCount(
        [&t](int i, int j) {
            ++t.compares;
            return t.values[size_t(i)] < t.values[size_t(j)] ? -1 : (t.values[size_t(i)] > t.values[size_t(j)] ? 1 : 0);
        },
        [&t](int i, int j) {
            t.exchanges.emplace_back(i, j);
            std::swap(t.values[size_t(i)], t.values[size_t(j)]);
        },
        int(t.values.size()));
}

} // namespace

TEST(QuickSort, SortsLikeStdSort)
{
    std::mt19937 rng(7);
    // The fixed seed makes runs repeat. Up to 39 values drawn from 0..9 give many duplicates and
    // some empty or one-element ranges.
    for (int round = 0; round < 200; ++round) {
        Trace t;
        const int n = int(rng() % 40);
        for (int k = 0; k < n; ++k)
            t.values.push_back(int(rng() % 10));
        std::vector<int> expected = t.values;
        std::sort(expected.begin(), expected.end());
        sortTraced(t);
        EXPECT_EQ(t.values, expected);
    }
}

TEST(QuickSort, ExchangeSequenceFollowsThePivot)
{
    // The pivot is the element at the middle index and moves with it; the
    // exchange sequence below is what that partitioning does, I = J included.
    Trace t;
    t.values = {3, 1, 2};
    sortTraced(t);
    EXPECT_EQ(t.values, (std::vector<int>{1, 2, 3}));
    const std::vector<std::pair<int, int>> expected = {{0, 1}, {1, 2}};
    EXPECT_EQ(t.exchanges, expected);

    Trace same;
    same.values = {5, 5, 5};
    sortTraced(same);
    const std::vector<std::pair<int, int>> swaps = {{0, 2}, {1, 1}};
    EXPECT_EQ(same.exchanges, swaps);
}

TEST(QuickSort, NothingHappensForEmptyRanges)
{
    int calls = 0;
    auto cmp = [&calls](int, int) { ++calls; return 0; };
    auto ex = [&calls](int, int) { ++calls; };
    // A count of 0 calls neither callback; neither does a range whose start is equal to or above
    // its end.
    QuickSortCount(cmp, ex, 0);
    QuickSortRange(cmp, ex, 3, 3);
    QuickSortRange(cmp, ex, 4, 2);
    EXPECT_EQ(calls, 0);
}

TEST(QuickSort, SortListByNumber)
{
    ScopedNumberFormat german(QStringLiteral(",."));
    QStringList list = {QStringLiteral("10=a"), QStringLiteral("2,5=b"), QStringLiteral("x=c"),
                        QStringLiteral("1.000=d")};
    // Entries sort by the number before '=': "2,5" is 2.5 and "1.000" is 1000. "x" is not a number
    // and sorts first. Passing true reverses the order.
    SortListByNumber(list);
    EXPECT_EQ(list, (QStringList{"x=c", "2,5=b", "10=a", "1.000=d"}));
    SortListByNumber(list, true);
    EXPECT_EQ(list, (QStringList{"1.000=d", "10=a", "2,5=b", "x=c"}));
}
