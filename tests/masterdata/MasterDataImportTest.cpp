// The master-data imports: boards from .xls and .xlsx sheets by a column
// mapping, the remnant stock file, and the conversion into the database.

#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/ProgramState.h"
#include "masterdata/MasterDataImport.h"
#include "masterdata/Services.h"
#include "platform/Spreadsheet.h"
#include "tests/workspace/MasterDataFixture.h"
#include "tests/support/foundation/MasterBackend.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
        s.FileName = home.file(file);
        s.Unit = 0; // m
        s.StartRow = 3;
        const QString key = Platten->FieldName(db() ? Platten->MapColumn(1, false) : 1);
        s.Fields = {{key, "A", ""}, {"Laenge1", "B", ""}, {"Breite1", "C", ""}, {"Preis", "D", ""},
                    {db() ? "Staerke" : "Stärke", "E", ""}, {"Hoehe1", "E", ""}};
        return s;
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
    broken.FileName = home.file("Kaputt.xlsx");
    broken.RenameAfter = true;
    EXPECT_FALSE(ImportStammdatenExcel(Platten, broken));
    EXPECT_EQ(keys(Platten), (QStringList{"ALT", "SP19"}));
    EXPECT_TRUE(QFileInfo::exists(home.file("Kaputt.xlsx")));
    broken.FileName = home.file("Fehlt.xlsx");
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

INSTANTIATE_TEST_SUITE_P(Backends, ImportSuite, testing::Values(Backend::Text, Backend::Sqlite, Backend::Postgres),
                         testsupport::backendName);

TEST(MasterDataImport, SizeFieldsAndTheirUnits)
{
    testsupport::ProgramHome home;
    home.writeFile("Platten.DAT", line({{1, "SP19"}}));
    CreateTables();
    Platten->Open();
    ASSERT_TRUE(LocateKey("SP19", Platten));
    const struct {
        const char* field;
        const char* text;
        int unit;
        int column;
        const char* stored;
    } cases[] = {{"Laenge1", "2,5", 0, 2, "2.500,0"}, {"Laenge1", "2,5", 1, 2, "25,0"}, {"Breite1", "600", 2, 3, "600,0"},
                 {"Laenge10", "3", 0, 34, "3.000,0"}, {"Preis", "2,5", 0, 12, "2,5"},   {"Breite2", "0", 0, 9, ""}};
    for (const auto& c : cases) {
        SetImportedField(Platten, c.field, c.text, c.unit);
        EXPECT_EQ(Platten->GetField(c.column), QString::fromUtf8(c.stored)) << c.field << " " << c.unit;
    }
    SetImportedField(Platten, "Hoehe1", "5", 0); // no such field: nothing
    EXPECT_EQ(ImportFieldIndex(Platten, "Hoehe1"), -1);
    EXPECT_EQ(ImportedFileName("/x/Platten.xlsx"), "/x/Platten_Eingelesen.XLSX");
    FreeTables();
}

TEST(MasterDataImport, ConvertAllTextTablesIntoTheDatabase)
{
    testsupport::ProgramHome home;
    home.writeFile("Platten.DAT", line({{1, "SP19"}, {2, "2800"}}));
    home.writeFile("Artikel.DAT", line({{1, "Griff"}}));
    home.writeFile("Rest.DAT", line({{1, "0007"}, {2, "SP19"}, {3, "500"}, {4, "400"}, {5, "1"}}));
    Program().DatabaseMode = true;
    Program().DatabaseString = QStringLiteral("Provider=SQLite;Data Source=Stammdaten.db3");
    CreateTables();
    ConvertAllMasterData();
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

} // namespace
