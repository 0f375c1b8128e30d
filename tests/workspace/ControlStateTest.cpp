/*
 * Checks that SaveControlState writes each handled control of a form as one key of an INI section,
 * and that LoadControlState restores it, with defaults for missing keys. TestForm builds one
 * control of every handled kind, keyed by its object name. It also adds a label, a second grid and
 * an edit of its own class, none of which may be written. Each test writes QUORIX.INI in a
 * temporary home through an IniFile kept in its own block, so that object is gone before the
 * file's text is read or another IniFile opens it. The last test loads a section into the settings
 * seam instead of a form.
 */
#include "workspace/ControlState.h"
#include "platform/Codepage.h"
#include "foundation/Grid.h"
#include "platform/Settings.h"
#include "platform/IniFile.h"
#include "tests/support/TestSupport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A line edit with a class name of its own: not a handled class.
class TOwnEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

// Created as a child of the form, which owns and deletes it; the object name becomes the key.
template <typename W>
W* add(QWidget* form, const QString& name)
{
    auto* w = new W(form);
    w->setObjectName(name);
    return w;
}

// A small settings form with one control of every handled class.
struct TestForm {
    QWidget form;
    QLineEdit* edit;
    QSpinBox* spin;
    QCheckBox* check;
    QRadioButton* radio;
    QButtonGroup* group;
    QComboBox* combo;     // drop-down list
    QComboBox* editCombo; // editable
    QListWidget* list;
    QListWidget* checks;
    TMyGrid* grid;
    // Three columns and no rows, as the saved lines of three cells show; each test sets the rows
    // it needs.
    GridModel gridModel{3, 0};
    TMyGrid* pfade;
    // PfadeGrid holds a cell, yet the first test expects no key of its name.
    GridModel pfadeModel{1, 1};
    TOwnEdit* own;

    TestForm()
    {
        form.setObjectName("FO_Test");
        edit = add<QLineEdit>(&form, "Datenpfad");
        spin = add<QSpinBox>(&form, "SE_Anzahl");
        spin->setRange(0, 100);
        check = add<QCheckBox>(&form, "MinLänge_aktiv");
        radio = add<QRadioButton>(&form, "RB_Einzeln");
        group = new QButtonGroup(&form);
        group->setObjectName("Einheit");
        for (int i = 0; i < 3; ++i)
            group->addButton(add<QRadioButton>(&form, QString("Einheit_%1").arg(i)));
        combo = add<QComboBox>(&form, "Sprachen");
        combo->addItems({"Deutsch", "Englisch"});
        editCombo = add<QComboBox>(&form, "Drucker");
        editCombo->setEditable(true);
        list = add<QListWidget>(&form, "Endungen");
        checks = add<QListWidget>(&form, "Dokumente");
        // The checkList property makes the list one key of letters, one per item, instead of a
        // list of texts, as "Dokumente=JNJ" shows.
        checks->setProperty("checkList", true);
        for (const char* t : {"Plan", "Liste", "Etikett"}) {
            auto* item = new QListWidgetItem(t, checks);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        grid = new TMyGrid(&gridModel, &form);
        grid->setObjectName("ZuschlagGrid");
        pfade = new TMyGrid(&pfadeModel, &form);
        pfade->setObjectName("PfadeGrid");
        add<QLabel>(&form, "Label1")->setText("Beschriftung");
        own = add<TOwnEdit>(&form, "EigenesFeld");
    }
};

class ControlStateTest : public ::testing::Test {
protected:
    QString path() const { return home.file("QUORIX.INI"); }
    // Decodes the file's bytes through the codepage, so the umlauts in keys and values compare as
    // text.
    QString fileText() const { return codepage::fromAnsi(home.readFile("QUORIX.INI")); }
    testsupport::TempHome home;
};

} // namespace

