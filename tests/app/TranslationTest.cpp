/*
 * Checks how language files translate texts, message templates, whole forms and the main window.
 * Each test resets the program state, copies the settingsui fixture into a temporary home, picks a
 * language and loads its .LNG file. Dialogs go to a scripted seam so messages can be read back
 * instead of shown, and settings live in memory. With automatic entry on, the tests read the .LNG
 * file back to see which unknown terms were written into it and which were kept out.
 */
#include "app/StartUp.h"
#include "app/MainWindow.h"
#include "workspace/Translation.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting first clears what an earlier test left; the home directory is set only after
        // the fixture copy succeeded, since ASSERT_TRUE returns from SetUp otherwise.
        Program().reset();
        ASSERT_TRUE(home.copyFrom(testsupport::dataPath(QStringLiteral("settingsui"))));
        Program().HomeDirectory = home.path();
        // An in-memory provider holds the Auto_Eintrag flag that load() sets, so no settings file
        // is touched.
        settings::setProvider(std::make_unique<settings::MemoryProvider>());
        auto s = std::make_unique<platform::ScriptedDialogs>();
        // The raw pointer is kept to read the recorded messages; ownership moves into
        // platform::setDialogs, whose returned previous seam TearDown puts back.
        seam = s.get();
        oldSeam = platform::setDialogs(std::move(s));
    }
    void TearDown() override
    {
        // The language file is closed before the old dialogs return and the state is reset.
        CloseLanguageFile();
        platform::setDialogs(std::move(oldSeam));
        Program().reset();
    }
    // Language and automatic-entry flag are both set before LoadLanguageFile runs, so the load
    // sees this test's choice.
    void load(const QString& language, bool autoEntry = false)
    {
        Program().CurrentLanguage = language;
        settings::set(QStringLiteral("Auto_Eintrag"), autoEntry);
        LoadLanguageFile();
    }
    // Reads the whole English file as Latin-1 for substring checks on what was entered.
    QString lngText() const { return QString::fromLatin1(home.readFile(QStringLiteral("English.LNG"))); }

    testsupport::TempHome home;
    platform::ScriptedDialogs* seam = nullptr;
    std::unique_ptr<platform::Dialogs> oldSeam;
};

// A small form with one control of each translated class and some that stay.
struct TestForm {
    QWidget form;
    QLineEdit* edit;
    QLabel* label;
    QCheckBox* check;
    QPushButton* plain;
    QPushButton* bitBtn;
    QGroupBox* box;
    QButtonGroup* group;
    QTabWidget* tabs;
    QAction* action;
    TestForm()
    {
        form.setObjectName(QStringLiteral("TestForm"));
        auto* l = new QVBoxLayout(&form);
        edit = new QLineEdit(QStringLiteral("Menge"), &form);
        edit->setObjectName(QStringLiteral("Edit1"));
        edit->setToolTip(QStringLiteral("Name eingeben"));
        label = new QLabel(QStringLiteral("  Menge: "), &form);
        check = new QCheckBox(QStringLiteral("Alle Eingaben in cm"), &form);
        plain = new QPushButton(QStringLiteral("Platten"), &form);
        bitBtn = new QPushButton(QStringLiteral("Platten"), &form);
        // Only this property tells bitBtn from plain; both carry "Platten", and the tests expect
        // just this one to be translated.
        bitBtn->setProperty("bitBtn", true);
        box = new QGroupBox(QStringLiteral("Eingabe"), &form);
        auto* bl = new QVBoxLayout(box);
        group = new QButtonGroup(&form);
        group->setObjectName(QStringLiteral("Gruppe"));
        // Two radio buttons sit in the group box and in the button group, so the group's first
        // button can be checked for "Yes".
        for (const char* t : {"Ja", "Nein"}) {
            auto* r = new QRadioButton(QString::fromLatin1(t), box);
            bl->addWidget(r);
            group->addButton(r);
        }
        tabs = new QTabWidget(&form);
        tabs->addTab(new QWidget, QStringLiteral("Auftrag"));
        // The file's translation of this second tab is expected to hide it.
        tabs->addTab(new QWidget, QStringLiteral("Versteckt"));
        auto* menu = new QMenu(QStringLiteral("Grundwerte"), &form);
        action = menu->addAction(QStringLiteral("&Neu"));
        // Only widgets enter the layout; the button group and menu stay out of it but remain
        // children of form, which deletes all of them.
        for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(label), static_cast<QWidget*>(check),
                           static_cast<QWidget*>(plain), static_cast<QWidget*>(bitBtn), static_cast<QWidget*>(box),
                           static_cast<QWidget*>(tabs)})
            l->addWidget(w);
    }
};

