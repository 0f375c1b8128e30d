// Import definitions (*.IMP): fields into columns by number and heading,
// defaults, the quantity factor, sizes, master-data targets, the start line,
// unknown columns, and the quick import.

#include "tests/masterdata/ImportDefinitionFixture.h"
#include "masterdata/ExcelImport.h"
#include "masterdata/ImportProgress.h"
#include "platform/Memory.h"
#include "platform/OutsideText.h"
#include "foundation/CutSize.h"
#include "workspace/OrderReading.h"

#include <QDir>
#include <QFile>

TEST_F(ImportDefinitionTest, FieldsGoToTheirColumns)
{
    home.writeFile("teile.txt", "A1;3;;SP19;1234,5;600\r\nB2;2\r\n\r\n");
    const QString def = definition(QStringLiteral("teile.IMP"), home.file("teile.txt"),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral(" Bemerkung=ohne "),
                                    QStringLiteral("plattenart"), QStringLiteral("5"), QStringLiteral("Breite")});
    ImportQuantityFactor() = 5;
    ImportByDefinition(def, QString());
    EXPECT_TRUE(notices().isEmpty()) << notices().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(cell(1, 1), QStringLiteral("A1"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("15"));          // 3 times the factor 5
    EXPECT_EQ(cell(3, 1), QStringLiteral("ohne"));        // the default of an empty field
    EXPECT_EQ(cell(4, 1), QStringLiteral("SP19"));        // by heading, case ignored
    EXPECT_EQ(cell(5, 1), QStringLiteral("1.234,5"));     // one decimal, thousands separated
    EXPECT_EQ(cell(6, 1), QStringLiteral("600,0"));
    // A line of two fields still gets the default of the third field.
    EXPECT_EQ(cell(1, 2), QStringLiteral("B2"));
    EXPECT_EQ(cell(2, 2), QStringLiteral("10"));
    EXPECT_EQ(cell(3, 2), QStringLiteral("ohne"));
    EXPECT_EQ(cell(4, 2), QString());
    // The blank last line is no part; the order field names the data file.
    EXPECT_EQ(ImportState().ImportRowCursor, 3);
    EXPECT_EQ(cell(1, 3), QString());
    EXPECT_EQ(Order().Header.text(QStringLiteral("Auftragsdatei")), QStringLiteral("teile.WOP"));
}

// A list written with decimal points: every number shows its point as a
// decimal point, and a field that writes "." as its decimal point reads
// "1.200" as 1,2. A quantity "1.000" in a file that shows both marks is
// read as the number format in force reads it, and named.
TEST_F(ImportDefinitionTest, DecimalPointsOfOtherProgramsStayDecimalPoints)
{
    home.writeFile("punkt.txt", "A;2;1234.5;560.25\r\nB;1;60.5;1.200\r\nC;1.000;1.234,5;19.5\r\n");
    const QString def = definition(QStringLiteral("punkt.IMP"), home.file("punkt.txt"),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("6")});
    ImportByDefinition(def, QString());
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices().first().contains(QStringLiteral("\"1.000\" als 1000 (Datei-Zeile 3)"))) << notices().first().toStdString();
    EXPECT_EQ(cell(5, 1), QStringLiteral("1.234,5"));
    EXPECT_EQ(cell(6, 1), QStringLiteral("560,3")); // one decimal, as every size of a definition
    EXPECT_EQ(cell(5, 2), QStringLiteral("60,5"));
    EXPECT_EQ(cell(6, 2), QStringLiteral("1,2"));
    EXPECT_EQ(cell(2, 3), QStringLiteral("1000"));
    EXPECT_EQ(cell(5, 3), QStringLiteral("1.234,5"));
    EXPECT_EQ(cell(6, 3), QStringLiteral("19,5"));
}

