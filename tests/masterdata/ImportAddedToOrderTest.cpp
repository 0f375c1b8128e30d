// Every reader of the import command with its file added to an open order:
// the order's rows stay as they were, whatever the steps after reading look
// for in them (front pairs, "999" bars, edge codes, unknown edges, parts for
// the machining centre), and the file's parts follow them.

#include "workspace/OrderFile.h"
#include "workspace/SettingsFiles.h"
#include "masterdata/ProfileImport.h"
#include "masterdata/Services.h"
#include "tests/masterdata/ForeignImportFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <functional>

namespace {

using foreignfixture::ForeignImportTest;

class ImportAddedToOrderTest : public ForeignImportTest {
protected:
    void SetUp() override
    {
        ForeignImportTest::SetUp();
        keptExcelDefinition = MasterDataCalls().ExcelImportSettingsText;
        // A "999" bar with two stock lengths shorter than the order's part.
        home.writeFile("Stangen.DAT", masterfixture::tableLine({{1, "ALU20"}})
                                          + masterfixture::tableLine({{1, "PROF999"}, {2, "6000"}, {5, "3000"}}));
        ASSERT_TRUE(Stangen->Open());
    }
    void TearDown() override
    {
        MasterDataCalls().ExcelImportSettingsText = keptExcelDefinition;
        MainSettings().BAZUebermass = 0;
        MainSettings().KuhnleImportSortiert = false;
        ForeignImportTest::TearDown();
    }
    // The open order: rows that every step after reading would take up if
    // it ran over the whole order.
    static void openOrder()
    {
        Order().Reset();
        OrderGrid& grid = Order().SG_Quorix;
        grid.ReplaceRows({// a front pair's part and a "999" bar longer than its stock lengths
                          QStringList{"A1/B1", "8", "", "PROF999", "7000", "", "K1", "K1"},
                          // a front pair of the order's own
                          QStringList{"FN=Front,X1/FN=Front,Y1", "1", "", "SP19", "700", "500"},
                          QStringList{"X1/Y1", "2", "", "SP19", "600", "300", "XY unbekannt"},
                          QStringList{"Seite", "2", "", "MDF19", "600", "300"}});
        grid.SetCells(ColCnc, 4, QStringLiteral("CAT 3")); // a part for the machining centre, not widened
        Order().CurrentOrderFile = QStringLiteral("Kueche.WOP");
        Order().OrderModified = false;
    }
    // The notices an import gave of what came in ("Import aus ...").
    QList<platform::DialogRequest> importNoticeRequests() const
    {
        QList<platform::DialogRequest> notices;
        for (const platform::DialogRequest& r : seam->asked())
            if (r.text.startsWith(QStringLiteral("Import aus \"")))
                notices << r;
        return notices;
    }
    QStringList importNotices() const
    {
        QStringList texts;
        for (const platform::DialogRequest& r : importNoticeRequests())
            texts << r.text;
        return texts;
    }
    // A workbook of named sheets, each given by its rows.
    QString workbook(const QString& name, const QList<std::pair<QString, QList<QVariantList>>>& sheets)
    {
        QDir().mkpath(QFileInfo(home.file(name)).absolutePath());
        platform::XlsxWriter w;
        w.start(home.file(name), sheets.first().first);
        for (int i = 0; i < sheets.size(); ++i) {
            if (i > 0)
                w.addSheet(sheets.at(i).first);
            fillSheet(w, sheets.at(i).second);
        }
        EXPECT_TRUE(w.finish()) << name.toStdString();
        return home.file(name);
    }
    QString text(const QString& name, const QByteArray& content)
    {
        EXPECT_TRUE(home.writeFile(name, content)) << name.toStdString();
        return home.file(name);
    }

    // The rows 1 to 4, a line each, cells between "|", to read in a failure.
    static std::string orderText()
    {
        QStringList lines;
        for (const QStringList& cells : orderRows(4))
            lines << cells.join(QLatin1Char('|'));
        return lines.join(QLatin1Char('\n')).toStdString();
    }

    std::function<QString()> keptExcelDefinition;
};

} // namespace

