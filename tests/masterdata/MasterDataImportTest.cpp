// The master-data imports: boards from .xls and .xlsx sheets by a column
// mapping, the remnant stock file, and the conversion into the database.

#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/ProgramState.h"
#include "masterdata/MasterDataImport.h"
#include "masterdata/Services.h"
#include "foundation/CommandLine.h"
#include "workspace/SettingsFiles.h"
#include "platform/Spreadsheet.h"
#include "tests/workspace/MasterDataFixture.h"
#include "tests/support/foundation/LockHolder.h"
#include "tests/support/foundation/MasterBackend.h"
#include "foundation/SharedDatabase.h"
#include "tests/support/FileWriters.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

using testsupport::Backend;

namespace {

QByteArray line(const QMap<int, QString>& fields) { return masterfixture::tableLine(fields); }

// The cells of tests/data/sheets/Stammdaten.xls (make_stammdaten_xls.py).
bool writeBoardWorkbook(const QString& path)
{
    platform::XlsxWriter w;
    w.start(path, QStringLiteral("Platten"));
    const QStringList head = {"Plattenart", "Länge", "Breite", "Preis", "Stärke"};
    for (int c = 0; c < head.size(); ++c)
        w.setText(0, c, head[c]);
    w.setText(1, 1, "m");
    w.setText(1, 2, "m");
    w.setText(1, 3, "EUR");
    w.setText(1, 4, "mm");
    w.setText(2, 0, "HPL1");
    w.setNumber(2, 1, 2.5);
    w.setNumber(2, 2, 1.3);
    w.setText(2, 3, "12,5");
    w.setNumber(2, 4, 19);
    w.setNumber(3, 1, 2);
    w.setNumber(3, 2, 1);
    w.setNumber(3, 4, 8);
    w.setText(4, 0, "SP19");
    w.setNumber(4, 1, 2.8);
    w.setNumber(4, 2, 2.07);
    w.setText(4, 3, "9");
    w.setNumber(4, 4, 19);
    w.setNumber(5, 1, 3);
    w.setNumber(5, 2, 1.5);
    w.setNumber(5, 4, 10);
    return w.finish();
}

class ImportSuite : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        home.writeFile("Platten.DAT", line({{1, "SP19"}, {2, "2800"}, {3, "2070"}, {4, "16"}}) +
                                          line({{1, "ALT"}, {2, "1000"}}));
        home.writeFile("Rest.DAT", line({{1, "0001"}, {2, "ALT"}, {3, "500"}, {4, "400"}, {5, "1"}}));
        for (const char* f : {"Artikel.DAT", "Stangen.DAT", "Kanten.DAT", "Service.DAT", "Kunden.DAT"})
            home.writeFile(f, QByteArray());
        QUORIX_SELECT_BACKEND(GetParam(), pgDatabase);
        testsupport::CreateBackendTables(GetParam());
    }
    void TearDown() override { testsupport::FreeBackendTables(pgDatabase); }
    bool db() const { return GetParam() != Backend::Text; }
    TMasterImportSettings boardSettings(const QString& file)
    {
        TMasterImportSettings s;
        s.FileName = namegate::Named::own(home.file(file));
        s.Unit = 0; // m
        s.StartRow = 3;
        const QString key = Platten->FieldName(db() ? Platten->MapColumn(1, false) : 1);
        s.Fields = {{key, "A", ""}, {"Laenge1", "B", ""}, {"Breite1", "C", ""}, {"Preis", "D", ""},
                    {db() ? "Staerke" : "Stärke", "E", ""}, {"Hoehe1", "E", ""}};
        return s;
    }
    // The remnants as "ID|material|length|width|count|origin", sorted.
    static QStringList remnants()
    {
        QStringList l;
        if (Rest->First())
            do
                l.append(QStringLiteral("%1|%2|%3|%4|%5|%6")
                             .arg(ParseInt(Rest->GetField(1), 0))
                             .arg(Rest->GetField(2))
                             .arg(ParseFloat(Rest->GetField(3), 0))
                             .arg(ParseFloat(Rest->GetField(4), 0))
                             .arg(ParseInt(Rest->GetField(5), 0))
                             .arg(ParseInt(Rest->GetField(6), 0)));
            while (Rest->Next());
        l.sort();
        return l;
    }
    // A rule of the database against inserting a record whose field is
    // "BRUCH": the database refuses it halfway through a file.
    void refuseBruch(const QString& table, const QString& field)
    {
        QSqlQuery q(QSqlDatabase::database(QuorixDataModule().ConnectionName()));
        if (GetParam() == Backend::Postgres) {
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE FUNCTION kein_bruch() RETURNS trigger AS $$ BEGIN "
                                              "IF NEW.\"%1\" = 'BRUCH' THEN RAISE EXCEPTION 'Bruch gesperrt'; END IF; "
                                              "RETURN NEW; END $$ LANGUAGE plpgsql")
                                   .arg(field)))
                << q.lastError().text().toStdString();
            ASSERT_TRUE(q.exec(QStringLiteral(R"(CREATE TRIGGER kein_bruch BEFORE INSERT ON "%1" FOR EACH ROW )"
                                              R"(EXECUTE FUNCTION kein_bruch())")
                                   .arg(table)))
                << q.lastError().text().toStdString();
        } else {
            ASSERT_TRUE(q.exec(QStringLiteral(R"(CREATE TRIGGER kein_bruch BEFORE INSERT ON "%1" WHEN NEW."%2" = 'BRUCH' )"
                                              R"(BEGIN SELECT RAISE(ABORT, 'Bruch gesperrt'); END)")
                                   .arg(table, field)))
                << q.lastError().text().toStdString();
        }
    }
    QStringList keys(TDatenBank* t)
    {
        QStringList l;
        if (t->First())
            do
                l.append(t->GetField(1));
            while (t->Next());
        l.sort();
        return l;
    }

    testsupport::ProgramHome home;
    QString pgDatabase;
};

TEST_P(ImportSuite, BoardSheetsAsXlsAndXlsx)
{
    ASSERT_TRUE(QFile::copy(testsupport::dataPath("sheets/Stammdaten.xls"), home.file("Platten.xls")));
    ASSERT_TRUE(writeBoardWorkbook(home.file("Platten.xlsx")));
    for (const char* file : {"Platten.xls", "Platten.xlsx"}) {
        SCOPED_TRACE(file);
        TMasterImportSettings s = boardSettings(file);
        s.RenameAfter = true;
        ASSERT_TRUE(ImportStammdatenExcel(Platten, s));
        EXPECT_EQ(keys(Platten), (QStringList{"ALT", "HPL1", "SP19"})); // keyless rows skipped
        ASSERT_TRUE(LocateKey("HPL1", Platten));
        EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2500);
        EXPECT_EQ(ParseFloat(Platten->GetField(3), 0), 1300);
        EXPECT_EQ(ParseFloat(Platten->GetField(12), 0), 12.5);
        EXPECT_EQ(ParseFloat(Platten->GetField(4), 0), 19);
        ASSERT_TRUE(LocateKey("SP19", Platten));
        EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2800);
        EXPECT_EQ(ParseFloat(Platten->GetField(4), 0), 19);
        // Read, so renamed.
        EXPECT_FALSE(QFileInfo::exists(home.file(file)));
        EXPECT_TRUE(QFileInfo::exists(ImportedFileName(home.file(file))));
    }
    EXPECT_TRUE(QFileInfo::exists(home.file("Platten_Eingelesen.XLSX")));
    EXPECT_TRUE(QFileInfo::exists(home.file("Platten_Eingelesen.XLS")));
}

TEST_P(ImportSuite, DefaultKeyAndClearingAfterTheWorkbookWasRead)
{
    ASSERT_TRUE(writeBoardWorkbook(home.file("Platten.xlsx")));
    TMasterImportSettings s = boardSettings("Platten.xlsx");
    s.Fields[0].Default = "REST";
    s.Unit = 1; // cm
    s.ClearFirst = true;
    // A workbook that cannot be read clears nothing and is not renamed.
    home.writeFile("Kaputt.xlsx", "kein Arbeitsblatt");
    TMasterImportSettings broken = s;
    broken.FileName = namegate::Named::own(home.file("Kaputt.xlsx"));
    broken.RenameAfter = true;
    EXPECT_FALSE(ImportStammdatenExcel(Platten, broken));
    EXPECT_EQ(keys(Platten), (QStringList{"ALT", "SP19"}));
    EXPECT_TRUE(QFileInfo::exists(home.file("Kaputt.xlsx")));
    broken.FileName = namegate::Named::own(home.file("Fehlt.xlsx"));
    EXPECT_FALSE(ImportStammdatenExcel(Platten, broken));
    EXPECT_EQ(keys(Platten), (QStringList{"ALT", "SP19"}));

    ASSERT_TRUE(ImportStammdatenExcel(Platten, s));
    // Cleared first; the two keyless rows went to the default key, the later one last.
    EXPECT_EQ(keys(Platten), (QStringList{"HPL1", "REST", "SP19"}));
    ASSERT_TRUE(LocateKey("REST", Platten));
    EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 30);
    EXPECT_EQ(ParseFloat(Platten->GetField(3), 0), 15);
    EXPECT_TRUE(QFileInfo::exists(home.file("Platten.xlsx")));
}

