/*
 * Tests the formula evaluator, mostly through a table of formulas checked one by one, under a
 * fixture that fixes the number format and the wall clock. Each formula runs through
 * EvaluateExpression. The test then compares the success flag, and either the plain text of the
 * value or the error text that the evaluator leaves in the result. Separate tests cover the
 * division-by-zero note, the QVariant kinds of results, an English format and the callback that
 * resolves names and user functions. Further tests cover DEBUG output, rounding of value text, the
 * nesting limit and how long error rests are cut.
 */
#include "platform/Clock.h"
#include "foundation/Evaluator.h"
#include "platform/LibText.h"
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: ok is the expected flag, and expected is compared with whatever eval
// returns for that flag.
struct FormulaCase {
    const char* formula;
    bool ok;
    const char* expected;  // the value's plain text, or the error text
};

// Both members live for the whole of each test. Every formula therefore reads ',' as the decimal
// mark and '.' as grouping, and DATUM, UHRZEIT and JETZT all see one fixed instant.
class Evaluator : public ::testing::Test {
protected:
    ScopedNumberFormat german{QStringLiteral(",.")};
    wallclock::ScopedFixedClock clock{QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9))};
};

// Evaluates and gives the value's plain text or the error text.
std::pair<bool, QString> eval(const QString& formula, const EvaluatorCallback& cb = {})
{
    // On failure EvaluateExpression leaves the error message in result, so the one QVariant
    // carries either the value or the message.
    QVariant result;
    bool ok = EvaluateExpression(formula, result, cb);
    return {ok, ok ? ExpressionPlainText(result) : result.toString()};
}

