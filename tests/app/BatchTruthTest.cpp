// The program run as a cron job runs it: a script in a data folder, the
// built program on it, and then what a job reads - the exit code, the log
// and the error file - compared with what the script did.

#include "platform/Codepage.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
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

    // The program as a cron job starts it: nothing of the environment but
    // PATH, HOME (a folder of its own) and LANG, no display, the standard
    // input closed, in a working folder that is not the data folder. `extra`
    // adds variables (a kill step); with `as` it runs as that user, with
    // `mask` as its umask. A run killed by a signal counts as killed.
    struct CronOutcome {
        int exitCode = -1;
        bool killed = false;
        QString errors;
        QString output; // the standard output, as cron mails it
    };
    CronOutcome runAsCron(const QStringList& arguments, const QMap<QString, QString>& extra = {},
                          const testsupport::OtherUser* as = nullptr, int mask = -1, int killAfterMs = -1)
    {
        QProcess p;
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("HOME"), cron.file(QStringLiteral("benutzer")));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        p.setProcessEnvironment(env);
        QDir().mkpath(cron.file(QStringLiteral("arbeit")));
        QDir().mkpath(cron.file(QStringLiteral("benutzer")));
        for (const QString& folder : {cron.path(), cron.file(QStringLiteral("arbeit")), cron.file(QStringLiteral("benutzer"))})
            ::chmod(QFile::encodeName(folder).constData(), 0777);
        p.setWorkingDirectory(cron.file(QStringLiteral("arbeit")));
        const bool become = as != nullptr;
        const unsigned uid = as ? as->uid() : 0, gid = as ? as->gid() : 0;
        p.setChildProcessModifier([=] {
            ::close(STDIN_FILENO);
            if (become && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
                ::_exit(126);
            if (mask >= 0)
                ::umask(mode_t(mask));
        });
        p.start(as ? as->program() : testsupport::programPath(), arguments);
        CronOutcome o;
        bool finished = false;
        if (killAfterMs >= 0 && p.waitForStarted(60000)) {
            finished = p.waitForFinished(killAfterMs);
            if (!finished)
                p.kill();
        }
        if (!finished && !p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished();
            o.errors = QStringLiteral("(nach drei Minuten abgebrochen)");
            return o;
        }
        o.killed = p.exitStatus() == QProcess::CrashExit;
        o.exitCode = o.killed ? -2 : p.exitCode();
        o.errors += QString::fromLocal8Bit(p.readAllStandardError());
        o.output = QString::fromLocal8Bit(p.readAllStandardOutput());
        return o;
    }
    QStringList jobArguments(const QString& script = QStringLiteral("job.bat")) const
    {
        return {QStringLiteral("/HOME=") + h().path(), QStringLiteral("/BATCH=") + h().file(script)};
    }
    // The job of the workshop: a list the CAD program dropped into
    // "ablage", imported, optimised, booked, saved, a saw file and the plans;
    // the archive "archiv".
    void prepareCronJob(const QString& list)
    {
        writeDefinition();
        writeText(QStringLiteral("ablage/auftrag i.csv"), list);
        QDir(h().path()).mkdir(QStringLiteral("archiv"));
        addSettings(QStringLiteral("Archivpfad=") + h().file(QStringLiteral("archiv")) + QStringLiteral("\r\n"));
        writeText(QStringLiteral("job.bat"), QStringLiteral("LOGFILE=QUORIX.LOG\r\nREM Liste aus der CAD\r\n"
                                                           "CSV_DATEI=ablage/auftrag i.csv\r\nIMPORT IMP=def.IMP\r\n"
                                                           "AUFTRAGSNUMMER=Ki\r\nOPTIMIEREN\r\nVERBUCHEN\r\nSPEICHERN\r\n"
                                                           "EXPORT ALTENDORF=Ki.SAW\r\nPDF SCHNITTPLAN\r\n"));
    }
    // A fresh copy of the demo folder; with `perBoard` its cutting plans are
    // printed a document per board.
    void freshDemo(bool perBoard = false)
    {
        homeDir = std::make_unique<testsupport::TempHome>();
        ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
        if (perBoard)
            addSettings(QStringLiteral("SchnittplanEinzelneSeiten=1\r\n"));
    }
    // The stock the tables hold.
    QString stock() const
    {
        QString out;
        for (const char* table : {"Platten.DAT", "Stangen.DAT", "Rest.DAT", "Artikel.DAT"})
            out += QString::fromLatin1(table) + QLatin1Char('\n') + readText(QString::fromLatin1(table));
        return out;
    }
    // The stock of the demo folder, before any booking.
    static QString demoStock()
    {
        QString out;
        for (const char* table : {"Platten.DAT", "Stangen.DAT", "Rest.DAT", "Artikel.DAT"}) {
            QFile f(testsupport::demoPath(QString::fromLatin1(table)));
            f.open(QIODevice::ReadOnly);
            out += QString::fromLatin1(table) + QLatin1Char('\n') + codepage::fromAnsi(f.readAll());
        }
        return out;
    }
    bool markedBooked(const QString& order) const
    {
        return codepage::splitLines(readText(order)).contains(QStringLiteral("Verbucht"));
    }
    QStringList filesIn(const QString& folder) const
    {
        return QDir(h().file(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    testsupport::TempHome cron;

    // The demo order booked by a run and saved as `name` (then no more the
    // kitchen's file), with the list "auftrag 1.csv" and its definition
    // beside it; what it holds and the stock after it are kept.
    void bookKitchenAs(const QString& name, const QString& list)
    {
        writeDefinition();
        writeText("auftrag 1.csv", list);
        writeText("b.bat", "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\n");
        const Outcome booked = run(QStringLiteral("b.bat"));
        ASSERT_EQ(booked.exitCode, 0) << booked.log.toStdString();
        ASSERT_TRUE(QFile::rename(h().file("Kueche.WOP"), h().file(name)));
        ASSERT_TRUE(markedBooked(name));
        ASSERT_TRUE(QFile::remove(h().file("QUORIX.LOG")));
        keptOrder = h().readFile(name);
        keptStock = stock();
    }
    QByteArray keptOrder;
    QString keptStock;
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
          QStringLiteral("[OK] {home}/A1.WOP"), QStringLiteral("Ablauf mit Fehlern beendet (Exit-Code 1)")},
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
          QStringLiteral("SPEICHERN="), QStringLiteral("[OK] {home}/Kueche.WOP")},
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
          QStringLiteral("[OK] {home}/B1.WOP")},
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
        {"opening a file that is no order fails the line, and nothing is saved over it",
         [](BatchTruthTest& t) { t.writeDefinition(); },
         "ÖFFNEN=def.IMP\r\nSPEICHERN\r\n", 1,
         {QStringLiteral("FEHLER: Datei def.IMP ist keine Auftragsdatei und wird nicht geöffnet: Es fehlt die Zeile "
                         "\"|\" (oder \"\u00A5\" allein), die den Kopf eines Auftrags von seinen Teilen trennt."),
          QStringLiteral("[FEHLER]")},
         "a.ERR", {QStringLiteral("Fehler in Zeile 2: ÖFFNEN=def.IMP")},
         [](BatchTruthTest& t) {
             EXPECT_TRUE(t.readText("def.IMP").startsWith(QStringLiteral("[System]")));
             EXPECT_FALSE(t.readText("QUORIX.LOG").contains(QStringLiteral("SPEICHERN=")));
             EXPECT_TRUE(QDir(t.h().path()).entryList({QStringLiteral("def*")}) == QStringList{"def.IMP"});
         }},
        // "head -c 900 Kueche.WOP > halb.WOP": the rows after the cut are
        // not there, and the copy is neither optimised nor saved nor booked.
        {"opening an order file cut short fails the line, and nothing is saved or booked over it",
         [](BatchTruthTest& t) { t.h().writeFile("halb.WOP", t.h().readFile("Kueche.WOP").left(900)); },
         "ÖFFNEN=halb.WOP\r\nOPTIMIEREN\r\nSPEICHERN\r\nVERBUCHEN\r\n", 1,
         {QStringLiteral("FEHLER: Datei halb.WOP ist unvollständig und wird nicht geöffnet: Die letzte Zeile hat kein "
                         "Zeilenende: die Datei endet mitten in einer Zeile."),
          QStringLiteral("[FEHLER]")},
         "a.ERR", {QStringLiteral("Fehler in Zeile 2: ÖFFNEN=halb.WOP")},
         [](BatchTruthTest& t) {
             EXPECT_EQ(t.h().readFile("halb.WOP"), t.h().readFile("Kueche.WOP").left(900));
             EXPECT_FALSE(t.readText("QUORIX.LOG").contains(QStringLiteral("SPEICHERN=")));
             EXPECT_EQ(t.stock(), t.demoStock());
         }},
        // The booking judges every line of the script first: it books
        // nothing while a line does not run as it is written.
        {"an argument of a command that takes none is named, the line runs, and nothing is booked", {},
         "ÖFFNEN=Kueche.WOP\r\nOPTIMIEREN=schnell\r\nWARTEN=abc\r\nWARTEN=-5\r\nWARTEN=0\r\nVERBUCHEN=alles\r\n", 1,
         {QStringLiteral("FEHLER: Unbekanntes Argument: OPTIMIEREN=schnell (OPTIMIEREN nimmt kein Argument; die Zeile "
                         "läuft ohne es)"),
          QStringLiteral("012 018 PlaProf Kueche:   OPTIMIERUNG OK"), QStringLiteral("[MIT FEHLERN] "),
          QStringLiteral("FEHLER: Unbekanntes Argument: WARTEN=abc (WARTEN nimmt eine Zahl von Sekunden, 0 für \"bis "
                         "OK\"; es wird nicht gewartet)"),
          QStringLiteral("FEHLER: Unbekanntes Argument: WARTEN=-5 (WARTEN nimmt eine Zahl von Sekunden, 0 für \"bis "
                         "OK\"; es wird nicht gewartet)"),
          QStringLiteral("WARTEN=0"), QStringLiteral("Warten...0 Sek ohne Anzeige übergangen"), QStringLiteral("[OK] "),
          QStringLiteral("FEHLER: Unbekanntes Argument: VERBUCHEN=alles (VERBUCHEN nimmt kein Argument; die Zeile "
                         "läuft ohne es)"),
          QStringLiteral("[FEHLER]")},
         "Kueche.ERR",
         {QStringLiteral("Fehler in Zeile 3: OPTIMIEREN=schnell"), QStringLiteral("Fehler in Zeile 4: WARTEN=abc"),
          QStringLiteral("Fehler in Zeile 5: WARTEN=-5"), QStringLiteral("Fehler in Zeile 7: VERBUCHEN=alles"),
          QStringLiteral("Lagerbestand wurde nicht verbucht: Zeilen dieses Ablaufs laufen nicht so, wie sie geschrieben "
                         "sind; es wird nichts verbucht."),
          QStringLiteral("Zeile 3 (OPTIMIEREN=schnell): Unbekanntes Argument: OPTIMIEREN=schnell (OPTIMIEREN nimmt kein "
                         "Argument; die Zeile läuft ohne es)"),
          QStringLiteral("Zeile 4 (WARTEN=abc): Unbekanntes Argument: WARTEN=abc (WARTEN nimmt eine Zahl von Sekunden, "
                         "0 für \"bis OK\"; es wird nicht gewartet)"),
          QStringLiteral("Zeile 7 (VERBUCHEN=alles): Unbekanntes Argument: VERBUCHEN=alles (VERBUCHEN nimmt kein "
                         "Argument; die Zeile läuft ohne es)")},
         [](BatchTruthTest& t) {
             EXPECT_FALSE(t.markedBooked("Kueche.WOP"));
             EXPECT_EQ(t.stock(), t.demoStock());
         }},
        {"a log named again on a later line is named and changes nothing", {},
         "ÖFFNEN=Kueche.WOP\r\nLOGFILE=zweites.log\r\nOPTIMIEREN\r\n", 1,
         {QStringLiteral("FEHLER: LOGFILE nicht in der ersten Zeile: LOGFILE=zweites.log (nur die erste Zeile eines "
                         "Ablaufs benennt das Protokoll; diese Zeile ändert nichts)"),
          QStringLiteral("[MIT FEHLERN] "), QStringLiteral("OPTIMIEREN=")},
         "Kueche.ERR", {QStringLiteral("Fehler in Zeile 3: LOGFILE=zweites.log")},
         [](BatchTruthTest& t) { EXPECT_FALSE(QFile::exists(t.h().file("zweites.log"))); }},
        {"a quantity list without an order is refused", {}, "PDF MENGENLISTE\r\n", 1,
         {QStringLiteral("FEHLER: Kein Dokument: PDF MENGENLISTE: Es ist kein Auftrag geöffnet (kein Auftrag geöffnet "
                         "oder importiert, keine Auftragsnummer)."),
          QStringLiteral("[FEHLER]")},
         "a.ERR", {QStringLiteral("Fehler in Zeile 2: PDF MENGENLISTE")},
         [](BatchTruthTest& t) { EXPECT_TRUE(QDir(t.h().path()).entryList({QStringLiteral("*.PDF")}).isEmpty()); }},
        {"the statistics of an order that was ended are refused", {},
         "ÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nENDE\r\nPDF STATISTIK\r\n", 1,
         {QStringLiteral("FEHLER: Kein Dokument: PDF STATISTIK: Es ist kein Auftrag geöffnet (kein Auftrag geöffnet "
                         "oder importiert, keine Auftragsnummer)."),
          QStringLiteral("[FEHLER]")},
         "a.ERR", {QStringLiteral("Fehler in Zeile 5: PDF STATISTIK")},
         [](BatchTruthTest& t) { EXPECT_TRUE(QDir(t.h().path()).entryList({QStringLiteral("*.PDF")}).isEmpty()); }},
        {"an order number that names no file is refused", {}, "AUFTRAGSNUMMER=..\r\nSPEICHERN\r\n", 1,
         {QStringLiteral("FEHLER: Auftragsnummer nicht möglich: Die Auftragsnummer \"..\" nennt keine Auftragsdatei "
                         "(\"..WOP\")."),
          QStringLiteral("[FEHLER]")},
         "a.ERR", {QStringLiteral("Fehler in Zeile 2: AUFTRAGSNUMMER=..")},
         [](BatchTruthTest& t) {
             EXPECT_FALSE(QFileInfo::exists(t.h().file("..WOP")));
             EXPECT_FALSE(QFileInfo::exists(t.h().file(".WOP")));
         }},
        {"a good run removes the error file an earlier failed run of its order left",
         [](BatchTruthTest& t) { t.writeText("Kueche.ERR", "Fehler in Zeile 3: VERBUCHEN\r\n"); },
         "ÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\n", 0, {QStringLiteral("OPTIMIEREN="), QStringLiteral("[OK] ")}, "", {}},
        {"comments and empty lines do nothing and count as done", {},
         "REM Kopf\r\n; Strichpunkt\r\n// Schraegstriche\r\n# Raute\r\n:: Doppelpunkte\r\n\r\n   \r\n"
         "ÖFFNEN=Kueche.WOP\r\nrem mitten drin\r\nOPTIMIEREN\r\n",
         0, {QStringLiteral("ÖFFNEN=Kueche.WOP"), QStringLiteral("[OK] "), QStringLiteral("OPTIMIEREN="),
             QStringLiteral("[OK] ")},
         "", {},
         [](BatchTruthTest& t) {
             const QString log = t.readText("QUORIX.LOG");
             EXPECT_FALSE(log.contains(QStringLiteral("REM"), Qt::CaseInsensitive)) << log.toStdString();
             EXPECT_FALSE(log.contains(QStringLiteral("Unbekannter Befehl"))) << log.toStdString();
         }},
        {"an empty PDF folder is the settings' default again: the documents go into the home folder",
         [](BatchTruthTest& t) {
             QDir(t.h().path()).mkdir("pdf");
             t.addSettings(QStringLiteral("PDF_Pfad=") + t.h().file("pdf") + QStringLiteral("\r\n"));
         },
         "ÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nPDF DIR=\r\nPDF STATISTIK\r\n", 0,
         {QStringLiteral("PDF DIR="), QStringLiteral("[OK] "), QStringLiteral("PDF STATISTIK=")}, "", {},
         [](BatchTruthTest& t) {
             EXPECT_TRUE(QFile::exists(t.h().file("Kueche_Statistik.PDF")));
             EXPECT_TRUE(t.filesIn("pdf").isEmpty()) << t.filesIn("pdf").join(' ').toStdString();
             EXPECT_TRUE(codepage::splitLines(t.readText("QUORIX.INI")).contains(QStringLiteral("PDF_Pfad=")));
         }},
        {"the statistics of an order not optimised are refused", {}, "ÖFFNEN=Kueche.WOP\r\nPDF STATISTIK\r\n", 1,
         {QStringLiteral("FEHLER: Keine Statistik: Der Auftrag wurde noch nicht optimiert!"), QStringLiteral("[FEHLER]")},
         "Kueche.ERR", {QStringLiteral("Fehler in Zeile 3: PDF STATISTIK")},
         [](BatchTruthTest& t) { EXPECT_TRUE(QDir(t.h().path()).entryList({QStringLiteral("*.PDF")}).isEmpty()); }},
        {"the board demand of an order not optimised is refused", {}, "ÖFFNEN=Kueche.WOP\r\nPDF PLATTENBEDARF=Bedarf\r\n",
         1, {QStringLiteral("FEHLER: Kein Plattenbedarf: Der Auftrag wurde noch nicht optimiert!"), QStringLiteral("[FEHLER]")},
         "Kueche.ERR", {QStringLiteral("Fehler in Zeile 3: PDF PLATTENBEDARF=Bedarf")},
         [](BatchTruthTest& t) { EXPECT_TRUE(QDir(t.h().path()).entryList({QStringLiteral("*.PDF")}).isEmpty()); }},
        {"a document that cannot be written is named once",
         [](BatchTruthTest& t) { QDir(t.h().path()).mkdir("Kueche_Statistik.PDF"); },
         "ÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nPDF STATISTIK\r\n", 1,
         {QStringLiteral("PDF STATISTIK="), QStringLiteral("[FEHLER]")}, "Kueche.ERR",
         {QStringLiteral("Fehler in Zeile 4: PDF STATISTIK")},
         [](BatchTruthTest& t) {
             const QString errors = t.readText("Kueche.ERR");
             EXPECT_EQ(errors.count(QStringLiteral("Der Report kann nicht erstellt werden.")), 1) << errors.toStdString();
             EXPECT_EQ(t.readText("QUORIX.LOG").count(QStringLiteral("Kueche_Statistik.PDF")), 1)
                 << t.readText("QUORIX.LOG").toStdString();
         }},
        {"each [OK] names what its own line wrote, or nothing", {},
         "ÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nPDF SCHNITTPLAN\r\nEXPORT TEILELISTE=teile.csv\r\nOPTIMIEREN\r\n"
         "DATEI KOPIEREN=teile.csv kopie.csv\r\n",
         0, {QStringLiteral("PDF SCHNITTPLAN="), QStringLiteral("EXPORT TEILELISTE=teile.csv")}, "", {},
         [](BatchTruthTest& t) {
             const QStringList log = codepage::splitLines(t.readText("QUORIX.LOG"));
             // The result line after a line, without its time stamp.
             const auto resultOf = [&](const QString& line) {
                 for (int i = 0; i + 1 < log.size(); ++i)
                     if (log.at(i).endsWith(QStringLiteral("  ") + line))
                         for (int k = i + 1; k < log.size(); ++k)
                             if (const int at = int(log.at(k).indexOf(QStringLiteral("  [OK]"))); at >= 0)
                                 return log.at(k).mid(at + 2).trimmed();
                 return QString();
             };
             const QString plans = resultOf(QStringLiteral("PDF SCHNITTPLAN="));
             EXPECT_TRUE(plans.startsWith(QStringLiteral("[OK] ") + t.h().file("Kueche_Schnittplan.PDF"))) << plans.toStdString();
             EXPECT_EQ(resultOf(QStringLiteral("EXPORT TEILELISTE=teile.csv")), QStringLiteral("[OK] ") + t.h().file("teile.csv"));
             EXPECT_EQ(resultOf(QStringLiteral("DATEI KOPIEREN=teile.csv kopie.csv")),
                       QStringLiteral("[OK] ") + t.h().file("kopie.csv"));
             // The second optimisation wrote nothing: it names nothing.
             int last = -1;
             for (int i = 0; i < log.size(); ++i)
                 if (log.at(i).endsWith(QStringLiteral("  OPTIMIEREN=")))
                     last = i;
             ASSERT_GE(last, 0);
             EXPECT_TRUE(log.at(last + 2).trimmed().endsWith(QStringLiteral("  [OK]"))) << log.at(last + 2).toStdString();
         }},
        {"a booking after AUFTRAGSNUMMER=<CSV_DATEINAME> saves the order as an order, beside its list",
         [&](BatchTruthTest& t) {
             t.writeDefinition();
             t.writeText("auftrag 1.csv", list);
         },
         "CSV_DATEI=auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=<CSV_DATEINAME>\r\nOPTIMIEREN\r\nVERBUCHEN\r\n", 0,
         {QStringLiteral("VERBUCHEN="), QStringLiteral("Ablauf ohne Fehler beendet (Exit-Code 0)")}, "", {},
         [&](BatchTruthTest& t) {
             EXPECT_EQ(t.readText("auftrag 1.csv"), list);
             EXPECT_TRUE(t.markedBooked("auftrag 1.WOP"));
         }},
        {"a booking after AUFTRAGSNUMMER saves the order with its extension",
         [&](BatchTruthTest& t) {
             t.writeDefinition();
             t.writeText("auftrag 1.csv", list);
         },
         "CSV_DATEI=auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=Kuec\r\nOPTIMIEREN\r\nVERBUCHEN\r\n", 0,
         {QStringLiteral("Ablauf ohne Fehler beendet (Exit-Code 0)")}, "", {},
         [&](BatchTruthTest& t) {
             EXPECT_TRUE(t.markedBooked("Kuec.WOP"));
             EXPECT_FALSE(QFile::exists(t.h().file("Kuec")));
         }},
        {"a booking writes over no file this run did not open or save as its order, and books nothing",
         [&](BatchTruthTest& t) {
             t.writeDefinition();
             t.writeText("auftrag 1.csv", list);
             t.writeText("K1.WOP", "keine Auftragsdatei");
         },
         "CSV_DATEI=auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=K1\r\nOPTIMIEREN\r\nVERBUCHEN\r\n", 1,
         {QStringLiteral("VERBUCHEN="), QStringLiteral("[FEHLER]")}, "K1.ERR",
         {QStringLiteral("Fehler in Zeile 6: VERBUCHEN"),
          QStringLiteral("Lagerbestand wurde nicht verbucht: Unter dem Namen des Auftrags steht schon die Datei "
                         "{home}/K1.WOP, die dieser Ablauf nicht als diesen Auftrag geöffnet oder gespeichert hat; die "
                         "Buchung schreibt nicht über sie.")},
         [](BatchTruthTest& t) {
             EXPECT_EQ(t.readText("K1.WOP"), QStringLiteral("keine Auftragsdatei"));
             EXPECT_EQ(t.stock(), t.demoStock());
         }},
        {"a booked order at the name is kept beside it by the save of another order",
         [&](BatchTruthTest& t) { t.bookKitchenAs("K2.WOP", list); },
         "CSV_DATEI=auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=K2\r\nOPTIMIEREN\r\nSPEICHERN\r\n", 0,
         {QStringLiteral("SPEICHERN="),
          QStringLiteral("Hinweis: Unter dem Namen {home}/K2.WOP stand der verbuchte Auftrag eines früheren Ablaufs; er "
                         "bleibt als {home}/K2 (2).WOP erhalten, der Name gehört jetzt diesem Auftrag."),
          QStringLiteral("[OK] {home}/K2.WOP")},
         "", {},
         [](BatchTruthTest& t) {
             EXPECT_EQ(t.h().readFile("K2 (2).WOP"), t.keptOrder);
             EXPECT_TRUE(QFile::exists(t.h().file("K2.WOP")));
             EXPECT_FALSE(t.markedBooked("K2.WOP"));
             EXPECT_EQ(t.stock(), t.keptStock);
         }},
        {"a booked order at the name is kept beside it by the booking of another order",
         [&](BatchTruthTest& t) {
             t.bookKitchenAs("K2.WOP", list);
             // The name after it is taken as well.
             t.h().writeFile("K2 (2).WOP", "anderes");
         },
         "CSV_DATEI=auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=K2\r\nOPTIMIEREN\r\nVERBUCHEN\r\n", 0,
         {QStringLiteral("VERBUCHEN="),
          QStringLiteral("Hinweis: Unter dem Namen {home}/K2.WOP stand der verbuchte Auftrag eines früheren Ablaufs; er "
                         "bleibt als {home}/K2 (3).WOP erhalten, der Name gehört jetzt diesem Auftrag."),
          QStringLiteral("[OK] {home}/K2.WOP")},
         "", {},
         [](BatchTruthTest& t) {
             EXPECT_EQ(t.h().readFile("K2 (3).WOP"), t.keptOrder);
             EXPECT_EQ(t.h().readFile("K2 (2).WOP"), QByteArray("anderes"));
             EXPECT_TRUE(t.markedBooked("K2.WOP"));
             EXPECT_NE(t.stock(), t.keptStock);
         }},
        {"a name the archive holds already gets the next free one, said in the log",
         [&](BatchTruthTest& t) {
             t.writeDefinition();
             t.writeText("auftrag 1.csv", list);
             t.writeText("archiv/auftrag 1.csv", "alt");
             t.addSettings(QStringLiteral("Archivpfad=") + t.h().file("archiv") + QStringLiteral("\r\n"));
         },
         "CSV_DATEI=auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=A1\r\nSPEICHERN\r\n", 0,
         {QStringLiteral("Ablauf ohne Fehler beendet (Exit-Code 0)")}, "", {},
         [&](BatchTruthTest& t) {
             EXPECT_EQ(t.readText("archiv/auftrag 1.csv"), QStringLiteral("alt"));
             EXPECT_EQ(t.readText("archiv/auftrag 1 (2).csv"), list);
             EXPECT_FALSE(QFile::exists(t.h().file("auftrag 1.csv")));
             EXPECT_TRUE(t.readText("QUORIX.LOG").contains(QStringLiteral("Im Archiv steht schon eine Datei auftrag 1.csv; ") +
                                                           t.h().file("auftrag 1.csv") + QStringLiteral(" wurde als ") +
                                                           t.h().file("archiv/auftrag 1 (2).csv") + QStringLiteral(" archiviert.")))
                 << t.readText("QUORIX.LOG").toStdString();
         }},
        {"a list the archive cannot take is not booked",
         [&](BatchTruthTest& t) {
             t.writeDefinition();
             t.writeText("auftrag 1.csv", list);
             t.addSettings(QStringLiteral("Archivpfad=") + t.h().file("archiv") + QStringLiteral("\r\n"));
         },
         "CSV_DATEI=auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=A1\r\nOPTIMIEREN\r\nVERBUCHEN\r\nSPEICHERN\r\n", 1,
         {QStringLiteral("VERBUCHEN="), QStringLiteral("[FEHLER]")}, "A1.ERR",
         {QStringLiteral("Fehler in Zeile 6: VERBUCHEN"),
          QStringLiteral("Lagerbestand wurde nicht verbucht: Die Liste {home}/auftrag 1.csv kann nach dem Ablauf nicht "
                         "archiviert werden: Der Archivordner {home}/archiv ist nicht vorhanden. Es wird nichts verbucht, "
                         "damit die Liste nicht ein zweites Mal verbucht wird.")},
         [&](BatchTruthTest& t) {
             EXPECT_EQ(t.readText("auftrag 1.csv"), list);
             EXPECT_FALSE(QFile::exists(t.h().file("A1.WOP")));
             EXPECT_EQ(t.stock(), t.demoStock());
         }},
        {"an archive path naming a file is said to be a file, and nothing is booked",
         [&](BatchTruthTest& t) {
             t.writeDefinition();
             t.writeText("auftrag 1.csv", list);
             t.writeText("archiv", "keine Ablage");
             t.addSettings(QStringLiteral("Archivpfad=") + t.h().file("archiv") + QStringLiteral("\r\n"));
         },
         "CSV_DATEI=auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=A1\r\nOPTIMIEREN\r\nVERBUCHEN\r\n", 1,
         {QStringLiteral("VERBUCHEN="), QStringLiteral("[FEHLER]")}, "A1.ERR",
         {QStringLiteral("Fehler in Zeile 6: VERBUCHEN"),
          QStringLiteral("Lagerbestand wurde nicht verbucht: Die Liste {home}/auftrag 1.csv kann nach dem Ablauf nicht "
                         "archiviert werden: Der Archivpfad {home}/archiv nennt keinen Ordner, sondern eine Datei; bitte "
                         "in den Einstellungen unter \"Archiv:\" einen Ordner eintragen. Es wird nichts verbucht, damit "
                         "die Liste nicht ein zweites Mal verbucht wird.")},
         [&](BatchTruthTest& t) {
             EXPECT_EQ(t.readText("auftrag 1.csv"), list);
             EXPECT_EQ(t.readText("archiv"), QStringLiteral("keine Ablage"));
             EXPECT_EQ(t.stock(), t.demoStock());
         }},
        {"an archive that is the list's own folder is refused, and nothing is booked",
         [&](BatchTruthTest& t) {
             t.writeDefinition();
             t.writeText("ablage/auftrag 1.csv", list);
             t.addSettings(QStringLiteral("Archivpfad=") + t.h().file("ablage/") + QStringLiteral("\r\n"));
         },
         "CSV_DATEI=ablage/auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=A1\r\nOPTIMIEREN\r\nVERBUCHEN\r\n",
         1, {QStringLiteral("VERBUCHEN="), QStringLiteral("[FEHLER]")}, "A1.ERR",
         {QStringLiteral("Fehler in Zeile 6: VERBUCHEN"),
          QStringLiteral("Lagerbestand wurde nicht verbucht: Die Liste {home}/ablage/auftrag 1.csv kann nach dem Ablauf "
                         "nicht archiviert werden: Der Archivordner {home}/ablage/ ist der Ordner, in dem "
                         "{home}/ablage/auftrag 1.csv steht; eine Datei wird nicht in ihren eigenen Ordner archiviert. "
                         "Bitte in den Einstellungen unter \"Archiv:\" einen anderen Ordner eintragen. Es wird nichts "
                         "verbucht, damit die Liste nicht ein zweites Mal verbucht wird.")},
         [&](BatchTruthTest& t) {
             EXPECT_EQ(t.filesIn("ablage"), QStringList{"auftrag 1.csv"});
             EXPECT_EQ(t.readText("ablage/auftrag 1.csv"), list);
             EXPECT_EQ(t.stock(), t.demoStock());
         }},
        {"an archive that fails after the booking says the order was booked",
         [&](BatchTruthTest& t) {
             t.writeDefinition();
             t.writeText("auftrag 1.csv", list);
             // Every name the archive would give the list is taken.
             t.writeText("archiv/auftrag 1.csv", "alt");
             for (int i = 2; i <= 999; ++i)
                 t.writeText(QStringLiteral("archiv/auftrag 1 (%1).csv").arg(i), "alt");
             t.addSettings(QStringLiteral("Archivpfad=") + t.h().file("archiv") + QStringLiteral("\r\n"));
         },
         "CSV_DATEI=auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=A1\r\nOPTIMIEREN\r\nVERBUCHEN\r\n", 1,
         {QStringLiteral("VERBUCHEN="), QStringLiteral("[OK] {home}/A1.WOP"),
          QStringLiteral("FEHLER: Datei kann nicht archiviert werden! Im Archivordner {home}/archiv ist kein freier "
                         "Name für auftrag 1.csv (bis \"auftrag 1 (999).csv\")"),
          QStringLiteral("FEHLER: Der Auftrag {home}/A1.WOP wurde verbucht; nur die Liste {home}/auftrag 1.csv wurde "
                         "nicht archiviert. Sie ist als verbucht aufgezeichnet und wird nicht ein zweites Mal "
                         "verbucht.")},
         "A1.ERR",
         {QStringLiteral("Fehler am Ende des Ablaufs:"), QStringLiteral("Datei kann nicht archiviert werden!"),
          QStringLiteral("Der Auftrag {home}/A1.WOP wurde verbucht; nur die Liste {home}/auftrag 1.csv wurde nicht "
                         "archiviert. Sie ist als verbucht aufgezeichnet und wird nicht ein zweites Mal verbucht.")},
         [&](BatchTruthTest& t) {
             EXPECT_EQ(t.readText("auftrag 1.csv"), list);
             EXPECT_TRUE(t.markedBooked("A1.WOP"));
             EXPECT_NE(t.stock(), t.demoStock());
         }},
        {"copies a cut-off archiving left in the archive are removed and named in the log",
         [&](BatchTruthTest& t) {
             t.writeDefinition();
             t.writeText("auftrag 1.csv", list);
             t.writeText("archiv/..auftrag 1.csv.archiv.0a1b2c3d.neu", "T1;2;MD");
             t.writeText("archiv/.auftrag 1.csv.archiv", list);
             t.addSettings(QStringLiteral("Archivpfad=") + t.h().file("archiv") + QStringLiteral("\r\n"));
         },
         "CSV_DATEI=auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=A1\r\nSPEICHERN\r\n", 0,
         {QStringLiteral("Hinweis: Rest eines abgebrochenen Archivierens entfernt: "
                         "{home}/archiv/..auftrag 1.csv.archiv.0a1b2c3d.neu"),
          QStringLiteral("Hinweis: Rest eines abgebrochenen Archivierens entfernt: {home}/archiv/.auftrag 1.csv.archiv"),
          QStringLiteral("Liste archiviert: {home}/auftrag 1.csv -> {home}/archiv/auftrag 1.csv")},
         "", {},
         [&](BatchTruthTest& t) { EXPECT_EQ(t.filesIn("archiv"), QStringList{"auftrag 1.csv"}); }},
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
        // "{home}" stands for the case's home folder.
        const auto inHome = [&](QStringList lines) {
            for (QString& l : lines)
                l.replace(QStringLiteral("{home}"), h().path());
            return lines;
        };
        QString missing;
        EXPECT_TRUE(linesInOrder(log, inHome(c.logLines), &missing)) << "log lacks " << missing.toStdString() << "\n"
                                                                     << o.log.toStdString();
        const QString errorFile = QString::fromUtf8(c.errorFile);
        EXPECT_EQ(errorFiles(), errorFile.isEmpty() ? QStringList() : QStringList{errorFile});
        if (!errorFile.isEmpty()) {
            const QStringList lines = codepage::splitLines(readText(errorFile));
            EXPECT_TRUE(linesInOrder(lines, inHome(c.errorFileLines), &missing))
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
// its error file says why. The list it imported stays where it was: the
// archive comes after everything else of the run has succeeded.
TEST_F(BatchTruthTest, SettingsThatCannotBeSavedFailTheRun)
{
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    ASSERT_TRUE(QDir(h().path()).mkdir("pdf"));
    ASSERT_TRUE(QDir(h().path()).mkdir("archiv"));
    writeDefinition();
    writeText("auftrag 1.csv", "T1;2;MDF 19;500;300\r\n");
    addSettings(QStringLiteral("Archivpfad=") + h().file("archiv") + QStringLiteral("\r\n"));
    writeText("a.bat", "LOGFILE=QUORIX.LOG\r\nPDF DIR=pdf\r\nCSV_DATEI=auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\n");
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
    EXPECT_EQ(readText("auftrag 1.csv"), QStringLiteral("T1;2;MDF 19;500;300\r\n"));
    EXPECT_TRUE(filesIn("archiv").isEmpty()) << filesIn("archiv").join(' ').toStdString();
}

// The documents and plan files of one "PDF SCHNITTPLAN" are one set: one
// that cannot be written (a folder stands at its name) leaves every plan
// file and every document as it was, in the one document of the plans and
// with a document per board.
TEST_F(BatchTruthTest, PlanFilesAreWrittenAllOrNone)
{
    for (const bool perBoard : {false, true}) {
        SCOPED_TRACE(perBoard ? "a document per board" : "one document");
        freshDemo(perBoard);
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
        EXPECT_TRUE(readText("Kueche.ERR").contains(QStringLiteral("Die Dokumente und Plandateien (DXF/JPEG) dieses Drucks "
                                                                   "wurden alle nicht geschrieben")))
            << readText("Kueche.ERR").toStdString();
        EXPECT_TRUE(QDir(h().path()).entryList({QStringLiteral("*.PDF")}, QDir::Files | QDir::Hidden).isEmpty())
            << QDir(h().path()).entryList({QStringLiteral("*.PDF")}, QDir::Files | QDir::Hidden).join(' ').toStdString();
        // Without the folder in the way every plan file is written.
        ASSERT_TRUE(QDir(h().file("jpg")).rmdir("Kueche-2.JPG"));
        h().writeFile("PDF.LFD", "1");
        const Outcome good = run(QStringLiteral("p.bat"));
        EXPECT_EQ(good.exitCode, 0) << good.log.toStdString();
        EXPECT_NE(h().readFile("dxf/Kueche-1.DXF"), QByteArray("alt"));
        EXPECT_FALSE(QDir(h().path()).entryList({QStringLiteral("Kueche*.PDF")}, QDir::Files).isEmpty());
        EXPECT_EQ(QDir(h().file("dxf")).entryList(QDir::Files).size(), QDir(h().file("jpg")).entryList(QDir::Files).size());
        EXPECT_FALSE(QFile::exists(h().file("Kueche.ERR")));
    }
}

// A job that cannot start - no script named (an unset variable in its
// crontab line), a home folder that is not there - says so on its error
// channel, ends with a code other than 0 at once and writes nothing, in the
// data folder, its working folder or its user's folder. A switch written in
// lower case is the same switch.
TEST_F(BatchTruthTest, AJobThatCannotStartSaysSoAndWritesNothing)
{
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    writeText("job.bat", "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\n");
    const QStringList before = filesIn(QString());
    const QString missing = h().file("fehlt");
    const struct {
        const char* name;
        QStringList arguments;
        int exitCode;
        QString says;
    } cases[] = {
        {"no script after the switch", {"/HOME=" + h().path(), "/BATCH="}, 2,
         "Der Schalter /BATCH nennt keine Batch-Datei"},
        {"the switch alone", {"/HOME=" + h().path(), "/BATCH"}, 2, "Der Schalter /BATCH nennt keine Batch-Datei"},
        {"in lower case, no script", {"/home=" + h().path(), "/batch="}, 2, "Der Schalter /BATCH nennt keine Batch-Datei"},
        {"a home folder that is not there", {"/HOME=" + missing, "/BATCH=" + h().file("job.bat")}, 2,
         "Verzeichnis " + missing + " nicht vorhanden!"},
        {"an empty home folder", {"/HOME=", "/BATCH=" + h().file("job.bat")}, 2, "Der Schalter /HOME nennt kein Verzeichnis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CronOutcome o = runAsCron(c.arguments);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.errors.toStdString();
        EXPECT_TRUE(o.errors.contains(c.says)) << o.errors.toStdString();
        EXPECT_EQ(filesIn(QString()), before);
        EXPECT_TRUE(QDir(cron.file("arbeit")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_TRUE(QDir(cron.file("benutzer")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
    // Written in lower case, both switches are read as they are meant.
    const CronOutcome lower = runAsCron({"/home=" + h().path(), "/batch=" + h().file("job.bat")});
    EXPECT_EQ(lower.exitCode, 0) << lower.errors.toStdString();
    EXPECT_TRUE(readText("QUORIX.LOG").contains(QStringLiteral("START QuorixBatch=") + h().file("job.bat")));
    EXPECT_TRUE(QDir(cron.file("arbeit")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A script is read as the text it is: saved as UTF-16 with its byte order
// mark it runs (and its log holds no NUL byte); NUL bytes without the mark
// are refused by name. A log named empty is no "N": the log is written where
// it goes by default, and the line fails the run.
TEST_F(BatchTruthTest, AScriptIsReadAsTheTextItIs)
{
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    const QString text = QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\n");
    QByteArray utf16("\xFF\xFE");
    for (QChar c : text)
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    h().writeFile("u16.bat", utf16);
    Outcome o = run(QStringLiteral("u16.bat"));
    EXPECT_EQ(o.exitCode, 0) << o.log.toStdString();
    EXPECT_TRUE(o.log.contains(QStringLiteral("OPTIMIERUNG OK"))) << o.log.toStdString();
    EXPECT_FALSE(h().readFile("QUORIX.LOG").contains('\0'));

    QFile::remove(h().file("QUORIX.LOG"));
    h().writeFile("ohne.bat", utf16.mid(2));
    o = run(QStringLiteral("ohne.bat"));
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_TRUE(o.errors.contains(h().file("ohne.bat") + QStringLiteral(" wird nicht ausgeführt: sie enthält NUL-Bytes")))
        << o.errors.toStdString();
    EXPECT_FALSE(QFile::exists(h().file("QUORIX.LOG")));

    writeText("leer.bat", "REM das Protokoll\r\nLOGFILE=\r\nÖFFNEN=Kueche.WOP\r\n");
    o = run(QStringLiteral("leer.bat"));
    EXPECT_EQ(o.exitCode, 1) << o.log.toStdString();
    QString missing;
    EXPECT_TRUE(linesInOrder(codepage::splitLines(o.log),
                             {QStringLiteral("LOGFILE="), QStringLiteral("FEHLER: LOGFILE ohne Dateinamen: das Protokoll wird in "
                                                                         "QUORIX.LOG geschrieben"),
                              QStringLiteral("[MIT FEHLERN] "), QStringLiteral("ÖFFNEN=Kueche.WOP")},
                             &missing))
        << missing.toStdString() << "\n" << o.log.toStdString();
    EXPECT_TRUE(readText("Kueche.ERR").startsWith(QStringLiteral("Fehler in Zeile 2: LOGFILE=")))
        << readText("Kueche.ERR").toStdString();
}

// The workshop's job killed at every step of the run and of its booking,
// and at random moments, then run again as cron runs it: the list is booked
// once and once only. A rerun after the booking books nothing, fails and
// names the list and the order (every further run too); a rerun after a
// kill before the booking, or within it, books it (finishing a booking cut
// off, never twice) and archives the list. Each rerun says that the run
// before did not end. Killed as root, run again as another user of the
// folder with a private umask, too.
TEST_F(BatchTruthTest, AJobCutOffAnywhereBooksItsListOnce)
{
    const QString list = QStringLiteral("T1;2;MDF 19;500;300\r\nT2;1;MDF 19;400;200\r\n");
    const auto fresh = [&] {
        homeDir = std::make_unique<testsupport::TempHome>();
        EXPECT_TRUE(h().copyFrom(testsupport::demoPath()));
        prepareCronJob(list);
    };
    fresh();
    QElapsedTimer took;
    took.start();
    const CronOutcome reference = runAsCron(jobArguments());
    const qint64 runMs = took.elapsed();
    ASSERT_EQ(reference.exitCode, 0) << readText("QUORIX.LOG").toStdString();
    const QString booked = stock();
    ASSERT_NE(booked, demoStock());
    ASSERT_TRUE(markedBooked("Ki.WOP"));
    ASSERT_EQ(filesIn("archiv"), QStringList{"auftrag i.csv"});

    const testsupport::OtherUser other;
    // What a rerun after a kill must leave. `byAnother`: another user ran it,
    // who may not finish what the killed run left (a booking record of
    // another user whose order is not there): then the rerun holds it,
    // changes no stock and names it.
    const auto checkRerun = [&](const CronOutcome& again, bool afterBooking, const QString& stockAfterKill, bool byAnother) {
        const QString log = readText("QUORIX.LOG");
        EXPECT_TRUE(log.contains(QStringLiteral("Hinweis: Der vorige Ablauf in diesem Ordner wurde nicht beendet")))
            << log.toStdString();
        const bool listStays = filesIn("ablage").contains(QStringLiteral("auftrag i.csv"));
        if (again.exitCode == 0) {
            // Cut off before its booking, the job is run again; after it,
            // the rerun ends it with the order booked.
            if (afterBooking) {
                EXPECT_TRUE(log.contains(QStringLiteral("Optimierung übergangen: der Auftrag ") + h().file("Ki.WOP")))
                    << log.toStdString();
            }
            EXPECT_EQ(stock(), booked) << log.toStdString();
            EXPECT_TRUE(markedBooked("Ki.WOP")) << log.toStdString();
            EXPECT_TRUE(filesIn(QString()).filter(QStringLiteral("Buchung-")).isEmpty()) << log.toStdString();
            EXPECT_FALSE(listStays);
            EXPECT_EQ(filesIn("archiv"), QStringList{"auftrag i.csv"});
            return;
        }
        EXPECT_EQ(again.exitCode, 1) << again.errors.toStdString();
        if (byAnother && readText("Ki.ERR").contains(QStringLiteral("Die unterbrochene Buchung kann von diesem Ablauf "
                                                                    "nicht abgeschlossen werden"))) {
            // Held: nothing booked beyond what the killed run had booked
            // (a table switch it began is finished), the list stays, and the
            // order's error file names the list, the order and the booking
            // record that holds it.
            EXPECT_TRUE(stock() == stockAfterKill || stock() == booked) << log.toStdString();
            EXPECT_TRUE(listStays);
            const QString errors = readText("Ki.ERR");
            EXPECT_TRUE(errors.contains(QStringLiteral("Die Liste ") + h().file("ablage/auftrag i.csv")) &&
                        errors.contains(h().file("Ki.WOP")) && errors.contains(QStringLiteral("Buchungsprotokoll ")))
                << errors.toStdString() << log.toStdString();
            return;
        }
        EXPECT_EQ(stock(), booked) << log.toStdString();
        EXPECT_TRUE(markedBooked("Ki.WOP")) << log.toStdString();
        // A job its own user runs again is ended by that run: only the run of
        // another user may leave the booked list behind, named with its order.
        if (listStays) {
            EXPECT_TRUE(byAnother) << log.toStdString();
            const QString errors = readText("job.ERR") + readText("Ki.ERR");
            EXPECT_TRUE(errors.contains(h().file("Ki.WOP"))) << errors.toStdString() << log.toStdString();
            EXPECT_EQ(readText("ablage/auftrag i.csv"), list);
        }
    };
    struct Cut {
        const char* variable;
        int lastBeforeBooking; // batch steps up to this one come before the booking
    };
    for (const bool anotherUser : {false, true}) {
        if (anotherUser && !other.available()) {
            std::cout << "[  SKIPPED ] a second user: " << other.skipReason().toStdString() << "\n";
            continue;
        }
        for (const Cut cut : {Cut{"QUORIX_KILL_AT_BATCH_STEP", 5}, Cut{"QUORIX_KILL_AT_BOOKING_STEP", -1}}) {
            int steps = 0;
            for (int step = 1; step < 40; ++step) {
                SCOPED_TRACE(std::string(cut.variable) + "=" + std::to_string(step) +
                             (anotherUser ? ", run again by another user" : ""));
                fresh();
                if (anotherUser) {
                    ASSERT_TRUE(testsupport::OtherUser::share(h().path()));
                }
                const CronOutcome killed = runAsCron(jobArguments(), {{cut.variable, QString::number(step)}});
                if (!killed.killed)
                    break; // every step was tried
                steps = step;
                const QString stockAfterKill = stock();
                // A job cut off before its end makes every output again:
                // what the killed run wrote is taken away.
                const bool unfinished = filesIn("ablage").contains(QStringLiteral("auftrag i.csv"));
                if (unfinished)
                    for (const QString& output : filesIn(QString()).filter(QRegularExpression(QStringLiteral("^Ki.*\\.(SAW|PDF)$"))))
                        QFile::remove(h().file(output));
                const CronOutcome again = anotherUser ? runAsCron(jobArguments(), {}, &other, 077) : runAsCron(jobArguments());
                const bool afterBooking = cut.lastBeforeBooking >= 0 && step > cut.lastBeforeBooking;
                if (cut.lastBeforeBooking >= 0 && !afterBooking) {
                    EXPECT_EQ(again.exitCode, 0) << readText("QUORIX.LOG").toStdString();
                }
                checkRerun(again, afterBooking, stockAfterKill, anotherUser);
                // A further run of the user who was cut off finishes what
                // was held, and books nothing a second time.
                runAsCron(jobArguments());
                EXPECT_EQ(stock(), booked) << readText("QUORIX.LOG").toStdString();
                EXPECT_TRUE(markedBooked("Ki.WOP")) << readText("QUORIX.LOG").toStdString();
                EXPECT_TRUE(filesIn(QString()).filter(QStringLiteral("Buchung-")).isEmpty());
                // The job is done: its list archived once, its outputs there.
                EXPECT_TRUE(filesIn("ablage").isEmpty()) << readText("QUORIX.LOG").toStdString();
                EXPECT_EQ(filesIn("archiv"), QStringList{"auftrag i.csv"});
                if (unfinished) {
                    EXPECT_FALSE(filesIn(QString()).filter(QRegularExpression(QStringLiteral("^Ki.*\\.SAW$"))).isEmpty())
                        << readText("QUORIX.LOG").toStdString();
                    EXPECT_TRUE(QFile::exists(h().file("Ki_Schnittplan.PDF"))) << readText("QUORIX.LOG").toStdString();
                }
            }
            // The lines, the end's steps (tables, close, archive); the
            // booking's record, tables, order, list record and its end.
            EXPECT_GE(steps, cut.lastBeforeBooking >= 0 ? 12 : 5) << cut.variable;
        }
        if (HasFailure())
            return;
    }
    // Kills at moments no step marks.
    QRandomGenerator random(20260315);
    for (int i = 0; i < 6; ++i) {
        const int at = int(random.bounded(qint64(runMs) + 1));
        SCOPED_TRACE("killed after " + std::to_string(at) + " ms");
        fresh();
        const CronOutcome killed = runAsCron(jobArguments(), {}, nullptr, -1, at);
        const CronOutcome again = runAsCron(jobArguments());
        if (!killed.killed) {
            EXPECT_EQ(killed.exitCode, 0) << killed.errors.toStdString() << readText("QUORIX.LOG").toStdString();
            continue; // it ended before the kill
        }
        const QString log = readText("QUORIX.LOG");
        EXPECT_EQ(stock(), booked) << log.toStdString();
        EXPECT_TRUE(markedBooked("Ki.WOP")) << log.toStdString();
        EXPECT_TRUE(again.exitCode == 0 || again.exitCode == 1) << log.toStdString();
    }
}

// The archive on a file system of its own: full, with a little room left,
// read-only. A run that is to book the list books nothing when the archive
// cannot take it; a run that only imports it fails at its end; either way
// the list stays in its folder as it was, and nothing of it - no cut-off
// copy under its name or beside it - stays in the archive. With room again
// the next run archives it whole.
TEST_F(BatchTruthTest, AListLeavesItsFolderOnlyWholeIntoTheArchive)
{
    // A list of about 48 KB.
    QString list;
    for (int i = 1; list.size() < 48 * 1024; ++i)
        list += QStringLiteral("Teil%1;1;MDF 19;500;300\r\n").arg(i, 5, 10, QLatin1Char('0'));
    const QString small = QStringLiteral("T1;2;MDF 19;500;300\r\n");
    const struct {
        const char* name;
        int room;        // bytes left on the archive's disk; -1: read-only
        bool book;       // the job books the list
    } cases[] = {
        {"a full archive, a job that only imports", 0, false},
        {"8 KB left for 48 KB, a job that only imports", 8 * 1024, false},
        {"a read-only archive, a job that only imports", -1, false},
        {"a full archive, a job that books", 0, true},
        {"a read-only archive, a job that books", -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SmallDisk disk(64);
        if (!disk.mounted())
            GTEST_SKIP() << disk.skipReason().toStdString();
        homeDir = std::make_unique<testsupport::TempHome>();
        ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
        writeDefinition();
        const QString content = c.book ? small : list;
        writeText("ablage/auftrag.csv", content);
        addSettings(QStringLiteral("Archivpfad=") + disk.path() + QStringLiteral("\r\n"));
        writeText("job.bat", QStringLiteral("LOGFILE=QUORIX.LOG\r\nCSV_DATEI=ablage/auftrag.csv\r\nIMPORT IMP=def.IMP\r\n"
                                           "AUFTRAGSNUMMER=A1\r\n") +
                                 (c.book ? QStringLiteral("OPTIMIEREN\r\nVERBUCHEN\r\n") : QString()) +
                                 QStringLiteral("SPEICHERN\r\n"));
        if (c.room < 0) {
            ASSERT_TRUE(disk.setReadOnly(true));
        } else {
            ASSERT_TRUE(disk.fill());
            QFile filler(disk.file(".filler"));
            ASSERT_TRUE(filler.resize(filler.size() - c.room));
        }
        const CronOutcome o = runAsCron(jobArguments());
        const QString log = readText("QUORIX.LOG");
        EXPECT_EQ(o.exitCode, 1) << log.toStdString();
        EXPECT_EQ(readText("ablage/auftrag.csv"), content);
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  c.room < 0 ? QStringList() : QStringList{".filler"});
        const QString errors = readText("A1.ERR");
        EXPECT_TRUE(errors.contains(disk.path())) << errors.toStdString();
        if (c.book) {
            EXPECT_EQ(stock(), demoStock()) << log.toStdString();
        }
        // With room again the next run archives the list whole.
        if (c.room < 0) {
            ASSERT_TRUE(disk.setReadOnly(false));
        } else {
            disk.unfill();
        }
        QFile::remove(h().file("QUORIX.LOG"));
        const CronOutcome again = runAsCron(jobArguments());
        EXPECT_EQ(again.exitCode, 0) << readText("QUORIX.LOG").toStdString();
        EXPECT_FALSE(QFile::exists(h().file("ablage/auftrag.csv")));
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"auftrag.csv"});
        QFile archived(disk.file("auftrag.csv"));
        ASSERT_TRUE(archived.open(QIODevice::ReadOnly));
        EXPECT_EQ(codepage::fromAnsi(archived.readAll()), content);
    }
}

// The CAD program writes its next list under the name of the list the job
// has just booked, while the job runs (here a line of the job itself puts
// it there, by a rename, after the booking). The archive takes the list
// that was booked, never the new one; the new list stays for the next run,
// the log says so, and the run ends as a good run of its list. The next run
// books the new list, once.
TEST_F(BatchTruthTest, AListThatArrivesDuringTheJobStaysForTheNextRun)
{
    const QString first = QStringLiteral("T1;2;MDF 19;500;300\r\n");
    const QString second = QStringLiteral("T2;1;MDF 19;400;200\r\n");
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    prepareCronJob(first);
    writeText(QStringLiteral("cad/auftrag i.csv"), second);
    writeText(QStringLiteral("job.bat"), readText("job.bat") +
                                             QStringLiteral("DATEI KOPIEREN=\"cad/auftrag i.csv\" \"ablage/auftrag i.csv\"\r\n"));
    const CronOutcome o = runAsCron(jobArguments());
    QString log = readText("QUORIX.LOG");
    EXPECT_EQ(o.exitCode, 0) << log.toStdString() << o.errors.toStdString();
    EXPECT_EQ(readText("archiv/auftrag i.csv"), first);
    EXPECT_EQ(readText("ablage/auftrag i.csv"), second);
    EXPECT_TRUE(log.contains(QStringLiteral("Hinweis: Unter dem Namen der Liste %1 steht seit dem Einlesen eine andere "
                                            "Datei; sie wird nicht archiviert und bleibt für den nächsten Ablauf in "
                                            "ihrem Ordner. Die eingelesene Liste steht als %2 im Archiv.")
                                 .arg(h().file("ablage/auftrag i.csv"), h().file("archiv/auftrag i.csv"))))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Liste archiviert: ")));
    EXPECT_TRUE(markedBooked("Ki.WOP"));
    const QString afterFirst = stock();
    EXPECT_NE(afterFirst, demoStock());
    EXPECT_TRUE(errorFiles().isEmpty());

    // The next night: the new list, booked once, archived beside the first.
    writeText(QStringLiteral("job.bat"), readText("job.bat").remove(QRegularExpression(QStringLiteral("DATEI KOPIEREN=[^\r]*\r\n"))));
    const CronOutcome next = runAsCron(jobArguments());
    log = readText("QUORIX.LOG");
    EXPECT_EQ(next.exitCode, 0) << log.toStdString();
    EXPECT_FALSE(QFile::exists(h().file("ablage/auftrag i.csv")));
    EXPECT_EQ(readText("archiv/auftrag i (2).csv"), second);
    EXPECT_NE(stock(), afterFirst);
    EXPECT_TRUE(markedBooked("Ki.WOP"));
    EXPECT_TRUE(markedBooked("Ki (2).WOP"));
    const QString afterSecond = stock();
    // And nothing is left to book a third time.
    const CronOutcome third = runAsCron(jobArguments());
    EXPECT_EQ(third.exitCode, 1);
    EXPECT_EQ(stock(), afterSecond);
}

// A script that gives every list the same order number books each night's
// list: the booked order of the night before is kept beside the new one,
// and the log names where.
TEST_F(BatchTruthTest, ARepeatedOrderNumberKeepsTheBookedOrderAndBooksTheNextList)
{
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    const QStringList lists{QStringLiteral("T1;2;MDF 19;500;300\r\n"), QStringLiteral("T2;1;MDF 19;400;200\r\n"),
                            QStringLiteral("T1;2;MDF 19;500;300\r\nT3;1;MDF 19;300;300\r\n")};
    prepareCronJob(lists.first());
    QStringList stocks{demoStock()};
    QList<QByteArray> orders;
    for (int night = 0; night < lists.size(); ++night) {
        SCOPED_TRACE("night " + std::to_string(night + 1));
        writeText(QStringLiteral("ablage/auftrag i.csv"), lists.at(night));
        QFile::remove(h().file("QUORIX.LOG"));
        const CronOutcome o = runAsCron(jobArguments());
        const QString log = readText("QUORIX.LOG");
        EXPECT_EQ(o.exitCode, 0) << log.toStdString();
        EXPECT_FALSE(QFile::exists(h().file("ablage/auftrag i.csv")));
        EXPECT_TRUE(markedBooked("Ki.WOP"));
        EXPECT_NE(stock(), stocks.last());
        stocks << stock();
        if (night > 0) {
            const QString kept = night == 1 ? QStringLiteral("Ki (2).WOP") : QStringLiteral("Ki (3).WOP");
            EXPECT_TRUE(log.contains(QStringLiteral("Hinweis: Unter dem Namen %1 stand der verbuchte Auftrag eines "
                                                    "früheren Ablaufs; er bleibt als %2 erhalten, der Name gehört "
                                                    "jetzt diesem Auftrag.")
                                         .arg(h().file("Ki.WOP"), h().file(kept))))
                << log.toStdString();
            EXPECT_EQ(h().readFile(kept), orders.last());
            // The saw files and the plans of the kept order that the night's
            // lines replaced are named, each with the line.
            const QString keptNote = QStringLiteral("der verbuchte Auftrag eines früheren Ablaufs stand unter dem Namen "
                                                    "%1 und ist als %2 erhalten, und sie kann zu ihm gehört haben.")
                                         .arg(h().file("Ki.WOP"), h().file(kept));
            for (const auto& [line, file] : {std::pair{9, QStringLiteral("Ki.0001.SAW")},
                                             std::pair{10, QStringLiteral("Ki_Schnittplan.PDF")}})
                EXPECT_TRUE(log.contains(QStringLiteral("Hinweis: Zeile %1 hat die Datei %2 ersetzt, die vor diesem "
                                                        "Ablauf dort stand; ")
                                             .arg(line)
                                             .arg(h().file(file)) +
                                         keptNote))
                    << file.toStdString() << "\n" << log.toStdString();
        }
        orders << h().readFile("Ki.WOP");
    }
    EXPECT_EQ(filesIn("archiv"), (QStringList{"auftrag i (2).csv", "auftrag i (3).csv", "auftrag i.csv"}));
    EXPECT_TRUE(errorFiles().isEmpty());
}

// A job that fails after its booking (a line that cannot write its file)
// leaves its list booked in its folder. Run again once the cause is gone, it
// ends the job with the order it booked: nothing optimised or booked again,
// every output made, the list archived.
TEST_F(BatchTruthTest, AJobThatFailedAfterItsBookingIsEndedByItsRerun)
{
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    prepareCronJob(QStringLiteral("T1;2;MDF 19;500;300\r\nT2;1;MDF 19;400;200\r\n"));
    // A copy of a file that is not there yet: what the line writes can be
    // written, so the run books, and then the line fails.
    const QString copy = QStringLiteral("DATEI KOPIEREN=\"%1\" \"%2\"\r\n").arg(h().file("vorlage.txt"), h().file("kopie.txt"));
    writeText(QStringLiteral("job.bat"), readText("job.bat").replace(QStringLiteral("EXPORT ALTENDORF=Ki.SAW\r\n"),
                                                                      copy + QStringLiteral("EXPORT ALTENDORF=Ki.SAW\r\n")));
    const CronOutcome failed = runAsCron(jobArguments());
    EXPECT_EQ(failed.exitCode, 1) << readText("QUORIX.LOG").toStdString();
    const QString booked = stock();
    ASSERT_NE(booked, demoStock());
    const QByteArray order = h().readFile("Ki.WOP");
    ASSERT_TRUE(markedBooked("Ki.WOP"));
    ASSERT_TRUE(filesIn("ablage").contains(QStringLiteral("auftrag i.csv")));
    // The bytes it booked are in the archive already.
    EXPECT_EQ(filesIn("archiv"), QStringList{"auftrag i.csv"});
    EXPECT_EQ(h().readFile("archiv/auftrag i.csv"), h().readFile("ablage/auftrag i.csv"));

    ASSERT_TRUE(h().writeFile(QStringLiteral("vorlage.txt"), "Vorlage\r\n"));
    QFile::remove(h().file("QUORIX.LOG"));
    const CronOutcome again = runAsCron(jobArguments());
    const QString log = readText("QUORIX.LOG");
    EXPECT_EQ(again.exitCode, 0) << log.toStdString();
    EXPECT_EQ(stock(), booked);
    EXPECT_EQ(h().readFile("Ki.WOP"), order);
    EXPECT_TRUE(log.contains(QStringLiteral("Hinweis: Die Liste %1 wurde am ").arg(h().file("ablage/auftrag i.csv"))))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Optimierung übergangen: der Auftrag %1 ist verbucht").arg(h().file("Ki.WOP"))))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Auftrag ist bereits verbucht"))) << log.toStdString();
    EXPECT_EQ(h().readFile("kopie.txt"), QByteArray("Vorlage\r\n"));
    EXPECT_FALSE(QDir(h().path()).entryList({QStringLiteral("Ki*.SAW")}, QDir::Files).isEmpty());
    EXPECT_TRUE(QFile::exists(h().file("Ki_Schnittplan.PDF")));
    EXPECT_TRUE(filesIn("ablage").isEmpty());
    // The list left its folder without a second copy in the archive.
    EXPECT_EQ(filesIn("archiv"), QStringList{"auftrag i.csv"});
    EXPECT_TRUE(log.contains(QStringLiteral("Liste aus ihrem Ordner genommen: %1 (die verbuchte Fassung steht schon als "
                                            "%2 im Archiv)")
                                 .arg(h().file("ablage/auftrag i.csv"), h().file("archiv/auftrag i.csv"))))
        << log.toStdString();
    EXPECT_TRUE(errorFiles().isEmpty()) << errorFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(filesIn(QString()).filter(QStringLiteral("Liste-")).isEmpty());
}

// Before a job books, every line of its script is judged as the run judges
// it when it comes to it: a line that is no command, an argument a command
// takes none of, a command without the name it needs, a wait that names no
// seconds, a second "LOGFILE". Such a line anywhere in the script stops the
// job at its booking, naming the line: nothing booked, the list in its
// folder as it was and nothing of it in the archive. With the line mended
// the next run books the list once and archives it.
TEST_F(BatchTruthTest, ALineThatWillFailStopsTheJobBeforeItsBooking)
{
    const QString list = QStringLiteral("T1;2;MDF 19;500;300\r\nT2;1;MDF 19;400;200\r\n");
    const QString linesFault = QStringLiteral("Lagerbestand wurde nicht verbucht: Zeilen dieses Ablaufs laufen nicht so, "
                                              "wie sie geschrieben sind; es wird nichts verbucht.");
    const QString outputFault = QStringLiteral("Lagerbestand wurde nicht verbucht: Was dieser Ablauf nach der Buchung "
                                               "schreiben muss, kann nicht geschrieben werden; es wird nichts verbucht.");
    // An output line whose name names no file, judged by the rule the
    // export names its file by: as the script writes it, or, for a line of
    // the order booked, with its placeholders as they stand then.
    const auto noFile = [](const char* line, const char* name) {
        return QStringLiteral("Zeile %1 (%2): Der Dateiname \"%3\" nennt keine Datei (leer oder nur eine Endung): "
                              "nichts geschrieben.")
            .arg(QStringLiteral("%1"), QString::fromUtf8(line), QString::fromUtf8(name));
    };
    const struct {
        const char* name;
        const char* line;
        bool beforeBooking; // the line stands before "VERBUCHEN", else at the end
        QString named;      // how the error file names it ("%1": its number)
        bool output = false; // named as an output that cannot be written
    } cases[] = {
        {"a saw file that names a folder", "EXPORT ALTENDORF=saw/", false, noFile("EXPORT ALTENDORF=saw/", "saw/")},
        {"a saw file that is only an extension", "EXPORT ALTENDORF=saw/.SAW", false,
         noFile("EXPORT ALTENDORF=saw/.SAW", "saw/.SAW")},
        {"a saw program that names a folder", "EXPORT HOLZMA=saw/", false, noFile("EXPORT HOLZMA=saw/", "saw/")},
        {"a parts list that is only an extension", "EXPORT TEILELISTE=listen/.csv", false,
         noFile("EXPORT TEILELISTE=listen/.csv", "listen/.csv")},
        {"a purchase list that names a folder", "EXPORT CSV=listen/", false, noFile("EXPORT CSV=listen/", "listen/")},
        {"a board list whose name is a parent folder", "EXPORT PLATTENLISTE=listen/..", false,
         noFile("EXPORT PLATTENLISTE=listen/..", "listen/..")},
        {"a parts list whose placeholder leaves only an extension", "EXPORT TEILELISTE=listen/<DATEINAME>.csv", false,
         noFile("EXPORT TEILELISTE=listen/<DATEINAME>.csv", "listen/.csv"), true},
        {"a typo", "EXPORT TEILELIST=teile.csv", false,
         QStringLiteral("Zeile %1 (EXPORT TEILELIST=teile.csv): Unbekannter Befehl: EXPORT TEILELIST=teile.csv")},
        {"an argument of a command that takes none", "PDF SCHNITTPLAN=alle", false,
         QStringLiteral("Zeile %1 (PDF SCHNITTPLAN=alle): Unbekanntes Argument: PDF SCHNITTPLAN=alle (PDF SCHNITTPLAN "
                        "nimmt kein Argument; die Zeile läuft ohne es)")},
        {"a saw export without its file", "EXPORT ALTENDORF", false,
         QStringLiteral("Zeile %1 (EXPORT ALTENDORF): Argument fehlt: EXPORT ALTENDORF (EXPORT ALTENDORF braucht einen "
                        "Namen nach \"=\")")},
        {"a wait that names no seconds", "WARTEN=bald", false,
         QStringLiteral("Zeile %1 (WARTEN=bald): Unbekanntes Argument: WARTEN=bald (WARTEN nimmt eine Zahl von "
                        "Sekunden, 0 für \"bis OK\"; es wird nicht gewartet)")},
        {"a second log", "LOGFILE=zweites.log", false,
         QStringLiteral("Zeile %1 (LOGFILE=zweites.log): LOGFILE nicht in der ersten Zeile: LOGFILE=zweites.log (nur "
                        "die erste Zeile eines Ablaufs benennt das Protokoll; diese Zeile ändert nichts)")},
        {"a typo before the booking", "OPTIMIERN", true,
         QStringLiteral("Zeile %1 (OPTIMIERN): Unbekannter Befehl: OPTIMIERN")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        homeDir = std::make_unique<testsupport::TempHome>();
        ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
        prepareCronJob(list);
        const QString job = readText("job.bat");
        const QString line = QString::fromUtf8(c.line) + QStringLiteral("\r\n");
        QString faulty = job;
        if (c.beforeBooking)
            faulty.replace(QStringLiteral("OPTIMIEREN\r\n"), QStringLiteral("OPTIMIEREN\r\n") + line);
        else
            faulty += line;
        writeText("job.bat", faulty);
        const int number = int(codepage::splitLines(faulty).indexOf(QString::fromUtf8(c.line))) + 1;
        const int booking = int(codepage::splitLines(faulty).indexOf(QStringLiteral("VERBUCHEN"))) + 1;

        const CronOutcome refused = runAsCron(jobArguments());
        const QString log = readText("QUORIX.LOG");
        EXPECT_EQ(refused.exitCode, 1) << log.toStdString();
        EXPECT_EQ(stock(), demoStock()) << log.toStdString();
        EXPECT_EQ(readText("ablage/auftrag i.csv"), list);
        EXPECT_TRUE(filesIn("archiv").isEmpty()) << filesIn("archiv").join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(h().file("Ki.WOP")) && markedBooked("Ki.WOP"));
        const QString errors = readText("Ki.ERR");
        QString missing;
        EXPECT_TRUE(linesInOrder(codepage::splitLines(errors),
                                 {QStringLiteral("Fehler in Zeile %1: VERBUCHEN").arg(booking),
                                  c.output ? outputFault : linesFault, c.named.arg(number)},
                                 &missing))
            << missing.toStdString() << "\n" << errors.toStdString();
        EXPECT_FALSE(QDir(h().file("listen")).exists() || QDir(h().file("saw")).exists());

        // Mended, the job books the list once and archives it.
        writeText("job.bat", job);
        QFile::remove(h().file("QUORIX.LOG"));
        const CronOutcome mended = runAsCron(jobArguments());
        EXPECT_EQ(mended.exitCode, 0) << readText("QUORIX.LOG").toStdString();
        EXPECT_NE(stock(), demoStock());
        EXPECT_TRUE(markedBooked("Ki.WOP"));
        EXPECT_TRUE(filesIn("ablage").isEmpty());
        EXPECT_EQ(filesIn("archiv"), QStringList{"auftrag i.csv"});
        EXPECT_TRUE(errorFiles().isEmpty()) << errorFiles().join(' ').toStdString();
        const QString booked = stock();
        // And a further run finds nothing to book.
        runAsCron(jobArguments());
        EXPECT_EQ(stock(), booked);
    }
}

// A job that fails after its booking (a line that could not be judged
// before: a copy whose source is not there) keeps the bytes it booked: they
// go into the archive at once, the list stays for the rerun that ends the
// job. When the CAD program puts its next list at that name before, the
// booked list is not lost: the rerun books the new list once, and the
// archive holds each list once.
TEST_F(BatchTruthTest, AJobThatFailsAfterItsBookingKeepsTheBytesItBooked)
{
    const QString first = QStringLiteral("T1;2;MDF 19;500;300\r\n");
    const QString second = QStringLiteral("T2;1;MDF 19;400;200\r\n");
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    prepareCronJob(first);
    const QString job = readText("job.bat");
    writeText("job.bat", job + QStringLiteral("DATEI KOPIEREN=\"%1\" \"%2\"\r\n").arg(h().file("fehlt.txt"), h().file("kopie.txt")));
    const CronOutcome failed = runAsCron(jobArguments());
    QString log = readText("QUORIX.LOG");
    EXPECT_EQ(failed.exitCode, 1) << log.toStdString();
    const QString afterFirst = stock();
    ASSERT_NE(afterFirst, demoStock());
    EXPECT_EQ(readText("ablage/auftrag i.csv"), first);
    EXPECT_EQ(filesIn("archiv"), QStringList{"auftrag i.csv"});
    EXPECT_EQ(readText("archiv/auftrag i.csv"), first);
    EXPECT_TRUE(log.contains(QStringLiteral("Hinweis: Der Auftrag %1 wurde verbucht, der Ablauf endet aber mit Fehlern: "
                                            "die Liste %2 bleibt in ihrem Ordner, damit ein neuer Ablauf ihn beendet; "
                                            "die verbuchte Fassung steht als %3 im Archiv.")
                                 .arg(h().file("Ki.WOP"), h().file("ablage/auftrag i.csv"), h().file("archiv/auftrag i.csv"))))
        << log.toStdString();

    // The CAD program's next list, and the job mended.
    writeText("ablage/auftrag i.csv", second);
    writeText("job.bat", job);
    QFile::remove(h().file("QUORIX.LOG"));
    const CronOutcome next = runAsCron(jobArguments());
    log = readText("QUORIX.LOG");
    EXPECT_EQ(next.exitCode, 0) << log.toStdString();
    EXPECT_NE(stock(), afterFirst);
    EXPECT_TRUE(filesIn("ablage").isEmpty());
    EXPECT_EQ(filesIn("archiv"), (QStringList{"auftrag i (2).csv", "auftrag i.csv"}));
    EXPECT_EQ(readText("archiv/auftrag i.csv"), first);
    EXPECT_EQ(readText("archiv/auftrag i (2).csv"), second);
    EXPECT_TRUE(markedBooked("Ki.WOP"));
    EXPECT_TRUE(markedBooked("Ki (2).WOP"));
    const QString afterSecond = stock();
    runAsCron(jobArguments());
    EXPECT_EQ(stock(), afterSecond);
}

// The same job cut off at each of its steps and at each step of its
// booking, then run again the next night as it stands (failing again at
// its copy), then the CAD program's next list and the job mended: each
// list is booked once, neither is lost, and the archive holds each once.
TEST_F(BatchTruthTest, AJobThatFailsAfterItsBookingAndIsCutOffAnywhereLosesNoList)
{
    const QString first = QStringLiteral("T1;2;MDF 19;500;300\r\n");
    const QString second = QStringLiteral("T2;1;MDF 19;400;200\r\n");
    QString job, failing;
    const auto fresh = [&] {
        homeDir = std::make_unique<testsupport::TempHome>();
        EXPECT_TRUE(h().copyFrom(testsupport::demoPath()));
        prepareCronJob(first);
        job = readText("job.bat");
        failing = job + QStringLiteral("DATEI KOPIEREN=\"%1\" \"%2\"\r\n").arg(h().file("fehlt.txt"), h().file("kopie.txt"));
        writeText("job.bat", failing);
    };
    // The nights after the first run: the job again as it stands, then the
    // next list and the job mended (`check`: judged against the stock after
    // the first list and after both, which a run without a cut gives).
    QString afterFirst, afterBoth;
    const auto theRest = [&](bool check) {
        const CronOutcome again = runAsCron(jobArguments());
        const QString log = readText("QUORIX.LOG");
        if (check) {
            EXPECT_EQ(again.exitCode, 1) << log.toStdString();
            EXPECT_EQ(stock(), afterFirst) << log.toStdString();
            EXPECT_EQ(readText("ablage/auftrag i.csv"), first);
            EXPECT_EQ(filesIn("archiv"), QStringList{"auftrag i.csv"}) << log.toStdString();
            EXPECT_EQ(readText("archiv/auftrag i.csv"), first) << log.toStdString();
        }
        afterFirst = stock();
        writeText("ablage/auftrag i.csv", second);
        writeText("job.bat", job);
        QFile::remove(h().file("QUORIX.LOG"));
        const CronOutcome mended = runAsCron(jobArguments());
        if (check) {
            EXPECT_EQ(mended.exitCode, 0) << readText("QUORIX.LOG").toStdString();
            EXPECT_EQ(stock(), afterBoth) << readText("QUORIX.LOG").toStdString();
            EXPECT_TRUE(filesIn("ablage").isEmpty());
            EXPECT_EQ(filesIn("archiv"), (QStringList{"auftrag i (2).csv", "auftrag i.csv"}));
            EXPECT_EQ(readText("archiv/auftrag i.csv"), first);
            EXPECT_EQ(readText("archiv/auftrag i (2).csv"), second);
            EXPECT_TRUE(filesIn(QString()).filter(QStringLiteral("Buchung-")).isEmpty());
        }
        afterBoth = stock();
    };
    fresh();
    ASSERT_EQ(runAsCron(jobArguments()).exitCode, 1);
    afterFirst = stock();
    ASSERT_NE(afterFirst, demoStock());
    theRest(false);
    ASSERT_NE(afterBoth, afterFirst);
    const QString firstBooked = afterFirst, bothBooked = afterBoth;
    for (const char* variable : {"QUORIX_KILL_AT_BATCH_STEP", "QUORIX_KILL_AT_BOOKING_STEP"}) {
        int steps = 0;
        for (int step = 1; step < 40; ++step) {
            SCOPED_TRACE(std::string(variable) + "=" + std::to_string(step));
            fresh();
            if (!runAsCron(jobArguments(), {{variable, QString::number(step)}}).killed)
                break; // every step was tried
            steps = step;
            afterFirst = firstBooked;
            afterBoth = bothBooked;
            theRest(true);
            if (HasFailure())
                return;
        }
        EXPECT_GE(steps, 5) << variable;
    }
}

// An order printed again under its name writes its plan files as one set
// that replaces the order's earlier ones: plan files of boards the new
// result no longer has - fewer boards, a board that became a bar - leave the
// DXF and JPEG folders with it, each named in the log; the files of other
// orders stay. So with the plans in one document and with a document per
// board, whose files take new numbers every print.
TEST_F(BatchTruthTest, AnOrdersPlanFilesReplaceItsEarlierOnesAsASet)
{
    for (const bool perBoard : {false, true}) {
        SCOPED_TRACE(perBoard ? "a document per board" : "one document");
        freshDemo(perBoard);
        writeDefinition();
        const QStringList others{"A-Notiz.DXF", "AB-2.DXF", "B-2.DXF"};
        for (const QString& name : others)
            h().writeFile(QStringLiteral("dxf/") + name, "anderer Auftrag");
        writeText("p.bat", "LOGFILE=QUORIX.LOG\r\nCSV_DATEI=auftrag.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=A\r\n"
                           "OPTIMIEREN\r\nEXPORT DXF=dxf\r\nEXPORT JPG=jpg\r\nPDF SCHNITTPLAN\r\n");
        const auto planFiles = [&](const QString& folder) {
            return QDir(h().file(folder)).entryList({QStringLiteral("A-*")}, QDir::Files | QDir::Hidden).filter(
                QRegularExpression(QStringLiteral("^A-[0-9]+\\.")));
        };
        QStringList before;
        // Four boards of a plan each (no two of the parts share a board),
        // then one board, then a bar alone.
        for (const char* parts : {"T1;1;MDF 19;2600;1900\r\nT2;1;MDF 19;2500;1800\r\nT3;1;MDF 19;2400;1700\r\n"
                                  "T4;1;MDF 19;2300;1600\r\n",
                                  "T1;1;MDF 19;500;300\r\n", "S1;2;KANTHOLZ 44X44 FICHTE;1000;0\r\n"}) {
            SCOPED_TRACE(parts);
            writeText("auftrag.csv", QString::fromUtf8(parts));
            QFile::remove(h().file("QUORIX.LOG"));
            const Outcome o = run(QStringLiteral("p.bat"));
            EXPECT_EQ(o.exitCode, 0) << o.log.toStdString();
            const QStringList dxf = planFiles("dxf"), jpg = planFiles("jpg");
            // Each board's files, in both folders alike.
            QStringList dxfBoards = dxf, jpgBoards = jpg;
            dxfBoards.replaceInStrings(QStringLiteral(".DXF"), QString());
            jpgBoards.replaceInStrings(QStringLiteral(".JPG"), QString());
            EXPECT_EQ(dxfBoards, jpgBoards);
            if (before.isEmpty()) {
                EXPECT_GE(dxf.size(), 4) << dxf.join(' ').toStdString();
            } else {
                EXPECT_EQ(dxf.size(), QString::fromUtf8(parts).startsWith('S') ? 0 : 1) << dxf.join(' ').toStdString();
                // What the print did not write again is gone, and named.
                for (const QString& old : std::as_const(before)) {
                    if (!dxf.contains(old)) {
                        EXPECT_TRUE(o.log.contains(QStringLiteral("Datei eines früheren Exports entfernt: ") +
                                                   h().file(QStringLiteral("dxf/") + old)))
                            << old.toStdString() << "\n" << o.log.toStdString();
                    }
                }
            }
            for (const QString& name : others)
                EXPECT_EQ(h().readFile(QStringLiteral("dxf/") + name), QByteArray("anderer Auftrag"));
            // Nothing of the set is left behind; the record of the plan
            // files written stays.
            EXPECT_EQ(QDir(h().file("dxf")).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral(".plandateien.%1").arg(::geteuid())});
            before = dxf;
        }
    }
}

// Two lists in one job, each imported, numbered, optimised, booked and
// saved in a block of its own - one after the other, with "ENDE" between
// them or without: two orders, each holding its own list's parts and
// booked once, as two jobs of one list each leave them, and nothing saved
// under a number without its ".WOP". The second block never returns the
// first order's stock. Killed after any line and run again, the job ends
// the same. Two blocks under one number: the second is refused before it
// books, the first order stays as it was booked.
TEST_F(BatchTruthTest, TwoListsInOneJobAreTwoOrdersEachBookedOnce)
{
    const QString first = QStringLiteral("T1;2;MDF 19;500;300\r\nT2;1;MDF 19;400;200\r\n");
    const QString second = QStringLiteral("T3;3;MDF 19;600;300\r\n");
    const auto block = [](const QString& list, const QString& number) {
        return QStringLiteral("CSV_DATEI=ablage/%1\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=%2\r\nOPTIMIEREN\r\nVERBUCHEN\r\n"
                              "SPEICHERN\r\n")
            .arg(list, number);
    };
    const auto fresh = [&](const QString& script) {
        homeDir = std::make_unique<testsupport::TempHome>();
        EXPECT_TRUE(h().copyFrom(testsupport::demoPath()));
        writeDefinition();
        writeText(QStringLiteral("ablage/a.csv"), first);
        writeText(QStringLiteral("ablage/b.csv"), second);
        QDir(h().path()).mkdir(QStringLiteral("archiv"));
        addSettings(QStringLiteral("Archivpfad=") + h().file(QStringLiteral("archiv")) + QStringLiteral("\r\n"));
        writeText(QStringLiteral("job.bat"), QStringLiteral("LOGFILE=QUORIX.LOG\r\n") + script);
    };
    const auto parts = [&](const QString& order) {
        const QStringList lines = codepage::splitLines(readText(order));
        const qsizetype rows = lines.indexOf(QStringLiteral("|"));
        QStringList names;
        for (qsizetype i = rows + 1; rows >= 0 && i < lines.size() && lines.at(i) != QStringLiteral("\"---\""); ++i)
            names << lines.at(i).section(QLatin1Char('|'), 0, 0);
        return names.join(QLatin1Char(' ')) + (markedBooked(order) ? QStringLiteral(" verbucht") : QString());
    };
    // The two lists booked by two jobs, one list each; the first alone.
    fresh(block(QStringLiteral("a.csv"), QStringLiteral("K1")));
    ASSERT_EQ(runAsCron(jobArguments()).exitCode, 0) << readText("QUORIX.LOG").toStdString();
    const QString firstAlone = stock();
    writeText(QStringLiteral("job.bat"), QStringLiteral("LOGFILE=QUORIX.LOG\r\n") + block(QStringLiteral("b.csv"), QStringLiteral("K2")));
    ASSERT_EQ(runAsCron(jobArguments()).exitCode, 0) << readText("QUORIX.LOG").toStdString();
    const QString both = stock();
    ASSERT_NE(both, firstAlone);
    ASSERT_EQ(parts("K1.WOP"), QStringLiteral("T1 T2 verbucht"));
    ASSERT_EQ(parts("K2.WOP"), QStringLiteral("T3 verbucht"));

    // Both orders booked once; with `archived`, both lists in the archive
    // and nothing left of the job.
    const auto twoOrders = [&](const QString& log, bool archived) {
        EXPECT_EQ(stock(), both) << log.toStdString();
        EXPECT_EQ(parts("K1.WOP"), QStringLiteral("T1 T2 verbucht")) << log.toStdString();
        EXPECT_EQ(parts("K2.WOP"), QStringLiteral("T3 verbucht")) << log.toStdString();
        EXPECT_EQ(QDir(h().path()).entryList({QStringLiteral("K1*"), QStringLiteral("K2*")}, QDir::Files),
                  (QStringList{"K1.WOP", "K2.WOP"}))
            << log.toStdString();
        EXPECT_TRUE(filesIn(QString()).filter(QStringLiteral("Buchung-")).isEmpty());
        if (!archived)
            return;
        EXPECT_EQ(filesIn("archiv"), (QStringList{"a.csv", "b.csv"})) << log.toStdString();
        EXPECT_TRUE(filesIn("ablage").isEmpty()) << log.toStdString();
        EXPECT_TRUE(filesIn(QString()).filter(QStringLiteral("Liste-")).isEmpty());
    };
    const QString twoBlocks = block(QStringLiteral("a.csv"), QStringLiteral("K1")) + block(QStringLiteral("b.csv"), QStringLiteral("K2"));
    for (const bool end : {false, true}) {
        SCOPED_TRACE(end ? "ENDE between the blocks" : "one block after the other");
        fresh(block(QStringLiteral("a.csv"), QStringLiteral("K1")) + (end ? QStringLiteral("ENDE\r\n") : QString()) +
              block(QStringLiteral("b.csv"), QStringLiteral("K2")));
        const CronOutcome o = runAsCron(jobArguments());
        const QString log = readText("QUORIX.LOG");
        EXPECT_EQ(o.exitCode, 0) << log.toStdString();
        twoOrders(log, true);
        EXPECT_TRUE(errorFiles().isEmpty()) << errorFiles().join(QLatin1Char(' ')).toStdString();
        // A later run of the job finds nothing to book.
        const CronOutcome again = runAsCron(jobArguments());
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_EQ(stock(), both) << readText("QUORIX.LOG").toStdString();
    }
    {
        SCOPED_TRACE("both blocks under one number");
        fresh(block(QStringLiteral("a.csv"), QStringLiteral("K1")) + block(QStringLiteral("b.csv"), QStringLiteral("K1")));
        const CronOutcome o = runAsCron(jobArguments());
        const QString log = readText("QUORIX.LOG");
        EXPECT_EQ(o.exitCode, 1) << log.toStdString();
        EXPECT_EQ(stock(), firstAlone) << log.toStdString();
        EXPECT_EQ(parts("K1.WOP"), QStringLiteral("T1 T2 verbucht")) << log.toStdString();
        EXPECT_TRUE(readText("K1.ERR").contains(QStringLiteral("eigene AUFTRAGSNUMMER"))) << readText("K1.ERR").toStdString();
    }
    // Killed after any line, or at any step of the end, and run again.
    int steps = 0;
    for (int step = 1; step < 30; ++step) {
        SCOPED_TRACE("killed after batch step " + std::to_string(step));
        fresh(twoBlocks);
        if (!runAsCron(jobArguments(), {{QStringLiteral("QUORIX_KILL_AT_BATCH_STEP"), QString::number(step)}}).killed)
            break;
        steps = step;
        // Killed once the archive had taken the first list, the job cannot
        // be run again: its first list is gone. That run fails, and books
        // nothing.
        const bool firstArchived = !filesIn("ablage").contains(QStringLiteral("a.csv"));
        const CronOutcome again = runAsCron(jobArguments());
        const QString log = readText("QUORIX.LOG");
        EXPECT_EQ(again.exitCode, firstArchived ? 1 : 0) << log.toStdString();
        twoOrders(log, !firstArchived);
    }
    EXPECT_GE(steps, 12);
}

// A booked order a job opens and optimises again after a new
// "AUFTRAGSNUMMER" is returned as the file it was read from: that file is
// marked as not booked and its boards and bars are back in stock; the new
// number names the order from then on ("K9.WOP", not booked), and nothing
// is saved under the number without its ".WOP". An order the job booked
// itself is not returned by a later line: that line fails, the order stays
// booked once.
TEST_F(BatchTruthTest, AReturnMarksTheFileItReturnedAndNeverAnOrderTheJobBooked)
{
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    const QByteArray boards = h().readFile("Platten.DAT");
    const QByteArray bars = h().readFile("Stangen.DAT");
    writeText("b.bat", "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\nOPTIMIEREN\r\n");
    const CronOutcome booked = runAsCron(jobArguments("b.bat"));
    EXPECT_EQ(booked.exitCode, 1) << readText("QUORIX.LOG").toStdString();
    EXPECT_TRUE(readText("Kueche.ERR").contains(QStringLiteral("Optimierung nicht möglich:"))) << readText("Kueche.ERR").toStdString();
    ASSERT_TRUE(markedBooked("Kueche.WOP"));
    ASSERT_NE(h().readFile("Platten.DAT"), boards);
    const QString bookedStock = stock();
    // Run again: the order is booked, the line that books it says so.
    writeText("b.bat", "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nVERBUCHEN\r\n");
    EXPECT_EQ(runAsCron(jobArguments("b.bat")).exitCode, 0);
    EXPECT_EQ(stock(), bookedStock);

    writeText("o.bat", "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nAUFTRAGSNUMMER=K9\r\nOPTIMIEREN\r\nSPEICHERN\r\n");
    const CronOutcome o = runAsCron(jobArguments("o.bat"));
    const QString log = readText("QUORIX.LOG");
    EXPECT_EQ(o.exitCode, 0) << log.toStdString();
    EXPECT_FALSE(markedBooked("Kueche.WOP")) << log.toStdString();
    EXPECT_EQ(h().readFile("Platten.DAT"), boards);
    EXPECT_EQ(h().readFile("Stangen.DAT"), bars);
    EXPECT_TRUE(QFile::exists(h().file("K9.WOP"))) << log.toStdString();
    EXPECT_FALSE(markedBooked("K9.WOP"));
    EXPECT_FALSE(QFile::exists(h().file("K9"))) << log.toStdString();
}

// The CAD program writes its list in place, a line at a time, while the job
// starts: the job waits until the list has stood still and books it whole,
// once, as a job started after the list was written books it; the archive
// takes the whole list. With the writer's lines less than half a second
// apart, whenever the job starts among them.
TEST_F(BatchTruthTest, AListTheCadProgramIsStillWritingIsBookedWholeOnce)
{
    const QStringList lines{QStringLiteral("T1;2;MDF 19;500;300\r\n"), QStringLiteral("T2;1;MDF 19;400;200\r\n"),
                            QStringLiteral("T3;3;MDF 19;600;300\r\n"), QStringLiteral("T4;1;MDF 19;300;300\r\n")};
    const QString whole = lines.join(QString());
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    prepareCronJob(whole);
    ASSERT_EQ(runAsCron(jobArguments()).exitCode, 0) << readText("QUORIX.LOG").toStdString();
    const QString reference = stock();
    for (const int gapMs : {120, 250}) {
        SCOPED_TRACE("a line every " + std::to_string(gapMs) + " ms");
        homeDir = std::make_unique<testsupport::TempHome>();
        ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
        prepareCronJob(lines.first());
        const QString list = h().file(QStringLiteral("ablage/auftrag i.csv"));
        std::thread writer([&] {
            for (qsizetype i = 1; i < lines.size(); ++i) {
                QThread::msleep(gapMs);
                QFile f(list);
                if (f.open(QIODevice::Append))
                    f.write(codepage::toAnsi(lines.at(i)));
            }
        });
        const CronOutcome o = runAsCron(jobArguments());
        writer.join();
        const QString log = readText("QUORIX.LOG");
        EXPECT_EQ(o.exitCode, 0) << log.toStdString();
        EXPECT_EQ(stock(), reference) << log.toStdString();
        EXPECT_EQ(readText("archiv/auftrag i.csv"), whole) << log.toStdString();
        EXPECT_TRUE(filesIn("ablage").isEmpty()) << log.toStdString();
    }
}

namespace {

// A CAD program writing a list line by line, as a process of its own: with
// `holds` it opens the list once and keeps it open from its first line to
// its last, otherwise it opens the name again for each line (and makes it
// anew where it is gone). It pauses `pause` seconds between its lines, and
// with `pauseFirst` before its first line too; as the user `as` where one
// is given.
class CadWriter {
public:
    CadWriter(const QString& list, const QStringList& lines, bool holds, const QString& pause, bool pauseFirst = false,
              const testsupport::OtherUser* as = nullptr)
    {
        if (as)
            process_.setChildProcessModifier([as] {
                if (!as->become())
                    ::_exit(126);
            });
        const QString write = holds ? QStringLiteral("printf '%s' \"$l\" >&3") : QStringLiteral("printf '%s' \"$l\" >>\"$0\"");
        const QString loop = QStringLiteral("n=%1; for l in \"$@\"; do [ $n = 0 ] || sleep %2; n=1; %3; done")
                                 .arg(pauseFirst ? 1 : 0)
                                 .arg(pause, write);
        const QString script = holds ? QStringLiteral("exec 3>>\"$0\"; %1; exec 3>&-").arg(loop) : loop;
        const qint64 before = QFileInfo(list).size();
        process_.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), script, list} + lines);
        process_.waitForStarted();
        // The job goes on once the writer is at work: its first line is
        // there, or, pausing first, it holds the list open.
        QElapsedTimer waited;
        waited.start();
        const QString held = QStringLiteral("/proc/%1/fd/3").arg(process_.processId());
        while (waited.elapsed() < 20000 &&
               (pauseFirst ? holds && !QFileInfo(held).exists() : QFileInfo(list).size() < before + lines.first().size()))
            QThread::msleep(5);
    }
    ~CadWriter() { finish(); }
    void finish()
    {
        if (!process_.waitForFinished(120000))
            process_.kill();
        process_.waitForFinished();
    }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
};

} // namespace

// The CAD program writes its list slowly, a pause of 1.5 seconds after each
// line, while the nightly job starts after its first line: holding the
// list open from its first line to its last, or opening the name again for
// each line. The job reads the list only once no program holds it open and
// it has stood still, and books it whole, once; the archive takes the whole
// list, and nothing is written into the archive or split into a second
// order afterwards.
TEST_F(BatchTruthTest, AListTheCadProgramWritesSlowlyIsBookedWholeOnce)
{
    const QStringList lines{QStringLiteral("T1;2;MDF 19;500;300\r\n"), QStringLiteral("T2;1;MDF 19;400;200\r\n"),
                            QStringLiteral("T3;3;MDF 19;600;300\r\n"), QStringLiteral("T4;1;MDF 19;300;300\r\n")};
    const QString whole = lines.join(QString());
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    prepareCronJob(whole);
    ASSERT_EQ(runAsCron(jobArguments()).exitCode, 0) << readText("QUORIX.LOG").toStdString();
    const QString reference = stock();
    for (const bool holds : {true, false}) {
        SCOPED_TRACE(holds ? "the writer holds the list open" : "the writer opens the list for each line");
        homeDir = std::make_unique<testsupport::TempHome>();
        ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
        prepareCronJob(QString());
        QFile::remove(h().file(QStringLiteral("ablage/auftrag i.csv")));
        QStringList encoded;
        for (const QString& line : lines)
            encoded << QString::fromLatin1(codepage::toAnsi(line));
        CadWriter writer(h().file(QStringLiteral("ablage/auftrag i.csv")), encoded, holds, QStringLiteral("1.5"));
        const qint64 pid = writer.pid();
        const CronOutcome o = runAsCron(jobArguments());
        writer.finish();
        const QString log = readText("QUORIX.LOG");
        EXPECT_EQ(o.exitCode, 0) << log.toStdString();
        EXPECT_EQ(stock(), reference) << log.toStdString();
        EXPECT_EQ(readText("archiv/auftrag i.csv"), whole) << log.toStdString();
        EXPECT_EQ(filesIn("archiv"), QStringList{"auftrag i.csv"});
        EXPECT_TRUE(filesIn("ablage").isEmpty()) << log.toStdString();
        // The writer named: its shell, or the pause it started, which
        // holds the list open as well.
        if (holds) {
            EXPECT_TRUE(log.contains(QRegularExpression(
                QRegularExpression::escape(QStringLiteral("Hinweis: Die Liste %1 ist von Prozess ")
                                               .arg(h().file(QStringLiteral("ablage/auftrag i.csv")))) +
                QStringLiteral("(%1 \\(sh\\)|[0-9]+ \\(sleep\\))").arg(pid) +
                QRegularExpression::escape(QStringLiteral(" zum Schreiben geöffnet; es wird gewartet, bis sie fertig "
                                                          "geschrieben und geschlossen ist.")))))
                << log.toStdString();
        }
        // The next night finds no list (the job says so), and nothing
        // of it is booked a second time or as an order of its own.
        runAsCron(jobArguments());
        EXPECT_EQ(stock(), reference) << readText("QUORIX.LOG").toStdString();
        EXPECT_FALSE(QFile::exists(h().file("Ki (2).WOP")));
        EXPECT_EQ(filesIn("archiv"), QStringList{"auftrag i.csv"});
    }
}

// A list its writer still holds open after the job's wait (30 seconds) is
// not read that night: the job fails naming the list and the process that
// holds it, books nothing and leaves the list in its folder; the next night
// books it whole, once.
TEST_F(BatchTruthTest, AListHeldOpenBeyondTheWaitIsRefusedByNameAndBookedTheNextNight)
{
    const QStringList lines{QStringLiteral("T1;2;MDF 19;500;300\r\n"), QStringLiteral("T2;1;MDF 19;400;200\r\n")};
    const QString whole = lines.join(QString());
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    prepareCronJob(whole);
    ASSERT_EQ(runAsCron(jobArguments()).exitCode, 0) << readText("QUORIX.LOG").toStdString();
    const QString reference = stock();
    homeDir = std::make_unique<testsupport::TempHome>();
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    prepareCronJob(QString());
    const QString list = h().file(QStringLiteral("ablage/auftrag i.csv"));
    QFile::remove(list);
    CadWriter writer(list, lines, true, QStringLiteral("35"));
    const qint64 pid = writer.pid();
    const CronOutcome o = runAsCron(jobArguments());
    const QString errors = readText("Ki.ERR") + readText("job.ERR");
    EXPECT_EQ(o.exitCode, 1) << readText("QUORIX.LOG").toStdString();
    EXPECT_TRUE(errors.contains(QRegularExpression(
        QRegularExpression::escape(
            QStringLiteral("Liste wird noch geschrieben: Die Liste %1 ist seit 30 Sekunden von Prozess ").arg(list)) +
        QStringLiteral("(%1 \\(sh\\)|[0-9]+ \\(sleep\\))").arg(pid) +
        QRegularExpression::escape(QStringLiteral(" zum Schreiben geöffnet; sie wird nicht halb eingelesen.")))))
        << errors.toStdString();
    EXPECT_EQ(stock(), demoStock());
    EXPECT_TRUE(filesIn("archiv").isEmpty());
    writer.finish();
    EXPECT_EQ(readText(QStringLiteral("ablage/auftrag i.csv")), whole);
    QFile::remove(h().file("QUORIX.LOG"));
    const CronOutcome next = runAsCron(jobArguments());
    EXPECT_EQ(next.exitCode, 0) << readText("QUORIX.LOG").toStdString();
    EXPECT_EQ(stock(), reference);
    EXPECT_EQ(readText("archiv/auftrag i.csv"), whole);
    EXPECT_TRUE(errorFiles().isEmpty()) << errorFiles().join(' ').toStdString();
}

// The CAD program of a colleague writes the list slowly into the
// workshop's shared folder. The job of the other user, on a list root made
// (no lease for him: his own processes are looked through), and root's job
// on the list the colleague makes, each wait for the writer to close it and
// book it whole, once.
TEST_F(BatchTruthTest, AColleaguesSlowListIsBookedWholeOnceByEitherUser)
{
    OTHER_USER_OR_SKIP(other);
    const QStringList lines{QStringLiteral("T1;2;MDF 19;500;300\r\n"), QStringLiteral("T2;1;MDF 19;400;200\r\n"),
                            QStringLiteral("T3;3;MDF 19;600;300\r\n")};
    const QString whole = lines.join(QString());
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    prepareCronJob(whole);
    ASSERT_EQ(runAsCron(jobArguments()).exitCode, 0) << readText("QUORIX.LOG").toStdString();
    const QString reference = stock();
    const struct {
        const char* what;
        bool jobAsOther;  // the job is the other user's, the writer too; else root's job, the other's writer
        bool listByRoot;  // the list stands already, root's, and the writer writes into it
    } cases[] = {
        {"the colleague's job on a list root made", true, true},
        {"root's job on the list the colleague makes", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshDemo();
        prepareCronJob(QString());
        const QString list = h().file(QStringLiteral("ablage/auftrag i.csv"));
        if (!c.listByRoot)
            QFile::remove(list);
        ASSERT_TRUE(testsupport::OtherUser::share(h().path()));
        const QByteArray script = QFile::encodeName(h().file(QStringLiteral("job.bat")));
        ASSERT_EQ(::chown(script.constData(), c.jobAsOther ? other.uid() : 0, other.gid()), 0);
        ASSERT_EQ(::chmod(script.constData(), 0644), 0);
        QStringList encoded;
        for (const QString& line : lines)
            encoded << QString::fromLatin1(codepage::toAnsi(line));
        // Its pauses longer than a list must stand still to count as
        // written: only the open file tells the job it is not finished.
        CadWriter writer(list, encoded, true, QStringLiteral("2.5"), false, &other);
        const qint64 pid = writer.pid();
        const CronOutcome o = runAsCron(jobArguments(), {}, c.jobAsOther ? &other : nullptr, 022);
        writer.finish();
        const QString log = readText("QUORIX.LOG");
        EXPECT_EQ(o.exitCode, 0) << log.toStdString() << o.errors.toStdString();
        EXPECT_EQ(stock(), reference) << log.toStdString();
        EXPECT_EQ(readText("archiv/auftrag i.csv"), whole) << log.toStdString();
        EXPECT_TRUE(filesIn("ablage").isEmpty()) << log.toStdString();
        EXPECT_TRUE(log.contains(QRegularExpression(
            QRegularExpression::escape(QStringLiteral("Hinweis: Die Liste %1 ist von ").arg(list)) +
            QStringLiteral("(Prozess %1 \\(sh\\)|Prozess [0-9]+ \\(sleep\\)|einem anderen Programm)").arg(pid) +
            QRegularExpression::escape(QStringLiteral(" zum Schreiben geöffnet; es wird gewartet")))))
            << log.toStdString();
        runAsCron(jobArguments(), {}, c.jobAsOther ? &other : nullptr, 022);
        EXPECT_EQ(stock(), reference) << readText("QUORIX.LOG").toStdString();
        EXPECT_EQ(filesIn("archiv"), QStringList{"auftrag i.csv"});
    }
}

// The CAD program opens the list again after the job booked it - to add a
// line, or holding it open a moment before it writes the line and closes
// it. The job does not move the list into the archive while it is held,
// and a list written on after its booking fails the job: it stays in its
// folder, recorded as booked, and says so. The next night it is not booked
// again (nor its rest as an order of its own): the job names it, until the
// user has put the missing line into a list of its own, which is booked
// once.
TEST_F(BatchTruthTest, AListWrittenOnAfterItsBookingIsNeverBookedTwice)
{
    const QString first = QStringLiteral("T1;2;MDF 19;500;300\r\n");
    const QString rest = QStringLiteral("T2;1;MDF 19;400;200\r\n");
    ASSERT_TRUE(h().copyFrom(testsupport::demoPath()));
    prepareCronJob(first);
    ASSERT_EQ(runAsCron(jobArguments()).exitCode, 0) << readText("QUORIX.LOG").toStdString();
    const QString firstBooked = stock();
    writeText(QStringLiteral("ablage/auftrag i.csv"), rest);
    ASSERT_EQ(runAsCron(jobArguments()).exitCode, 0) << readText("QUORIX.LOG").toStdString();
    const QString bothBooked = stock();
    const QString list = QStringLiteral("ablage/auftrag i.csv");
    // A fresh folder with the list dropped a while ago (read at once).
    const auto fresh = [&] {
        homeDir = std::make_unique<testsupport::TempHome>();
        EXPECT_TRUE(h().copyFrom(testsupport::demoPath()));
        prepareCronJob(first);
        QFile f(h().file(list));
        EXPECT_TRUE(f.open(QIODevice::ReadWrite) &&
                    f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    };
    for (const bool holds : {false, true}) {
        SCOPED_TRACE(holds ? "held open a moment, then written" : "opened again and written");
        // The job stands still at each step of its files in turn, until it
        // stands still after its booking saved the board table; there the
        // CAD program opens the list again.
        QProcess p;
        std::unique_ptr<CadWriter> writer;
        for (int stop = 1; stop < 200 && !writer; ++stop) {
            fresh();
            ASSERT_FALSE(HasFailure());
            const QByteArray boards = h().readFile("Platten.DAT");
            ASSERT_TRUE(testsupport::startBatchStoppedAt(p, stop, h().path(), QStringLiteral("job.bat"), h().path()));
            ASSERT_EQ(p.state(), QProcess::Running) << "the job never stood still after its booking";
            if (h().readFile("Platten.DAT") != boards) {
                writer = std::make_unique<CadWriter>(h().file(list), QStringList{rest}, holds, QStringLiteral("1"), holds);
                break;
            }
            p.kill();
            p.waitForFinished();
        }
        ASSERT_TRUE(writer);
        ::kill(pid_t(p.processId()), SIGCONT);
        ASSERT_TRUE(p.waitForFinished(120000));
        writer->finish();
        QString log = readText("QUORIX.LOG");
        EXPECT_EQ(p.exitCode(), 1) << log.toStdString();
        EXPECT_EQ(stock(), firstBooked) << log.toStdString();
        EXPECT_TRUE(markedBooked("Ki.WOP"));
        EXPECT_EQ(readText(list), first + rest);
        EXPECT_TRUE(filesIn("archiv").isEmpty()) << filesIn("archiv").join(' ').toStdString();
        const QString errors = readText("Ki.ERR");
        EXPECT_TRUE(errors.contains(QStringLiteral("Der Auftrag %1 wurde mit der Liste %2 verbucht, wie sie eingelesen "
                                                   "wurde; danach wurde sie weiter geschrieben oder geändert. Sie wird "
                                                   "nicht archiviert, bleibt in ihrem Ordner")
                                        .arg(h().file("Ki.WOP"), h().file(list))))
            << errors.toStdString();

        // The next nights: not booked again, named, until the user mends it.
        for (int night = 0; night < 2; ++night) {
            QFile::remove(h().file("QUORIX.LOG"));
            const CronOutcome again = runAsCron(jobArguments());
            log = readText("QUORIX.LOG");
            EXPECT_EQ(again.exitCode, 1) << log.toStdString();
            EXPECT_EQ(stock(), firstBooked) << log.toStdString();
            EXPECT_TRUE(readText("job.ERR").contains(
                QStringLiteral("Liste bereits verbucht: Die Liste %1 beginnt mit der Liste, die am ").arg(h().file(list))))
                << readText("job.ERR").toStdString();
            EXPECT_FALSE(QFile::exists(h().file("Ki (2).WOP")));
        }
        // The user keeps the missing line as a list of its own: booked once.
        writeText(list, rest);
        QFile::remove(h().file("QUORIX.LOG"));
        const CronOutcome mended = runAsCron(jobArguments());
        EXPECT_EQ(mended.exitCode, 0) << readText("QUORIX.LOG").toStdString();
        EXPECT_EQ(stock(), bothBooked) << readText("QUORIX.LOG").toStdString();
        EXPECT_TRUE(errorFiles().isEmpty()) << errorFiles().join(' ').toStdString();
    }
}

// An order printed again takes away only the plan files a print of it
// wrote: a customer's drawing and photo kept in the plan folders under the
// order's name ("A-2024.DXF", "A-07.JPG"), a file of a name the print could
// write but never did ("A-5.DXF"), and a plan file the customer changed
// since it was written stay, and the log names none of them as removed.
TEST_F(BatchTruthTest, APrintTakesAwayOnlyThePlanFilesItWrote)
{
    freshDemo();
    writeDefinition();
    const QList<std::pair<QString, QByteArray>> customers{{"dxf/A-2024.DXF", "Zeichnung des Kunden"},
                                                          {"jpg/A-07.JPG", "Foto des Kunden"},
                                                          {"dxf/A-5.DXF", "noch eine Zeichnung"}};
    for (const auto& [name, content] : customers)
        ASSERT_TRUE(h().writeFile(name, content));
    writeText("p.bat", "LOGFILE=QUORIX.LOG\r\nCSV_DATEI=auftrag.csv\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=A\r\n"
                       "OPTIMIEREN\r\nEXPORT DXF=dxf\r\nEXPORT JPG=jpg\r\nPDF SCHNITTPLAN\r\n");
    // Four boards, a plan each.
    writeText("auftrag.csv", "T1;1;MDF 19;2600;1900\r\nT2;1;MDF 19;2500;1800\r\nT3;1;MDF 19;2400;1700\r\n"
                             "T4;1;MDF 19;2300;1600\r\n");
    Outcome o = run(QStringLiteral("p.bat"));
    ASSERT_EQ(o.exitCode, 0) << o.log.toStdString();
    for (const char* name : {"dxf/A-1.DXF", "dxf/A-2.DXF", "dxf/A-3.DXF", "dxf/A-4.DXF", "jpg/A-4.JPG"})
        ASSERT_TRUE(QFile::exists(h().file(QString::fromLatin1(name)))) << name;
    // The customer saves his own drawing over one of them.
    ASSERT_TRUE(h().writeFile("dxf/A-3.DXF", "vom Kunden geändert"));
    // One board now.
    writeText("auftrag.csv", "T1;1;MDF 19;500;300\r\n");
    QFile::remove(h().file("QUORIX.LOG"));
    o = run(QStringLiteral("p.bat"));
    ASSERT_EQ(o.exitCode, 0) << o.log.toStdString();
    EXPECT_EQ(QDir(h().file("dxf")).entryList(QDir::Files),
              (QStringList{"A-1.DXF", "A-2024.DXF", "A-3.DXF", "A-5.DXF"}));
    EXPECT_EQ(QDir(h().file("jpg")).entryList(QDir::Files), (QStringList{"A-07.JPG", "A-1.JPG"}));
    for (const auto& [name, content] : customers)
        EXPECT_EQ(h().readFile(name), content) << name.toStdString();
    EXPECT_EQ(h().readFile("dxf/A-3.DXF"), QByteArray("vom Kunden geändert"));
    for (const char* gone : {"dxf/A-2.DXF", "dxf/A-4.DXF", "jpg/A-2.JPG", "jpg/A-3.JPG", "jpg/A-4.JPG"})
        EXPECT_TRUE(o.log.contains(QStringLiteral("Datei eines früheren Exports entfernt: ") +
                                   h().file(QString::fromLatin1(gone))))
            << gone << "\n" << o.log.toStdString();
    EXPECT_EQ(o.log.count(QStringLiteral("Datei eines früheren Exports entfernt: ")), 5) << o.log.toStdString();
}

// Two workers print the same order into the plan folder of a workshop's
// group folder, the second after the first, he booking before his print. The
// second takes away the first one's plan files of boards the order no
// longer has, but neither the first worker's own drawing beside them nor a
// plan file the first worker made read-only since: that one stays, named
// in the log, and stops no booking.
TEST_F(BatchTruthTest, TheNextWorkersPrintTakesAwayOnlyPlanFilesAndStopsNoBooking)
{
    OTHER_USER_OR_SKIP(other);
    freshDemo();
    writeDefinition();
    ASSERT_TRUE(QDir(h().path()).mkpath("dxf"));
    ASSERT_TRUE(h().writeFile("QUORIX.LOG", QByteArray()));
    const QString script = QStringLiteral("LOGFILE=QUORIX.LOG\r\nCSV_DATEI=%1\r\nIMPORT IMP=def.IMP\r\nAUFTRAGSNUMMER=A\r\n"
                                          "OPTIMIEREN\r\n%2EXPORT DXF=dxf\r\nPDF SCHNITTPLAN\r\n");
    writeText("erster.bat", script.arg(QStringLiteral("erster.csv"), QString()));
    writeText("zweiter.bat", script.arg(QStringLiteral("zweiter.csv"), QStringLiteral("VERBUCHEN\r\n")));
    writeText("erster.csv", "T1;1;MDF 19;2600;1900\r\nT2;1;MDF 19;2500;1800\r\nT3;1;MDF 19;2400;1700\r\n"
                            "T4;1;MDF 19;2300;1600\r\n");
    writeText("zweiter.csv", "T1;1;MDF 19;500;300\r\n");
    ASSERT_TRUE(testsupport::OtherUser::share(h().path()));
    // The workshop's group folder: setgid, the group's to write.
    for (QDirIterator it(h().path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QByteArray path = QFile::encodeName(it.next());
        ASSERT_EQ(::chown(path.constData(), 0, other.gid()), 0);
        ASSERT_EQ(::chmod(path.constData(), it.fileInfo().isDir() ? 02775 : 0664), 0);
    }
    for (const QString& folder : {h().path()}) {
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, other.gid()), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
    }
    ASSERT_EQ(::chown(QFile::encodeName(h().file("zweiter.bat")).constData(), other.uid(), other.gid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(h().file("zweiter.bat")).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(h().file("erster.bat")).constData(), 0644), 0);

    CronOutcome o = runAsCron(jobArguments("erster.bat"), {}, nullptr, 022);
    ASSERT_EQ(o.exitCode, 0) << readText("QUORIX.LOG").toStdString();
    ASSERT_TRUE(h().writeFile("dxf/A-2024.DXF", "Zeichnung des Kunden"));
    ASSERT_EQ(::chmod(QFile::encodeName(h().file("dxf/A-3.DXF")).constData(), 0444), 0);
    const QByteArray keptPlan = h().readFile("dxf/A-3.DXF");
    const QByteArray boards = h().readFile("Platten.DAT");

    o = runAsCron(jobArguments("zweiter.bat"), {}, &other, 022);
    const QString log = readText("QUORIX.LOG");
    EXPECT_EQ(o.exitCode, 0) << log.toStdString();
    EXPECT_NE(h().readFile("Platten.DAT"), boards) << "the second order is booked";
    EXPECT_EQ(QDir(h().file("dxf")).entryList(QDir::Files), (QStringList{"A-1.DXF", "A-2024.DXF", "A-3.DXF"}));
    EXPECT_EQ(QFileInfo(h().file("dxf/A-1.DXF")).ownerId(), other.uid()) << "the second worker's plan";
    EXPECT_EQ(h().readFile("dxf/A-2024.DXF"), QByteArray("Zeichnung des Kunden"));
    EXPECT_EQ(h().readFile("dxf/A-3.DXF"), keptPlan);
    EXPECT_TRUE(log.contains(QStringLiteral("Hinweis: Die Plandatei %1 eines früheren Drucks bleibt stehen: sie ist "
                                            "schreibgeschützt.")
                                 .arg(h().file("dxf/A-3.DXF"))))
        << log.toStdString();
    for (const char* gone : {"dxf/A-2.DXF", "dxf/A-4.DXF"})
        EXPECT_TRUE(log.contains(QStringLiteral("Datei eines früheren Exports entfernt: ") + h().file(QString::fromLatin1(gone))))
            << gone;
    EXPECT_TRUE(errorFiles().isEmpty()) << errorFiles().join(' ').toStdString();
}

// A good run removes the error file an earlier failed run left beside its
// order and its script, whoever's run that was, wherever the folder lets its
// user remove it: in a workshop's group folder a colleague's, and root's;
// root's run anyone's. Where the folder keeps it from him (a sticky folder,
// another user's file), it stays, and his run says so in its log and on
// its standard output, and still ends with exit code 0.
TEST_F(BatchTruthTest, AGoodRunRemovesTheEarlierErrorFileWhereItsUserMay)
{
    OTHER_USER_OR_SKIP(other);
    const struct {
        const char* what;
        mode_t folder;
        bool failedAsOther; // the earlier failing run was the other user's, the good run root's; else the reverse
        bool removed;
    } cases[] = {
        {"group folder, a colleague's error files", 02775, false, true},
        {"group folder, root's error files", 02775, true, true},
        {"sticky folder, root removes another user's", 01777, true, true},
        {"sticky folder, root's error files stay for another user", 01777, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshDemo();
        ASSERT_TRUE(h().writeFile("QUORIX.LOG", QByteArray()));
        writeText("failing.bat", "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nAUFTRAGSNUMMER=Ki\r\nOPTIMIERN\r\n");
        writeText("job.bat", "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nAUFTRAGSNUMMER=Ki\r\nOPTIMIEREN\r\n");
        ASSERT_TRUE(testsupport::OtherUser::share(h().path()));
        const QByteArray folder = QFile::encodeName(h().path());
        // The sticky folder's files are the other user's, who set it up; the
        // group folder's the group's.
        for (const QString& name : QDir(h().path()).entryList(QDir::Files)) {
            ASSERT_EQ(::chown(QFile::encodeName(h().file(name)).constData(), c.folder == 01777 ? other.uid() : 0,
                              other.gid()),
                      0);
        }
        ASSERT_EQ(::chown(folder.constData(), 0, other.gid()), 0);
        ASSERT_EQ(::chmod(folder.constData(), c.folder), 0);
        const testsupport::OtherUser* failing = c.failedAsOther ? &other : nullptr;
        const testsupport::OtherUser* good = c.failedAsOther ? nullptr : &other;
        // Each run's script is its user's own.
        for (const auto& [script, user] : {std::pair{"failing.bat", failing}, std::pair{"job.bat", good}}) {
            const QByteArray path = QFile::encodeName(h().file(QString::fromLatin1(script)));
            ASSERT_EQ(::chown(path.constData(), user ? user->uid() : 0, other.gid()), 0);
            ASSERT_EQ(::chmod(path.constData(), 0644), 0);
        }
        // The failing run's error files: beside its order and its script.
        CronOutcome o = runAsCron(jobArguments("failing.bat"), {}, failing, 022);
        ASSERT_EQ(o.exitCode, 1) << readText("QUORIX.LOG").toStdString();
        ASSERT_TRUE(QFile::exists(h().file("Ki.ERR")));
        ASSERT_TRUE(h().writeFile("job.ERR", "Fehler in Zeile 3: ..."));
        ASSERT_EQ(::chown(QFile::encodeName(h().file("job.ERR")).constData(), failing ? failing->uid() : 0, other.gid()), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(h().file("job.ERR")).constData(), 0644), 0);

        o = runAsCron(jobArguments("job.bat"), {}, good, 022);
        const QString log = readText("QUORIX.LOG");
        EXPECT_EQ(o.exitCode, 0) << log.toStdString();
        for (const char* name : {"Ki.ERR", "job.ERR"}) {
            const QString path = h().file(QString::fromLatin1(name));
            EXPECT_EQ(QFile::exists(path), !c.removed) << name;
            const QString said = QStringLiteral("Die Fehlerdatei %1 eines früheren Ablaufs (des Benutzers root) wird "
                                                "nicht entfernt: ihr Ordner lässt sie nur ihren Besitzer entfernen.")
                                     .arg(path);
            if (c.removed) {
                EXPECT_TRUE(log.contains(QStringLiteral("Fehlerdatei eines früheren Ablaufs entfernt: %1 (des Benutzers %2)")
                                             .arg(path, failing ? other.name() : QStringLiteral("root"))))
                    << log.toStdString();
                EXPECT_FALSE(o.output.contains(path)) << o.output.toStdString();
            } else {
                EXPECT_TRUE(log.contains(QStringLiteral("Hinweis: ") + said)) << log.toStdString();
                EXPECT_TRUE(o.output.contains(said)) << o.output.toStdString();
            }
        }
    }
}
