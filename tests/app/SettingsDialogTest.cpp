/*
 * Checks the settings dialog and the settings layer that reads and writes its controls directly.
 * Tests cover that every named control exists with its Qt class, that reads and writes reach the
 * live controls, and that the INI round trip keeps each kind of value. They also cover the number
 * checks on close, the linked controls, and the helpers behind the path, Excel, export,
 * calculation, colour and option grids. The fixture installs an in-memory provider, scripted
 * dialogs and default hooks, saves the order grid's columns and creates the dialog. TearDown
 * undoes all of this in reverse. The last two tests use fixtures from the import and price-list
 * suites and create and destroy a dialog of their own.
 */
#include "foundation/CommandLine.h"
#include "workspace/ControlState.h"
#include "app/SettingsDialog.h"
#include "app/SettingsDialogBehaviour.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "workspace/SettingsProvider.h"
#include "workspace/Translation.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/LibText.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UmlautDots.h"
#include "tests/masterdata/OrderImportFixture.h"
#include "tests/reports/FixedPriceListFixture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

class GrundwertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Program().reset();
        Program().HomeDirectory = home.path();
        Program().MainIniPath = home.file(QStringLiteral("QUORIX.INI"));
        // A fresh in-memory provider, so no value set in one test can be read by the next.
        settings::setProvider(std::make_unique<settings::MemoryProvider>());
        auto s = std::make_unique<platform::ScriptedDialogs>();
        seam = s.get();
        // The scripted dialogs become the active ones. seam is a raw pointer to them, valid while
        // they are installed, and oldSeam holds the previous dialogs for TearDown.
        oldSeam = platform::setDialogs(std::move(s));
        // Hooks go back to their defaults so a hook set by one test cannot fire in another.
        GrundwertHook() = GrundwertHooks();
        Order().Reset();
        // The tests change the order grid's columns; the layout is put back afterwards.
        OrderGrid& g = Order().SG_Quorix;
        for (int c = 0; c < g.ColCount(); ++c)
            savedColumns.append({g.Heading(c), g.ColumnWidth(c)});
        form = CreateSettingsDialog();
    }
    void TearDown() override
    {
        // The dialog is destroyed first. The order grid's saved columns are then reapplied, and
        // only after that are the dialogs and provider put back.
        DestroySettingsDialog();
        CloseLanguageFile();
        OrderGrid& g = Order().SG_Quorix;
        Order().Reset();
        // The column count is set first, so every saved index exists before its heading and width
        // are set.
        g.SetColCount(int(savedColumns.size()));
        for (int c = 0; c < savedColumns.size(); ++c) {
            g.SetHeading(c, savedColumns.at(c).first);
            g.SetColumnWidth(c, savedColumns.at(c).second);
        }
        GrundwertHook() = GrundwertHooks();
        platform::setDialogs(std::move(oldSeam));
        settings::setProvider(std::make_unique<settings::MemoryProvider>());
        Program().reset();
    }
    testsupport::TempHome home;
    platform::ScriptedDialogs* seam = nullptr;
    std::unique_ptr<platform::Dialogs> oldSeam;
    TFO_Grundwerte* form = nullptr;
    QList<QPair<QString, int>> savedColumns;
};

TEST_F(GrundwertTest, EveryControlExistsWithItsKind)
{
    struct Case {
        const char* name;
        const char* cls;
    };
    const Case cases[] = {
        {"ED_Schriftart", "QLineEdit"}, {"CMEingabe", "QCheckBox"}, {"ZusammenfassenSpalteBeruecksichtigen", "QComboBox"},
        {"AuftragEinfuegenOhneDateiiname", "QCheckBox"}, {"Anschnitt_Unten", "QCheckBox"},
        {"VerringerterAnschnitt", "QLineEdit"}, {"TE_Schnitthoehe", "QLineEdit"}, {"EtikettenZuschnittsmass", "QCheckBox"},
        {"Sicherheitsbereich_Links", "QCheckBox"}, {"SchnittrichtungWaagerecht", "QRadioButton"},
        {"SchnittrichtungSenkrecht", "QRadioButton"}, {"MindestlaengeStangen", "QLineEdit"}, {"MWST_Satz", "QLineEdit"},
        {"KalkulationsGrid", "TMyGrid"}, {"grid_zuschlaege", "TMyGrid"}, {"KostenM", "QLineEdit"},
        {"SchnittzeitNachMeter", "QRadioButton"}, {"TE_Schnittzeit_stange", "QLineEdit"},
        {"Restplatten_verbuchen", "QButtonGroup"}, {"StammdatenAutomatischAbfragen", "QCheckBox"},
        {"KalkZeitenFertigung", "QCheckBox"}, {"menge5", "QCheckBox"}, {"Menge_DM", "QCheckBox"},
        {"CBMengenliste8", "QCheckBox"}, {"CBMengenliste9", "QButtonGroup"}, {"Seitenwechsel", "QButtonGroup"},
        {"GrundfarbePlatte", "QLineEdit"}, {"HintergrundProfileUeberschrift2", "QLineEdit"}, {"FontLFD", "QSpinBox"},
        {"Trennschnitt", "QComboBox"}, {"LaengeBreiteOption", "QComboBox"}, {"KennungFeldIDListe2", "QComboBox"},
        {"KennungFeldTrennProfile", "QLineEdit"}, {"PRListendruck", "QCheckBox"}, {"FertigungCheckbox", "QListWidget"},
        {"FertigungCheckbox2", "QListWidget"}, {"Fertigung2Aktiv", "QCheckBox"}, {"QuorixExportParameter2", "QLineEdit"},
        {"ExcelGrid", "TMyGrid"}, {"ExcelEinheit", "QButtonGroup"}, {"ExcelGenauigkeit", "QButtonGroup"},
        {"ExcelArtikelImport", "QButtonGroup"}, {"ExcelGridKunde", "TMyGrid"}, {"KeineArtikelImportierenKunde", "QCheckBox"},
        {"SDPlattenOptionen", "QListWidget"}, {"SDStangenGrid", "TMyGrid"}, {"SDStangenEinheit", "QButtonGroup"},
        {"PfadeGrid", "TMyGrid"}, {"BAZPfad", "QLineEdit"}, {"EtikettenDatei", "QLineEdit"},
        {"ArtikelKennziffer6", "QComboBox"}, {"Ueberlaenge999", "QCheckBox"}, {"Ausnutzung_Stange", "QLineEdit"},
        {"SerienteileGrid", "TMyGrid"}, {"Sprachen", "QComboBox"}, {"Auto_Eintrag", "QCheckBox"},
        {"SG_Optionen", "TMyGrid"}, {"Dateiformat", "QButtonGroup"}, {"ListBox2", "QListWidget"},
        {"MatListbox", "QListWidget"}, {"ZuschnittListbox2", "TMyGrid"}, {"ZuschnittFeldnamenExport", "QCheckBox"},
        {"Dateiformat_Kanten", "QButtonGroup"}, {"Listbox2_Stangen", "TMyGrid"}, {"Gruppe_Platten", "QComboBox"},
        {"Feldnamen_Kanten", "QCheckBox"},
    };
    // Each name must resolve through form->control, and its meta-object class name must match
    // exactly. A subclass would fail, since className gives the most derived class.
    for (const Case& c : cases) {
        QObject* o = form->control(QString::fromLatin1(c.name));
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_STREQ(o->metaObject()->className(), c.cls) << c.name;
    }
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Grundwerte"));
    // The production list has 17 items, one for each letter of the J/N string that
    // FertigungCheckbox reads and writes.
    EXPECT_EQ(form->list(QStringLiteral("FertigungCheckbox"))->count(), 17);
    // Starting values: Dateiformat has button 1 checked, and FontLFD is 8, the value a missing key
    // falls back to in the round-trip test.
    EXPECT_EQ(form->radioGroup(QStringLiteral("Dateiformat"))->checkedId(), 1);
    EXPECT_EQ(form->findChild<QSpinBox*>(QStringLiteral("FontLFD"))->value(), 8);
    // Hidden tabs still exist.
    QTabWidget* tabs = form->PageControl1;
    QStringList visible;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i))
            visible << tabs->tabText(i);
    // Only the visible tabs are compared, in order. The hidden ones remain in the tab widget.
    EXPECT_EQ(visible, (QStringList{"Eingabe / Anzeige", "OptimierungEinstellung", "Verwaltung", "Excel Import",
                                    "Sonstiges", "Reste / Serienteile", "Export"}));
}

