// The type-ahead list and the lookup query (SQLite in memory).
#include "foundation/LookupList.h"
#include "foundation/Grid.h"
#include "tests/support/UmlautDots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Builds a fill procedure that adds, in the given order, each key starting with the typed text
// while ignoring case. The lambda captures keys by value, so the list outlives the caller's copy.
LookupFillProc keysStartingWith(const QStringList& keys)
{
    return [keys](QWidget*, QListWidget* list, const QString& text) {
        for (const QString& k : keys)
            if (k.startsWith(text, Qt::CaseInsensitive))
                list->addItem(k);
    };
}

// A shown window with one line edit at the top and stretch below it, so the list has room
// underneath.
struct Form {
    QWidget window;
    QLineEdit* edit = nullptr;
    Form()
    {
        window.resize(400, 400);
        auto* layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addStretch();
        window.show();
    }
};

class LookupListTest : public ::testing::Test {
protected:
    // With a delay of 0 the list appears inside LookupListKeyUp itself, so tests can check it at
    // once.
    void SetUp() override { SetLookupListDelay(0); }
    void TearDown() override
    {
        // The list box is shared between tests, so it is hidden here and the delay is set back to
        // 40.
        if (LookupListBox())
            LookupListBox()->hide();
        SetLookupListDelay(40);
    }
};

} // namespace

TEST_F(LookupListTest, HeightShowsWholeItemsUpTo240)
{
    // 30 rows of 16 pixels would need 480, capped at 240. 3 rows give 48 plus 4, which is 52.
    EXPECT_EQ(LookupListHeight(30, 16), 240);
    EXPECT_EQ(LookupListHeight(3, 16), 52);
}

TEST_F(LookupListTest, EditingKeys)
{
    // Each case gives a key, its modifiers and whether the list is showing, plus whether the key
    // counts as editing the text.
    struct Case { int key; Qt::KeyboardModifiers mods; bool visible; bool edits; };
    // Printable keys, Delete, Space and Backspace edit, and so do Ctrl+Alt chords. Ctrl+A does
    // not. Alt+Down counts only while the list is hidden, while plain Down, F2 and Return never
    // count.
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, false, true},
        {Qt::Key_5, Qt::NoModifier, false, true},
        {Qt::Key_5, Qt::KeypadModifier, false, true},
        {Qt::Key_Backspace, Qt::NoModifier, true, true},
        {Qt::Key_Delete, Qt::NoModifier, false, true},
        {Qt::Key_Space, Qt::NoModifier, false, true},
        {Qt::Key_Minus, Qt::NoModifier, false, true},
        {Qt::Key_Adiaeresis, Qt::NoModifier, false, true},
        {Qt::Key_Less, Qt::NoModifier, false, true},
        {Qt::Key_A, Qt::ControlModifier, false, false},
        {Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, false, true}, // third-level shift
        {Qt::Key_Down, Qt::AltModifier, false, true},
        {Qt::Key_Down, Qt::AltModifier, true, false},
        {Qt::Key_Down, Qt::NoModifier, false, false},
        {Qt::Key_F2, Qt::NoModifier, false, false},
        {Qt::Key_Return, Qt::NoModifier, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLookupEditingKey(LookupVirtualKey(c.key, c.mods), c.mods, c.visible), c.edits) << c.key;
}