// Several rows pin down quirks. '-2 ^ 2' is 4 because the sign binds tighter than the power, and
// '2 ^ 3 ^ 2' groups from the left, giving 8 squared, 64. '&' binds looser than '+', so '2 & 3 +
// 4' is '2' joined with 7, '27'. Comparison and logic share one level, read left to right, and UND
// is bitwise: '4 UND 2' is 0, False, and '1 = 1 UND 2 = 2' is ((True UND 2) = 2), False.
const FormulaCase kCases[] = {
    // Precedence and operators
    {"2 + 3 * 4", true, "14"},
    {"2 ^ 3 ^ 2", true, "64"},
    {"-2 ^ 2", true, "4"},
    {"3\u00B2", true, "9"},
    {"2\u00B3 + 1", true, "9"},
    {"4 ^ 0,5", true, "2"},
    {"2 ^ 10", true, "1024"},
    {"2 ^ -1", true, "0,5"},
    {"(1 + 2) * 3", true, "9"},
    {"10 - 2 - 3", true, "5"},
    {"--3", true, "3"},
    {"+3", true, "3"},
    {"100 + 10%", true, "110"},
    {"100 - 10%", true, "90"},
    {"100 + 10 %", true, "110"},
    {"1 / 0", true, "0"},
    {"0 / 0", true, "0"},
    {"'ab' / 2", true, "0"},
    {"7 / 2", true, "3,5"},
    // Texts
    {"'ab' + 'cd'", true, "abcd"},
    {"\"ab\" + 'cd'", true, "abcd"},
    {"'ab' + 1", true, "ab1"},
    {"'ab' + 1,123456", true, "ab1,12346"},
    {"'5' + 1", true, "6"},
    {"2 & 3 + 4", true, "27"},
    {"1 / 3 & ''", true, "0,33333"},
    {"'abc", true, "abc"},
    // Comparison and logic: one precedence, bitwise, upper-case words only
    {"1 = 1", true, "True"},
    {"1 <> 1", true, "False"},
    {"2 >= 2", true, "True"},
    {"2 <= 1", true, "False"},
    {"'a' < 'b'", true, "True"},
    {"1 ODER 0", true, "True"},
    {"1 OR 0", true, "True"},
    {"4 UND 2", true, "False"},
    {"5 AND 4", true, "True"},
    {"1 = 1 UND 2", true, "True"},
    {"1 = 1 UND 2 = 2", true, "False"},
    {"(1 = 1) UND (2 = 2)", true, "True"},
    {"1 oder 0", false, "Unvollständiger Ausdruck bei oder 0"},
    {"1 == 1", false, "Unvollständiger Ausdruck bei == 1"},
    {"'Spanplatte 19' LIKE 'span*'", true, "True"},
    {"'Spanplatte 19' LIKE 'SPAN*1?'", true, "True"},
    {"'Spanplatte' LIKE 'MDF*'", true, "False"},
    // Functions
    {"WENN(1 > 2; 'ja'; 'nein')", true, "nein"},
    {"IF(1 < 2; 'ja'; 'nein')", true, "ja"},
    {"WENN(3; 1; 2)", true, "1"},
    {"WENN(0; 1; 2)", true, "2"},
    {"WENN(1 < 2; 'a;b'; 'c')", true, "a;b"},
    {"WENN(1 > 2; 'a;b'; 'c')", true, "c"},
    {"WENN(1 > 2; \"a;(b\"; 'c')", true, "c"},
    {"WENN(1 > 2; MAX(1; 2); 3)", true, "3"},
    {"WENN(1 > 2; 1)", true, ""},
    {"RUNDEN(12,345; 0,5)", true, "12,5"},
    {"RUNDEN(12,5)", true, "13"},
    {"RUNDEN(-12,5)", true, "-13"},
    {"RUNDEN(12,5; 0)", true, "13"},
    {"AUFRUNDEN(12,01; 5)", true, "15"},
    {"AUFRUNDEN(12,01)", true, "13"},
    {"AUFRUNDEN(-2,5)", true, "-1"},
    {"ABRUNDEN(12,99)", true, "12"},
    {"ABRUNDEN(-2,5)", true, "-2"},
    {"ABRUNDEN(17; 5)", true, "15"},
    {"LOOKUP(750; 0; 0; 10; 600; 20; 900; 30)", true, "20"},
    {"LOOKUP(950; 0; 0; 10; 600; 20; 900; 30)", true, "30"},
    {"LOOKUP(-5; 7; 0; 10; 600; 20)", true, "7"},
    {"MAX(3; 7; 5)", true, "7"},
    {"MIN(3; 7; 5)", true, "3"},
    {"MAX(4)", true, "4"},
    {"SUMME(1; 2; 3,5)", true, "6,5"},
    {"SUMME('a'; 'b')", true, "ab"},
    {"SIN(30)", true, "0,5"},
    {"COS(60)", true, "0,5"},
    {"TAN(45)", true, "1"},
    {"ARCTAN(1)", true, "45"},
    {"ARCSIN(0,5)", true, "30"},
    {"ARCCOS(0)", true, "90"},
    {"WURZEL(16)", true, "4"},
    {"SQRT(2,25)", true, "1,5"},
    {"SQR(3)", true, "9"},
    {"ABS(-3)", true, "3"},
    {"NICHT(1 > 2)", true, "1"},
    {"NOT(1 < 2)", true, "0"},
    {"NICHT(0)", true, "0"},
    {"POS('ST'; 'Test')", true, "3"},
    {"POS('x'; 'Test')", true, "0"},
    {"POS('x')", true, "0"},
    {"VALUE('1.234,5 mm')", true, "1234,5"},
    {"VALUE('abc')", true, "0"},
    {"PI", true, "3,14159265358979"},
    {"DATUM", true, "05.03.2026"},
    {"UHRZEIT", true, "07:08"},
    {"JETZT", true, "05.03.2026 07:08:09"},
    {"JETZT('dd.mm.yyyy hh:nn')", true, "05.03.2026 07:08"},
    {"JETZT('yyyy-mm-dd')", true, "2026-03-05"},
    // Number literals under a German format
    {"1,5 * 2", true, "3"},
    {"1.000 * 2", true, "2000"},
    // A point that groups no thousands is a decimal mark, as every reader of
    // a number takes it; a text no reading takes is refused by name.
    {"1.5", true, "1,5"},
    {"2.5*3", true, "7,5"},
    {"562.5", true, "562,5"},
    {"600 / 2.5", true, "240"},
    {"1.234.567", true, "1234567"},
    {"1.234,5 + 0.500", true, "1235"},
    {"1.2.3", false, "Fehler: '1.2.3' ist kein gültiger Gleitkommawert"},
    {"1.23,4", false, "Fehler: '1.23,4' ist kein gültiger Gleitkommawert"},
    {"1. + 1", false, "Unvollständiger Ausdruck bei . + 1"},
    {"1, + 1", true, "2"},
    {"2E3", true, "2000"},
    {"1,5E2", true, "150"},
    // Comments and empty formulas
    {"// nur Kommentar", true, ""},
    {"", true, ""},
    {"   ", true, ""},
    {"1 + 2 // drei", true, "3"},
    // Errors. The check for text left over comes last, so a failure in the
    // middle of a formula is reported as an incomplete expression.
    {"(1 + 2", false, "Falsche Klammern bei "},
    {"(1 + 2 3", false, "Unvollständiger Ausdruck bei 3"},
    {"MAX(1; 2", false, "Falsche Klammern bei "},
    {"SIN(1; 2)", false, "Unvollständiger Ausdruck bei ; 2)"},
    {"Breite(1)", false, "Unbekannte Funktion Breite"},
    {"sin(30)", false, "Unbekannte Funktion sin"},
    {"x + 1", false, "Unbekannte Variable x bei + 1"},
    {"x + y", false, "Unbekannte Variable y bei "},
    {"1 +", false, "Syntax-Fehler bei "},
    {"#", false, "Unvollständiger Ausdruck bei #"},
    {"1 + * 2", false, "Unvollständiger Ausdruck bei * 2"},
    {"Breite(1) + 2", false, "Unvollständiger Ausdruck bei + 2"},
    {"1 2", false, "Unvollständiger Ausdruck bei 2"},
    {"'ab' - 1", false, "Fehler: 'ab' ist kein gültiger Gleitkommawert"},
    {"2E", false, "Fehler: '2E' ist kein gültiger Gleitkommawert"},
    {"WURZEL(-1)", false, "Fehler: Ungültige Gleitkommaoperation"},
    {"ARCSIN(2)", false, "Fehler: Ungültige Gleitkommaoperation"},
    {"(-8) ^ 0,5", false, "Fehler: Ungültige Gleitkommaoperation"},
    // Powers whose base has no logarithm
    {"0 ^ 4", true, "0"},
    {"(-2) ^ 4", true, "16"},
    {"0 ^ 0,5", true, "0"},
};

