/*
 * Tests the popup calculator: which keys and columns open it, how its form shows a live result
 * while typing, and when OK, Escape or an operator key write a number back into the cell text.
 * Each test's fixture sets a comma-decimal number format for its lifetime and clears the
 * calculator runner afterwards. A runner stands in for the person: it gets the single kept form,
 * types or presses keys, and returns form.result(), which ShowPopupCalculator then acts on.
 */
#include "foundation/Calculator.h"
#include "platform/LibText.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Sends a press and a release per character, with key code 0 and the character as text, so the
// line edit inserts it as typed input; sendEvent delivers at once, so the text is in place on
// return.
void typeInto(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Only a press with a key code and no text, enough for Return and Escape to accept or reject the
// form.
void pressKey(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

class Calculator : public ::testing::Test {
protected:
    // With ",." a comma is the decimal sign and a period groups thousands, so "10,5" reads as ten
    // and a half.
    ScopedNumberFormat german{QStringLiteral(",.")};
    // Clearing the runner keeps one test's scripted person from driving the next test's
    // ShowPopupCalculator.
    void TearDown() override { SetCalculatorRunner({}); }
};

TEST_F(Calculator, WhichKeysOpenIt)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool keypadOnly;
        const char* text;
        bool opens;
    };
    // Ctrl or Alt never opens it; Shift+Plus opens only when keypadOnly is false; digits and a
    // period never open it.
    const Case cases[] = {
        {Qt::Key_Asterisk, Qt::KeypadModifier, true, "12", true},
        {Qt::Key_Plus, Qt::KeypadModifier, false, "12", true},
        {Qt::Key_Minus, Qt::KeypadModifier | Qt::ShiftModifier, true, "12", true},
        {Qt::Key_Slash, Qt::KeypadModifier, true, "", true},
        {Qt::Key_Plus, Qt::KeypadModifier | Qt::ControlModifier, false, "12+", false},
        {Qt::Key_Plus, Qt::AltModifier, false, "12+", false},
        {Qt::Key_Plus, Qt::ShiftModifier, false, "12+", true},
        {Qt::Key_Plus, Qt::ShiftModifier, true, "12+", false},
        {Qt::Key_Minus, Qt::NoModifier, false, "12-", true},
        {Qt::Key_Asterisk, Qt::ShiftModifier, false, "12*", true},
        {Qt::Key_Slash, Qt::ShiftModifier, false, "12/", true},
        {Qt::Key_2, Qt::NoModifier, false, "12", false},
        {Qt::Key_2, Qt::NoModifier, false, "", false},
        {Qt::Key_Period, Qt::NoModifier, false, "12.", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculatorKeyOpens(c.key, c.modifiers, c.keypadOnly, c.text), c.opens)
            << c.key << " " << c.text << " keypadOnly " << c.keypadOnly;
    for (int col = 0; col <= 31; ++col)
        EXPECT_EQ(IsCalculatorColumn(col), col == 2 || col == 5 || col == 6) << col;
    // The form is placed 6 left of and 30 above the given point.
    EXPECT_EQ(CalculatorPlace(QPoint(100, 200)), QPoint(94, 170));
}

TEST_F(Calculator, FormShowsTheResultWhileTyping)
{
    TCalculatorForm& form = CalculatorForm();
    EXPECT_EQ(&form, &CalculatorForm());  // made once and kept
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Rechner"));
    EXPECT_EQ(form.size(), QSize(426, 72));
    EXPECT_TRUE(form.Edit2->isReadOnly());
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit1"), form.Edit1);

    // "100+" is incomplete, so there is no result yet, and the cursor sits at the end, ready for
    // typing.
    form.Prepare(QStringLiteral("100+"));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("100+"));
    EXPECT_EQ(form.Edit1->cursorPosition(), 4);
    EXPECT_EQ(form.Edit2->text(), QString());
    EXPECT_EQ(form.ResultText(), QString());

    typeInto(form.Edit1, QStringLiteral("10,5"));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("100+10,5"));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("= 110,5"));
    EXPECT_EQ(form.ResultText(), QStringLiteral("110,5"));

    // A text result or a failure leaves the last number standing.
    typeInto(form.Edit1, QStringLiteral("*"));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("= 110,5"));
    // setText sends no key events, so the result is recomputed here by hand.
    form.Edit1->setText(QStringLiteral("'a' & 'b'"));
    form.CalculatorUpdate();
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("= 110,5"));
    EXPECT_EQ(form.ResultText(), QStringLiteral("110,5"));

    form.Prepare(QStringLiteral("3*4"));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("= 12"));
}

