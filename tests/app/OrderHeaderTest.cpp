/*
 * Google Test cases for the order header: digit codes that name header edges and coatings, the
 * calculation scheme read from the settings grid, customer addresses built from the customer
 * table, grouped entries in edge and coating combos, refusal of texts the order file cannot hold,
 * and the main window's wiring of these controls. The fixture resets program state, the settings
 * provider, the order hooks and the order both before and after each test, so no test sees
 * another's state. Tests that read master data call openTables first, which writes three table
 * files into the temporary home and opens them.
 */
#include "app/SettingsDialog.h"
#include "app/SettingsDialogBehaviour.h"
#include "workspace/OrderFile.h"
#include "app/OrderHeader.h"
#include "workspace/OrderModel.h"
#include "app/MainWindow.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/LibText.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "tests/workspace/MasterDataFixture.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

using masterfixture::tableLine;

class OrderHeaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes before the home directory is set, and the hooks are cleared, so every
        // test starts from the same global state.
        Program().reset();
        Program().HomeDirectory = home.path();
        settings::setProvider(std::make_unique<settings::MemoryProvider>());
        OrderHooks() = OrderFileHooks();
        GrundwertHook() = GrundwertHooks();
        Order().Reset();
    }
    void TearDown() override
    {
        FreeTables();
        // Tests hide panels, and IsEdgeDigitCode depends on them, so all three are shown again for
        // the next test.
        for (HeaderPanel p : {HeaderPanel::Kante1Panel, HeaderPanel::Kante2Panel, HeaderPanel::BelagPanel})
            SetHeaderPanelShown(p, true);
        OrderHooks() = OrderFileHooks();
        GrundwertHook() = GrundwertHooks();
        Order().Reset();
        settings::setProvider(std::make_unique<settings::MemoryProvider>());
        Program().reset();
    }
    // Kunden gets two customers whose keys in field 5 are MEIER and HOLZ. Kanten gets four edges,
    // three of them grouped by field 6 as ABS or PVC. Platten gets two boards, one grouped by
    // field 18 as Dekor.
    void openTables()
    {
        home.writeFile("Kunden.DAT",
                       tableLine({{1, "Meier GmbH"}, {2, "Str. 1"}, {3, "12345 Ort"}, {4, "z.Hd. X"}, {5, "MEIER"},
                                  {7, "0711"}}) +
                           tableLine({{1, "Holz AG"}, {2, "Weg 2"}, {3, "Ulm"}, {5, "HOLZ"}, {6, "0731 1"},
                                      {10, "Frau Eck"}}));
        home.writeFile("Kanten.DAT", tableLine({{1, "ABS weiss"}, {6, "ABS"}}) + tableLine({{1, "ABS grau"}, {6, "ABS"}}) +
                                         tableLine({{1, "Furnier"}}) + tableLine({{1, "PVC 1"}, {6, "PVC"}}));
        home.writeFile("Platten.DAT", tableLine({{1, "Dekor 1"}, {18, "Dekor"}}) + tableLine({{1, "Spanplatte"}}));
        CreateTables();
        for (TDatenBank* t : {Kunden, Kanten, Platten})
            ASSERT_TRUE(t->Open());
    }

    // Temporary home directory; openTables writes its table files here.
    TempHome home;
    // Scripted dialogs record each text they are asked, so tests can count messages without any
    // window opening.
    testsupport::ScriptedSeam scripted;
    platform::ScriptedDialogs* seam = scripted.seam;
    ScopedNumberFormat format{QStringLiteral(",.")};
};

} // namespace