TEST_F(GrundwertTest, SettingsAreReadFromTheLiveControlsWithoutShowingTheDialog)
{
    // Every read and write below happens without the dialog ever being shown.
    ASSERT_FALSE(form->isVisible());
    form->edit(QStringLiteral("TE_Schnitthoehe"))->setText(QStringLiteral("60"));
    form->check(QStringLiteral("CMEingabe"))->setChecked(true);
    form->radioGroup(QStringLiteral("Restplatten_verbuchen"))->button(2)->setChecked(true);
    EXPECT_EQ(settings::text(QStringLiteral("TE_Schnitthoehe")), QStringLiteral("60"));
    EXPECT_TRUE(settings::checked(QStringLiteral("CMEingabe")));
    // A radio group reads as the id of its checked button.
    EXPECT_EQ(settings::index(QStringLiteral("Restplatten_verbuchen")), 2);
    EXPECT_EQ(settings::text(QStringLiteral("Trennschnitt")), QStringLiteral("Keinen Trennschnitt anzeigen"));
    // An unset check list reads as one N per item, 17 in all.
    EXPECT_EQ(settings::value(QStringLiteral("FertigungCheckbox"))->toString(), QString(17, QLatin1Char('N')));
    // Writes change the controls.
    settings::set(QStringLiteral("Restlaenge"), QStringLiteral("300"));
    settings::set(QStringLiteral("Plattenbestand"), true);
    settings::set(QStringLiteral("Seitenwechsel"), 1);
    // A J/N string shorter than the list sets the first items and leaves the rest at N, so "JNJ"
    // reads back as "JNJ" followed by 14 N.
    settings::set(QStringLiteral("FertigungCheckbox"), QStringLiteral("JNJ"));
    EXPECT_EQ(form->edit(QStringLiteral("Restlaenge"))->text(), QStringLiteral("300"));
    EXPECT_TRUE(form->check(QStringLiteral("Plattenbestand"))->isChecked());
    EXPECT_EQ(form->radioGroup(QStringLiteral("Seitenwechsel"))->checkedId(), 1);
    EXPECT_EQ(settings::value(QStringLiteral("FertigungCheckbox"))->toString(), QStringLiteral("JNJ") + QString(14, 'N'));
    // Names no form has go to the store that was there before.
    settings::set(QStringLiteral("NochKeinFormular"), QStringLiteral("x"));
    EXPECT_EQ(settings::text(QStringLiteral("NochKeinFormular")), QStringLiteral("x"));
    EXPECT_FALSE(form->isVisible());
}

// A list whose stored choice names none of its items (a settings file
// without the key, or one that stored nothing) shows the choice in force:
// the one the program reads where nothing is chosen.
TEST_F(GrundwertTest, ListsWithoutAStoredChoiceShowTheChoiceInForce)
{
    const struct {
        const char* name;
        const char* stored; // nullptr: no key
        const char* shown;
    } cases[] = {
        {"Trennschnitt", nullptr, "Keinen Trennschnitt anzeigen"},
        {"Trennschnitt", "", "Keinen Trennschnitt anzeigen"},
        {"Trennschnitt", "Trennschnitt ohne Anschnitt", "Trennschnitt ohne Anschnitt"},
        {"LaengeBreiteOption", nullptr, "Fertigmaß"},
        {"LaengeBreiteOption", "Nettomaß", "Nettomaß"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + (c.stored ? c.stored : "(no key)"));
        // Each case starts from an INI holding only a version key, plus the setting itself when
        // stored is not null.
        QFile::remove(home.file(QStringLiteral("QUORIX.INI")));
        {
            platform::IniFile ini(home.file(QStringLiteral("QUORIX.INI")));
            ini.WriteString(QStringLiteral("Version"), QStringLiteral("Quorix_Version"), QStringLiteral("STD"));
            if (c.stored)
                ini.WriteString(QStringLiteral("Grundwerte"), QString::fromUtf8(c.name), QString::fromUtf8(c.stored));
        }
        // The dialog is recreated, so the previous case's choice is gone before the file is read.
        DestroySettingsDialog();
        form = CreateSettingsDialog();
        // A command line with only the program name makes ReadSettings read the file just written.
        ReadSettings(CommandLine::fromArguments({QStringLiteral("quorix")}));
        QComboBox* combo = form->combo(QString::fromUtf8(c.name));
        ASSERT_NE(combo, nullptr);
        // The combo and the settings read must both give the choice in force, so an empty stored
        // value looks the same as a missing key.
        EXPECT_EQ(combo->currentText().toStdString(), c.shown);
        EXPECT_EQ(settings::text(QString::fromUtf8(c.name)).toStdString(), c.shown);
    }
}

// Every check list of the settings dialog draws the dots of umlauts whole.
TEST_F(GrundwertTest, CheckListsDrawTheDotsOfUmlautsWhole)
{
    form->resize(1000, 800);
    int lists = 0;
    for (QListWidget* list : form->findChildren<QListWidget*>()) {
        // Only lists flagged with the checkList property and holding items are checked.
        if (!list->property("checkList").toBool() || list->count() == 0)
            continue;
        SCOPED_TRACE(list->objectName().toStdString());
        ++lists;
        const testsupport::DotsDrawn dots = testsupport::UmlautDotsDrawn(*list, 0);
        EXPECT_GT(dots.whole, 0);
        EXPECT_EQ(dots.inRow, dots.whole);
    }
    form->hide();
    // At least three lists must have been checked, so losing the property cannot make the test
    // pass by checking none.
    EXPECT_GE(lists, 3);
}

// The settings dialog's plain lists (the fields an export may write and
// those it writes) draw the dots of umlauts whole too.
TEST_F(GrundwertTest, PlainListsDrawTheDotsOfUmlautsWhole)
{
    form->resize(1000, 800);
    int lists = 0;
    for (QListWidget* list : form->findChildren<QListWidget*>()) {
        if (list->property("checkList").toBool())
            continue;
        SCOPED_TRACE(list->objectName().toStdString());
        ++lists;
        const int rows = list->count();
        // An empty list gets a temporary item with an umlaut so there is a row to draw. The item
        // is removed afterwards.
        if (rows == 0)
            list->addItem(QStringLiteral("Länge"));
        const testsupport::DotsDrawn dots = testsupport::UmlautDotsDrawn(*list, 0);
        EXPECT_GT(dots.whole, 0);
        EXPECT_EQ(dots.inRow, dots.whole);
        if (rows == 0)
            delete list->takeItem(0);
    }
    form->hide();
    // At least seven plain lists must have been checked.
    EXPECT_GE(lists, 7);
}

