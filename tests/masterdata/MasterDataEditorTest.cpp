// The master-data editor, its record page and the board properties dialog,
// over text tables, SQLite and PostgreSQL.

#include "tests/masterdata/MasterDataEditorFixture.h"
#include "foundation/SharedDatabase.h"
#include "foundation/SharedFile.h"
#include "platform/Codepage.h"
#include "tests/support/foundation/LockHolder.h"

#include <QEventLoop>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QApplication>
#include <QLineEdit>
#include <QSet>
#include <QAbstractItemView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using testsupport::Backend;

namespace {

QByteArray line(const QMap<int, QString>& fields) { return masterfixture::tableLine(fields); }

TEST_P(EditorSuite, EveryTableIsEditedSearchedSortedAndSaved)
{
    const struct {
        TDatenBank** table;
        const char* key;
        int column;
        const char* value;
    } cases[] = {{&Platten, "MDF 19", 4, "19"},      {&Stangen, "ALU 20", 4, "3,5"}, {&Kanten, "ABS 2", 3, "0,5"},
                 {&Artikel, "Knopf", 2, "Möbelknopf"}, {&Service, "Montage", 2, "Aufbau"}, {&Kunden, "HOLZ", 2, "Weg 1"},
                 {&Rest, "0004", 7, "Lager B"}};
    for (const auto& c : cases) {
        TDatenBank* t = *c.table;
        SCOPED_TRACE(t->TableName().toStdString());
        TStammdatenForm& f = StammdatenForm();
        ASSERT_TRUE(f.Prepare(t, 0, QString()));
        const int keyCol = t->KeyColumn();
        const int field = db() ? t->MapColumn(c.column, false) : c.column;
        const int keyField = db() ? t->MapColumn(keyCol, false) : keyCol;
        const QString keyText = t->TableName() == "Rest" && db() ? QString::number(ParseInt(c.key, 0)) : QString(c.key);
        const int row = rowOfKey(f, keyField, keyText);
        ASSERT_GT(row, 0);
        editCell(f, field, row, c.value);
        // Search by the start of the first column, case ignored.
        f.SearchString->setText(keyText.left(2).toLower());
        f.SpeedButton7Click();
        EXPECT_TRUE(t->GetFieldByIndex(1).toUpper().startsWith(keyText.left(2).toUpper()));
        // A heading click orders the grid.
        if (f.DatabaseGrid())
            f.DBTabelleHeadingClick(keyField);
        else
            f.OldDBTabelleHeadingClick(keyField);
        // A new record.
        f.SpeedButton4Click();
        const int newRow = grid(f)->CurrentDataRow();
        if (t->TableName() != "Rest")
            editCell(f, keyField, newRow, "NEU 1");
        if (t == Kunden) // a customer needs a name as well
            editCell(f, db() ? t->MapColumn(1, false) : 1, newRow, "Neukunde");
        if (t == Rest) // a remnant its material
            editCell(f, db() ? t->MapColumn(2, false) : 2, newRow, "MDF 19");
        f.SpeedButtonSaveClick();
        f.CloseEditor();
    }
    reopenAll();
    for (const auto& c : cases) {
        TDatenBank* t = *c.table;
        SCOPED_TRACE(t->TableName().toStdString());
        ASSERT_TRUE(LocateKey(c.key, t));
        EXPECT_EQ(t->GetField(c.column), QString::fromUtf8(c.value));
        if (t->TableName() != "Rest") {
            EXPECT_TRUE(LocateKey("NEU 1", t));
        }
    }
    // The remnant added by the button got the first free ID and was kept by its ID.
    ASSERT_TRUE(LocateKey("5", Rest));
    EXPECT_EQ(Rest->GetField(2), "MDF 19");
}

TEST_P(EditorSuite, SortSearchAndDatabaseHeadingOrder)
{
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    const int stock = db() ? Platten->MapColumn(15, false) : 15;
    if (f.DatabaseGrid()) {
        f.DBTabelleHeadingClick(stock); // first click: descending
        EXPECT_EQ(firstColumn(f, stock), (QStringList{"10", "5", "-1"}));
        f.DBTabelleHeadingClick(stock);
        EXPECT_EQ(firstColumn(f, stock), (QStringList{"-1", "5", "10"}));
    } else {
        f.OldDBTabelleHeadingClick(stock); // first click: ascending, as numbers
        EXPECT_EQ(firstColumn(f, stock), (QStringList{"-1", "5", "10"}));
        f.OldDBTabelleHeadingClick(stock);
        EXPECT_EQ(firstColumn(f, stock), (QStringList{"10", "5", "-1"}));
    }
    // "HP" finds "HPL 19"; the next search continues after the hit; a
    // changed text starts again at the top.
    f.SearchString->setText("19");
    f.SearchString->setText("m");
    f.SpeedButton7Click();
    EXPECT_EQ(Platten->GetField(1), "MDF 19");
    f.SpeedButton7Click();
    if (!db()) {
        EXPECT_EQ(Platten->GetField(1), "MDF 19"); // no further hit: the grid stays
    }
    f.SearchString->setText("s");
    f.SpeedButton7Click();
    EXPECT_EQ(Platten->GetField(1), "SPAN 19");
    f.CloseEditor();
}

TEST_P(EditorSuite, DuplicateDeleteAndTheRemnantRows)
{
    testsupport::AttendedSeam attended;
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Kanten, 0, "ABS 2"));
    attended.seam->queueText("ABS 3");
    f.Datensatzduplizieren1Click();
    EXPECT_EQ(attended.seam->asked().first().text, "Neuer Suchbegriff:");
    EXPECT_EQ(attended.seam->asked().first().initialText, "ABS 2");
    f.SpeedButtonSaveClick();
    ASSERT_TRUE(LocateKey("ABS 3", Kanten));
    EXPECT_EQ(ParseFloat(Kanten->GetField(2), 0), 2);
    // Delete after the question.
    f.CloseEditor();
    ASSERT_TRUE(f.Prepare(Kanten, 0, "ABS 3"));
    attended.seam->queueButton(platform::Button::Yes);
    f.SpeedButton3Click();
    f.CloseEditor();
    EXPECT_FALSE(LocateKey("ABS 3", Kanten));
    EXPECT_TRUE(LocateKey("ABS 2", Kanten));

    // The remnant material list: boards for a remnant with a width, bars without.
    ASSERT_TRUE(f.Prepare(Rest, 0, "MDF 19"));
    const QStringList boards = f.RemnantMaterialList(QString());
    EXPECT_TRUE(boards.contains(">Span")) << boards.join(",").toStdString();
    EXPECT_TRUE(boards.contains("MDF 19"));
    EXPECT_EQ(f.RemnantMaterialList(">Span"), QStringList{"HPL 19"}); // one key: no way back listed
    if (f.DatabaseGrid()) {
        // Entering the empty row makes a remnant with the next ID.
        f.DBTabelleRowChanged(f.DbModel->Rows());
        EXPECT_EQ(ParseInt(Rest->GetField(1), 0), 5);
        EXPECT_EQ(f.DatabaseRowBookmark(f.DbModel->Rows() - 1), Rest->GetBookmark());
    }
    f.CloseEditor();
}

TEST(EditorRules, RestoredWidthsLeaveTheFirstColumnsInView)
{
    EXPECT_EQ(ColumnWidthsInView({800, 90, 90, 60, 60}, 940), (QList<int>{640, 90, 90, 60, 60}));
    EXPECT_EQ(ColumnWidthsInView({200, 90, 90}, 940), (QList<int>{200, 90, 90}));
    EXPECT_EQ(ColumnWidthsInView({90, 2000, 90}, 300), (QList<int>{90, 120, 90}));
    EXPECT_EQ(ColumnWidthsInView({90, 2000, 90}, 200), (QList<int>{90, kNarrowestColumn, 90}));
    EXPECT_EQ(ColumnWidthsInView({}, 300), QList<int>{});
}

TEST(EditorRules, CellOrderAndStockInput)
{
    ScopedNumberFormat format(QStringLiteral(",."));
    EXPECT_LT(CompareTableCells("9,5", "10"), 0);
    EXPECT_LT(CompareTableCells("-1", "9,5"), 0);
    EXPECT_GT(CompareTableCells("A1", "10"), 0); // as texts
    EXPECT_LT(CompareTableCells("10", "A1"), 0);
    const struct {
        const char* input;
        bool ask;
        bool set;
        int value;
    } cases[] = {{"+5", false, false, 5}, {"-2", false, false, -2}, {"*7", false, true, 7}, {"=7", false, true, 7},
                 {"*abc", false, true, 0}, {"0", true, false, 0},   {"abc", true, false, 0}, {"3", false, false, 3}};
    for (const auto& c : cases) {
        const std::optional<TStockChange> r = ParseStockInput(c.input);
        EXPECT_EQ(!r, c.ask) << c.input;
        if (r) {
            EXPECT_EQ(r->Set, c.set) << c.input;
            EXPECT_EQ(r->Value, c.value) << c.input;
        }
    }
}

TEST_P(EditorSuite, RemnantsStockPromptZeroStockAndKey)
{
    testsupport::AttendedSeam attended;
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Rest, 0, "HPL 19"));
    // The first remnant of the material, case ignored: in table order, or by
    // material in the database (lower case first).
    const int id = Rest->GetField(1).toInt();
    EXPECT_EQ(id, db() ? 2 : 1);
    const int old = ParseInt(Rest->GetField(5), 0);
    EXPECT_TRUE(f.ZugangAbgangeingeben1->isVisible() || !f.isVisible());
    attended.seam->queueText("0");
    attended.seam->queueText("abc");
    attended.seam->queueText("+5");
    f.ZugangAbgangeingeben1Click();
    EXPECT_EQ(attended.seam->asked().size(), 3);
    EXPECT_EQ(attended.seam->asked().first().caption, "Zugang / Abgang eingeben");
    EXPECT_EQ(Rest->GetField(5), QString::number(old + 5));
    attended.seam->queueText("*1");
    f.ZugangAbgangeingeben1Click();
    EXPECT_EQ(Rest->GetField(5), "1");
    attended.seam->queueText("", platform::Button::Cancel);
    f.ZugangAbgangeingeben1Click();
    EXPECT_EQ(Rest->GetField(5), "1");
    // With rows selected, exactly the remnants without stock go.
    grid(f)->SelectRows({1, 4});
    attended.seam->queueButton(platform::Button::Yes);
    f.NullBestandLoeschenClick();
    f.CloseEditor();
    QStringList ids;
    if (Rest->First())
        do
            ids.append(QString::number(Rest->GetField(1).toInt()));
        while (Rest->Next());
    ids.sort();
    EXPECT_EQ(ids, (db() ? QStringList{"1", "2", "4"} : QStringList{"1", "4"}));
}

TEST_P(EditorSuite, NewRemnantOnTheRecordPageAndLayoutWidths)
{
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Kanten, 0, QString()));
    EXPECT_TRUE(f.FormEdit->isHidden()); // no form designer
    f.CloseEditor();
    home.writeFile("fd.exe", "#!/bin/sh\n");
    ASSERT_TRUE(f.Prepare(Kanten, 0, QString()));
    EXPECT_FALSE(f.FormEdit->isHidden());
    f.CloseEditor();
    ASSERT_TRUE(f.Prepare(Rest, 2, QString()));
    EXPECT_TRUE(f.RecordPageActive());
    EXPECT_EQ(ParseInt(Rest->GetField(1), 0), 5);
    f.CloseEditor();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    f.resize(1600, 700);
    f.ApplyEditorLayout(QStringLiteral("1|800|Plattenart¶"));
    const int width = grid(f)->Column(1).width;
    EXPECT_EQ(width, db() ? 200 : 800);
    EXPECT_TRUE(f.EditorLayoutText().startsWith(QStringLiteral("1|%1|").arg(width)));
    // In a narrower window the stored width gives way on the screen: the key
    // and the columns beside it (Länge, Breite, ...) stay in view; the
    // layout keeps the width, and a wider window shows it again.
    TMyGrid* view = f.DatabaseGrid() ? f.DBTabelle : f.OldDBTabelle;
    const double k = view->LayoutScale();
    // The key 400 wide, the two columns beside it 90 (on every back end the
    // text table's "Länge" and "Breite").
    QString layout;
    for (int c = 1; c <= grid(f)->Cols(); ++c) {
        const int d = grid(f)->DisplayColOf(c);
        layout += QStringLiteral("%1|%2|%3¶").arg(d).arg(d == 1 ? 400 : d <= 3 ? 90 : 0).arg(grid(f)->Column(c).fieldName);
    }
    EXPECT_EQ(grid(f)->Column(grid(f)->DataColAt(2)).heading, QString::fromUtf8("Länge"));
    f.ApplyEditorLayout(layout);
    f.show();
    f.resize(700, 500);
    int shown = 0;
    for (int d = 0; d < kColumnsInView; ++d)
        shown += view->columnWidth(d);
    EXPECT_LE(shown, 700 - kGridMargin);
    EXPECT_GE(view->columnWidth(0), kNarrowestColumn);
    EXPECT_EQ(view->columnWidth(1), TMyGrid::ScaledUnits(90, k));
    EXPECT_TRUE(f.EditorLayoutText().startsWith("1|400|"));
    f.resize(1600, 700);
    EXPECT_EQ(view->columnWidth(0), TMyGrid::ScaledUnits(400, k));
    f.hide();
    f.CloseEditor();
}

