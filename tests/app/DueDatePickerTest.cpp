// The due date of the order header is typed into TerminEingabe or chosen in
// its date-time picker, which the button beside the field opens.
#include "app/OrderCommands.h"
#include "platform/Clock.h"
#include "tests/app/DemoWorkspaceFixture.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

namespace {

class DueDatePickerTest : public DemoWindowTest {
protected:
    // Typed into the field, as a user does.
    static void type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    QWidget* openPicker()
    {
        auto* button = w->findChild<QToolButton*>(QStringLiteral("TerminEingabeButton"));
        EXPECT_NE(button, nullptr);
        if (!button)
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        return w->findChild<QWidget*>(QStringLiteral("TerminEingabeDateTime"));
    }
};

} // namespace

TEST_F(DueDatePickerTest, TheDateTimePickerSetsTheDueDateAndStartsFromIt)
{
    auto* field = w->findChild<QLineEdit*>(QStringLiteral("TerminEingabe"));
    ASSERT_NE(field, nullptr);
    type(field, QStringLiteral("Fr 18.12.2026 14:05"));
    Order().OrderModified = false;

    QWidget* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    auto* calendar = picker->findChild<QCalendarWidget*>();
    auto* time = picker->findChild<QTimeEdit*>();
    ASSERT_TRUE(calendar && time);
    // It opens on the due date the field holds.
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 18));
    EXPECT_EQ(time->time(), QTime(14, 5));
    calendar->setSelectedDate(QDate(2026, 12, 21));
    time->setTime(QTime(7, 30));
    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("TerminUebernehmen")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text(), QStringLiteral("Mo 21.12.2026 07:30"));
    EXPECT_EQ(DueDateText(), QStringLiteral("Mo 21.12.2026 07:30"));
    EXPECT_TRUE(Order().OrderModified);

    // Escape leaves the due date as it is; a text that names no date opens
    // the picker on today.
    type(field, QStringLiteral("nach Absprache"));
    picker = openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->findChild<QCalendarWidget*>()->selectedDate(), wallclock::Now().date());
    QTest::keyClick(picker, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text(), QStringLiteral("nach Absprache"));
}

// A time typed into "Uhrzeit" is the time, wherever the click into the field
// put the cursor; Enter there takes the date and the time.
TEST_F(DueDatePickerTest, ATypedTimeAndEnterInTheTimeFieldSetTheDueDate)
{
    auto* field = w->findChild<QLineEdit*>(QStringLiteral("TerminEingabe"));
    ASSERT_NE(field, nullptr);
    w->show();
    for (const char* typed : {"07:30", "0730", "1745"}) {
        SCOPED_TRACE(typed);
        type(field, QStringLiteral("Fr 18.12.2026 08:00"));
        Order().OrderModified = false;
        QWidget* picker = openPicker();
        ASSERT_NE(picker, nullptr);
        QPointer<QWidget> open(picker);
        auto* time = picker->findChild<QTimeEdit*>();
        ASSERT_NE(time, nullptr);
        auto* edit = time->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // A click into the minutes, as a user clicks anywhere in the field.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 6, edit->height() / 2));
        QCoreApplication::processEvents();
        // The keys go where the click put the focus.
        QWidget* keys = QApplication::focusWidget();
        ASSERT_TRUE(keys == time || keys == edit);
        // ":" comes with the shift key held, as on a German keyboard.
        for (const char c : std::string(typed)) {
            if (c == ':') {
                QTest::keyPress(keys, Qt::Key_Shift);
                QTest::keyClick(keys, Qt::Key_Colon, Qt::ShiftModifier);
                QTest::keyRelease(keys, Qt::Key_Shift);
            } else {
                QTest::keyClicks(keys, QString(QLatin1Char(c)));
            }
        }
        QTest::keyClick(keys, Qt::Key_Return);
        QCoreApplication::processEvents();
        const QString hhmm = QString::fromLatin1(typed).remove(QLatin1Char(':'));
        const QString wanted = QStringLiteral("Fr 18.12.2026 ") + hhmm.left(2) + QLatin1Char(':') + hhmm.mid(2);
        EXPECT_EQ(field->text().toStdString(), wanted.toStdString());
        EXPECT_TRUE(Order().OrderModified);
        EXPECT_TRUE(open.isNull() || !open->isVisible()); // the picker closed
    }
}

