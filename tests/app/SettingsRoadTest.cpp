// Settings set where a workshop sets them (the controls of the settings
// dialog and the main window, the settings files) reach the documents and
// files that read them: the program is started as a user starts it on a copy
// of the demo folder, a case sets a control through its widget and reads the
// result where the program puts it.
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/SettingsDialog.h"
#include "app/StartUp.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "workspace/ToolDialogRunner.h"
#include "foundation/DataModule.h"
#include "foundation/Grid.h"
#include "platform/Codepage.h"
#include "platform/IniFile.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "export/Services.h"
#include "reports/PrintDispatch.h"
#include "reports/Services.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QPlainTextEdit>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <functional>

namespace {

class SettingsRoadTest : public StartedProgramTest {
protected:
    void TearDown() override
    {
        PrintOutputSettings() = TPrintOutputSettings();
        StartedProgramTest::TearDown();
    }
    QString userValue(const QString& section, const QString& key) const
    {
        const platform::IniFile ini(home.file("USER.INI"));
        return ini.ValueExists(section, key) ? ini.ReadString(section, key, QString()) : QStringLiteral("(fehlt)");
    }
    // The demo order opened and optimised as the menu commands do it.
    void openOptimisedDemoOrder()
    {
        OrderFileRead(home.file("Kueche.WOP"));
        ASSERT_GT(Order().SG_Quorix.DataRowCount(), 0);
        BatchHooks().Optimise();
        ASSERT_FALSE(Order().OptimisationResult.isEmpty());
    }
    // Documents go quietly (as in a batch run) into the folder the settings
    // dialog's "Dokumente (.PDF):" names.
    QString quietDocumentsFolder()
    {
        const QString folder = home.file("pdf");
        QDir().mkpath(folder);
        FO_Grundwerte()->edit(QStringLiteral("PDF_Pfad"))->setText(folder);
        PrintOutputSettings().OutputMode = 2;
        return folder;
    }
    static QString pdfText(const QString& file)
    {
        return testsupport::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")})
            .output;
    }
};

} // namespace

// The calculation list's header shows the price and the calculation scheme
// the order's header chose, by their names: the scheme as the settings
// dialog's calculation grid names it.
TEST_F(SettingsRoadTest, TheCalculationListNamesThePriceAndTheSchemeTheOrderChose)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    setMain("Drucker", "PDF", "1");
    start();
    openOptimisedDemoOrder();
    FO_Grundwerte()->gridModel(QStringLiteral("KalkulationsGrid"))->SetCellText(3, 1, QStringLiteral("Werkstatt"));
    child<QComboBox>("KalkAuswahl")->setCurrentIndex(1);
    child<QComboBox>("Preisauswahl")->setCurrentIndex(1);
    const QString folder = quietDocumentsFolder();
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("Kalkulation"));
    const QString text = pdfText(folder + QStringLiteral("/Kueche_Kalkulation.PDF"));
    ASSERT_TRUE(text.contains(QStringLiteral("Kalkulationsliste"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Preis2"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Werkstatt"))) << text.toStdString();
}