// Opened for the first time, the board editor shows the names: the key
// column is as wide as its longest key, the window wide enough for the
// first columns, and the columns follow the window when it is made
// narrower and wider again.
TEST_P(EditorSuite, AFirstOpeningShowsTheNamesAndTheColumnsFollowTheWindow)
{
    ASSERT_TRUE(LocateKey("HPL 19", Platten));
    Platten->Edit();
    Platten->SetField(1, "HPL 19 WEISS MATT ANTHRAZIT KANTE");
    Platten->TryPost();
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    f.show();
    QCoreApplication::processEvents();
    TMyGrid* view = f.DatabaseGrid() ? f.DBTabelle : f.OldDBTabelle;
    const int key = view->fontMetrics().horizontalAdvance("HPL 19 WEISS MATT ANTHRAZIT KANTE");
    EXPECT_GE(f.width(), 760);
    EXPECT_GE(view->columnWidth(0), key);
    // The user drags the name column wider than the narrowest window shows.
    QHeaderView* header = view->horizontalHeader();
    const int edge = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + 200, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 200, y));
    const int wanted = view->columnWidth(0);
    ASSERT_GE(wanted, key + 150);
    // Narrowed, the window keeps the first columns in view; widened, the
    // name column is as wide as the user made it.
    f.resize(f.minimumWidth(), f.height());
    EXPECT_LT(view->columnWidth(0), wanted);
    EXPECT_LE(header->sectionViewportPosition(4) + header->sectionSize(4), view->viewport()->width());
    f.resize(1200, f.height());
    EXPECT_EQ(view->columnWidth(0), wanted);
    f.hide();
    f.CloseEditor();
}

TEST_P(EditorSuite, ShownModallyAndByKind)
{
    int shown = 0;
    QString caption;
    SetToolDialogRunner([&](QDialog& d) {
        if (auto* f = dynamic_cast<TStammdatenForm*>(&d)) {
            ++shown;
            caption = f->windowTitle();
            EXPECT_EQ(Kanten->GetField(1), "ABS 2");
        }
        return int(QDialog::Rejected);
    });
    ShowStammdatenByKind("ABS 2", "K");
    ShowStammdatenByKind("ABS 2", "X");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(caption, "Kanten Stammdaten");
    // A refused password opens nothing.
    Frame().MasterDataPassword = "geheim";
    testsupport::AttendedSeam attended;
    attended.seam->queueText("falsch");
    ShowStammdaten(Kanten, 0, QString());
    Frame().MasterDataPassword.clear();
    EXPECT_EQ(shown, 1);
}

TEST(EditorFileMode, CloseNamesCustomersAndDropsKeylessRecords)
{
    testsupport::ProgramHome home;
    QByteArray customers, boards;
    for (int i = 1; i <= 8; ++i) {
        const bool empty = i == 3 || i == 7;
        customers += line({{1, QStringLiteral("Kunde %1").arg(i)}, {5, empty ? QString() : QStringLiteral("K%1").arg(i)}});
        boards += line({{1, empty ? QString() : QStringLiteral("B%1").arg(i)}, {2, "100"}});
    }
    home.writeFile("Kunden.DAT", customers);
    home.writeFile("Platten.DAT", boards);
    CreateTables();
    Kunden->Open();
    Platten->Open();
    SetToolDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    ShowStammdaten(Kunden, 0, QString());
    ShowStammdaten(Platten, 0, QString());
    SetToolDialogRunner({});
    QStringList keys;
    if (Kunden->First())
        do
            keys.append(Kunden->GetField(5));
        while (Kunden->Next());
    EXPECT_TRUE(keys.contains("KUNDE 3"));
    EXPECT_TRUE(keys.contains("KUNDE 7"));
    int boardsLeft = 0;
    if (Platten->First())
        do
            ++boardsLeft;
        while (Platten->Next());
    EXPECT_EQ(boardsLeft, 6);
    delete &StammdatenForm();
    FreeTables();
}

// A customer without a key is named "KUNDE <n>" by its place as the editor
// closes, unless another customer holds that name (its letters' case not
// counted): then by the next number no customer holds.
TEST(EditorFileMode, AKeylessCustomerGetsANameNoCustomerHolds)
{
    testsupport::ProgramHome home;
    const struct {
        const char* name;
        const char* key;
        const char* named;
    } customers[] = {{"Anton", "K1", "K1"},           {"Berta", "", "KUNDE 4"}, {"Carl", "", "KUNDE 5"},
                     {"Dora", "kunde 2", "kunde 2"}, {"Emil", "Kunde 3", "Kunde 3"}, {"Frida", "", "KUNDE 6"}};
    QByteArray file;
    for (const auto& c : customers)
        file += line({{1, QString::fromUtf8(c.name)}, {5, QString::fromUtf8(c.key)}});
    home.writeFile("Kunden.DAT", file);
    CreateTables();
    Kunden->Open();
    SetToolDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    ShowStammdaten(Kunden, 0, QString());
    SetToolDialogRunner({});
    delete &StammdatenForm();
    FreeTables();
    // As the next run reads them.
    CreateTables();
    Kunden->Open();
    for (const auto& c : customers) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LocateKey(QString::fromUtf8(c.named), Kunden));
        EXPECT_EQ(Kunden->GetField(1).toStdString(), c.name);
        EXPECT_EQ(Kunden->GetField(5).toStdString(), c.named);
    }
    FreeTables();
}

TEST_P(EditorSuite, TheEditorLetsGoOfTablesThatAreReadAnew)
{
    // The editor outlives the tables it worked on: once they are freed it
    // must neither touch them again nor keep them in its hands.
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Kunden, 1, "HOLZ"));
    f.CloseEditor();
    ASSERT_TRUE(testsupport::ReopenBackendTables());
    EXPECT_EQ(f.Table(), nullptr);
    EXPECT_EQ(f.Record->Table(), nullptr);
    ASSERT_TRUE(f.Prepare(Kunden, 1, "HOLZ"));
    EXPECT_EQ(f.Table(), Kunden);
    EXPECT_EQ(Kunden->GetField(5), "HOLZ");
    // An editor still showing its table closes when the table goes.
    f.show();
    ASSERT_TRUE(testsupport::ReopenBackendTables());
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.Table(), nullptr);
    f.CloseEditor();
    // An editor that goes leaves no hook behind on the table it showed.
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    f.CloseEditor();
    delete &f;
    EXPECT_FALSE(Platten->DestroyedHook);
    EXPECT_FALSE(Platten->BeforeMoveHook);
    EXPECT_FALSE(Platten->AfterMoveHook);
}

// ------------------------------------------------------------------ record page

TEST_P(EditorSuite, GeneratedAndLoadedRecordForms)
{
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Artikel, 1, "Griff"));
    const int n = Artikel->FieldCount();
    auto* edit = f.Datensatz->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(f.Datensatz->findChild<QLabel*>(QStringLiteral("Label%1").arg(n)), nullptr);
    EXPECT_EQ(f.Datensatz->height(), 8 + n * (edit->sizeHint().height() + 2) + 8);
    EXPECT_EQ(f.Datensatz->findChild<QLineEdit*>("Edit1")->text(), "Griff");
    f.Datensatz->findChild<QLineEdit*>("Edit2")->setText("Griff lang");
    f.SpeedButton1Click(); // the move stores the record page
    f.CloseEditor();
    ASSERT_TRUE(LocateKey("Griff", Artikel));
    EXPECT_EQ(Artikel->GetField(2), "Griff lang");

    // A record form: "Edit2" wins over the field's name, check boxes store "J".
    const QString second = Kanten->FieldName(2);
    home.writeFile("form_kanten.ddf", QStringLiteral(R"({"kind": "form", "name": "F", "height": 120, "controls": [
        {"kind": "edit", "name": "Edit1", "x": 8, "y": 8},
        {"kind": "groupbox", "name": "G", "x": 8, "y": 40, "width": 200, "height": 60, "controls": [
            {"kind": "edit", "name": "Edit2", "x": 8, "y": 20}]},
        {"kind": "edit", "name": "%1", "x": 220, "y": 8},
        {"kind": "checkbox", "name": "Edit8", "caption": "Bezeichnung?", "x": 220, "y": 40},
        {"kind": "combobox", "name": "Gruppe", "items": ["gruppenauswahl"], "x": 8, "y": 100}]})")
                                         .arg(second)
                                         .toUtf8());
    ASSERT_TRUE(LocateKey("ABS 2", Kanten));
    Kanten->Edit();
    Kanten->SetFieldByIndex(8, "y");
    Kanten->TryPost();
    ASSERT_TRUE(f.Prepare(Kanten, 0, "ABS 2"));
    EXPECT_TRUE(f.RecordPageActive()); // a record form opens the record page
    ASSERT_NE(f.Record->LoadedForm(), nullptr);
    auto* nested = f.Datensatz->findChild<QLineEdit*>("Edit2");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->text(), Kanten->GetFieldByIndex(2));
    EXPECT_EQ(f.Record->BoundControl(2), nested);
    auto* check = f.Datensatz->findChild<QCheckBox*>("Edit8");
    if (!db()) { // a text field: "y" ticks the box
        EXPECT_TRUE(check->isChecked());
        f.SaveEditorRecord();
        EXPECT_EQ(Kanten->GetFieldByIndex(8), "J");
    }
    auto* combo = f.Datensatz->findChild<QComboBox*>("Gruppe");
    EXPECT_EQ(combo->property("comborole").toInt(), int(ComboRole::Group));
    f.CloseEditor();

    // A file that does not parse: the generated form and a notice.
    home.writeFile("form_kanten.ddf", "{ kein Formular");
    ASSERT_TRUE(f.Prepare(Kanten, 0, QString()));
    EXPECT_FALSE(f.RecordPageActive());
    EXPECT_EQ(f.Record->LoadedForm(), nullptr);
    EXPECT_NE(f.Datensatz->findChild<QLineEdit*>("Edit1"), nullptr);
    EXPECT_TRUE(home.dialogs.seam->askedTexts().join("\n").contains("Formular")) << home.dialogs.seam->askedTexts().join("\n").toStdString();
    f.CloseEditor();
}

TEST(RecordForm, ParsingAndRoles)
{
    TRecordFormControl root;
    QString error;
    EXPECT_FALSE(ParseRecordForm(R"({"kind": "panel", "name": "P"})", root, &error)); // root is no form
    EXPECT_FALSE(ParseRecordForm(R"({"kind": "form", "name": "F", "controls": [{"kind": "grid", "name": "X"}]})", root, &error));
    EXPECT_TRUE(error.contains("grid"));
    EXPECT_FALSE(ParseRecordForm(R"({"kind": "form", "name": "F", "controls": [{"kind": "edit", "name": "E", "controls": []}]})", root, &error));
    ASSERT_TRUE(ParseRecordForm(R"({"kind": "form", "name": "F", "controls": [{"kind": "memo", "name": "M", "text": "a"}]})", root, &error));
    EXPECT_EQ(root.Controls.size(), 1);
    EXPECT_EQ(ComboRoleOf("plattenauswahl"), ComboRole::Board);
    EXPECT_EQ(ComboRoleOf("GruppenAuswahl2"), ComboRole::Group2);
    EXPECT_EQ(ComboRoleOf("Eiche"), ComboRole::None);
}

TEST(RecordForm, ExtraFieldsOfTheDatabase)
{
    testsupport::ProgramHome home;
    home.writeFile("Kanten.DAT", line({{1, "ABS 2"}, {2, "2"}}));
    Program().DatabaseMode = true;
    Program().DatabaseString = QStringLiteral("Provider=SQLite;Data Source=Stammdaten.db3");
    CreateTables();
    Kanten->ImportDat();
    {
        QSqlQuery q(QSqlDatabase::database(QuorixDataModule().ConnectionName()));
        ASSERT_TRUE(q.exec("CREATE TABLE KantenZusatz (Kante VARCHAR(50), Farbe VARCHAR(50), Hersteller VARCHAR(50))"));
    }
    Kanten->Open();
    SetToolDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Kanten, 0, "ABS 2"));
    EXPECT_EQ(f.Record->ExtraFieldNames(), (QStringList{"Farbe", "Hersteller"}));
    const int col = f.DbModel->Cols() - 1; // "Farbe"
    EXPECT_EQ(f.DatabaseColumnField(col), "Farbe");
    f.DbModel->SetCellText(col, 1, "weiß");
    f.DbModel->EndCellEdit(col, 1);
    EXPECT_EQ(f.Record->ReadExtraField("Farbe"), "weiß");
    f.CloseEditor();
    {
        QSqlQuery q(QSqlDatabase::database(QuorixDataModule().ConnectionName()));
        ASSERT_TRUE(q.exec("SELECT Kante, Farbe FROM KantenZusatz"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "ABS 2");
        EXPECT_EQ(q.value(1).toString(), "weiß");
    }
    SetToolDialogRunner({});
    delete &StammdatenForm();
    FreeTables();
    QuorixDataModule().Disconnect();
}

