// Edit with a button, number edit, painted panel and the cursor guard.
#include "foundation/EditControls.h"
#include "platform/LibText.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Each test runs under a ScopedNumberFormat of ",.", and every expected text below assumes a comma
// before the decimals and a period between thousands, e.g. 1234.5 shown as "1.234,50".
class EditControls : public ::testing::Test {
    ScopedNumberFormat format_{QStringLiteral(",.")};
};
} // namespace

// Value reads only the number before the unit, so "12,34 mm" gives 12.34. Leaving the field
// reformats it with "%0.1f" to "12,3 mm", and text that holds no number, such as "abc", reads as
// 0.
TEST_F(EditControls, ButtonEditFormatsOnLeavingAndReadsTheNumberBeforeTheUnit)
{
    TButtonEdit e;
    EXPECT_EQ(e.height(), 21);
    EXPECT_EQ(e.ButtonWidth(), 15);
    EXPECT_EQ(e.ButtonCaption(), QStringLiteral("6"));
    EXPECT_EQ(e.Button()->focusPolicy(), Qt::NoFocus);
    e.SetFormat(QStringLiteral("%0.1f"));
    e.SetUnitDesc(QStringLiteral("mm"));
    e.setText(QStringLiteral("12,34 mm")); // as typed
    EXPECT_DOUBLE_EQ(e.Value(), 12.34);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&e, &out);
    EXPECT_EQ(e.Text(), QStringLiteral("12,3 mm"));
    e.setText(QStringLiteral("abc"));
    EXPECT_EQ(e.Value(), 0);
}

