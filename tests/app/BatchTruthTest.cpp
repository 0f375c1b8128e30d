// The program run as a cron job runs it: a script in a data folder, the
// built program on it, and then what a job reads - the exit code, the log
// and the error file - compared with what the script did.

#include "platform/Codepage.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class BatchTruthTest : public ::testing::Test {
public:
    struct Outcome {
        int exitCode = -1;
        QString log;
        QString errors; // the program's error channel
    };

    Outcome run(const QString& script, const QString& folder = {})
    {
        QProcess p;
        testsupport::startBatchProgram(p, folder.isEmpty() ? h().path() : folder, script, h().path());
        Outcome o;
        if (!p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished();
            return o;
        }
        o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        o.errors = QString::fromLocal8Bit(p.readAllStandardError());
        o.log = codepage::fromAnsi(h().readFile("QUORIX.LOG"));
        return o;
    }
    void writeText(const QString& name, const QString& text) { h().writeFile(name, codepage::toAnsi(text)); }
    QString readText(const QString& name) const { return codepage::fromAnsi(h().readFile(name)); }
    // Adds lines to [Grundwerte] of the home's QUORIX.INI.
    void addSettings(const QString& lines)
    {
        QString ini = readText("QUORIX.INI");
        ini.replace(QStringLiteral("[Grundwerte]\r\n"), QStringLiteral("[Grundwerte]\r\n") + lines);
        writeText("QUORIX.INI", ini);
    }
    // An import definition "def.IMP" of lists "Kennung;Menge;Material;Länge;Breite".
    void writeDefinition()
    {
        writeText("def.IMP", "[System]\r\nDatei=*.csv\r\nTrennzeichen=;\r\nStartzeile=1\r\n[Felder]\r\n"
                             "Feld1=1\r\nFeld2=2\r\nFeld3=4\r\nFeld4=5\r\nFeld5=6\r\n");
    }
    // Every error file in the home folder and below, relative to it.
    QStringList errorFiles() const
    {
        QStringList found;
        QDirIterator it(h().path(), {QStringLiteral("*.ERR")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(h().path()).relativeFilePath(it.next());
        found.sort();
        return found;
    }
    const testsupport::TempHome& h() const { return *homeDir; }
    std::unique_ptr<testsupport::TempHome> homeDir = std::make_unique<testsupport::TempHome>();
};

// One script as a job runs it, and what the job must read afterwards.
struct ScriptCase {
    const char* name;
    std::function<void(BatchTruthTest&)> prepare; // on a copy of the demo folder
    const char* script;
    int exitCode;
    QStringList logLines;        // in this order, each a whole log text after its time stamp
    const char* errorFile;       // "" for none anywhere
    QStringList errorFileLines;  // in this order, lines of the error file
    std::function<void(BatchTruthTest&)> check = {};
};

// The lines of a text that hold `wanted` in order, each matched as the
// rest of a line (the log's lines after their time stamp).
bool linesInOrder(const QStringList& lines, const QStringList& wanted, QString* missing)
{
    int at = 0;
    for (const QString& w : wanted) {
        bool found = false;
        for (; at < lines.size() && !found; ++at) {
            // An error line may end in a blank.
            QString line = lines.at(at);
            while (line.endsWith(QLatin1Char(' ')) && !w.endsWith(QLatin1Char(' ')))
                line.chop(1);
            found = line == w || line.endsWith(QStringLiteral("  ") + w);
        }
        if (!found) {
            *missing = w;
            return false;
        }
    }
    return true;
}

} // namespace