TEST_F(GrundwertTest, ControlStateRoundTripKeepsEveryKind)
{
    form->edit(QStringLiteral("TE_Schnitthoehe"))->setText(QStringLiteral("2000"));
    form->check(QStringLiteral("CMEingabe"))->setChecked(true);
    form->check(QStringLiteral("EtikettenZuschnittsmass"))->setChecked(true); // hidden
    settings::set(QStringLiteral("Restplatten_verbuchen"), 2);
    settings::set(QStringLiteral("FertigungCheckbox"), QStringLiteral("NJNNNNNNNNNNNNNNJ"));
    form->findChild<QSpinBox*>(QStringLiteral("FontPlattendaten"))->setValue(11);
    form->edit(QStringLiteral("PDF_Pfad"))->setText(QStringLiteral("$USER\\PDF"));
    form->combo(QStringLiteral("KennungFeldID"))->setEditText(QStringLiteral("03: Bemerkung"));
    form->gridModel(QStringLiteral("SerienteileGrid"))->SetCellText(3, 1, QStringLiteral("SPAN19"));
    platform::IniFile ini(home.file(QStringLiteral("QUORIX.INI")));
    SaveControlState(form, ini, QStringLiteral("Grundwerte"));
    // FontLFD is removed from the file so the load below shows what a missing key does.
    ini.DeleteKey(QStringLiteral("Grundwerte"), QStringLiteral("FontLFD"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Grundwerte"), QStringLiteral("TE_Schnitthoehe"), {}), QStringLiteral("2000"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Grundwerte"), QStringLiteral("CMEingabe"), {}), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Grundwerte"), QStringLiteral("Restplatten_verbuchen"), {}), QStringLiteral("2"));
    // The path grid is not stored cell by cell, because its cells come from the path edits.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Grundwerte"), QStringLiteral("PfadeGrid 1")));

    DestroySettingsDialog();
    form = CreateSettingsDialog();
    // FontLFD is set to 20 before loading. A missing key must reset it to 8, not leave it at 20.
    form->findChild<QSpinBox*>(QStringLiteral("FontLFD"))->setValue(20);
    LoadControlState(form, ini, QStringLiteral("Grundwerte"));
    EXPECT_EQ(settings::text(QStringLiteral("TE_Schnitthoehe")), QStringLiteral("2000"));
    EXPECT_TRUE(settings::checked(QStringLiteral("CMEingabe")));
    EXPECT_TRUE(settings::checked(QStringLiteral("EtikettenZuschnittsmass")));
    EXPECT_EQ(settings::index(QStringLiteral("Restplatten_verbuchen")), 2);
    EXPECT_EQ(settings::text(QStringLiteral("FertigungCheckbox")), QStringLiteral("NJNNNNNNNNNNNNNNJ"));
    EXPECT_EQ(settings::value(QStringLiteral("FontPlattendaten"))->toInt(), 11);
    EXPECT_EQ(settings::value(QStringLiteral("FontLFD"))->toInt(), 8); // missing key
    EXPECT_EQ(settings::text(QStringLiteral("KennungFeldID")), QStringLiteral("03: Bemerkung"));
    EXPECT_EQ(form->gridModel(QStringLiteral("SerienteileGrid"))->CellText(3, 1), QStringLiteral("SPAN19"));
    // The path grid shows the edit that was read.
    EXPECT_EQ(form->gridModel(QStringLiteral("PfadeGrid"))->CellText(2, 5), QStringLiteral("$USER\\PDF"));
    // Rows of the calculation grid that were not stored keep the built-in sets.
    EXPECT_EQ(form->gridModel(QStringLiteral("KalkulationsGrid"))->CellText(2, 1), QStringLiteral("Kalku1"));
    EXPECT_EQ(form->gridModel(QStringLiteral("KalkulationsGrid"))->CellText(2, 3), QStringLiteral("50 %"));
}

