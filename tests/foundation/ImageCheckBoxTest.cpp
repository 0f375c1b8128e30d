// The picture check box: its state cycle and click events.
#include "foundation/ImageCheckBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

using S = TImageCheckBox::CheckState;

// Without grayed, two clicks bring the box back to Unchecked. With grayed allowed, the cycle is
// Unchecked, Checked, Grayed and back to Unchecked, so it takes three clicks.
TEST(ImageCheckBox, ClicksCycleThroughTheStates)
{
    TImageCheckBox box;
    // The caption is expected to follow the object name set here.
    box.setObjectName(QStringLiteral("Einschalten"));
    EXPECT_EQ(box.Caption(), QStringLiteral("Einschalten"));
    // A fresh box has the default size of 120 by 17 pixels.
    EXPECT_EQ(box.width(), 120);
    EXPECT_EQ(box.height(), 17);
    EXPECT_FALSE(box.Checked());
    box.Click();
    EXPECT_TRUE(box.Checked());
    box.Click();
    EXPECT_EQ(box.State(), S::Unchecked); // two clicks without grayed
    box.SetAllowGrayed(true);
    box.Click();
    box.Click();
    EXPECT_EQ(box.State(), S::Grayed);
    box.Click();
    EXPECT_EQ(box.State(), S::Unchecked); // three clicks with grayed
    // These two clicks leave the box Grayed. Turning grayed off then drops it to Unchecked.
    box.Click();
    box.Click();
    box.SetAllowGrayed(false);
    EXPECT_EQ(box.State(), S::Unchecked);
}

TEST(ImageCheckBox, SettingTheSameStateFiresNoClick)
{
    TImageCheckBox box;
    int clicks = 0;
    box.OnClick = [&] { ++clicks; };
    box.SetChecked(false);
    EXPECT_EQ(clicks, 0);
    box.SetChecked(true);
    // SetState with the state the box already has fires no OnClick, so the two setters together
    // count one click.
    box.SetState(S::Checked);
    EXPECT_EQ(clicks, 1);
    // Releasing the space key acts as a click: the checked box becomes unchecked and OnClick fires
    // a second time.
    QKeyEvent space(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&box, &space);
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(clicks, 2);
}

TEST(ImageCheckBox, PicturesAndPainting)
{
    TImageCheckBox box;
    // The default kind draws a 43 by 8 picture. The Button kind draws a 20 by 20 picture and makes
    // the box at least 22 high.
    EXPECT_EQ(box.StateImage(S::Checked).size(), QSize(43, 8));
    box.SetKind(TImageCheckBox::ImageKind::Button);
    EXPECT_EQ(box.StateImage(S::Checked).size(), QSize(20, 20));
    EXPECT_GE(box.height(), 22);
    QPixmap big(30, 30);
    big.fill(Qt::blue);
    // Setting a picture of its own switches the kind to Owner, and the height grows to the
    // 30-pixel picture.
    box.SetImageChecked(big);
    EXPECT_EQ(box.Kind(), TImageCheckBox::ImageKind::Owner);
    EXPECT_GE(box.height(), 30);
    box.SetChecked(true);
    const QImage img = box.grab().toImage();
    const QFontMetrics fm(box.font());
    const int widest = std::max({fm.horizontalAdvance("Ein"), fm.horizontalAdvance("Aus"), fm.horizontalAdvance("Auto")});
    // The picture is expected at the right, left of a 4-pixel gap and the widest of the three
    // state texts. Adding 15 samples the middle of the 30-pixel picture.
    const int x = box.width() - widest - 30 - 4;
    EXPECT_EQ(img.pixelColor(x + 15, box.height() / 2), QColor(Qt::blue));
}