TEST_F(ImportDefinitionTest, AnySeparatorAndTheStartLine)
{
    home.writeFile("zwei.txt", "Kopf\r\nX::4\r\n");
    const QString def = definition(QStringLiteral("zwei.IMP"), home.file("zwei.txt"),
                                   {QStringLiteral("1"), QStringLiteral("2")}, QStringLiteral("::"), 2);
    ImportByDefinition(def, QString());
    EXPECT_EQ(cell(1, 1), QStringLiteral("X"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("4"));

    Order().Reset();
    ImportState() = TImportState();
    const QString late = definition(QStringLiteral("spaet.IMP"), home.file("zwei.txt"),
                                    {QStringLiteral("1"), QStringLiteral("2")}, QStringLiteral("::"), 3);
    ImportByDefinition(late, QString());
    EXPECT_EQ(cell(1, 1), QString());
    EXPECT_LE(ImportState().ImportRowCursor, 1);
}

TEST_F(ImportDefinitionTest, UnknownColumnsAreNamedOnTheFirstRowOnly)
{
    home.writeFile("drei.txt", "a;1;b;c\r\nd;2;e;f\r\n");
    const QString def = definition(QStringLiteral("drei.IMP"), home.file("drei.txt"),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Farbe"), QStringLiteral("99")});
    ImportByDefinition(def, QString());
    EXPECT_EQ(notices(), (QStringList{QStringLiteral("Spalte \"Farbe\" nicht gefunden!"),
                                      QStringLiteral("Spalte \"99\" nicht gefunden!")}));
    EXPECT_EQ(cell(1, 2), QStringLiteral("d"));
    // Appended rows name nothing.
    seam->clearAsked();
    ImportState().ImportRowCursor = Order().SG_Quorix.GetRowCount();
    ImportByDefinition(def, QString());
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_EQ(cell(1, 4), QStringLiteral("d"));
}

TEST_F(ImportDefinitionTest, MasterDataTargets)
{
    // "S_Preis" before the sizes: the row is still an article.
    home.writeFile("preis.txt", "Griff;12.5;100;50\r\n");
    const QString def = definition(QStringLiteral("preis.IMP"), home.file("preis.txt"),
                                   {QStringLiteral("4"), QStringLiteral("S_Preis"), QStringLiteral("5"),
                                    QStringLiteral("6")});
    ImportByDefinition(def, QString());
    ASSERT_TRUE(LocateKey(QStringLiteral("Griff"), Artikel));
    EXPECT_EQ(Artikel->GetField(3), QStringLiteral("12,5"));
    EXPECT_EQ(cell(5, 1), QStringLiteral("100,0"));

    // "Stammdaten." creates a missing board silently and stores the value unchanged.
    Order().Reset();
    ImportState() = TImportState();
    home.writeFile("platte.txt", "NEU19;2800;2070;Holz AG\r\n");
    const QString silent = definition(QStringLiteral("platte.IMP"), home.file("platte.txt"),
                                      {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                       QStringLiteral("Stammdaten.Lieferant")});
    ImportByDefinition(silent, QString());
    ASSERT_TRUE(LocateKey(QStringLiteral("NEU19"), Platten));
    EXPECT_EQ(Platten->GetField(45), QStringLiteral("Holz AG"));
    EXPECT_EQ(Platten->GetField(15), QStringLiteral("1000"));
    EXPECT_EQ(Platten->GetField(7), QStringLiteral("J"));

    // What the text table cannot hold is stored in its Latin form and named
    // in the import's notice; the row finds the board by that form.
    Order().Reset();
    ImportState() = TImportState();
    seam->clearAsked();
    home.writeFile("polnisch.txt", QString::fromUtf8("ŁÓDŹ19;2800;2070;Łąka AG\r\n").toUtf8());
    ImportByDefinition(definition(QStringLiteral("polnisch.IMP"), home.file("polnisch.txt"),
                                  {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                   QStringLiteral("Stammdaten.Lieferant")}),
                       QString());
    ASSERT_TRUE(LocateKey(QString::fromUtf8("LÓDZ19"), Platten));
    EXPECT_TRUE(LocateKey(QString::fromUtf8("ŁÓDŹ19"), Platten));
    EXPECT_EQ(Platten->GetField(45), QStringLiteral("Laka AG"));
    ASSERT_EQ(notices().size(), 1);
    const QString notice = notices().first();
    EXPECT_TRUE(notice.contains(QString::fromUtf8("Die Tabelle Platten hält ihre Texte in der Codepage Windows-1252;")))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QString::fromUtf8("Datensatz \"LÓDZ19\", Plattenart: \"ŁÓDŹ19\" wird als \"LÓDZ19\" "
                                                  "gespeichert")))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QString::fromUtf8("Datensatz \"LÓDZ19\", Lieferant: \"Łąka AG\" wird als \"Laka AG\" "
                                                  "gespeichert")))
        << notice.toStdString();
}

TEST_F(ImportDefinitionTest, MissingOrBrokenDefinitions)
{
    ImportByDefinition(home.file("fehlt.IMP"), QString());
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices().first().endsWith(QStringLiteral("fehlt.IMP nicht vorhanden"))) << notices().first().toStdString();
    seam->clearAsked();
    const QString def = definition(QStringLiteral("leer.IMP"), QString(), {QStringLiteral("1")});
    ImportByDefinition(def, QString());
    EXPECT_EQ(notices(), QStringList{QStringLiteral("Import-Definition ") + def + QStringLiteral(" ist nicht in Ordnung")});
    seam->clearAsked();
    // A data file that cannot be read.
    ImportByDefinition(def, home.file("nichts.txt"));
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices().first().contains(QStringLiteral("nichts.txt")));
    EXPECT_EQ(cell(1, 1), QString());
}

TEST_F(ImportDefinitionTest, QuickImportTakesTheOnlyDefinitionAndNeverOverwritesRows)
{
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("in")));
    home.writeFile("in/daten.txt", "Neu;1\r\n");
    definition(QStringLiteral("in/Schnell.imp"), home.file("in/daten.txt"), {QStringLiteral("1"), QStringLiteral("2")});
    settings::set(QStringLiteral("Importpfad"), home.file("in"));
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(5);
    g.SetCells(1, 1, QStringLiteral("Alt1"));
    g.SetCells(1, 2, QStringLiteral("Alt2"));
    ImportState().ImportRowCursor = 1;   // left over from an earlier import
    bool asked = false;
    ImportHooksInForce().ChooseOpenFile = [&](const QString&, const QString&, const QString&, const QString&, int) {
        asked = true;
        return std::optional<std::pair<QString, int>>();
    };
    QuickImportByDefinition();
    EXPECT_FALSE(asked);
    EXPECT_EQ(cell(1, 1), QStringLiteral("Alt1"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("Alt2"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("Neu"));
    // With a second definition the dialog asks; a cancel names the missing file.
    definition(QStringLiteral("in/Zweite.imp"), home.file("in/daten.txt"), {QStringLiteral("1")});
    QuickImportByDefinition();
    EXPECT_TRUE(asked);
    ASSERT_FALSE(notices().isEmpty());
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral(" nicht vorhanden")));
}

TEST_F(ImportDefinitionTest, ColumnNumbersAndHeadingsFollowMovedColumns)
{
    OrderGrid& g = Order().SG_Quorix;
    // Bemerkung (data column 3) shown first, before Kennung.
    g.MoveColumn(g.DisplayColOf(ColBemerkung) + 1, 2);
    ASSERT_NE(g.DataColOf(1), ColKennung);
    home.writeFile("bewegt.txt", "K1;4;Notiz\r\n");
    const QString def = definition(QStringLiteral("bewegt.IMP"), home.file("bewegt.txt"),
                                   {QStringLiteral("Kennung"), QStringLiteral("2"), QStringLiteral("3")});
    ImportByDefinition(def, QString());
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("K1"));
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("4"));
    EXPECT_EQ(cell(ColBemerkung, 1), QStringLiteral("Notiz"));
    g.MoveColumn(2, 4);
    EXPECT_EQ(g.DataColOf(1), ColKennung);
    EXPECT_EQ(g.DataColOf(3), ColBemerkung);
}

