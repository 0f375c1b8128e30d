#pragma once
// The formula evaluator: computes the value of a formula typed by a user
// (part sizes and quantities of assemblies, the pop-up calculator).
//
// Formulas mix numbers, texts, comparisons and a fixed set of functions with
// German and English names. Every name the evaluator does not know itself goes
// to the caller's callback, which supplies variables and further functions.
// The evaluator never throws: a failure comes back as a German message text in
// place of the result.
//
// Values are QVariants of one of these kinds: empty (invalid QVariant),
// integer, double, boolean, text or date-time. Number literals are doubles,
// read as every reader of the program reads a number (ParseFloat): a point
// or a comma that does not group thousands is the decimal mark, so "2.5" is
// 2,5 and "1.250" is 1250 under a German format. Numbers are written through
// the program's number format.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>

// Asked for every name the evaluator does not know. For a variable, name is
// the variable's name and value arrives empty; for a function call, name is the
// function's name followed by "(" (for example "Fach(" or "Korpus.Breite(")
// and value arrives holding the argument: the first argument's value, or, with
// two or more arguments, the texts of all arguments joined by ";". The
// callback sets found and, when found, value.
using EvaluatorCallback = std::function<void(const QString& name, QVariant& value, bool& found)>;

// Parentheses, function calls, "&" joins and signs one inside another that a
// formula may hold; a deeper formula is refused by name ("Die Formel ist zu
// tief verschachtelt ..."), never read into a stack that has no room for it.
// The formulas of the assembly insert dialog keep the same bound.
constexpr int MaxFormulaDepth = 256;

// What a formula did that its value does not show.
struct ExpressionNotes {
    // A number was divided by 0; that division counts as 0.
    bool dividedByZero = false;
};

// Evaluates a formula. True and the value in result on success; false and the
// error text in result otherwise. An empty formula (also one that is only a
// comment after "//") gives true and the empty text. With notes, what the
// value does not show is said there.
bool EvaluateExpression(const QString& text, QVariant& result, const EvaluatorCallback& callback = {},
                        ExpressionNotes* notes = nullptr);

// The text of a value as "&" joins it: doubles rounded half away from zero to
// five decimals and written in general format; other values in their plain
// text form.
QString ExpressionValueText(const QVariant& value);

// The plain text form of a value without rounding (doubles in general format
// with up to 15 significant digits, booleans "True"/"False", date-times as
// "dd.MM.yyyy HH:mm:ss"); the empty value gives "".
QString ExpressionPlainText(const QVariant& value);

// True when the value is a number (integer or double).
bool ExpressionIsNumber(const QVariant& value);

// Shows the text of DEBUG(...). By default a message through the dialog seam;
// an empty function restores that default.
void SetEvaluatorDebugOutput(std::function<void(const QString& text)> output);