// The user header lines («Nutzer» on the documents) are the memo of the
// window "Info zu Quorix": the per-user settings file keeps them, the memo
// shows them and takes what the user types, and the documents print them.
TEST_F(SettingsRoadTest, TheUserLinesOfTheInfoWindowAreKeptPerUserAndPrinted)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    setUser("Nutzer", "1", "Schreinerei Holzwurm");
    setUser("Nutzer", "2", "Hauptstraße 1");
    setUser("Nutzer", "3", "alt");
    start();
    auto* memo = Info->findChild<QPlainTextEdit*>(QStringLiteral("Nutzer"));
    ASSERT_NE(memo, nullptr);
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Schreinerei Holzwurm\nHauptstraße 1\nalt"));
    memo->setPlainText(QStringLiteral("Tischlerei Span\nAm Hafen 2\n"));
    close();
    EXPECT_EQ(userValue("Nutzer", "1"), QStringLiteral("Tischlerei Span"));
    EXPECT_EQ(userValue("Nutzer", "2"), QStringLiteral("Am Hafen 2"));
    EXPECT_EQ(userValue("Nutzer", "3"), QStringLiteral("(fehlt)"));

    setMain("Drucker", "PDF", "1");
    start();
    EXPECT_EQ(Info->findChild<QPlainTextEdit*>(QStringLiteral("Nutzer"))->toPlainText(),
              QStringLiteral("Tischlerei Span\nAm Hafen 2"));
    openOptimisedDemoOrder();
    const QString folder = quietDocumentsFolder();
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("Kalkulation"));
    const QString text = pdfText(folder + QStringLiteral("/Kueche_Kalkulation.PDF"));
    EXPECT_TRUE(text.contains(QStringLiteral("Tischlerei Span"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Am Hafen 2"))) << text.toStdString();
}

// An automatic machine export (as "MDM" and the production documents run
// it) writes into the workshop folder of the settings dialog
// ("Export Fertigung:") as it is at that moment, also after an earlier export
// left its file name with the folder of that time.
TEST_F(SettingsRoadTest, AutomaticMachineExportsFollowAChangedWorkshopFolder)
{
    start();
    openOptimisedDemoOrder();
    QLineEdit* workshop = FO_Grundwerte()->edit(QStringLiteral("Werkstattpfad"));
    for (const char* folder : {"e01", "e03"}) {
        SCOPED_TRACE(folder);
        ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromLatin1(folder)));
        workshop->setText(home.file(QString::fromLatin1(folder)));
        ASSERT_TRUE(RunMachineExport(true, 4)) << scripted.seam->askedTexts().join('|').toStdString();
        EXPECT_TRUE(QFile::exists(home.file(QString::fromLatin1(folder) + QStringLiteral("/Kueche.PTX"))))
            << QDir(home.file(QString::fromLatin1(folder))).entryList(QDir::Files).join(' ').toStdString();
    }
}