// ------------------------------------------------------------- board dialog

TEST_P(EditorSuite, BoardPropertiesDialog)
{
    EXPECT_EQ(BoardSizeRow(10).Length, 34);
    EXPECT_EQ(BoardSizeRow(10).Width, 35);
    EXPECT_EQ(BoardSizeRow(10).Stock, 42);
    EXPECT_EQ(BoardSizeRow(10).Lock, 88);
    EXPECT_EQ(BoardSizeRow(10).OrderNo, 58);
    EXPECT_EQ(BoardSizeRow(10).Place, 81);
    EXPECT_EQ(OptimiseCellOfLock("j"), "N");
    EXPECT_EQ(OptimiseCellOfLock(""), "J");
    EXPECT_EQ(LockOfOptimiseCell("J"), "N");
    EXPECT_EQ(LockOfOptimiseCell("N"), "J");

    ASSERT_TRUE(LocateKey("HPL 19", Platten));
    Platten->Edit();
    Platten->SetField(12, "1,2345");
    Platten->SetField(5, "5-10");
    Platten->TryPost();
    int shown = 0;
    SetToolDialogRunner([&](QDialog& d) {
        if (auto* b = dynamic_cast<TPlatten_Eigenschaften*>(&d)) {
            ++shown;
            EXPECT_EQ(b->NumberEdit("Preis1")->text(), "1,23");
            EXPECT_EQ(b->GroesseModel->CellText(5, 5), "N"); // slot 5 locked
            EXPECT_EQ(b->GroesseModel->CellText(5, 2), "J");
            b->NumberEdit("Staerke")->setText("19");
            b->SpinButton1DownClick(); // stores the board, shows the next one
            b->BitBtn2->click();
        }
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(LocateKey("HPL 19", Platten));
    ShowBoardProperties();
    EXPECT_EQ(shown, 1);
    Platten->TryPost();
    ASSERT_TRUE(LocateKey("HPL 19", Platten));
    if (!db()) { // text fields keep their texts as they were
        EXPECT_EQ(Platten->GetField(12), "1,2345");
        EXPECT_EQ(Platten->GetField(5), "5-10");
    } else {
        EXPECT_DOUBLE_EQ(ParseFloat(Platten->GetField(12), 0), 1.2345);
    }
    EXPECT_EQ(ParseFloat(Platten->GetField(4), 0), 19);
    EXPECT_EQ(Platten->GetField(83).toUpper(), db() ? Platten->GetField(83).toUpper() : QString("J"));

    // A board record form that parses shows the record page instead.
    home.writeFile("Form_Platten.DDF", R"({"kind": "form", "name": "F", "controls": [{"kind": "edit", "name": "Edit1"}]})");
    int editors = 0;
    SetToolDialogRunner([&](QDialog& d) {
        if (dynamic_cast<TPlatten_Eigenschaften*>(&d))
            ++shown;
        if (auto* f = dynamic_cast<TStammdatenForm*>(&d)) {
            ++editors;
            EXPECT_TRUE(f->RecordPageActive());
        }
        return int(QDialog::Rejected);
    });
    ShowBoardProperties();
    EXPECT_EQ(editors, 1);
    home.writeFile("Form_Platten.DDF", "nicht lesbar");
    ShowBoardProperties();
    EXPECT_EQ(shown, 2); // the fixed dialog again
    EXPECT_EQ(editors, 1);
}

// Return typed through the board dialog moves from field to field and never
// closes it; OK takes its own key. On the editor's record page Return moves
// on as well; in the search field it searches and the focus stays.
TEST_P(EditorSuite, ReturnMovesToTheNextFieldInTheBoardDialogAndTheRecordPage)
{
    if (db())
        GTEST_SKIP() << "the dialog and the page are the same on every back end";
    const auto named = [](QWidget* w) {
        while (w && w->objectName().isEmpty())
            w = w->parentWidget();
        return w ? w->objectName() : QString();
    };
    ASSERT_TRUE(LocateKey("HPL 19", Platten));
    QStringList visited;
    bool closedByReturn = false, acceptedByOk = false;
    SetToolDialogRunner([&](QDialog& d) {
        auto* b = dynamic_cast<TPlatten_Eigenschaften*>(&d);
        if (!b)
            return int(QDialog::Rejected);
        b->show();
        QApplication::setActiveWindow(b);
        EXPECT_TRUE(QTest::qWaitForWindowActive(b));
        b->Plattenart->setFocus();
        for (int i = 0; i < 40; ++i) {
            QWidget* focused = QApplication::focusWidget();
            if (!focused || qobject_cast<QPushButton*>(focused) || qobject_cast<QAbstractItemView*>(focused))
                break;
            visited << named(focused);
            QTest::keyClick(focused, Qt::Key_Return);
            if (!b->isVisible()) {
                closedByReturn = true;
                break;
            }
        }
        if (!closedByReturn) {
            b->BitBtn1->setFocus();
            QTest::keyClick(b->BitBtn1, Qt::Key_Return);
            acceptedByOk = b->result() == QDialog::Accepted;
        }
        return b->result();
    });
    ShowBoardProperties();
    EXPECT_FALSE(closedByReturn) << visited.join(' ').toStdString();
    EXPECT_TRUE(acceptedByOk);
    // Every field in turn, each once, the combos and the number fields among them.
    ASSERT_GE(visited.size(), 10) << visited.join(' ').toStdString();
    EXPECT_EQ(visited.mid(0, 2), (QStringList{"Plattenart", "Gruppe"}));
    EXPECT_EQ(QSet<QString>(visited.begin(), visited.end()).size(), visited.size()) << visited.join(' ').toStdString();
    for (const char* field : {"Anschnitt", "Preis1", "AnschnittH", "Struktur", "Preiseinheit"})
        EXPECT_TRUE(visited.contains(field)) << field << ": " << visited.join(' ').toStdString();
    SetToolDialogRunner([](QDialog&) { return int(QDialog::Rejected); });

    // The record page of the editor, shown as the worker sees it.
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    f.ShowRecordPage();
    f.Record->ShowRecord();
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QLineEdit* first = nullptr;
    for (QLineEdit* e : f.TSDatensatz->findChildren<QLineEdit*>())
        if (e->isVisible() && e->isEnabled() && !first)
            first = e;
    ASSERT_NE(first, nullptr);
    first->setFocus();
    QStringList onPage;
    for (int i = 0; i < 5; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        onPage << named(focused) + "/" + QString::number(quintptr(focused));
        QTest::keyClick(focused, Qt::Key_Return);
        ASSERT_TRUE(f.isVisible());
    }
    EXPECT_EQ(QSet<QString>(onPage.begin(), onPage.end()).size(), onPage.size()) << onPage.join(' ').toStdString();
    // Return in the search field searches, as its button does: the record
    // found is current and the grid has the focus; nothing else happens.
    f.ShowTablePage();
    f.SearchString->setFocus();
    f.SearchString->setText("mdf");
    QTest::keyClick(f.SearchString, Qt::Key_Return);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(Platten->GetFieldByIndex(1), "MDF 19");
    EXPECT_EQ(QApplication::focusWidget(), f.OldDBTabelle);
    f.hide();
    f.CloseEditor();
}

// A double click on a value of a board (the price of "MDF 19") opens the
// board dialog, or in a database the record page, with that value selected:
// typing the new price replaces the price, the key stays, and the record
// keeps its fields (a text table's line as long as it was). A key changed
// in the dialog takes the key check and is named in a question with "Nein"
// as the default: "Nein" leaves the board as it was and the key selected.
TEST_P(EditorSuite, ADoubleClickOnAValueOpensTheBoardOnThatValue)
{
    auto* seam = home.dialogs.seam;
    ASSERT_TRUE(LocateKey("MDF 19", Platten));
    Platten->Edit();
    Platten->SetField(12, "5,9");
    Platten->TryPost();
    reopenAll(); // written as a worker left it
    const auto lineOf = [this](const char* key) {
        for (const QByteArray& line : home.readFile("Platten.DAT").split('\n'))
            if (line.startsWith(key))
                return line.trimmed();
        return QByteArray();
    };
    const QByteArray lineBefore = lineOf("MDF 19|");
    struct Shown {
        QString focused;
        QString selected;
    };
    QList<Shown> shown;
    std::function<void(QDialog&)> act;
    SetToolDialogRunner([&](QDialog& d) {
        d.show();
        QApplication::setActiveWindow(&d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        QWidget* focus = QApplication::focusWidget();
        Shown s;
        s.focused = focus ? focus->objectName() : QString();
        if (auto* line = qobject_cast<QLineEdit*>(focus))
            s.selected = line->selectedText();
        shown << s;
        if (act)
            act(d);
        d.hide();
        return d.result();
    });
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    GridModel* m = grid(f);
    TMyGrid* view = f.DatabaseGrid() ? f.DBTabelle : f.OldDBTabelle;
    const int row = rowOfKey(f, 1, "MDF 19");
    ASSERT_GT(row, 0);
    auto doubleClick = [&](int field) {
        int col = field;
        if (db())
            for (int c = 1; c <= m->Cols(); ++c)
                if (f.DatabaseColumnField(c) == Platten->FieldName(Platten->MapColumn(field, false)))
                    col = c;
        const QModelIndex cell = view->model()->index(m->DisplayRowOf(row) - 1, m->DisplayColOf(col) - 1);
        view->scrollTo(cell);
        // As the window system gives a double click: press, release, the
        // double click in place of the second press, release.
        QWidget* area = view->viewport();
        const QPoint at = view->visualRect(cell).center();
        QTest::mousePress(area, Qt::LeftButton, {}, at);
        QTest::mouseRelease(area, Qt::LeftButton, {}, at);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, area->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(area, &twice);
        QTest::mouseRelease(area, Qt::LeftButton, {}, at, 5);
        QCoreApplication::processEvents();
    };

    if (db()) {
        // The record page, on the price.
        doubleClick(12);
        EXPECT_TRUE(f.RecordPageActive());
        QWidget* price = f.Record->BoundControl(Platten->MapColumn(12, false));
        ASSERT_NE(price, nullptr);
        EXPECT_TRUE(price->hasFocus());
        f.close();
        f.CloseEditor();
        return;
    }
    // The price: typed over, OK. The key and every other field stay.
    act = [&](QDialog& d) {
        auto& b = static_cast<TPlatten_Eigenschaften&>(d);
        QTest::keyClicks(QApplication::focusWidget(), "6,10");
        QTest::mouseClick(b.BitBtn1, Qt::LeftButton);
    };
    doubleClick(12);
    // A stock cell of the first size: that cell of the size grid. Cancelled.
    act = [&](QDialog& d) { static_cast<TPlatten_Eigenschaften&>(d).BitBtn2->click(); };
    doubleClick(15);
    // The key: typed over, OK; the question names both keys, "Nein" (its
    // default) keeps the board and selects the key again; then "Ja".
    QList<platform::DialogRequest> renames;
    QString selectedAfterNo;
    act = [&](QDialog& d) {
        auto& b = static_cast<TPlatten_Eigenschaften&>(d);
        QTest::keyClicks(QApplication::focusWidget(), "MDF 19 ROH");
        seam->clearAsked();
        QTest::mouseClick(b.BitBtn1, Qt::LeftButton); // unanswered: the default
        renames << seam->asked();
        selectedAfterNo = b.Plattenart->hasFocus() ? b.Plattenart->selectedText() : QString();
        EXPECT_TRUE(b.isVisible());
        seam->clearAsked();
        seam->queueButton(platform::Button::Yes);
        QTest::mouseClick(b.BitBtn1, Qt::LeftButton);
        renames << seam->asked();
    };
    doubleClick(1);
    f.close();
    f.CloseEditor();

    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(0).focused, "Preis1");
    EXPECT_EQ(shown.at(0).selected, "5,90");
    EXPECT_EQ(shown.at(1).focused, "Groesse");
    EXPECT_EQ(Platten_Eigenschaften().Groesse->currentIndex().column() + 1, 4); // "Bestand"
    EXPECT_EQ(shown.at(2).focused, "Plattenart");
    EXPECT_EQ(shown.at(2).selected, "MDF 19");
    ASSERT_EQ(renames.size(), 2);
    const QString question =
        QString::fromUtf8("Die Plattenart \"MDF 19\" wird in \"MDF 19 ROH\" umbenannt.\nSoll die Platte umbenannt werden?");
    for (const platform::DialogRequest& r : renames) {
        EXPECT_EQ(r.text.toStdString(), question.toStdString());
        EXPECT_EQ(r.defaultButton, platform::Button::No);
    }
    EXPECT_EQ(selectedAfterNo, "MDF 19 ROH");

    reopenAll();
    EXPECT_FALSE(LocateKey("6,10", Platten));
    ASSERT_TRUE(LocateKey("MDF 19 ROH", Platten));
    EXPECT_EQ(Platten->GetField(12), "6,10");
    EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2800);
    // The line holds as many fields as before: only the price and the key
    // changed.
    const QByteArray lineAfter = lineOf("MDF 19 ROH|");
    EXPECT_EQ(lineAfter.count('|'), lineBefore.count('|')) << lineBefore.toStdString() << "\n" << lineAfter.toStdString();
    QList<QByteArray> before = lineBefore.split('|'), after = lineAfter.split('|');
    before[0] = after[0];
    before[11] = after[11];
    EXPECT_EQ(after, before);
}

// One slip must not lose a board: an emptied key is refused in the table
// grid, on the record page and in the board dialog, and the board with its
// sizes and stock is still there after the editor closed and the table was
// read again.
// Every back end shows a table's fields by the same German captions: the
// database's fields by the names of the text table's columns that they
// hold ("Laenge1" of the boards is "Länge", "Platten" the "Plattenart"), its
// other fields with their umlauts ("Oberflaeche": "Oberfläche"); the grid
// and the generated record page alike.
TEST_P(EditorSuite, EveryBackEndShowsTheSameGermanCaptions)
{
    TStammdatenForm& f = StammdatenForm();
    for (TDatenBank* table : {Artikel, Platten, Stangen, Kanten, Service, Kunden, Rest}) {
        SCOPED_TRACE(table->TableName().toStdString());
        ASSERT_TRUE(f.Prepare(table, 0, QString()));
        const QStringList captions = TDatenBank::DatColumnNames(table->TableName());
        QSet<int> seen;
        int checked = 0;
        for (int c = 1; c <= captions.size(); ++c) {
            const int field = db() ? table->MapColumn(c, false) : c;
            if (captions.at(c - 1).isEmpty() || field <= 0 || field > grid(f)->Cols() || seen.contains(field))
                continue;
            seen.insert(field);
            // The text table's "UebermassL" of the bars shows its umlaut too.
            EXPECT_EQ(grid(f)->Column(field).heading, QString(captions.at(c - 1)).replace("Ue", QString::fromUtf8("Ü"))) << c;
            ++checked;
        }
        EXPECT_GE(checked, 5);
        for (int c = 1; c <= table->FieldCount(); ++c)
            for (const char* spelt : {"ae", "oe", "ue", "Ae", "Oe", "Ue"})
                EXPECT_FALSE(grid(f)->Column(c).heading.contains(QLatin1String(spelt))) << grid(f)->Column(c).heading.toStdString();
        f.CloseEditor();
    }
    // The board's first fields as the text table names them.
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    const auto heading = [&](int textColumn) { return grid(f)->Column(db() ? Platten->MapColumn(textColumn, false) : textColumn).heading; };
    EXPECT_EQ((QStringList{heading(1), heading(2), heading(3), heading(4)}),
              (QStringList{"Plattenart", QString::fromUtf8("Länge"), "Breite", QString::fromUtf8("Stärke")}));
    f.Record->GenerateRecordForm();
    auto* label = f.findChild<QLabel*>(QStringLiteral("Label%1").arg(Platten->KeyFieldIndex()));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Plattenart");
    f.CloseEditor();
}

// Every back end shows a table's columns in the order the text table has
// them, each record's values under their captions: the database's fields
// that no text column holds come after them.
TEST_P(EditorSuite, EveryBackEndShowsTheColumnsInTheTextTablesOrder)
{
    TStammdatenForm& f = StammdatenForm();
    const struct {
        TDatenBank* table;
        const char* key;
        QList<std::pair<const char*, double>> values; // caption, value of the record
    } cases[] = {
        {Platten, "MDF 19", {{"Länge", 2800}, {"Breite", 2070}, {"Bestand", 5}}},
        {Rest, "0004", {{"Länge", 400}, {"Breite", 300}, {"Bestand", 1}}},
        {Stangen, "ALU 20", {{"Länge", 6000}, {"Bestand", 8}}},
    };
    for (const auto& c : cases) {
        TDatenBank* table = c.table;
        SCOPED_TRACE(table->TableName().toStdString());
        ASSERT_TRUE(f.Prepare(table, 0, QString()));
        // The order as it stands without a layout of the worker's (other
        // tests keep theirs).
        f.ApplyEditorLayout(QString());
        GridModel* m = grid(f);
        QStringList expected;
        QSet<int> seen;
        const QStringList columns = TDatenBank::DatColumnNames(table->TableName());
        for (int col = 1; col <= columns.size(); ++col) {
            const int field = db() ? table->MapColumn(col, false) : col;
            if (columns.at(col - 1).isEmpty() || field <= 0 || seen.contains(field))
                continue;
            seen.insert(field);
            expected << QString(columns.at(col - 1)).replace("Ue", QString::fromUtf8("Ü"));
        }
        QStringList shown;
        for (int d = 1; d <= m->Cols() && shown.size() < expected.size(); ++d)
            if (const QString heading = m->Column(m->DataColAt(d)).heading; !heading.isEmpty())
                shown << heading;
        EXPECT_EQ(shown, expected);
        // The record's values under their captions.
        // A remnant's ID is a number in a database ("4" for "0004").
        int row = rowOfKey(f, 1, QString::fromLatin1(c.key));
        for (int r = 1; r <= m->Rows() && row == 0; ++r)
            if (table == Rest && ParseInt(m->CellText(1, r), -1) == ParseInt(QString::fromLatin1(c.key), -2))
                row = r;
        ASSERT_GT(row, 0);
        for (const auto& [caption, value] : c.values) {
            int col = 0;
            for (int d = 1; d <= m->Cols() && col == 0; ++d)
                if (m->Column(m->DataColAt(d)).heading == QString::fromUtf8(caption))
                    col = m->DataColAt(d);
            ASSERT_GT(col, 0) << caption;
            EXPECT_DOUBLE_EQ(ParseFloat(m->CellText(col, row), -1), value) << caption << " " << m->CellText(col, row).toStdString();
        }
        // A layout kept with every column at its own number (the database's
        // order) keeps its widths and leaves the columns in that order.
        if (db()) {
            QString identity;
            for (int col = 1; col <= m->Cols(); ++col)
                identity += QStringLiteral("%1|%2|%3¶").arg(col).arg(col == 2 ? 77 : 60).arg(m->Column(col).fieldName);
            f.ApplyEditorLayout(identity);
            QStringList again;
            for (int d = 1; d <= m->Cols() && again.size() < expected.size(); ++d)
                if (const QString heading = m->Column(m->DataColAt(d)).heading; !heading.isEmpty())
                    again << heading;
            EXPECT_EQ(again, expected);
            EXPECT_EQ(m->Column(2).width, 77);
        }
        f.CloseEditor();
    }
}

TEST_P(EditorSuite, AnEmptiedKeyIsRefusedEverywhere)
{
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    const int row = rowOfKey(f, 1, "HPL 19");
    ASSERT_GT(row, 0);
    editCell(f, 1, row, QString());
    // Named by its caption, on every back end.
    EXPECT_EQ(home.dialogs.seam->askedTexts().last(), "Plattenart darf nicht leer sein.");
    EXPECT_EQ(grid(f)->CellText(1, row), "HPL 19");
    // The record page: the key is kept when the page is stored.
    ASSERT_TRUE(LocateKey("HPL 19", Platten));
    f.Record->ShowRecord();
    if (QWidget* key = f.Record->BoundControl(Platten->KeyFieldIndex())) {
        TRecordPage::SetControlValue(key, QString());
        f.Record->StoreRecordPage();
        Platten->TryPost();
        EXPECT_EQ(TRecordPage::ControlValue(key), "HPL 19");
    }
    f.CloseEditor();

    // The board dialog refuses an empty name and stays open.
    int accepted = 0;
    SetToolDialogRunner([&](QDialog& d) {
        if (auto* b = dynamic_cast<TPlatten_Eigenschaften*>(&d)) {
            b->setResult(QDialog::Rejected);
            b->Plattenart->clear();
            b->BitBtn1Click();
            EXPECT_EQ(b->result(), int(QDialog::Rejected));
            EXPECT_EQ(home.dialogs.seam->askedTexts().last(), "Die Plattenart darf nicht leer sein.");
            b->SpinButton1DownClick();
            EXPECT_EQ(b->Plattenart->text(), QString()); // still the same board, nothing stored
            accepted += b->result() == QDialog::Accepted;
        }
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(LocateKey("HPL 19", Platten));
    ShowBoardProperties();
    reopenAll();
    ASSERT_TRUE(LocateKey("HPL 19", Platten));
    EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2800);
    EXPECT_EQ(ParseFloat(Platten->GetField(15), 0), 10);
    EXPECT_EQ(accepted, 0);
}

// A text table holds Windows-1252: a text typed into the grid, pasted or
// entered on the record page that the code page cannot hold is stored in
// its close Latin form, shown so at once, and named with its record and
// field; a key whose Latin form another record holds is refused naming
// both forms. A database keeps every text as typed and names nothing.
TEST_P(EditorSuite, TextsATextTableCannotHoldAreShownNamedAndKeptInTheirLatinForm)
{
    auto* seam = home.dialogs.seam;
    const int group = db() ? Platten->MapColumn(18, false) : 18;
    const int keyCol = Platten->KeyFieldIndex();
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    const int hpl = rowOfKey(f, keyCol, "HPL 19"), mdf = rowOfKey(f, keyCol, "MDF 19"), span = rowOfKey(f, keyCol, "SPAN 19");
    ASSERT_TRUE(hpl > 0 && mdf > 0 && span > 0);
    const QString head = QString::fromUtf8("Die Tabelle Platten hält ihre Texte in der Codepage Windows-1252; diese Zeichen "
                                           "kann sie nicht halten. Ein Zeichen mit einer nahen lateinischen Form wird in "
                                           "dieser gespeichert, jedes andere als \"?\":\r\n");
    // Typed into the grid.
    seam->clearAsked();
    editCell(f, group, hpl, QString::fromUtf8("Łódź Płyty \xF0\x9F\x99\x82"));
    const QString heldGroup = db() ? QString::fromUtf8("Łódź Płyty \xF0\x9F\x99\x82") : QString::fromUtf8("Lódz Plyty ?");
    EXPECT_EQ(grid(f)->CellText(group, hpl), heldGroup);
    EXPECT_EQ(seam->askedTexts(), db() ? QStringList{}
                                       : QStringList{head + QString::fromUtf8("Datensatz \"HPL 19\", Gruppe: \"Łódź Płyty "
                                                                              "\xF0\x9F\x99\x82\" wird als \"Lódz Plyty ?\" "
                                                                              "gespeichert")});
    // A key of its own record in another form is no other record's.
    seam->clearAsked();
    editCell(f, keyCol, span, QString::fromUtf8("ŚPAN 19"));
    const QString heldSpan = db() ? QString::fromUtf8("ŚPAN 19") : QStringLiteral("SPAN 19");
    EXPECT_EQ(grid(f)->CellText(keyCol, span), heldSpan);
    EXPECT_EQ(seam->askedTexts().size(), db() ? 0 : 1) << seam->askedTexts().join("\n").toStdString();
    // A key another record holds in that form is refused, naming both forms.
    seam->clearAsked();
    editCell(f, keyCol, mdf, QString::fromUtf8("ĤPL 19"));
    if (db()) {
        EXPECT_TRUE(seam->askedTexts().isEmpty()) << seam->askedTexts().join("\n").toStdString();
        EXPECT_EQ(grid(f)->CellText(keyCol, mdf), QString::fromUtf8("ĤPL 19"));
    } else {
        EXPECT_EQ(seam->askedTexts(),
                  QStringList{QString::fromUtf8("Den Suchbegriff \"HPL 19\" (Plattenart) gibt es in Platten schon: jeder "
                                                "Suchbegriff darf nur einmal vorkommen. \"ĤPL 19\" würde als \"HPL 19\" "
                                                "gespeichert: die Tabelle hält ihre Texte in der Codepage Windows-1252.")});
        EXPECT_EQ(grid(f)->CellText(keyCol, mdf), "MDF 19");
    }
    // The record page.
    ASSERT_TRUE(LocateKey("MDF 19", Platten) || LocateKey(QString::fromUtf8("ĤPL 19"), Platten));
    f.ShowRecordPage();
    f.Record->ShowRecord();
    QWidget* groupControl = f.Record->BoundControl(group);
    ASSERT_TRUE(groupControl);
    TRecordPage::SetControlValue(groupControl, QString::fromUtf8("Dąb"));
    seam->clearAsked();
    ASSERT_TRUE(f.Record->StoreRecordPage());
    Platten->TryPost();
    EXPECT_EQ(TRecordPage::ControlValue(groupControl), db() ? QString::fromUtf8("Dąb") : QStringLiteral("Dab"));
    EXPECT_EQ(seam->askedTexts().size(), db() ? 0 : 1) << seam->askedTexts().join("\n").toStdString();
    if (!db()) {
        EXPECT_TRUE(seam->askedTexts().value(0).endsWith(QString::fromUtf8("Gruppe: \"Dąb\" wird als \"Dab\" gespeichert")))
            << seam->askedTexts().value(0).toStdString();
    }
    const QStringList records = testsupport::TableRecords(Platten);
    ASSERT_TRUE(f.SaveEditorRecord());
    reopenAll();
    EXPECT_EQ(testsupport::TableRecords(Platten), records);
    ASSERT_TRUE(LocateKey(heldSpan, Platten));
    ASSERT_TRUE(LocateKey("HPL 19", Platten));
    EXPECT_EQ(Platten->GetFieldByIndex(group), heldGroup);
    if (!db()) {
        EXPECT_TRUE(home.readFile("Platten.DAT").contains("|L\xF3" "dz Plyty ?|"));
    }
}

// The table grid and the record page take numbers only in the number
// columns of every table (the text tables carry no types: the columns are
// those of the database layout); what was refused is not written, and a
// cell left as it was is not judged, whatever the file holds.
TEST_P(EditorSuite, GridNumbersAreChecked)
{
    const struct {
        TDatenBank** table;
        const char* key;
        int column;
        const char* value;
        const char* fault; // "" when it is written; else the end of the message
        bool textOnly;     // written only in a text table (a database field holds one number)
    } cases[] = {{&Platten, "MDF 19", 2, "abc", ": \"abc\" ist keine Zahl.", false},
                 {&Platten, "MDF 19", 3, "-50", " darf nicht negativ sein.", false},
                 {&Platten, "MDF 19", 15, "2,5", ": bitte eine ganze Zahl eingeben.", false},
                 {&Platten, "MDF 19", 5, "5-10", "", true},
                 {&Platten, "MDF 19", 12, "-3,50", "", false},
                 {&Platten, "MDF 19", 18, "abc", "", false},
                 {&Platten, "SPAN 19", 15, "-1", "", false},
                 {&Stangen, "ALU 20", 2, "6000x", ": \"6000x\" ist keine Zahl.", false},
                 {&Kanten, "ABS 2", 2, "-1", " darf nicht negativ sein.", false},
                 {&Artikel, "Knopf", 3, "billig", ": \"billig\" ist keine Zahl.", false},
                 {&Artikel, "Knopf", 4, "12,5", "", false},
                 {&Rest, "0003", 4, "abc", ": \"abc\" ist keine Zahl.", false},
                 {&Kunden, "HOLZ", 6, "abc", "", false}};
    auto faultOf = [this](const auto& c) {
        return c.textOnly && db() ? QStringLiteral(": \"%1\" ist keine Zahl.").arg(QLatin1String(c.value))
                                  : QString::fromUtf8(c.fault);
    };
    QStringList before;
    for (const auto& c : cases) {
        TDatenBank* t = *c.table;
        SCOPED_TRACE(t->TableName().toStdString() + " " + c.value);
        ASSERT_TRUE(LocateKey(c.key, t));
        before << t->GetField(c.column);
        TStammdatenForm& f = StammdatenForm();
        ASSERT_TRUE(f.Prepare(t, 0, QString()));
        const int field = db() ? t->MapColumn(c.column, false) : c.column;
        const int keyField = db() ? t->MapColumn(t->KeyColumn(), false) : t->KeyColumn();
        const QString keyText = t->TableName() == "Rest" && db() ? QString::number(ParseInt(c.key, 0)) : QString(c.key);
        const int row = rowOfKey(f, keyField, keyText);
        ASSERT_GT(row, 0);
        const QString shown = grid(f)->CellText(field, row);
        home.dialogs.seam->clearAsked();
        editCell(f, field, row, QString::fromUtf8(c.value));
        if (!faultOf(c).isEmpty()) {
            ASSERT_EQ(home.dialogs.seam->askedTexts().size(), 1);
            // Named by the field's caption ("Länge", not the database's "Laenge1").
            EXPECT_EQ(home.dialogs.seam->askedTexts().first(), t->FieldCaption(field) + faultOf(c));
            EXPECT_EQ(grid(f)->CellText(field, row), shown);
        } else {
            EXPECT_TRUE(home.dialogs.seam->askedTexts().isEmpty());
        }
        f.SpeedButtonSaveClick();
        f.CloseEditor();
    }
    // The record page refuses the same.
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    ASSERT_TRUE(LocateKey("HPL 19", Platten));
    f.Record->ShowRecord();
    const int length = Platten->KeyFieldIndex() == 1 && !db() ? 2 : Platten->MapColumn(2, false);
    QWidget* control = f.Record->BoundControl(length);
    ASSERT_NE(control, nullptr);
    home.dialogs.seam->clearAsked();
    TRecordPage::SetControlValue(control, "zwei Meter");
    f.Record->StoreRecordPage();
    Platten->TryPost();
    EXPECT_EQ(home.dialogs.seam->askedTexts().size(), 1);
    EXPECT_EQ(TRecordPage::ControlValue(control), Platten->GetFieldByIndex(length));
    f.CloseEditor();

    reopenAll();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& c = cases[i];
        TDatenBank* t = *c.table;
        SCOPED_TRACE(t->TableName().toStdString() + " " + c.value);
        ASSERT_TRUE(LocateKey(c.key, t));
        const QString stored = t->GetField(c.column);
        const QString value = QString::fromUtf8(c.value);
        if (!faultOf(c).isEmpty())
            EXPECT_EQ(stored, before.at(i));
        else if (ParseFloat(value, -12345) != -12345)
            EXPECT_EQ(ParseFloat(stored, 0), ParseFloat(value, 0)) << stored.toStdString();
        else
            EXPECT_EQ(stored, value);
    }
    ASSERT_TRUE(LocateKey("HPL 19", Platten));
    EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2800);
}

