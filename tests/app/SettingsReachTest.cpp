// Settings as a workshop sets them (the settings files the program reads at
// its start, the settings dialog) reach what they name: the program runs a
// batch script on a copy of the demo folder whose QUORIX.INI a case changes,
// and the case reads the files the run wrote.
#include "foundation/DataModule.h"
#include "foundation/MasterTable.h"
#include "platform/Codepage.h"
#include "platform/ProgramState.h"
#include "workspace/ResultLine.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

class SettingsReachTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override { stop(); }
    void stop()
    {
        for (auto& p : processes)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        processes.clear();
    }
    // A new copy of the demo folder.
    void fresh()
    {
        stop();
        folder = std::make_unique<testsupport::TempHome>();
        ASSERT_TRUE(home().copyFrom(testsupport::demoPath()));
    }
    testsupport::TempHome& home() const { return *folder; }
    // Lines put at the top of a section of QUORIX.INI (the section is made
    // when the file has none).
    void addToMain(const QString& section, const QStringList& lines)
    {
        QString ini = codepage::fromAnsi(home().readFile("QUORIX.INI"));
        const QString head = QLatin1Char('[') + section + QStringLiteral("]\r\n");
        const QString added = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        if (ini.contains(head))
            ini.replace(head, head + added);
        else
            ini += QStringLiteral("\r\n") + head + added;
        ASSERT_TRUE(home().writeFile("QUORIX.INI", codepage::toAnsi(ini)));
    }
    int run(const QString& script)
    {
        home().writeFile("run.bat", codepage::toAnsi(script));
        auto* p = new QProcess;
        processes.emplace_back(p);
        testsupport::startBatchProgram(*p, home().path(), QStringLiteral("run.bat"), home().path());
        if (!p->waitForFinished(180000))
            return -1;
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
    }
    QString log() const { return codepage::fromAnsi(home().readFile("QUORIX.LOG")); }
    QStringList fileLines(const QString& name) const
    {
        return codepage::splitLines(codepage::fromAnsi(home().readFile(name)));
    }
    // The text of a PDF file as pdftotext reads it (empty without the tool).
    static QString pdfText(const QString& path)
    {
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        if (!text.waitForFinished(60000))
            return {};
        return QString::fromUtf8(text.readAllStandardOutput());
    }
    // The pixels of exactly this colour in the pictures of a PDF file
    // (pdfimages); -1 without the tool.
    int pdfPicturePixels(const QString& pdf, QRgb colour) const
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
            return -1;
        const QString folder = home().file(QStringLiteral("pictures"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QProcess images;
        images.start(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, folder + QStringLiteral("/p")});
        if (!images.waitForFinished(60000) || images.exitCode() != 0)
            return -1;
        int count = 0;
        for (QDirIterator it(folder, {QStringLiteral("*.png")}, QDir::Files); it.hasNext();) {
            const QImage picture = QImage(it.next()).convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < picture.height(); ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                    count += (line[x] & 0xFFFFFF) == (colour & 0xFFFFFF);
            }
        }
        return count;
    }
    static bool havePdfToText() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

    std::unique_ptr<testsupport::TempHome> folder;
    std::vector<std::unique_ptr<QProcess>> processes;
};