TEST_F(GrundwertTest, AValueChangedIsWrittenAtCloseAndReadAtTheNextStart)
{
    settings::set(QStringLiteral("TE_Uebermenge"), QStringLiteral("15"));
    settings::set(QStringLiteral("Anschnitt_links"), true);
    // WriteSettings stores the changed values in the main INI file that was set up in SetUp.
    WriteSettings();
    platform::IniFile ini(home.file(QStringLiteral("QUORIX.INI")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Grundwerte"), QStringLiteral("TE_Uebermenge"), {}), QStringLiteral("15"));
    DestroySettingsDialog();
    form = CreateSettingsDialog();
    // A newly created dialog starts empty, so the value seen after ReadSettings can only have come
    // from the file.
    EXPECT_TRUE(settings::text(QStringLiteral("TE_Uebermenge")).isEmpty());
    ReadSettings(CommandLine::fromArguments({QStringLiteral("quorix")}));
    EXPECT_EQ(settings::text(QStringLiteral("TE_Uebermenge")), QStringLiteral("15"));
    EXPECT_TRUE(settings::checked(QStringLiteral("Anschnitt_links")));
}

// The edits of kind number take numbers that are not negative; the dialog
// does not close while one is wrong and names it; values it was opened with
// are not judged.
TEST_F(GrundwertTest, NumberFieldsAreCheckedBeforeTheDialogCloses)
{
    struct Case {
        const char* edit;
        QString text, message;
    };
    const QList<Case> cases = {
        {"SchnittstaerkePlatten", "abc", "Platten (Schnittstärke): \"abc\" ist keine Zahl."},
        {"TE_Schnitthoehe", "-5", "Max. Schnitthöhe (Stapelschnitt) darf nicht negativ sein."},
        {"VerringerterAnschnitt", "2,5", ""},
        {"Restlaenge", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        QLineEdit* e = form->edit(QString::fromLatin1(c.edit));
        ASSERT_NE(e, nullptr);
        // The edit is set to a valid 4 before the dialog is shown, so the case text counts as a
        // change made while it was open.
        e->setText("4");
        form->show();
        seam->clearAsked();
        e->setText(c.text);
        // Accepting keeps the dialog open and shows one message naming the field when the text is
        // not a number or is negative. "2,5" with a comma passes, and so does an empty text.
        form->done(QDialog::Accepted);
        EXPECT_EQ(form->isVisible(), !c.message.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(seam->askedTexts().isEmpty());
        } else {
            EXPECT_EQ(seam->askedTexts(), QStringList{c.message});
            // Once 4 is back in the edit, accepting closes the dialog.
            e->setText("4");
            form->done(QDialog::Accepted);
            EXPECT_FALSE(form->isVisible());
        }
    }
    // A wrong value the dialog was shown with closes as it is.
    form->edit("TE_Schnitthoehe")->setText("alt");
    form->show();
    seam->clearAsked();
    // The text was set before showing, so rejecting closes the dialog and no message is shown.
    form->done(QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(seam->askedTexts().isEmpty());
}

TEST_F(GrundwertTest, PathGridIsAViewOfTheHiddenEdits)
{
    GridModel* m = form->gridModel(QStringLiteral("PfadeGrid"));
    // There are 17 rows, one per path edit. Row r is bound to the edit named at PathEditNames
    // index r - 1.
    ASSERT_EQ(m->Rows(), 17);
    EXPECT_EQ(m->CellText(1, 9), QStringLiteral("Export VAZOD:"));
    for (int r = 1; r <= 17; ++r)
        EXPECT_EQ(form->pathEdit(r)->objectName(), TFO_Grundwerte::PathEditNames().at(r - 1));
    form->edit(QStringLiteral("Exportpfad"))->setText(QStringLiteral("C:\\Export"));
    // A change in the hidden edit shows in column 2 of the grid. A grid edit ended with
    // EndCellEdit writes back to the edit.
    EXPECT_EQ(m->CellText(2, 9), QStringLiteral("C:\\Export"));
    m->SetCellText(2, 1, QStringLiteral("D:\\Auftraege"));
    m->EndCellEdit(2, 1);
    EXPECT_EQ(settings::text(QStringLiteral("Datenpfad")), QStringLiteral("D:\\Auftraege"));

    seam->clearAsked();
    // Two answers are queued: a file name for row 7 and a cancelled folder choice for row 9.
    seam->queueText(QStringLiteral("/tmp/etiketten.txt"));
    seam->queueText({}, platform::Button::Cancel);
    PathGridButtonClick(*form, 7);
    PathGridButtonClick(*form, 9);
    ASSERT_EQ(seam->asked().size(), 2);
    const platform::DialogRequest& file = seam->asked().at(0);
    // Row 7 opens a file dialog with a catch-all filter. Row 9 opens a folder dialog that starts
    // at the current export path.
    EXPECT_EQ(file.kind, platform::DialogRequest::Kind::OpenFile);
    EXPECT_EQ(file.caption, QStringLiteral("Datei auswählen"));
    EXPECT_EQ(file.filter, QStringLiteral("Alle Dateien|*.*"));
    const platform::DialogRequest& folder = seam->asked().at(1);
    EXPECT_EQ(folder.kind, platform::DialogRequest::Kind::Folder);
    EXPECT_TRUE(folder.folder.endsWith(QStringLiteral("Export"))) << folder.folder.toStdString();
    EXPECT_EQ(settings::text(QStringLiteral("EtikettenDatei")), QStringLiteral("/tmp/etiketten.txt"));
    EXPECT_EQ(settings::text(QStringLiteral("Exportpfad")), QStringLiteral("C:\\Export")); // nothing chosen
}

TEST_F(GrundwertTest, LinkedControls)
{
    // Second production set.
    form->edit(QStringLiteral("Fertigung2Bezeichnung"))->setText(QStringLiteral("Montage"));
    // Item 15 of the second production list is named after the label typed above: "Projekt_"
    // followed by the text.
    EXPECT_EQ(form->list(QStringLiteral("FertigungCheckbox2"))->item(15)->text(), QStringLiteral("Projekt_Montage"));
    form->check(QStringLiteral("Fertigung2Aktiv"))->setChecked(false);
    EXPECT_TRUE(form->list(QStringLiteral("FertigungCheckbox2"))->isHidden());
    form->check(QStringLiteral("Fertigung2Aktiv"))->setChecked(true);
    EXPECT_FALSE(form->list(QStringLiteral("FertigungCheckbox2"))->isHidden());

    // Radio pairs of the cutting times.
    QLineEdit* speed = form->edit(QStringLiteral("TE_Schnittgeschw"));
    QLineEdit* time = form->edit(QStringLiteral("TE_SchnittZeit"));
    time->setText(QStringLiteral("12"));
    speed->setFocus();
    speed->insert(QStringLiteral("30")); // typing
    // The signal is emitted by hand, because changes made by code do not emit textEdited.
    emit speed->textEdited(speed->text());
    // Typing a speed selects the per-metre radio. Choosing per-second afterwards clears the speed
    // but keeps the time.
    EXPECT_TRUE(settings::checked(QStringLiteral("SchnittzeitNachMeter")));
    form->findChild<QRadioButton*>(QStringLiteral("SchnittzeitNachSec"))->click();
    EXPECT_TRUE(speed->text().isEmpty());
    EXPECT_EQ(time->text(), QStringLiteral("12"));

    // Calculation lists.
    EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("PanelKalkZeiten"))->isHidden());
    form->check(QStringLiteral("kalk10"))->setChecked(true);
    EXPECT_FALSE(form->findChild<QWidget*>(QStringLiteral("PanelKalkZeiten"))->isHidden());
    form->check(QStringLiteral("Kalk_dm"))->setChecked(true);
    // Checking Kalk_dm marks Kalk3 through the markedRed property, and unchecking clears the mark.
    EXPECT_TRUE(form->check(QStringLiteral("Kalk3"))->property("markedRed").toBool());
    form->check(QStringLiteral("Kalk_dm"))->setChecked(false);
    EXPECT_FALSE(form->check(QStringLiteral("Kalk3"))->property("markedRed").toBool());

    // Trim pictures.
    form->check(QStringLiteral("Anschnitt_oben"))->setChecked(true);
    // BoardPicture shows a bar only for the side that is checked.
    EXPECT_TRUE(form->BoardPicture->barVisible(TTrimPicture::Top));
    EXPECT_FALSE(form->BoardPicture->barVisible(TTrimPicture::Left));
    form->findChild<QRadioButton*>(QStringLiteral("SchnittrichtungSenkrecht"))->setChecked(true);
    EXPECT_TRUE(form->DirectionPicture->verticalLine());
    EXPECT_FALSE(form->DirectionPicture->horizontalLine());

    // The remnant area takes the decimal separator.
    ScopedNumberFormat german(NumberFormat::german());
    // Under the German number format the typed point becomes a comma: 0.5 reads back as 0,5.
    QLineEdit* area = form->edit(QStringLiteral("Restflaeche"));
    area->setText(QStringLiteral("0.5"));
    RestflaecheChanged(area);
    EXPECT_EQ(area->text(), QStringLiteral("0,5"));
}

TEST_F(GrundwertTest, ColourFields)
{
    // The colour chooser runs through a hook that returns the picked colour, here black.
    GrundwertHook().ChooseColour = [](const QColor&) { return std::optional<QColor>(QColor(0, 0, 0)); };
    ChooseFieldColour(*form, QStringLiteral("FarbeReste"));
    // Black is stored as 0 for FarbeReste but empties a bar-list colour field.
    EXPECT_EQ(settings::text(QStringLiteral("FarbeReste")), QStringLiteral("0"));
    ChooseFieldColour(*form, QStringLiteral("GrundfarbeProfile1")); // black empties a bar-list colour
    EXPECT_TRUE(settings::text(QStringLiteral("GrundfarbeProfile1")).isEmpty());
    GrundwertHook().ChooseColour = [](const QColor&) { return std::optional<QColor>(QColor(255, 0, 128)); };
    ChooseFieldColour(*form, QStringLiteral("FarbeLFD"));
    // QColor(255, 0, 128) is stored as blue << 16 | green << 8 | red, that is 0x80 0x00 0xFF, or
    // 8388863 in decimal.
    EXPECT_EQ(settings::text(QStringLiteral("FarbeLFD")), QString::number(0x8000FF)); // red in the low byte
    EXPECT_EQ(form->colourPanel(QStringLiteral("FarbeLFD"))->colour(), QColor(255, 0, 128));
    settings::set(QStringLiteral("FarbeLFD"), QString());
    EXPECT_EQ(form->colourPanel(QStringLiteral("FarbeLFD"))->colour(), QColor(0, 0, 0)); // built-in black
    // An empty text falls back to the default that is passed in, here 0xFFFFFF, which is white.
    EXPECT_EQ(FieldColour(QString(), 0xFFFFFF), QColor(255, 255, 255));
}

TEST_F(GrundwertTest, ExcelImportDefinitionText)
{
    OrderGrid& g = Order().SG_Quorix;
    // Headings H1 to H7 go into columns 1 to 7, and PrepareExcelGrid builds its rows from them.
    g.SetColCount(8);
    for (int c = 1; c < 8; ++c)
        g.SetHeading(c, QStringLiteral("H%1").arg(c));
    PrepareExcelGrid(*form);
    GridModel* m = form->gridModel(QStringLiteral("ExcelGrid"));
    ASSERT_EQ(m->Rows(), 9);
    EXPECT_EQ(m->CellText(1, 1), QStringLiteral("Excel-Einlesen ab Zeile"));
    // The heading of column 4 appears twice, once tagged for boards and once for profiles.
    EXPECT_EQ(m->CellText(1, 5), QStringLiteral("H4 (Platten)"));
    EXPECT_EQ(m->CellText(1, 6), QStringLiteral("H4 (Profile)"));
    m->SetCellText(2, 1, QStringLiteral("3"));
    m->SetCellText(3, 3, QStringLiteral("1"));        // quantity: no column, a default
    m->SetCellText(2, 5, QStringLiteral("d"));
    m->EndCellEdit(2, 5);                              // sheet columns are upper-cased
    m->SetCellText(2, 6, QStringLiteral("E"));
    settings::set(QStringLiteral("ExcelEinheit"), 2);
    settings::set(QStringLiteral("ExcelArtikelImport"), 1);
    settings::set(QStringLiteral("ExcelGenauigkeit"), 1);
    const QStringList lines = ExcelImportSettingsText().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 10);
    // The first line reads unit|article import|sheet filter|accuracy. Article import 1 is written
    // as N and 2 as U, and the sheet filter here is empty.
    EXPECT_EQ(lines.at(0), QStringLiteral("2|N||1"));
    // Each grid row becomes "sheet column|default". Row 1 gives "3|", row 3 gives "|1", and row 5
    // gives "D|", upper-cased when the edit ended.
    EXPECT_EQ(lines.at(1), QStringLiteral("3|"));
    EXPECT_EQ(lines.at(3), QStringLiteral("|1"));
    EXPECT_EQ(lines.at(5), QStringLiteral("D|"));
    EXPECT_EQ(lines.at(9), QStringLiteral("E|")); // the bar material row comes last
    settings::set(QStringLiteral("ExcelArtikelImport"), 2);
    EXPECT_TRUE(ExcelImportSettingsText().startsWith(QStringLiteral("2|U||1")));

    GridModel* sd = form->gridModel(QStringLiteral("SDPlattenGrid"));
    sd->SetRows(3);
    sd->SetCellText(2, 2, QStringLiteral("c"));
    sd->EndCellEdit(2, 2);
    EXPECT_EQ(sd->CellText(2, 2), QStringLiteral("C"));
    sd->SetCellText(2, 1, QStringLiteral("c"));
    sd->EndCellEdit(2, 1);
    EXPECT_EQ(sd->CellText(2, 1), QStringLiteral("c")); // row 1 is the first sheet row
}

TEST_F(GrundwertTest, CustomerDefinitionTextRoundTrip)
{
    PrepareExcelGrid(*form);
    ShowCustomerImportPage(*form); // no customer: nothing chosen
    EXPECT_EQ(settings::index(QStringLiteral("ExcelEinheitKunde")), -1);
    GridModel* m = form->gridModel(QStringLiteral("ExcelGridKunde"));
    // The customer grid has as many rows as the main Excel grid.
    ASSERT_EQ(m->Rows(), form->gridModel(QStringLiteral("ExcelGrid"))->Rows());
    // The text has the same layout as the main definition: unit, J or N for skipping articles, and
    // sheet filter on the first line, then one line per grid row.
    ApplyCustomerImportText(*form, QStringLiteral("1|J|Blatt*\r\n2|\r\nB|5"));
    EXPECT_EQ(settings::index(QStringLiteral("ExcelEinheitKunde")), 1);
    EXPECT_TRUE(settings::checked(QStringLiteral("KeineArtikelImportierenKunde")));
    EXPECT_EQ(settings::text(QStringLiteral("ExcelSheetFilterKunde")), QStringLiteral("Blatt*"));
    EXPECT_EQ(m->CellText(2, 2), QStringLiteral("B"));
    EXPECT_EQ(m->CellText(3, 2), QStringLiteral("5"));
    // Reading the text back gives the same lines, followed by the remaining empty rows.
    EXPECT_TRUE(CustomerImportText(*form).startsWith(QStringLiteral("1|J|Blatt*\r\n2|\r\nB|5\r\n|")));
}

TEST_F(GrundwertTest, CustomerDefinitionIsSavedWhenOnlyTheUnitFilterOrCheckBoxChanges)
{
    QHash<QString, QString> records{{QStringLiteral("HOLZWURM"), QStringLiteral("2|N|\r\nA|\r\n|1")}};
    QStringList writes;
    // Customer records live in a hash behind the read and write hooks, and writes collects every
    // text that is written.
    GrundwertHook().ReadCustomerDefinition = [&](const QString& c) -> std::optional<QString> {
        if (!records.contains(c))
            return std::nullopt;
        return records.value(c);
    };
    GrundwertHook().WriteCustomerDefinition = [&](const QString& c, const QString& text) {
        records[c] = text;
        writes << text;
    };
    Order().Header.set(QStringLiteral("Kunde"), QStringLiteral("HOLZWURM"));
    PrepareExcelGrid(*form);
    ShowCustomerImportPage(*form);
    EXPECT_TRUE(writes.isEmpty()); // loading writes nothing
    EXPECT_EQ(settings::index(QStringLiteral("ExcelEinheitKunde")), 2);
    EXPECT_EQ(form->gridModel(QStringLiteral("ExcelGridKunde"))->CellText(2, 1), QStringLiteral("A"));

    // Every single change writes the whole definition. Choosing unit 0 replaces the stored 2 in
    // the first field.
    form->radioGroup(QStringLiteral("ExcelEinheitKunde"))->button(0)->click();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_TRUE(writes.last().startsWith(QStringLiteral("0|N|\r\nA|")));
    form->check(QStringLiteral("KeineArtikelImportierenKunde"))->click();
    EXPECT_TRUE(writes.last().startsWith(QStringLiteral("0|J|")));
    form->edit(QStringLiteral("ExcelSheetFilterKunde"))->setText(QStringLiteral("Liste*"));
    // The filter is saved on editingFinished, which is emitted by hand here because setText does
    // not emit it.
    emit form->edit(QStringLiteral("ExcelSheetFilterKunde"))->editingFinished();
    EXPECT_TRUE(writes.last().startsWith(QStringLiteral("0|J|Liste*\r\n")));
    GridModel* m = form->gridModel(QStringLiteral("ExcelGridKunde"));
    m->SetCellText(2, 3, QStringLiteral("f"));
    m->EndCellEdit(2, 3);
    // The grid edit is upper-cased before it is written.
    EXPECT_TRUE(writes.last().contains(QStringLiteral("\r\nF|")));

    // A customer without a record: nothing chosen, nothing written.
    writes.clear();
    Order().Header.set(QStringLiteral("Kunde"), QStringLiteral("NEU"));
    ShowCustomerImportPage(*form);
    EXPECT_EQ(settings::index(QStringLiteral("ExcelEinheitKunde")), -1);
    form->check(QStringLiteral("KeineArtikelImportierenKunde"))->click();
    EXPECT_TRUE(writes.isEmpty());
}

TEST_F(GrundwertTest, MaterialsArePickedGroupByGroupAndGroupsListed)
{
    // Copies the master data test files into home so CreateTables finds them there.
    ASSERT_TRUE(home.copyFrom(testsupport::dataPath(QStringLiteral("masterdata"))));
    CreateTables();
    Platten->Open();
    // With no group given, the list shows the groups marked with ">" first, then the keys without
    // a group. Naming a group lists only its keys.
    EXPECT_EQ(GroupedLookupList(QStringLiteral("Platten"), QString()),
              (QStringList{">DEKOR", ">MDF", "ACRYL", "ZEMENT"}));
    EXPECT_EQ(GroupedLookupList(QStringLiteral("Platten"), QStringLiteral(">MDF")), (QStringList{"MDF 19", "SPAN 19"}));
    // TableGroups gives the group names without the ">" mark, and in a different order from the
    // lookup list.
    EXPECT_EQ(TableGroups(QStringLiteral("Platten")), (QStringList{"MDF", "DEKOR"}));
    seam->queueIndex(1); // >MDF
    seam->queueIndex(1); // SPAN 19
    EXPECT_EQ(PickGroupedKey(QStringLiteral("Platten"), QString()), std::optional<QString>(QStringLiteral("SPAN 19")));
    // A cancelled pick gives nullopt.
    seam->queueIndex(-1, platform::Button::Cancel);
    EXPECT_EQ(PickGroupedKey(QStringLiteral("Platten"), QString()), std::nullopt);
    // The tables are freed so the next test does not find them open.
    FreeTables();
}

// A new home: the export tab offers the fields instead of two empty lists;
// lists the user filled stay as they are.
TEST_F(GrundwertTest, ExportTabOffersFieldsWhenBothListsAreEmpty)
{
    OrderGrid& g = Order().SG_Quorix;
    g.SetColCount(3);
    g.SetHeading(1, QStringLiteral("Kennung"));
    g.SetHeading(2, QStringLiteral("Menge"));
    QListWidget* avail = form->list(QStringLiteral("ListBox1"));
    QListWidget* chosen = form->list(QStringLiteral("ListBox2"));
    QListWidget* refa = form->list(QStringLiteral("MatListBox1"));
    ASSERT_TRUE(avail && chosen && refa);
    // All three lists are emptied to imitate a new home folder.
    avail->clear();
    chosen->clear();
    refa->clear();
    FillEmptyExportLists(*form);
    EXPECT_EQ(avail->count(), 4);   // Lfd. Nr., Kennung, Menge, Barcode
    // The Refa list is given 10 fields.
    EXPECT_EQ(refa->count(), 10);
    chosen->addItem(QStringLiteral("Kennung"));
    avail->clear();
    // A chosen list that holds anything stops the refill, even though the available list is empty.
    FillEmptyExportLists(*form);
    EXPECT_EQ(avail->count(), 0);
    EXPECT_EQ(chosen->count(), 1);
}

TEST_F(GrundwertTest, ExportFieldLists)
{
    OrderGrid& g = Order().SG_Quorix;
    g.SetColCount(4);
    g.SetHeading(1, QStringLiteral("Kennung"));
    g.SetHeading(2, QStringLiteral("Menge"));
    // Column 3 has no heading and is left out, so the four available fields are Lfd. Nr., Kennung,
    // Menge and Barcode.
    g.SetHeading(3, QString());
    ExportReset(*form, QStringLiteral("Auftragsliste"));
    QListWidget* avail = form->list(QStringLiteral("ListBox1"));
    QListWidget* chosen = form->list(QStringLiteral("ListBox2"));
    ASSERT_EQ(avail->count(), 4); // Lfd. Nr., Kennung, Menge, Barcode
    avail->item(1)->setSelected(true);
    avail->item(3)->setSelected(true);
    // Selected items move from available to chosen and keep their order, so Kennung comes before
    // Barcode.
    ExportAddFields(*form, QStringLiteral("Auftragsliste"));
    ASSERT_EQ(chosen->count(), 2);
    EXPECT_EQ(chosen->item(0)->text(), QStringLiteral("Kennung"));
    EXPECT_EQ(chosen->item(1)->text(), QStringLiteral("Barcode"));
    EXPECT_EQ(avail->count(), 2);
    chosen->item(0)->setSelected(true);
    ExportRemoveFields(*form, QStringLiteral("Auftragsliste"));
    // Removing Kennung puts it back: 2 + 1 = 3 available.
    EXPECT_EQ(avail->count(), 3);
    ExportAllFields(*form);
    EXPECT_EQ(chosen->count(), 1);
    // Choosing all fields replaces the chosen list with a single marker item.
    EXPECT_EQ(chosen->item(0)->text(), QStringLiteral("[Alle Felder]"));

    ExportReset(*form, QStringLiteral("Zuschnittliste"));
    QListWidget* cutAvail = form->list(QStringLiteral("ZuschnittListbox1"));
    // In the cut list, adding copies a field into the grid rather than moving it, and the choices
    // end with an empty-field item.
    EXPECT_EQ(cutAvail->item(cutAvail->count() - 1)->text(), QStringLiteral("Leeres Feld"));
    cutAvail->item(0)->setSelected(true);
    ExportAddFields(*form, QStringLiteral("Zuschnittliste"));
    GridModel* grid = form->gridModel(QStringLiteral("ZuschnittListbox2"));
    ASSERT_EQ(grid->Rows(), 1);
    EXPECT_EQ(grid->CellText(1, 1), QStringLiteral("Lfd. Nr."));
    EXPECT_EQ(cutAvail->item(0)->text(), QStringLiteral("Lfd. Nr.")); // stays available

    ExportReset(*form, QStringLiteral("Refa"));
    EXPECT_EQ(form->list(QStringLiteral("MatListBox1"))->count(), 10);
}

TEST_F(GrundwertTest, ListsFromTheOrder)
{
    OrderGrid& g = Order().SG_Quorix;
    g.SetColCount(16);
    for (int c = 0; c < 16; ++c) {
        g.SetHeading(c, QStringLiteral("S%1").arg(c));
        g.SetColumnWidth(c, 50);
    }
    // A width of 0 hides column 2, so it is missing from both choice lists.
    g.SetColumnWidth(2, 0);
    const QStringList ids = IdentifierFieldChoices();
    // Each identifier choice is a two-digit number with a heading. 00 stands for the running
    // number, and 90 and 91 combine columns 1 and 3 in both orders.
    EXPECT_EQ(ids, (QStringList{"00: Lfd", "01: S1", "03: S3", "04: S4", "14: S14", "90: S1+S3", "91: S3+S1"}));
    EXPECT_FALSE(CombineColumnChoices().contains(QStringLiteral("S2")));

    g.SetRowCount(4);
    g.SetCell(ColMaterial, 1, QStringLiteral("span19"));
    g.SetCell(ColLaenge, 1, QStringLiteral("500"));
    g.SetCell(ColMenge, 1, QStringLiteral("2"));
    g.SetCell(ColMaterial, 2, QStringLiteral("SPAN19"));
    g.SetCell(ColLaenge, 2, QStringLiteral("600"));
    g.SetCell(ColMenge, 2, QStringLiteral("1"));
    g.SetCell(ColMaterial, 3, QStringLiteral("MDF"));
    g.SetCell(ColLaenge, 3, QStringLiteral("0"));
    g.SetCell(ColMenge, 3, QStringLiteral("1"));
    // Expected: "span19" and "SPAN19" count as one material, shown upper-case, and MDF with length
    // 0 gives no row.
    FillOptionsGrid(*form);
    GridModel* m = form->gridModel(QStringLiteral("SG_Optionen"));
    ASSERT_EQ(m->Rows(), 1);
    EXPECT_EQ(m->CellText(1, 1), QStringLiteral("SPAN19"));
}

TEST_F(GrundwertTest, CalculationGridShowsPercentagesAndFeedsTheMainWindow)
{
    GridModel* k = form->gridModel(QStringLiteral("KalkulationsGrid"));
    EXPECT_EQ(k->CellText(1, 2), QStringLiteral("Berechnung der Auftragsmenge"));
    // Percent cells are shown with " %" after the number.
    EXPECT_EQ(k->CellText(3, 7), QStringLiteral("20 %"));
    QStringList shown;
    // Through the hooks, the main window's chosen calculation is 1, and every value passed on for
    // display is collected in shown.
    GrundwertHook().ChosenCalculation = [] { return 1; };
    GrundwertHook().ShowCurrentCalculation = [&](const QString& r, const QString& v) { shown << r << v; };
    k->SetCellText(3, 3, QStringLiteral("45"));
    k->EndCellEdit(3, 3);
    EXPECT_EQ(k->CellText(3, 3), QStringLiteral("45 %"));
    // Entering 45 stores "45 %" and passes it on for display together with "100 %".
    EXPECT_EQ(shown, (QStringList{"45 %", "100 %"}));
    k->SetCellText(2, 2, QStringLiteral("7"));
    k->EndCellEdit(2, 2);
    EXPECT_EQ(k->CellText(2, 2), QStringLiteral("100 %"));
}

TEST_F(GrundwertTest, UserIniButtonDeletesTheFile)
{
    Program().UserIniPath = home.file(QStringLiteral("USER.INI"));
    home.writeFile(QStringLiteral("USER.INI"), "[Grundwerte]\r\n");
    DeleteUserIni();
    // The first call reports the file deleted and the second reports it missing. Each call shows
    // exactly one message.
    DeleteUserIni();
    ASSERT_EQ(seam->asked().size(), 2);
    EXPECT_EQ(seam->asked().at(0).text, Program().UserIniPath + QStringLiteral("\r\nDatei wurde gelöscht"));
    EXPECT_EQ(seam->asked().at(1).text, Program().UserIniPath + QStringLiteral("\r\nDatei nicht vorhanden"));
    EXPECT_FALSE(QFileInfo::exists(Program().UserIniPath));
}

TEST_F(GrundwertTest, EnglishLanguageFileTranslatesTheDialog)
{
    // The language files are copied into home and English is chosen before the file is loaded and
    // the form translated.
    ASSERT_TRUE(home.copyFrom(testsupport::dataPath(QStringLiteral("settingsui"))));
    Program().CurrentLanguage = QStringLiteral("English");
    LoadLanguageFile();
    TranslateForm(form);
    EXPECT_EQ(form->check(QStringLiteral("CMEingabe"))->text(), QStringLiteral("All input in cm"));
    bool found = false;
    // Group box titles are translated as well as check box texts.
    for (QGroupBox* b : form->findChildren<QGroupBox*>())
        found = found || b->title() == QLatin1String("Input");
    EXPECT_TRUE(found);
}

// With QUORIX_SHOT_DIR set, the dialog's tabs are saved as pictures there.
TEST_F(GrundwertTest, Pictures)
{
    const QString dir = qEnvironmentVariable("QUORIX_SHOT_DIR");
    // The test is skipped unless the variable names a folder for the pictures.
    if (dir.isEmpty())
        GTEST_SKIP() << "QUORIX_SHOT_DIR not set";
    form->edit(QStringLiteral("Datenpfad"))->setText(QStringLiteral("C:\\Quorix\\Auftraege"));
    form->edit(QStringLiteral("PDF_Pfad"))->setText(QStringLiteral("C:\\Quorix\\$USER\\PDF"));
    form->check(QStringLiteral("Anschnitt_links"))->setChecked(true);
    form->check(QStringLiteral("Anschnitt_oben"))->setChecked(true);
    form->check(QStringLiteral("Kalk_dm"))->setChecked(true);
    ShowSettingsDialog();
    QTabWidget* tabs = form->PageControl1;
    // Pending events are processed first, so layout and painting are done before the grab.
    auto shoot = [&](const QString& name) {
        QCoreApplication::processEvents();
        form->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        tabs->setCurrentIndex(i);
        shoot(QStringLiteral("tab%1").arg(i));
        const QString sub = tabs->widget(i)->objectName();
        // Two of the tabs hold inner tab widgets, and their pages from index 1 on are saved too.
        QTabWidget* inner = sub == QLatin1String("TS_Verwaltung") ? form->PageControl2
            : sub == QLatin1String("TS_Export") ? form->PageControl5 : nullptr;
        if (inner)
            for (int j = 1; j < inner->count(); ++j) {
                inner->setCurrentIndex(j);
                shoot(QStringLiteral("tab%1_%2").arg(i).arg(j));
            }
    }
    // With the wait variable set, the dialog stays open on the chosen tab for that many
    // milliseconds.
    if (qEnvironmentVariableIsSet("QUORIX_SHOT_WAIT")) {
        tabs->setCurrentIndex(qEnvironmentVariableIntValue("QUORIX_SHOT_TAB"));
        QEventLoop loop;
        QTimer::singleShot(qEnvironmentVariableIntValue("QUORIX_SHOT_WAIT"), &loop, &QEventLoop::quit);
        loop.exec();
    }
    form->hide();
}

} // namespace