// Keys too long or holding line breaks and control characters are cleaned
// and cut the same way for the look-up and for the write, so the next import
// of the same sheet updates the records it wrote; a number cell that holds
// no number of the import is named with its row and the value stays.
TEST_P(ImportSuite, OddKeysAndWordsInNumberCellsAcrossTwoImports)
{
    const QString longKey = QString("LANG-").repeated(12);          // 60 characters
    const QString otherLong = QString("LANG-").repeated(10) + "ANDERS"; // the same 50 first
    auto writeSheet = [&](const QString& price) {
        platform::XlsxWriter w;
        w.start(home.file("Platten.xlsx"), QStringLiteral("Platten"));
        const QList<QStringList> rows = {
            {"Platte", "Länge", "Breite", "Stärke", "Preis", "Anschnitt"},
            {"SP19", "zwei Meter", "2070", "dick", price},          // row 2: sizes kept, price new
            {longKey, "2800", "2070", "19", price, "1 cm"},         // row 3: cut, named
            {"  ZWEI\nZEILEN\t ", "2500", "1250", "8", price, "5-10"}, // row 4: a line break and a tab
            {"HPL1", "12,5cm", "0,5 m", "1,9 cm", price},           // row 5: sizes in other units
            {otherLong, "1000", "1000", "19", price},               // row 6: cut to the key of row 3
            {"sp19", "", "", "", "11"},                             // row 7: another spelling
        };
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows.at(r).size(); ++c)
                if (!rows.at(r).at(c).isEmpty())
                    w.setText(r, c, rows.at(r).at(c));
        return w.finish();
    };
    TMasterImportSettings s;
    s.FileName = namegate::Named::own(home.file("Platten.xlsx"));
    s.StartRow = 2;
    // The database's names for some fields, the text table's for others.
    s.Fields = {{"Platten", "A", ""}, {"Laenge1", "B", ""}, {"Breite", "C", ""}, {"Stärke", "D", ""}, {"Preis", "E", ""},
                {"Anschnitt", "F", ""}};
    for (const QString price : {"9,5", "10,5"}) {
        SCOPED_TRACE(price.toStdString());
        ASSERT_TRUE(writeSheet(price));
        home.dialogs.seam->clearAsked();
        ASSERT_TRUE(ImportStammdatenExcel(Platten, s));
        const QString told = home.dialogs.seam->askedTexts().join("\n");
        EXPECT_FALSE(told.contains("Datenbank-Fehler")) << told.toStdString();
        EXPECT_TRUE(told.contains("Zeile 2: Laenge1 \"zwei Meter\" ist keine Zahl")) << told.toStdString();
        EXPECT_TRUE(told.contains("Zeile 2: Stärke \"dick\" ist keine Zahl")) << told.toStdString();
        EXPECT_TRUE(told.contains("Zeile 3: Schlüssel \"" + longKey + "\" ist länger als 50 Zeichen")) << told.toStdString();
        EXPECT_TRUE(told.contains("Zeile 5: Laenge1 \"12,5cm\" ist in \"cm\" angegeben")) << told.toStdString();
        EXPECT_TRUE(told.contains("Zeile 5: Breite \"0,5 m\" ist in \"m\" angegeben")) << told.toStdString();
        EXPECT_TRUE(told.contains("Zeile 6: Der Schlüssel \"" + longKey.left(50) + "\" ist gekürzt derselbe wie der aus Zeile 3"))
            << told.toStdString();
        EXPECT_EQ(keys(Platten), (QStringList{"ALT", "HPL1", longKey.left(50), "SP19", "ZWEI ZEILEN"}));
        // The record held its sizes and thickness; its price came, the spelling of its key stayed.
        ASSERT_TRUE(LocateKey("SP19", Platten));
        EXPECT_EQ(Platten->GetField(1), "SP19");
        EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2800);
        EXPECT_EQ(ParseFloat(Platten->GetField(3), 0), 2070);
        EXPECT_EQ(ParseFloat(Platten->GetField(4), 0), 16);
        EXPECT_EQ(ParseFloat(Platten->GetField(12), 0), 11);
        ASSERT_TRUE(LocateKey(longKey.left(50), Platten));
        EXPECT_EQ(Platten->GetField(12), price);
        EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2800);
        EXPECT_EQ(ParseFloat(Platten->GetField(5), 0), 10);
        ASSERT_TRUE(LocateKey("ZWEI ZEILEN", Platten));
        EXPECT_EQ(Platten->GetField(12), price);
        // A text table holds a minimum and a normal trim; a database field one number.
        if (db()) {
            EXPECT_TRUE(told.contains("Zeile 4: Anschnitt \"5-10\" nennt Mindest- und Normalanschnitt")) << told.toStdString();
            EXPECT_EQ(Platten->GetField(5), QString());
        } else {
            EXPECT_EQ(Platten->GetField(5), "5-10");
        }
        ASSERT_TRUE(LocateKey("HPL1", Platten));
        EXPECT_EQ(Platten->GetField(2), QString());
        EXPECT_EQ(Platten->GetField(3), QString());
        EXPECT_EQ(ParseFloat(Platten->GetField(4), 0), 19);
    }
}

// A file that gives no record changes nothing, the table cleared first or
// not, and says so naming the file and why: a workbook whose key is mapped
// to an empty column or read from a row past its data, a list of its header
// alone, an empty list, lines without a separator where the mapping reads
// further columns. The table stays record for record, also for the next run.
TEST_P(ImportSuite, AFileThatGivesNoRecordKeepsTheTable)
{
    ASSERT_TRUE(writeBoardWorkbook(home.file("Platten.xlsx")));
    home.writeFile("Kopf.csv", "Platte;Länge;Breite;Preis;Stärke\r\n");
    home.writeFile("Leer.csv", "");
    home.writeFile("Zeilen.txt", "MDF 19 2800 2070\r\nHPL 3050 1300\r\n");
    const QStringList before = testsupport::TableRecords(Platten);
    ASSERT_EQ(keys(Platten), (QStringList{"ALT", "SP19"}));
    const struct {
        const char* file;
        const char* keyColumn;
        int startRow;
        const char* why;
    } cases[] = {
        {"Platten.xlsx", "H", 3, "Keine Zeile ab Zeile 3 hat einen Schlüssel ("},
        {"Platten.xlsx", "A", 50, "Platten.xlsx hat ab Zeile 50 keine Zeile mit Werten."},
        {"Kopf.csv", "A", 2, "Kopf.csv hat ab Zeile 2 keine Zeile mit Werten."},
        {"Leer.csv", "A", 1, "Leer.csv hat ab Zeile 1 keine Zeile mit Werten."},
        {"Zeilen.txt", "A", 1, "Zeilen.txt trennt in keiner Zeile Felder durch \";\", \",\" oder einen Tabulator; "
                               "die Zuordnung liest aber die Spalten B, C, D, E."},
    };
    for (const bool clearFirst : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(QString("%1 %2").arg(c.file).arg(clearFirst).toStdString());
            TMasterImportSettings s = boardSettings(QString::fromUtf8(c.file));
            s.ClearFirst = clearFirst;
            s.RenameAfter = true;
            s.StartRow = c.startRow;
            s.Fields[0].Column = QString::fromLatin1(c.keyColumn);
            home.dialogs.seam->clearAsked();
            EXPECT_FALSE(ImportStammdatenExcel(Platten, s));
            ASSERT_EQ(home.dialogs.seam->askedTexts().size(), 1);
            const QString said = home.dialogs.seam->askedTexts().first();
            EXPECT_TRUE(said.startsWith(QStringLiteral("Import aus \"%1\":\nEs wurde nichts eingelesen: ").arg(c.file)))
                << said.toStdString();
            EXPECT_TRUE(said.contains(QString::fromUtf8(c.why))) << said.toStdString();
            EXPECT_TRUE(said.contains("Die Tabelle Platten bleibt, wie sie war.")) << said.toStdString();
            EXPECT_EQ(testsupport::TableRecords(Platten), before);
            // Not read, so not renamed.
            EXPECT_TRUE(QFileInfo::exists(home.file(c.file)));
        }
    ASSERT_TRUE(testsupport::ReopenBackendTables());
    EXPECT_EQ(testsupport::TableRecords(Platten), before);
}

// A list is read with the separator it writes: ";", or where no record has
// one, the tab or the "," that separates its fields (as spreadsheet programs
// read such a list), never a whole line as a key. The import says how many
// records came in new, how many it changed and how many rows it left out;
// a number whose decimal mark nothing in the list tells is named.
TEST_P(ImportSuite, ListsInOtherSeparatorsSayWhatCameIn)
{
    home.writeFile("komma.csv", "Platte,Länge,Breite,Stärke,Preis\r\n"
                                "MDF 19,2800,2070,19,11.5\r\n"
                                "\"HPL, weiss\",3050,1300,8,\"12,5\"\r\n"
                                "SP19,2800,2070,19,9.5\r\n"
                                ",1000,1000,1,1\r\n");
    QByteArray tabs = home.readFile("komma.csv");
    tabs.replace("\"HPL, weiss\"", "HPL; weiss").replace(',', '\t').replace("\"12\t5\"", "12,5");
    home.writeFile("tab.txt", tabs);
    home.writeFile("punkt.csv", "Platte;Länge;Breite;Stärke;Preis\r\nNEU;1.000;2070;19;7\r\n");
    TMasterImportSettings s;
    s.StartRow = 2;
    s.Unit = 2;
    s.Fields = {{"Platten", "A", ""}, {"Laenge1", "B", ""}, {"Breite1", "C", ""}, {"Staerke", "D", ""}, {"Preis", "E", ""}};
    auto board = [](const QString& key) {
        if (!LocateKey(key, Platten))
            return QString("fehlt");
        return QStringList{Platten->GetField(1), Platten->GetField(2), Platten->GetField(3), Platten->GetField(4),
                           Platten->GetField(12)}
            .join('|');
    };
    const struct {
        const char* file;
        bool clearFirst;
        const char* said;
    } cases[] = {
        {"komma.csv", false,
         "Import aus \"komma.csv\":\nPlatten aus komma.csv eingelesen: 2 neu, 1 aktualisiert, 1 Zeile ausgelassen.\n"
         "Zeile ohne Schlüssel: 5.\nDie Liste trennt ihre Felder durch \",\"; sie wurde so gelesen."},
        {"tab.txt", true,
         "Import aus \"tab.txt\":\nPlatten aus tab.txt eingelesen: 3 neu, 0 aktualisiert, 1 Zeile ausgelassen. Die Tabelle "
         "wurde vorher geleert.\nZeile ohne Schlüssel: 5.\nDie Liste trennt ihre Felder durch Tabulatoren; sie wurde so gelesen."},
        {"punkt.csv", false,
         "Import aus \"punkt.csv\":\nPlatten aus punkt.csv eingelesen: 1 neu, 0 aktualisiert.\nBei diesen Zahlen zeigt die "
         "Datei nicht, ob \".\" oder \",\" das Dezimalzeichen ist; sie wurden so gelesen: \"1.000\" als 1000 (Zeile 2)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        s.FileName = namegate::Named::own(home.file(c.file));
        s.ClearFirst = c.clearFirst;
        home.dialogs.seam->clearAsked();
        ASSERT_TRUE(ImportStammdatenExcel(Platten, s));
        EXPECT_EQ(home.dialogs.seam->askedTexts(), QStringList{QString::fromUtf8(c.said)});
    }
    ASSERT_TRUE(testsupport::ReopenBackendTables());
    EXPECT_EQ(keys(Platten), (QStringList{"HPL; weiss", "MDF 19", "NEU", "SP19"}));
    EXPECT_EQ(board("MDF 19"), "MDF 19|2800|2070|19|11,5");
    EXPECT_EQ(board("HPL; weiss"), "HPL; weiss|3050|1300|8|12,5");
    EXPECT_EQ(board("SP19"), "SP19|2800|2070|19|9,5");
    EXPECT_EQ(board("NEU"), "NEU|1000|2070|19|7");

    // Without the table cleared, the "," list adds and changes only its own records.
    s.FileName = namegate::Named::own(home.file("komma.csv"));
    s.ClearFirst = false;
    home.dialogs.seam->clearAsked();
    ASSERT_TRUE(ImportStammdatenExcel(Platten, s));
    EXPECT_TRUE(home.dialogs.seam->askedTexts().value(0).contains("eingelesen: 1 neu, 2 aktualisiert, 1 Zeile ausgelassen."))
        << home.dialogs.seam->askedTexts().join('\n').toStdString();
    EXPECT_EQ(keys(Platten), (QStringList{"HPL, weiss", "HPL; weiss", "MDF 19", "NEU", "SP19"}));
}

// On a database the import writes as one transaction: a record the
// database refuses halfway through the file (here a rule of the database
// against one key) leaves the table as it was, cleared first or not, and
// the message names the row, the record and the reason.
TEST_P(ImportSuite, AnImportTheDatabaseRefusesHalfwayKeepsTheTable)
{
    if (!db())
        GTEST_SKIP() << "a text table is written whole when it is saved";
    ASSERT_NO_FATAL_FAILURE(refuseBruch("Platten", "Platten"));
    home.writeFile("Platten.csv", "SP19;3000\r\nNEU;2500\r\nBRUCH;1000\r\nMDF;2800\r\n");
    TMasterImportSettings s;
    s.FileName = namegate::Named::own(home.file("Platten.csv"));
    s.Unit = 2;
    s.Fields = {{"Platten", "A", ""}, {"Laenge1", "B", ""}};
    const QStringList before = testsupport::TableRecords(Platten);
    for (const bool clearFirst : {true, false}) {
        SCOPED_TRACE(clearFirst);
        s.ClearFirst = clearFirst;
        home.dialogs.seam->clearAsked();
        EXPECT_FALSE(ImportStammdatenExcel(Platten, s));
        ASSERT_EQ(home.dialogs.seam->askedTexts().size(), 1);
        const QString said = home.dialogs.seam->askedTexts().first();
        EXPECT_TRUE(said.startsWith("Import aus \"Platten.csv\":\nEs wurde nichts eingelesen: Zeile 3, Datensatz \"BRUCH\": "))
            << said.toStdString();
        EXPECT_TRUE(said.contains("Bruch gesperrt")) << said.toStdString();
        EXPECT_TRUE(said.endsWith("Die Tabelle Platten bleibt, wie sie war.")) << said.toStdString();
        EXPECT_EQ(testsupport::TableRecords(Platten), before);
        ASSERT_TRUE(testsupport::ReopenBackendTables());
        EXPECT_EQ(testsupport::TableRecords(Platten), before);
    }
}

TEST_P(ImportSuite, RemnantStockFile)
{
    home.writeFile("Reste.csv", "\"HPL weiss\";x;2;800;600;17\r\n\"MDF\";x;0;800;600;18\r\nSpan;x;1;abc;600;19\r\nSpan;\"x\";\"1\";\"900\";\"300\";\"20\"\r\n");
    // An unreadable file leaves the remnants as they were.
    EXPECT_FALSE(ReadRestbestand(home.file("Fehlt.csv")));
    EXPECT_EQ(keys(Rest).size(), 1);
    EXPECT_TRUE(home.dialogs.seam->askedTexts().join("\n").contains("Fehlt.csv"));
    // So does a file that opens but cannot be read (the memory of the process at address 0 is such a file).
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), home.file("Lesefehler.csv")));
    EXPECT_FALSE(ReadRestbestand(home.file("Lesefehler.csv")));
    EXPECT_EQ(keys(Rest).size(), 1);
    EXPECT_TRUE(home.dialogs.seam->askedTexts().join("\n").contains("Lesefehler.csv"));
    // The remnant there goes after the question.
    home.dialogs.seam->queueButton(platform::Button::Yes);
    ASSERT_TRUE(ReadRestbestand(home.file("Reste.csv")));
    QStringList ids;
    for (const QString& k : keys(Rest))
        ids.append(QString::number(k.toInt()));
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"17", "20"}));
    ASSERT_TRUE(LocateKey("17", Rest));
    EXPECT_EQ(Rest->GetField(2), "HPL weiss");
    EXPECT_EQ(ParseFloat(Rest->GetField(3), 0), 800);
    EXPECT_EQ(ParseFloat(Rest->GetField(4), 0), 600);
    EXPECT_EQ(ParseInt(Rest->GetField(5), 0), 2);
    EXPECT_EQ(ParseInt(Rest->GetField(6), 0), 17);
}