// Codes "1" to "9" name Kante1 to Kante9, and both "10" and "0" name Kante10. Kante3 is left
// empty, so code "3" yields an empty name rather than the code itself.
TEST_F(OrderHeaderTest, CodesNameTheHeaderEntries)
{
    OrderHeader& h = Order().Header;
    for (int i = 1; i <= 10; ++i)
        h.set(QStringLiteral("Kante%1").arg(i), i == 3 ? QString() : QStringLiteral("K%1").arg(i));
    for (int i = 1; i <= 5; ++i)
        h.set(QStringLiteral("Belag%1").arg(i), QStringLiteral("B%1").arg(i));
    // Anything that is not exactly one of these digit codes comes back unchanged, for example
    // "11", "01", " 1" and "ABS 2".
    const std::pair<QString, QString> edges[] = {
        {"1", "K1"}, {"9", "K9"}, {"10", "K10"}, {"0", "K10"}, {"3", ""},   {"11", "11"},
        {"01", "01"}, {" 1", " 1"}, {"A", "A"},   {"", ""},    {"ABS 2", "ABS 2"}};
    for (const auto& [code, name] : edges)
        EXPECT_EQ(EdgeNameOfCode(code), name) << code.toStdString();
    // Only "1" to "5" name coatings, so "0", "6" and "10" are returned as typed.
    const std::pair<QString, QString> coatings[] = {{"1", "B1"}, {"5", "B5"}, {"6", "6"}, {"0", "0"}, {"10", "10"},
                                                    {"Dekor", "Dekor"}};
    for (const auto& [code, name] : coatings)
        EXPECT_EQ(CoatingNameOfCode(code), name) << code.toStdString();
}

// A single digit is an edge code only while at least one edge panel is shown. "10" is never a
// digit code here.
TEST_F(OrderHeaderTest, DigitCodesCountOnlyWhileTheirPanelsAreShown)
{
    EXPECT_TRUE(IsEdgeDigitCode("3"));
    EXPECT_FALSE(IsEdgeDigitCode("10"));
    EXPECT_FALSE(IsEdgeDigitCode("x"));
    EXPECT_TRUE(IsCoatingDigitCode("7"));
    SetHeaderPanelShown(HeaderPanel::Kante1Panel, false);
    EXPECT_TRUE(IsEdgeDigitCode("3")); // the second edge panel still shows
    SetHeaderPanelShown(HeaderPanel::Kante2Panel, false);
    EXPECT_FALSE(IsEdgeDigitCode("3"));
    EXPECT_TRUE(IsCoatingDigitCode("2"));
    SetHeaderPanelShown(HeaderPanel::BelagPanel, false);
    EXPECT_FALSE(IsCoatingDigitCode("2"));
}

TEST_F(OrderHeaderTest, CalculationComesFromTheChosenColumnOfTheSettingsGrid)
{
    // Without the settings dialog the built-in sets answer.
    Order().Header.set(QStringLiteral("KalkAuswahl"), -1);
    // KalkAuswahl -1 with no settings dialog gives the built-in first scheme, Kalku1.
    TKalkulation k = CurrentCalculation();
    EXPECT_EQ(k.Name, QStringLiteral("Kalku1"));
    EXPECT_EQ(k.Values, (std::array<int, 5>{50, 100, 30, 25, 20}));

    TFO_Grundwerte* form = CreateSettingsDialog();
    GridModel* g = form->gridModel(QStringLiteral("KalkulationsGrid"));
    ASSERT_NE(g, nullptr);
    // Each grid column is one scheme: row 1 holds its name and rows 3 to 7 its five values,
    // written as "40 %". Column 4 gets 30 to 70 from r * 10.
    g->SetCellText(2, 1, QStringLiteral("Standard"));
    g->SetCellText(2, 3, QStringLiteral("40 %"));
    g->SetCellText(4, 1, QStringLiteral("Gewerbe"));
    for (int r = 3; r <= 7; ++r)
        g->SetCellText(4, r, QStringLiteral("%1 %").arg(r * 10));
    // No item chosen: column 2.
    EXPECT_EQ(CurrentCalculation().Name, QStringLiteral("Standard"));
    EXPECT_EQ(CurrentCalculation().Values[0], 40);
    // Item 2 picks column 4, and no choice picks column 2, so the column is the item plus 2.
    Order().Header.set(QStringLiteral("KalkAuswahl"), 2);
    k = CurrentCalculation();
    EXPECT_EQ(k.Name, QStringLiteral("Gewerbe"));
    EXPECT_EQ(k.Values, (std::array<int, 5>{30, 40, 50, 60, 70}));
    // Column 3 has no name, so the built-in name Kalku2 fills the gap.
    EXPECT_EQ(CalculationNames().mid(0, 3), (QStringList{"Standard", "Kalku2", "Gewerbe"}));

    // After the hooks are installed, a change of KalkAuswahl writes the scheme's first two values,
    // 30 and 40 for Gewerbe, with " %" into the two rate fields.
    InstallOrderHeaderHooks();
    OrderHooks().KalkAuswahlChanged();
    EXPECT_EQ(Order().Header.text(QStringLiteral("Kalkulation_R")), QStringLiteral("30 %"));
    EXPECT_EQ(Order().Header.text(QStringLiteral("Kalkulation_V")), QStringLiteral("40 %"));

    // The combo shows the scheme names and keeps its choice.
    QComboBox combo;
    combo.addItems({"Kalku1", "Kalku2", "Kalku3", "Kalku4", "Kalku5"});
    combo.setCurrentIndex(2);
    // The item texts are replaced by the scheme names while the current index 2 stays, so the
    // combo now shows Gewerbe.
    UpdateCalculationItems(&combo);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Standard"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Gewerbe"));
    DestroySettingsDialog();
}