TEST_F(LookupListTest, TypingShowsMatchesAndKeysPickOne)
{
    Form f;
    const auto fill = keysStartingWith({"Buche", "Birke", "Eiche", "Birne"});
    f.edit->setText(QStringLiteral("B"));
    int key = Qt::Key_B;
    // The key is passed as a variable because LookupListKeyDown zeroes a key it consumes.
    LookupListKeyUp(f.edit, key, Qt::NoModifier, fill);
    ASSERT_TRUE(LookupListVisible());
    // Three of the four keys start with B.
    EXPECT_EQ(LookupListBox()->count(), 3);
    // The list is parented to the window, not the edit, while the edit is recorded as its owner.
    EXPECT_EQ(LookupListBox()->parentWidget(), &f.window);
    EXPECT_EQ(LookupListOwner(), f.edit);
    // Placed under the control, 20 pixels wider.
    EXPECT_EQ(LookupListBox()->width(), f.edit->width() + 20);
    // The edge at bottom()+1 lies just under the edit. Minus 3 makes the list overlap the edit's
    // last three pixels.
    EXPECT_EQ(LookupListBox()->y(), f.edit->geometry().bottom() + 1 - 3);
    // Down moves the selection and writes the entry into the control at once.
    key = Qt::Key_Down;
    // The first match starts selected, so one Down selects Birke, the second.
    EXPECT_TRUE(LookupListKeyDown(f.edit, key, Qt::NoModifier));
    EXPECT_EQ(key, 0);
    EXPECT_EQ(f.edit->text(), QStringLiteral("Birke"));
    // Escape hides the list and keeps the previewed text.
    key = Qt::Key_Escape;
    EXPECT_TRUE(LookupListKeyDown(f.edit, key, Qt::NoModifier));
    EXPECT_FALSE(LookupListVisible());
    EXPECT_EQ(f.edit->text(), QStringLiteral("Birke"));
    key = Qt::Key_Escape;
    // With the list hidden, Escape is not consumed and the call returns false.
    EXPECT_FALSE(LookupListKeyDown(f.edit, key, Qt::NoModifier));
    // Ctrl held shows nothing; a text nothing matches hides the list.
    f.edit->setText(QStringLiteral("E"));
    key = Qt::Key_E;
    LookupListKeyUp(f.edit, key, Qt::ControlModifier, fill);
    EXPECT_FALSE(LookupListVisible());
    LookupListKeyUp(f.edit, key, Qt::NoModifier, fill);
    ASSERT_TRUE(LookupListVisible());
    key = Qt::Key_Return;
    // Return takes the selected first match, Eiche, and hides the list.
    EXPECT_TRUE(LookupListKeyDown(f.edit, key, Qt::NoModifier));
    EXPECT_FALSE(LookupListVisible());
    EXPECT_EQ(f.edit->text(), QStringLiteral("Eiche"));
    f.edit->setText(QStringLiteral("X"));
    key = Qt::Key_X;
    LookupListKeyUp(f.edit, key, Qt::NoModifier, fill);
    EXPECT_FALSE(LookupListVisible());
    // An empty text shows the list only when forced.
    f.edit->clear();
    // The last two arguments are the force flag and a width. An empty text starts every key, so
    // the forced call shows all keys, and 150 replaces the edit-based width.
    ShowLookupList(f.edit, fill, false, 0);
    EXPECT_FALSE(LookupListVisible());
    ShowLookupList(f.edit, fill, true, 150);
    EXPECT_TRUE(LookupListVisible());
    EXPECT_EQ(LookupListBox()->width(), 150);
    // Hides the list when leaving the control.
    LookupListExit(f.edit);
    EXPECT_FALSE(LookupListVisible());
}

// The list of keys typed ahead draws the dots of umlauts whole ("HDF 8
// RÜCKWAND", not "RUCKWAND"): its rows were the font's line, 14 pixels in
// the program font. The list is as high as its taller rows need.
TEST_F(LookupListTest, EntriesDrawTheDotsOfUmlautsWhole)
{
    Form f;
    f.edit->setText(QStringLiteral("HDF"));
    // Two of the entries carry an Ü.
    ShowLookupList(f.edit, keysStartingWith({"HDF 8 RÜCKWAND WEISS", "HDF 8 RÜCKWAND BUCHE", "HDF 3 WEISS", "HDF 5 GRAU"}),
                   false, 0);
    ASSERT_TRUE(LookupListVisible());
    TMyListBox* list = LookupListBox();
    ASSERT_EQ(list->count(), 4);
    // Every entry stands whole inside the list.
    const QRect last = list->visualItemRect(list->item(3));
    // The last row's bottom fits inside the viewport, so the list is tall enough for all four
    // rows.
    EXPECT_LE(last.bottom(), list->viewport()->height() - 1);
    // Its rows are all alike: the first is the one measured.
    const testsupport::DotsDrawn dots = testsupport::UmlautDotsDrawn(*list, 0);
    EXPECT_GT(dots.whole, 0);
    // All dots counted lie inside row 0, none outside it.
    EXPECT_EQ(dots.inRow, dots.whole);
    EXPECT_EQ(list->item(0)->text(), "HDF 8 RÜCKWAND WEISS");
}

