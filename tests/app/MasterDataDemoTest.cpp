// The master-data imports and exports on a copy of the demo folder, in its
// own text tables, driven as a user drives them: the mapping of the settings
// dialog, the import button of the master-data editor.

#include "app/OrderCommands.h"
#include "app/SettingsDialogBehaviour.h"
#include "export/Services.h"
#include "masterdata/MasterDataImport.h"
#include "masterdata/ImportForm.h"
#include "masterdata/OrderImport.h"
#include "platform/OutsideText.h"
#include "workspace/OrderErrors.h"
#include "foundation/Grid.h"
#include "foundation/MasterTable.h"
#include "masterdata/MasterDataEditor.h"
#include "masterdata/Services.h"
#include "platform/LibText.h"
#include "platform/Spreadsheet.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/foundation/MasterBackend.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QListWidget>
#include <QPushButton>
#include <QAbstractButton>

#include <algorithm>

namespace {

class MasterDataDemoTest : public DemoWindowTest {
protected:
    void TearDown() override
    {
        SetToolDialogRunner({});
        DemoWindowTest::TearDown();
        // A case that moved the tables into a database leaves no connection
        // to the next test's folder.
        QuorixDataModule().Disconnect();
    }
    TFO_Grundwerte& settingsDialog() { return FO_Grundwerte() ? *FO_Grundwerte() : *CreateSettingsDialog(); }
    // The mapping row of a field in the dialog's grid; 0 when none.
    static int mappingRow(GridModel* m, const QString& field)
    {
        for (int r = 2; r <= m->Rows(); ++r)
            if (m->CellText(1, r) == field)
                return r;
        return 0;
    }
    static bool writeSheet(const QString& path, const QList<QStringList>& rows)
    {
        platform::XlsxWriter w;
        w.start(path, QStringLiteral("Platten"));
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows.at(r).size(); ++c)
                if (!rows.at(r).at(c).isEmpty())
                    w.setText(r, c, rows.at(r).at(c));
        return w.finish();
    }
    // "Stammdaten importieren" in the master-data editor opened on the boards.
    void importInTheEditor()
    {
        bool clicked = false;
        SetToolDialogRunner([&clicked](QDialog& d) {
            if (auto* b = d.findChild<QPushButton*>(QStringLiteral("ImportButton")); b && !b->isHidden()) {
                b->click();
                clicked = true;
            }
            return int(QDialog::Rejected);
        });
        ShowStammdaten(Platten, 0, QString());
        SetToolDialogRunner({});
        EXPECT_TRUE(clicked);
    }
    // The demo's boards moved into a database by the program's own conversion.
    void convertIntoSqlite()
    {
        FreeTables();
        Program().DatabaseMode = true;
        Program().DatabaseString = QStringLiteral("Provider=SQLite;Data Source=Stammdaten.db3");
        CreateTables();
        ASSERT_EQ(ConvertAllMasterData(), QStringList());
        FreeTables();
        QuorixDataModule().Disconnect();
        CreateTables();
        ASSERT_TRUE(Platten->Open());
    }
    QStringList keys()
    {
        QStringList l;
        if (Platten->First())
            do
                l << Platten->GetField(1);
            while (Platten->Next());
        return l;
    }
};