TEST_F(ImportDefinitionTest, APatternAsDataFileIsChosenInTheOpenDialog)
{
    home.writeFile("gewaehlt.txt", "G1;7\r\n");
    const QString def = definition(QStringLiteral("muster.IMP"), home.file("*.txt"), {QStringLiteral("1"), QStringLiteral("2")});
    seam->queue(platform::DialogAnswer{platform::Button::Ok, home.file("gewaehlt.txt"), 0, {}});
    ImportByDefinition(def, QString());
    ASSERT_FALSE(seam->asked().isEmpty());
    EXPECT_EQ(seam->asked().first().kind, platform::DialogRequest::Kind::OpenFile);
    EXPECT_EQ(seam->asked().first().fileName, QStringLiteral("*.txt"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("G1"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("7"));
}

// Thousands grouped by commas, as English programs write them, in a list
// read by a definition and in the text cells of a workbook alike.
TEST_F(ImportDefinitionTest, EnglishThousandsAreThousands)
{
    home.writeFile("english.txt", "A;1,200,000;1,234.5;2,400.00\r\n");
    const QString def = definition(QStringLiteral("english.IMP"), home.file("english.txt"),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("6")});
    ImportByDefinition(def, QString());
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("1200000"));
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("1.234,5"));
    EXPECT_EQ(cell(ColBreite, 1), QStringLiteral("2.400,0"));

    EXPECT_DOUBLE_EQ(ExcelNumber(QStringLiteral("1,234.5")), 1234.5);
    EXPECT_DOUBLE_EQ(ExcelSize(QStringLiteral("2,400.00"), 2, 0), 2400);
    EXPECT_DOUBLE_EQ(ExcelSize(QStringLiteral("1,234.5"), 1, 1), 12345);
}

// Thousands grouped by blanks, as spreadsheet programs of many languages
// write them (the blank, the no-break blank of Windows-1252), come in whole;
// a size that a blank divides otherwise, or that is no number, is named with
// its line: the run will not cut that part.
TEST_F(ImportDefinitionTest, BlankThousandsComeInWholeAndOtherTextsAreNamed)
{
    home.writeFile("blank.txt", "A;1 000;2 400;1 200,5\r\nB;2;2\xA0" "400;600\r\nC;3;2 40;abc\r\nD;1;1'250.5;600\r\n");
    const QString def = definition(QStringLiteral("blank.IMP"), home.file("blank.txt"),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("6")});
    ImportByDefinition(def, QString());
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("1000"));
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("2.400,0"));
    EXPECT_EQ(cell(ColBreite, 1), QStringLiteral("1.200,5"));
    EXPECT_EQ(cell(ColLaenge, 2), QStringLiteral("2.400,0"));
    EXPECT_EQ(cell(ColLaenge, 3), QStringLiteral("2 40"));
    EXPECT_EQ(cell(ColBreite, 3), QStringLiteral("abc"));
    EXPECT_EQ(cell(ColLaenge, 4), QStringLiteral("1.250,5"));
    ASSERT_EQ(notices().size(), 1);
    const QStringList lines = notices().first().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.mid(1), (QStringList{
                                "Datei-Zeile 3: Länge \"2 40\" ist keine Zahl. Das Teil wird nicht optimiert.",
                                "Datei-Zeile 3: Breite \"abc\" ist keine Zahl. Das Teil wird nicht optimiert.",
                            }));
}

// Lists as spreadsheet programs save them: every English number of 1,000 or
// more in quotes, a text in quotes when it holds the separator, a quote
// (doubled) or a line break. Each field comes in as written, a quoted line
// break as a blank, and a part whose text runs over two lines stays one part.
TEST_F(ImportDefinitionTest, QuotedFieldsComeInAsWritten)
{
    const QStringList fields = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("5"),
                                QStringLiteral("6")};
    home.writeFile("englisch.csv", "Teil,Anzahl,Material,L\xE4nge,Breite\r\n"
                                   "\"Seite, links\",\"1,000.00\",MDF 19,\"1,235.50\",560\r\n"
                                   "\"T\xFCr \"\"Eiche\"\"\",2,\"MDF 19\",720,\"1,200.5\"\r\n");
    ImportByDefinition(definition(QStringLiteral("englisch.IMP"), home.file("englisch.csv"), fields, QStringLiteral(","), 2),
                       QString());
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("Seite, links"));
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("1000"));
    EXPECT_EQ(cell(ColMaterial, 1), QStringLiteral("MDF 19"));
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("1.235,5"));
    EXPECT_EQ(cell(ColBreite, 1), QStringLiteral("560,0"));
    EXPECT_EQ(cell(ColKennung, 2), QStringLiteral("Tür \"Eiche\""));
    EXPECT_EQ(cell(ColMaterial, 2), QStringLiteral("MDF 19"));
    EXPECT_EQ(cell(ColBreite, 2), QStringLiteral("1.200,5"));

    Order().Reset();
    ImportState() = TImportState();
    home.writeFile("deutsch.csv", "Teil;Anzahl;Material;L\xE4nge;Breite\r\n"
                                  "\"mit; Zeichen\";2;MDF 19;720;560\r\n"
                                  "\"Zeile 1\r\nZeile 2\";1;MDF 19;\"1.234,5\";600\r\n"
                                  "B;3;\"MDF; 19\";800;400\r\n");
    ImportByDefinition(definition(QStringLiteral("deutsch.IMP"), home.file("deutsch.csv"), fields, QStringLiteral(";"), 2),
                       QString());
    EXPECT_EQ(Order().SG_Quorix.DataRowCount(), 3);
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("mit; Zeichen"));
    EXPECT_EQ(cell(ColMaterial, 1), QStringLiteral("MDF 19"));
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("720,0"));
    EXPECT_EQ(cell(ColKennung, 2), QStringLiteral("Zeile 1 Zeile 2"));
    EXPECT_EQ(cell(ColMaterial, 2), QStringLiteral("MDF 19"));
    EXPECT_EQ(cell(ColLaenge, 2), QStringLiteral("1.234,5"));
    EXPECT_EQ(cell(ColKennung, 3), QStringLiteral("B"));
    EXPECT_EQ(cell(ColMaterial, 3), QStringLiteral("MDF; 19"));
    EXPECT_EQ(cell(ColLaenge, 3), QStringLiteral("800,0"));
    // The part whose text ran over two lines of the file is named with both.
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices().first().split(QLatin1Char('\n')).mid(1),
              QStringList{"Datei-Zeilen 3 bis 4: Ein Feld in Anführungszeichen reicht über das Zeilenende; die Zeilen "
                          "wurden zu einem Teil zusammengefasst."});
}