TEST_F(OrderImportTest, OkWritesSheetFilterMaterialsAndAccuracyIntoTheSettings)
{
    // The settings dialog made here goes with the test: a later test of the
    // same process starts its program with a dialog of its own.
    struct DialogOfThisTest {
        // The destructor runs even when an ASSERT returns early, so the dialog is always
        // destroyed.
        ~DialogOfThisTest() { DestroySettingsDialog(); }
    } dialogOfThisTest;
    TFO_Grundwerte* settingsForm = CreateSettingsDialog();
    ASSERT_TRUE(settingsForm);
    GridModel* grid = settingsForm->gridModel(QStringLiteral("ExcelGrid"));
    ASSERT_TRUE(grid);
    // At least seven rows, so rows 5 and 6 exist before they are written.
    if (grid->Rows() < 7)
        grid->SetRows(7);
    grid->SetCellText(1, 5, QStringLiteral("Plattenart (Platten)"));
    grid->SetCellText(3, 5, QStringLiteral("SP19"));
    grid->SetCellText(1, 6, QStringLiteral("Plattenart (Profile)"));
    grid->SetCellText(3, 6, QStringLiteral("ALU20"));
    settings::set(QStringLiteral("ExcelSheetFilter"), QStringLiteral("Teil"));
    settings::set(QStringLiteral("ExcelGenauigkeit"), 0);

    TImportForm form;
    TImportData data;
    data.FileName = QStringLiteral("C:\\in\\a.xls");
    data.Quantity = 3;
    PrepareImportForm(form, data);
    // The form is prepared from the settings and the Excel grid: the sheet filter, the board
    // default from row 5, the profile default from row 6, and the quantity from the data.
    EXPECT_EQ(form.ExcelSheetFilter->text(), QStringLiteral("Teil"));
    EXPECT_EQ(form.ExcelMaterial->currentText(), QStringLiteral("SP19"));
    EXPECT_EQ(form.ExcelProfile->currentText(), QStringLiteral("ALU20"));
    EXPECT_EQ(form.ImportAnzahl->value(), 3);
    EXPECT_TRUE(form.NeuerAuftrag->isChecked());
    EXPECT_EQ(form.ImportTypLabel->text(), QStringLiteral("Datei importieren"));   // no type: -1

    form.ExcelSheetFilter->setText(QStringLiteral("Blatt"));
    form.ExcelMaterial->setEditText(QStringLiteral("MDF19"));
    form.ExcelProfile->setEditText(QString());
    form.ExcelGenauigkeit->setCurrentIndex(1);
    form.ImportAnzahl->setValue(5);
    // Taking the values writes back the filter, the material into row 5, the accuracy and the
    // quantity. The file name is left unchanged.
    TakeImportFormValues(form, data);
    EXPECT_EQ(settings::text(QStringLiteral("ExcelSheetFilter")), QStringLiteral("Blatt"));
    EXPECT_EQ(grid->CellText(3, 5), QStringLiteral("MDF19"));
    EXPECT_EQ(settings::index(QStringLiteral("ExcelGenauigkeit")), 1);
    EXPECT_EQ(data.Quantity, 5);
    EXPECT_EQ(data.FileName, QStringLiteral("C:\\in\\a.xls"));
    form.ExcelProfile->setEditText(QStringLiteral("ALU20"));
    TakeImportFormValues(form, data);
    // When a profile is given too, both names are stored in row 5, joined by QChar(0x2022).
    EXPECT_EQ(grid->CellText(3, 5), QStringLiteral("MDF19") + QChar(0x2022) + QStringLiteral("ALU20"));

    // The accuracy keeps its two items when it drops down.
    form.ExcelGenauigkeit->showPopup();
    form.ExcelGenauigkeit->hidePopup();
    ASSERT_EQ(form.ExcelGenauigkeit->count(), 2);
    EXPECT_EQ(form.ExcelGenauigkeit->itemText(0), QStringLiteral("Ganze mm"));
    EXPECT_EQ(form.ExcelGenauigkeit->itemText(1), QStringLiteral("1/10 mm"));

    // "Als Vorgabe" stores the choices; the next preparation reads them first.
    form.AuftragHinzufuegen->setChecked(true);
    SaveImportDefaults(form);
    // The last message shown confirms that the defaults were saved.
    EXPECT_EQ(home.dialogs.seam->asked().last().text, QStringLiteral("Einstellungen wurden gespeichert."));
}