// The dialog's own mapping names the key and every field by the text
// table's names; a grid kept from a database names them by the database's
// ("Platten", "Laenge1"). Either finds the key and the fields; a field the
// text table has no column for is named once.
TEST_F(MasterDataDemoTest, SpreadsheetImportByTheDialogsMappingInTextTables)
{
    TFO_Grundwerte& f = settingsDialog();
    FillMasterDataImportGrid(f, QStringLiteral("Platten"));
    GridModel* m = f.gridModel(QStringLiteral("SDPlattenGrid"));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->CellText(1, 2), QStringLiteral("Plattenart"));
    m->SetCellText(2, 1, QStringLiteral("2"));
    const struct {
        const char* field;
        const char* column;
    } mapped[] = {{"Plattenart", "A"}, {"Länge", "B"}, {"Preis", "C"}};
    for (const auto& c : mapped) {
        const int r = mappingRow(m, QString::fromUtf8(c.field));
        ASSERT_GT(r, 0) << c.field;
        m->SetCellText(2, r, QString::fromLatin1(c.column));
    }
    settings::set(QStringLiteral("SDPlattenDateiname"), home.file("Platten.xlsx"));
    settings::set(QStringLiteral("SDPlattenEinheit"), 2);
    const int before = int(keys().size());
    ASSERT_TRUE(writeSheet(home.file("Platten.xlsx"),
                           {{"Platte", "Länge", "Preis", "Info"}, {"ACRYL 3 KLAR", "3000", "31,5"}, {"NEU 1", "2500", "7"}}));
    importInTheEditor();
    EXPECT_EQ(keys().size(), before + 1);
    EXPECT_FALSE(keys().contains(QString()));
    ASSERT_TRUE(LocateKey("ACRYL 3 KLAR", Platten));
    EXPECT_EQ(Platten->GetField(2), "3000");
    EXPECT_EQ(Platten->GetField(12), "31,5");
    ASSERT_TRUE(LocateKey("NEU 1", Platten));
    EXPECT_EQ(Platten->GetField(2), "2500");

    // The grid as a database names the fields, with a field the text table cannot hold.
    m->SetCellText(1, 2, QStringLiteral("Platten"));
    m->SetCellText(1, mappingRow(m, QStringLiteral("Länge")), QStringLiteral("Laenge1"));
    m->SetRows(m->Rows() + 1);
    m->SetCellText(1, m->Rows(), QStringLiteral("Info1"));
    m->SetCellText(2, m->Rows(), QStringLiteral("D"));
    ASSERT_TRUE(writeSheet(home.file("Platten.xlsx"), {{"Platte", "Länge", "Preis", "Info"},
                                                       {"NEU 1", "2600", "8", "eins"},
                                                       {"NEU 2", "1200", "9", "zwei"}}));
    seam->clearAsked();
    importInTheEditor();
    EXPECT_EQ(keys().size(), before + 2);
    EXPECT_FALSE(keys().contains(QString()));
    ASSERT_TRUE(LocateKey("NEU 1", Platten));
    EXPECT_EQ(Platten->GetField(2), "2600");
    EXPECT_EQ(Platten->GetField(12), "8");
    ASSERT_TRUE(LocateKey("NEU 2", Platten));
    EXPECT_EQ(Platten->GetField(2), "1200");
    const QString told = seam->askedTexts().join("\n");
    EXPECT_EQ(told.count("Info1"), 1) << told.toStdString();
    EXPECT_TRUE(told.contains("\"Info1\" (Spalte D)")) << told.toStdString();
    // The editor saved the text table as it closed.
    const QString dat = QString::fromLatin1(home.readFile("Platten.DAT"));
    EXPECT_TRUE(dat.contains("\r\nNEU 1|2600|")) << dat.left(200).toStdString();
    EXPECT_TRUE(dat.contains("\r\nNEU 2|1200|"));
    EXPECT_FALSE(dat.startsWith("|") || dat.contains("\r\n|"));

    // A first mapping row that is not the key imports nothing and says so.
    m->SetCellText(1, 2, QStringLiteral("Preis"));
    seam->clearAsked();
    importInTheEditor();
    EXPECT_EQ(keys().size(), before + 2);
    EXPECT_TRUE(seam->askedTexts().join("\n").contains("ist nicht das Schlüsselfeld \"Plattenart\""));
}

// The boards exported as a ";" list hold texts with the separator and
// quotes: each is quoted, so the list reads back record for record, and
// imported again (the table cleared first) it gives the same records.
TEST_F(MasterDataDemoTest, ExportedTextListReadsBackRecordForRecord)
{
    const QStringList fields = {"Plattenart", "Länge", "Breite", "Stärke", "Preis", "Bestellnr1", "Gruppe", "Lieferant"};
    for (int i = 0; i < fields.size(); ++i)
        settings::set(QStringLiteral("Listbox2_Platten %1").arg(i + 1), fields.at(i) + QStringLiteral("||"));
    settings::set(QStringLiteral("Dateiformat_Platten"), 1);
    settings::set(QStringLiteral("Gruppe_Platten"), QString());
    ASSERT_TRUE(LocateKey("ACRYL 3 KLAR", Platten));
    Platten->SetField(45, QStringLiteral("Kunststoff; Meyer \"KM\""));
    Platten->SetField(14, QStringLiteral("\"ACR3\";3050"));
    Platten->Post();
    auto records = [&] {
        QList<QStringList> all;
        if (Platten->First())
            do {
                QStringList r;
                for (const QString& f : fields) {
                    const int i = ImportFieldIndex(Platten, f);
                    const QString v = Platten->GetFieldByIndex(i);
                    // Numbers compare as numbers ("28,90" is read back as 28,9).
                    r << (Platten->KindOfField(i) == TDatenBank::FieldKind::Text ? v
                                                                                 : FloatToStrGeneral(ParseFloat(v, 0)));
                }
                all << r;
            } while (Platten->Next());
        std::sort(all.begin(), all.end());
        return all;
    };
    const QList<QStringList> before = records();
    ASSERT_GT(before.size(), 5);
    seam->clearAsked();
    ASSERT_TRUE(ExportMasterData(1, home.file("platten.csv")));
    EXPECT_TRUE(seam->askedTexts().join("\n").contains("Platten wurde exportiert"));

    // Every record one record of the list, each with as many fields as the header.
    codepage::OutsideTextStream text;
    ASSERT_TRUE(text.open(home.file("platten.csv")));
    codepage::SeparatedRecords list(text, QStringLiteral(";"));
    QStringList got;
    int count = 0;
    while (list.next(&got)) {
        ++count;
        EXPECT_EQ(got.size(), fields.size()) << got.join("|").toStdString();
        if (got.value(0) == "ACRYL 3 KLAR") {
            EXPECT_EQ(got.value(5), "\"ACR3\";3050");
            EXPECT_EQ(got.value(7), "Kunststoff; Meyer \"KM\"");
        }
    }
    EXPECT_EQ(count, before.size() + 1);
    EXPECT_TRUE(home.readFile("platten.csv").contains("\"Kunststoff; Meyer \"\"KM\"\"\";"));

    // Imported again into the cleared table: the same records.
    TMasterImportSettings s;
    s.FileName = namegate::Named::own(home.file("platten.csv"));
    s.StartRow = 2;
    s.ClearFirst = true;
    s.Unit = 2;
    for (int i = 0; i < fields.size(); ++i)
        s.Fields << TImportMapping{fields.at(i), QString(QChar('A' + i)), QString()};
    seam->clearAsked();
    ASSERT_TRUE(ImportStammdatenExcel(Platten, s));
    // Nothing named; what came in is said.
    EXPECT_EQ(seam->askedTexts(), QStringList{QStringLiteral("Platten aus platten.csv eingelesen: %1 neu, 0 aktualisiert. Die "
                                                             "Tabelle wurde vorher geleert.")
                                                  .arg(before.size())});
    EXPECT_EQ(records(), before);
}