TEST_F(LanguageTest, GermanTranslatesNothing)
{
    // "Deutsch" and an empty language are both the untranslated case; autoEntry is on so the final
    // file comparison also shows that neither entered a term.
    for (const QString& language : {QStringLiteral("Deutsch"), QString()}) {
        load(language, true);
        EXPECT_TRUE(CurrentLanguageName().isEmpty());
        EXPECT_EQ(TranslateText(QStringLiteral("Auftrag")), QStringLiteral("Auftrag"));
        // '#' in the template is replaced by the argument: "Lese #-Datei" with "Platten" gives
        // "Lese Platten-Datei".
        EXPECT_EQ(TranslateMessageText(QStringLiteral("Lese #-Datei"), QStringLiteral("Platten")),
                  QStringLiteral("Lese Platten-Datei"));
        TestForm f;
        TranslateForm(&f.form);
        EXPECT_EQ(f.check->text(), QStringLiteral("Alle Eingaben in cm"));
        EXPECT_EQ(f.edit->toolTip(), QStringLiteral("Name eingeben"));
        EXPECT_EQ(f.tabs->tabText(0), QStringLiteral("Auftrag"));
    }
    // Nothing was entered into any language file.
    QFile fixture(testsupport::dataPath(QStringLiteral("settingsui/English.LNG")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // Byte-for-byte comparison of the home copy with the untouched fixture.
    EXPECT_EQ(home.readFile(QStringLiteral("English.LNG")), fixture.readAll());
}

TEST_F(LanguageTest, TextsKeepTheirBlanksAndMarks)
{
    load(QStringLiteral("English"));
    struct Case {
        const char* german;
        const char* english;
    };
    // Blanks, the colon, "..." and line breaks around a text survive the translation; a text not
    // in the file or made only of marks comes back unchanged.
    const Case cases[] = {
        {"Menge", "Quantity"},
        {"  Menge: ", "  Quantity: "},
        {"Menge...", "Quantity..."},
        {"Menge 100%", "Menge 100%"},      // not in the file: stays
        {" . : ", " . : "},                 // nothing but marks
        {"Zeile eins\r\nZeile zwei", "Line one\r\nLine two"},
        {"Schnittpläne", "Cutting plans"},   // 1252 file
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranslateText(QString::fromUtf8(c.german)), QString::fromUtf8(c.english)) << c.german;
    // The key drops the outer blanks and the closing colon and writes each \r\n as ¶, so "  Zeile
    // eins\r\nZeile zwei:" is looked up as "Zeile eins¶Zeile zwei".
    EXPECT_EQ(TranslationKey(QStringLiteral("  Zeile eins\r\nZeile zwei:")), QStringLiteral("Zeile eins¶Zeile zwei"));
    QStringList list{QStringLiteral("Ja"), QStringLiteral("Nein"), QStringLiteral("Vielleicht")};
    // Translated in place; the entry the file lacks keeps its German text.
    TranslateStrings(list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Vielleicht")}));
}

TEST_F(LanguageTest, MessagesAreTranslatedBeforeTheArgumentGoesIn)
{
    load(QStringLiteral("English"));
    // The template is translated first and the argument inserted afterwards, untranslated, so
    // "Platten" lands where the English template puts '#'.
    EXPECT_EQ(TranslateMessageText(QStringLiteral("Lese #-Datei"), QStringLiteral("Platten")),
              QStringLiteral("Reading Platten file"));
    // A template without '#' ignores its argument: "Auftrag" with "x" gives "Order".
    EXPECT_EQ(TranslateMessageText(QStringLiteral("Auftrag"), QStringLiteral("x")), QStringLiteral("Order"));
    // The one message recorded by the scripted seam shows the translated template with the file
    // name inserted.
    ShowCannotOpenFile(QStringLiteral("a.WOP"));
    ASSERT_EQ(seam->asked().size(), 1);
    EXPECT_EQ(seam->asked().at(0).text, QStringLiteral("File a.WOP cannot be opened"));
}

TEST_F(LanguageTest, FormsAreTranslatedByClass)
{
    load(QStringLiteral("English"));
    TestForm f;
    TranslateForm(&f.form);
    // A line edit keeps its text; only its tooltip is translated.
    EXPECT_EQ(f.edit->text(), QStringLiteral("Menge"));                    // edits: hint only
    EXPECT_EQ(f.edit->toolTip(), QStringLiteral("Type the name here"));
    EXPECT_EQ(f.label->text(), QStringLiteral("  Quantity: "));
    EXPECT_EQ(f.check->text(), QStringLiteral("All input in cm"));
    EXPECT_EQ(f.plain->text(), QStringLiteral("Platten"));                 // plain buttons stay
    EXPECT_EQ(f.bitBtn->text(), QStringLiteral("Boards"));
    EXPECT_EQ(f.box->title(), QStringLiteral("Input"));
    EXPECT_EQ(f.group->buttons().at(0)->text(), QStringLiteral("Yes"));
    // The group box was built without a tooltip, so "Choose one" is added by TranslateForm.
    EXPECT_EQ(f.box->toolTip(), QStringLiteral("Choose one"));
    EXPECT_EQ(f.tabs->tabText(0), QStringLiteral("Order"));
    EXPECT_TRUE(f.tabs->isTabVisible(0));
    EXPECT_FALSE(f.tabs->isTabVisible(1)); // translated to "~"
    EXPECT_EQ(f.action->text(), QStringLiteral("&New"));
    // A second pass leaves the translated texts alone.
    TranslateForm(&f.form);
    EXPECT_EQ(f.check->text(), QStringLiteral("All input in cm"));
}

TEST_F(LanguageTest, AutomaticEntryFillsTheFileWithNewTerms)
{
    load(QStringLiteral("English"), true);
    EXPECT_TRUE(AutoEntryActive());
    // Unknown terms come back unchanged while being entered under their key form, colon dropped
    // and line break as ¶, as the IniFile reads below confirm.
    EXPECT_EQ(TranslateText(QStringLiteral("Neuer Begriff:")), QStringLiteral("Neuer Begriff:"));
    EXPECT_EQ(TranslateText(QStringLiteral("Zwei\r\nZeilen")), QStringLiteral("Zwei\r\nZeilen"));
    // Only marks, so there is no key and "..." never reaches the file.
    EXPECT_EQ(TranslateText(QStringLiteral(" ... ")), QStringLiteral(" ... "));
    // Texts that cannot be keys stay untranslated and out of the file.
    EXPECT_EQ(TranslateText(QStringLiteral("a=b")), QStringLiteral("a=b"));
    EXPECT_EQ(TranslateText(QStringLiteral("[Abschnitt]")), QStringLiteral("[Abschnitt]"));
    EXPECT_EQ(TranslateText(QStringLiteral("; Kommentar")), QStringLiteral("; Kommentar"));
    // The translation window shows the last key entered, and its title names the language.
    EXPECT_EQ(fo_translate()->Deutsch->text(), QStringLiteral("Zwei¶Zeilen"));
    EXPECT_EQ(fo_translate()->windowTitle(), QStringLiteral("Sprache : English"));

    platform::IniFile lng(home.file(QStringLiteral("English.LNG")));
    EXPECT_EQ(lng.ReadString(QStringLiteral("English"), QStringLiteral("Neuer Begriff"), {}), QStringLiteral("Neuer Begriff"));
    EXPECT_EQ(lng.ReadString(QStringLiteral("English"), QStringLiteral("Zwei¶Zeilen"), {}), QStringLiteral("Zwei¶Zeilen"));
    const QString file = lngText();
    EXPECT_FALSE(file.contains(QStringLiteral("a=b")));
    EXPECT_FALSE(file.contains(QStringLiteral("[Abschnitt]")));
    EXPECT_FALSE(file.contains(QStringLiteral("Kommentar")));
    EXPECT_FALSE(file.contains(QStringLiteral("...")));

    // Hints the file lacks are entered under "<form>.<control>".
    TestForm f;
    // Renaming the form gives the hint key "Andere.Edit1", which the file lacks, so the tooltip is
    // entered in the Hint section under form name, dot, control name.
    f.form.setObjectName(QStringLiteral("Andere"));
    TranslateForm(&f.form);
    EXPECT_EQ(lng.ReadString(QStringLiteral("Hint"), QStringLiteral("Andere.Edit1"), {}), QStringLiteral("Name eingeben"));
    // Known texts still translate from the file while entry is on.
    EXPECT_EQ(f.check->text(), QStringLiteral("All input in cm"));

    // Abort switches the entry off for the rest of the run.
    fo_translate()->AbortClick();
    TranslateText(QStringLiteral("Noch ein Begriff"));
    EXPECT_FALSE(lngText().contains(QStringLiteral("Noch ein Begriff")));
}

TEST_F(LanguageTest, LongTextWithoutTranslationComesBackWhole)
{
    load(QStringLiteral("English"), true);
    // 1200 'x' plus " Ende" (1205 characters) comes back whole, while the entered key keeps only
    // the first 999 characters.
    const QString longText = QString(1200, QLatin1Char('x')) + QStringLiteral(" Ende");
    EXPECT_EQ(TranslateText(longText), longText);
    platform::IniFile lng(home.file(QStringLiteral("English.LNG")));
    EXPECT_EQ(lng.ReadString(QStringLiteral("English"), QString(999, QLatin1Char('x')), {}), QString(999, QLatin1Char('x')));
}

TEST_F(LanguageTest, TranslationsOfAnotherCharacterSet)
{
    load(QStringLiteral("Russian"));
    // The Russian file reports character set 204, and its translations come back as Cyrillic text
    // with the outer blanks and colon kept.
    EXPECT_EQ(LanguageCharSet(), 204);
    EXPECT_EQ(TranslateText(QStringLiteral("Auftrag")), QStringLiteral("Заказ"));
    EXPECT_EQ(TranslateText(QStringLiteral("  Menge:")), QStringLiteral("  Количество:"));
}

TEST_F(LanguageTest, MissingLanguageFileTranslatesNothingAndIsCreatedByTheEntry)
{
    // With no Francais.LNG, lookups return their input, and automatic entry creates the file with
    // a section named after the language.
    load(QStringLiteral("Francais"), true);
    EXPECT_EQ(TranslateText(QStringLiteral("Auftrag")), QStringLiteral("Auftrag"));
    platform::IniFile lng(home.file(QStringLiteral("Francais.LNG")));
    EXPECT_EQ(lng.ReadString(QStringLiteral("Francais"), QStringLiteral("Auftrag"), {}), QStringLiteral("Auftrag"));
}

// Collects the tab captions of PageControl1 and the text of each action named Neu1, for
// contains-checks in the main window test.
QStringList mainWindowTexts(TForm1& w)
{
    QStringList texts;
    for (int i = 0; i < w.PageControl1()->count(); ++i)
        texts << w.PageControl1()->tabText(i);
    for (QAction* a : w.findChildren<QAction*>())
        if (a->objectName() == QLatin1String("Neu1"))
            texts << a->text();
    return texts;
}

TEST_F(LanguageTest, MainWindowCaptionsAndMessages)
{
    // The start hook is pointed at the real translation for this test; InstallDefaultHooks at the
    // end restores the defaults so later tests do not see it.
    Hooks().TranslateText = TranslateText;
    {
        load(QStringLiteral("Deutsch"));
        TForm1 w;
        // The window is built first so that TranslateAllForms finds it among the forms.
        TranslateAllForms();
        const QStringList texts = mainWindowTexts(w);
        EXPECT_TRUE(texts.contains(QStringLiteral("Auftrag")));
        EXPECT_TRUE(texts.contains(QStringLiteral("&Neu")));
        EXPECT_EQ(StartStatusText(QStringLiteral("Platten")), QStringLiteral("Lese Platten-Datei"));
    }
    {
        load(QStringLiteral("English"));
        TForm1 w;
        TranslateAllForms();
        const QStringList texts = mainWindowTexts(w);
        EXPECT_TRUE(texts.contains(QStringLiteral("Order"))) << texts.join(',').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Cutting plans")));
        EXPECT_TRUE(texts.contains(QStringLiteral("&New")));
        EXPECT_FALSE(texts.contains(QStringLiteral("Auftrag")));
        // Unlike TranslateMessageText, StartStatusText also translates its argument: "Platten"
        // becomes "Boards" inside the English template.
        EXPECT_EQ(StartStatusText(QStringLiteral("Platten")), QStringLiteral("Reading Boards file"));
    }
    InstallDefaultHooks();
}

} // namespace