// The numbers of a list as English and German programs, and programs that
// write three decimals, write them: each file's quantities and sizes come
// in as the writing program meant them, decided from all its number texts
// (per field where a field shows its own mark). What nothing in the file
// decides is read as the number format in force reads it, and named once
// in the import's notice with every line it stands in; so is a text a
// thousands mark may have written that the file's mark reads as a fraction.
TEST_F(ImportDefinitionTest, EachFileIsReadWithItsOwnDecimalMark)
{
    struct File {
        const char* name;
        const char* lines;                 // identifier;quantity;length;width
        QList<QStringList> rows;           // quantity, length, width as the grid holds them
        QStringList named;                 // the texts the notice names
    };
    const File files[] = {
        {"englisch", "A;1,000;1,234.5;600.000\r\nB;2;2,400.00;718.125\r\n",
         {{"1000", "1.234,5", "600,0"}, {"2", "2.400,0", "718,1"}},
         {"\"600.000\" als 600 (Datei-Zeile 1), \"718.125\" als 718,125 (Datei-Zeile 2)."}},
        {"deutsch", "A;1.000;1.234,5;600,000\r\nB;2;2.400,00;718,125\r\n",
         {{"1000", "1.234,5", "600,0"}, {"2", "2.400,0", "718,1"}},
         {"\"600,000\" als 600 (Datei-Zeile 1), \"718,125\" als 718,125 (Datei-Zeile 2)."}},
        {"drei Stellen", "A;2.000;600.000;12.345\r\nB;1;60.5;1234.5\r\n",
         {{"2", "600,0", "12,3"}, {"1", "60,5", "1.234,5"}},
         {"\"2.000\" als 2 (Datei-Zeile 1), \"600.000\" als 600 (Datei-Zeile 1), \"12.345\" als 12,345 (Datei-Zeile 1)."}},
        {"Komma", "A;2,000;600,000;60,5\r\n", {{"2", "600,0", "60,5"}},
         {"\"2,000\" als 2 (Datei-Zeile 1), \"600,000\" als 600 (Datei-Zeile 1)."}},
        {"ohne Zeichen", "A;2.000;1.250;720\r\nB;3;1.250;560\r\n",
         {{"2000", "1.250,0", "720,0"}, {"3", "1.250,0", "560,0"}},
         {"\"2.000\" als 2000 (Datei-Zeile 1)", "\"1.250\" als 1250 (Datei-Zeilen 1, 2)"}},
        // Each field shows its own mark: the length field the comma, the width field the point.
        {"gemischt", "A;1;1.234,5;1.250\r\nB;1;1.250;60.5\r\n",
         {{"1", "1.234,5", "1,3"}, {"1", "1.250,0", "60,5"}}, {"\"1.250\" als 1,25 (Datei-Zeile 1)."}},
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        Order().Reset();
        ImportState() = TImportState();
        seam->clearAsked();
        const QString data = QString::fromUtf8(f.name) + QStringLiteral(".txt");
        home.writeFile(data, f.lines);
        const QString def = definition(QString::fromUtf8(f.name) + QStringLiteral(".IMP"), home.file(data),
                                       {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("6")});
        ImportByDefinition(def, QString());
        for (int r = 0; r < f.rows.size(); ++r) {
            EXPECT_EQ(cell(ColMenge, r + 1), f.rows[r][0]) << "row " << r + 1;
            EXPECT_EQ(cell(ColLaenge, r + 1), f.rows[r][1]) << "row " << r + 1;
            EXPECT_EQ(cell(ColBreite, r + 1), f.rows[r][2]) << "row " << r + 1;
        }
        if (f.named.isEmpty()) {
            EXPECT_TRUE(notices().isEmpty()) << notices().join(QLatin1Char('\n')).toStdString();
            continue;
        }
        ASSERT_EQ(notices().size(), 1);
        for (const QString& n : f.named)
            EXPECT_TRUE(notices().first().contains(n)) << notices().first().toStdString();
        // Each text named once per file, with all its lines.
        EXPECT_EQ(notices().first().count(QStringLiteral("\"1.250\"")), f.named.join(QString()).count(QStringLiteral("\"1.250\"")));
    }
}