// A remnant list is read and checked whole before a remnant goes: a list
// that gives none (written with "," between its fields, its header alone, an
// empty file) keeps the remnants and says so naming the file, also for the
// next run; a list with usable lines replaces them and names the lines that
// gave nothing. The file is named in [Grundwerte] ResteDateiname of the
// main settings file, as the editor's button reads it.
TEST_P(ImportSuite, ARemnantListThatGivesNoRemnantKeepsTheRemnants)
{
    const QStringList before = remnants();
    ASSERT_EQ(before, QStringList{"1|ALT|500|400|1|0"});
    home.writeFile("Komma.csv", "\"HPL weiss\",x,2,800,600,17\r\nMDF,x,1,900,300,18\r\n");
    home.writeFile("Kopf.csv", "Material;Frei;Anzahl;Länge;Breite;ID\r\n");
    home.writeFile("Leer.csv", "");
    const struct {
        const char* file;
        const char* says;
    } kept[] = {{"Komma.csv", "2 Zeilen ergeben keinen Rest (Zeilen 1, 2): Anzahl, Länge und Breite müssen Zahlen über 0 sein, "
                              "die Felder durch \";\" getrennt"},
                {"Kopf.csv", "1 Zeile ergibt keinen Rest (Zeile 1)"},
                {"Leer.csv", "Die Datei ist leer."}};
    for (const auto& c : kept) {
        SCOPED_TRACE(c.file);
        home.dialogs.seam->clearAsked();
        EXPECT_FALSE(ReadRestbestand(home.file(c.file)));
        ASSERT_EQ(home.dialogs.seam->askedTexts().size(), 1);
        const QString said = home.dialogs.seam->askedTexts().first();
        EXPECT_TRUE(said.startsWith("Der Restbestand wurde nicht eingelesen: " + home.file(c.file) + " ergibt keinen Rest.")) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << said.toStdString();
        EXPECT_TRUE(said.endsWith("Die Reste bleiben, wie sie waren.")) << said.toStdString();
        EXPECT_EQ(remnants(), before);
    }
    ASSERT_TRUE(testsupport::ReopenBackendTables());
    EXPECT_EQ(remnants(), before);

    // The settings name the list; its header, a count of 0 and an ID that
    // is no number (or too large for one) give nothing, a line without an
    // ID gets the lowest free.
    home.writeFile("Reste.csv", "Material;Frei;Anzahl;Länge;Breite;ID\r\n"
                                "\"HPL weiss\";x;2;800;600;17\r\n"
                                "MDF;x;0;800;600;18\r\n"
                                "\r\n"
                                "Span;x;1;900;300;A7\r\n"
                                "Eiche;x;3;1200,5;400;\r\n"
                                "Buche;x;1;700;500;17\r\n"
                                "Kiefer;x;1;800;600;99999999999\r\n");
    home.writeFile("QUORIX.INI", ("[Version]\r\nQuorix_Version=STD\r\nDatenbank=" + Program().DatabaseString.toUtf8() +
                                  "\r\n[Grundwerte]\r\nResteDateiname=Reste.csv\r\n"));
    Program().MainIniPath = home.file("QUORIX.INI");
    ReadSettings(CommandLine(QStringList{}));
    ASSERT_EQ(MainSettings().ResteDateiname.text(), "Reste.csv");
    ASSERT_EQ(Program().DatabaseMode, db());
    home.dialogs.seam->clearAsked();
    home.dialogs.seam->queueButton(platform::Button::Yes);
    ASSERT_TRUE(ReadRestbestand());
    EXPECT_EQ(remnants(), (QStringList{"17|HPL weiss|800|600|2|17", "1|Eiche|1200.5|400|3|1"}));
    EXPECT_EQ(home.dialogs.seam->askedTexts(),
              (QStringList{QStringLiteral("Restbestand einlesen: Der Rest der Tabelle Rest wird gelöscht und durch 2 Reste "
                                          "aus Reste.csv ersetzt.\r\nSoll der Restbestand ersetzt werden?"),
                           QString::fromUtf8("Restbestand aus Reste.csv eingelesen: 2 Reste.\n"
                                            "Der Rest, der vorher in der Tabelle Rest stand, wurde dadurch ersetzt.\n"
                                            "2 Zeilen ergeben keinen Rest (Zeilen 1, 3): Anzahl, Länge und Breite müssen Zahlen "
                                            "über 0 sein, die Felder durch \";\" getrennt (Material;;Anzahl;Länge;Breite;ID).\n"
                                            "2 Zeilen ergeben keinen Rest (Zeilen 5, 8): die ID ist keine ganze Zahl "
                                            "(höchstens 2147483647).\n"
                                            "1 Zeile ergibt keinen Rest (Zeile 7): die ID steht schon in einer Zeile davor.\n"
                                            "Ohne ID (leer oder 0) bekam dieser Rest eine neue ID: Zeile 6: ID 1.")}));
    ASSERT_TRUE(testsupport::ReopenBackendTables());
    EXPECT_EQ(remnants(), (QStringList{"17|HPL weiss|800|600|2|17", "1|Eiche|1200.5|400|3|1"}));
}

// A remnant list replaces the remnants only after the question that names
// how many go and how many come, "Nein" its default: "Nein", and a run no
// one can answer, keep every remnant; "Ja" replaces them, and the notice says
// how many remnants the list replaced.
TEST_P(ImportSuite, ARemnantListAsksBeforeItReplacesTheRemnants)
{
    home.writeFile("Sechs.csv", "A;x;1;800;600;11\r\nB;x;1;800;600;12\r\nC;x;1;800;600;13\r\n"
                                "D;x;1;800;600;14\r\nE;x;1;800;600;15\r\nF;x;1;800;600;16\r\n");
    home.writeFile("Drei.csv", "HPL;x;2;800;600;17\r\nMDF;x;1;900;300;18\r\nSpan;x;3;600;500;19\r\n");
    home.dialogs.seam->queueButton(platform::Button::Yes);
    ASSERT_TRUE(ReadRestbestand(home.file("Sechs.csv")));
    const QStringList six = remnants();
    ASSERT_EQ(six.size(), 6);
    const QString question = "Restbestand einlesen: Die 6 Reste der Tabelle Rest werden gelöscht und durch 3 Reste aus " +
                             home.file("Drei.csv") + " ersetzt.\r\nSoll der Restbestand ersetzt werden?";

    // "Nein", and a batch run that no one answers, keep them all.
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch);
        home.dialogs.seam->clearAsked();
        Program().BatchRunning = batch;
        if (!batch)
            home.dialogs.seam->queueButton(platform::Button::No);
        EXPECT_FALSE(ReadRestbestand(home.file("Drei.csv")));
        Program().BatchRunning = false;
        ASSERT_EQ(home.dialogs.seam->asked().size(), 1) << home.dialogs.seam->askedTexts().join('\n').toStdString();
        const platform::DialogRequest& asked = home.dialogs.seam->asked().first();
        EXPECT_EQ(asked.text, question);
        EXPECT_EQ(asked.buttons, (QList<platform::Button>{platform::Button::Yes, platform::Button::No}));
        EXPECT_EQ(asked.defaultButton, platform::Button::No);
        EXPECT_EQ(remnants(), six);
        ASSERT_TRUE(testsupport::ReopenBackendTables());
        EXPECT_EQ(remnants(), six);
    }

    // "Ja": the list's three stand, and the notice says six went.
    home.dialogs.seam->clearAsked();
    home.dialogs.seam->queueButton(platform::Button::Yes);
    ASSERT_TRUE(ReadRestbestand(home.file("Drei.csv")));
    EXPECT_EQ(home.dialogs.seam->askedTexts(),
              (QStringList{question, "Restbestand aus " + home.file("Drei.csv") + " eingelesen: 3 Reste.\n"
                                     "Die 6 Reste, die vorher in der Tabelle Rest standen, wurden dadurch ersetzt."}));
    const QStringList three{"17|HPL|800|600|2|17", "18|MDF|900|300|1|18", "19|Span|600|500|3|19"};
    EXPECT_EQ(remnants(), three);
    ASSERT_TRUE(testsupport::ReopenBackendTables());
    EXPECT_EQ(remnants(), three);
}