// Each row uses no callback, so any name that is not built in fails as an unknown variable or
// function. Numbers joined into text are rounded to five decimals, as in '1 / 3 & ''' giving
// 0,33333.
TEST_F(Evaluator, FormulaTable)
{
    for (const FormulaCase& c : kCases) {
        auto [ok, text] = eval(QString::fromUtf8(c.formula));
        // Streaming the formula and the text that came back lets a failing row identify itself in
        // the output.
        EXPECT_EQ(ok, c.ok) << c.formula << " -> " << text.toStdString();
        EXPECT_EQ(text.toStdString(), std::string(c.expected)) << c.formula;
    }
}

// A division by 0 counts as 0 and the formula is read on; the notes say
// that it happened (so a size from such a formula is never taken unseen),
// also inside a function or a parenthesis, but not for a branch WENN skips.
TEST_F(Evaluator, ADivisionByZeroIsNoted)
{
    // value is the plain result with the zero division counted as 0, so '600 - 100/0' gives 600.
    // divided is the note the evaluation must leave.
    const struct {
        const char* formula;
        const char* value;
        bool divided;
    } cases[] = {{"600 - 100/0", "600", true},
                 {"100 + 10/0", "100", true},
                 {"MAX(3; 6/(2-2))", "3", true},
                 {"0/0", "0", true},
                 {"6/3", "2", false},
                 {"0/5", "0", false},
                 {"WENN(1 > 2; 1/0; 4)", "4", false},
                 {"'abc'/2", "0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        QVariant result;
        ExpressionNotes notes;
        // The note starts as the opposite of the expectation, so the check proves the evaluator
        // sets it either way rather than leaving it untouched.
        notes.dividedByZero = !c.divided;
        ASSERT_TRUE(EvaluateExpression(QString::fromUtf8(c.formula), result, {}, &notes));
        EXPECT_EQ(ExpressionPlainText(result), QString::fromUtf8(c.value));
        EXPECT_EQ(notes.dividedByZero, c.divided);
    }
    // A formula that fails says nothing of its divisions.
    QVariant result;
    ExpressionNotes notes;
    // 1/0 is reached before the unclosed bracket, yet the note read after the failure must still
    // be false.
    EXPECT_FALSE(EvaluateExpression(QStringLiteral("1/0 + (2"), result, {}, &notes));
    EXPECT_FALSE(notes.dividedByZero);
}

// Results keep their kind: comparisons give Bool, numbers Double, and '&' a QString even for two
// numbers. JETZT converts to the fixture's instant, and a comment-only formula gives an empty
// QString.
TEST_F(Evaluator, ValueKinds)
{
    QVariant v;
    ASSERT_TRUE(EvaluateExpression("1 = 1", v));
    EXPECT_EQ(v.typeId(), QMetaType::Bool);
    EXPECT_TRUE(v.toBool());
    ASSERT_TRUE(EvaluateExpression("12", v));
    EXPECT_EQ(v.typeId(), QMetaType::Double);
    ASSERT_TRUE(EvaluateExpression("2 & 3", v));
    EXPECT_EQ(v.typeId(), QMetaType::QString);
    ASSERT_TRUE(EvaluateExpression("JETZT", v));
    EXPECT_EQ(v.toDateTime(), QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)));
    ASSERT_TRUE(EvaluateExpression("// nur Kommentar", v));
    EXPECT_EQ(v.typeId(), QMetaType::QString);
    EXPECT_TRUE(v.toString().isEmpty());
}