// The fields of kind number in the board dialog take numbers only; sizes,
// trims, kerf and thickness refuse a negative. Nothing is written until all
// are right; values the user left alone are not judged.
TEST_P(EditorSuite, BoardDialogNumbersAreChecked)
{
    struct Case {
        const char* field;   // a number edit, or "" for the size grid
        int sizeCol;         // 2 Länge, 3 Breite, 4 Bestand
        QString text;
        QString message;     // "" when it is right
    };
    const QList<Case> cases = {
        {"Anschnitt", 0, "abc", "Anschnitt: \"abc\" ist keine Zahl."},
        {"Anschnitt", 0, "-5", "Anschnitt darf nicht negativ sein."},
        {"Anschnitt", 0, "5-10", ""},
        {"Staerke", 0, "-5", "Stärke darf nicht negativ sein."},
        {"SchnittStaerke", 0, "4,4", ""},
        {"SchnittStaerke", 0, "4x", "Schnittstärke: \"4x\" ist keine Zahl."},
        {"Preis4Ab", 0, "2,5", "Preis 4 ab: bitte eine ganze Zahl eingeben."},
        {"Preis1", 0, "-3,50", ""},
        {"", 2, "abc", "Länge (Größe 1): \"abc\" ist keine Zahl."},
        {"", 3, "-50", "Breite (Größe 1) darf nicht negativ sein."},
        {"", 4, "1.000", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        home.dialogs.seam->clearAsked();
        ASSERT_TRUE(LocateKey("HPL 19", Platten));
        const QString before = Platten->GetField(2) + "|" + Platten->GetField(4) + "|" + Platten->GetField(5);
        int stored = 0;
        SetToolDialogRunner([&](QDialog& d) {
            if (auto* b = dynamic_cast<TPlatten_Eigenschaften*>(&d)) {
                b->setResult(QDialog::Rejected);
                if (*c.field)
                    b->NumberEdit(QString::fromLatin1(c.field))->setText(c.text);
                else
                    b->GroesseModel->SetCellText(c.sizeCol, 1, c.text);
                b->BitBtn1Click();
                stored = b->result() == QDialog::Accepted;
            }
            return int(QDialog::Rejected);
        });
        ShowBoardProperties();
        Platten->TryPost();
        EXPECT_EQ(stored, c.message.isEmpty() ? 1 : 0);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(home.dialogs.seam->askedTexts().isEmpty());
        } else {
            ASSERT_EQ(home.dialogs.seam->askedTexts().size(), 1);
            EXPECT_EQ(home.dialogs.seam->askedTexts().first(), c.message);
            ASSERT_TRUE(LocateKey("HPL 19", Platten));
            EXPECT_EQ(Platten->GetField(2) + "|" + Platten->GetField(4) + "|" + Platten->GetField(5), before);
        }
    }
}