TEST_F(LookupListTest, ListStandsAboveWhenThereIsNoRoomBelow)
{
    QWidget window;
    window.resize(300, 200);
    auto* edit = new QLineEdit(&window);
    // The edit's bottom edge, at 187, leaves only 13 pixels below it in the 200-pixel window.
    edit->setGeometry(10, 170, 100, 20);
    window.show();
    QStringList few, many;
    for (int i = 0; i < 30; ++i)
        (i < 5 ? few : many) << QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0'));
    edit->setText(QStringLiteral("K"));
    ShowLookupList(edit, keysStartingWith(few), false, 0);
    ASSERT_TRUE(LookupListVisible());
    // Five rows stand above with their bottom at 167, three pixels into the edit's top at 170.
    // Adding the edit's height of 20 gives 187.
    EXPECT_EQ(LookupListBox()->y() + LookupListBox()->height() + edit->height(), 187);
    // A list too high for either place goes back under the control.
    ShowLookupList(edit, keysStartingWith(few + many), false, 0);
    ASSERT_TRUE(LookupListVisible());
    EXPECT_EQ(LookupListBox()->height(), 240);
    EXPECT_EQ(LookupListBox()->y(), 187);
}

TEST_F(LookupListTest, WaitsUntilTheUserPauses)
{
    SetLookupListDelay(30);
    Form f;
    const auto fill = keysStartingWith({"Buche"});
    f.edit->setText(QStringLiteral("B"));
    int key = Qt::Key_B;
    // With a delay of 30, key-up only starts a timer, and the list appears when the event loop
    // runs it.
    LookupListKeyUp(f.edit, key, Qt::NoModifier, fill);
    EXPECT_FALSE(LookupListVisible());
    QElapsedTimer t;
    t.start();
    // Polls for up to two seconds, processing events so the timer can fire.
    while (!LookupListVisible() && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(LookupListVisible());
}

TEST_F(LookupListTest, GridCellTakesThePickedEntry)
{
    QWidget window;
    window.resize(400, 300);
    auto* grid = new TMyGrid(&window);
    grid->setGeometry(0, 0, 400, 300);
    grid->Model()->SetCols(2);
    grid->Model()->SetRows(2);
    grid->Model()->SetCellText(2, 1, QStringLiteral("Bu"));
    window.show();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QString text;
    QRect place;
    // GetLookupPlacement reads back the current cell's text and reports where the list goes.
    ASSERT_TRUE(GetLookupPlacement(grid, text, place));
    EXPECT_EQ(text, QStringLiteral("Bu"));
    // For a grid cell the list is 22 pixels wider than the cell, against 20 for an edit.
    EXPECT_EQ(place.width(), grid->visualRect(grid->currentIndex()).width() + 22);
    ShowLookupList(grid, keysStartingWith({"Buche", "Buchsbaum"}), false, 0);
    ASSERT_TRUE(LookupListVisible());
    LookupListBox()->setCurrentRow(1);
    // The mouse-up takes the selected second row into the current cell and hides the list.
    LookupListBox()->MouseUp();
    EXPECT_FALSE(LookupListVisible());
    EXPECT_EQ(grid->CellText(2, 1), QStringLiteral("Buchsbaum"));
}

TEST(LookupQuerySql, ShapesOfTheQuery)
{
    const QString f = QStringLiteral("`Artikel`");
    // The last flag chooses a TOP prefix over a LIMIT suffix, and a max of 0 adds neither. Mode 2
    // and mode 1 use LIKE, mode 0 uses equality, and mode 7 has no WHERE. The filter is ANDed in
    // parentheses, and the value is always a ? placeholder.
    EXPECT_EQ(LookupQuerySql(QStringLiteral("Artikel"), f, QString(), 20, 2, true),
              QStringLiteral("SELECT TOP 20 `Artikel` FROM Artikel WHERE `Artikel` LIKE ? ORDER BY `Artikel`"));
    EXPECT_EQ(LookupQuerySql(QStringLiteral("Artikel"), f, QString(), 20, 2, false),
              QStringLiteral("SELECT `Artikel` FROM Artikel WHERE `Artikel` LIKE ? ORDER BY `Artikel` LIMIT 20"));
    EXPECT_EQ(LookupQuerySql(QStringLiteral("Artikel"), f, QStringLiteral("Gruppe='A'"), 0, 0, false),
              QStringLiteral("SELECT `Artikel` FROM Artikel WHERE `Artikel`=? AND (Gruppe='A') ORDER BY `Artikel`"));
    EXPECT_EQ(LookupQuerySql(QStringLiteral("Artikel"), f, QString(), 0, 7, true),
              QStringLiteral("SELECT `Artikel` FROM Artikel ORDER BY `Artikel`"));
    // Mode 2 appends %, mode 1 wraps in %, and mode 0 leaves the value as it is.
    EXPECT_EQ(LookupQueryValue(QStringLiteral("AB"), 2), QStringLiteral("AB%"));
    EXPECT_EQ(LookupQueryValue(QStringLiteral("AB"), 1), QStringLiteral("%AB%"));
    EXPECT_EQ(LookupQueryValue(QStringLiteral("AB"), 0), QStringLiteral("AB"));
}

TEST(LookupQuery, ValuesAreBoundNotPastedIntoTheText)
{
    // A named connection keeps the test off the default one. The handles are scoped in a block so
    // they are gone before removeDatabase.
    const QString conn = QStringLiteral("lookup-test");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE Artikel (Artikel TEXT, Gruppe TEXT)")));
        // The values include LIKE wildcards and both kinds of quote, to show that bound values are
        // taken literally.
        for (const char* v : {"AB1", "AB2", "XAB", "A_B", "A%B", "Q\"uote", "Q'uote"}) {
            q.prepare(QStringLiteral("INSERT INTO Artikel VALUES (?, 'G')"));
            q.addBindValue(QString::fromUtf8(v));
            ASSERT_TRUE(q.exec());
        }
        q.exec(QStringLiteral("INSERT INTO Artikel VALUES (NULL, 'G')"));
    }
    struct Case { QString value; int mode; int max; QStringList expected; bool found; };
    // found is true only when rows came back. The "A_" case orders its results by byte value: %
    // (0x25), then B (0x42), then _ (0x5F). The quoted OR text is compared as one literal and
    // matches nothing.
    const Case cases[] = {
        {"AB", 2, 0, {"AB1", "AB2"}, true},
        {"AB", 1, 0, {"AB1", "AB2", "XAB"}, true},
        {"AB", 1, 2, {"AB1", "AB2"}, true},
        {"XAB", 0, 0, {"XAB"}, true},
        {"A_", 2, 0, {"A%B", "AB1", "AB2", "A_B"}, true},   // "_" typed still matches one character
        {"A%B", 0, 0, {"A%B"}, true},                        // equality takes "%" literally
        {"Q\"", 2, 0, {"Q\"uote"}, true},
        {"Q'", 2, 0, {"Q'uote"}, true},
        {"x\" OR \"1\"=\"1", 0, 0, {}, false},
        {"ZZ", 2, 0, {}, false},
    };
    for (const Case& c : cases) {
        QStringList list;
        EXPECT_EQ(LookupQuery(QStringLiteral("Artikel"), QStringLiteral("Artikel"), c.value, QString(), c.max, c.mode,
                              &list, conn), c.found) << c.value.toStdString();
        EXPECT_EQ(list, c.expected) << c.value.toStdString();
    }
    QStringList all;
    // An empty value with mode 9 has no WHERE, so all seven non-null values come back.
    EXPECT_TRUE(LookupQuery(QStringLiteral("Artikel"), QStringLiteral("Artikel"), QString(), QString(), 0, 9, &all, conn));
    EXPECT_EQ(all.size(), 7); // the null row adds nothing
    QStringList filtered;
    // No row has group H, so nothing is found and the result is false.
    EXPECT_FALSE(LookupQuery(QStringLiteral("Artikel"), QStringLiteral("Artikel"), QStringLiteral("AB"),
                             QStringLiteral("Gruppe='H'"), 0, 2, &filtered, conn));
    // An unknown connection gives false even without a result list.
    EXPECT_FALSE(LookupQuery(QStringLiteral("Artikel"), QStringLiteral("Artikel"), QStringLiteral("AB"), QString(), 0, 2,
                             nullptr, QStringLiteral("no-such-connection")));
    // Called only after every QSqlDatabase and QSqlQuery for the connection has gone out of scope.
    QSqlDatabase::removeDatabase(conn);
}