// On a database a remnant list replaces the remnants in one transaction:
// a remnant the database refuses halfway through the list (here a rule of
// the database against one material) leaves every remnant as it was, in
// this run and the next, and the message names the remnant, the reason and
// the file. Without the rule the same list replaces them.
TEST_P(ImportSuite, ARemnantListTheDatabaseRefusesHalfwayKeepsEveryRemnant)
{
    if (!db())
        GTEST_SKIP() << "a text table is written whole when it is saved";
    ASSERT_TRUE(LocateKey("1", Rest));
    Rest->Edit();
    Rest->SetField(5, "4");
    Rest->Post();
    const QStringList before = remnants();
    ASSERT_EQ(before, QStringList{"1|ALT|500|400|4|0"});
    ASSERT_NO_FATAL_FAILURE(refuseBruch("Rest", "Restmaterial"));
    home.writeFile("Reste.csv", "HPL;x;2;800;600;17\r\n"
                                "MDF;x;1;900;300;18\r\n"
                                "BRUCH;x;1;700;300;19\r\n"
                                "Span;x;3;600;500;20\r\n");
    home.dialogs.seam->clearAsked();
    home.dialogs.seam->queueButton(platform::Button::Yes);
    EXPECT_FALSE(ReadRestbestand(home.file("Reste.csv")));
    ASSERT_EQ(home.dialogs.seam->askedTexts().size(), 2);
    const QString said = home.dialogs.seam->askedTexts().last();
    EXPECT_TRUE(said.startsWith("Der Restbestand aus " + home.file("Reste.csv") +
                                " wurde nicht eingelesen: Material=BRUCH, ID=19: "))
        << said.toStdString();
    EXPECT_TRUE(said.contains("Bruch gesperrt")) << said.toStdString();
    EXPECT_TRUE(said.endsWith("\nDie Reste bleiben, wie sie waren.")) << said.toStdString();
    EXPECT_EQ(remnants(), before);
    QSqlQuery count(QSqlDatabase::database(QuorixDataModule().ConnectionName()));
    ASSERT_TRUE(count.exec(R"(SELECT COUNT(*) FROM "Rest")") && count.next());
    EXPECT_EQ(count.value(0).toInt(), 1);
    ASSERT_TRUE(testsupport::ReopenBackendTables());
    EXPECT_EQ(remnants(), before);

    // The database takes every remnant of the list: they replace the old.
    QSqlQuery q(QSqlDatabase::database(QuorixDataModule().ConnectionName()));
    ASSERT_TRUE(q.exec(R"(DROP TRIGGER kein_bruch)" + QString(GetParam() == Backend::Postgres ? R"( ON "Rest")" : "")))
        << q.lastError().text().toStdString();
    home.dialogs.seam->clearAsked();
    home.dialogs.seam->queueButton(platform::Button::Yes);
    EXPECT_TRUE(ReadRestbestand(home.file("Reste.csv")));
    EXPECT_EQ(home.dialogs.seam->askedTexts().value(1),
              "Restbestand aus " + home.file("Reste.csv") + " eingelesen: 4 Reste.\n"
              "Der Rest, der vorher in der Tabelle Rest stand, wurde dadurch ersetzt.")
        << home.dialogs.seam->askedTexts().join('\n').toStdString();
    const QStringList after{"17|HPL|800|600|2|17", "18|MDF|900|300|1|18", "19|BRUCH|700|300|1|19", "20|Span|600|500|3|20"};
    EXPECT_EQ(remnants(), after);
    ASSERT_TRUE(testsupport::ReopenBackendTables());
    EXPECT_EQ(remnants(), after);
}

// A text table holds Windows-1252: what the code page lacks is stored in its
// close Latin form and named with its row, record and field, by the import
// and by the remnant list alike; a key with a character that has no such
// form is named and left out (held as "? A" it would stand for any name of
// that form); two keys of a list that the table would hold as one are never
// one record: the key written as the table holds it ("L1", "MDF 19") is
// taken wherever it stands, the other row is named and left out, and of two
// keys neither written so the later row is; a second import finds the
// records by the keys they are held under. A database holds every text as
// given and names nothing.
TEST_P(ImportSuite, TextsATextTableCannotHoldAreNamedAndStoredInTheirLatinForm)
{
    home.writeFile("Polnisch.csv", QString::fromUtf8("Platte;Gruppe\r\n"
                                                     "ŁÓDŹ 19;Łódź Płyty\r\n"
                                                     "ŚÓDŹ 19;Müller Ćwik\r\n"
                                                     "Ł1;Ł eins\r\n"
                                                     "L1;L eins\r\n"
                                                     "\xF0\x9F\x99\x82 A;x\r\n"
                                                     "\xF0\x9F\x98\x80 A;y\r\n"
                                                     "ＭＤＦ;Ｆｕｌｌ\r\n"
                                                     "ＭＤＦ　１９;Breit\r\n"
                                                     "MDF 19;Schmal\r\n")
                                       .toUtf8());
    TMasterImportSettings s;
    s.FileName = namegate::Named::own(home.file("Polnisch.csv"));
    s.StartRow = 2;
    s.Fields = {{"Platten", "A", ""}, {"Gruppe", "B", ""}};
    ASSERT_TRUE(ImportStammdatenExcel(Platten, s));
    const QStringList told = home.dialogs.seam->askedTexts();
    ASSERT_EQ(told.size(), 1) << told.join("\n---\n").toStdString();
    const int group = db() ? Platten->MapColumn(18, false) : 18;
    auto groupOf = [&](const QString& key) {
        return LocateKey(key, Platten) ? Platten->GetFieldByIndex(group) : QStringLiteral("fehlt");
    };
    if (db()) {
        EXPECT_EQ(told.first(), QString::fromUtf8("Platten aus Polnisch.csv eingelesen: 9 neu, 0 aktualisiert."));
        ASSERT_TRUE(testsupport::ReopenBackendTables());
        EXPECT_EQ(groupOf(QString::fromUtf8("ŁÓDŹ 19")), QString::fromUtf8("Łódź Płyty"));
        EXPECT_EQ(groupOf(QString::fromUtf8("\xF0\x9F\x98\x80 A")), "y");
        EXPECT_EQ(groupOf(QString::fromUtf8("Ł1")), QString::fromUtf8("Ł eins"));
        EXPECT_EQ(groupOf("L1"), "L eins");
        EXPECT_EQ(groupOf(QString::fromUtf8("ＭＤＦ　１９")), "Breit");
        EXPECT_EQ(groupOf("MDF 19"), "Schmal");
        return;
    }
    EXPECT_EQ(told.first(),
              QString::fromUtf8(
                  "Import aus \"Polnisch.csv\":\n"
                  "Platten aus Polnisch.csv eingelesen: 5 neu, 0 aktualisiert, 4 Zeilen ausgelassen.\n"
                  "Die Tabelle Platten hält ihre Texte in der Codepage Windows-1252; diese Zeichen kann sie nicht halten. "
                  "Ein Zeichen mit einer nahen lateinischen Form wird in dieser gespeichert, jedes andere als \"?\":\n"
                  "Zeile 2, Datensatz \"LÓDZ 19\", Plattenart: \"ŁÓDŹ 19\" wird als \"LÓDZ 19\" gespeichert\n"
                  "Zeile 2, Datensatz \"LÓDZ 19\", Gruppe: \"Łódź Płyty\" wird als \"Lódz Plyty\" gespeichert\n"
                  "Zeile 3, Datensatz \"SÓDZ 19\", Plattenart: \"ŚÓDŹ 19\" wird als \"SÓDZ 19\" gespeichert\n"
                  "Zeile 3, Datensatz \"SÓDZ 19\", Gruppe: \"Müller Ćwik\" wird als \"Müller Cwik\" gespeichert\n"
                  "Zeile 8, Datensatz \"MDF\", Plattenart: \"ＭＤＦ\" wird als \"MDF\" gespeichert\n"
                  "Zeile 8, Datensatz \"MDF\", Gruppe: \"Ｆｕｌｌ\" wird als \"Full\" gespeichert\n"
                  "Zeile 4: Der Schlüssel \"Ł1\" wird in der Tabelle als \"L1\" gespeichert wie \"L1\" aus Zeile 5; "
                  "die Zeile wurde nicht eingelesen.\n"
                  "Zeile 6: Den Suchbegriff \"\xF0\x9F\x99\x82 A\" (Plattenart) kann die Tabelle Platten nicht "
                  "halten: \"\xF0\x9F\x99\x82\" hat die Codepage Windows-1252 nicht, auch in keiner lateinischen "
                  "Form; als \"? A\" gespeichert, stünde er auch für jeden anderen Namen dieser Form. Die Zeile wurde "
                  "nicht eingelesen.\n"
                  "Zeile 7: Den Suchbegriff \"\xF0\x9F\x98\x80 A\" (Plattenart) kann die Tabelle Platten nicht "
                  "halten: \"\xF0\x9F\x98\x80\" hat die Codepage Windows-1252 nicht, auch in keiner lateinischen "
                  "Form; als \"? A\" gespeichert, stünde er auch für jeden anderen Namen dieser Form. Die Zeile wurde "
                  "nicht eingelesen.\n"
                  "Zeile 9: Der Schlüssel \"ＭＤＦ　１９\" wird in der Tabelle als \"MDF 19\" gespeichert wie "
                  "\"MDF 19\" aus Zeile 10; die Zeile wurde nicht eingelesen."));
    const QStringList records = testsupport::TableRecords(Platten);
    ASSERT_TRUE(testsupport::ReopenBackendTables());
    EXPECT_EQ(testsupport::TableRecords(Platten), records);
    EXPECT_EQ(keys(Platten), (QStringList{"ALT", "L1", QString::fromUtf8("LÓDZ 19"), "MDF", "MDF 19", "SP19",
                                          QString::fromUtf8("SÓDZ 19")}));
    EXPECT_EQ(groupOf(QString::fromUtf8("LÓDZ 19")), QString::fromUtf8("Lódz Plyty"));
    EXPECT_EQ(groupOf(QString::fromUtf8("ŁÓDŹ 19")), QString::fromUtf8("Lódz Plyty")); // found by the form it is held in
    EXPECT_EQ(groupOf("L1"), "L eins");
    EXPECT_EQ(groupOf("MDF 19"), "Schmal");
    EXPECT_EQ(groupOf(QString::fromUtf8("\xF0\x9F\x99\x82 A")), "fehlt");
    const QByteArray file = home.readFile("Platten.DAT");
    EXPECT_TRUE(file.contains("L\xD3" "DZ 19|") && file.contains("|L\xF3" "dz Plyty|") && file.contains("|M\xFCller Cwik|"))
        << file.toStdString();
    // The same list again finds every record under the key it is held by.
    home.dialogs.seam->clearAsked();
    ASSERT_TRUE(ImportStammdatenExcel(Platten, s));
    EXPECT_TRUE(home.dialogs.seam->askedTexts().value(0).contains("eingelesen: 0 neu, 5 aktualisiert, 4 Zeilen ausgelassen."))
        << home.dialogs.seam->askedTexts().join('\n').toStdString();
    EXPECT_EQ(testsupport::TableRecords(Platten), records);

    // The remnant list stores its materials alike and names them.
    home.writeFile("Reste.csv", QString::fromUtf8("Dąb 19;x;1;800;600;5\r\nBuche;x;2;700;500;6\r\n").toUtf8());
    home.dialogs.seam->clearAsked();
    home.dialogs.seam->queueButton(platform::Button::Yes);
    ASSERT_TRUE(ReadRestbestand(home.file("Reste.csv")));
    EXPECT_EQ(home.dialogs.seam->askedTexts().mid(1),
              QStringList{"Restbestand aus " + home.file("Reste.csv") + QString::fromUtf8(
                              " eingelesen: 2 Reste.\n"
                              "Der Rest, der vorher in der Tabelle Rest stand, wurde dadurch ersetzt.\n"
                              "Die Tabelle Rest hält ihre Texte in der Codepage Windows-1252; diese Zeichen kann sie nicht "
                              "halten. Ein Zeichen mit einer nahen lateinischen Form wird in dieser gespeichert, jedes andere "
                              "als \"?\":\n"
                              "Zeile 1, Material: \"Dąb 19\" wird als \"Dab 19\" gespeichert")});
    ASSERT_TRUE(testsupport::ReopenBackendTables());
    EXPECT_EQ(remnants(), (QStringList{"5|Dab 19|800|600|1|5", "6|Buche|700|500|2|6"}));
}