// The export page set up as a user sets it up: "Rücksetzen" offers the
// table's fields (the text table's column names on text tables, the
// database's on a database), all of them chosen, a format picked; "Export
// Stammdaten" writes the boards, and the import by the dialog's own grid,
// the table cleared first, brings back every record field for field.
TEST_F(MasterDataDemoTest, ExportPageSetUpByItsButtonsReadsBackInEveryFormat)
{
    TFO_Grundwerte& f = settingsDialog();
    auto click = [&](const char* name) {
        QPushButton* b = f.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        b->click();
    };
    auto records = [] {
        QList<QStringList> all;
        if (Platten->First())
            do {
                QStringList r;
                for (int i = 1; i <= Platten->FieldCount(); ++i) {
                    const QString v = Platten->GetFieldByIndex(i);
                    // Numbers compare as numbers ("28,90" is read back as 28,9).
                    r << (Platten->KindOfField(i) == TDatenBank::FieldKind::Text || v.isEmpty()
                              ? v
                              : FloatToStrGeneral(ParseFloat(v, 0)));
                }
                all << r;
            } while (Platten->Next());
        std::sort(all.begin(), all.end());
        return all;
    };
    for (const bool database : {false, true}) {
        SCOPED_TRACE(database ? "SQLite" : "Textdateien");
        if (database) {
            FreeTables();
            Program().DatabaseMode = true;
            Program().DatabaseString = QStringLiteral("Provider=SQLite;Data Source=Stammdaten.db3");
            CreateTables();
            Platten->ImportDat();
            FreeTables();
            QuorixDataModule().Disconnect();
            CreateTables();
            ASSERT_TRUE(Platten->Open());
            // The choice made on the text tables exports the converted table too.
            seam->clearAsked();
            ASSERT_TRUE(ExportMasterData(1, home.file("umgestellt.txt")));
            // Only the text tables' column the database has no field for is named.
            const QString told = seam->askedTexts().join("\n");
            EXPECT_EQ(told.count("nicht in der Datenbank"), 1) << told.toStdString();
            EXPECT_TRUE(told.contains("Spalte \"Reserve2\" ist nicht in der Datenbank Platten enthalten")) << told.toStdString();
            codepage::OutsideTextStream text;
            ASSERT_TRUE(text.open(home.file("umgestellt.txt")));
            codepage::SeparatedRecords list(text, QStringLiteral(";"));
            QStringList header, record;
            ASSERT_TRUE(list.next(&header));
            const int length = int(header.indexOf(QStringLiteral("Länge"))), supplier = int(header.indexOf(QStringLiteral("Lieferant")));
            ASSERT_GT(length, 0);
            ASSERT_GT(supplier, 0);
            bool found = false;
            while (list.next(&record))
                if (record.value(0) == QLatin1String("ACRYL 3 KLAR")) {
                    found = true;
                    EXPECT_EQ(record.value(length), "3050");
                    EXPECT_EQ(record.value(supplier), "Kunststoff Meyer");
                }
            EXPECT_TRUE(found);
        }
        click("BT_Ruecksetzen_Platten");
        QListWidget* available = f.list(QStringLiteral("Listbox1_Platten"));
        ASSERT_NE(available, nullptr);
        // Every named field and the marker.
        int named = 0;
        for (int i = 1; i <= Platten->FieldCount(); ++i)
            named += Platten->FieldName(i).isEmpty() ? 0 : 1;
        ASSERT_EQ(available->count(), named + 1);
        EXPECT_GT(named, 80);
        EXPECT_EQ(available->item(0)->text(), database ? "Platten" : "Plattenart");
        EXPECT_EQ(available->item(available->count() - 1)->text(), "Struktur als 1/0");
        // Every field of the table; the marker left out (it is no field to import).
        for (int i = 0; i + 1 < available->count(); ++i)
            available->item(i)->setSelected(true);
        click("BT_Hinzu_Platten");
        GridModel* chosen = f.gridModel(QStringLiteral("Listbox2_Platten"));
        ASSERT_EQ(chosen->Rows(), available->count() - 1);
        // The import maps each field to the column the export wrote it in.
        QHash<QString, QString> columnOf;
        for (int r = 1; r <= chosen->Rows(); ++r) {
            const int k = r - 1;
            columnOf.insert(chosen->CellText(1, r),
                            k < 26 ? QString(QChar('A' + k)) : QString(QChar('A' + k / 26 - 1)) + QChar('A' + k % 26));
        }
        const QList<QStringList> before = records();
        ASSERT_GT(before.size(), 5);

        const struct {
            int format;
            const char* file;
            const char* written;
        } cases[] = {{0, "platten", "platten.XLS"}, {1, "platten.csv", "platten.csv"}, {2, "platten.txt", "platten.txt"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            auto* formats = f.findChild<QButtonGroup*>(QStringLiteral("Dateiformat_Platten"));
            ASSERT_NE(formats, nullptr);
            ASSERT_EQ(formats->buttons().size(), 4);
            formats->button(c.format)->click();
            ASSERT_EQ(settings::index(QStringLiteral("Dateiformat_Platten")), c.format);
            platform::DialogAnswer save;
            save.button = platform::Button::Ok;
            save.text = home.file(QString::fromLatin1(c.file));
            save.index = 0;
            seam->clearAsked();
            seam->queue(save);
            action("StammdatenExport1")->trigger();
            EXPECT_TRUE(seam->askedTexts().join("\n").contains("Platten wurde exportiert")) << seam->askedTexts().join("\n").toStdString();
            ASSERT_TRUE(QFile::exists(home.file(QString::fromLatin1(c.written))));

            // Something changed since: the import must bring it back.
            ASSERT_TRUE(Platten->First());
            Platten->Edit();
            Platten->SetField(12, QStringLiteral("999"));
            Platten->Post();

            GridModel* m = f.gridModel(QStringLiteral("SDPlattenGrid"));
            m->SetRows(0);
            FillMasterDataImportGrid(f, QStringLiteral("Platten"));
            ASSERT_EQ(m->Rows(), Platten->FieldCount() + 1);
            m->SetCellText(2, 1, QStringLiteral("2"));
            int mapped = 0;
            for (int r = 2; r <= m->Rows(); ++r)
                if (const QString column = columnOf.value(m->CellText(1, r)); !column.isEmpty()) {
                    m->SetCellText(2, r, column);
                    ++mapped;
                }
            ASSERT_EQ(mapped, chosen->Rows());
            settings::set(QStringLiteral("SDPlattenDateiname"), home.file(QString::fromLatin1(c.written)));
            settings::set(QStringLiteral("SDPlattenEinheit"), 2);
            settings::set(QStringLiteral("SDPlattenOptionen"), QStringLiteral("JN"));
            seam->clearAsked();
            importInTheEditor();
            // Nothing named; what came in is said.
            EXPECT_EQ(seam->askedTexts().join("\n"), QStringLiteral("Platten aus %1 eingelesen: %2 neu, 0 aktualisiert. Die "
                                                                    "Tabelle wurde vorher geleert.")
                                                         .arg(QString::fromLatin1(c.written))
                                                         .arg(before.size()));
            EXPECT_EQ(records(), before);
        }
    }
}

// The import set up as a workshop sets it up, "Stammdaten vor Import
// löschen" ticked, on the demo's text tables and on the same boards moved
// into SQLite: a workbook whose key is mapped to a column it leaves empty,
// one read from a row past its data and a list of lines without separators
// delete nothing, the table stays record for record (Platten.DAT byte for
// byte) and the notice names the file; a "," list, and lists in cp1252 and
// UTF-8, come in as written, replacing the boards.
TEST_F(MasterDataDemoTest, AnImportThatReadsNothingDeletesNothingInEitherMode)
{
    ASSERT_TRUE(writeSheet(home.file("Platten.xlsx"),
                           {{"Platte", "Länge", "Breite"}, {"NEU 1", "2800", "2070"}, {"NEU 2", "3050", "1300"}}));
    home.writeFile("zeilen.csv", "NEU 1 2800 2070\r\nNEU 2 3050 1300\r\n");
    home.writeFile("komma.csv", "Platte,Länge,Breite\r\nMDF 19,2800,2070\r\n\"HPL, weiß\",3050.5,1300\r\n");
    home.writeFile("ansi.csv", QByteArray("Platte;L\xe4nge;Breite\r\nR\xdc" "CKWAND 8;2800;2070\r\n"));
    home.writeFile("utf8.csv", QByteArray("Platte;L\xc3\xa4nge;Breite\r\nT\xc3\x9c" "R 19;2500;1250\r\n"));
    TFO_Grundwerte& f = settingsDialog();
    const QByteArray demoBoards = home.readFile("Platten.DAT");
    for (const bool database : {false, true}) {
        SCOPED_TRACE(database ? "SQLite" : "Textdateien");
        if (database) {
            // The demo's own boards again, moved into the database.
            FreeTables();
            home.writeFile("Platten.DAT", demoBoards);
            convertIntoSqlite();
        }
        GridModel* m = f.gridModel(QStringLiteral("SDPlattenGrid"));
        m->SetRows(0);
        FillMasterDataImportGrid(f, QStringLiteral("Platten"));
        const QString keyName = m->CellText(1, 2);
        const int length = mappingRow(m, database ? QStringLiteral("Laenge1") : QStringLiteral("Länge"));
        const int width = mappingRow(m, database ? QStringLiteral("Breite1") : QStringLiteral("Breite"));
        ASSERT_GT(length, 0);
        ASSERT_GT(width, 0);
        m->SetCellText(2, length, QStringLiteral("B"));
        m->SetCellText(2, width, QStringLiteral("C"));
        settings::set(QStringLiteral("SDPlattenEinheit"), 2);
        settings::set(QStringLiteral("SDPlattenOptionen"), QStringLiteral("JN"));
        const QStringList before = testsupport::TableRecords(Platten);
        ASSERT_GT(before.size(), 5);
        const QByteArray dat = home.readFile("Platten.DAT");
        const struct {
            const char* file;
            const char* keyColumn;
            const char* startRow;
            const char* why;
        } nothing[] = {{"Platten.xlsx", "H", "2", "Keine Zeile ab Zeile 2 hat einen Schlüssel"},
                       {"Platten.xlsx", "A", "9", "Platten.xlsx hat ab Zeile 9 keine Zeile mit Werten."},
                       {"zeilen.csv", "A", "1", "zeilen.csv trennt in keiner Zeile Felder durch"}};
        for (const auto& c : nothing) {
            SCOPED_TRACE(c.file);
            m->SetCellText(2, 2, QString::fromLatin1(c.keyColumn));
            m->SetCellText(2, 1, QString::fromLatin1(c.startRow));
            settings::set(QStringLiteral("SDPlattenDateiname"), home.file(QString::fromLatin1(c.file)));
            seam->clearAsked();
            importInTheEditor();
            const QString told = seam->askedTexts().join("\n");
            EXPECT_TRUE(told.contains(QStringLiteral("Import aus \"%1\":\nEs wurde nichts eingelesen: ").arg(c.file)))
                << told.toStdString();
            EXPECT_TRUE(told.contains(QString::fromUtf8(c.why))) << told.toStdString();
            EXPECT_TRUE(told.contains("Die Tabelle Platten bleibt, wie sie war.")) << told.toStdString();
            EXPECT_EQ(testsupport::TableRecords(Platten), before);
            if (!database) {
                EXPECT_EQ(home.readFile("Platten.DAT"), dat);
            }
        }
        // Lists that give records replace the boards, each read as written.
        m->SetCellText(2, 2, QStringLiteral("A"));
        m->SetCellText(2, 1, QStringLiteral("2"));
        const struct {
            const char* file;
            QStringList keys;
            const char* said;
        } lists[] = {{"komma.csv", {"HPL, weiß", "MDF 19"}, "Platten aus komma.csv eingelesen: 2 neu, 0 aktualisiert."},
                     {"ansi.csv", {"RÜCKWAND 8"}, "Platten aus ansi.csv eingelesen: 1 neu, 0 aktualisiert."},
                     {"utf8.csv", {"TÜR 19"}, "Platten aus utf8.csv eingelesen: 1 neu, 0 aktualisiert."}};
        for (const auto& c : lists) {
            SCOPED_TRACE(c.file);
            settings::set(QStringLiteral("SDPlattenDateiname"), home.file(QString::fromLatin1(c.file)));
            seam->clearAsked();
            importInTheEditor();
            EXPECT_TRUE(seam->askedTexts().join("\n").contains(QString::fromUtf8(c.said)))
                << seam->askedTexts().join("\n").toStdString();
            EXPECT_EQ(keys(), c.keys);
        }
        ASSERT_TRUE(LocateKey("TÜR 19", Platten));
        EXPECT_EQ(Platten->GetField(2), "2500");
        EXPECT_EQ(Platten->GetField(3), "1250");
        EXPECT_FALSE(keyName.isEmpty());
    }
}

// A board of a database whose texts Windows-1252 cannot hold ("Łódź
// Płyty"), exported as a ";" list (CSV and TXT): the notice names each such
// text with its record and field before the file is written, the file holds
// the close Latin form ("Lódz Plyty") and no "?", and the list reads back as
// it was written.
TEST_F(MasterDataDemoTest, TextsAListCannotHoldAreNamedWithRecordAndField)
{
    convertIntoSqlite();
    Platten->Append();
    Platten->SetField(1, QStringLiteral("Łódź Płyty"));
    Platten->SetField(2, QStringLiteral("2800"));
    Platten->SetField(45, QStringLiteral("Zakład Stolarski"));
    Platten->Post();
    const QStringList fields = {"Platten", "Laenge1", "Lieferant"};
    for (int i = 0; i < fields.size(); ++i)
        settings::set(QStringLiteral("Listbox2_Platten %1").arg(i + 1), fields.at(i) + QStringLiteral("||"));
    settings::set(QStringLiteral("Gruppe_Platten"), QString());
    for (const int format : {1, 2}) {
        const QString file = format == 1 ? QStringLiteral("platten.csv") : QStringLiteral("platten.txt");
        SCOPED_TRACE(file.toStdString());
        settings::set(QStringLiteral("Dateiformat_Platten"), format);
        seam->clearAsked();
        ASSERT_TRUE(ExportMasterData(1, home.file(file)));
        const QStringList told = seam->askedTexts();
        ASSERT_EQ(told.size(), 2) << told.join('\n').toStdString();
        EXPECT_EQ(told.at(0), QStringLiteral("Die Liste %1 hält ihre Texte in der Codepage Windows-1252; diese Zeichen kann "
                                             "sie nicht halten. Ein Zeichen mit einer nahen lateinischen Form wird in dieser "
                                             "gespeichert, jedes andere als \"?\":\r\n"
                                             "Datensatz \"Łódź Płyty\", Platten: \"Łódź Płyty\" wird als \"Lódz Plyty\" gespeichert\r\n"
                                             "Datensatz \"Łódź Płyty\", Lieferant: \"Zakład Stolarski\" wird als \"Zaklad "
                                             "Stolarski\" gespeichert")
                                  .arg(file));
        EXPECT_TRUE(told.at(1).startsWith("Platten wurde exportiert"));
        const QByteArray bytes = home.readFile(file);
        EXPECT_FALSE(bytes.contains('?'));
        EXPECT_TRUE(bytes.contains(QByteArray("L\xf3" "dz Plyty;2800;Zaklad Stolarski;\r\n"))) << bytes.toStdString();

        // Read back, the list gives the board as it was written.
        TMasterImportSettings s;
        s.FileName = namegate::Named::own(home.file(file));
        s.StartRow = 2;
        s.Unit = 2;
        for (int i = 0; i < fields.size(); ++i)
            s.Fields << TImportMapping{fields.at(i), QString(QChar('A' + i)), QString()};
        ASSERT_TRUE(ImportStammdatenExcel(Platten, s));
        ASSERT_TRUE(LocateKey(QStringLiteral("Lódz Plyty"), Platten));
        EXPECT_EQ(Platten->GetField(2), "2800");
        EXPECT_EQ(Platten->GetField(45), "Zaklad Stolarski");
        ASSERT_TRUE(LocateKey(QStringLiteral("Łódź Płyty"), Platten));
        Platten->Edit();
        Platten->SetField(45, QStringLiteral("Zakład Stolarski"));
        Platten->Post();
    }
}

// Texts whose close Latin form would be a separator or quote of the list
// ("｜", "；", "＂", "，", "＝", "￥"), in record values and in a heading of
// the header line: the ";" list keeps one field per column in every line,
// each such character written as "?", and reads back cell by cell as
// written; the stock file keeps one "KEY=value" per line with no ";" in a
// value. The notice names every such text as before.
TEST_F(MasterDataDemoTest, NoExportedTextTurnsIntoASeparator)
{
    convertIntoSqlite();
    const char32_t characters[] = {U'\uFF5C', U'\uFF1B', U'\uFF02', U'\uFF0C', U'\uFF1D', U'\uFFE5', U'\u037E'};
    const int n = int(std::size(characters));
    auto typed = [&](const QString& pattern, int i) { return pattern.arg(QString::fromUcs4(&characters[i], 1)).arg(i); };
    auto written = [&](const QString& pattern, int i) { return pattern.arg(QStringLiteral("?")).arg(i); };
    for (int i = 0; i < n; ++i) {
        Platten->Append();
        Platten->SetField(1, typed(QStringLiteral("Eiche%1roh %2"), i));
        Platten->SetField(2, QStringLiteral("2800"));
        Platten->SetField(45, typed(QStringLiteral("%1Holz%1 Co %2"), i));
        Platten->Post();
    }
    const QStringList fields = {"Platten", "Laenge1", "Lieferant"};
    settings::set(QStringLiteral("Listbox2_Platten 1"), QStringLiteral("Platten|Platte\uFF1BName|"));
    settings::set(QStringLiteral("Listbox2_Platten 2"), QStringLiteral("Laenge1||"));
    settings::set(QStringLiteral("Listbox2_Platten 3"), QStringLiteral("Lieferant|Liefer\uFF5Cant|"));
    settings::set(QStringLiteral("Gruppe_Platten"), QString());
    settings::set(QStringLiteral("Dateiformat_Platten"), 1);
    ASSERT_TRUE(ExportMasterData(1, home.file("zeichen.csv")));
    const QStringList told = seam->askedTexts();
    ASSERT_EQ(told.size(), 2) << told.join('\n').toStdString();
    EXPECT_TRUE(told.at(0).contains(QString::fromUtf8("Kopfzeile: \"Platte；Name;Laenge1;Liefer｜ant;\" wird als "
                                                      "\"Platte?Name;Laenge1;Liefer?ant;\" gespeichert")))
        << told.at(0).toStdString();
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(told.at(0).contains(QStringLiteral("Datensatz \"%1\", Lieferant: \"%2\" wird als \"%3\" gespeichert")
                                            .arg(typed("Eiche%1roh %2", i), typed("%1Holz%1 Co %2", i),
                                                 written("%1Holz%1 Co %2", i))))
            << i << told.at(0).toStdString();
    const QByteArray list = home.readFile("zeichen.csv");
    const QList<QByteArray> lines = list.split('\n');
    EXPECT_TRUE(list.startsWith("Platte?Name;Laenge1;Liefer?ant;\r\n")) << list.toStdString();
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(list.contains(QStringLiteral("\r\n%1;2800;%2;\r\n")
                                      .arg(written("Eiche%1roh %2", i), written("%1Holz%1 Co %2", i))
                                      .toLatin1()))
            << i << list.toStdString();
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        EXPECT_EQ(line.count(';'), 3) << line.toStdString();
    }
    EXPECT_FALSE(list.contains('"'));

    // Read back, each board gives its cells as written.
    TMasterImportSettings s;
    s.FileName = namegate::Named::own(home.file("zeichen.csv"));
    s.StartRow = 2;
    s.Unit = 2;
    for (int i = 0; i < fields.size(); ++i)
        s.Fields << TImportMapping{fields.at(i), QString(QChar('A' + i)), QString()};
    ASSERT_TRUE(ImportStammdatenExcel(Platten, s));
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(LocateKey(written("Eiche%1roh %2", i), Platten)) << i;
        EXPECT_EQ(Platten->GetField(2), "2800");
        EXPECT_EQ(Platten->GetField(45), written("%1Holz%1 Co %2", i));
    }

    // The stock file: each line a section, "KEY=value" or empty; the names
    // with "?" where the separators would stand.
    seam->clearAsked();
    settings::set(QStringLiteral("Dateiformat_Platten"), 3);
    ASSERT_TRUE(ExportMasterData(1, home.file("zeichen")));
    const QByteArray stock = home.readFile("zeichen.STD");
    ASSERT_FALSE(stock.isEmpty());
    EXPECT_FALSE(stock.contains(';')) << stock.toStdString();
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(stock.contains(QStringLiteral("\r\nMATERIAAL=%1\r\n").arg(written("Eiche%1roh %2", i)).toLatin1()))
            << i << stock.toStdString();
    for (const QByteArray& line : stock.split('\n')) {
        const QByteArray l = line.trimmed();
        EXPECT_TRUE(l.isEmpty() || (l.startsWith('[') && l.endsWith(']')) || l.indexOf('=') > 0) << l.toStdString();
    }
}

} // namespace