TEST_F(BatchTruthTest, ScriptsTellTheTruthInExitCodeLogAndErrorFile)
{
    const QString list = QStringLiteral("T1;2;MDF 19;500;300\r\nT2;1;MDF 19;400;200\r\n");
    const ScriptCase cases[] = {
        {"an import whose list cannot be archived fails the run and stays to be seen",
         [&](BatchTruthTest& t) {
             t.writeDefinition();
             t.writeText("auftrag 1.csv", list);
             t.addSettings(QStringLiteral("Archivpfad=") + t.h().file("archiv") + QStringLiteral("\r\n"));
         },
         "CSV_DATEI=auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=A1\r\nSPEICHERN\r\n", 1,
         {QStringLiteral("IMPORT IMP=def.IMP"), QStringLiteral("[OK] "), QStringLiteral("SPEICHERN="),
          QStringLiteral("[OK] "), QStringLiteral("Ablauf mit Fehlern beendet (Exit-Code 1)")},
         "A1.ERR",
         {QStringLiteral("Fehler am Ende des Ablaufs:"), QStringLiteral("Datei kann nicht archiviert werden!")},
         [](BatchTruthTest& t) {
             EXPECT_TRUE(QFile::exists(t.h().file("A1.WOP")));
             EXPECT_TRUE(QFile::exists(t.h().file("auftrag 1.csv")));
             EXPECT_TRUE(t.readText("A1.ERR").contains(QStringLiteral("archiv ist nicht vorhanden")))
                 << t.readText("A1.ERR").toStdString();
         }},
        {"an import into an archive that is there archives the list",
         [&](BatchTruthTest& t) {
             t.writeDefinition();
             t.writeText("auftrag 1.csv", list);
             QDir(t.h().path()).mkdir("archiv");
             t.addSettings(QStringLiteral("Archivpfad=") + t.h().file("archiv") + QStringLiteral("\r\n"));
         },
         "CSV_DATEI=auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=A1\r\nSPEICHERN\r\n", 0,
         {QStringLiteral("Ablauf ohne Fehler beendet (Exit-Code 0)")}, "", {},
         [](BatchTruthTest& t) {
             EXPECT_FALSE(QFile::exists(t.h().file("auftrag 1.csv")));
             EXPECT_TRUE(QFile::exists(t.h().file("archiv/auftrag 1.csv")));
         }},
        {"an import of a definition that is not there fails the line after an opened order",
         {}, "ÖFFNEN=Kueche.WOP\r\nIMPORT IMP=fehlt.IMP\r\nSPEICHERN\r\n", 1,
         {QStringLiteral("IMPORT IMP=fehlt.IMP"), QStringLiteral("[FEHLER]")}, "Kueche.ERR",
         {QStringLiteral("Fehler in Zeile 3: IMPORT IMP=fehlt.IMP")},
         [](BatchTruthTest& t) {
             EXPECT_TRUE(t.readText("Kueche.ERR").contains(QStringLiteral("fehlt.IMP nicht vorhanden")));
             EXPECT_FALSE(t.readText("QUORIX.LOG").contains(QStringLiteral("SPEICHERN=")));
         }},
        {"an import of a list that is not there fails the line with its reason",
         [](BatchTruthTest& t) { t.writeDefinition(); },
         "ÖFFNEN=Kueche.WOP\r\nCSV_DATEI=fehlt.csv\r\nIMPORT IMP=def.IMP\r\n", 1,
         {QStringLiteral("IMPORT IMP=def.IMP"), QStringLiteral("[FEHLER]")}, "Kueche.ERR",
         {QStringLiteral("Fehler in Zeile 4: IMPORT IMP=def.IMP")},
         [](BatchTruthTest& t) { EXPECT_TRUE(t.readText("Kueche.ERR").contains(QStringLiteral("fehlt.csv"))); }},
        {"a list that gives no row fails the line",
         [](BatchTruthTest& t) {
             t.writeDefinition();
             t.writeText("leer.csv", ";;;;\r\n");
         },
         "ÖFFNEN=Kueche.WOP\r\nCSV_DATEI=leer.csv\r\nIMPORT IMP=def.IMP\r\n", 1, {QStringLiteral("[FEHLER]")},
         "Kueche.ERR", {QStringLiteral("Fehler in Zeile 4: IMPORT IMP=def.IMP")}},
        {"a copy whose source is missing says why", {}, "DATEI KOPIEREN=fehlt.txt ziel.txt\r\n", 1,
         {QStringLiteral("FEHLER: Datei kopieren nicht möglich: Die Quelle fehlt.txt ist nicht vorhanden. "
                         "(fehlt.txt ziel.txt)"),
          QStringLiteral("[FEHLER]")},
         "a.ERR", {QStringLiteral("Fehler in Zeile 2: DATEI KOPIEREN=fehlt.txt ziel.txt")}},
        {"a copy with an unclosed quote says why", {}, "DATEI KOPIEREN=\"a b.txt ziel.txt\r\n", 1,
         {QStringLiteral("[FEHLER]")}, "a.ERR",
         {QStringLiteral("Datei kopieren nicht möglich: Das Anführungszeichen um die Quelle wird nicht geschlossen. "
                         "(\"a b.txt ziel.txt)")}},
        {"booking an order not optimised says why", {}, "ÖFFNEN=Kueche.WOP\r\nVERBUCHEN\r\n", 1,
         {QStringLiteral("FEHLER: Lagerbestand wurde nicht verbucht: Der Auftrag wurde noch nicht optimiert!"),
          QStringLiteral("[FEHLER]")},
         "Kueche.ERR", {QStringLiteral("Fehler in Zeile 3: VERBUCHEN")}},
        {"a line that is no command is named, and the script goes on", {},
         "ÖFFNEN=Kueche.WOP\r\nOPTIMIERN\r\nFOO=bar\r\nOPTIMIEREN\r\nSPEICHERN\r\n", 1,
         {QStringLiteral("FEHLER: Unbekannter Befehl: OPTIMIERN"), QStringLiteral("[MIT FEHLERN] "),
          QStringLiteral("FEHLER: Unbekannter Befehl: FOO=bar"), QStringLiteral("OPTIMIEREN="),
          QStringLiteral("SPEICHERN="), QStringLiteral("[OK] ")},
         "Kueche.ERR",
         {QStringLiteral("Fehler in Zeile 3: OPTIMIERN"), QStringLiteral("Unbekannter Befehl: OPTIMIERN"),
          QStringLiteral("Fehler in Zeile 4: FOO=bar"), QStringLiteral("Unbekannter Befehl: FOO=bar")}},
        {"blanks around the command word and around \"=\" are read as a person reads them", {},
         "  ÖFFNEN = Kueche.WOP\r\nOPTIMIEREN \r\n", 0,
         {QStringLiteral("ÖFFNEN=Kueche.WOP"), QStringLiteral("OPTIMIEREN="), QStringLiteral("[OK] ")}, "", {},
         [](BatchTruthTest& t) { EXPECT_TRUE(t.readText("QUORIX.LOG").contains(QStringLiteral("OPTIMIERUNG OK"))); }},
        {"an order row naming a board the table does not hold fails the run, the script goes on",
         [&](BatchTruthTest& t) {
             t.writeDefinition();
             t.writeText("auftrag.csv", QStringLiteral("T1;2;GIBTS NICHT 19;500;300\r\n") + list);
         },
         "CSV_DATEI=auftrag.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=B1\r\nSPEICHERN\r\n", 1,
         {QStringLiteral("IMPORT IMP=def.IMP"), QStringLiteral("[MIT FEHLERN] "), QStringLiteral("SPEICHERN="),
          QStringLiteral("[OK] ")},
         "B1.ERR", {QStringLiteral("Fehler in Zeile 3: IMPORT IMP=def.IMP"),
                    QStringLiteral("Platte \"GIBTS NICHT 19\" nicht vorhanden!")},
         [](BatchTruthTest& t) { EXPECT_TRUE(QFile::exists(t.h().file("B1.WOP"))); }},
        {"cutting plans of an order not optimised are refused", {}, "ÖFFNEN=Kueche.WOP\r\nPDF SCHNITTPLAN\r\n", 1,
         {QStringLiteral("FEHLER: Keine Schnittpläne: Der Auftrag wurde noch nicht optimiert!"),
          QStringLiteral("[FEHLER]")},
         "Kueche.ERR", {QStringLiteral("Fehler in Zeile 3: PDF SCHNITTPLAN")},
         [](BatchTruthTest& t) {
             EXPECT_FALSE(QFile::exists(t.h().file("Kueche_Schnittplan.PDF")));
             EXPECT_FALSE(QFile::exists(t.h().file("Kueche_SchnittplanProfile.PDF")));
         }},
        {"a saw file name that is empty writes no hidden files", {},
         "ÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nEXPORT ALTENDORF=\r\n", 1, {QStringLiteral("[FEHLER]")},
         "Kueche.ERR", {QStringLiteral("Fehler in Zeile 4: EXPORT ALTENDORF=")},
         [](BatchTruthTest& t) {
             EXPECT_TRUE(QDir(t.h().path()).entryList({QStringLiteral(".*.SAW")}, QDir::Files | QDir::Hidden).isEmpty());
         }},
        {"a saw file name whose placeholder is empty writes no hidden files",
         [](BatchTruthTest& t) { QDir(t.h().path()).mkdir("out"); },
         "ÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nEXPORT ALTENDORF=out/<CSV_DATEINAME>\r\n", 1, {QStringLiteral("[FEHLER]")},
         "Kueche.ERR", {QStringLiteral("Fehler in Zeile 4: EXPORT ALTENDORF=out/<CSV_DATEINAME>")},
         [](BatchTruthTest& t) {
             EXPECT_TRUE(QDir(t.h().file("out")).entryList(QDir::Files | QDir::Hidden).isEmpty());
         }},
        {"a parts list name that is only an extension is refused",
         [](BatchTruthTest& t) { QDir(t.h().path()).mkdir("out"); },
         "ÖFFNEN=Kueche.WOP\r\nEXPORT TEILELISTE=out/<CSV_DATEINAME>.csv\r\n", 1, {QStringLiteral("[FEHLER]")},
         "Kueche.ERR",
         {QStringLiteral("Der Dateiname \"out/.csv\" nennt keine Datei (leer oder nur eine Endung): nichts geschrieben.")},
         [](BatchTruthTest& t) { EXPECT_FALSE(QFile::exists(t.h().file("out/.csv"))); }},
        {"a PDF folder that is not there fails the line and is not stored", {},
         "ÖFFNEN=Kueche.WOP\r\nPDF DIR=fehlt\r\nPDF STATISTIK\r\n", 1,
         {QStringLiteral("FEHLER: PDF-Pfad nicht gefunden: fehlt"), QStringLiteral("[FEHLER]")}, "Kueche.ERR",
         {QStringLiteral("Fehler in Zeile 3: PDF DIR=fehlt")},
         [](BatchTruthTest& t) {
             EXPECT_FALSE(t.readText("QUORIX.INI").contains(QStringLiteral("fehlt"))) << "stored in the settings";
             EXPECT_TRUE(QDir(t.h().path()).entryList({QStringLiteral("*.PDF")}, QDir::Files).isEmpty());
         }},
        {"a good run removes the error file an earlier failed run of its order left",
         [](BatchTruthTest& t) { t.writeText("Kueche.ERR", "Fehler in Zeile 3: VERBUCHEN\r\n"); },
         "ÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\n", 0, {QStringLiteral("OPTIMIEREN="), QStringLiteral("[OK] ")}, "", {}},
        {"an error file the order's folder cannot take stands beside the script", {},
         "AUFTRAGSNUMMER=fehlt/X\r\nOPTIMIEREN\r\n", 1, {QStringLiteral("[FEHLER]")}, "a.ERR",
         {QStringLiteral("Fehler in Zeile 3: OPTIMIEREN")},
         [](BatchTruthTest& t) {
             EXPECT_TRUE(t.readText("a.ERR").startsWith(QStringLiteral("Die Fehlerdatei ")));
             EXPECT_TRUE(t.readText("a.ERR").contains(QStringLiteral("fehlt/X.ERR")));
         }},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        homeDir = std::make_unique<testsupport::TempHome>();
        ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
        if (c.prepare)
            c.prepare(*this);
        const QString script = QStringLiteral("LOGFILE=QUORIX.LOG\r\n") + QString::fromUtf8(c.script);
        writeText("a.bat", script);
        const Outcome o = run(QStringLiteral("a.bat"));
        EXPECT_EQ(o.exitCode, c.exitCode) << o.log.toStdString() << o.errors.toStdString();
        const QStringList log = codepage::splitLines(o.log);
        // Every run starts its log with a line naming the script and ends it
        // with the exit code the job reads.
        ASSERT_GE(log.size(), 3) << o.log.toStdString();
        EXPECT_TRUE(log.first().endsWith(QStringLiteral("  START QuorixBatch=") + QFileInfo(h().file("a.bat")).absoluteFilePath()))
            << log.first().toStdString();
        EXPECT_TRUE(log.at(log.size() - 2).endsWith(c.exitCode == 0 ? QStringLiteral("Ablauf ohne Fehler beendet (Exit-Code 0)")
                                                                    : QStringLiteral("Ablauf mit Fehlern beendet (Exit-Code 1)")))
            << o.log.toStdString();
        QString missing;
        EXPECT_TRUE(linesInOrder(log, c.logLines, &missing)) << "log lacks " << missing.toStdString() << "\n"
                                                             << o.log.toStdString();
        const QString errorFile = QString::fromUtf8(c.errorFile);
        EXPECT_EQ(errorFiles(), errorFile.isEmpty() ? QStringList() : QStringList{errorFile});
        if (!errorFile.isEmpty()) {
            const QStringList lines = codepage::splitLines(readText(errorFile));
            EXPECT_TRUE(linesInOrder(lines, c.errorFileLines, &missing))
                << "error file lacks " << missing.toStdString() << "\n" << readText(errorFile).toStdString();
            EXPECT_TRUE(o.log.contains(QStringLiteral("Fehlerdatei: ") + QFileInfo(h().file(errorFile)).absoluteFilePath()))
                << o.log.toStdString();
        }
        if (c.check)
            c.check(*this);
    }
}