TEST_F(ImportAddedToOrderTest, EveryReaderLeavesTheOrdersRowsAsTheyWere)
{
    struct Case {
        const char* type;
        std::function<QString()> file;    // writes the file, gives its name as the dialog gives it
        int column;                       // a cell of the file's first part
        const char* value;
        std::function<void()> check = {}; // what the steps after reading did to the file's own rows
    };
    int longBarRows = -1;
    const QList<Case> cases = {
        {"Andere Auftragsdateien",
         [&] {
             const QString data = text("imp/daten.txt", "N1;1;SP19;300;200\r\n");
             return text("imp/neu.IMP", ("[System]\r\nDatei=" + data + "\r\nTrennzeichen=;\r\nStartzeile=1\r\n"
                                         "[Felder]\r\nFeld1=1\r\nFeld2=2\r\nFeld3=4\r\nFeld4=5\r\nFeld5=6\r\n")
                                            .toUtf8());
         },
         ColKennung, "N1"},
        {"AO/TP-Files", [&] { return text("aotp/NEU.CSV", "Bem;Kennung;Anzahl;Mat;Zus;B;L;x\r\nNeu;N1;1;SP19;;200;300;\r\n"); },
         ColKennung, "N1"},
        {"Excel-Import",
         [&] {
             MasterDataCalls().ExcelImportSettingsText = [] {
                 return QStringLiteral("2|J||0\n2-|\nA|\nB|\n|\nC|\nD|\nE|\n");
             };
             return workbook("excel/neu.xlsx", {{"Teile", {{"Teil", "Anzahl", "Material", "L", "B"},
                                                           {"N1", 1.0, "SP19", 300.0, 200.0}}}});
         },
         ColKennung, "N1"},
        {"Visio Aufträge", [&] { return text("visio/SPlaner.OPT", "Kopf;Kunde\r\nN1;;Neu;300;200;;SP19\r\n"); },
         ColKennung, "N1"},
        {"Visio Profile2",
         [&] {
             settings::set("Ueberlaenge999", true);
             settings::set("Stangendifferenz", QStringLiteral("5"));
             settings::set("Stangenabzug", QStringLiteral("0"));
             MainSettings().XlsStart = 3;
             return workbook("profile/neu.xlsx", {{"Profile", {{"Art"}, {}, {"S", "PROF999", "Neu", "N1", 7.0}}}});
         },
         ColKennung, "N1",
         [&] {
             // Only the file's bar was offered; its stock length was taken.
             EXPECT_EQ(longBarRows, 1);
             EXPECT_EQ(cell(ColLaenge, 5), QStringLiteral("3000"));
             EXPECT_EQ(cell(ColMenge, 5), QStringLiteral("3"));
             EXPECT_EQ(cell(ColNichtOptimieren, 5), QStringLiteral("N"));
             settings::set("Ueberlaenge999", false);
         }},
        {"Kuhnle Fertigmaß",
         [&] {
             QString line(120, QLatin1Char(' '));
             line.replace(8, 4, QStringLiteral("SP19"));
             line.replace(48, 1, QStringLiteral("1"));
             line.replace(74, 3, QStringLiteral("300"));
             line.replace(79, 3, QStringLiteral("200"));
             line.replace(104, 2, QStringLiteral("N1"));
             return text("kuhnle/NEU.OPT", line.toLatin1() + "\r\n");
         },
         ColKennung, "N1"},
        {"Kuhnle 2008 Zuschnittsmaß",
         [&] {
             // The file's front pair names the order's part A1/B1 and a part of its own.
             return text("k2008/NEU.OPT", ";SP19;;;1;;;;700;500;;;;FN=Front,A1/FN=Front,B1\r\n"
                                          ";SP19;;;1;;;;600;300;;;;A1/B1\r\n");
         },
         ColKennung, "FN=Front,A1/FN=Front,B1",
         [&] { EXPECT_EQ(cell(ColNichtOptimieren, 6), QStringLiteral("J")); }},
        {"HSP-Aufträge", [&] { return text("hsp/NEU.TLL", "Kopf,x,Kunde\r\nN1 Neu,SP19,200,300,1\r\n"); }, ColKennung,
         "N1"},
        {"OSD-Aufträge Teile",
         [&] {
             return text("osd/KATeile.TXT",
                         tabs({{2, "A"}, {3, "1"}, {6, "SP19"}, {8, "1"}, {9, "300"}, {10, "200"}}).toLatin1() + "\r\n");
         },
         ColKennung, "A 1"},
        {"OSD-Aufträge Pos",
         [&] {
             text("osdpos/KATeile.txt",
                  tabs({{2, "B"}, {3, "2"}, {6, "SP19"}, {8, "1"}, {9, "300"}, {10, "200"}}).toLatin1() + "\r\n");
             return text("osdpos/KAPos.TXT", tabs({{1, "B"}, {2, "2"}, {3, "x"}, {4, "3"}}).toLatin1() + "\r\n");
         },
         ColKennung, "B 2"},
        {"DYNALOG", [&] { return text("dyn/neu.bzf", "K\r\nK\r\n1;Seite;300;200;19\r\n"); }, ColKennung, "neu"},
        {"DYNALOG Projekt", [&] { return text("Projekt/teil.bzf", "K\r\nK\r\n1;Seite;300;200;19\r\n"); }, ColKennung,
         "teil"},
        {"MegaCAD ZM",
         [&] {
             return workbook("mega/neu.xlsx", {{"Teile", {row({{"A", "Material:"}, {"D", "SP19"}}),
                                                         row({{"A", "1"}, {"B", "Neu"}, {"N", 1.0}, {"O", 300.0},
                                                              {"R", 200.0}})}}});
         },
         ColKennung, "1 Neu"},
        {"Palette CAD",
         [&] {
             return text("palette/neu.txt",
                         "Kopf\r\n"
                             + tabs({{2, "Neu"}, {4, "1"}, {6, "300"}, {7, "200"}, {12, "SP19"}, {35, "N1"}}).toLatin1()
                             + "\r\n");
         },
         ColKennung, "N1"},
        {"Vectorworks interiorcad", [&] { return text("icad/NEU.CSV", "1;300;200;SP19;;Neu\r\n"); }, ColBemerkung,
         "Neu"},
        {"TrunCAD (F)",
         [&] {
             return workbook("trunf/neu.xlsx",
                             {{"Stückliste", {row({{"A", 1.0}, {"B", "N1"}, {"C", "Neu"}, {"D", 300.0}, {"E", 200.0},
                                                   {"G", "SP19"}})}}});
         },
         ColKennung, "N1"},
        {"TrunCAD (Z2)",
         [&] {
             return workbook("trunz/neu.xlsx",
                             {{"Zuschnitt (2)", {row({{"A", 1.0}, {"B", "N1"}, {"C", "Neu"}, {"D", "SP19"}, {"G", 300.0},
                                                      {"H", 200.0}})}}});
         },
         ColKennung, "N1"},
        {"SmartWOP",
         [&] {
             // The file's edge code is the code the order's first row holds.
             QList<QVariantList> sheet;
             for (int r = 1; r <= 11; ++r)
                 sheet << (r == 9 ? row({{"AY", "1,5"}}) : QVariantList());
             sheet << row({{"A", "N1"}, {"H", 1.0}, {"G", "SP19"}, {"L", 300.0}, {"M", 200.0}, {"U", "K1"}});
             sheet << row({{"AW", "K1"}, {"AX", "ABS Weiß"}});
             return workbook("wop/neu.xlsx", {{"Teile", sheet}});
         },
         ColKennung, "N1", [&] { EXPECT_EQ(cell(ColKanteVorne, 5), QStringLiteral("ABS Weiß")); }},
        {"Online (.WEB)",
         [&] {
             MainSettings().BAZUebermass = 2;
             return text("web/NEU.WEB", "Anzahl_1=1\r\nMaterial_1=SP19\r\nLaenge_1=300\r\nBreite_1=200\r\n");
         },
         ColMaterial, "SP19",
         [&] {
             EXPECT_EQ(cell(ColPosition, 5), QStringLiteral("1"));
             MainSettings().BAZUebermass = 0;
             // Nothing left out: the notice says what came in, no warning.
             const platform::DialogRequest& said = seam->asked().last();
             EXPECT_EQ(said.text.toStdString(), "Import aus \"NEU.WEB\":\n1 Zeile wurde an den Auftrag angehängt (ab "
                                                "Auftragszeile 5); die Zeilen des Auftrags bleiben, wie sie waren.");
             EXPECT_EQ(said.icon, platform::Icon::Information);
         }},
        {"Pellomar",
         [&] {
             return workbook("pello/neu.xlsx", {{"Liste", {{"Morvi-Pellomar 2.1"},
                                                           {"Zuschnittsliste:"},
                                                           {"SP19", 300.0, 200.0, 1.0, "Neu", "N1"}}}});
         },
         ColKennung, "N1"},
    };
    SetToolDialogRunner([&](QDialog& d) {
        if (auto* form = dynamic_cast<TFormStangen999*>(&d)) {
            longBarRows = form->Model->rowCount();
            return int(ToolResultOk);
        }
        return int(QDialog::Rejected);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        openOrder();
        const std::string before = orderText();
        const QString file = c.file();
        BatchErrors.clear();
        longBarRows = -1;
        seam->clearAsked();
        addToOrder(QString::fromUtf8(c.type), file);
        // One notice says what came in, below the order's rows.
        const int came = rows() - 4;
        const QStringList notices = importNotices();
        ASSERT_EQ(notices.size(), 1) << seam->askedTexts().join("\n---\n").toStdString();
        EXPECT_TRUE(notices.first().contains(
            (came == 1 ? QStringLiteral("\n1 Zeile ") : QStringLiteral("\n%1 Zeilen ").arg(came))))
            << notices.first().toStdString();
        EXPECT_TRUE(notices.first().contains(QStringLiteral("an den Auftrag angehängt (ab Auftragszeile 5)")))
            << notices.first().toStdString();

        EXPECT_EQ(orderText(), before);
        EXPECT_GE(rows(), 5);
        EXPECT_EQ(cell(c.column, 5), QString::fromUtf8(c.value));
        // The order's unknown edges and edge codes are not asked about again.
        EXPECT_FALSE(BatchErrors.contains(QStringLiteral("XY unbekannt"))) << BatchErrors.toStdString();
        EXPECT_FALSE(BatchErrors.contains(QStringLiteral("\"K1\""))) << BatchErrors.toStdString();
        EXPECT_EQ(Order().CurrentOrderFile, QStringLiteral("Kueche.WOP"));
        EXPECT_TRUE(Order().OrderModified);
        if (c.check)
            c.check();
    }
}

// What a file added to an open order cannot give is named in the one
// notice, with the warning icon, and not counted among the rows that came
// in: a web part whose size the file cuts off, a quantity that is no
// number, the order's customer a list replaces (its address staying).
// A size whose form its file does not decide ("1.000": a thousand, or one
// written with a decimal point) is named with its row by every fixed-format
// reader, as the remnant list and the import definitions name such numbers:
// as undecided where the format fixes no decimal mark (the number format in
// force read it), as a fraction where the format's decimal point read it.
TEST_F(ImportAddedToOrderTest, ASizeItsFileLeavesInDoubtIsNamedWithItsRow)
{
    const QString undecided = QStringLiteral("Bei diesen Zahlen zeigt die Datei nicht, ob \".\" oder \",\" das "
                                             "Dezimalzeichen ist; sie wurden so gelesen: ");
    const QString asDecimal = QStringLiteral("Diese Zahlen können mit einem Tausendertrennzeichen geschrieben sein; nach "
                                             "dem Dezimalzeichen der Datei wurden sie so gelesen: ");
    const struct {
        const char* type;
        std::function<QString()> file;
        QString named; // the notice's line
        double length; // the length the order's row 5 holds
    } cases[] = {
        {"AO/TP-Files", [&] { return text("aotp/NEU.CSV", "Bem;Kennung;Anzahl;Mat;Zus;B;L;x\r\nNeu;N1;1;SP19;;200;1.000;\r\n"); },
         undecided + "\"1.000\" als 1000 (Auftragszeile 5).", 1000},
        {"Visio Aufträge", [&] { return text("visio/SPlaner.OPT", "Kopf;Kunde\r\nN1;;Neu;1.250;200;;SP19\r\n"); },
         undecided + "\"1.250\" als 1250 (Auftragszeile 5).", 1250},
        {"HSP-Aufträge", [&] { return text("hsp/NEU.TLL", "Kopf,x,Kunde\r\nN1 Neu,SP19,200,2.070,1\r\n"); },
         asDecimal + "\"2.070\" als 2,07 (Auftragszeile 5).", 2.07},
        {"Online (.WEB)",
         [&] { return text("web/NEU.WEB", "Anzahl_1=1\r\nMaterial_1=SP19\r\nLaenge_1=1.250\r\nBreite_1=200\r\n"); },
         asDecimal + "\"1.250\" als 1,25 (Auftragszeile 5).", 1.25},
        {"TrunCAD (F)",
         [&] {
             return workbook("trunf/neu.xlsx",
                             {{"Stückliste", {row({{"A", 1.0}, {"B", "N1"}, {"C", "Neu"}, {"D", "1.000"}, {"E", 200.0},
                                                   {"G", "SP19"}})}}});
         },
         undecided + "\"1.000\" als 1000 (Auftragszeile 5).", 1000},
        {"Pellomar",
         [&] {
             return workbook("pello/neu.xlsx", {{"Liste", {{"Morvi-Pellomar 2.1"},
                                                           {"Zuschnittsliste:"},
                                                           {"SP19", "1.000", 200.0, 1.0, "Neu", "N1"}}}});
         },
         undecided + "\"1.000\" als 1000 (Auftragszeile 5).", 1000},
        {"Visio Profile2",
         [&] {
             settings::set("Stangendifferenz", QStringLiteral("5"));
             settings::set("Stangenabzug", QStringLiteral("0"));
             MainSettings().XlsStart = 3;
             return workbook("profile/neu.xlsx", {{"Profile", {{"Art"}, {}, {"S", "ALU20", "Neu", "N1", "2.500"}}}});
         },
         // The sheet's rows are merged into order rows: named by the sheet's row.
         undecided + "\"2.500\" als 2500 (Zeile 3).", 2500000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        openOrder();
        const QString file = c.file();
        seam->clearAsked();
        addToOrder(QString::fromUtf8(c.type), file);
        const QStringList notices = importNotices();
        ASSERT_EQ(notices.size(), 1) << seam->askedTexts().join("\n---\n").toStdString();
        EXPECT_TRUE(notices.first().split('\n').contains(c.named)) << notices.first().toStdString();
        EXPECT_DOUBLE_EQ(ParseFloat(cell(ColLaenge, 5), 0), c.length) << cell(ColLaenge, 5).toStdString();
    }
}

TEST_F(ImportAddedToOrderTest, WhatAnImportAddedToAnOrderCannotGiveIsNamed)
{
    const struct {
        const char* type;
        const char* file;
        QByteArray content;
        int rowsIn;              // the rows that came in
        const char* named;       // a line of the notice
    } cases[] = {
        {"Online (.WEB)", "web/TEIL5.WEB",
         "Anzahl_1=2\r\nMaterial_1=SP19\r\nLaenge_1=300\r\nBreite_1=200\r\n"
         "Anzahl_2=1\r\nMaterial_2=SP19\r\nLaenge_2=400\r\nBreite_2=250\r\n"
         "Anzahl_5=1\r\nLaenge_5=\r\nBreite_5=200\r\nMaterial_5=SP19\r\n",
         2,
         "Teil 5: \"Laenge_5=\" hat keinen Wert, dort endet das Einlesen; Länge und Breite fehlen; das Teil wurde "
         "nicht übernommen."},
        {"AO/TP-Files", "aotp/ZWEI.CSV", "Bem;Kennung;Anzahl;Mat;Zus;B;L;x\r\nNeu;N1;zwei;SP19;;200;300;\r\n"
                                         "Neu;N2;3;SP19;;200;300;\r\n",
         2, "Auftragszeile 5: Menge \"zwei\" ist keine Zahl; die Menge ist 0."},
        {"HSP-Aufträge", "hsp/KUNDE.TLL", "Kopf,x,Kunde\r\nN1 Neu,SP19,200,300,1\r\n", 1,
         "Der Kunde des Auftrags \"Meier\" wurde durch \"Kunde\" aus der Datei ersetzt. Die Adresse des Auftrags "
         "blieb, wie sie war (die des bisherigen Kunden)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        openOrder();
        Order().Header.set(QStringLiteral("Kunde"), QStringLiteral("Meier"));
        Order().Header.set(QStringLiteral("Adresse"), QStringLiteral("Anna Meier\r\nLindenweg 3"));
        const std::string before = orderText();
        const QString file = text(QString::fromUtf8(c.file), c.content);
        seam->clearAsked();
        addToOrder(QString::fromUtf8(c.type), file);
        const QList<platform::DialogRequest> notices = importNoticeRequests();
        ASSERT_EQ(notices.size(), 1) << seam->askedTexts().join("\n---\n").toStdString();
        const QString said = notices.first().text;
        EXPECT_TRUE(said.split('\n').contains(QString::fromUtf8(c.named))) << said.toStdString();
        EXPECT_TRUE(said.contains((c.rowsIn == 1 ? QStringLiteral("\n1 Zeile wurde") : QStringLiteral("\n%1 Zeilen wurden").arg(c.rowsIn))
                                  + QStringLiteral(" an den Auftrag angehängt")))
            << said.toStdString();
        EXPECT_EQ(notices.first().icon, platform::Icon::Warning);
        EXPECT_EQ(orderText(), before);
        EXPECT_EQ(Order().Header.text(QStringLiteral("Adresse")), QStringLiteral("Anna Meier\r\nLindenweg 3"));
        // Rows 5 and on are the file's; a part left out at the end keeps no row.
        EXPECT_EQ(rows(), 4 + c.rowsIn);
    }
}

// A part whose count its file leaves empty is named with its line by every
// import road, never taken in as 0 pieces without a word: a reader that keeps
// the row keeps it incomplete (the count empty, as the order file then holds
// it), one that passes over rows without a count names the row it left out.
// The part after it, with its count, comes in either way.
TEST_F(ImportAddedToOrderTest, APartWithoutACountIsNamedByEveryRoad)
{
    const QString kept = QStringLiteral("Die Menge fehlt. Das Teil wird nicht optimiert.");
    const QString leftOut = QStringLiteral("Die Menge fehlt; die Zeile wurde ausgelassen.");
    const struct {
        const char* type;
        std::function<QString()> file;
        QString named;   // the notice's line
        bool keptRow;    // row 5 holds the part without its count, else the next one
    } cases[] = {
        {"AO/TP-Files",
         [&] { return text("aotp/LEER.CSV", "Bem;Kennung;Anzahl;Mat;Zus;B;L;x\r\nLeiste;C6;;SP19;;200;300;\r\n"
                                            "Neu;N2;3;SP19;;200;300;\r\n"); },
         "Auftragszeile 5: " + kept, true},
        {"HSP-Aufträge", [&] { return text("hsp/LEER.TLL", "Kopf,x,Kunde\r\nC6 Leiste,SP19,200,300,\r\nN2 Neu,SP19,200,300,3\r\n"); },
         "Auftragszeile 5: " + kept, true},
        {"Online (.WEB)",
         [&] {
             return text("web/LEER.WEB", "Material_1=SP19\r\nLaenge_1=300\r\nBreite_1=200\r\nCell4_1=C6\r\n"
                                         "Anzahl_2=3\r\nMaterial_2=SP19\r\nLaenge_2=400\r\nBreite_2=250\r\n");
         },
         "Auftragszeile 5: " + kept, true},
        {"Andere Auftragsdateien",
         [&] {
             const QString data = text("imp/leer.txt", "C6;;SP19;300;200\r\nN2;3;SP19;300;200\r\n");
             return text("imp/leer.IMP", ("[System]\r\nDatei=" + data + "\r\nTrennzeichen=;\r\nStartzeile=1\r\n"
                                          "[Felder]\r\nFeld1=1\r\nFeld2=2\r\nFeld3=4\r\nFeld4=5\r\nFeld5=6\r\n")
                                             .toUtf8());
         },
         "Datei-Zeile 1: " + kept, true},
        {"Excel-Import",
         [&] {
             MasterDataCalls().ExcelImportSettingsText = [] {
                 return QStringLiteral("2|J||0\n2-|\nA|\nB|\n|\nC|\nD|\nE|\n");
             };
             return workbook("excel/leer.xlsx", {{"Teile", {{"Teil", "Anzahl", "Material", "L", "B"},
                                                            {"C6", QVariant(), "SP19", 300.0, 200.0},
                                                            {"N2", 3.0, "SP19", 300.0, 200.0}}}});
         },
         "Blatt-Zeile 2: " + leftOut, false},
        {"MegaCAD ZM",
         [&] {
             return workbook("mega/leer.xlsx", {{"Teile", {row({{"A", "Material:"}, {"D", "SP19"}}),
                                                          row({{"A", "1"}, {"B", "C6"}, {"O", 300.0}, {"R", 200.0}}),
                                                          row({{"A", "2"}, {"B", "N2"}, {"N", 3.0}, {"O", 300.0},
                                                               {"R", 200.0}})}}});
         },
         "Auftragszeile 5: " + kept, true},
        {"TrunCAD (F)",
         [&] {
             return workbook("trunf/leer.xlsx",
                             {{"Stückliste", {row({{"B", "C6"}, {"C", "Leiste"}, {"D", 300.0}, {"E", 200.0}, {"G", "SP19"}}),
                                              row({{"A", 3.0}, {"B", "N2"}, {"C", "Neu"}, {"D", 300.0}, {"E", 200.0},
                                                   {"G", "SP19"}})}}});
         },
         QString::fromUtf8("Blatt Stückliste, Zeile 1: ") + leftOut, false},
        {"SmartWOP",
         [&] {
             QList<QVariantList> sheet;
             for (int r = 1; r <= 11; ++r)
                 sheet << QVariantList();
             sheet << row({{"A", "C6"}, {"G", "SP19"}, {"L", 300.0}, {"M", 200.0}});
             sheet << row({{"A", "N2"}, {"H", 3.0}, {"G", "SP19"}, {"L", 300.0}, {"M", 200.0}});
             return workbook("wop/leer.xlsx", {{"Teile", sheet}});
         },
         "Auftragszeile 5: " + kept, true},
        {"Vectorworks interiorcad", [&] { return text("icad/LEER.CSV", ";300;200;SP19;;Leiste\r\n3;300;200;SP19;;Neu\r\n"); },
         "Datei-Zeile 1: " + leftOut, false},
        {"Palette CAD",
         [&] {
             return text("palette/leer.txt",
                         "Kopf\r\n" + tabs({{2, "Leiste"}, {6, "300"}, {7, "200"}, {12, "SP19"}, {35, "C6"}}).toLatin1()
                             + "\r\n"
                             + tabs({{2, "Neu"}, {4, "3"}, {6, "300"}, {7, "200"}, {12, "SP19"}, {35, "N2"}}).toLatin1()
                             + "\r\n");
         },
         "Datei-Zeile 2: " + leftOut, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        openOrder();
        const QString file = c.file();
        seam->clearAsked();
        addToOrder(QString::fromUtf8(c.type), file);
        const QStringList notices = importNotices();
        ASSERT_EQ(notices.size(), 1) << seam->askedTexts().join("\n---\n").toStdString();
        EXPECT_TRUE(notices.first().split('\n').contains(c.named)) << notices.first().toStdString();
        if (c.keptRow) {
            // The count stays empty, in the grid and in the order file.
            EXPECT_EQ(cell(ColMenge, 5), QString());
            EXPECT_EQ(cell(ColMaterial, 5), QStringLiteral("SP19"));
            EXPECT_EQ(cell(ColMenge, 6), QStringLiteral("3"));
            const QStringList saved = codepage::splitLines(codepage::fromAnsi(OrderFileContent()));
            EXPECT_EQ(saved.filter(QRegularExpression(QStringLiteral("^[^|]*\\|0\\|.*SP19\\|"))), QStringList())
                << saved.join('\n').toStdString();
        } else {
            EXPECT_EQ(cell(ColMenge, 5), QStringLiteral("3"));
            EXPECT_EQ(rows(), 5);
        }
    }
}