// A save the record page refuses writes nothing and leaves the page on its
// record: a wrong length, an emptied key and a negative second stock are
// each refused while the message runs an event loop as a real one does,
// then a right save changes exactly the record on the page. No record is
// doubled, none is lost, and no message runs while the table is in edit.
TEST_P(EditorSuite, ARefusedSaveChangesNoRecord)
{
    auto field = [this](int column) { return db() ? Platten->MapColumn(column, false) : column; };
    // The boards as the table holds them; the editor's hooks are kept out
    // of this walk (a move of the table stores the record page).
    auto boards = [] {
        const QString current = Platten->GetBookmark();
        auto before = std::exchange(Platten->BeforeMoveHook, nullptr);
        auto after = std::exchange(Platten->AfterMoveHook, nullptr);
        QStringList l;
        if (Platten->First())
            do
                l << Platten->GetField(1) + "|" + Platten->GetField(2) + "|" + Platten->GetField(15) + "|" +
                         Platten->GetField(16);
            while (Platten->Next());
        Platten->SetBookmark(current);
        Platten->BeforeMoveHook = std::move(before);
        Platten->AfterMoveHook = std::move(after);
        return l.join("\n").toStdString();
    };
    const std::string before = boards();
    int inEdit = 0;
    home.dialogs.seam->setFallback([&](const platform::DialogRequest& r) {
        if (SqlTable* t = Platten->Table(); t && t->HasPendingChange())
            ++inEdit;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
        return platform::ScriptedDialogs::unattendedAnswer(r);
    });
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    f.show();
    // The middle board, chosen in the table, then the record page.
    const int row = rowOfKey(f, field(1), "MDF 19");
    ASSERT_GT(row, 0);
    grid(f)->SetCurrentCell(1, grid(f)->DisplayRowOf(row));
    (f.DatabaseGrid() ? f.DBTabelle : f.OldDBTabelle)->syncSelectionToView();
    f.ShowRecordPage();
    QCoreApplication::processEvents();
    ASSERT_EQ(Platten->GetField(1), "MDF 19");
    QWidget* key = f.Record->BoundControl(field(1));
    QWidget* length = f.Record->BoundControl(field(2));
    QWidget* stock = f.Record->BoundControl(field(15));
    QWidget* stock2 = f.Record->BoundControl(field(16));
    ASSERT_TRUE(key && length && stock && stock2);

    const struct {
        QWidget* control;
        const char* text;
        QString message;
    } refused[] = {{length, "abc", Platten->FieldCaption(field(2)) + ": \"abc\" ist keine Zahl."},
                   {key, "", EmptyKeyMessage(Platten)},
                   {stock2, "-2", Platten->FieldCaption(field(16)) + " darf nicht negativ sein."}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message.toStdString());
        home.dialogs.seam->clearAsked();
        TRecordPage::SetControlValue(stock, "7"); // right, but goes with the refused field
        TRecordPage::SetControlValue(c.control, QString::fromUtf8(c.text));
        f.SpeedButtonSaveClick();
        QCoreApplication::processEvents();
        EXPECT_EQ(home.dialogs.seam->askedTexts().join("\n").toStdString(), c.message.toStdString());
        EXPECT_EQ(Platten->GetField(1).toStdString(), "MDF 19");
        EXPECT_EQ(TRecordPage::ControlValue(key).toStdString(), "MDF 19");
        EXPECT_EQ(TRecordPage::ControlValue(stock).toStdString(), "7");
        EXPECT_EQ(boards(), before);
    }
    // Neither a move nor leaving the page passes a refused field.
    TRecordPage::SetControlValue(length, "zwei Meter");
    f.SpeedButton1Click();
    EXPECT_EQ(Platten->GetField(1), "MDF 19");
    TRecordPage::SetControlValue(length, "zwei Meter");
    f.ShowTablePage();
    EXPECT_TRUE(f.RecordPageActive());
    EXPECT_EQ(Platten->GetField(1), "MDF 19");
    EXPECT_EQ(TRecordPage::ControlValue(length), Platten->GetField(2));

    // The right save changes this board only, and the page stays on it.
    home.dialogs.seam->clearAsked();
    TRecordPage::SetControlValue(stock, "5");
    f.SpeedButtonSaveClick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(home.dialogs.seam->askedTexts().isEmpty());
    EXPECT_EQ(TRecordPage::ControlValue(key), "MDF 19");
    TRecordPage::SetControlValue(stock, "6");
    f.SpeedButtonSaveClick();
    f.hide();
    f.CloseEditor();
    EXPECT_EQ(inEdit, 0);
    reopenAll();
    std::string expected = before;
    expected.replace(expected.find("MDF 19|2800|5|"), 14, "MDF 19|2800|6|");
    EXPECT_EQ(boards(), expected);
    if (!db()) {
        QFile file(home.path() + "/Platten.DAT");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        EXPECT_EQ(lines.count(QByteArray()), 1); // three lines and the end
    }
}