// A master-data number of the list goes in as the file writes it: "1.000"
// in a file of decimal points is one, in a file of neither it is a thousand.
TEST_F(ImportDefinitionTest, MasterDataNumbersFollowTheFilesDecimalMark)
{
    home.writeFile("bestand.txt", "NEU19;2800;2070;1.000;12.50\r\n");
    const QString def = definition(QStringLiteral("bestand.IMP"), home.file("bestand.txt"),
                                   {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("S_Bestand1"),
                                    QStringLiteral("S_Preis")});
    Platten->Append();
    Platten->SetField(1, QStringLiteral("NEU19"));
    ImportByDefinition(def, QString());
    ASSERT_TRUE(LocateKey(QStringLiteral("NEU19"), Platten));
    EXPECT_EQ(Platten->GetField(15), QStringLiteral("1,000"));
    EXPECT_EQ(Platten->GetField(12), QStringLiteral("12,50"));
}

// A quantity that is no number is named with its line; the row stays, its
// quantity 0. A quantity of a part that the run will not cut (negative, a
// fraction) is named too; an article may ask for a fraction.
TEST_F(ImportDefinitionTest, AQuantityThatIsNoNumberIsNamed)
{
    home.writeFile("menge.txt", "A;2;600\r\nB;viele;600\r\nC;-2;600\r\nD;1,5;600\r\nE;1,5;\r\n");
    const QString def = definition(QStringLiteral("menge.IMP"), home.file("menge.txt"),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5")});
    ImportByDefinition(def, QString());
    EXPECT_EQ(cell(ColMenge, 2), QStringLiteral("0"));
    EXPECT_EQ(cell(ColMenge, 3), QStringLiteral("-2"));
    EXPECT_EQ(cell(ColMenge, 4), QStringLiteral("1,5"));
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices().first().split(QLatin1Char('\n')).mid(1),
              (QStringList{"Datei-Zeile 2: Menge \"viele\" ist keine Zahl; die Menge ist 0.",
                           "Datei-Zeile 3: Menge \"-2\" darf nicht negativ sein. Das Teil wird nicht optimiert.",
                           "Datei-Zeile 4: Menge \"1,5\" ist keine ganze Zahl. Das Teil wird nicht optimiert."}));
}

// A part of a board material without a width (0 or none beside a length)
// is named as a length of 0 is: no engine cuts it. On a bar material a width
// of 0 or none is the bar it reads as; the rows stay as the file gives them.
TEST_F(ImportDefinitionTest, APartOfABoardMaterialWithoutAWidthIsNamed)
{
    home.writeFile("breite.txt", "Seite;2;MDF19;700;0\r\nLeiste;1;ALU20;900;0\r\nFach;1;sp19;500;\r\n"
                                 "Sockel;1;ALU20;900;\r\nBoden;1;SP19;500;300\r\nTraverse;1;MDF19;560;-0\r\n"
                                 "Blende;1;MDF19;500;0,04\r\nStreifen;1;MDF19;500;1e-9\r\n");
    const QString def = definition(QStringLiteral("breite.IMP"), home.file("breite.txt"),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("5"),
                                    QStringLiteral("6")});
    ImportByDefinition(def, QString());
    EXPECT_EQ(ImportState().ImportRowCursor, 9);
    EXPECT_EQ(cell(ColMaterial, 1), QStringLiteral("MDF19"));
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("700,0"));
    ASSERT_EQ(notices().size(), 1);
    // A width is named as the file writes it, also one that comes out 0 only at a tenth.
    EXPECT_EQ(notices().first().split(QLatin1Char('\n')).mid(1),
              (QStringList{"Datei-Zeile 1: Breite \"0\" muss größer als 0 sein. Das Teil wird nicht optimiert.",
                           "Datei-Zeile 3: Breite fehlt. Das Teil wird nicht optimiert.",
                           "Datei-Zeile 6: Breite \"-0\" muss größer als 0 sein. Das Teil wird nicht optimiert.",
                           "Datei-Zeile 7: Breite \"0,04\" muss größer als 0 sein. Das Teil wird nicht optimiert.",
                           "Datei-Zeile 8: Breite \"1e-9\" muss größer als 0 sein. Das Teil wird nicht optimiert."}));
}

// A width beside no length on a board material is a part whose length is
// missing, no article; a width that rounds to a tenth would be written as a
// bar's: both are named as a width of 0 is. On a bar material a tenth is a
// bar, without a length the row of another material an article.
TEST_F(ImportDefinitionTest, ABoardPartThePlanLineCannotHoldIsNamed)
{
    home.writeFile("schmal.txt", "Blende;2;MDF19;;400\r\nLeiste;1;MDF19;700;0,1\r\nStab;1;ALU20;900;0,1\r\n"
                                 "Griff;4;GRIFF;;20\r\nRiegel;1;SP19;700;0,05\r\nBoden;1;SP19;500;300\r\n");
    const QString def = definition(QStringLiteral("schmal.IMP"), home.file("schmal.txt"),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("5"),
                                    QStringLiteral("6")});
    ImportByDefinition(def, QString());
    EXPECT_EQ(ImportState().ImportRowCursor, 7);
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices().first().split(QLatin1Char('\n')).mid(1),
              (QStringList{"Datei-Zeile 1: Länge fehlt. Das Teil wird nicht optimiert.",
                           "Datei-Zeile 2: Breite \"" + cell(ColBreite, 2) + "\" ist zu klein (mindestens 0,2). Das Teil wird nicht optimiert.",
                           "Datei-Zeile 5: Breite \"" + cell(ColBreite, 5) + "\" ist zu klein (mindestens 0,2). Das Teil wird nicht optimiert."}));
}