TEST_F(Calculator, OkWritesTheNumberEscapeKeepsTheText)
{
    // "200+" followed by "10%" takes ten percent of 200, giving 220; Return accepts the form.
    SetCalculatorRunner([](TCalculatorForm& form) {
        typeInto(form.Edit1, QStringLiteral("10%"));
        pressKey(form.Edit1, Qt::Key_Return);
        return form.result();
    });
    QString text = QStringLiteral("200+");
    EXPECT_TRUE(ShowPopupCalculator(50, 60, text));
    EXPECT_EQ(text, QStringLiteral("220"));
    EXPECT_EQ(CalculatorForm().pos(), QPoint(50, 60));

    // Escape rejects the form, so the call returns false and the cell text is left as it was.
    SetCalculatorRunner([](TCalculatorForm& form) {
        typeInto(form.Edit1, QStringLiteral("5"));
        pressKey(form.Edit1, Qt::Key_Escape);
        return form.result();
    });
    text = QStringLiteral("200+");
    EXPECT_FALSE(ShowPopupCalculator(50, 60, text));
    EXPECT_EQ(text, QStringLiteral("200+"));
}

TEST_F(Calculator, OkWithoutANumberInThisOpeningKeepsTheCell)
{
    // The number of an earlier opening (another cell) is never written here.
    SetCalculatorRunner([](TCalculatorForm& form) {
        // Accepting without typing: "2*3" yields 6, but "7+" yields no number, and the 6 still
        // held by the kept form is not written.
        form.accept();
        return form.result();
    });
    QString first = QStringLiteral("2*3");
    EXPECT_TRUE(ShowPopupCalculator(0, 0, first));
    EXPECT_EQ(first, QStringLiteral("6"));
    QString second = QStringLiteral("7+");
    EXPECT_FALSE(ShowPopupCalculator(0, 0, second));
    EXPECT_EQ(second, QStringLiteral("7+"));
}

TEST_F(Calculator, OperatorKeyOpensAboveTheCell)
{
    QPoint shownAt;
    SetCalculatorRunner([&](TCalculatorForm& form) {
        shownAt = form.pos();
        typeInto(form.Edit1, QStringLiteral("8"));
        form.accept();
        return form.result();
    });
    int key = Qt::Key_Minus;
    QString text = QStringLiteral("20-");
    // The consumed key is set to 0; "20-" followed by "8" gives 12.
    EXPECT_TRUE(CalculatorOnOperatorKey(nullptr, key, Qt::NoModifier, 100, 40, false, text));
    EXPECT_EQ(text, QStringLiteral("12"));
    EXPECT_EQ(key, 0);
    EXPECT_EQ(shownAt, QPoint(34, 70));

    key = Qt::Key_Minus;
    text = QStringLiteral("20-");
    // With keypadOnly true, a Minus without the keypad modifier does not open the calculator and
    // leaves the key untouched.
    EXPECT_FALSE(CalculatorOnOperatorKey(nullptr, key, Qt::NoModifier, 100, 40, true, text));
    EXPECT_EQ(key, int(Qt::Key_Minus));
    EXPECT_EQ(text, QStringLiteral("20-"));
}

TEST_F(Calculator, NothingIsShownWithoutAPerson)
{
    // Without interactive dialogs, ShowPopupCalculator returns false and keeps the text.
    ASSERT_FALSE(platform::dialogs().interactive());
    QString text = QStringLiteral("1+1");
    EXPECT_FALSE(ShowPopupCalculator(0, 0, text));
    EXPECT_EQ(text, QStringLiteral("1+1"));
}

} // namespace