// The output folders of the path grid reach what writes into them through
// the settings file, under the key the program reads at its start: a folder
// the workshop writes into QUORIX.INI, and one typed into the grid's cell of
// the settings dialog, which the program's end writes there. Started again on
// that file, the workshop copy of a document ("W") goes into "Export
// Fertigung:", the tablet plans into "SchnittplanMobil:" and an automatic
// machine export into "Export VAZOD:" - and nowhere else.
TEST_F(SettingsRoadTest, EachOutputFolderOfThePathGridReachesItsFileThroughTheSettingsFile)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    struct Case {
        const char* key;   // in [Grundwerte] of QUORIX.INI, the name of the grid row's edit
        int row;           // of the path grid
        const char* title; // the row's title in the grid
        std::function<void()> write; // as the program writes into the folder
        const char* file;            // what it writes there
        const char* content;         // what the file holds (a PDF's text): a part or board of the order
    };
    setMain(QStringLiteral("Drucker"), QStringLiteral("PDF"), QStringLiteral("1"));
    const Case cases[] = {
        {"Werkstattpfad", 16, "Export Fertigung:",
         [] { PrintDocumentsByName(QStringLiteral("W"), QStringLiteral("Auftragsliste")); }, "Kueche_Auftragsliste.PDF",
         "Arbeitsplatte"},
        {"SPMobil_Pfad", 6, "SchnittplanMobil:",
         [] { PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("101:")); }, "Kueche_MobileSchnittplan.PDF",
         "Arbeitsplatte"},
        {"Exportpfad", 9, "Export VAZOD:", [] { ASSERT_TRUE(RunMachineExport(true, 4)); }, "Kueche.PTX",
         "MELAMIN 19 ANTHRAZIT"},
    };
    // The program ended without its close query (which would write the
    // settings again).
    const auto end = [] {
        DestroyProgram();
        FreeTables();
    };
    for (const Case& c : cases) {
        for (const bool typed : {false, true}) {
            SCOPED_TRACE(std::string(c.key) + (typed ? " typed into the settings dialog" : " in QUORIX.INI"));
            const QString key = QString::fromLatin1(c.key);
            // A folder name with an umlaut, as the settings file keeps it in its code page.
            const QString sub = key.toLower() + (typed ? QStringLiteral("-Dialog-Ä") : QStringLiteral("-Datei-ü"));
            const QString folder = home.file(sub);
            ASSERT_TRUE(QDir().mkpath(folder));
            if (typed) {
                start();
                TFO_Grundwerte* f = FO_Grundwerte();
                ASSERT_NE(f, nullptr);
                GridModel* grid = f->gridModel(QStringLiteral("PfadeGrid"));
                ASSERT_NE(grid, nullptr);
                EXPECT_EQ(grid->CellText(1, c.row), QString::fromUtf8(c.title));
                grid->SetCellText(2, c.row, folder);
                grid->EndCellEdit(2, c.row);
                EXPECT_EQ(settings::text(key), folder);
                close();
            } else {
                setMain(QStringLiteral("Grundwerte"), key, folder);
            }
            // Spelled in the file as the program reads it and as the
            // workshop writes it.
            const QString ini = codepage::fromAnsi(home.readFile("QUORIX.INI"));
            EXPECT_TRUE(ini.contains(QStringLiteral("\r\n%1=%2\r\n").arg(key, folder))) << ini.toStdString();
            start();
            EXPECT_EQ(FO_Grundwerte()->gridModel(QStringLiteral("PfadeGrid"))->CellText(2, c.row), folder);
            openOptimisedDemoOrder();
            PrintOutputSettings().OutputMode = 2;
            scripted.seam->clearAsked();
            c.write();
            end();
            const QString relative = sub + QLatin1Char('/') + QString::fromLatin1(c.file);
            const QString written = home.file(relative);
            EXPECT_TRUE(QFileInfo(written).isFile())
                << QDir(folder).entryList(QDir::Files).join(' ').toStdString() << " | "
                << scripted.seam->askedTexts().join('|').toStdString();
            EXPECT_FALSE(QFile::exists(home.file(QString::fromLatin1(c.file)))) << "also written home";
            const QString content = written.endsWith(QLatin1String(".PDF"))
                                        ? pdfText(written)
                                        : codepage::fromAnsi(home.readFile(relative));
            EXPECT_TRUE(content.contains(QString::fromUtf8(c.content))) << content.toStdString();
            // The next case starts without this folder.
            setMain(QStringLiteral("Grundwerte"), key, QString());
        }
    }
}