// A record the editor adds is kept only with its key (a customer with its
// name too), driven through the window. On the record page: "+", a street,
// "Speichern" says what is missing and writes nothing; neither a move nor
// closing the window passes it; named, the customer is kept. In the table:
// "+" and "Speichern" write no empty board, a click on another row stays
// on the new one, and a record added and left empty goes when the window
// closes.
// A save that waits for a table another program holds, ended by the
// person: the edit stays in the editor and in the table, nothing is
// written, and the person is told; the next save, once the other program
// let go, writes it.
TEST_P(EditorSuite, ASaveEndedWhileAnotherProgramHoldsTheTableKeepsTheEdit)
{
    if (db())
        GTEST_SKIP() << "text tables only: a database keeps its own locks";
    testsupport::AttendedSeam attended;
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    const int row = rowOfKey(f, 1, "MDF 19");
    ASSERT_GT(row, 0);
    const QByteArray file = home.readFile("Platten.DAT");
    auto other = std::make_unique<testsupport::LockHeldElsewhere>(home.file("Platten.LOCK"));
    ASSERT_TRUE(other->held());
    const TableLockWaitSeam before = TableLockWait();
    int looks = 0;
    TableLockWait().waiting = [&](const QString&, const QString&) { return ++looks < 2; };
    TableLockWait().over = [] {};
    editCell(f, 15, row, "7");
    f.SpeedButtonSaveClick();
    EXPECT_EQ(looks, 2);
    EXPECT_EQ(home.readFile("Platten.DAT"), file);
    EXPECT_EQ(grid(f)->CellText(15, rowOfKey(f, 1, "MDF 19")).toStdString(), "7") << "the edit stays in the editor";
    ASSERT_TRUE(LocateKey("MDF 19", Platten));
    EXPECT_EQ(Platten->GetField(15).toStdString(), "7");
    const QString told = attended.seam->askedTexts().join('\n');
    EXPECT_TRUE(told.contains(QStringLiteral("Die Änderungen an der Tabelle sind nicht gespeichert")) &&
                told.contains(QStringLiteral("das Warten wurde abgebrochen")))
        << told.toStdString();

    // Closing the editor, its save ended as well, keeps the edit too.
    looks = 0;
    f.CloseEditor();
    EXPECT_EQ(looks, 2);
    ASSERT_TRUE(LocateKey("MDF 19", Platten));
    EXPECT_EQ(Platten->GetField(15).toStdString(), "7");
    EXPECT_EQ(home.readFile("Platten.DAT"), file);

    other.reset();
    looks = 0;
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    EXPECT_EQ(grid(f)->CellText(15, rowOfKey(f, 1, "MDF 19")).toStdString(), "7");
    f.SpeedButtonSaveClick();
    EXPECT_EQ(looks, 0);
    TableLockWait() = before;
    f.CloseEditor();
    EXPECT_TRUE(codepage::fromAnsi(home.readFile("Platten.DAT")).contains(QStringLiteral("MDF 19|2800|2070|")));
    reopenAll();
    ASSERT_TRUE(LocateKey("MDF 19", Platten));
    EXPECT_EQ(Platten->GetField(15).toStdString(), "7");
}

TEST_P(EditorSuite, ANewRecordIsKeptOnlyWithItsKey)
{
    auto field = [this](TDatenBank* t, int column) { return db() ? t->MapColumn(column, false) : column; };
    auto count = [](TDatenBank* t) {
        int n = 0;
        if (t->First())
            do
                n += !t->GetField(t->KeyColumn()).isEmpty() || !t->GetField(1).isEmpty();
            while (t->Next());
        return n;
    };
    auto lineEdit = [](TStammdatenForm& f, int n) { return qobject_cast<QLineEdit*>(f.Record->BoundControl(n)); };
    const QString missing = EmptyFieldMessage(Kunden, field(Kunden, 1)) + "\n" + EmptyFieldMessage(Kunden, field(Kunden, 5));

    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Kunden, 1, QString()));
    f.show();
    QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
    ASSERT_TRUE(f.NewRecordPending());
    QLineEdit* name = lineEdit(f, field(Kunden, 1));
    QLineEdit* street = lineEdit(f, field(Kunden, 2));
    QLineEdit* key = lineEdit(f, field(Kunden, 5));
    ASSERT_TRUE(name && street && key);
    EXPECT_EQ(name->text(), "");
    QTest::keyClicks(street, "Gartenweg 1");
    home.dialogs.seam->clearAsked();
    QTest::mouseClick(f.SpeedButtonSave, Qt::LeftButton);
    EXPECT_EQ(home.dialogs.seam->askedTexts(), QStringList{missing});
    QTest::mouseClick(f.SpeedButton5, Qt::LeftButton); // "Erster Datensatz"
    f.close();
    EXPECT_TRUE(f.isVisible());
    // Leaving it, the user may drop it ("Nein" here: it stays).
    EXPECT_EQ(home.dialogs.seam->askedTexts(),
              (QStringList{missing, DiscardNewRecordQuestion(missing), DiscardNewRecordQuestion(missing)}));
    EXPECT_EQ(street->text(), "Gartenweg 1");
    EXPECT_TRUE(f.NewRecordPending());
    QTest::keyClicks(name, "Wagner Holzbau");
    QTest::keyClicks(key, "WAGNER");
    home.dialogs.seam->clearAsked();
    QTest::mouseClick(f.SpeedButtonSave, Qt::LeftButton);
    EXPECT_TRUE(home.dialogs.seam->askedTexts().isEmpty()) << home.dialogs.seam->askedTexts().join("|").toStdString();
    f.close();
    EXPECT_FALSE(f.isVisible());
    f.CloseEditor();

    // The board table: "+" and "Speichern" keep no empty board.
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    f.show();
    TMyGrid* view = f.DatabaseGrid() ? f.DBTabelle : f.OldDBTabelle;
    QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
    const int added = grid(f)->CurrentDataRow();
    home.dialogs.seam->clearAsked();
    QTest::mouseClick(f.SpeedButtonSave, Qt::LeftButton);
    EXPECT_EQ(home.dialogs.seam->askedTexts(), QStringList{EmptyKeyMessage(Platten)});
    const QRect first = view->visualRect(view->model()->index(0, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(grid(f)->CurrentDataRow(), added);
    EXPECT_EQ(home.dialogs.seam->askedTexts().size(), 2);
    // Left empty, it goes with the window, unasked.
    home.dialogs.seam->clearAsked();
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(home.dialogs.seam->askedTexts().isEmpty());
    f.CloseEditor();

    reopenAll();
    EXPECT_EQ(count(Kunden), 2);
    ASSERT_TRUE(LocateKey("WAGNER", Kunden));
    EXPECT_EQ(Kunden->GetField(1), "Wagner Holzbau");
    EXPECT_EQ(Kunden->GetField(2), "Gartenweg 1");
    EXPECT_EQ(count(Platten), 3);
}

// A new record never saved is dropped, not deleted: leaving it while its
// key or name is missing offers to drop it, "-" drops it without the delete
// question (asking only when something was typed into it), and the table
// keeps no trace of it.
TEST_P(EditorSuite, ANewRecordNeverSavedIsDroppedNotDeleted)
{
    auto field = [this](TDatenBank* t, int column) { return db() ? t->MapColumn(column, false) : column; };
    auto keys = [](TDatenBank* t) {
        QStringList k;
        if (t->First())
            do
                k << t->GetField(t->KeyColumn()) + "|" + t->GetField(1) + "|" + t->GetField(2);
            while (t->Next());
        return k;
    };
    const QStringList before = keys(Kunden);
    const QString missing = EmptyFieldMessage(Kunden, field(Kunden, 1)) + "\n" + EmptyFieldMessage(Kunden, field(Kunden, 5));
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Kunden, 1, QString()));
    f.show();
    auto* name = qobject_cast<QLineEdit*>(f.Record->BoundControl(field(Kunden, 1)));
    auto* street = qobject_cast<QLineEdit*>(f.Record->BoundControl(field(Kunden, 2)));
    ASSERT_TRUE(name && street);
    auto* seam = home.dialogs.seam;

    // "Erster Datensatz" from a new record with a street only: "Ja" drops it
    // and the page shows the first customer.
    QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
    QTest::keyClicks(street, "Gartenweg 1");
    seam->clearAsked();
    seam->queueButton(platform::Button::Yes);
    QTest::mouseClick(f.SpeedButton5, Qt::LeftButton);
    EXPECT_EQ(seam->askedTexts(), QStringList{DiscardNewRecordQuestion(missing)});
    EXPECT_FALSE(f.NewRecordPending());
    EXPECT_FALSE(name->text().isEmpty());
    EXPECT_NE(street->text(), "Gartenweg 1");

    // "-" on a blank new record: gone, nothing asked.
    QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
    seam->clearAsked();
    QTest::mouseClick(f.SpeedButton3, Qt::LeftButton);
    EXPECT_TRUE(seam->askedTexts().isEmpty()) << seam->askedTexts().join("|").toStdString();
    EXPECT_FALSE(f.NewRecordPending());

    // "-" on a new record with a street: asked whether to drop it, not
    // whether to delete it; "Nein" keeps it on the page, "Ja" drops it.
    QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
    QTest::keyClicks(street, "Gartenweg 1");
    seam->clearAsked();
    seam->queueButton(platform::Button::No);
    QTest::mouseClick(f.SpeedButton3, Qt::LeftButton);
    EXPECT_TRUE(f.NewRecordPending());
    EXPECT_EQ(street->text(), "Gartenweg 1");
    seam->queueButton(platform::Button::Yes);
    QTest::mouseClick(f.SpeedButton3, Qt::LeftButton);
    EXPECT_EQ(seam->askedTexts(), QStringList(2, "Soll der neue Datensatz verworfen werden?"));
    EXPECT_FALSE(f.NewRecordPending());

    // Closing the window over a new record with a street: "Ja" drops it and
    // the window closes.
    QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
    QTest::keyClicks(street, "Gartenweg 1");
    seam->clearAsked();
    seam->queueButton(platform::Button::Yes);
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(seam->askedTexts(), QStringList{DiscardNewRecordQuestion(missing)});
    f.CloseEditor();
    reopenAll();
    EXPECT_EQ(keys(Kunden), before);
}

// A key names one record, in every master table: a new record with a key
// another record holds (case and blanks around it not counted) is refused by
// "Speichern" with a message naming the key, and the page keeps what was
// typed; leaving it offers to drop it; with a key of its own it is kept.
TEST_P(EditorSuite, ANewRecordWithAKeyTheTableHoldsIsRefusedInEveryTable)
{
    const struct {
        TDatenBank** table;
        const char* held;  // as typed
        const char* fresh;
    } cases[] = {{&Platten, "mdf 19 ", "MDF 22"}, {&Stangen, "ALU 20", "ALU 30"}, {&Artikel, "griff", "Griff 2"},
                 {&Kanten, " ABS 2", "ABS 3"},   {&Service, "MONTAGE", "Wartung"}, {&Kunden, "holz", "HOLZ2"},
                 {&Rest, "1", "77"}};
    auto keyCount = [](TDatenBank* t, const QString& key) {
        int n = 0;
        if (t->First())
            do
                n += t->TableName() == "Rest" ? ParseInt(t->GetField(1), 0) == ParseInt(key, -1)
                                              : t->GetField(t->KeyColumn()).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) == 0;
            while (t->Next());
        return n;
    };
    auto* seam = home.dialogs.seam;
    for (const auto& c : cases) {
        TDatenBank* t = *c.table;
        SCOPED_TRACE(t->TableName().toStdString());
        TStammdatenForm& f = StammdatenForm();
        ASSERT_TRUE(f.Prepare(t, 1, QString()));
        f.show();
        QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
        ASSERT_TRUE(f.NewRecordPending());
        auto* key = qobject_cast<QLineEdit*>(f.Record->BoundControl(t->KeyFieldIndex()));
        ASSERT_TRUE(key);
        key->setText(c.held);
        if (t == Kunden)
            qobject_cast<QLineEdit*>(f.Record->BoundControl(db() ? t->MapColumn(1, false) : 1))->setText("Neu GmbH");
        if (t == Rest)
            TRecordPage::SetControlValue(f.Record->BoundControl(db() ? t->MapColumn(2, false) : 2), "MDF 19");
        const QString held = KeyHeldMessage(t, c.held);
        EXPECT_TRUE(held.contains(QStringLiteral("\"%1\"").arg(QString(c.held).trimmed()))) << held.toStdString();
        seam->clearAsked();
        QTest::mouseClick(f.SpeedButtonSave, Qt::LeftButton);
        EXPECT_EQ(seam->askedTexts(), QStringList{held});
        EXPECT_EQ(key->text(), c.held);
        EXPECT_TRUE(f.NewRecordPending());
        // Leaving it by ">|": the record may be dropped ("Nein": it stays as typed).
        seam->queueButton(platform::Button::No);
        QTest::mouseClick(f.SpeedButton6, Qt::LeftButton);
        EXPECT_EQ(seam->askedTexts(), (QStringList{held, DiscardNewRecordQuestion(held)}));
        EXPECT_TRUE(f.NewRecordPending());
        EXPECT_EQ(key->text(), c.held);
        key->setText(c.fresh);
        seam->clearAsked();
        QTest::mouseClick(f.SpeedButtonSave, Qt::LeftButton);
        EXPECT_TRUE(seam->askedTexts().isEmpty()) << seam->askedTexts().join("|").toStdString();
        EXPECT_FALSE(f.NewRecordPending());
        f.close();
        f.CloseEditor();
    }
    reopenAll();
    for (const auto& c : cases) {
        TDatenBank* t = *c.table;
        SCOPED_TRACE(t->TableName().toStdString());
        EXPECT_EQ(keyCount(t, c.held), 1);
        EXPECT_EQ(keyCount(t, c.fresh), 1);
    }
}