TEST_F(ControlStateTest, EveryHandledControlIsOneKeyAndReadsBack)
{
    TestForm f;
    f.edit->setText("C:\\Aufträge");
    f.spin->setValue(42);
    f.check->setChecked(true);
    f.radio->setChecked(false);
    f.group->buttons().at(2)->setChecked(true);
    f.combo->setCurrentIndex(1);
    f.editCombo->setEditText("Büro");
    f.list->addItems({".WOP", ".WOG"});
    f.checks->item(0)->setCheckState(Qt::Checked);
    f.checks->item(2)->setCheckState(Qt::Checked);
    f.gridModel.SetRows(2);
    f.gridModel.SetCellText(1, 1, "a");
    f.gridModel.SetCellText(3, 2, "z");
    f.pfadeModel.SetCellText(1, 1, "x");
    f.own->setText("nicht gespeichert");
    {
        platform::IniFile ini(path());
        SaveControlState(&f.form, ini, "Grundwerte");
    }
    const QString text = fileText();
    // Every line ends in CR LF. A radio button gives 0 or 1, and the group gives the index of its
    // checked button. The drop-down list gives its text, and a list gives each item followed by
    // "|". Each grid row becomes one numbered key, with every cell followed by "|".
    EXPECT_TRUE(text.contains("Datenpfad=C:\\Aufträge\r\n"));
    EXPECT_TRUE(text.contains("SE_Anzahl=42\r\n"));
    EXPECT_TRUE(text.contains("MinLänge_aktiv=1\r\n"));
    EXPECT_TRUE(text.contains("RB_Einzeln=0\r\n"));
    EXPECT_TRUE(text.contains("Einheit=2\r\n"));
    EXPECT_FALSE(text.contains("Einheit_0")); // the group's buttons are the group
    EXPECT_TRUE(text.contains("Sprachen=Englisch\r\n"));
    EXPECT_TRUE(text.contains("Drucker=Büro\r\n"));
    EXPECT_TRUE(text.contains("Endungen=.WOP|.WOG|\r\n"));
    EXPECT_TRUE(text.contains("Dokumente=JNJ\r\n"));
    EXPECT_TRUE(text.contains("ZuschlagGrid 1=a|||\r\n"));
    EXPECT_TRUE(text.contains("ZuschlagGrid 2=||z|\r\n"));
    EXPECT_FALSE(text.contains("PfadeGrid"));
    EXPECT_FALSE(text.contains("Label1"));
    EXPECT_FALSE(text.contains("EigenesFeld"));
    // Non-ASCII names and values appear as they are, with no escapes or percent signs. No key is
    // written for Qt's own child objects, whose names start with "qt_".
    EXPECT_FALSE(text.contains("qt_"));
    EXPECT_FALSE(text.contains('%'));

    // A second form built fresh, so every value checked below comes from the file.
    TestForm g;
    {
        platform::IniFile ini(path());
        LoadControlState(&g.form, ini, "Grundwerte");
    }
    EXPECT_EQ(g.edit->text(), "C:\\Aufträge");
    EXPECT_EQ(g.spin->value(), 42);
    EXPECT_TRUE(g.check->isChecked());
    EXPECT_TRUE(g.group->buttons().at(2)->isChecked());
    EXPECT_EQ(g.combo->currentText(), "Englisch");
    EXPECT_EQ(g.editCombo->currentText(), "Büro");
    ASSERT_EQ(g.list->count(), 2);
    EXPECT_EQ(g.list->item(1)->text(), ".WOG");
    EXPECT_EQ(g.checks->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(g.checks->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(g.checks->item(2)->checkState(), Qt::Checked);
    ASSERT_EQ(g.gridModel.Rows(), 2);
    EXPECT_EQ(g.gridModel.CellText(3, 2), "z");
}

TEST_F(ControlStateTest, MissingKeysGiveTheDefaults)
{
    ASSERT_TRUE(home.writeFile("QUORIX.INI", "[Grundwerte]\r\nSprachen=Französisch\r\nDokumente=yXn\r\n"));
    TestForm f;
    f.spin->setValue(50);
    f.check->setChecked(true);
    f.edit->setText("alt");
    f.combo->setCurrentIndex(1);
    f.checks->item(1)->setCheckState(Qt::Checked);
    f.group->buttons().at(2)->setChecked(true);
    platform::IniFile ini(path());
    LoadControlState(&f.form, ini, "Grundwerte");
    // The missing key gives 8 although the box stood at 50. The check box and the edit are
    // cleared, and the group falls back to its first button.
    EXPECT_EQ(f.spin->value(), 8);
    EXPECT_FALSE(f.check->isChecked());
    EXPECT_EQ(f.edit->text(), "");
    EXPECT_EQ(f.combo->currentIndex(), -1); // not among the items: none selected
    EXPECT_TRUE(f.group->buttons().at(0)->isChecked());
    EXPECT_EQ(f.checks->item(0)->checkState(), Qt::Checked);   // "y"
    EXPECT_EQ(f.checks->item(1)->checkState(), Qt::Unchecked); // any other letter
    EXPECT_EQ(f.checks->item(2)->checkState(), Qt::Unchecked);
}

TEST_F(ControlStateTest, GridRowsAreStoredInScreenOrderAndReadingStopsAtTheFirstGap)
{
    TestForm f;
    f.gridModel.SetRows(3);
    for (int r = 1; r <= 3; ++r)
        f.gridModel.SetCellText(1, r, QString("r%1").arg(r));
    // Moves row 3 to the top, so row keys 1, 2 and 3 are saved as r3, r1 and r2.
    f.gridModel.MoveRow(3, 1); // on screen: r3, r1, r2
    {
        platform::IniFile ini(path());
        SaveControlState(&f.form, ini, "Grundwerte");
    }
    EXPECT_TRUE(fileText().contains("ZuschlagGrid 1=r3|||"));
    {
        TestForm g;
        platform::IniFile ini(path());
        LoadControlState(&g.form, ini, "Grundwerte");
        ASSERT_EQ(g.gridModel.Rows(), 3);
        EXPECT_EQ(g.gridModel.CellText(1, 1), "r3");
        EXPECT_EQ(g.gridModel.CellText(1, 3), "r2");
    }
    // Shrunk to one row and saved again: row 2 is deleted, row 3 stays in the
    // file but is not read past the gap.
    f.gridModel.SetRows(1);
    {
        platform::IniFile ini(path());
        SaveControlState(&f.form, ini, "Grundwerte");
    }
    EXPECT_FALSE(fileText().contains("ZuschlagGrid 2="));
    EXPECT_TRUE(fileText().contains("ZuschlagGrid 3="));
    TestForm g;
    platform::IniFile ini(path());
    LoadControlState(&g.form, ini, "Grundwerte");
    EXPECT_EQ(g.gridModel.Rows(), 1);
}

// A grid named KalkulationsGrid keeps its three rows when only one is saved: row 1 takes
// "Name|Satz|" and row 3 keeps "bleibt". ZuschlagGrid, by contrast, takes its row count from the
// file.
TEST_F(ControlStateTest, CalculationGridKeepsItsRows)
{
    ASSERT_TRUE(home.writeFile("QUORIX.INI", "[Grundwerte]\r\nKalkulationsGrid 1=Name|Satz|\r\n"));
    QWidget form;
    GridModel model(2, 3);
    model.SetCellText(1, 3, "bleibt");
    auto* grid = new TMyGrid(&model, &form);
    grid->setObjectName("KalkulationsGrid");
    platform::IniFile ini(path());
    LoadControlState(&form, ini, "Grundwerte");
    EXPECT_EQ(model.Rows(), 3);
    EXPECT_EQ(model.CellText(2, 1), "Satz");
    EXPECT_EQ(model.CellText(1, 3), "bleibt");
}

// An align grid starts from one row and takes every row saved from the
// first on; with none saved the one row is left.
TEST_F(ControlStateTest, AnAlignGridReadsItsRowsOverOneRow)
{
    // Runs twice, each time over a freshly written file. Each pass starts from four rows with
    // "alt" in row 4, which must be gone either way.
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "two rows saved" : "no row saved");
        ASSERT_TRUE(home.writeFile("QUORIX.INI", saved ? "[Grundwerte]\r\nAusrichtung 1=a|b|\r\nAusrichtung 2=c|d|\r\n"
                                                       : "[Grundwerte]\r\n"));
        QWidget form;
        GridModel model(2, 4);
        model.SetCellText(1, 4, "alt");
        auto* grid = new TMyGrid(&model, &form);
        grid->setObjectName("Ausrichtung");
        // The gridKind property, not the class, marks this grid as an align grid.
        grid->setProperty("gridKind", QStringLiteral("TStringAlignGrid"));
        platform::IniFile ini(path());
        LoadControlState(&form, ini, "Grundwerte");
        ASSERT_EQ(model.Rows(), saved ? 2 : 1);
        if (saved) {
            EXPECT_EQ(model.CellText(2, 1), "b");
            EXPECT_EQ(model.CellText(1, 2), "c");
        }
    }
}

TEST_F(ControlStateTest, SectionOfAFormNotBuiltGoesIntoTheSettingsSeam)
{
    // Swaps in an in-memory settings store and restores the old one at the end, so the global
    // settings used by other tests stay as they were.
    auto old = settings::setProvider(std::make_unique<settings::MemoryProvider>());
    ASSERT_TRUE(home.writeFile("QUORIX.INI", "[Grundwerte]\r\nAnzeigeKalkulationNichtAktuell=1\r\nDatenpfad=$IMPORT\r\n"));
    platform::IniFile ini(path());
    LoadSectionIntoSettings(ini, "Grundwerte");
    // The key is looked up in lower case, and "$IMPORT" is taken as written.
    EXPECT_TRUE(settings::checked("anzeigekalkulationnichtaktuell"));
    EXPECT_EQ(settings::text("Datenpfad"), "$IMPORT");
    settings::setProvider(std::move(old));
}

#include "ControlStateTest.moc"