// The master-data fields of a row with a board material's width but no
// length (or a length of 0) go to the board: the row is a board part whose
// length is missing, and no article of the board's key is made for it. A
// width without a length of a material that is no board stays an article.
TEST_F(ImportDefinitionTest, MasterDataOfABoardWidthWithoutALengthGoToTheBoard)
{
    home.writeFile("stamm.txt", "Blende;MDF19;;400;B-77;Holz AG\r\nFach;SP19;0;300;S-1;Span GmbH\r\n"
                                "Knopf;Griff;;20;G-9;Beschlag AG\r\n");
    const QString def = definition(QStringLiteral("stamm.IMP"), home.file("stamm.txt"),
                                   {QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                    QStringLiteral("S_Bestellnummer"), QStringLiteral("Stammdaten.Lieferant")});
    ImportByDefinition(def, QString());
    EXPECT_EQ(ImportState().ImportRowCursor, 4);
    const struct {
        const char *board, *orderNumber, *supplier;
    } boards[] = {{"MDF19", "B-77", "Holz AG"}, {"SP19", "S-1", "Span GmbH"}};
    for (const auto& b : boards) {
        SCOPED_TRACE(b.board);
        ASSERT_TRUE(LocateKey(QString::fromUtf8(b.board), Platten));
        EXPECT_EQ(Platten->GetField(14), QString::fromUtf8(b.orderNumber));
        EXPECT_EQ(Platten->GetField(45), QString::fromUtf8(b.supplier));
        EXPECT_FALSE(LocateKey(QString::fromUtf8(b.board), Artikel));
    }
    ASSERT_TRUE(LocateKey(QStringLiteral("Griff"), Artikel));
    EXPECT_EQ(Artikel->GetField(5), QStringLiteral("G-9"));
}

// The "Unicode text" of spreadsheet programs (UTF-16 with its byte-order
// mark) is read as text; a data file without parts is named, not the
// definition that names it.
TEST_F(ImportDefinitionTest, UnicodeTextAndAnEmptyDataFile)
{
    const QString text = QStringLiteral("Tür;2;720;560\r\nD\u0105b;1;600;400\r\n");
    QByteArray utf16("\xFF\xFE");
    for (QChar c : text)
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    home.writeFile("unicode.txt", utf16);
    const QString def = definition(QStringLiteral("unicode.IMP"), home.file("unicode.txt"),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("6")});
    ImportByDefinition(def, QString());
    EXPECT_TRUE(notices().isEmpty()) << notices().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("Tür"));
    EXPECT_EQ(cell(ColKennung, 2), QStringLiteral("D\u0105b"));
    EXPECT_EQ(cell(ColLaenge, 2), QStringLiteral("600,0"));

    Order().Reset();
    ImportState() = TImportState();
    home.writeFile("leer.txt", "");
    const QString empty = definition(QStringLiteral("leer.IMP"), home.file("leer.txt"), {QStringLiteral("1")});
    EXPECT_FALSE(RunImportEntry(0, empty));
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices().first().contains(QStringLiteral("Die Datei ") + home.file("leer.txt") + QStringLiteral(" enthält keine Teile")))
        << notices().first().toStdString();
    EXPECT_FALSE(notices().first().contains(QStringLiteral("leer.IMP")));
}

// A long import shows its progress; cancelled, it stops at the next line and
// takes nothing of the file: the order is as it was.
TEST_F(ImportDefinitionTest, ACancelledImportTakesNothing)
{
    QByteArray lines;
    for (int i = 1; i <= 50; ++i)
        lines += QStringLiteral("T%1;1;600;400\r\n").arg(i).toLatin1();
    home.writeFile("lang.txt", lines);
    const QString def = definition(QStringLiteral("lang.IMP"), home.file("lang.txt"),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("6")});
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(3);
    g.SetCells(ColKennung, 1, QStringLiteral("Alt"));
    const int rowsBefore = g.GetRowCount();
    const int interval = ImportProgress::IntervalMs();
    ImportProgress::IntervalMs() = 0;
    // The bar goes over the file three times: its bytes, its reading, then its rows.
    const qint64 size = lines.size();
    QList<qint64> shown;
    ImportHooksInForce().Progress = [&](const QString& file, qint64 done, qint64 total) {
        EXPECT_EQ(file, home.file("lang.txt"));
        EXPECT_EQ(total, 3 * size);
        shown << done;
        return done < 2 * size + size * 20 / 50;
    };
    ImportByDefinition(def, QString());
    ImportProgress::IntervalMs() = interval;
    EXPECT_TRUE(shown.contains(2 * size + size * 19 / 50));
    EXPECT_EQ(shown.last(), -1);   // the window is closed
    EXPECT_EQ(g.GetRowCount(), rowsBefore);
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("Alt"));
    for (int r = 2; r < g.GetRowCount(); ++r)
        EXPECT_EQ(cell(ColKennung, r), QString()) << r;
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices().first().contains(QStringLiteral("abgebrochen"))) << notices().first().toStdString();
}

// A file whose rows would take more memory than is left is refused whole
// before a row comes in, with the file and the figures named; the order is
// as it was.
TEST_F(ImportDefinitionTest, AFileTooLargeForTheMemoryLeftIsRefused)
{
    if (platform::MemoryLeft() < 0)
        GTEST_SKIP() << "Das System sagt nicht, wie viel Arbeitsspeicher frei ist.";
    home.writeFile("teile.txt", "T1;1;600;400\r\nT2;2;700;300\r\nT3;3;800;200\r\n");
    const QString def = definition(QStringLiteral("teile.IMP"), home.file("teile.txt"),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("6")});
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(3);
    g.SetCells(ColKennung, 1, QStringLiteral("Alt"));
    const int rowsBefore = g.GetRowCount();
    const long long rowBytes = ImportedRowBytes();
    // Each row as costly as all the memory there is: three do not fit.
    ImportedRowBytes() = platform::MemoryLeft();
    ImportByDefinition(def, QString());
    ImportedRowBytes() = rowBytes;
    EXPECT_EQ(g.GetRowCount(), rowsBefore);
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("Alt"));
    EXPECT_EQ(cell(ColKennung, 2), QString());
    ASSERT_EQ(notices().size(), 1) << notices().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(notices().first().startsWith(QStringLiteral("Die Datei \"%1\" wird nicht importiert: Ihre 3 Zeilen "
                                                            "brauchen im Auftrag etwa ")
                                                 .arg(QDir::toNativeSeparators(home.file("teile.txt")))))
        << notices().first().toStdString();

    // With the usual estimate they come in.
    seam->clearAsked();
    ImportByDefinition(def, QString());
    EXPECT_EQ(cell(ColKennung, 2), QStringLiteral("T1"));
    EXPECT_EQ(cell(ColKennung, 4), QStringLiteral("T3"));
}