// A key changed into one another record holds is refused wherever a key is
// written: the record page (which keeps what was typed), the table grid, a
// new row of the grid, "Datensatz duplizieren" (asking again with what was
// typed), the grid's own copy of a row and the board dialog. The board the
// table held stays the one every run finds, with its sizes and stock.
TEST_P(EditorSuite, AChangedKeyAnotherRecordHoldsIsRefusedEverywhere)
{
    auto field = [this](int column) { return db() ? Platten->MapColumn(column, false) : column; };
    const int keyCol = Platten->KeyFieldIndex();
    auto* seam = home.dialogs.seam;
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 1, "SPAN 19"));
    f.show();
    auto* key = qobject_cast<QLineEdit*>(f.Record->BoundControl(keyCol));
    auto* length = qobject_cast<QLineEdit*>(f.Record->BoundControl(field(2)));
    ASSERT_TRUE(key && length);
    ASSERT_EQ(key->text(), "SPAN 19");
    key->setText("Hpl 19");
    length->setText("3000");
    seam->clearAsked();
    QTest::mouseClick(f.SpeedButtonSave, Qt::LeftButton);
    EXPECT_EQ(seam->askedTexts(), QStringList{KeyHeldMessage(Platten, "Hpl 19")});
    EXPECT_EQ(key->text(), "Hpl 19");
    EXPECT_EQ(length->text(), "3000");
    EXPECT_EQ(Platten->GetField(1), "SPAN 19");
    EXPECT_NE(ParseFloat(Platten->GetField(2), 0), 3000);
    // Its own key in other letters is no other record's.
    key->setText("Span 19");
    seam->clearAsked();
    QTest::mouseClick(f.SpeedButtonSave, Qt::LeftButton);
    EXPECT_TRUE(seam->askedTexts().isEmpty()) << seam->askedTexts().join("|").toStdString();
    ASSERT_TRUE(LocateKey("SPAN 19", Platten));
    EXPECT_EQ(Platten->GetField(1), "Span 19");
    EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 3000);

    // The table grid: a key cell changed into another board's.
    f.ShowTablePage();
    const int mdf = rowOfKey(f, keyCol, "MDF 19");
    ASSERT_GT(mdf, 0);
    seam->clearAsked();
    editCell(f, keyCol, mdf, "HPL 19");
    EXPECT_EQ(seam->askedTexts(), QStringList{KeyHeldMessage(Platten, "HPL 19")});
    EXPECT_EQ(grid(f)->CellText(keyCol, mdf), "MDF 19");
    // A new row of the grid takes no key a board has either.
    QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
    const int added = grid(f)->CurrentDataRow();
    seam->clearAsked();
    editCell(f, keyCol, added, "mdf 19");
    EXPECT_EQ(seam->askedTexts(), QStringList{KeyHeldMessage(Platten, "mdf 19")});
    EXPECT_EQ(grid(f)->CellText(keyCol, added), "");
    // Blank again, "-" drops it unasked.
    seam->clearAsked();
    QTest::mouseClick(f.SpeedButton3, Qt::LeftButton);
    EXPECT_TRUE(seam->askedTexts().isEmpty()) << seam->askedTexts().join("|").toStdString();
    EXPECT_FALSE(f.NewRecordPending());

    // "Datensatz duplizieren": the key offered is the board's own; one
    // another board has is refused and asked for again with what was typed.
    ASSERT_TRUE(LocateKey("HPL 19", Platten));
    f.SyncEditorView();
    ASSERT_EQ(grid(f)->CurrentDataRow(), rowOfKey(f, keyCol, "HPL 19"));
    seam->clearAsked();
    seam->queueText("HPL 19");
    seam->queueButton(platform::Button::Ok);
    seam->queueText("MDF 19");
    seam->queueButton(platform::Button::Ok);
    seam->queueText("HPL 19 matt");
    f.Datensatzduplizieren1Click();
    const QList<platform::DialogRequest> asked = seam->asked();
    ASSERT_EQ(asked.size(), 5) << seam->askedTexts().join("|").toStdString();
    EXPECT_EQ(asked.at(0).initialText, "HPL 19");
    EXPECT_EQ(asked.at(1).text, KeyHeldMessage(Platten, "HPL 19"));
    EXPECT_EQ(asked.at(2).initialText, "HPL 19");
    EXPECT_EQ(asked.at(3).text, KeyHeldMessage(Platten, "MDF 19"));
    EXPECT_EQ(asked.at(4).initialText, "MDF 19");
    EXPECT_TRUE(f.NewRecordPending());
    QTest::mouseClick(f.SpeedButtonSave, Qt::LeftButton);
    EXPECT_FALSE(f.NewRecordPending());
    if (!f.DatabaseGrid()) {
        // The grid's own copy of a row asks for the key the same way;
        // cancelled, no row is added.
        const int rows = grid(f)->Rows();
        seam->clearAsked();
        seam->queueText("hpl 19");
        grid(f)->DuplicateRow();
        EXPECT_EQ(seam->askedTexts().value(1), KeyHeldMessage(Platten, "hpl 19"));
        EXPECT_EQ(grid(f)->Rows(), rows);
        EXPECT_FALSE(f.NewRecordPending());
    }
    f.close();
    f.CloseEditor();

    // The board dialog refuses another board's name and stays open with it.
    int refused = 0;
    SetToolDialogRunner([&](QDialog& d) {
        if (auto* b = dynamic_cast<TPlatten_Eigenschaften*>(&d)) {
            b->setResult(QDialog::Rejected);
            b->Plattenart->setText("Hpl 19");
            seam->clearAsked();
            b->BitBtn1Click();
            refused += b->result() == QDialog::Rejected;
            EXPECT_EQ(seam->askedTexts(), QStringList{KeyHeldMessage(Platten, "Hpl 19")});
            EXPECT_EQ(b->Plattenart->text(), "Hpl 19");
            // Left as it was, the board's own name is no problem.
            b->Plattenart->setText("MDF 19");
            b->BitBtn1Click();
            EXPECT_EQ(b->result(), int(QDialog::Accepted));
        }
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(LocateKey("MDF 19", Platten));
    ShowBoardProperties();
    EXPECT_EQ(refused, 1);
    Platten->TryPost();

    reopenAll();
    QStringList keys;
    if (Platten->First())
        do
            keys.append(Platten->GetField(1));
        while (Platten->Next());
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"HPL 19", "HPL 19 matt", "MDF 19", "Span 19"}));
    ASSERT_TRUE(LocateKey("MDF 19", Platten));
    EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2800);
    EXPECT_EQ(ParseInt(Platten->GetField(15), 0), 5);
}

// A key a text table cannot hold (a letter without a close Latin form would
// be held as "?") is refused in the record page, which keeps what was typed,
// and in the table grid, which shows the stored key again; a database takes
// it as typed.
TEST_P(EditorSuite, AKeyATextTableCannotHoldIsRefusedInTheEditor)
{
    const QString greek = QString::fromUtf8("ΔΟΚΟΣ 19"), cyrillic = QString::fromUtf8("МДФ 16");
    const int keyCol = Platten->KeyFieldIndex();
    auto* seam = home.dialogs.seam;
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 1, "SPAN 19"));
    f.show();
    auto* key = qobject_cast<QLineEdit*>(f.Record->BoundControl(keyCol));
    ASSERT_TRUE(key);
    key->setText(greek);
    seam->clearAsked();
    QTest::mouseClick(f.SpeedButtonSave, Qt::LeftButton);
    EXPECT_EQ(seam->askedTexts(), db() ? QStringList() : QStringList{KeyNotHeldMessage(Platten, greek)});
    EXPECT_EQ(key->text(), greek);
    EXPECT_EQ(Platten->GetField(1), db() ? greek : QStringLiteral("SPAN 19"));
    // Back to the stored key, the page leaves the record without a word.
    if (!db())
        key->setText("SPAN 19");

    f.ShowTablePage();
    const int mdf = rowOfKey(f, keyCol, "MDF 19");
    ASSERT_GT(mdf, 0);
    seam->clearAsked();
    editCell(f, keyCol, mdf, cyrillic);
    EXPECT_EQ(seam->askedTexts(), db() ? QStringList() : QStringList{KeyNotHeldMessage(Platten, cyrillic)});
    EXPECT_EQ(grid(f)->CellText(keyCol, mdf), db() ? cyrillic : QStringLiteral("MDF 19"));
    f.close();
    f.CloseEditor();

    reopenAll();
    EXPECT_EQ(LocateKey("SPAN 19", Platten), !db());
    EXPECT_EQ(LocateKey("MDF 19", Platten), !db());
    EXPECT_EQ(LocateKey(greek, Platten), db());
    EXPECT_EQ(LocateKey(cyrillic, Platten), db());
}

// A click on another row of the table leaves a new record as "|<", "<",
// ">" and ">|" do: a customer with a street only may be dropped; "Nein"
// keeps it current and its row highlighted, "Ja" drops it and the row
// clicked becomes the current record.
TEST_P(EditorSuite, ARowClickLeavesANewRecordAsTheButtonsDo)
{
    auto field = [this](TDatenBank* t, int column) { return db() ? t->MapColumn(column, false) : column; };
    const QString missing = EmptyFieldMessage(Kunden, field(Kunden, 1)) + "\n" + EmptyFieldMessage(Kunden, field(Kunden, 5));
    auto* seam = home.dialogs.seam;
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Kunden, 0, QString()));
    f.show();
    TMyGrid* view = f.DatabaseGrid() ? f.DBTabelle : f.OldDBTabelle;
    const int holz = rowOfKey(f, field(Kunden, 5), "HOLZ");
    ASSERT_GT(holz, 0);
    auto highlighted = [&] {
        QList<int> rows;
        for (const QModelIndex& i : view->selectionModel()->selectedIndexes())
            if (!rows.contains(grid(f)->DataRowAt(i.row() + 1)))
                rows.append(grid(f)->DataRowAt(i.row() + 1));
        return rows;
    };
    auto clickRow = [&](int row) {
        const QRect r = view->visualRect(view->model()->index(grid(f)->DisplayRowOf(row) - 1, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    for (const platform::Button answer : {platform::Button::No, platform::Button::Yes}) {
        QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
        ASSERT_TRUE(f.NewRecordPending());
        const int added = grid(f)->CurrentDataRow();
        ASSERT_NE(added, holz);
        editCell(f, field(Kunden, 2), added, "Gartenweg 1");
        seam->clearAsked();
        seam->queueButton(answer);
        clickRow(holz);
        EXPECT_EQ(seam->askedTexts(), QStringList{DiscardNewRecordQuestion(missing)});
        if (answer == platform::Button::No) {
            EXPECT_TRUE(f.NewRecordPending());
            EXPECT_EQ(grid(f)->CurrentDataRow(), added);
            EXPECT_EQ(highlighted(), QList<int>{added});
            EXPECT_EQ(grid(f)->CellText(field(Kunden, 2), added), "Gartenweg 1");
            // Dropped by "-" before the next round.
            seam->queueButton(platform::Button::Yes);
            QTest::mouseClick(f.SpeedButton3, Qt::LeftButton);
            ASSERT_FALSE(f.NewRecordPending());
        } else {
            EXPECT_FALSE(f.NewRecordPending());
            const int now = rowOfKey(f, field(Kunden, 5), "HOLZ");
            EXPECT_EQ(grid(f)->CurrentDataRow(), now);
            EXPECT_EQ(highlighted(), QList<int>{now});
            EXPECT_EQ(Kunden->GetField(5), "HOLZ");
            EXPECT_EQ(rowOfKey(f, field(Kunden, 2), "Gartenweg 1"), 0);
        }
    }
    f.close();
    f.CloseEditor();
    reopenAll();
    int customers = 0;
    if (Kunden->First())
        do
            ++customers;
        while (Kunden->Next());
    EXPECT_EQ(customers, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, EditorSuite, testing::Values(Backend::Text, Backend::Sqlite, Backend::Postgres),
                         testsupport::backendName);

} // namespace

// "Speichern" while another program holds the table: when the wait is
// ended, or runs out, one message says why (the file, who holds it, the
// wait ended or run out) and that the changes stay; the edit stays.
TEST_P(EditorSuite, ASaveThatCannotWaitForTheTableSaysWhy)
{
    if (db())
        GTEST_SKIP() << "text tables only: a database keeps its own locks";
    testsupport::AttendedSeam attended;
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    const int row = rowOfKey(f, 1, "MDF 19");
    ASSERT_GT(row, 0);
    const QByteArray file = home.readFile("Platten.DAT");
    testsupport::LockHeldElsewhere other(home.file("Platten.LOCK"));
    ASSERT_TRUE(other.held());
    const QString holder = LockFileHolder(home.file("Platten.LOCK"));
    ASSERT_FALSE(holder.isEmpty());
    const TableLockWaitSeam before = TableLockWait();
    const int waitBefore = MasterTableLockWait();
    const struct {
        bool endsTheWait;
        const char* why;
    } cases[] = {{true, "; das Warten wurde abgebrochen"}, {false, " nicht frei."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TableLockWait().waiting = [&](const QString&, const QString&) { return !c.endsTheWait; };
        TableLockWait().over = [] {};
        MasterTableLockWait() = 300;
        editCell(f, 15, row, c.endsTheWait ? "7" : "8");
        attended.seam->clearAsked();
        f.SpeedButtonSaveClick();
        const QStringList told = attended.seam->askedTexts();
        ASSERT_EQ(told.size(), 1) << told.join("\n---\n").toStdString();
        const QString said = told.first();
        EXPECT_TRUE(said.startsWith("Fehler beim Speichern der Daten:\r\n" + home.file("Platten.DAT") + ": "))
            << said.toStdString();
        EXPECT_TRUE(said.contains("gesperrt von " + holder)) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.why))) << said.toStdString();
        EXPECT_TRUE(said.endsWith(QString::fromUtf8("\r\nDie Änderungen an der Tabelle sind nicht gespeichert; sie bleiben "
                                                    "im Programm, bis die Tabelle gespeichert werden kann.")))
            << said.toStdString();
        EXPECT_EQ(home.readFile("Platten.DAT"), file);
        EXPECT_EQ(grid(f)->CellText(15, rowOfKey(f, 1, "MDF 19")).toStdString(), c.endsTheWait ? "7" : "8");
    }
    TableLockWait() = before;
    MasterTableLockWait() = waitBefore;
    other.release();
    attended.seam->clearAsked();
    f.SpeedButtonSaveClick();
    EXPECT_TRUE(attended.seam->askedTexts().isEmpty()) << attended.seam->askedTexts().join("\n").toStdString();
    f.CloseEditor();
    reopenAll();
    ASSERT_TRUE(LocateKey("MDF 19", Platten));
    EXPECT_EQ(Platten->GetField(15).toStdString(), "8");
}