// A log that cannot be opened (a missing folder, a folder, a file of /proc)
// is said on the error channel, and the run does nothing and fails with the
// reason in its error file.
TEST_F(BatchTruthTest, ALogThatCannotBeOpenedFailsTheRunAndSaysSo)
{
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    ASSERT_TRUE(QDir(h().path()).mkdir("ordner"));
    const char* logs[] = {"fehlt/lauf.log", "ordner", "/proc/quorix.log"};
    for (const char* name : logs) {
        SCOPED_TRACE(name);
        QFile::remove(h().file("a.ERR"));
        writeText("a.bat", QStringLiteral("LOGFILE=%1\r\nAUFTRAGSNUMMER=NIE\r\nSPEICHERN\r\n").arg(QString::fromUtf8(name)));
        const Outcome o = run(QStringLiteral("a.bat"));
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_TRUE(o.errors.contains(QStringLiteral("Protokolldatei ")) && o.errors.contains(QStringLiteral("kann nicht geöffnet werden")))
            << o.errors.toStdString();
        EXPECT_FALSE(QFile::exists(h().file("NIE.WOP")));
        EXPECT_TRUE(readText("a.ERR").startsWith(QStringLiteral("Der Ablauf wurde nicht gestartet: Protokolldatei ")))
            << readText("a.ERR").toStdString();
    }
}