// A definition saved in UTF-8 (a path with umlauts) is read as data files
// are; a tab as separator may be written as "<TAB>", "Tab" or "\t" (a tab
// itself is lost at the end of a value unless it is quoted).
TEST_F(ImportDefinitionTest, AUtf8DefinitionAndATabSeparatorWrittenAsAWord)
{
    home.writeFile(QStringLiteral("Küche.txt"), QStringLiteral("Tür\t2\t720\t560\r\n").toUtf8());
    const QByteArray data = QFile::encodeName(home.file(QStringLiteral("Küche.txt")));
    for (const char* separator : {"<TAB>", "Tab", "\\t", "\"\t\""}) {
        SCOPED_TRACE(separator);
        Order().Reset();
        ImportState() = TImportState();
        seam->clearAsked();
        home.writeFile(QStringLiteral("küche.IMP"),
                       "[System]\r\nDatei=" + data + "\r\nTrennzeichen=" + separator
                           + "\r\n[Felder]\r\nFeld1=1\r\nFeld2=2\r\nFeld3=5\r\nFeld4=6\r\n");
        ImportByDefinition(home.file(QStringLiteral("küche.IMP")), QString());
        EXPECT_TRUE(notices().isEmpty()) << notices().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("Tür"));
        EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("2"));
        EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("720,0"));
        EXPECT_EQ(cell(ColBreite, 1), QStringLiteral("560,0"));
    }
}

namespace {

// The lines of the notice after its head line.
QStringList noticeLines(const QStringList& notices)
{
    return notices.isEmpty() ? QStringList() : notices.first().split(QLatin1Char('\n')).mid(1);
}

} // namespace

// A size written with a unit is a size in that unit: "12 cm" or "0,5 m" in a
// list read into an order of millimetres is no size of 12 or 0,5 mm. The
// cell keeps what the file says, the import names it with its line, and the
// run refuses the part; "12 mm" and "12mm" are 12. The import dialog's road and the
// batch's (both call the reader of the type) read alike.
TEST_F(ImportDefinitionTest, ASizeWrittenWithAnotherUnitIsNoSize)
{
    home.writeFile("einheit.txt", "A;1;MDF 19;12 cm;600\r\nB;1;MDF 19;700;0,5 m\r\nC;1;MDF 19;12 mm;600\r\n"
                                  "D;1;MDF 19;600;400\r\nE;1;MDF 19;450mm;300MM\r\n");
    const QString def = definition(QStringLiteral("einheit.IMP"), home.file("einheit.txt"),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("5"),
                                    QStringLiteral("6")});
    ASSERT_TRUE(RunImportEntry(0, def));
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("12 cm"));
    EXPECT_EQ(cell(ColBreite, 2), QStringLiteral("0,5 m"));
    EXPECT_EQ(cell(ColLaenge, 3), QStringLiteral("12,0"));
    EXPECT_EQ(cell(ColLaenge, 4), QStringLiteral("600,0"));
    EXPECT_EQ(cell(ColLaenge, 5), QStringLiteral("450,0"));
    EXPECT_EQ(cell(ColBreite, 5), QStringLiteral("300,0"));
    EXPECT_EQ(noticeLines(notices()),
              (QStringList{"Datei-Zeile 1: Länge \"12 cm\" ist in \"cm\" angegeben; Größen des Auftrags sind in mm. Das "
                           "Teil wird nicht optimiert.",
                           "Datei-Zeile 2: Breite \"0,5 m\" ist in \"m\" angegeben; Größen des Auftrags sind in mm. Das "
                           "Teil wird nicht optimiert."}));
    // As the run reads the rows: the first two are no parts it cuts, the others are.
    const cutsize::OrderRows& rows = orderreading::Rows();
    EXPECT_EQ(cutsize::OrderRowSizeTenths(rows, 1), std::nullopt);
    EXPECT_EQ(cutsize::OrderRowSizeTenths(rows, 2), std::nullopt);
    EXPECT_EQ(cutsize::OrderRowSizeTenths(rows, 3), std::make_optional(std::make_pair(int32_t(120), int32_t(6000))));
}