// Cells pasted or dropped into the table go into the records as typed
// cells do, one after the other, each checked: a number that is none, a
// key another board holds and an emptied key are refused, named in one
// message by row and key, and show what they showed; cells for rows the
// paste would add are refused as well. The grid's own keys for an empty
// row and for deleting go through "+" and "-".
TEST_P(EditorSuite, PastedAndDroppedCellsAreCheckedAndWrittenAsTypedOnes)
{
    if (db())
        GTEST_SKIP() << "the database grid takes no paste and no drop";
    auto* seam = home.dialogs.seam;
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    f.show();
    GridModel* m = f.OldModel;
    TMyGrid* view = f.OldDBTabelle;
    const int hpl = rowOfKey(f, 1, "HPL 19"), mdf = rowOfKey(f, 1, "MDF 19"), span = rowOfKey(f, 1, "SPAN 19");
    ASSERT_TRUE(hpl > 0 && mdf > 0 && span > 0);
    const int rows = m->Rows();
    auto action = [&](const QString& caption) {
        for (QAction* a : view->actions())
            if (a->text() == caption)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    ASSERT_TRUE(action("Einfügen") && action("Ausschneiden") && action("Leerzeile einfügen"));
    // A click on the cell.
    auto choose = [&](int col, int row) {
        const QModelIndex cell = view->model()->index(m->DisplayRowOf(row) - 1, m->DisplayColOf(col) - 1);
        view->scrollTo(cell);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        QCoreApplication::processEvents();
    };
    auto paste = [&](int col, int row, const QString& text) {
        choose(col, row);
        QGuiApplication::clipboard()->setText(text);
        action("Einfügen")->trigger();
    };
    const QString head = QString::fromUtf8("Nicht alles wurde eingefügt; diese Zellen bleiben, wie sie waren:\n");
    auto rowOf = [&](int row, const char* key) { return QStringLiteral("Zeile %1 (%2): ").arg(m->DisplayRowOf(row)).arg(key); };
    const QString outside = QString::fromUtf8(" außerhalb der Zeilen und Spalten der Tabelle (ein neuer Datensatz wird mit "
                                              "\"+\" angelegt).");
    const struct {
        int col;
        int row;
        QString text;
        QString told;
    } pastes[] = {
        {2, mdf, "2500\tabc", head + rowOf(mdf, "MDF 19") + Platten->FieldName(3) + ": \"abc\" ist keine Zahl."},
        {1, span, "hpl 19", head + rowOf(span, "SPAN 19") + KeyHeldMessage(Platten, "hpl 19")},
        {1, hpl, " ", head + rowOf(hpl, "HPL 19") + EmptyKeyMessage(Platten)},
        {1, hpl, "NEU 1\t100\r\nNEU 2\t200\r\n", head + "4 Zelle(n)" + outside},
        {15, hpl, "11\t-3", head + rowOf(hpl, "HPL 19") + Platten->FieldName(16) + " darf nicht negativ sein."},
    };
    for (const auto& c : pastes) {
        SCOPED_TRACE(c.text.toStdString());
        seam->clearAsked();
        paste(c.col, c.row, c.text);
        EXPECT_EQ(seam->askedTexts(), QStringList{c.told});
        EXPECT_EQ(m->Rows(), rows);
        EXPECT_FALSE(f.NewRecordPending());
    }
    // What was refused shows what it showed; what was right is in the record.
    EXPECT_EQ(m->CellText(2, mdf), "2500");
    EXPECT_EQ(m->CellText(3, mdf), "2070");
    EXPECT_EQ(m->CellText(1, span), "SPAN 19");
    EXPECT_EQ(m->CellText(1, hpl), "HPL 19");
    EXPECT_EQ(m->CellText(15, hpl), "11");
    EXPECT_EQ(m->CellText(16, hpl), "4");
    ASSERT_TRUE(LocateKey("MDF 19", Platten));
    EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2500);
    EXPECT_EQ(Platten->GetField(3), "2070");

    // A drop: the keys of HPL 19 and MDF 19 onto SPAN 19's: the first is
    // another board's, the second would be a new row.
    auto dropOn = [&](int col, int row) {
        const QModelIndex cell = view->model()->index(m->DisplayRowOf(row) - 1, m->DisplayColOf(col) - 1);
        view->scrollTo(cell);
        view->DropCells(view, view->visualRect(cell).center());
    };
    auto chooseBlock = [&](int col, int fromRow, int toRow) {
        QAbstractItemModel* vm = view->model();
        view->setCurrentIndex(vm->index(m->DisplayRowOf(fromRow) - 1, m->DisplayColOf(col) - 1));
        view->selectionModel()->select(QItemSelection(vm->index(m->DisplayRowOf(fromRow) - 1, m->DisplayColOf(col) - 1),
                                                      vm->index(m->DisplayRowOf(toRow) - 1, m->DisplayColOf(col) - 1)),
                                       QItemSelectionModel::ClearAndSelect);
    };
    ASSERT_EQ(m->DisplayRowOf(span), m->Rows());
    chooseBlock(1, hpl, mdf);
    seam->clearAsked();
    dropOn(1, span);
    EXPECT_EQ(seam->askedTexts(),
              QStringList{head + rowOf(span, "SPAN 19") + KeyHeldMessage(Platten, "HPL 19") + "\n1 Zelle(n)" + outside});
    EXPECT_EQ(m->Rows(), rows);
    EXPECT_EQ(m->CellText(1, span), "SPAN 19");
    // The stock of HPL 19 dropped onto MDF 19's, and a new key typed in
    // by a paste: no message, both in the record.
    choose(15, hpl);
    view->selectionModel()->select(QItemSelection(view->currentIndex(), view->currentIndex().siblingAtColumn(
                                                                             m->DisplayColOf(16) - 1)),
                                   QItemSelectionModel::ClearAndSelect);
    seam->clearAsked();
    dropOn(15, mdf);
    paste(1, mdf, "MDF 19 ROH");
    EXPECT_TRUE(seam->askedTexts().isEmpty()) << seam->askedTexts().join("\n").toStdString();

    // "Leerzeile einfügen" adds a record as "+" does; "Ausschneiden" drops
    // it unasked while blank, and asks before it deletes a record.
    choose(1, hpl);
    action("Leerzeile einfügen")->trigger();
    EXPECT_TRUE(f.NewRecordPending());
    EXPECT_EQ(m->Rows(), rows + 1);
    seam->clearAsked();
    action("Ausschneiden")->trigger();
    EXPECT_TRUE(seam->askedTexts().isEmpty()) << seam->askedTexts().join("\n").toStdString();
    EXPECT_FALSE(f.NewRecordPending());
    EXPECT_EQ(m->Rows(), rows);
    choose(1, hpl);
    seam->queueButton(platform::Button::No);
    action("Ausschneiden")->trigger();
    EXPECT_EQ(seam->askedTexts(),
              QStringList{QString::fromUtf8("Soll der Datensatz \"%1\" gelöscht werden?").arg(m->CellText(1, hpl))});
    EXPECT_EQ(m->Rows(), rows);

    f.close();
    f.CloseEditor();
    reopenAll();
    QStringList boards;
    if (Platten->First())
        do
            boards << QStringLiteral("%1|%2|%3|%4|%5")
                          .arg(Platten->GetField(1), Platten->GetField(2), Platten->GetField(3), Platten->GetField(15),
                               Platten->GetField(16));
        while (Platten->Next());
    boards.sort();
    EXPECT_EQ(boards, (QStringList{"HPL 19|2800|2070|11|4", "MDF 19 ROH|2500|2070|11|4", "SPAN 19|2800|2070|-1|"}));
}

// Shown in the main window (the program started for the master data only),
// the editor is left when another table is shown there: an edit on the
// record page is stored after its checks; a refused one keeps the editor
// on its table and says why; a record added that cannot be kept is
// offered to be dropped, "Nein" staying with it.
TEST_P(EditorSuite, TheEditorInTheMainWindowStoresItsRecordPageWhenAnotherTableIsShown)
{
    auto field = [this](TDatenBank* t, int column) { return db() ? t->MapColumn(column, false) : column; };
    auto* seam = home.dialogs.seam;
    QWidget window;
    EmbedStammdaten(&window);
    window.show();
    ShowStammdaten(Platten, 0, QString());
    TStammdatenForm& f = StammdatenForm();
    ASSERT_EQ(f.Table(), Platten);
    ASSERT_TRUE(f.isVisible());
    auto onRecordPage = [&](const QString& key) {
        f.ShowTablePage();
        const int row = rowOfKey(f, field(Platten, 1), key);
        ASSERT_GT(row, 0);
        grid(f)->SetCurrentCell(1, grid(f)->DisplayRowOf(row));
        (f.DatabaseGrid() ? f.DBTabelle : f.OldDBTabelle)->syncSelectionToView();
        f.ShowRecordPage();
        QCoreApplication::processEvents();
        ASSERT_EQ(Platten->GetField(1), key);
    };
    onRecordPage("MDF 19");
    auto* stock = qobject_cast<QLineEdit*>(f.Record->BoundControl(field(Platten, 15)));
    ASSERT_TRUE(stock);
    stock->setText("77");
    seam->clearAsked();
    ShowStammdaten(Artikel, 0, QString());
    EXPECT_TRUE(seam->askedTexts().isEmpty()) << seam->askedTexts().join("\n").toStdString();
    EXPECT_EQ(f.Table(), Artikel);

    // A refused field: the editor stays on the boards.
    ShowStammdaten(Platten, 0, QString());
    onRecordPage("HPL 19");
    auto* length = qobject_cast<QLineEdit*>(f.Record->BoundControl(field(Platten, 2)));
    ASSERT_TRUE(length);
    length->setText("lang");
    seam->clearAsked();
    ShowStammdaten(Artikel, 0, QString());
    EXPECT_EQ(seam->askedTexts(), QStringList{QString::fromUtf8("Länge: \"lang\" ist keine Zahl.")});
    EXPECT_EQ(f.Table(), Platten);
    EXPECT_TRUE(f.RecordPageActive());

    // A board added with a length only: "Nein" stays with it, "Ja" drops it.
    QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
    ASSERT_TRUE(f.NewRecordPending());
    length->setText("1000");
    for (const platform::Button answer : {platform::Button::No, platform::Button::Yes}) {
        seam->clearAsked();
        seam->queueButton(answer);
        ShowStammdaten(Artikel, 0, QString());
        EXPECT_EQ(seam->askedTexts(), QStringList{DiscardNewRecordQuestion(EmptyKeyMessage(Platten))});
        EXPECT_EQ(f.Table(), answer == platform::Button::No ? Platten : Artikel);
    }
    window.hide();
    reopenAll();
    QStringList boards;
    if (Platten->First())
        do
            boards << Platten->GetField(1) + "|" + QString::number(ParseFloat(Platten->GetField(2), 0)) + "|" +
                          Platten->GetField(15);
        while (Platten->Next());
    boards.sort();
    EXPECT_EQ(boards, (QStringList{"HPL 19|2800|10", "MDF 19|2800|77", "SPAN 19|2800|-1"}));
}