TEST_F(FixedPriceListTest, DocumentWithExtraItemsAndWorkTimes)
{
    // The test is skipped when either tool it needs to read the printed PDF is missing.
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    TFO_Grundwerte* form = CreateSettingsDialog();
    GridModel* rates = form->gridModel(QStringLiteral("KalkulationsGrid"));
    ASSERT_NE(rates, nullptr);
    // Rates in the column of calculation 0: 10, 0 and 20 %, with that calculation chosen in the
    // order header.
    rates->SetCellText(2, 5, QStringLiteral("10 %"));
    rates->SetCellText(2, 6, QStringLiteral("0 %"));
    rates->SetCellText(2, 7, QStringLiteral("20 %"));
    Order().Header.set(QStringLiteral("KalkAuswahl"), 0);
    // The settings dialog now holds the settings: the PDF folder again.
    settings::set(QStringLiteral("PDF_Pfad"), pdf);
    row({{1, "K1"}, {2, "3"}, {3, "Seite"}, {4, "SP19"}, {5, "1000"}, {6, "500"}});
    row({{2, "1"}, {4, "GRIFF"}});
    row({{2, "1"}});  // nothing to price: no row

    QStringList lines = printed(114, "Festpreisliste");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_GE(lineOf(lines, "^\\s*1\\s+3\\s+1.000,0\\s+500,0\\s+SP19\\s+Seite\\s+K1\\s+0,5\\s+44,00.*22,00.*66,00"), 0)
        << dump(lines);
    EXPECT_GE(lineOf(lines, "^\\s*2\\s+1\\s+GRIFF\\s+0,00.*6,00.*6,00"), 0) << dump(lines);
    EXPECT_EQ(lineOf(lines, "^\\s*3\\s+1\\s"), -1) << dump(lines);
    EXPECT_EQ(lineOf(lines, "Einheit"), -1) << "no extra items, no work time: no second table";
    // The total is 66,00 for the board row plus 6,00 for the fitting, which gives 72,00.
    EXPECT_GE(lineOf(lines, "Summe:\\s+72,00"), 0) << dump(lines);

    // An extra item (no overhead) and the bar cuts in cost-per-cut mode.
    extra({"MONTAGE", "2", "Std", "45,5", "S"});
    // A plan of one 6000 bar with a block of cuts, priced at 0,25 per cut once kalk10 is on.
    Order().OptimisationResult = {plan(Plan{"ALU", 6000, 0}), block(Block{1, 0, 0, 3, 1, 1000, 0})};
    settings::set(QStringLiteral("kalk10"), true);
    settings::set(QStringLiteral("KostenProSchnitt"), QStringLiteral("0,25"));
    lines = printed(114, "Festpreisliste");
    // Two hours at 45,50 give 91,00 for the extra item.
    EXPECT_GE(lineOf(lines, "^\\s*1\\s+2\\s+Std\\s+MONTAGE\\s+S\\s.*45,50.*91,00"), 0) << dump(lines);
    // Three cuts at 0,25 each give 0,75.
    EXPECT_GE(lineOf(lines, "Schnittkosten Stangen.*0,75"), 0) << dump(lines);
    // The new total is 72,00 + 91,00 + 0,75 = 163,75.
    EXPECT_GE(lineOf(lines, "Summe:\\s+163,75"), 0) << dump(lines);
    DestroySettingsDialog();
}