// The series parts of the settings dialog's table fill the offcuts too small
// to keep, in either engine: the saved order carries "S" lines of the
// table's size.
TEST_F(SettingsReachTest, SeriesPartsOfTheSettingsReachBothEngines)
{
    for (const bool newEngine : {false, true}) {
        SCOPED_TRACE(newEngine ? "new engine" : "classic engine");
        fresh();
        addToMain(QStringLiteral("Grundwerte"),
                  {QStringLiteral("CB_Serienteile=1"), QStringLiteral("Restlaenge=1000"), QStringLiteral("Restbreite=1000"),
                   QStringLiteral("SerienteileGrid 1=500|300||Serie|N|")});
        if (newEngine)
            addToMain(QStringLiteral("Optimierung"), {QStringLiteral("NeueOptimierung=J")});
        ASSERT_EQ(run(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nSPEICHERN\r\n")), 0) << log().toStdString();
        int series = 0;
        for (const QString& line : fileLines("Kueche.WOP")) {
            if (!line.startsWith(QStringLiteral("S|")))
                continue;
            ++series;
            const QStringList f = line.split(QLatin1Char('|'));
            EXPECT_EQ(f.value(6), QStringLiteral("SERIE")) << line.toStdString();
            EXPECT_EQ(f.value(11) + QLatin1Char('x') + f.value(12), QStringLiteral("500x300")) << line.toStdString();
        }
        EXPECT_GT(series, 0) << log().toStdString();
    }
}

// The separating cut chosen in the settings dialog's combo box (kept in
// QUORIX.INI by its text) is drawn into the printed plans as a navy band a
// kerf high across the board; "Keinen Trennschnitt anzeigen" draws none.
TEST_F(SettingsReachTest, TheSeparatingCutOfTheSettingsIsDrawnIntoThePrintedPlans)
{
    const QRgb navy = qRgb(0, 0, 128);
    for (const char* choice : {"Keinen Trennschnitt anzeigen", "Trennschnitt incl. Anschnitt", "Trennschnitt ohne Anschnitt"}) {
        SCOPED_TRACE(choice);
        fresh();
        addToMain(QStringLiteral("Grundwerte"), {QStringLiteral("Trennschnitt=") + QString::fromUtf8(choice)});
        ASSERT_EQ(run(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nPDF SCHNITTPLAN\r\n")), 0)
            << log().toStdString();
        const int band = pdfPicturePixels(home().file("Kueche_Schnittplan.PDF"), navy);
        if (band < 0)
            GTEST_SKIP() << "pdfimages is missing";
        if (QString::fromUtf8(choice).startsWith(QStringLiteral("Keinen")))
            EXPECT_EQ(band, 0);
        else
            EXPECT_GT(band, 2000); // a band across at least one board
    }
}

// [Grundwerte] DatenbankLogfile names the database log: a batch run on a
// database writes a line for every table it opens and closes, with date,
// time and user.
TEST_F(SettingsReachTest, TheDatabaseLogOfTheSettingsFileIsWritten)
{
    // The demo's tables as a SQLite database in the folder, named by QUORIX.INI.
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=Stammdaten.db3");
    {
        // The database's file is found in the program's folder, whatever a
        // test before this one left as that folder.
        Program().reset();
        Program().HomeDirectory = home().path();
        Program().DatabaseMode = true;
        Program().DatabaseString = connection;
        CreateTables();
        for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest})
            t->ImportDat();
        FreeTables();
        QuorixDataModule().Disconnect();
        Program().reset();
    }
    QString ini = codepage::fromAnsi(home().readFile("QUORIX.INI"));
    ASSERT_TRUE(ini.contains(QStringLiteral("\r\nDatenbank=\r\n")));
    ini.replace(QStringLiteral("\r\nDatenbank=\r\n"), QStringLiteral("\r\nDatenbank=") + connection + QStringLiteral("\r\n"));
    ASSERT_TRUE(home().writeFile("QUORIX.INI", codepage::toAnsi(ini)));
    addToMain(QStringLiteral("Grundwerte"), {QStringLiteral("DatenbankLogfile=dblog.txt")});
    ASSERT_EQ(run(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\nSPEICHERN\r\n")), 0)
        << log().toStdString();
    const QStringList lines = fileLines("dblog.txt");
    ASSERT_FALSE(lines.isEmpty()) << "no database log";
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d  [^ ]+  "));
    for (const char* table : {"Platten", "Stangen", "Rest", "Artikel", "Kanten", "Service", "Kunden"}) {
        for (const char* operation : {"OPEN", "CLOSE"}) {
            const QString text = QString::fromLatin1(operation) + QLatin1Char(' ') + QString::fromLatin1(table) + QLatin1Char(' ');
            const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
            ASSERT_NE(line, lines.end()) << text.toStdString() << "\n" << lines.join('\n').toStdString();
            EXPECT_TRUE(stamp.match(*line).hasMatch()) << line->toStdString();
        }
    }
}

// One plan file per board from a PDF folder without PDF.LFD (a fresh
// folder): the numbering starts after the plan files already there (0 when
// none), and PDF.LFD is made with the number that follows; a PDF.LFD that
// cannot be read is refused with its reason and no file is written.
TEST_F(SettingsReachTest, PerBoardPlanFilesStartInAFolderWithoutItsCounter)
{
    const QString script = QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nPDF SCHNITTPLAN\r\n");
    struct Case {
        const char* name;
        const char* earlierFile; // a plan file of another order already there
        int first;
    };
    for (const Case& c : {Case{"leer", nullptr, 0}, Case{"mit alten Plänen", "Bad-41_Schnittplan.pdf", 42}}) {
        SCOPED_TRACE(c.name);
        fresh();
        addToMain(QStringLiteral("Grundwerte"), {QStringLiteral("SchnittplanEinzelneSeiten=1")});
        ASSERT_TRUE(QFile::remove(home().file("PDF.LFD")));
        if (c.earlierFile) {
            ASSERT_TRUE(home().writeFile(QString::fromLatin1(c.earlierFile), "alt"));
        }
        ASSERT_EQ(run(script), 0) << log().toStdString();
        const QStringList plans =
            QDir(home().path()).entryList({QStringLiteral("Kueche-*_Schnittplan.PDF")}, QDir::Files);
        ASSERT_FALSE(plans.isEmpty()) << log().toStdString();
        for (int n = c.first; n < c.first + plans.size(); ++n)
            EXPECT_TRUE(QFile::exists(home().file(QStringLiteral("Kueche-%1_Schnittplan.PDF").arg(n)))) << n;
        // The counter goes on after the boards and the bars the board list
        // numbers after them (see below).
        EXPECT_GT(home().readFile("PDF.LFD").toInt(), c.first + int(plans.size()));
        if (c.earlierFile) {
            EXPECT_EQ(home().readFile(QString::fromLatin1(c.earlierFile)), QByteArray("alt"));
        }
    }

    // A counter that is no file cannot be read: the line fails and says why.
    fresh();
    addToMain(QStringLiteral("Grundwerte"), {QStringLiteral("SchnittplanEinzelneSeiten=1")});
    ASSERT_TRUE(QFile::remove(home().file("PDF.LFD")));
    ASSERT_TRUE(QDir(home().path()).mkdir(QStringLiteral("PDF.LFD")));
    EXPECT_NE(run(script), 0);
    EXPECT_TRUE(log().contains(home().file("PDF.LFD") + QStringLiteral(" kann nicht gelesen werden")))
        << log().toStdString();
    EXPECT_TRUE(QDir(home().path()).entryList({QStringLiteral("Kueche-*_Schnittplan.PDF")}, QDir::Files).isEmpty());
}

// The board list with feedback numbers names the per-board plan files of the
// same run, whichever of the two the script writes first, also in a folder
// without PDF.LFD that holds a plan file of another order; the bars of bar
// plans take the numbers after the boards (and come after them in the list),
// and no plan file. An order not optimised gets no list.
TEST_F(SettingsReachTest, BoardListNumbersNameThePlanFilesOfTheSameRun)
{
    const QString list = QStringLiteral("EXPORT PLATTENLISTE=platten.csv\r\n");
    const QString plans = QStringLiteral("PDF SCHNITTPLAN\r\n");
    for (const bool listFirst : {true, false}) {
        SCOPED_TRACE(listFirst ? "Liste zuerst" : "Pläne zuerst");
        fresh();
        addToMain(QStringLiteral("Grundwerte"), {QStringLiteral("SchnittplanEinzelneSeiten=1")});
        ASSERT_TRUE(QFile::remove(home().file("PDF.LFD")));
        ASSERT_TRUE(home().writeFile("Bad-41_Schnittplan.pdf", "alt"));
        ASSERT_EQ(run(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\n")
                      + (listFirst ? list + plans : plans + list) + QStringLiteral("SPEICHERN\r\n")),
                  0)
            << log().toStdString();
        const QStringList lines = fileLines("platten.csv");
        ASSERT_FALSE(lines.isEmpty()) << log().toStdString();
        // The plans of the saved order: board or bar, and their count.
        QList<std::pair<bool, int>> planList;
        for (const QString& p : fileLines("Kueche.WOP"))
            if (p.startsWith(QStringLiteral("P|")))
                planList.append({p.section(QLatin1Char('|'), 4, 4).toDouble() > 0, p.section(QLatin1Char('|'), 8, 8).toInt()});
        int boards = 0, bars = 0;
        for (const auto& [board, count] : planList)
            (board ? boards : bars) += count;
        EXPECT_GT(boards, 0);
        EXPECT_GT(bars, 0);
        // The lines go by their numbers: the boards, then the bars.
        int line = 1, number = 42;
        for (const bool boardPlans : {true, false})
            for (const auto& [board, count] : planList)
                for (int b = 0; board == boardPlans && b < count; ++b, ++line, ++number) {
                    ASSERT_LT(line, lines.size());
                    EXPECT_TRUE(lines[line].startsWith(QString::number(number) + QLatin1Char(';')))
                        << lines[line].toStdString();
                    EXPECT_EQ(QFile::exists(home().file(QStringLiteral("Kueche-%1_Schnittplan.PDF").arg(number))),
                              board)
                        << number;
                }
        EXPECT_EQ(line, lines.size());
        EXPECT_EQ(home().readFile("PDF.LFD"), QByteArray::number(42 + boards + bars));
    }

    fresh();
    EXPECT_NE(run(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\n") + list), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("Der Auftrag wurde noch nicht optimiert!"))) << log().toStdString();
    EXPECT_FALSE(QFile::exists(home().file("platten.csv")));
}

// "EXPORT DXF" and "EXPORT JPG" before "PDF SCHNITTPLAN" write one DXF and
// one JPEG file per board plan also when the plans go out as one document,
// also into one folder reached under two names.
TEST_F(SettingsReachTest, PlanFilesOfTheBatchComeWithThePlansInOneDocument)
{
    ASSERT_EQ(run(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nEXPORT DXF=dxf\r\n"
                                 "EXPORT JPG=jpg\r\nPDF SCHNITTPLAN\r\nSPEICHERN\r\n")),
              0)
        << log().toStdString();
    EXPECT_TRUE(QFile::exists(home().file("Kueche_Schnittplan.PDF")));
    // The files carry the plan's number in the result (bar plans have none).
    QList<int> boardPlans;
    int plan = 0;
    for (const QString& line : fileLines("Kueche.WOP"))
        if (line.startsWith(QStringLiteral("P|")) && (++plan, line.section(QLatin1Char('|'), 4, 4).toDouble() > 0))
            boardPlans << plan;
    ASSERT_FALSE(boardPlans.isEmpty());
    const QStringList dxf = QDir(home().file("dxf")).entryList(QDir::Files);
    const QStringList jpg = QDir(home().file("jpg")).entryList(QDir::Files);
    EXPECT_EQ(dxf.size(), boardPlans.size()) << dxf.join(' ').toStdString();
    EXPECT_EQ(jpg.size(), boardPlans.size()) << jpg.join(' ').toStdString();
    for (const int n : boardPlans) {
        EXPECT_TRUE(QFile::exists(home().file(QStringLiteral("dxf/Kueche-%1.DXF").arg(n)))) << n;
        const QImage picture(home().file(QStringLiteral("jpg/Kueche-%1.JPG").arg(n)));
        EXPECT_FALSE(picture.isNull()) << n;
    }

    // The DXF and the JPEG folder are one folder under two names (the JPEG
    // folder a link of the user's own to the DXF folder): both kinds of
    // plan files are written into it.
    fresh();
    ASSERT_TRUE(QDir(home().path()).mkdir(QStringLiteral("plaene")));
    ASSERT_TRUE(QFile::link(QStringLiteral("plaene"), home().file("bilder")));
    ASSERT_EQ(run(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nEXPORT DXF=plaene\r\n"
                                 "EXPORT JPG=bilder\r\nPDF SCHNITTPLAN\r\n")),
              0)
        << log().toStdString();
    const QStringList both = QDir(home().file("plaene")).entryList(QDir::Files | QDir::Hidden);
    for (const int n : boardPlans) {
        EXPECT_TRUE(both.contains(QStringLiteral("Kueche-%1.DXF").arg(n))) << both.join(' ').toStdString();
        EXPECT_FALSE(QImage(home().file(QStringLiteral("plaene/Kueche-%1.JPG").arg(n))).isNull()) << n;
    }
    // Beside them only the record of the plan files written.
    EXPECT_TRUE(both.contains(QStringLiteral(".plandateien.%1").arg(::geteuid()))) << both.join(' ').toStdString();
    EXPECT_EQ(both.size(), 2 * boardPlans.size() + 1) << both.join(' ').toStdString();

    // Not optimised: the line says why no plan file is written.
    fresh();
    EXPECT_NE(run(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nEXPORT DXF=dxf\r\nPDF SCHNITTPLAN\r\n")), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("FEHLER: Keine Schnittpläne: Der Auftrag wurde noch nicht optimiert!")))
        << log().toStdString();
}

} // namespace