TEST_F(Evaluator, EnglishNumberFormat)
{
    // Inside this body the English format takes over from the fixture's: '.' is now the decimal
    // mark, so '1,000' is a thousand and 7 / 2 prints as 3.5.
    ScopedNumberFormat english(QStringLiteral(".,"));
    EXPECT_EQ(eval("1.5 * 2"), std::make_pair(true, QStringLiteral("3")));
    EXPECT_EQ(eval("1,000 * 2"), std::make_pair(true, QStringLiteral("2000")));
    EXPECT_EQ(eval("RUNDEN(12.345; 0.5)"), std::make_pair(true, QStringLiteral("12.5")));
    EXPECT_EQ(eval("7 / 2 & ''"), std::make_pair(true, QStringLiteral("3.5")));
}

// Records every question the evaluator puts to its caller.
struct Recorder {
    QStringList names;
    QStringList arguments;
    // Answers by name. Keys ending in '(' answer function calls; the other keys answer variables.
    QHash<QString, QVariant> known;
    EvaluatorCallback callback()
    {
        // The lambda captures this, so the Recorder must outlive every evaluation that uses the
        // callback. The arguments arrive in value and are recorded as plain text, for example
        // '1;2' for Fach(1; 2).
        return [this](const QString& name, QVariant& value, bool& found) {
            names << name;
            arguments << ExpressionPlainText(value);
            // An unknown name reports found as false and leaves value as it came in.
            found = known.contains(name);
            if (found)
                value = known.value(name);
        };
    }
};

// The recorder lists every name the evaluator asks about, so a list holding only the chosen
// function proves the other branch was never evaluated, not just discarded.
TEST_F(Evaluator, WennEvaluatesOnlyTheChosenBranch)
{
    Recorder r;
    r.known["Ja("] = QStringLiteral("ja");
    r.known["Nein("] = QStringLiteral("nein");
    EXPECT_EQ(eval("WENN(1 > 2; Ja(1); Nein(2))", r.callback()), std::make_pair(true, QStringLiteral("nein")));
    EXPECT_EQ(r.names, QStringList{"Nein("});
    r.names.clear();
    EXPECT_EQ(eval("WENN(1 < 2; Ja(1); Nein(2))", r.callback()), std::make_pair(true, QStringLiteral("ja")));
    EXPECT_EQ(r.names, QStringList{"Ja("});
    // An unknown name in the skipped branch is never looked at.
    r.names.clear();
    // Fehlt has no answer; had the skipped branch been read, the name would appear in names.
    EXPECT_EQ(eval("WENN(1 > 2; Fehlt + 1; 'nein')", r.callback()), std::make_pair(true, QStringLiteral("nein")));
    EXPECT_TRUE(r.names.isEmpty());
}