// A ";" list in which some lines use ",": every line with ";" is read with
// it (a decimal comma in them does not make "," the separator), and a line
// the list's separator does not split is named and left out, never taken
// whole as a key. A "," list with a ";" line alike.
TEST_P(ImportSuite, ALineThatDoesNotSplitLikeItsListIsNamedAndLeftOut)
{
    home.writeFile("Gemischt.csv", "Platte;Länge;Breite;Stärke;Preis\r\n"
                                   "MDF 16;2800;2070;16;10,5\r\n"
                                   "MDF 19,2804,2074,19,11\r\n"
                                   "SP 19;2800;2070;19;9,5\r\n"
                                   "HPL 8,3050,1300,8,12\r\n");
    home.writeFile("Komma.csv", "Platte,Länge,Breite\r\n"
                                "MDF 16,2800,2070\r\n"
                                "MDF 19;2804;2074\r\n"
                                "SP 19,2800,2070\r\n");
    TMasterImportSettings s;
    s.StartRow = 2;
    s.Unit = 2;
    s.Fields = {{"Platten", "A", ""}, {"Laenge1", "B", ""}, {"Breite1", "C", ""}, {"Staerke", "D", ""}, {"Preis", "E", ""}};
    const struct {
        const char* file;
        const char* said;
    } cases[] = {
        {"Gemischt.csv",
         "Import aus \"Gemischt.csv\":\nPlatten aus Gemischt.csv eingelesen: 2 neu, 0 aktualisiert, 2 Zeilen ausgelassen.\n"
         "Zeile 3: Die Zeile trennt ihre Felder nicht durch \";\" wie die Liste; sie wurde nicht eingelesen.\n"
         "Zeile 5: Die Zeile trennt ihre Felder nicht durch \";\" wie die Liste; sie wurde nicht eingelesen."},
        {"Komma.csv",
         "Import aus \"Komma.csv\":\nPlatten aus Komma.csv eingelesen: 0 neu, 2 aktualisiert, 1 Zeile ausgelassen.\n"
         "Die Liste trennt ihre Felder durch \",\"; sie wurde so gelesen.\n"
         "Zeile 3: Die Zeile trennt ihre Felder nicht durch \",\" wie die Liste; sie wurde nicht eingelesen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        s.FileName = namegate::Named::own(home.file(c.file));
        home.dialogs.seam->clearAsked();
        ASSERT_TRUE(ImportStammdatenExcel(Platten, s));
        EXPECT_EQ(home.dialogs.seam->askedTexts(), QStringList{QString::fromUtf8(c.said)});
    }
    ASSERT_TRUE(testsupport::ReopenBackendTables());
    EXPECT_EQ(keys(Platten), (QStringList{"ALT", "MDF 16", "SP 19", "SP19"}));
    ASSERT_TRUE(LocateKey("MDF 16", Platten));
    EXPECT_EQ(ParseFloat(Platten->GetField(12), 0), 10.5);
}

// A text table is written whole when it is saved: the import saves it, and
// tells what came in only after the save. A save that fails (another
// program holds the table) keeps the file and the table as they were and
// says so; the same import afterwards comes in.
TEST_P(ImportSuite, AnImportThatCannotSaveItsTextTableTellsSoAndKeepsIt)
{
    if (db())
        GTEST_SKIP() << "a database takes the records in one transaction";
    home.writeFile("Neu.csv", "NEU;2500\r\nSP19;3000\r\n");
    TMasterImportSettings s;
    s.FileName = namegate::Named::own(home.file("Neu.csv"));
    s.Unit = 2;
    s.Fields = {{"Platten", "A", ""}, {"Laenge1", "B", ""}};
    const QByteArray file = home.readFile("Platten.DAT");
    const QStringList before = testsupport::TableRecords(Platten);
    {
        testsupport::LockHeldElsewhere other(home.file("Platten.LOCK"));
        ASSERT_TRUE(other.held());
        const int waitBefore = MasterTableLockWait();
        MasterTableLockWait() = 200;
        home.dialogs.seam->clearAsked();
        EXPECT_FALSE(ImportStammdatenExcel(Platten, s));
        MasterTableLockWait() = waitBefore;
        ASSERT_EQ(home.dialogs.seam->askedTexts().size(), 1);
        const QString said = home.dialogs.seam->askedTexts().first();
        EXPECT_TRUE(said.startsWith("Import aus \"Neu.csv\":\nEs wurde nichts eingelesen: Fehler beim Speichern von "
                                    + home.file("Platten.DAT") + ": "))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith("\nDie Tabelle Platten bleibt, wie sie war.")) << said.toStdString();
        EXPECT_FALSE(said.contains(" neu, ")) << said.toStdString();
        EXPECT_EQ(home.readFile("Platten.DAT"), file);
        EXPECT_EQ(testsupport::TableRecords(Platten), before);
        EXPECT_FALSE(Platten->Modified());
    }
    home.dialogs.seam->clearAsked();
    ASSERT_TRUE(ImportStammdatenExcel(Platten, s));
    EXPECT_EQ(home.dialogs.seam->askedTexts(), QStringList{"Platten aus Neu.csv eingelesen: 1 neu, 1 aktualisiert."});
    EXPECT_NE(home.readFile("Platten.DAT"), file);
    EXPECT_FALSE(Platten->Modified());
}

// Another user's settings file in the shared data folder names root's
// private file as the remnant list ("ResteDateiname") and as the boards'
// import list ("SDPlattenDateiname", to be renamed after reading): neither
// the editor's "Restbestand einlesen" nor its "Stammdaten importieren"
// reads it into the tables every user reads, nor renames it; the notice
// names the setting, the file and that user. The tables and the private
// file stay as they were.
TEST_P(ImportSuite, AListAnotherUsersSettingsFileNamesIsReadOnlyWhereHeCouldReadIt)
{
    OTHER_USER_OR_SKIP(other);
    ASSERT_TRUE(testsupport::OtherUser::share(home.path()));
    testsupport::PrivateFile secret;
    const QByteArray ini = "[Version]\r\nQuorix_Version=STD\r\nDatenbank=" + Program().DatabaseString.toUtf8() +
                           "\r\n[Grundwerte]\r\nResteDateiname=" + QFile::encodeName(secret.path()) + "\r\n";
    ASSERT_EQ(other.plant(home.path(), {{"FREMD.INI", ini}}), "ok");
    Program().MainIniPath = home.file("FREMD.INI");
    ReadSettings(CommandLine(QStringList{}));
    settings::set("SDPlattenDateiname", secret.path());
    settings::set("SDPlattenOptionen", "JJ"); // cleared first, renamed after
    const QStringList remnantsBefore = remnants();
    const QStringList boardsBefore = keys(Platten);
    home.dialogs.seam->clearAsked();
    EXPECT_FALSE(ReadRestbestand());
    ImportStammdatenExcel(QStringLiteral("SDPlatten"));
    const QStringList said = home.dialogs.seam->askedTexts();
    ASSERT_EQ(said.size(), 2) << said.join("\n").toStdString();
    for (const QString& words : said) {
        EXPECT_TRUE(words.startsWith(secret.path() + " wird nicht gelesen")) << words.toStdString();
        for (const QString& part : {home.file("FREMD.INI"), other.name()})
            EXPECT_TRUE(words.contains(part)) << part.toStdString() << " in " << words.toStdString();
    }
    EXPECT_TRUE(said[0].contains("ResteDateiname"));
    EXPECT_TRUE(said[1].contains("SDPlattenDateiname"));
    EXPECT_EQ(remnants(), remnantsBefore);
    EXPECT_EQ(keys(Platten), boardsBefore);
    secret.expectUntouched();
    settings::clearOrigins();
}

INSTANTIATE_TEST_SUITE_P(Backends, ImportSuite, testing::Values(Backend::Text, Backend::Sqlite, Backend::Postgres),
                         testsupport::backendName);