TEST_F(EditControls, ButtonEditZeroSuppressionAndIntValue)
{
    TButtonEdit e;
    e.SetFormat(QStringLiteral("%.2f"));
    // With zero suppression a zero value shows as empty text. Turning suppression off reformats
    // the held value at once, giving "0,00" without another SetValue.
    e.SetZeroSuppression(true);
    e.SetValue(0);
    EXPECT_EQ(e.Text(), QString());
    e.SetZeroSuppression(false);
    EXPECT_EQ(e.Text(), QStringLiteral("0,00"));
    // IntValue rounds an exact half to the even neighbour (2.5→2, 3.5→4, -2.5→-2), while any value
    // off the half rounds to the nearer integer (2.51→3, 0.49→0).
    const struct { double v; qint64 i; } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.51, 3}, {0.49, 0}};
    TButtonEdit plain;
    for (const auto& c : cases) {
        plain.SetValue(c.v);
        EXPECT_EQ(plain.IntValue(), c.i) << c.v;
    }
    plain.SetIntValue(17);
    EXPECT_EQ(plain.Text(), QStringLiteral("17"));
    int clicks = 0;
    plain.OnButtonClick = [&] { ++clicks; };
    plain.Button()->click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(EditControls, RealEditChainEvaluation)
{
    // The chain is worked strictly left to right with no precedence: "10+5*2" is 15*2 = 30 and
    // "100/4-5" is 25-5 = 20. Division by zero gives 0, as does "1,2,3" with two decimal commas.
    // The letter in "2x3" is dropped, giving 23, and the leading blanks and unit in "  12,5 mm"
    // are ignored.
    const struct { const char* text; double value; } cases[] = {
        {"10+5*2", 30}, {"-5", -5}, {"1.234,5", 1234.5}, {"3*4+1", 13}, {"8/0", 0}, {"", 0},
        {"  12,5 mm", 12.5}, {"2x3", 23}, {"1,2,3", 0}, {"100/4-5", 20},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TRealEdit::EvaluateChain(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST_F(EditControls, RealEditShowsItsFormats)
{
    TRealEdit e;
    // By default the edit is 121×25 and right-aligned; switching to fString further down aligns it
    // left.
    EXPECT_EQ(e.width(), 121);
    EXPECT_EQ(e.height(), 25);
    EXPECT_TRUE(e.alignment() & Qt::AlignRight);
    // By default zero formats as empty text and other values are grouped with two decimals. fFixed
    // drops the grouping, and fMoney adds " €" but shows dashes for a value as large as 2e13.
    EXPECT_EQ(e.FormatValue(0), QString());
    EXPECT_EQ(e.FormatValue(1234.5), QStringLiteral("1.234,50"));
    e.SetFormatReal(TRealFormat::fFixed);
    EXPECT_EQ(e.FormatValue(1234.5), QStringLiteral("1234,50"));
    e.SetFormatReal(TRealFormat::fMoney);
    EXPECT_EQ(e.FormatValue(2e13), QStringLiteral("---,-- €"));
    EXPECT_EQ(e.FormatValue(12.5), QStringLiteral("12,50 €"));
    e.SetFormatReal(TRealFormat::fString);
    EXPECT_TRUE(e.alignment() & Qt::AlignLeft);
    EXPECT_EQ(e.FormatValue(2.25), QStringLiteral("2,25"));
    e.SetFormatReal(TRealFormat::fDateTime);
    e.SetFormatSize(QStringLiteral("dd.mm.yyyy hh:nn"));
    // Under fDateTime the value counts days and its fraction is the time of day, so 45000.5 is
    // noon on 15.03.2023. In the format "mm" is the month and "nn" the minutes, and setting that
    // text reads back the same number.
    EXPECT_EQ(e.FormatValue(45000.5), QStringLiteral("15.03.2023 12:00"));
    e.setText(QStringLiteral("15.03.2023 12:00"));
    EXPECT_DOUBLE_EQ(e.Value(), 45000.5);
}

TEST_F(EditControls, RealEditValueUnitAndModifiedEvents)
{
    TRealEdit e;
    QList<bool> modified;
    e.OnModified = [&](bool byUser) { modified << byUser; };
    e.SetValue(3.5);
    EXPECT_EQ(e.text(), QStringLiteral("3,50"));
    e.SetUnitDesc(QStringLiteral("m²"));
    EXPECT_EQ(e.text(), QStringLiteral("3,50 m²"));
    EXPECT_DOUBLE_EQ(e.Value(), 3.5);
    e.SetValue(3.5);
    // Only the first SetValue(3.5) fires OnModified, with byUser false. Setting the unit does not
    // change Value, and repeating the same value fires nothing.
    EXPECT_EQ(modified, QList<bool>{false});
    // Entering remembers the text; typing and leaving shows the value again.
    int set = 0;
    e.OnSetValue = [&] { ++set; };
    // EnterControl remembers the text. LeaveControl evaluates the typed "2*3" to 6 and shows it
    // with the unit, then fires OnModified with byUser true and OnSetValue once.
    e.EnterControl();
    e.setText(QStringLiteral("2*3"));
    e.LeaveControl();
    EXPECT_EQ(e.text(), QStringLiteral("6,00 m²"));
    EXPECT_EQ(modified, (QList<bool>{false, true}));
    EXPECT_EQ(set, 1);
}

TEST_F(EditControls, RealEditEscapeRestoresAndThousandsKeyTypesDecimal)
{
    TRealEdit e;
    e.SetValue(7);
    e.EnterControl();
    e.setText(QStringLiteral("99"));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape after EnterControl brings back the remembered "7,00" in place of the typed "99".
    QApplication::sendEvent(&e, &esc);
    EXPECT_EQ(e.text(), QStringLiteral("7,00"));
    e.clear();
    QKeyEvent one(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    QKeyEvent dot(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
    QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QApplication::sendEvent(&e, &one);
    // The period key types the decimal comma, so the keys "1", "." and "5" leave "1,5", which
    // reads as 1.5.
    QApplication::sendEvent(&e, &dot);
    QApplication::sendEvent(&e, &five);
    EXPECT_EQ(e.text(), QStringLiteral("1,5"));
    EXPECT_DOUBLE_EQ(e.Value(), 1.5);
}

TEST_F(EditControls, RealEditAsksItsOwnerForTheValue)
{
    TRealEdit e;
    e.OnGetValue = [](QVariant& v) { v = 42.0; };
    // EnterControl fetches the value through OnGetValue and shows 42 formatted, and that shown
    // text is also what it remembers. Under fString a string value from AskValue is shown as it
    // is.
    e.EnterControl();
    EXPECT_EQ(e.text(), QStringLiteral("42,00"));
    EXPECT_EQ(e.RememberedText(), QStringLiteral("42,00"));
    e.SetFormatReal(TRealFormat::fString);
    e.OnGetValue = [](QVariant& v) { v = QStringLiteral("frei"); };
    e.AskValue();
    EXPECT_EQ(e.text(), QStringLiteral("frei"));
}

TEST_F(EditControls, PanelPaintsBufferedUpTo2000Pixels)
{
    // The widths 300 and 2100 lie on either side of 2000 pixels: only the narrower panel paints
    // buffered. Either way, what OnPaint draws on GetCanvas lands in the grabbed image, and the
    // rest shows the panel colour.
    for (int width : {300, 2100}) {
        TPanelCanvas p;
        p.resize(width, 50);
        p.SetColor(Qt::white);
        bool buffered = false, painted = false;
        p.OnPaint = [&](TPanelCanvas* s) {
            painted = true;
            buffered = s->PaintingBuffered();
            ASSERT_NE(s->GetCanvas(), nullptr);
            s->GetCanvas()->fillRect(0, 0, 10, 10, Qt::red);
        };
        const QImage img = p.grab().toImage();
        EXPECT_TRUE(painted);
        EXPECT_EQ(buffered, width <= 2000) << width;
        EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::red)) << width;
        EXPECT_EQ(img.pixelColor(50, 30), QColor(Qt::white)) << width;
    }
}

TEST_F(EditControls, EitherCursorGuardRestoresTheDefault)
{
    auto a = HoldCursor(Qt::WaitCursor);
    auto b = HoldCursor(Qt::BusyCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // The guards do not stack: resetting the first guard already clears the override cursor,
    // although the second is still held, and resetting the second then leaves it cleared.
    a.reset();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    b.reset();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// An endless field (1 MB on one line) in a memo: the memo shows a sensible
// part and says it was cut, is read-only while it holds the cut text, and
// its value is still the whole text. A short text afterwards is editable
// again; a memo that was read-only stays so.
TEST(MemoText, EndlessFieldsAreCutForDisplayButKeptWhole)
{
    // This is 10 + 1,000,000 = 1,000,010 characters, the total named in the cut note. The shown
    // text stays below MemoDisplayLimit + 200, which leaves room for that note, and SetMemoText
    // returns false when it cuts.
    const QString endless = QStringLiteral("Lindenweg ") + QString(1000000, QLatin1Char('x'));
    QPlainTextEdit memo;
    memo.resize(200, 80);
    EXPECT_FALSE(SetMemoText(&memo, endless));
    EXPECT_LT(memo.toPlainText().size(), MemoDisplayLimit + 200);
    EXPECT_TRUE(memo.toPlainText().startsWith(QStringLiteral("Lindenweg xxx")));
    EXPECT_TRUE(memo.toPlainText().endsWith(QStringLiteral("[... gekürzt: 10000 von 1000010 Zeichen werden angezeigt]")));
    EXPECT_TRUE(memo.isReadOnly());
    EXPECT_EQ(MemoText(&memo), endless);

    // A text that fits is shown whole and SetMemoText returns true. The memo becomes editable
    // again, and MemoText returns the line break "\r\n" as "\n".
    EXPECT_TRUE(SetMemoText(&memo, QStringLiteral("Anna Meier\r\nLindenweg 3")));
    EXPECT_FALSE(memo.isReadOnly());
    EXPECT_EQ(MemoText(&memo), QStringLiteral("Anna Meier\nLindenweg 3"));

    QTextEdit fixed;
    fixed.setReadOnly(true);
    SetMemoText(&fixed, endless);
    EXPECT_EQ(MemoText(&fixed), endless);
    SetMemoText(&fixed, QStringLiteral("kurz"));
    EXPECT_TRUE(fixed.isReadOnly());
    EXPECT_EQ(MemoText(&fixed), QStringLiteral("kurz"));
    bool cut = true;
    // A text of exactly MemoDisplayLimit characters is not cut, and cut starts true so that the
    // test proves it is written as false.
    EXPECT_EQ(MemoDisplayText(QString(MemoDisplayLimit, QLatin1Char('a')), &cut).size(), MemoDisplayLimit);
    EXPECT_FALSE(cut);
}