// A text of an order list that opens a quote and never closes it is a
// text with a quote: each line stays its own part with its own sizes, as
// spreadsheet programs read the file. A quote closed on a later line
// joins the lines between, and the notice names them.
TEST_F(ImportDefinitionTest, AnOpenQuoteNeverSwallowsAPart)
{
    const QStringList fields = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                QStringLiteral("5"), QStringLiteral("6")};
    home.writeFile("zoll.csv", "A1;1;\"Zoll Schublade;MDF 19;700;300\r\n"
                               "A2;2;\"Zoll Blende;MDF 19;500;200\r\n"
                               "A3;3;Korpus;MDF 19;400;100\r\n");
    ImportByDefinition(definition(QStringLiteral("zoll.IMP"), home.file("zoll.csv"), fields), QString());
    ASSERT_EQ(Order().SG_Quorix.DataRowCount(), 3);
    EXPECT_EQ(cell(ColBemerkung, 1), QStringLiteral("\"Zoll Schublade"));
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("700,0"));
    EXPECT_EQ(cell(ColBreite, 1), QStringLiteral("300,0"));
    EXPECT_EQ(cell(ColKennung, 2), QStringLiteral("A2"));
    EXPECT_EQ(cell(ColMenge, 2), QStringLiteral("2"));
    EXPECT_EQ(cell(ColLaenge, 2), QStringLiteral("500,0"));
    EXPECT_EQ(cell(ColBreite, 2), QStringLiteral("200,0"));
    EXPECT_EQ(cell(ColKennung, 3), QStringLiteral("A3"));
    EXPECT_TRUE(notices().isEmpty()) << notices().join(QLatin1Char('\n')).toStdString();

    Order().Reset();
    ImportState() = TImportState();
    home.writeFile("zoll2.csv", "A1;1;\"Zoll Schublade;MDF 19;700;300\r\n"
                                "A2;2;\"Zoll Blende\";MDF 19;500;200\r\n");
    ImportByDefinition(definition(QStringLiteral("zoll2.IMP"), home.file("zoll2.csv"), fields), QString());
    EXPECT_EQ(cell(ColBemerkung, 1), QStringLiteral("Zoll Schublade;MDF 19;700;300 A2;2;\"Zoll Blende"));
    EXPECT_EQ(cell(ColMaterial, 1), QStringLiteral("MDF 19"));
    EXPECT_EQ(noticeLines(notices()),
              QStringList{"Datei-Zeilen 1 bis 2: Ein Feld in Anführungszeichen reicht über das Zeilenende; die Zeilen "
                          "wurden zu einem Teil zusammengefasst."});
}

// A file of one line longer than any order list holds (a file without line
// breaks, a wrong separator) is refused whole, naming the line; the order is
// as it was. Reading tells its progress by the file's bytes, on every pass,
// never more than a line and a piece of the file apart, so "Abbrechen" acts
// at once however long the lines are.
TEST_F(ImportDefinitionTest, ALineLongerThanAnyListIsRefusedAndProgressIsToldByBytes)
{
    const QStringList fields = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("6")};
    QByteArray bytes = "A;1;600;400\r\n";
    for (int i = 0; i < 4; ++i)
        bytes += "B;1;600;400;" + QByteArray(900 * 1024, 'x') + "\r\n";
    bytes += QByteArray(codepage::SeparatedRecords::MaxLine + 1, 'y');
    home.writeFile("ohne.csv", bytes);
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(3);
    g.SetCells(ColKennung, 1, QStringLiteral("Alt"));
    const int rowsBefore = g.GetRowCount();
    const int interval = ImportProgress::IntervalMs();
    ImportProgress::IntervalMs() = 0;
    QList<qint64> shown;
    ImportHooksInForce().Progress = [&](const QString&, qint64 done, qint64 total) {
        EXPECT_EQ(total, 3 * bytes.size());
        if (done >= 0)
            shown << done;
        return true;
    };
    ImportByDefinition(definition(QStringLiteral("ohne.IMP"), home.file("ohne.csv"), fields), QString());
    ImportProgress::IntervalMs() = interval;
    EXPECT_EQ(g.GetRowCount(), rowsBefore);
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("Alt"));
    EXPECT_EQ(cell(ColKennung, 2), QString());
    ASSERT_EQ(notices().size(), 1) << notices().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(notices().first(), QStringLiteral("Die Datei \"%1\" wird nicht importiert: Ihre Zeile 6 ist länger als "
                                                "1.048.576 Zeichen; so lange Zeilen hat keine Teileliste. Bitte die Datei "
                                                "und das Trennzeichen der Import-Definition prüfen.")
                                     .arg(QDir::toNativeSeparators(home.file("ohne.csv"))));
    ASSERT_GE(shown.size(), 10);
    EXPECT_GT(shown.last(), bytes.size());   // the second pass was told as it read
    for (qsizetype i = 1; i < shown.size(); ++i)
        EXPECT_LE(shown[i] - shown[i - 1], codepage::SeparatedRecords::MaxLine + 256 * 1024) << i;
}

// Control characters of a list (a NUL byte, a tab inside quotes) reach no
// cell, order file, list or machine file: a tab becomes a blank, the rest
// go, and the notice says so with the lines. Lines of separators only
// (";;;;;;") are no parts: no empty row stays in the order.
TEST_F(ImportDefinitionTest, ControlCharactersAndEmptyLinesAreLeftOut)
{
    home.writeFile("steuer.csv", QByteArray("A;1;MDF 19;600;400;a\0b\r\n;;;;;\r\n;;;;;\r\n"
                                            "\"x\ty\";2;MDF 19;700;300;\x1B[0m\r\n ; ;\r\nC;3;MDF 19;800;200;ok\r\n",
                                            96));
    const QString def = definition(QStringLiteral("steuer.IMP"), home.file("steuer.csv"),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("5"),
                                    QStringLiteral("6"), QStringLiteral("3")});
    ASSERT_TRUE(RunImportEntry(0, def));
    ASSERT_EQ(Order().SG_Quorix.DataRowCount(), 3);
    EXPECT_EQ(cell(ColBemerkung, 1), QStringLiteral("ab"));
    EXPECT_EQ(cell(ColKennung, 2), QStringLiteral("x y"));
    EXPECT_EQ(cell(ColBemerkung, 2), QStringLiteral("[0m"));
    EXPECT_EQ(cell(ColKennung, 3), QStringLiteral("C"));
    EXPECT_EQ(noticeLines(notices()),
              QStringList{"Die Datei enthält Steuerzeichen (NUL, Tabulator, U+001B) in Datei-Zeile 1, Datei-Zeile 4; "
                          "ein Tabulator wurde zu einem Leerzeichen, die übrigen wurden entfernt."});
}