// The conversion into a database, run twice as a workshop would run it:
// values are read as the imports read them (a length with its unit, a
// number without one, a flag as "J" or "N"; anything else named, its field
// left empty); a remnant without an ID gets the lowest ID neither the
// database nor the file holds and is named; the second conversion changes
// nothing and adds nothing, also for those remnants, and says where it
// found them. Every table compared record by record.
class ConversionSuite : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        home.writeFile("Platten.DAT",
                       line({{1, "SP19"}, {2, "2,8 m"}, {3, "2070"}, {4, "1,9 cm"}, {5, "5-10"}, {12, "9,5"}, {19, "vielleicht"}})
                           + line({{1, "MDF19"}, {2, "2800"}, {3, "2,07 m"}, {4, "19"}, {7, "J"}, {12, "12 EUR"}, {19, "n"}}));
        home.writeFile("Rest.DAT", line({{2, "SP19"}, {3, "500"}, {4, "400"}, {5, "2"}})
                                       + line({{1, "0000"}, {2, "SP19"}, {3, "500"}, {4, "400"}, {5, "1"}})
                                       + line({{1, "0001"}, {2, "SP19"}, {3, "800"}, {4, "600"}, {5, "1"}})
                                       + line({{1, "0002"}, {2, "MDF19"}, {3, "700"}, {4, "600"}, {5, "1"}})
                                       + line({{1, "0004"}, {2, "MDF19"}, {3, "900"}, {4, "300"}, {5, "3"}})
                                       + line({{1, "0005"}, {2, "SP19"}, {3, "1,2 m"}, {4, "300"}, {5, "1"}})
                                       + line({{1, "0007"}, {2, "SP19"}, {3, "500"}, {4, "400"}, {5, "1"}})
                                       + line({{1, "0008"}, {2, "MDF19"}, {3, "500"}, {4, "400"}, {5, "1"}, {8, "vielleicht"}}));
        home.writeFile("Artikel.DAT", line({{1, "Griff"}, {3, "4,5"}}));
        for (const char* f : {"Stangen.DAT", "Kanten.DAT", "Service.DAT", "Kunden.DAT"})
            home.writeFile(f, QByteArray());
        QUORIX_SELECT_BACKEND(GetParam(), pgDatabase);
        CreateTables();
    }
    void TearDown() override { testsupport::FreeBackendTables(pgDatabase); }
    QMap<QString, QStringList> allRecords()
    {
        QMap<QString, QStringList> all;
        for (TDatenBank* t : {Artikel, Platten, Stangen, Kanten, Service, Kunden, Rest}) {
            t->Open();
            all[t->TableName()] = testsupport::TableRecords(t);
        }
        return all;
    }

    testsupport::ProgramHome home;
    QString pgDatabase;
};

TEST_P(ConversionSuite, ASecondConversionDoublesNothingAndNamesWhatItReadOtherwise)
{
    const QStringList problems = {
        "Platten.DAT, Zeile 1 (\"SP19\"), Anschnitt: \"5-10\" nennt Mindest- und Normalanschnitt; die Datenbank hält "
        "einen Anschnitt als eine Zahl; das Feld bleibt leer.",
        "Platten.DAT, Zeile 1 (\"SP19\"), Gr1_deaktiviert: \"vielleicht\" ist weder \"J\" noch \"N\"; das Feld bleibt leer.",
        "Platten.DAT, Zeile 2 (\"MDF19\"), Preis: \"12 EUR\" trägt eine Einheit (\"EUR\"), das Feld nimmt nur eine Zahl; das "
        "Feld bleibt leer.",
        "Rest.DAT, Zeile 8 (\"0008\"), Gesperrt: \"vielleicht\" ist weder \"J\" noch \"N\"; das Feld bleibt leer.",
    };
    QStringList notes;
    EXPECT_EQ(ConvertAllMasterData(&notes), problems);
    EXPECT_EQ(notes, (QStringList{
                         "Rest.DAT, Zeile 1: der Rest (SP19, 500 x 400) hat keine ID; er wurde mit der ID 3 übernommen.",
                         "Rest.DAT, Zeile 2: der Rest (SP19, 500 x 400) hat keine ID; er wurde mit der ID 6 übernommen.",
                     }));
    EXPECT_TRUE(ConvertAllMasterDataText(problems, notes)
                    .endsWith("\r\nRest.DAT, Zeile 2: der Rest (SP19, 500 x 400) hat keine ID; er wurde mit der ID 6 "
                              "übernommen."));
    EXPECT_EQ(ConvertAllMasterDataText({}, notes),
              "Konvertieren beendet!\r\n" + notes.join("\r\n"));
    const QMap<QString, QStringList> first = allRecords();
    // Sizes with their unit, flags as read.
    ASSERT_TRUE(LocateKey("SP19", Platten));
    EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2800);
    EXPECT_EQ(ParseFloat(Platten->GetField(4), 0), 19);
    EXPECT_EQ(Platten->GetField(5), QString());
    EXPECT_EQ(Platten->GetField(19), QString());
    ASSERT_TRUE(LocateKey("MDF19", Platten));
    EXPECT_EQ(ParseFloat(Platten->GetField(3), 0), 2070);
    EXPECT_EQ(Platten->GetField(7), "J");
    EXPECT_EQ(Platten->GetField(19), "N");
    EXPECT_EQ(Platten->GetField(12), QString());
    QStringList remnants;
    for (const QString& r : first.value("Rest"))
        remnants << r.section('|', 0, 4);
    EXPECT_EQ(remnants, (QStringList{"1|SP19|800|600|1", "2|MDF19|700|600|1", "3|SP19|500|400|2", "4|MDF19|900|300|3",
                                     "5|SP19|1200|300|1", "6|SP19|500|400|1", "7|SP19|500|400|1", "8|MDF19|500|400|1"}));

    // The second conversion: the same problems, no record more or changed.
    notes.clear();
    EXPECT_EQ(ConvertAllMasterData(&notes), problems);
    EXPECT_EQ(notes, (QStringList{
                         "Rest.DAT, Zeile 1: der Rest ohne ID (SP19, 500 x 400) steht schon als ID 3 in der Datenbank; er "
                         "wurde dorthin übernommen, nicht noch einmal angelegt.",
                         "Rest.DAT, Zeile 2: der Rest ohne ID (SP19, 500 x 400) steht schon als ID 6 in der Datenbank; er "
                         "wurde dorthin übernommen, nicht noch einmal angelegt.",
                     }));
    EXPECT_EQ(allRecords(), first);
    FreeTables();
    QuorixDataModule().Disconnect();
    CreateTables();
    EXPECT_EQ(allRecords(), first);

    // A remnant the database lost since (deleted) comes in again, under a
    // new ID, the other one stays where it was found.
    ASSERT_TRUE(LocateKey("6", Rest));
    Rest->Delete();
    notes.clear();
    EXPECT_EQ(ConvertAllMasterData(&notes), problems);
    EXPECT_EQ(notes.value(1), "Rest.DAT, Zeile 2: der Rest (SP19, 500 x 400) hat keine ID; er wurde mit der ID 6 übernommen.");
    EXPECT_EQ(allRecords(), first);
}

// A number the conversion reads is read by the decimal mark its column,
// else its file, shows, as the remnant list reads its numbers: a form that
// mark leaves in doubt ("1.000" where nothing tells, "1.250" in a file that
// writes "4.5") is named with every line it stands on, and nothing fails.
TEST_P(ConversionSuite, ANumberTheFileLeavesInDoubtIsNamedWithItsLines)
{
    home.writeFile("Rest.DAT", line({{1, "0001"}, {2, "SP19"}, {3, "500"}, {4, "400"}, {5, "1.000"}})
                                   + line({{1, "0002"}, {2, "SP19"}, {3, "800"}, {4, "600"}, {5, "1.000"}})
                                   + line({{1, "0003"}, {2, "MDF19"}, {3, "900"}, {4, "300"}, {5, "3"}}));
    home.writeFile("Artikel.DAT", line({{1, "Griff"}, {3, "4.5"}}) + line({{1, "Knopf"}, {3, "1.250"}}));
    home.writeFile("Platten.DAT", line({{1, "SP19"}, {2, "2800"}, {3, "2070"}, {4, "19"}, {12, "9,5"}, {13, "1.000"}}));
    QStringList notes;
    EXPECT_EQ(ConvertAllMasterData(&notes), QStringList());
    EXPECT_EQ(notes, (QStringList{
                         "Diese Zahlen können mit einem Tausendertrennzeichen geschrieben sein; nach dem Dezimalzeichen "
                         "der Datei wurden sie so gelesen: \"1.250\" als 1,25 (Artikel.DAT, Zeile 2).",
                         "Bei diesen Zahlen zeigt die Datei nicht, ob \".\" oder \",\" das Dezimalzeichen ist; sie "
                         "wurden so gelesen: \"1.000\" als 1000 (Rest.DAT, Zeilen 1, 2).",
                     }));
    EXPECT_TRUE(ConvertAllMasterDataText({}, notes).startsWith("Konvertieren beendet!\r\n"));
    const QMap<QString, QStringList> all = allRecords();
    QStringList remnants;
    for (const QString& r : all.value("Rest"))
        remnants << r.section('|', 0, 4);
    EXPECT_EQ(remnants, (QStringList{"1|SP19|500|400|1000", "2|SP19|800|600|1000", "3|MDF19|900|300|3"}));
    ASSERT_TRUE(LocateKey("Knopf", Artikel));
    EXPECT_EQ(ParseFloat(Artikel->GetField(3), 0), 1.25);
    // A file whose numbers write the decimal comma reads "1.000" as a
    // thousand without a doubt.
    ASSERT_TRUE(LocateKey("SP19", Platten));
    EXPECT_EQ(ParseFloat(Platten->GetField(13), 0), 1000);
}

INSTANTIATE_TEST_SUITE_P(Databases, ConversionSuite, testing::Values(Backend::Sqlite, Backend::Postgres),
                         testsupport::backendName);