// Another user of the shared folder runs a script whose settings cannot be
// saved at the end (QUORIX.INI is not theirs to write): the run fails and
// its error file says why.
TEST_F(BatchTruthTest, SettingsThatCannotBeSavedFailTheRun)
{
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    ASSERT_TRUE(QDir(h().path()).mkdir("pdf"));
    writeText("a.bat", "LOGFILE=QUORIX.LOG\r\nPDF DIR=pdf\r\n");
    ASSERT_TRUE(testsupport::OtherUser::share(h().path()));
    ASSERT_TRUE(QFile::setPermissions(h().file("QUORIX.INI"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray ini = h().readFile("QUORIX.INI");
    QProcess p;
    other.startBatchProgram(p, h().path(), QStringLiteral("a.bat"), h().path());
    ASSERT_TRUE(p.waitForFinished(180000));
    EXPECT_EQ(p.exitCode(), 1) << readText("QUORIX.LOG").toStdString();
    EXPECT_EQ(h().readFile("QUORIX.INI"), ini);
    const QStringList lines = codepage::splitLines(readText("a.ERR"));
    QString missing;
    EXPECT_TRUE(linesInOrder(lines, {QStringLiteral("Fehler am Ende des Ablaufs:")}, &missing)) << readText("a.ERR").toStdString();
    EXPECT_TRUE(readText("a.ERR").contains(QStringLiteral("Fehler beim Schreiben der Quorix.INI"))) << readText("a.ERR").toStdString();
}

// The plan files of one "PDF SCHNITTPLAN" are one set: one that cannot be
// written (a folder stands at its name) leaves every plan file as it was,
// in the one document of the plans and with a document per board.
TEST_F(BatchTruthTest, PlanFilesAreWrittenAllOrNone)
{
    for (const bool perBoard : {false, true}) {
        SCOPED_TRACE(perBoard ? "a document per board" : "one document");
        homeDir = std::make_unique<testsupport::TempHome>();
        ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
        if (perBoard)
            addSettings(QStringLiteral("SchnittplanEinzelneSeiten=1\r\n"));
        h().writeFile("PDF.LFD", "1");
        ASSERT_TRUE(QDir(h().path()).mkpath("dxf"));
        ASSERT_TRUE(QDir(h().path()).mkpath("jpg/Kueche-2.JPG"));
        h().writeFile("dxf/Kueche-1.DXF", "alt");
        writeText("p.bat", "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nEXPORT DXF=dxf\r\nEXPORT JPG=jpg\r\nPDF SCHNITTPLAN\r\n");
        const Outcome o = run(QStringLiteral("p.bat"));
        EXPECT_EQ(o.exitCode, 1) << o.log.toStdString();
        EXPECT_EQ(h().readFile("dxf/Kueche-1.DXF"), QByteArray("alt"));
        EXPECT_EQ(QDir(h().file("dxf")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Kueche-1.DXF"});
        EXPECT_EQ(QDir(h().file("jpg")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"Kueche-2.JPG"});
        EXPECT_TRUE(readText("Kueche.ERR").contains(QStringLiteral("Die Plandateien (DXF/JPEG) dieses Drucks wurden alle nicht "
                                                                   "geschrieben: sie gehören zusammen")))
            << readText("Kueche.ERR").toStdString();
        // Without the folder in the way every plan file is written.
        ASSERT_TRUE(QDir(h().file("jpg")).rmdir("Kueche-2.JPG"));
        h().writeFile("PDF.LFD", "1");
        const Outcome good = run(QStringLiteral("p.bat"));
        EXPECT_EQ(good.exitCode, 0) << good.log.toStdString();
        EXPECT_NE(h().readFile("dxf/Kueche-1.DXF"), QByteArray("alt"));
        EXPECT_EQ(QDir(h().file("dxf")).entryList(QDir::Files).size(), QDir(h().file("jpg")).entryList(QDir::Files).size());
        EXPECT_FALSE(QFile::exists(h().file("Kueche.ERR")));
    }
}