// The program's own database file is no order. "Öffnen" of it, picked or
// typed in another case, refuses it saying why and leaves the open order,
// its name and the window's title as they were; "Speichern unter" onto it is
// refused the same way and the order keeps its name, so that "Speichern"
// saves it where it was; an import of a file SQLite keeps beside it names
// the database, never a missing file. The database stays whole.
TEST_F(MasterDataDemoTest, TheDatabaseFileIsNeverTakenForAnOrder)
{
    ASSERT_NO_FATAL_FAILURE(convertIntoSqlite());
    const QString database = QFileInfo(home.file("Stammdaten.db3")).absoluteFilePath();
    const QString why = QDir::toNativeSeparators(database) +
                        " ist die Datenbank der Stammdaten, die das Programm geöffnet hat; die Datei wird nur über die "
                        "Datenbankverbindung gelesen und geschrieben";
    OrderGrid& g = Order().SG_Quorix;
    const auto rowsNow = [&g] {
        QStringList rows;
        for (int r = 1; r < g.RowCount(); ++r)
            rows << g.Cell(ColKennung, r) + "|" + g.Cell(ColMenge, r);
        return rows;
    };
    const QStringList rows = rowsNow();
    ASSERT_EQ(rows.size(), 17);
    const QString name = Order().CurrentOrderFile;
    const QString title = w->windowTitle();
    ASSERT_TRUE(title.endsWith("Kueche.WOP")) << title.toStdString();

    for (const QString& chosen : {database, home.file("stammdaten.DB3")}) {
        SCOPED_TRACE(chosen.toStdString());
        seam->clearAsked();
        seam->queueText(chosen);
        OpenOrderCommand();
        ASSERT_EQ(seam->asked().size(), 2) << seam->askedTexts().join('\n').toStdString();
        const QString said = seam->askedTexts().last();
        EXPECT_TRUE(said.startsWith("Datei " + QFileInfo(chosen).fileName() + " kann nicht geöffnet werden\r\n"))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith(" ist die Datenbank der Stammdaten, die das Programm geöffnet hat; die Datei wird nur "
                                  "über die Datenbankverbindung gelesen und geschrieben"))
            << said.toStdString();
        EXPECT_EQ(rowsNow(), rows);
        EXPECT_EQ(Order().CurrentOrderFile, name);
        EXPECT_EQ(w->windowTitle(), title);
    }

    // "Speichern unter" onto the database: refused; the order keeps its name.
    seam->clearAsked();
    seam->queueText(database);
    BatchErrors.clear();
    EXPECT_FALSE(SaveOrderAs());
    // Told as a run no one answers tells it (the test's seam), else in a message.
    const QString told = seam->askedTexts().join('\n') + BatchErrors;
    EXPECT_TRUE(told.contains("Fehler beim Speichern von " + database) && told.contains(why)) << told.toStdString();
    EXPECT_EQ(Order().CurrentOrderFile, name);
    EXPECT_EQ(w->windowTitle(), title);
    seam->clearAsked();
    Order().Header.set(QStringLiteral("Betreff"), QStringLiteral("Neu gespeichert"));
    EXPECT_TRUE(Speichern1Click()) << seam->askedTexts().join('\n').toStdString();
    EXPECT_TRUE(home.readFile("Kueche.WOP").contains("Neu gespeichert"));
    EXPECT_TRUE(home.readFile("Kueche.WOP").contains("US Seite|"));
    EXPECT_TRUE(home.readFile("Stammdaten.db3").startsWith("SQLite format 3"));

    // An import of the file beside the database names the database.
    Frame().ImportFilter = BuildImportFilter(ImportTypeTable());
    const ImportHooks kept = ImportHooksInForce();
    const QString wal = database + "-wal";
    ASSERT_TRUE(QFileInfo::exists(wal));
    const QStringList pairs = Frame().ImportFilter.split('|');
    for (const char* type : {"AO/TP-Files", "Andere Auftragsdateien", "Excel-Import", "Online (.WEB)"}) {
        SCOPED_TRACE(type);
        int filterIndex = 0;
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            if (pairs.at(i) == QString::fromUtf8(type))
                filterIndex = i / 2 + 1;
        ASSERT_GT(filterIndex, 0);
        ImportHooksInForce().ExecImportForm = [&](TImportForm& form) {
            form.FullFileName = wal;
            form.FilterIndex = filterIndex;
            return 1;
        };
        seam->clearAsked();
        RunOrderImport();
        const QString said = seam->askedTexts().join('\n');
        EXPECT_FALSE(said.contains("nicht vorhanden")) << said.toStdString();
        EXPECT_TRUE(said.contains(QDir::toNativeSeparators(wal) + " gehört zur Datenbank " +
                                  QDir::toNativeSeparators(database)))
            << said.toStdString();
        EXPECT_EQ(rowsNow(), rows);
    }
    ImportHooksInForce() = kept;
    EXPECT_TRUE(Platten->Open());
    EXPECT_TRUE(LocateKey("MDF 19", Platten));
}