// The lines of a remnant list, and what the user is told of them.
TEST(MasterDataImport, RemnantListLines)
{
    ScopedNumberFormat german{QStringLiteral(",.")};
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append("HPL,x,1,800,600," + QString::number(i + 1));
    const struct {
        QStringList lines;
        QList<int> noRemnant, badId, takenId;
        QStringList remnants; // "line:id:material:count:length:width"
        const char* report;
    } cases[] = {
        {{}, {}, {}, {}, {}, "Der Restbestand wurde nicht eingelesen: R.csv ergibt keinen Rest.\nDie Datei ist leer.\nDie Reste bleiben, wie sie waren."},
        {{"", "   ", "\"\""}, {}, {}, {}, {}, "Der Restbestand wurde nicht eingelesen: R.csv ergibt keinen Rest.\nDie Datei ist leer.\nDie Reste bleiben, wie sie waren."},
        {{";;;;;"}, {1}, {}, {}, {}, nullptr},
        {twelve, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}, {}, {},
         "Der Restbestand wurde nicht eingelesen: R.csv ergibt keinen Rest.\n12 Zeilen ergeben keinen Rest (Zeilen 1, 2, 3, 4, 5, 6, 7, 8, ...): "
         "Anzahl, Länge und Breite müssen Zahlen über 0 sein, die Felder durch \";\" getrennt (Material;;Anzahl;Länge;Breite;ID).\n"
         "Die Reste bleiben, wie sie waren."},
        {{"HPL;x;2;800;600;17", "\"MDF 19\";\"x\";\"1\";\"900\";\"300,5\";\"0020\""}, {}, {}, {},
         {"1:17:HPL:2:800:600", "2:20:MDF 19:1:900:300.5"}, ""},
        {{"A;x;1;800;600;", "B;x;1;800;600;0", "C;x;1;800;600;1", "D;x;1;800;600;3"}, {}, {}, {},
         {"1:2:A:1:800:600", "2:4:B:1:800:600", "3:1:C:1:800:600", "4:3:D:1:800:600"},
         "Restbestand aus R.csv eingelesen: 4 Reste.\nOhne ID (leer oder 0) bekam jeder dieser Reste eine neue ID: "
         "Zeile 1: ID 2, Zeile 2: ID 4."},
        {{"A;x;-1;800;600;1", "B;x;1;0;600;2", "C;x;1;800;abc;3", "D;x;1;800;600;-4", "E;x;1;800;600;2,5", "F;x;1;800;600;1"},
         {1, 2, 3}, {4, 5}, {}, {"6:1:F:1:800:600"}, nullptr},
        {{"A;x;1;800;600;5", "B;x;1;800;600;5", "C;x;1;800;600;05"}, {}, {}, {2, 3}, {"1:5:A:1:800:600"},
         "Restbestand aus R.csv eingelesen: 1 Rest.\n2 Zeilen ergeben keinen Rest (Zeilen 2, 3): die ID steht schon in einer Zeile davor."},
        // An ID beyond what an ID holds is no ID, however many digits it has.
        {{"A;x;1;800;600;99999999999", "B;x;1;800;600;", "C;x;1;800;600;2147483647", "D;x;1;800;600;2147483648"},
         {}, {1, 4}, {}, {"2:1:B:1:800:600", "3:2147483647:C:1:800:600"},
         "Restbestand aus R.csv eingelesen: 2 Reste.\n2 Zeilen ergeben keinen Rest (Zeilen 1, 4): die ID ist keine ganze Zahl "
         "(höchstens 2147483647).\nOhne ID (leer oder 0) bekam dieser Rest eine neue ID: Zeile 2: ID 1."},
        // Counts and sizes are read as the order imports read numbers of
        // other programs: what nothing in the list decides is read as the
        // number format in force reads it and named, each text with every
        // line it stands in ...
        {{"A;x;1;1.000;600;1", "B;x;1;2.070;800;2", "C;x;1;1.000;500;3", "D;x;0;1.250;500;4", "E;x;1.000;900;300;5"},
         {4}, {}, {},
         {"1:1:A:1:1000:600", "2:2:B:1:2070:800", "3:3:C:1:1000:500", "5:5:E:1000:900:300"},
         "Restbestand aus R.csv eingelesen: 4 Reste.\n1 Zeile ergibt keinen Rest (Zeile 4): Anzahl, Länge und Breite müssen "
         "Zahlen über 0 sein, die Felder durch \";\" getrennt (Material;;Anzahl;Länge;Breite;ID).\nBei diesen Zahlen zeigt "
         "die Datei nicht, ob \".\" oder \",\" das Dezimalzeichen ist; sie wurden so gelesen: \"1.000\" als 1000 "
         "(Zeilen 1, 3, 5), \"2.070\" als 2070 (Zeile 2)."},
        // ... and what the list decides, by its column or else by all its
        // numbers, is read so: a list that writes "1.234,5" groups
        // thousands with ".", one that writes "600.5" has "." as its
        // decimal point. A text a thousands mark may have written that the
        // list's point makes a fraction of is named with every line, the
        // count's as the sizes': a remnant 1 mm long is no surprise then.
        {{"A;x;1;1.000;600;1", "B;x;1;1.234,5;800;2"}, {}, {}, {}, {"1:1:A:1:1000:600", "2:2:B:1:1234.5:800"}, ""},
        {{"A;x;1;1.000;600.5;1", "B;x;1.000;2.070;700.5;2", "C;x;2;1.000;500;3"}, {}, {}, {},
         {"1:1:A:1:1:600.5", "2:2:B:1:2.07:700.5", "3:3:C:2:1:500"},
         "Restbestand aus R.csv eingelesen: 3 Reste.\nDiese Zahlen können mit einem Tausendertrennzeichen geschrieben sein; "
         "nach dem Dezimalzeichen der Datei wurden sie so gelesen: \"1.000\" als 1 (Zeilen 1, 2, 3), \"2.070\" als 2,07 "
         "(Zeile 2)."},
        // A count is a whole number.
        {{"A;x;1,5;800;600;1", "B;x;2;800;600;2"}, {}, {}, {}, {"2:2:B:2:800:600"},
         "Restbestand aus R.csv eingelesen: 1 Rest.\n1 Zeile ergibt keinen Rest (Zeile 1): die Anzahl ist keine ganze Zahl."},
        // A size keeps the unit written after it; another unit, a width
        // below the narrowest board part, a length that rounds to nothing
        // or a size beyond any board is named with its line.
        {{"A;x;1;2,8 m;12 cm;1", "B;x;1;800mm;600;2", "C;x;1;800;0,1;3", "D;x;1;800;0,04;4", "E;x;1;800;0,15;5",
          "F;x;1;800 Zoll;600;6", "G;x;1;0,04;600;7", "H;x;1;800;2000 m;8"},
         {}, {}, {}, {"1:1:A:1:2800:120", "2:2:B:1:800:600", "5:5:E:1:800:0.15"},
         "Restbestand aus R.csv eingelesen: 3 Reste.\nDiese Zeilen ergeben keinen Rest:\n"
         "Zeile 3: Breite \"0,1\" ist zu klein (mindestens 0,2).\nZeile 4: Breite \"0,04\" ist zu klein (mindestens 0,2).\n"
         "Zeile 6: Länge \"800 Zoll\" ist in \"Zoll\" angegeben, eingelesen werden Längen in m, cm oder mm.\n"
         "Zeile 7: Länge \"0,04\" ist zu klein (mindestens 0,1).\n"
         "Zeile 8: Breite \"2000 m\" ist zu groß (höchstens 100.000 mm)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.join(" / ").toStdString());
        const TRemnantList list = ParseRemnantList(c.lines);
        EXPECT_EQ(list.NoRemnant, c.noRemnant);
        EXPECT_EQ(list.BadId, c.badId);
        EXPECT_EQ(list.TakenId, c.takenId);
        QStringList got;
        for (const TListedRemnant& r : list.Remnants)
            got.append(QStringLiteral("%1:%2:%3:%4:%5:%6").arg(r.Line).arg(r.Id).arg(r.Material).arg(r.Count).arg(r.Length).arg(r.Width));
        EXPECT_EQ(got, c.remnants);
        if (c.report) {
            EXPECT_EQ(RemnantListReport(list, "R.csv"), QString::fromUtf8(c.report));
        }
    }
}

TEST(MasterDataImport, SizeFieldsAndTheirUnits)
{
    testsupport::ProgramHome home;
    home.writeFile("Platten.DAT", line({{1, "SP19"}, {2, "2800"}, {4, "16"}, {12, "9"}, {15, "4"}}));
    home.writeFile("Stangen.DAT", QByteArray());
    CreateTables();
    Platten->Open();
    ASSERT_TRUE(LocateKey("SP19", Platten));
    // A value the field cannot take leaves it as it was and is named; a
    // unit written in a size cell is the import's own or the cell is named.
    const struct {
        const char* field;
        const char* text;
        int unit;
        int column;
        const char* stored; // what the column holds afterwards
        const char* problem; // part of the reason; "" when written
    } cases[] = {
        {"Laenge1", "2,5", 0, 2, "2500", ""},
        {"Laenge1", "2,5", 1, 2, "25", ""},
        {"Breite1", "600", 2, 3, "600", ""},
        {"Laenge10", "3", 0, 34, "3000", ""},
        {"Preis", "2,5", 0, 12, "2,5", ""},
        {"Breite2", "0", 0, 9, "", ""},
        {"Länge", "2.800", 2, 2, "2800", ""},               // the text table's name; a thousands mark
        {"Laenge1", "2800,5", 2, 2, "2800,5", ""},
        {"Laenge1", "0,5 m", 0, 2, "500", ""},              // the import's unit written out
        {"Laenge1", "250 cm", 1, 2, "2500", ""},
        {"Laenge1", "12,5cm", 1, 2, "125", ""},
        {"Laenge1", "zwei Meter", 2, 2, "125", "Laenge1 \"zwei Meter\" ist keine Zahl"},
        {"Laenge1", "0,5 m", 2, 2, "125", "Laenge1 \"0,5 m\" ist in \"m\" angegeben, eingelesen werden Größen in mm"},
        {"Laenge1", "12,5cm", 2, 2, "125", "ist in \"cm\" angegeben"},
        {"Staerke", "19", 2, 4, "19", ""},                  // the database's name in a text table
        {"Stärke", "dick", 2, 4, "19", "Stärke \"dick\" ist keine Zahl"},
        {"Preis", "12.5", 2, 12, "12,5", ""},              // a decimal point as the imports read it
        {"Preis", "neun Euro", 2, 12, "12,5", "ist keine Zahl"},
        {"Bestand1", "7", 2, 15, "7", ""},
        {"Bestand", "2,5", 2, 15, "7", "Bestand \"2,5\" ist keine ganze Zahl"},
        {"Info1", "x", 2, 0, "", "Das Feld \"Info1\" gibt es in der Tabelle Platten nicht"},
        // Any other length (thickness, kerf, trims, oversizes) is in mm
        // whatever the import's unit; "m", "cm" or "mm" written is honoured.
        {"Staerke", "18", 0, 4, "18", ""},
        {"Staerke", "19 mm", 0, 4, "19", ""},
        {"Stärke", "1,9 cm", 2, 4, "19", ""},
        {"Staerke", "0,016 m", 1, 4, "16", ""},
        {"Staerke", "19mm", 2, 4, "19", ""},
        {"Staerke", "19 Zoll", 2, 4, "19", "Staerke \"19 Zoll\" ist in \"Zoll\" angegeben, eingelesen werden Längen in m, cm oder mm"},
        {"Schnittstärke", "0,44 cm", 0, 6, "4,4", ""},
        {"Schnittstaerke", "4,4 mm dick", 2, 6, "4,4", "ist in \"mm dick\" angegeben"},
        {"AnschnittLinks", "1 cm", 0, 59, "10", ""},
        {"ÜbermassL", "0,5 m", 2, 46, "500", ""},
        {"UebermassB", "2", 0, 47, "2", ""},
        {"Anschnitt", "1 cm", 0, 5, "10", ""},
        {"Anschnitt", "0,5cm - 1 cm", 0, 5, "5-10", ""},    // a minimum and a normal trim
        {"Anschnitt", "5-zehn", 2, 5, "5-10", "Anschnitt \"5-zehn\" ist keine Zahl"},
        // A number that is no length names a unit written with it.
        {"Preis", "12,5 €", 2, 12, "12,5", "Preis \"12,5 €\" trägt eine Einheit (\"€\")"},
        {"Preis", "9€", 2, 12, "12,5", "trägt eine Einheit (\"€\")"},
        {"Preis", "9", 2, 12, "9", ""},
        {"Gewicht", "12 kg", 2, 13, "", "Gewicht \"12 kg\" trägt eine Einheit (\"kg\")"},
        {"Bestand", "7 Stück", 2, 15, "7", "trägt eine Einheit (\"Stück\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2 %3").arg(c.field, QString::fromUtf8(c.text)).arg(c.unit).toStdString());
        const QString problem = SetImportedField(Platten, QString::fromUtf8(c.field), QString::fromUtf8(c.text), c.unit);
        if (*c.problem) {
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem))) << problem.toStdString();
        } else {
            EXPECT_EQ(problem, QString());
        }
        if (c.column > 0) {
            EXPECT_EQ(Platten->GetField(c.column), QString::fromUtf8(c.stored));
        }
    }
    EXPECT_EQ(ImportFieldIndex(Platten, "Hoehe1"), -1);
    EXPECT_EQ(ImportedFileName("/x/Platten.xlsx"), "/x/Platten_Eingelesen.XLSX");
    // The bars' text table holds lengths the database has no field for
    // ("Länge11" to "Länge20"): sizes all the same, read in the import's unit.
    Stangen->Open();
    Stangen->Append();
    Stangen->SetField(1, "ALU");
    EXPECT_EQ(SetImportedField(Stangen, "Laenge11", "2,5", 0), QString());
    EXPECT_EQ(Stangen->GetField(28), "2500");
    EXPECT_TRUE(SetImportedField(Stangen, "Länge12", "250 cm", 0).contains("ist in \"cm\" angegeben"));
    EXPECT_EQ(Stangen->GetField(29), QString());
    EXPECT_EQ(SetImportedField(Stangen, "Schnittstärke", "0,4 cm", 0), QString());
    EXPECT_EQ(Stangen->GetField(4), "4");
    FreeTables();
}