TEST_F(Evaluator, CallbackSuppliesVariablesAndFunctions)
{
    Recorder r;
    // A variable name may contain a blank and non-ASCII letters, and is asked for as one whole
    // name.
    r.known["Breite T\u00FCr"] = 400;
    r.known["Fach("] = 3;
    r.known["Korpus.Breite("] = 600.5;
    r.known["Material"] = QStringLiteral("Spanplatte 19");

    EXPECT_EQ(eval("Breite T\u00FCr * 2", r.callback()), std::make_pair(true, QStringLiteral("800")));
    EXPECT_EQ(r.names.last(), QString("Breite T\u00FCr"));

    EXPECT_EQ(eval("Fach(1; 2)", r.callback()), std::make_pair(true, QStringLiteral("3")));
    EXPECT_EQ(r.names.last(), QStringLiteral("Fach("));
    EXPECT_EQ(r.arguments.last(), QStringLiteral("1;2"));

    // Under the German format 1,5 is one argument, not two, and its text passes through as '1,5'.
    EXPECT_EQ(eval("Fach(1,5)", r.callback()), std::make_pair(true, QStringLiteral("3")));
    EXPECT_EQ(r.arguments.last(), QStringLiteral("1,5"));

    // The member access after the call is asked for as 'Korpus.Breite(', and the call's argument 1
    // is handed on with it.
    EXPECT_EQ(eval("Korpus(1).Breite + 1", r.callback()), std::make_pair(true, QStringLiteral("601,5")));
    EXPECT_EQ(r.names.last(), QStringLiteral("Korpus.Breite("));
    EXPECT_EQ(r.arguments.last(), QStringLiteral("1"));

    EXPECT_EQ(eval("WENN(Material = 'Spanplatte 19'; 19; 0)", r.callback()), std::make_pair(true, QStringLiteral("19")));

    EXPECT_EQ(eval("Regal(2)", r.callback()), std::make_pair(false, QStringLiteral("Unbekannte Funktion Regal")));
    // An unanswered member access is reported under the joined name Korpus.Tiefe.
    EXPECT_EQ(eval("Korpus(1).Tiefe", r.callback()), std::make_pair(false, QStringLiteral("Unbekannte Funktion Korpus.Tiefe")));
}

TEST_F(Evaluator, UnknownVariableGoesOnAsZero)
{
    // The formula is computed to its end with 0 for the unknown name; the
    // message is the result.
    Recorder r;
    r.known["Fach("] = 1;
    EXPECT_EQ(eval("Tiefe + Fach(1)", r.callback()), std::make_pair(false, QStringLiteral("Unbekannte Variable Tiefe bei + Fach(1)")));
    // Both names are asked in order, showing that evaluation went on past the unknown Tiefe.
    EXPECT_EQ(r.names, (QStringList{"Tiefe", "Fach("}));
    // A later failure replaces the message.
    EXPECT_EQ(eval("Tiefe + (1", r.callback()), std::make_pair(false, QStringLiteral("Falsche Klammern bei ")));
}

// DEBUG shows the whole formula and then each argument's value on its own line, and it yields 0,
// so 'DEBUG(...) + 5' is 5. Without an output function the text goes to the dialogs as one
// question; once an output function is set, it receives the text instead.
TEST_F(Evaluator, DebugShowsTheFormulaAndItsArguments)
{
    auto scripted = std::make_unique<platform::ScriptedDialogs>();
    platform::ScriptedDialogs* seam = scripted.get();
    // setDialogs hands back the previous dialogs so they can be put back. seam stays usable while
    // the installed object lives.
    auto old = platform::setDialogs(std::move(scripted));
    EXPECT_EQ(eval("DEBUG(1 + 1; 'a') + 5"), std::make_pair(true, QStringLiteral("5")));
    ASSERT_EQ(seam->asked().size(), 1);
    EXPECT_EQ(seam->asked().first().text, QStringLiteral("DEBUG(1 + 1; 'a') + 5\n2\na"));
    platform::setDialogs(std::move(old));

    QString shown;
    SetEvaluatorDebugOutput([&](const QString& text) { shown = text; });
    EXPECT_EQ(eval("DEBUG(3)"), std::make_pair(true, QStringLiteral("0")));
    EXPECT_EQ(shown, QStringLiteral("DEBUG(3)\n3"));
    // The lambda refers to a local of this test, so the output function is cleared before that
    // local ends.
    SetEvaluatorDebugOutput({});
}