TEST_F(OrderHeaderTest, AddressIsBuiltFromTheCustomerRecord)
{
    openTables();
    EXPECT_EQ(CustomerAddressText("MEIER"), QStringLiteral("Meier GmbH z.Hd. X\r\nStr. 1\r\n12345 Ort\r\nTelefax: 0711"));
    // Found without regard to case; the contact person follows the name.
    EXPECT_EQ(CustomerAddressText("holz"), QStringLiteral("Holz AG \r\nFrau Eck\r\nWeg 2\r\nUlm\r\nTelefon: 0731 1"));
    EXPECT_EQ(CustomerAddressText("Niemand"), QString());
    Order().Header.set(QStringLiteral("Kunde"), QStringLiteral("MEIER"));
    Order().Header.set(QStringLiteral("Adresse"), QStringLiteral("alt"));
    // The old address "alt" is replaced by the four lines of MEIER.
    FillAddressFromCustomer();
    EXPECT_EQ(Order().Header.text(QStringLiteral("Adresse")).split(QStringLiteral("\r\n")).size(), 4);
    // The keys are listed in table order.
    EXPECT_EQ(CustomerItems(), (QStringList{"MEIER", "HOLZ"}));
}

TEST_F(OrderHeaderTest, LeavingTheCustomerUnchangedKeepsTheLoadedAddress)
{
    openTables();
    InstallOrderHeaderHooks();
    QWidget page;
    auto* kunde = new QComboBox(&page);
    kunde->setObjectName(QStringLiteral("Kunde"));
    kunde->setEditable(true);
    ConnectOrderHeader(&page);
    // The order file brings a customer that is not in the table, with its address.
    ApplyCustomerLine(QStringLiteral("Fremd|Fremd & Co|Gasse 3"));
    EXPECT_EQ(Order().Header.text(QStringLiteral("Adresse")), QStringLiteral("Fremd & Co\r\nGasse 3"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // Focus leaving the line edit and the combo must not rebuild the address, because Fremd has no
    // record.
    QCoreApplication::sendEvent(kunde->lineEdit(), &out);
    QCoreApplication::sendEvent(kunde, &out);
    EXPECT_EQ(Order().Header.text(QStringLiteral("Adresse")), QStringLiteral("Fremd & Co\r\nGasse 3"));
    // Typing another customer rebuilds the address.
    emit kunde->lineEdit()->textEdited(QStringLiteral("MEIER"));
    EXPECT_EQ(Order().Header.text(QStringLiteral("Kunde")), QStringLiteral("MEIER"));
    EXPECT_TRUE(Order().Header.text(QStringLiteral("Adresse")).startsWith(QStringLiteral("Meier GmbH")));
    // A file line without address lines builds it from the table.
    ApplyCustomerLine(QStringLiteral("HOLZ"));
    EXPECT_TRUE(Order().Header.text(QStringLiteral("Adresse")).startsWith(QStringLiteral("Holz AG")));
}

// Accepting MEIER marks the order modified but keeps the optimisation result. A key containing a
// line break or "|" is refused with exactly one message, and the key is kept with those characters
// removed.
TEST_F(OrderHeaderTest, ACustomerTheOrderFileCannotKeepIsRefused)
{
    openTables();
    Order().OptimisationResult = QStringList{"P|x|"};
    EXPECT_TRUE(CustomerEdited(QStringLiteral("MEIER")));
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_FALSE(Order().OptimisationResult.isEmpty());
    EXPECT_TRUE(seam->askedTexts().isEmpty());
    const std::pair<QString, QString> cases[] = {{"ME\nIER", "MEIER"}, {"ME|IER", "MEIER"}, {"|", ""}};
    for (const auto& [typed, kept] : cases) {
        seam->clearAsked();
        EXPECT_FALSE(CustomerEdited(typed));
        EXPECT_EQ(seam->askedTexts().size(), 1);
        EXPECT_EQ(Order().Header.text(QStringLiteral("Kunde")), kept);
    }
    // The last case leaves the key empty, and Adresse ends up empty as well.
    EXPECT_EQ(Order().Header.text(QStringLiteral("Adresse")), QString());
}

TEST_F(OrderHeaderTest, NewCustomerKeepsTheKeyWhenNoRecordIsMade)
{
    openTables();
    // The master-data editor makes no record here: the text of Kunde stays and
    // is not replaced by the key of whatever record is current.
    Order().Header.set(QStringLiteral("Kunde"), QStringLiteral("Neu & Co"));
    NeuerKundeClick();
    EXPECT_EQ(Order().Header.text(QStringLiteral("Kunde")), QStringLiteral("Neu & Co"));
    EXPECT_EQ(Order().Header.text(QStringLiteral("Adresse")), QString());
    // For a known customer the key of its record comes back.
    QString key = QStringLiteral("holz");
    // The lookup ignores case, and the key is rewritten to the record's own spelling.
    EditCustomerRecord(key);
    EXPECT_EQ(key, QStringLiteral("HOLZ"));
}

TEST_F(OrderHeaderTest, GroupEntriesOfEdgeAndCoatingCombos)
{
    openTables();
    // Grouped records collapse into one ">group" entry, while ungrouped ones are listed by name.
    // Asking for a group gives a ">" back entry followed by its members.
    EXPECT_EQ(EdgeItems(QString()), (QStringList{">ABS", "Furnier", ">PVC"}));
    EXPECT_EQ(EdgeItems(QStringLiteral("ABS")), (QStringList{">", "ABS weiss", "ABS grau"}));
    EXPECT_EQ(CoatingItems(QString()), (QStringList{">Dekor", "Spanplatte"}));

    QComboBox combo;
    combo.setObjectName(QStringLiteral("Kante4"));
    combo.setEditable(true);
    FillEdgeItems(&combo, QString());
    EXPECT_EQ(combo.count(), 3);
    // Choosing a group lists its edges and leaves the combo empty.
    EXPECT_TRUE(HeaderComboTextChosen(&combo, QStringLiteral(">ABS")));
    EXPECT_EQ(combo.currentText(), QString());
    EXPECT_EQ(Order().Header.text(QStringLiteral("Kante4")), QString());
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(1), QStringLiteral("ABS weiss"));
    // ">" alone leads back to the groups; an edge is no group entry.
    EXPECT_TRUE(HeaderComboTextChosen(&combo, QStringLiteral(">")));
    EXPECT_EQ(combo.itemText(0), QStringLiteral(">ABS"));
    // A plain edge returns false, so the caller takes it as an ordinary choice.
    EXPECT_FALSE(HeaderComboTextChosen(&combo, QStringLiteral("Furnier")));

    QComboBox belag;
    belag.setObjectName(QStringLiteral("Belag2"));
    belag.setEditable(true);
    // The combo starts empty; its Belag name makes the group lookup use the boards table.
    EXPECT_TRUE(HeaderComboTextChosen(&belag, QStringLiteral(">Dekor")));
    EXPECT_EQ(belag.count(), 2);
    EXPECT_EQ(belag.itemText(1), QStringLiteral("Dekor 1"));
}

TEST_F(OrderHeaderTest, AnEdgeTextTheOrderFileCannotKeepIsRefused)
{
    QComboBox combo;
    combo.setObjectName(QStringLiteral("Kante2"));
    combo.setEditable(true);
    Order().OptimisationResult = QStringList{"P|x|"};
    // Unlike a customer change, an accepted edge change also clears the optimisation result.
    EXPECT_TRUE(HeaderEntryEdited(&combo, QStringLiteral("ABS 2")));
    EXPECT_TRUE(seam->askedTexts().isEmpty());
    // The digit codes of the rows name this edge: the plans are gone.
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
    combo.setEditText(QStringLiteral("ABS|2"));
    // "|" is refused with one message and removed, so "ABS2" is kept in both the combo and the
    // header.
    EXPECT_FALSE(HeaderEntryEdited(&combo, QStringLiteral("ABS|2")));
    EXPECT_EQ(seam->askedTexts().size(), 1);
    EXPECT_EQ(combo.currentText(), QStringLiteral("ABS2"));
    EXPECT_EQ(Order().Header.text(QStringLiteral("Kante2")), QStringLiteral("ABS2"));
}

TEST_F(OrderHeaderTest, TheMainWindowsHeaderControlsAreConnected)
{
    openTables();
    // The main window builds the header controls itself, and the test finds them by object name.
    TForm1 w;
    auto* kunde = w.findChild<QComboBox*>(QStringLiteral("Kunde"));
    auto* adresse = w.findChild<QPlainTextEdit*>(QStringLiteral("Adresse"));
    auto* kalk = w.findChild<QComboBox*>(QStringLiteral("KalkAuswahl"));
    auto* rate = w.findChild<QLineEdit*>(QStringLiteral("Kalkulation_R"));
    auto* neu = w.findChild<QPushButton*>(QStringLiteral("NeuerKunde"));
    ASSERT_TRUE(kunde && adresse && kalk && rate && neu);
    emit kunde->lineEdit()->textEdited(QStringLiteral("HOLZ"));
    EXPECT_TRUE(adresse->toPlainText().startsWith(QStringLiteral("Holz AG")));
    // The button opens the customer's record; the key stays.
    neu->click();
    EXPECT_EQ(kunde->currentText(), QStringLiteral("HOLZ"));
    EXPECT_TRUE(adresse->toPlainText().startsWith(QStringLiteral("Holz AG")));
    kalk->setCurrentIndex(1);
    emit kalk->activated(1);
    // Item 1 is chosen, and the rate field shows the first value of that scheme with " %".
    EXPECT_EQ(rate->text(), QStringLiteral("50 %"));
    const TKalkulation chosen = CurrentCalculation();
    EXPECT_EQ(chosen.Values[0], 50);
    EXPECT_EQ(chosen.Values[1], 100);
}

namespace {

// Types the text key by key, as the keyboard does.
void typeInto(QWidget* w, const QString& text)
{
    // Each character is sent as a press and a release with Key_unknown and the character as text,
    // so the line edit inserts it as typed.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &release);
    }
}

} // namespace