// The edge data export (the definition file [Grundwerte] KantenExport names)
// writes the thickness and oversize of the edges and the board thickness as
// the text tables keep them; a table without the edges' heights says so.
TEST_F(SettingsRoadTest, EdgeDataCarryTheValuesOfTheTextTables)
{
    ASSERT_TRUE(home.writeFile("kanten.def", codepage::toAnsi(QStringLiteral(
                                                 "[SETUP]\r\nEinheit=1mm\r\nSeparator=;\r\nExtension=.KAN\r\n"
                                                 "[Kopfzeile]\r\nDateiname:12\r\n"
                                                 "[Kante1]\r\nLFD:6\r\nLänge:5\r\nBreite:5\r\nStärke:3\r\n"
                                                 "[Kante2]\r\nKantenBezeichnung:17\r\nKantenStärke:3\r\nKantenLänge:5\r\n"
                                                 "KantenHöhe:3\r\n"
                                                 "[Kante3]\r\nStück:3\r\n"))));
    setMain("Grundwerte", "KantenExport", "kanten.def");
    start();
    openOptimisedDemoOrder();
    Order().CurrentOrderFile = home.file("Kueche.WOP");
    ASSERT_EQ(Order().Header.text(QStringLiteral("Kante1")), QStringLiteral("ABS 2MM ANTHRAZIT"));
    RunMachineExport(true, 13);
    const QStringList lines = codepage::splitLines(codepage::fromAnsi(home.readFile("Kueche.KAN")));
    ASSERT_GT(lines.size(), 2) << scripted.seam->askedTexts().join('|').toStdString();
    // Row 1: eight sides of 720 x 560 in MELAMIN 19 ANTHRAZIT (19 mm), the
    // front edge "1" the order's ABS 2MM ANTHRAZIT (2 mm, oversize 2 mm).
    const QString none = QStringLiteral("                 ;000;00000;000;");
    EXPECT_EQ(lines.value(1), QStringLiteral("001001;00720;00560;019;ABS 2MM ANTHRAZIT;002;00722;000;") + none + none
                                  + none + QStringLiteral("008;"));
    EXPECT_TRUE(scripted.seam->askedTexts().contains(
        QStringLiteral("kanten.def: Die Kantentabelle hat kein Feld KantenHoehe, KantenHöhe ist 0")))
        << scripted.seam->askedTexts().join('|').toStdString();
}

// The grids of the settings dialog that the user fills row by row (series
// parts, surcharges) always offer an empty row to type into: a click and
// typing fill it and the next empty row appears, the down arrow reaches it,
// Insert adds a row. What they hold is their filled rows: read by the
// program and stored in the settings file without the offered row.
TEST_F(SettingsRoadTest, TheGridsTheUserFillsOfferAnEmptyRowToTypeInto)
{
    start();
    TFO_Grundwerte* f = FO_Grundwerte();
    ASSERT_NE(f, nullptr);
    f->show();
    for (const char* name : {"SerienteileGrid", "grid_zuschlaege"}) {
        SCOPED_TRACE(name);
        TMyGrid* view = f->grid(QString::fromLatin1(name));
        ASSERT_NE(view, nullptr);
        // Its page in front, as the user opens it.
        for (QWidget* w = view; w; w = w->parentWidget())
            if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
                if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                    tabs->setCurrentWidget(w);
        QCoreApplication::processEvents();
        GridModel* m = view->Model();
        ASSERT_EQ(m->Rows(), 1);
        EXPECT_TRUE(m->IsEmptyRow(1));
        EXPECT_TRUE(settings::rows(QString::fromLatin1(name)).isEmpty());

        // A click into the first cell and typing.
        const QRect cell = view->visualRect(m->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        // Keys go where the focus is: the first opens the cell's editor.
        for (const QChar c : QStringLiteral("1200"))
            QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : view, QString(c));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(m->CellText(1, 1).toStdString(), "1200");
        ASSERT_EQ(m->Rows(), 2);
        EXPECT_TRUE(m->IsEmptyRow(m->DataRowAt(2)));
        // The down arrow goes into the offered row; Insert adds one above it.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Down);
        EXPECT_EQ(view->currentIndex().row(), 1);
        QTest::keyClick(view, Qt::Key_Insert);
        EXPECT_EQ(m->Rows(), 3);
        EXPECT_EQ(m->CellText(1, m->DataRowAt(1)), QStringLiteral("1200"));

        const settings::Rows rows = settings::rows(QString::fromLatin1(name));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().value(1), QStringLiteral("1200"));
    }
    WriteSettings();
    const platform::IniFile ini(home.file("QUORIX.INI"));
    for (const char* name : {"SerienteileGrid", "grid_zuschlaege"}) {
        EXPECT_TRUE(ini.ReadString(QStringLiteral("Grundwerte"), QString::fromLatin1(name) + QStringLiteral(" 1"), QString())
                        .startsWith(QStringLiteral("1200|")))
            << name;
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("Grundwerte"), QString::fromLatin1(name) + QStringLiteral(" 2"))) << name;
    }
}