// An hour past 23 or a minute past 59 typed into "Uhrzeit" is named, in
// German through the question seam, and sets nothing: neither Enter nor
// "Übernehmen" takes "02:00" for "25". After the message the picker is open
// again on the day chosen, to mend the time.
TEST_F(DueDatePickerTest, ATimeTheDayDoesNotHaveIsNamedAndSetsNothing)
{
    auto* field = w->findChild<QLineEdit*>(QStringLiteral("TerminEingabe"));
    ASSERT_NE(field, nullptr);
    w->show();
    const struct {
        const char* typed;
        bool byButton; // "Übernehmen" instead of Enter
        const char* named;
    } cases[] = {
        {"25", false, "Stunde 25"},
        {"2530", true, "Stunde 25"},
        {"7:75", false, "Minute 75"},
        {"24:00", true, "Stunde 24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(field, QStringLiteral("Fr 18.12.2026 08:00"));
        Order().OrderModified = false;
        seam->clearAsked();
        QWidget* picker = openPicker();
        ASSERT_NE(picker, nullptr);
        picker->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2026, 12, 21));
        auto* time = picker->findChild<QTimeEdit*>();
        ASSERT_NE(time, nullptr);
        time->setFocus();
        QCoreApplication::processEvents();
        QTest::keyClicks(time, QString::fromLatin1(c.typed));
        if (c.byButton)
            QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("TerminUebernehmen")), Qt::LeftButton);
        else
            QTest::keyClick(time, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(seam->asked().size(), 1);
        EXPECT_TRUE(seam->asked().at(0).text.contains(QString::fromLatin1(c.named)))
            << seam->asked().at(0).text.toStdString();
        EXPECT_EQ(field->text(), QStringLiteral("Fr 18.12.2026 08:00"));
        EXPECT_FALSE(Order().OrderModified);
        // Open again on the day chosen; the time is typed anew.
        QWidget* again = nullptr;
        for (QWidget* p : w->findChildren<QWidget*>(QStringLiteral("TerminEingabeDateTime")))
            if (p->isVisible())
                again = p;
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->findChild<QCalendarWidget*>()->selectedDate(), QDate(2026, 12, 21));
        time = again->findChild<QTimeEdit*>();
        ASSERT_NE(time, nullptr);
        QTest::keyClicks(time, QStringLiteral("2330"));
        QTest::keyClick(time, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(field->text(), QStringLiteral("Mo 21.12.2026 23:30"));
        EXPECT_TRUE(Order().OrderModified);
        EXPECT_EQ(seam->asked().size(), 1);
    }
}

TEST(TypedTimeFault, NamesWhatNamesNoTimeOfTheDay)
{
    const struct {
        const char* typed;
        const char* fault; // a part of the message; empty: a time
    } cases[] = {
        {"", ""},          {"7", ""},           {"0730", ""},       {"730", ""},
        {"23:59", ""},     {"7.5", ""},         {"0", ""},          {"25", "Stunde 25"},
        {"2530", "Stunde 25"}, {"24:00", "Stunde 24"}, {"7:75", "Minute 75"}, {"775", "Minute 75"},
        {"12.60", "Minute 60"}, {":30", "keine Uhrzeit"},
        // Typed into a combo box, where any text goes.
        {" 9:15 ", ""},    {"zwoelf", "keine Uhrzeit"}, {"12:3x", "keine Uhrzeit"}, {"-1", "keine Uhrzeit"},
        {"+7", "keine Uhrzeit"}, {"99999999999900", "keine Uhrzeit"},
    };
    for (const auto& c : cases) {
        const QString fault = TypedTimeFault(QString::fromLatin1(c.typed));
        if (!*c.fault) {
            EXPECT_TRUE(fault.isEmpty()) << c.typed << ": " << fault.toStdString();
            continue;
        }
        EXPECT_TRUE(fault.contains(QString::fromLatin1(c.fault))) << c.typed << ": " << fault.toStdString();
        EXPECT_TRUE(fault.contains(QStringLiteral("nicht übernommen"))) << c.typed;
    }
}

TEST(DueDateValue, ReadsTheDatesTheFieldHolds)
{
    EXPECT_EQ(DueDateValue(QStringLiteral("Fr 18.12.2026 14:05")), QDateTime(QDate(2026, 12, 18), QTime(14, 5)));
    EXPECT_EQ(DueDateValue(QStringLiteral("18.12.2026")), QDateTime(QDate(2026, 12, 18), QTime(0, 0)));
    EXPECT_FALSE(DueDateValue(QStringLiteral("31.02.2026 08:00")).isValid());
    EXPECT_FALSE(DueDateValue(QString()).isValid());
}