// Both the Kunde and Kante1 combos must receive the five keys in order and pass the same text to
// the header.
TEST_F(OrderHeaderTest, KeysTypedIntoHeaderCombosStayInTheirOrder)
{
    openTables();
    TForm1 w;
    for (const char* name : {"Kunde", "Kante1"}) {
        auto* box = w.findChild<QComboBox*>(QString::fromLatin1(name));
        ASSERT_TRUE(box && box->lineEdit()) << name;
        box->lineEdit()->clear();
        typeInto(box->lineEdit(), QStringLiteral("Dorna"));
        EXPECT_EQ(box->currentText(), QStringLiteral("Dorna")) << name;
        EXPECT_EQ(Order().Header.text(QString::fromLatin1(name)), QStringLiteral("Dorna")) << name;
    }
    // A key put in from the order shows its beginning.
    auto* kante = w.findChild<QComboBox*>(QStringLiteral("Kante1"));
    // A header value written by code appears in the combo with the cursor at 0, so a long key
    // shows its start.
    Order().Header.set(QStringLiteral("Kante1"), QStringLiteral("ABS 2MM ANTHRAZIT"));
    EXPECT_EQ(kante->currentText(), QStringLiteral("ABS 2MM ANTHRAZIT"));
    EXPECT_EQ(kante->lineEdit()->cursorPosition(), 0);
}