TEST(MasterDataImport, ConvertAllTextTablesIntoTheDatabase)
{
    testsupport::ProgramHome home;
    home.writeFile("Platten.DAT", line({{1, "SP19"}, {2, "2800"}}));
    home.writeFile("Artikel.DAT", line({{1, "Griff"}}));
    home.writeFile("Rest.DAT", line({{1, "0007"}, {2, "SP19"}, {3, "500"}, {4, "400"}, {5, "1"}}));
    for (const char* f : {"Stangen.DAT", "Kanten.DAT", "Service.DAT", "Kunden.DAT"})
        home.writeFile(f, QByteArray());
    Program().DatabaseMode = true;
    Program().DatabaseString = QStringLiteral("Provider=SQLite;Data Source=Stammdaten.db3");
    CreateTables();
    const QStringList problems = ConvertAllMasterData();
    EXPECT_EQ(problems, QStringList());
    EXPECT_EQ(ConvertAllMasterDataText(problems), "Konvertieren beendet!");
    FreeTables();
    QuorixDataModule().Disconnect();
    CreateTables();
    for (TDatenBank* t : {Platten, Artikel, Rest})
        t->Open();
    EXPECT_TRUE(LocateKey("SP19", Platten));
    EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2800);
    EXPECT_TRUE(LocateKey("Griff", Artikel));
    EXPECT_TRUE(LocateKey("7", Rest));
    FreeTables();
    QuorixDataModule().Disconnect();
}

// What the conversion cannot take over is named with its table and line, and
// it reports success only when every table came over whole: a key twice keeps
// its first line, a damaged line is no record, a missing table is named.
TEST(MasterDataImport, ConversionNamesWhatItCouldNotTakeOver)
{
    testsupport::ProgramHome home;
    const QString longKey = QString("LANG-").repeated(12);
    home.writeFile("Platten.DAT",
                   line({{1, "SP19"}, {2, "2800"}, {12, "9,5"}, {14, "SP-2800"}})          // 1
                       + line({{1, "HPL1"}, {2, "3050"}})                                   // 2
                       + line({{1, "SP19"}, {2, "1000"}})                                   // 3: twice
                       + QByteArray("\x01\x02\xff\x03GARBAGE|\x7f\x05|\r\n")               // 4: damaged
                       + line({{1, "sp19"}, {12, "1"}})                                     // 5: twice in another case
                       + line({{1, longKey}, {2, "2000"}})                                  // 6
                       + line({{1, longKey.left(50) + "ANDERS"}, {2, "2100"}})              // 7: cut to line 6's
                       + line({{2, "500"}})                                                 // 8: no key
                       + line({{1, "MDF19"}, {2, "zwei"}, {3, "2070"}, {4, "neunzehn"}, {12, "elf"}, {15, "2,5"}})); // 9
    home.writeFile("Rest.DAT", line({{1, "0007"}, {2, "SP19"}, {3, "500"}, {4, "400"}, {5, "1"}})
                                   + line({{1, "7"}, {2, "HPL1"}, {3, "600"}, {4, "300"}, {5, "1"}})
                                   + line({{1, "abc"}, {2, "MDF19"}, {3, "700"}, {4, "300"}, {5, "1"}})
                                   + line({{1, "99999999999"}, {2, "MDF19"}, {3, "800"}, {4, "300"}, {5, "2"}})
                                   + line({{1, "8"}, {2, "MDF19"}, {3, "900"}, {4, "zwei"}, {5, "1"}}));
    for (const char* f : {"Artikel.DAT", "Kanten.DAT", "Service.DAT", "Kunden.DAT"})
        home.writeFile(f, QByteArray());
    // No Stangen.DAT.
    Program().DatabaseMode = true;
    Program().DatabaseString = QStringLiteral("Provider=SQLite;Data Source=Stammdaten.db3");
    CreateTables();
    const QStringList problems = ConvertAllMasterData();
    const QString all = problems.join("\n");
    SCOPED_TRACE(all.toStdString());
    const QStringList expected = {
        "Platten.DAT, Zeile 3: der Schlüssel \"SP19\" steht schon in Zeile 1; übernommen wurde die Zeile 1, diese nicht.",
        "Platten.DAT, Zeile 4 ist kein Datensatz (sie enthält Steuerzeichen); nicht übernommen.",
        "Platten.DAT, Zeile 5: der Schlüssel \"sp19\" steht schon in Zeile 1; übernommen wurde die Zeile 1, diese nicht.",
        "Platten.DAT, Zeile 7: der Schlüssel \"" + longKey.left(50) + "\" steht schon in Zeile 6; übernommen wurde die Zeile 6, diese nicht.",
        "Platten.DAT, Zeile 8 hat keinen Schlüssel; nicht übernommen.",
        "Platten.DAT, Zeile 9 (\"MDF19\"), Länge: \"zwei\" ist keine Zahl; das Feld bleibt leer.",
        "Platten.DAT, Zeile 9 (\"MDF19\"), Stärke: \"neunzehn\" ist keine Zahl; das Feld bleibt leer.",
        "Platten.DAT, Zeile 9 (\"MDF19\"), Preis: \"elf\" ist keine Zahl; das Feld bleibt leer.",
        "Platten.DAT, Zeile 9 (\"MDF19\"), Bestand: \"2,5\" ist keine ganze Zahl; das Feld bleibt leer.",
        "Stangen.DAT fehlt; die Tabelle Stangen wurde nicht übernommen.",
        "Rest.DAT, Zeile 2: der Schlüssel \"7\" steht schon in Zeile 1; übernommen wurde die Zeile 1, diese nicht.",
        "Rest.DAT, Zeile 3: die ID \"abc\" ist keine ganze Zahl von 1 bis 2147483647; nicht übernommen.",
        "Rest.DAT, Zeile 4: die ID \"99999999999\" ist keine ganze Zahl von 1 bis 2147483647; nicht übernommen.",
        "Rest.DAT, Zeile 5 (\"8\"), Breite: \"zwei\" ist keine Zahl; das Feld bleibt leer.",
    };
    EXPECT_EQ(problems, expected);
    const QString text = ConvertAllMasterDataText(problems);
    EXPECT_TRUE(text.startsWith("Konvertieren beendet, aber nicht alles wurde übernommen:"));
    EXPECT_FALSE(text.contains("Konvertieren beendet!"));
    FreeTables();
    QuorixDataModule().Disconnect();
    CreateTables();
    for (TDatenBank* t : {Platten, Rest})
        t->Open();
    QStringList keys;
    if (Platten->First())
        do
            keys << Platten->GetField(1);
        while (Platten->Next());
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"HPL1", longKey.left(50), "MDF19", "SP19"}));
    ASSERT_TRUE(LocateKey("SP19", Platten));
    EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2800);
    EXPECT_EQ(Platten->GetField(12), "9,5");
    EXPECT_EQ(Platten->GetField(14), "SP-2800");
    ASSERT_TRUE(LocateKey(longKey, Platten));
    EXPECT_EQ(ParseFloat(Platten->GetField(2), 0), 2000);
    ASSERT_TRUE(LocateKey("MDF19", Platten));
    EXPECT_EQ(Platten->GetField(2), QString());
    EXPECT_EQ(ParseFloat(Platten->GetField(3), 0), 2070);
    EXPECT_EQ(Platten->GetField(4), QString());
    EXPECT_EQ(Platten->GetField(12), QString());
    ASSERT_TRUE(LocateKey("7", Rest));
    EXPECT_EQ(Rest->GetField(2), "SP19");
    ASSERT_TRUE(LocateKey("8", Rest));
    EXPECT_EQ(ParseFloat(Rest->GetField(3), 0), 900);
    EXPECT_EQ(Rest->GetField(4), QString());
    // The remnants without a whole-number ID did not come in under another.
    EXPECT_FALSE(LocateKey("1", Rest));
    EXPECT_FALSE(LocateKey("2", Rest));
    // A second conversion updates what the first took over and names the same lines.
    EXPECT_EQ(ConvertAllMasterData(), expected);
    FreeTables();
    QuorixDataModule().Disconnect();
}

} // namespace