// ExpressionValueText rounds doubles to five decimals (2/3 gives 0,66667), while
// ExpressionPlainText keeps more digits. Integers print without decimals, bools as True, and an
// invalid QVariant as an empty string.
TEST_F(Evaluator, ValueTextRoundsToFiveDecimals)
{
    EXPECT_EQ(ExpressionValueText(QVariant(2.0 / 3.0)), QStringLiteral("0,66667"));
    EXPECT_EQ(ExpressionPlainText(QVariant(2.0 / 3.0)), QStringLiteral("0,666666666666667"));
    EXPECT_EQ(ExpressionValueText(QVariant(-12.3456789)), QStringLiteral("-12,34568"));
    EXPECT_EQ(ExpressionValueText(QVariant(qint64(42))), QStringLiteral("42"));
    EXPECT_EQ(ExpressionValueText(QVariant(true)), QStringLiteral("True"));
    EXPECT_EQ(ExpressionValueText(QVariant()), QString());
}

// Parentheses, calls, "&" and signs one inside another are read up to
// MaxFormulaDepth deep; a deeper formula, however deep, is refused by name
// and the program goes on.
TEST_F(Evaluator, NestingIsBoundedAndADeeperFormulaRefusedByName)
{
    // Builds depth copies of open, then inner, then depth copies of close; depth 2 with '(', '7'
    // and ')' gives '((7))'.
    const auto nested = [](int depth, const QString& open, const QString& inner, const QString& close) {
        return open.repeated(depth) + inner + close.repeated(depth);
    };
    const QString tooDeep = QStringLiteral("Die Formel ist zu tief verschachtelt (mehr als %1 Klammern, Funktionen "
                                           "oder Vorzeichen ineinander)").arg(MaxFormulaDepth);
    // Each kind of nesting is tried at the limit and far beyond it. Even 100000 opening brackets
    // must end with the depth message, and the run goes on.
    const struct {
        QString formula;
        bool ok;
    } cases[] = {
        {nested(MaxFormulaDepth, "(", "7", ")"), true},
        {nested(MaxFormulaDepth + 1, "(", "7", ")"), false},
        {nested(100000, "(", "7", ")"), false},
        {nested(10000, "ABS(", "7", ")"), false},
        {nested(MaxFormulaDepth, "-", "7", ""), true},
        {nested(100000, "-", "7", ""), false},
        {nested(100000, "7 & ", "7", ""), false},
        {nested(50000, "(-", "7", ")"), false},
    };
    for (const auto& c : cases) {
        // Formulas here can run to hundreds of thousands of characters, so the trace shows only
        // the first 12 and the length.
        SCOPED_TRACE(c.formula.left(12).toStdString() + "... " + std::to_string(c.formula.size()));
        const auto [ok, text] = eval(c.formula);
        EXPECT_EQ(ok, c.ok) << text.left(200).toStdString();
        if (!c.ok) {
            EXPECT_EQ(text, tooDeep);
        }
    }
    // At exactly the limit the formula must yield its inner value, not merely succeed.
    EXPECT_EQ(eval(nested(MaxFormulaDepth, "(", "7", ")")).second, QStringLiteral("7"));
}

TEST_F(Evaluator, LongRestIsCutAt999Characters)
{
    // After '1 ' the 1500 x are text the evaluator cannot place, and the message quotes only the
    // first 999 of them.
    QString formula = QStringLiteral("1 ") + QString(1500, QLatin1Char('x'));
    auto [ok, text] = eval(formula);
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, QStringLiteral("Unvollständiger Ausdruck bei ") + QString(999, QLatin1Char('x')));
}

} // namespace
