#include "app/Batch.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "app/OrderGridEditing.h"
#include "workspace/OrderModel.h"
#include "app/StartUp.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "foundation/SharedFile.h"
#include "masterdata/Services.h"
#include "workspace/ResultLine.h"
#include "platform/Dialogs.h"
#include "platform/FileHandle.h"
#include "tests/workspace/MasterDataFixture.h"
#include "tests/support/FileWriters.h"
#include "tests/support/TestSupport.h"
#include "tests/masterdata/ImportDefinitionFixture.h"
#include "tests/reports/DocumentFrameFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- in process

class BatchUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Program().reset();
        Program().HomeDirectory = home.path();
        Frame().reset();
        Batch() = BatchState();
        Order().Reset();
        QDir::setCurrent(home.path());
    }
    testsupport::TempHome home;
};

TEST_F(BatchUnitTest, OrderNumberFromCopy)
{
    struct Case {
        const char* value;
        const char* number;
    } cases[] = {
        {"COPY(ABCDEF,2,3", "BCD"},
        {"COPY(ABCDEF,1,6)", "ABCDEF"},
        {"COPY(ABCDEF,5,9)", "EF"},   // count beyond the end takes the rest
        {"COPY(ABCDEF,2,3)", "BCD"},  // the closing ")" is ignored
        {"COPY(ABCDEF,x,3)", ""},     // start 0: nothing
        {"copy(ABCDEF,2,3)", "copy(ABCDEF,2,3)"}, // only in capitals
        {"4711", "4711"},
    };
    for (const Case& c : cases) {
        SetBatchOrderNumber(QString::fromUtf8(c.value));
        EXPECT_EQ(Frame().BatchOrderNumber, QString::fromUtf8(c.number)) << c.value;
    }
}

TEST_F(BatchUnitTest, PlaceholdersIgnoreCaseAndEmptyValuesVanish)
{
    Frame().BatchOrderNumber = QStringLiteral("4711");
    Frame().BatchImportName = QStringLiteral("Kueche");
    Batch().CsvFile.clear();
    EXPECT_EQ(ReplaceBatchPlaceholders(QStringLiteral("<auftragsnummer>_<DateiName>.pdf<csv_dateiname>")),
              QStringLiteral("4711_Kueche.pdf"));
    SetBatchOrderNumber(ReplaceBatchPlaceholders(QStringLiteral("COPY(<DATEINAME>,1,3)")));
    EXPECT_EQ(Frame().BatchOrderNumber, QStringLiteral("Kue"));
}

TEST_F(BatchUnitTest, ExtensionsAndScriptLines)
{
    EXPECT_EQ(WithExtension(QStringLiteral("BCD"), QStringLiteral(".WOP")), QStringLiteral("BCD.WOP"));
    EXPECT_EQ(WithExtension(QStringLiteral("a.b\\Kueche.WOP"), QStringLiteral(".ERR")),
              QStringLiteral("a.b\\Kueche.ERR"));
    EXPECT_EQ(WithExtension(QString(), QStringLiteral(".ERR")), QStringLiteral(".ERR"));
    // 1252 and UTF-8 scripts both give the umlaut command.
    const QStringList ansi = ScriptLines(QByteArray("\xD6" "FFNEN=a.WOP\r\nSPEICHERN\r\n"));
    const QStringList utf8 = ScriptLines(QByteArray("\xC3\x96" "FFNEN=a.WOP\nSPEICHERN\n"));
    EXPECT_EQ(ansi, (QStringList{QStringLiteral("ÖFFNEN=a.WOP"), QStringLiteral("SPEICHERN")}));
    EXPECT_EQ(utf8, ansi);
    // A script an editor saved as UTF-16 is read as the text it is, in
    // either byte order; NUL bytes without the mark are refused by name.
    const QString text = QStringLiteral("ÖFFNEN=a.WOP\r\nSPEICHERN\r\n");
    QByteArray little("\xFF\xFE"), big("\xFE\xFF");
    for (QChar c : text) {
        little.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        big.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    QString refusal;
    EXPECT_EQ(ScriptLines(little, &refusal), ansi);
    EXPECT_EQ(ScriptLines(big, &refusal), ansi);
    EXPECT_TRUE(refusal.isEmpty());
    EXPECT_TRUE(ScriptLines(little.mid(2), &refusal).isEmpty());
    EXPECT_TRUE(refusal.contains(QStringLiteral("NUL-Bytes"))) << refusal.toStdString();
}

TEST_F(BatchUnitTest, CommentsAndEmptyLinesAreNoCommands)
{
    const struct {
        const char* line;
        bool comment;
    } lines[] = {
        {"", true},          {"   ", true},        {"REM Auftrag aus CAD", true}, {"rem", true},
        {"; Kommentar", true}, {"// Kommentar", true}, {"# Kommentar", true},       {":: Kommentar", true},
        {"REMARK=1", false}, {"REM=x", false},     {"OPTIMIEREN", false},       {"PDF DIR=", false},
    };
    for (const auto& l : lines)
        EXPECT_EQ(IsScriptComment(QString::fromUtf8(l.line)), l.comment) << l.line;
}

TEST_F(BatchUnitTest, CopyFileCommandTakesQuotedSourceAndOverwrites)
{
    home.writeFile("a b.txt", "neu");
    home.writeFile("ziel.txt", "alt");
    EXPECT_TRUE(CopyFileCommand(QStringLiteral("\"") + home.file("a b.txt") + QStringLiteral("\" ") + home.file("ziel.txt")));
    EXPECT_EQ(home.readFile("ziel.txt"), QByteArray("neu"));
    // Unquoted: the source ends at the first blank, so this names "a".
    EXPECT_FALSE(CopyFileCommand(home.file("a b.txt") + QStringLiteral(" ") + home.file("z2.txt")));
    EXPECT_FALSE(QFileInfo::exists(home.file("z2.txt")));
    EXPECT_FALSE(CopyFileCommand(home.file("fehlt.txt") + QStringLiteral(" ") + home.file("z3.txt")));
}

TEST_F(BatchUnitTest, LogSubjectCountsBoardLinesRowsAndKind)
{
    home.writeFile("PLATTEN.DAT", "a\r\nb\r\nc\r\n");
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(3);
    g.SetCell(ColMenge, 1, QStringLiteral("2"));
    g.SetCell(ColLaenge, 1, QStringLiteral("1000"));
    g.SetCell(ColBreite, 1, QStringLiteral("0"));
    EXPECT_EQ(BatchLogSubject(QStringLiteral("/x/Auftrag.csv")), QStringLiteral("003 003 Profile Auftrag"));
    g.SetCell(ColMenge, 2, QStringLiteral("1"));
    g.SetCell(ColLaenge, 2, QStringLiteral("500"));
    g.SetCell(ColBreite, 2, QStringLiteral("300"));
    EXPECT_EQ(BatchLogSubject(QStringLiteral("Auftrag")), QStringLiteral("003 003 PlaProf Auftrag"));
    g.SetCell(ColMenge, 1, QStringLiteral("0"));
    EXPECT_EQ(BatchLogSubject(QString()), QStringLiteral("003 003 Platten "));
    QFile::remove(home.file("PLATTEN.DAT"));
    g.SetRowCount(1);
    EXPECT_EQ(BatchLogSubject(QStringLiteral("x")), QStringLiteral("000 001 x"));
}

// A successful OPTIMIEREN shows the order tab, a failing one does not;
// IMPORT IMP hides the progress window before it imports.
TEST_F(BatchUnitTest, OptimiseShowsTheOrderTabAndImportHidesTheProgress)
{
    ResetBatchHooks();
    QStringList trace;
    bool succeed = true;
    BatchHooks().Optimise = [&] {
        trace << QStringLiteral("optimise");
        if (succeed)
            Order().OptimisationResult = QStringList{QStringLiteral("P|X")};
    };
    BatchHooks().ShowOrderTab = [&] { trace << QStringLiteral("order tab"); };
    BatchHooks().HideProgress = [&] { trace << QStringLiteral("hide"); };
    BatchHooks().CloseMainWindow = [] {};
    home.writeFile("a.bat", "LOGFILE=N\r\nOPTIMIEREN\r\n");
    EXPECT_TRUE(RunBatchScript(home.file("a.bat")));
    EXPECT_EQ(trace, QStringList({"optimise", "order tab"}));
    trace.clear();
    succeed = false;
    Order().OptimisationResult.clear();
    EXPECT_FALSE(RunBatchScript(home.file("a.bat")));
    EXPECT_EQ(trace, QStringList({"optimise"}));
    trace.clear();
    home.writeFile("b.bat", "LOGFILE=N\r\nIMPORT IMP=fehlt.imp\r\n");
    RunBatchScript(home.file("b.bat"));
    ASSERT_FALSE(trace.isEmpty());
    EXPECT_EQ(trace.first(), QStringLiteral("hide"));
    ResetBatchHooks();
    Program().BatchRunning = false;
}

TEST_F(BatchUnitTest, VerbuchenBooksOnlyAnUnbookedOrderAndFailsWhenBookingFails)
{
    ResetBatchHooks();
    int calls = 0;
    bool answer = true;
    BatchHooks().BookStock = [&](bool unbook, bool quiet) {
        EXPECT_FALSE(unbook);
        EXPECT_TRUE(quiet);
        ++calls;
        return answer;
    };
    BatchHooks().CloseMainWindow = [] {};
    home.writeFile("a.bat", "LOGFILE=N\r\nVERBUCHEN\r\n");
    // An optimised order with a name: the run asks the booking itself.
    const auto run = [&] {
        Order().OptimisationResult = QStringList{QStringLiteral("P|SPAN|19|2800|2070|4|10|0|1|F|0")};
        Order().CurrentOrderFile = home.file("K.WOP");
        return RunBatchScript(home.file("a.bat"));
    };
    Order().Header.set(QStringLiteral("Verbucht"), true);
    EXPECT_TRUE(run());
    EXPECT_EQ(calls, 0);
    Order().Header.set(QStringLiteral("Verbucht"), false);
    EXPECT_TRUE(run());
    EXPECT_EQ(calls, 1);
    answer = false;
    EXPECT_FALSE(run());
    EXPECT_EQ(BatchExitCode(), 1);
    ResetBatchHooks();
    Program().BatchRunning = false;
}

TEST_F(BatchUnitTest, AFailedSaveFailsTheLine)
{
    ResetBatchHooks();
    BatchHooks().CloseMainWindow = [] {};
    home.writeFile("a.bat", ("LOGFILE=N\r\nAUFTRAGSNUMMER=" + home.file("fehlt/X").toUtf8() + "\r\nSPEICHERN\r\n"));
    EXPECT_FALSE(RunBatchScript(home.file("a.bat")));
    EXPECT_EQ(BatchExitCode(), 1);
    EXPECT_FALSE(QFileInfo::exists(home.file("fehlt/X.WOP")));
    // The save's own reason, not an earlier line, says why.
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Fehler beim Speichern von ")));
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Datei oder Verzeichnis nicht gefunden"))) << BatchErrors.toStdString();
    ResetBatchHooks();
    Program().BatchRunning = false;
}

// "SPEICHERN" with no order name (nothing opened, no order number) writes
// no nameless ".WOP" and fails its line with a German reason.
TEST_F(BatchUnitTest, SaveWithoutAnOrderNameWritesNothing)
{
    ResetBatchHooks();
    BatchHooks().CloseMainWindow = [] {};
    home.writeFile("a.bat", "LOGFILE=N\r\nSPEICHERN\r\n");
    EXPECT_FALSE(RunBatchScript(home.file("a.bat")));
    EXPECT_EQ(BatchExitCode(), 1);
    EXPECT_FALSE(QFileInfo::exists(home.file(".WOP")));
    EXPECT_FALSE(QFileInfo::exists(QDir::home().filePath(".WOP")));
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Speichern nicht möglich: Der Auftrag hat keinen Namen")))
        << BatchErrors.toStdString();
    ResetBatchHooks();
    Program().BatchRunning = false;
}

// A copy that fails (a full disk, injected) keeps the old target whole and
// says why; the target is never removed first.
TEST_F(BatchUnitTest, AFailedCopyKeepsTheOldTarget)
{
    home.writeFile("quelle.txt", QByteArray(100000, 'n'));
    home.writeFile("ziel.txt", "alt");
    BatchErrors.clear();
    atomicfile::setWriteFault([](const QString& path) { return path.endsWith(QStringLiteral("ziel.txt")); });
    // Quoted: the folder of the test has a blank in its name.
    const QString argument = QStringLiteral("\"") + home.file("quelle.txt") + QStringLiteral("\" ") + home.file("ziel.txt");
    EXPECT_FALSE(CopyFileCommand(argument));
    atomicfile::setWriteFault({});
    EXPECT_EQ(home.readFile("ziel.txt"), QByteArray("alt"));
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Fehler beim Kopieren von ")));
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Kein Speicherplatz mehr auf dem Gerät")));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files).size(), 2); // no temporary file left
    EXPECT_TRUE(CopyFileCommand(argument));
    EXPECT_EQ(home.readFile("ziel.txt"), QByteArray(100000, 'n'));
}

// ---------------------------------------------------------------- the program

// Runs the built program on a script in a home folder, without a display.
class BatchProgramTest : public ::testing::Test {
protected:
    QProcess* start(const QString& script) { return startIn(home.path(), script); }
    // The program on a script in another home folder.
    QProcess* startIn(const QString& folder, const QString& script)
    {
        auto* p = new QProcess;
        testsupport::startBatchProgram(*p, folder, script, home.path());
        processes.emplace_back(p);
        return p;
    }
    int run(const QString& script) { return runIn(home.path(), script); }
    int runIn(const QString& folder, const QString& script)
    {
        QProcess* p = startIn(folder, script);
        if (!p->waitForFinished(120000))
            return -1;
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
    }
    void writeScript(const QString& name, const QString& text)
    {
        home.writeFile(name, codepage::toAnsi(text));
    }
    QStringList logLines() const
    {
        return codepage::splitLines(codepage::fromAnsi(home.readFile("QUORIX.LOG")));
    }
    void TearDown() override
    {
        for (auto& p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
    testsupport::TempHome home;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(BatchProgramTest, CopiedOrderNumberNamesTheSavedFile)
{
    writeScript("a.bat", "AUFTRAGSNUMMER=COPY(ABCDEF,2,3)\r\nSPEICHERN\r\n");
    ASSERT_EQ(run("a.bat"), 0);
    EXPECT_TRUE(QFileInfo::exists(home.file("BCD.WOP")));
    const QStringList log = logLines();
    // The log opens before the first line and names the script first; the
    // first line is logged as every other.
    ASSERT_EQ(log.size(), 8) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("  START QuorixBatch=") + QFileInfo(home.file("a.bat")).absoluteFilePath()));
    EXPECT_TRUE(log[1].endsWith(QStringLiteral("  AUFTRAGSNUMMER=COPY(ABCDEF,2,3)")));
    EXPECT_TRUE(log[2].endsWith(QStringLiteral("  [OK] ")));
    EXPECT_TRUE(log[3].endsWith(QStringLiteral("  SPEICHERN=")));
    // Every save logs the full path it writes.
    EXPECT_TRUE(log[4].endsWith(QStringLiteral("  Auftrag speichern: ") + QFileInfo(home.file("BCD.WOP")).absoluteFilePath()))
        << log[4].toStdString();
    EXPECT_TRUE(log[6].endsWith(QStringLiteral("  Ablauf ohne Fehler beendet (Exit-Code 0)")));
    EXPECT_TRUE(log[7].contains(QStringLiteral("ENDE QuorixBatch=")));
    EXPECT_FALSE(QFileInfo::exists(home.file("BCD.ERR")));
}

TEST_F(BatchProgramTest, OptimisingAnEmptyOrderFailsAndStops)
{
    writeScript("a.bat", "LOGFILE=QUORIX.LOG\r\nOPTIMIEREN\r\nAUFTRAGSNUMMER=NIE\r\nSPEICHERN\r\n");
    EXPECT_NE(run("a.bat"), 0);
    const QStringList log = logLines();
    const QString all = log.join('\n');
    EXPECT_TRUE(all.contains(QStringLiteral(":   Fehler in der Optimierung"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("  [FEHLER]\n"))) << all.toStdString();
    EXPECT_TRUE(log.size() >= 2 && log[log.size() - 2].endsWith(QStringLiteral("  Ablauf mit Fehlern beendet (Exit-Code 1)")))
        << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("AUFTRAGSNUMMER")));
    EXPECT_FALSE(QFileInfo::exists(home.file("NIE.WOP")));
    // An unnamed order leaves its reason in the script's name with ".ERR",
    // beside the script, not in a hidden ".ERR".
    EXPECT_TRUE(codepage::fromAnsi(home.readFile("a.ERR"))
                    .startsWith(QStringLiteral("Fehler in Zeile 2: OPTIMIEREN\r\nKeine Daten zum Optimieren gefunden!")))
        << codepage::fromAnsi(home.readFile("a.ERR")).toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.file(".ERR")));
}

TEST_F(BatchProgramTest, LogfileNWritesNoLogAndMissingOrderFails)
{
    // The reason is in the error file, the only record of the run; a line
    // that fails without a reason of its own is named there. What stands at
    // the order's name instead of a file is said.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Ordner.WOP")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file("Rohr.WOP")).constData(), 0666), 0);
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"ÖFFNEN=fehlt.WOP", "Fehler in Zeile 2: ÖFFNEN=fehlt.WOP\r\nDatei ist nicht vorhanden: fehlt.WOP\r\n"},
        {"ÖFFNEN=Ordner.WOP", "Fehler in Zeile 2: ÖFFNEN=Ordner.WOP\r\nKeine Datei, sondern ein Ordner: Ordner.WOP\r\n"},
        {"ÖFFNEN=Rohr.WOP",
         "Fehler in Zeile 2: ÖFFNEN=Rohr.WOP\r\nKeine Datei, sondern eine benannte Pipe (FIFO): Rohr.WOP\r\n"},
        {"DATEI KOPIEREN=fehlt.txt", "Fehler in Zeile 2: DATEI KOPIEREN=fehlt.txt\r\nDatei kopieren nicht möglich: "
                                     "Nach der Quelle fehlt das Ziel. (fehlt.txt)\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        writeScript("a.bat", QStringLiteral("LOGFILE=N\r\n") + QString::fromUtf8(c.line) + QStringLiteral("\r\n"));
        EXPECT_EQ(run("a.bat"), 1);
        EXPECT_FALSE(QFileInfo::exists(home.file("QUORIX.LOG")));
        EXPECT_EQ(codepage::fromAnsi(home.readFile("a.ERR")).toStdString(), c.error);
        EXPECT_FALSE(QFileInfo::exists(home.file(".ERR")));
    }
}

// The log of a shared data folder is written by every user who runs there:
// one user's run makes it, another's appends to it; a run of the second
// user that fails at its order says why in its error file as well.
TEST_F(BatchProgramTest, EveryUserOfTheFolderAppendsToItsLog)
{
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    ASSERT_TRUE(testsupport::OtherUser::share(home.path()));
    writeScript("a.bat", "LOGFILE=QUORIX.LOG\r\nAUFTRAGSNUMMER=ERSTER\r\n");
    writeScript("b.bat", "LOGFILE=QUORIX.LOG\r\nÖFFNEN=fehlt.WOP\r\n");
    const mode_t mask = ::umask(022);
    const int first = run("a.bat");
    ::umask(mask);
    ASSERT_EQ(first, 0) << logLines().join('\n').toStdString();
    QProcess second;
    other.startBatchProgram(second, home.path(), QStringLiteral("b.bat"), home.path(), 077);
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(second.exitCode(), 1) << second.readAllStandardError().toStdString();
    const QString log = logLines().join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("AUFTRAGSNUMMER=ERSTER")) && log.contains(QStringLiteral("Fehler: Datei ist nicht vorhanden!")) &&
                log.count(QStringLiteral("ENDE QuorixBatch=")) == 2)
        << log.toStdString();
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(home.file("QUORIX.LOG")).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0666u);
    // The second user's error file, made under its private umask, is for
    // whoever looks after the runs.
    EXPECT_EQ(codepage::fromAnsi(home.readFile("b.ERR")).toStdString(),
              "Fehler in Zeile 2: ÖFFNEN=fehlt.WOP\r\nDatei ist nicht vorhanden: fehlt.WOP\r\n");
    ASSERT_EQ(::stat(QFile::encodeName(home.file("b.ERR")).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0666u);
}

TEST_F(BatchProgramTest, BookingAnUnoptimisedOrderFailsTheLine)
{
    writeScript("a.bat", "LOGFILE=QUORIX.LOG\r\nVERBUCHEN\r\nSPEICHERN\r\n");
    const int code = run("a.bat");
    const QString all = logLines().join('\n');
    EXPECT_TRUE(all.contains(QStringLiteral("Lagerbestand wurde nicht verbucht"))) << all.toStdString();
    EXPECT_NE(code, 0);
    EXPECT_TRUE(all.contains(QStringLiteral("[FEHLER]")));
    EXPECT_FALSE(all.contains(QStringLiteral("SPEICHERN")));
}

TEST_F(BatchProgramTest, TwoRunsFollowOneAnotherThroughTheLock)
{
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    writeScript("a.bat", "LOGFILE=QUORIX.LOG\r\nCSV_DATEI=A1\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nCSV_DATEI=A2\r\n");
    writeScript("b.bat", "LOGFILE=QUORIX.LOG\r\nCSV_DATEI=B1\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nCSV_DATEI=B2\r\n");
    // Both runs start while the lock is held here, so both wait for it.
    SharedFileHandle lock;
    ASSERT_EQ(OpenSharedFile(home.file("PDF.LOCK"), lock, false), SharedOk);
    QProcess* a = start("a.bat");
    QProcess* b = start("b.bat");
    QThread::msleep(1500);
    EXPECT_FALSE(QFileInfo::exists(home.file("QUORIX.LOG")));
    lock.close();
    ASSERT_TRUE(a->waitForFinished(120000));
    ASSERT_TRUE(b->waitForFinished(120000));
    EXPECT_EQ(a->exitCode(), 0);
    EXPECT_EQ(b->exitCode(), 0);
    const QStringList log = logLines();
    const QString all = log.join('\n');
    // Whichever ran first ended before the other logged anything.
    int firstEnd = -1, secondStart = -1;
    for (int i = 0; i < log.size(); ++i) {
        if (firstEnd < 0 && log[i].contains(QStringLiteral("ENDE QuorixBatch=")))
            firstEnd = i;
    }
    ASSERT_GE(firstEnd, 0) << all.toStdString();
    const bool aFirst = log[firstEnd].endsWith(QStringLiteral("a.bat"));
    const QString second = aFirst ? QStringLiteral("CSV_DATEI=B") : QStringLiteral("CSV_DATEI=A");
    const QString first = aFirst ? QStringLiteral("CSV_DATEI=A2") : QStringLiteral("CSV_DATEI=B2");
    for (int i = 0; i < log.size(); ++i) {
        if (secondStart < 0 && log[i].contains(second))
            secondStart = i;
    }
    EXPECT_GT(secondStart, firstEnd) << all.toStdString();
    EXPECT_LT(all.indexOf(first), all.indexOf(QStringLiteral("ENDE QuorixBatch=")));
    EXPECT_EQ(all.count(QStringLiteral("OPTIMIERUNG OK")), 2) << all.toStdString();
}

// The first line of a master table whose key starts with the text.
QStringList tableRow(const QByteArray& table, const QString& key)
{
    for (const QString& line : codepage::splitLines(codepage::fromAnsi(table)))
        if (line.startsWith(key + QLatin1Char('|')))
            return line.split(QLatin1Char('|'));
    return {};
}

// Boards of one material and size over the P lines of a result.
int boardsUsed(const resultline::ParsedResult& result, const QString& material, qint64 length, qint64 width)
{
    int n = 0;
    for (const resultline::PlanView& p : result.plans)
        if (p.header.material == material && p.header.length == length * 10 && p.header.width == width * 10 &&
            !p.header.remnant)
            n += p.header.count;
    return n;
}

TEST_F(BatchProgramTest, DemoOrderIsOptimisedAndSaved)
{
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    ASSERT_EQ(run("Demo.BAT"), 0) << logLines().join('\n').toStdString();
    const QStringList lines = codepage::splitLines(codepage::fromAnsi(home.readFile("Kueche.WOP")));
    const int dash = lines.lastIndexOf(QStringLiteral("-")) >= 0 ? lines.lastIndexOf(QStringLiteral("-"))
                                                                : lines.lastIndexOf(QStringLiteral("Verbucht"));
    ASSERT_GE(dash, 0);
    const resultline::ParsedResult result = resultline::parseResult(lines.mid(dash + 2));
    EXPECT_FALSE(result.plans.isEmpty());
    EXPECT_TRUE(result.hasClosingLine);
}

// A part row without a material is named with its row and runs no
// material of no name: the run names the material it cannot find by its
// name, never an empty one.
TEST_F(BatchProgramTest, APartWithoutAMaterialIsNamedByItsRowAndNoMaterialWithoutANameIsRun)
{
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    QStringList lines = codepage::splitLines(codepage::fromAnsi(home.readFile("Kueche.WOP")));
    const qsizetype bar = lines.indexOf(QStringLiteral("|"));
    ASSERT_GE(bar, 0);
    lines.insert(bar + 1, QStringLiteral("Ohne|2|||500|300|1||||||N|N|N|||||||||||||||||"));
    lines.insert(bar + 2, QStringLiteral("Fremd|2||UNBEKANNT 19|500|300|1||||||N|N|N|||||||||||||||||"));
    home.writeFile("Kueche.WOP", codepage::toAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    writeScript("Ohne.BAT", QString::fromUtf8("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\n"));
    EXPECT_EQ(run("Ohne.BAT"), 1);
    const QString log = logLines().join('\n');
    EXPECT_TRUE(log.contains("FEHLER: Plattematerial fehlt in Zeile 1")) << log.toStdString();
    EXPECT_TRUE(log.contains("FEHLER: Material UNBEKANNT 19 nicht gefunden!")) << log.toStdString();
    EXPECT_FALSE(log.contains("Material  ")) << log.toStdString();
    EXPECT_FALSE(log.contains("(Material )")) << log.toStdString();
}

// An order import that adds a board to a text table: a key and a value
// Windows-1252 cannot hold are stored in their close Latin form, and the
// batch log names them with the characters by their codes; the order's
// row finds the board by that form.
TEST_F(BatchProgramTest, ABoardAnImportAddsToATextTableIsStoredInItsLatinFormAndLogged)
{
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    home.writeFile("P.IMP", "[System]\r\nDatei=polnisch.txt\r\nTrennzeichen=;\r\nStartzeile=1\r\n[Felder]\r\nFeld1=1\r\n"
                            "Feld2=2\r\nFeld3=4\r\nFeld4=5\r\nFeld5=6\r\nFeld6=Stammdaten.Lieferant\r\n");
    home.writeFile("polnisch.txt", QString::fromUtf8("Seite;2;ŁÓDŹ19;2800;2070;Łąka AG\r\n").toUtf8());
    writeScript("I.BAT", QString::fromUtf8("LOGFILE=QUORIX.LOG\r\nIMPORT IMP=P.IMP\r\n"));
    ASSERT_EQ(run("I.BAT"), 0) << logLines().join('\n').toStdString();
    const QString log = logLines().join('\n');
    EXPECT_TRUE(log.contains(QString::fromUtf8("Datensatz \"LÓDZ19\", Plattenart: \"<U+0141>ÓD<U+0179>19\" wird als "
                                               "\"LÓDZ19\" gespeichert")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QString::fromUtf8("Lieferant: \"<U+0141><U+0105>ka AG\" wird als \"Laka AG\" gespeichert")))
        << log.toStdString();
    const QString boards = codepage::fromAnsi(home.readFile("Platten.DAT"));
    EXPECT_TRUE(boards.contains(QString::fromUtf8("\r\nLÓDZ19|")) || boards.startsWith(QString::fromUtf8("LÓDZ19|")))
        << boards.toStdString();
    EXPECT_TRUE(boards.contains("|Laka AG|")) << boards.toStdString();
}

// A part the list of a batch's "IMPORT IMP" gives without its count is
// named in the log with its line, and kept with its count empty: the saved
// order never holds it as 0 pieces.
TEST_F(BatchProgramTest, APartWithoutACountInABatchImportIsLoggedAndKeptIncomplete)
{
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    home.writeFile("P.IMP", "[System]\r\nDatei=leer.txt\r\nTrennzeichen=;\r\nStartzeile=1\r\n[Felder]\r\nFeld1=1\r\n"
                            "Feld2=2\r\nFeld3=4\r\nFeld4=5\r\nFeld5=6\r\n");
    home.writeFile("leer.txt", "C6;;MDF 19;700;300\r\nN2;3;MDF 19;600;300\r\n");
    writeScript("I.BAT", QStringLiteral("LOGFILE=QUORIX.LOG\r\nIMPORT IMP=P.IMP\r\nAUFTRAGSNUMMER=Leer\r\nSPEICHERN\r\n"));
    run("I.BAT");
    const QString log = logLines().join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("Datei-Zeile 1: Die Menge fehlt. Das Teil wird nicht optimiert."))) << log.toStdString();
    const QStringList saved = codepage::splitLines(codepage::fromAnsi(home.readFile("Leer.WOP")));
    EXPECT_FALSE(saved.filter(QRegularExpression(QStringLiteral("^C6\\|\\|"))).isEmpty())
        << saved.join('\n').toStdString();
    EXPECT_TRUE(saved.filter(QRegularExpression(QStringLiteral("^C6\\|0\\|"))).isEmpty()) << saved.join('\n').toStdString();
    EXPECT_FALSE(saved.filter(QRegularExpression(QStringLiteral("^N2\\|3\\|"))).isEmpty()) << saved.join('\n').toStdString();
}

// An import definition a script names is read only where every user who
// could have written the script could read it, and the list the definition
// names only where every user who could have written the script or the
// definition could read it: a name another user wrote leads the run no
// further than he could go himself, and the error file names the file and
// him. Names only the running user wrote lead anywhere.
TEST_F(BatchProgramTest, AnImportDefinitionAndItsListAreReadOnlyWhereEveryWriterOfTheirNamesCouldRead)
{
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    ASSERT_TRUE(testsupport::OtherUser::share(home.path()));
    testsupport::TempHome closed; // only the running user may pass
    ASSERT_TRUE(testsupport::chmodPath(closed.path(), 0700));
    const auto definition = [](const QString& list) {
        return "[System]\r\nDatei=" + QFile::encodeName(list) +
               "\r\nTrennzeichen=;\r\nStartzeile=1\r\n[Felder]\r\nFeld1=1\r\nFeld2=2\r\nFeld3=4\r\nFeld4=5\r\n"
               "Feld5=6\r\nFeld6=Stammdaten.Lieferant\r\n";
    };
    const QByteArray list = "Seite;2;TEST19;2800;2070;Meier AG\r\n";
    for (const testsupport::TempHome* folder : {&home, &closed}) {
        ASSERT_TRUE(folder->writeFile("liste.txt", list));
        ASSERT_TRUE(testsupport::chmodPath(folder->file("liste.txt"), 0644));
    }
    ASSERT_TRUE(closed.writeFile("geheim.IMP", definition(closed.file("liste.txt"))));
    ASSERT_TRUE(home.writeFile("offen.IMP", definition(home.file("liste.txt"))));
    ASSERT_TRUE(home.writeFile("weiter.IMP", definition(closed.file("liste.txt"))));
    for (const char* name : {"offen.IMP", "weiter.IMP"})
        ASSERT_TRUE(testsupport::chmodPath(home.file(name), 0644));
    ASSERT_EQ(other.plant(home.path(), {{"fremd.IMP", definition(closed.file("liste.txt"))}}), "ok");

    struct Case {
        const char* script;
        bool byOther;         // the script is the other user's
        QString imp;          // the definition it names
        QString refused;      // the file the error names; empty: imported
    };
    const Case cases[] = {
        {"a.bat", true, closed.file("geheim.IMP"), closed.file("geheim.IMP")},
        {"b.bat", true, home.file("weiter.IMP"), closed.file("liste.txt")},
        {"c.bat", false, home.file("fremd.IMP"), closed.file("liste.txt")},
        {"d.bat", false, home.file("weiter.IMP"), QString()},
        {"e.bat", true, home.file("offen.IMP"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const QByteArray text = "LOGFILE=N\r\nIMPORT IMP=" + QFile::encodeName(c.imp) + "\r\n";
        if (c.byOther) {
            ASSERT_EQ(other.plant(home.path(), {{c.script, text}}), "ok");
        } else {
            ASSERT_TRUE(home.writeFile(c.script, text));
            ASSERT_TRUE(testsupport::chmodPath(home.file(c.script), 0644));
        }
        const int code = run(c.script);
        const QString errors = codepage::fromAnsi(home.readFile(QString(c.script).replace(".bat", ".ERR")));
        if (c.refused.isEmpty()) {
            EXPECT_EQ(code, 0) << errors.toStdString();
            continue;
        }
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(errors.contains(c.refused + " wird nicht gelesen")) << errors.toStdString();
        EXPECT_TRUE(errors.contains(other.name())) << errors.toStdString();
    }
}

// A script the running user's group may write names a log in a sticky
// folder, where a member of that group may write the folder and the log but
// not replace the running user's log: the run does not start, and the words
// name the group that could have written the name, not the script's owner.
TEST_F(BatchProgramTest, ARefusedNameOfAGroupWritableScriptNamesTheGroup)
{
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    ASSERT_TRUE(testsupport::OtherUser::share(home.path()));
    testsupport::TempHome sticky;
    ASSERT_TRUE(testsupport::chmodPath(sticky.path(), 01777));
    ASSERT_TRUE(sticky.writeFile("QUORIX.LOG", ""));
    ASSERT_TRUE(testsupport::chmodPath(sticky.file("QUORIX.LOG"), 0666));
    writeScript("g.bat", "LOGFILE=" + sticky.file("QUORIX.LOG") + "\r\nAUFTRAGSNUMMER=A1\r\n");
    ASSERT_EQ(::chown(QFile::encodeName(home.file("g.bat")).constData(), ::geteuid(), gid_t(other.gid())), 0);
    ASSERT_TRUE(testsupport::chmodPath(home.file("g.bat"), 0664));
    const struct group* group = ::getgrgid(gid_t(other.gid()));
    ASSERT_NE(group, nullptr);

    EXPECT_EQ(run("g.bat"), 1);
    const QString errors = codepage::fromAnsi(home.readFile("g.ERR"));
    EXPECT_TRUE(errors.contains(sticky.file("QUORIX.LOG") + " wird nicht geschrieben: Der Name steht in der Batch-Datei"))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("(jedes Mitglied der Gruppe %1)").arg(group->gr_name)))
        << errors.toStdString();
    EXPECT_FALSE(errors.contains("(" + filehandle::userName(::geteuid()) + ")")) << errors.toStdString();
    EXPECT_EQ(sticky.readFile("QUORIX.LOG"), "");
}

// The documents of a run go to their folder, and the exports after them
// still take a relative target in the home folder.
TEST_F(BatchProgramTest, ExportsAfterDocumentsTakeTheirTargetInTheHomeFolder)
{
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    ASSERT_TRUE(QDir(home.path()).mkpath("pdf"));
    ASSERT_TRUE(QDir(home.path()).mkpath("out"));
    writeScript("e.bat", "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nPDF DIR=pdf\r\n"
                         "PDF STATISTIK\r\nEXPORT ALTENDORF=out/saw.txt\r\nEXPORT HOLZMA=out/k.ptx\r\n"
                         "EXPORT TEILELISTE=out/teile.csv\r\n");
    ASSERT_EQ(run("e.bat"), 0) << logLines().join('\n').toStdString();
    EXPECT_FALSE(QDir(home.file("pdf")).entryList({"*.PDF"}, QDir::Files).isEmpty());
    EXPECT_TRUE(QFile::exists(home.file("out/saw.0001.SAW"))) << logLines().join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(home.file("out/k.ptx")));
    EXPECT_TRUE(QFile::exists(home.file("out/teile.csv")));
    EXPECT_FALSE(QFileInfo::exists(home.file("pdf/out")));
    EXPECT_FALSE(QFileInfo::exists(home.file("Kueche.ERR")));
}

// Every "section/key" of a settings file (lower case) with its value.
QMap<QString, QString> settingsValues(const QByteArray& file)
{
    QMap<QString, QString> out;
    QString section;
    for (const QString& line : codepage::splitLines(codepage::fromAnsi(file))) {
        if (line.startsWith(QLatin1Char('['))) {
            section = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).toLower();
            continue;
        }
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq > 0)
            out.insert(section + QLatin1Char('/') + line.left(eq).toLower(), line.mid(eq + 1));
    }
    return out;
}

// A home whose settings hold full column layouts (one with a column colour)
// and a grid font: opening, optimising and saving an order in a batch leaves
// every key with the value it had, and adds to [Spalten] only the column
// orders.
TEST_F(BatchProgramTest, SettingsKeepTheirValuesThroughABatchRun)
{
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    QString ini = codepage::fromAnsi(home.readFile("QUORIX.INI"));
    ASSERT_TRUE(ini.contains(QStringLiteral("Auftrag 4=Plattenart|1|130|\r\n")));
    ini.replace(QStringLiteral("Auftrag 4=Plattenart|1|130|\r\n"), QStringLiteral("Auftrag 4=Plattenart|1|130|65535|\r\n"));
    ini += QStringLiteral("\r\n[Schriftart]\r\nName=Arial\r\nGröße=10\r\n");
    home.writeFile("QUORIX.INI", codepage::toAnsi(ini));
    const QMap<QString, QString> before = settingsValues(home.readFile("QUORIX.INI"));
    ASSERT_EQ(before.value(QStringLiteral("spalten/auftrag31")), QStringLiteral("Übermaß Breite|0|60|"));
    writeScript("a.bat", "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nSPEICHERN\r\n");
    ASSERT_EQ(run("a.bat"), 0) << logLines().join('\n').toStdString();
    const QMap<QString, QString> after = settingsValues(home.readFile("QUORIX.INI"));
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(after.value(it.key(), QStringLiteral("<fehlt>")), it.value()) << it.key().toStdString();
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (it.key().startsWith(QLatin1String("spalten/")) && !before.contains(it.key())) {
            EXPECT_TRUE(it.key().endsWith(QLatin1String("-anordnung"))) << it.key().toStdString();
        }
    }
}

// The kitchen order opened, optimised and saved on a disk without room: the
// line fails with the save's own German reason, and the order file and the
// settings stay byte for byte as they were. The log was there before and its
// last page has room, so its lines still reach it.
TEST_F(BatchProgramTest, FullDiskFailsTheSaveAndKeepsOrderAndSettings)
{
    testsupport::SmallDisk disk(1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    for (const QString& name : QDir(testsupport::demoPath()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(testsupport::demoPath(name), disk.file(name)));
    QFile script(disk.file("Voll.BAT"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nSPEICHERN\r\n")));
    script.close();
    QFile log(disk.file("QUORIX.LOG"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("\r\n");
    log.close();
    auto bytesOf = [&](const QString& name) {
        QFile f(disk.file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray order = bytesOf("Kueche.WOP");
    const QByteArray ini = bytesOf("QUORIX.INI");
    const QByteArray boards = bytesOf("Platten.DAT");
    ASSERT_TRUE(disk.fill());

    EXPECT_NE(runIn(disk.path(), "Voll.BAT"), 0);
    const QString logText = codepage::fromAnsi(bytesOf("QUORIX.LOG"));
    EXPECT_TRUE(logText.contains(QStringLiteral("OPTIMIERUNG OK"))) << logText.toStdString();
    EXPECT_TRUE(logText.contains(QStringLiteral("Auftrag speichern: ") + QDir(disk.path()).absoluteFilePath("Kueche.WOP")))
        << logText.toStdString();
    // The reason in German, worded by the system or by Qt's translations.
    EXPECT_TRUE(logText.contains(QRegularExpression(
        QStringLiteral("FEHLER: Fehler beim Speichern von Kueche.WOP: Kein (freier )?Speicherplatz"))))
        << logText.toStdString();
    EXPECT_TRUE(logText.contains(QStringLiteral("[FEHLER]")));
    EXPECT_EQ(bytesOf("Kueche.WOP"), order);
    EXPECT_EQ(bytesOf("QUORIX.INI"), ini);
    EXPECT_EQ(bytesOf("Platten.DAT"), boards);
}

// A customer whose address field holds 1 MB on one line: the order naming
// the customer is opened, optimised and saved in a normal run (laying out
// the endless line in the header memo used to hang it), the table keeps the
// whole value and so does the saved order.
TEST_F(BatchProgramTest, AnEndlessCustomerFieldDoesNotHangTheRun)
{
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    const QByteArray street = "Lindenweg " + QByteArray(1000000, 'x');
    QList<QByteArray> customers = home.readFile("Kunden.DAT").split('\n');
    bool found = false;
    for (QByteArray& line : customers) {
        if (line.startsWith("Meier|")) {
            QList<QByteArray> fields = line.split('|');
            fields[1] = street;
            line = fields.join('|');
            found = true;
        }
    }
    ASSERT_TRUE(found);
    home.writeFile("Kunden.DAT", customers.join('\n'));
    const QByteArray table = home.readFile("Kunden.DAT");
    QByteArray order = home.readFile("Kueche.WOP");
    order = "Meier" + order.mid(order.indexOf("\r\n")); // the address comes from the table
    home.writeFile("Kueche.WOP", order);
    writeScript("a.bat", "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nSPEICHERN\r\n");
    ASSERT_EQ(run("a.bat"), 0) << logLines().join('\n').toStdString();
    EXPECT_EQ(home.readFile("Kunden.DAT"), table);
    const QByteArray saved = home.readFile("Kueche.WOP");
    EXPECT_TRUE(saved.left(saved.indexOf("\r\n")).contains(street));
}

// An order number may lead out of the home folder ("../x"): the script is
// the user's own and it still works, but the log shows the full path.
TEST_F(BatchProgramTest, AnOrderNumberLeadingElsewhereIsSavedAndLogged)
{
    ASSERT_TRUE(QDir(home.path()).mkdir("werk"));
    const QString werk = home.file("werk");
    QFile script(werk + "/a.bat");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("AUFTRAGSNUMMER=../x\r\nSPEICHERN\r\n");
    script.close();
    ASSERT_EQ(runIn(werk, "a.bat"), 0);
    EXPECT_TRUE(QFileInfo::exists(home.file("x.WOP")));
    QFile log(werk + "/QUORIX.LOG");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = codepage::fromAnsi(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Auftrag speichern: ") + QFileInfo(home.file("x.WOP")).absoluteFilePath()))
        << text.toStdString();
}

// The demo with stock and remnant booking on, run by a script that books,
// while a settings password is set: the run ends by itself, the saved order
// is optimised and booked, the stock is reduced and the offcuts are in.
TEST_F(BatchProgramTest, DemoOrderIsBookedAndTheRunEndsDespiteAPassword)
{
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    QString ini = codepage::fromAnsi(home.readFile("QUORIX.INI"));
    ASSERT_TRUE(ini.contains(QStringLiteral("Plattenbestand=1")) && ini.contains(QStringLiteral("Restbestand=1")));
    ini.replace(QStringLiteral("\r\nPasswort=\r\n"), QStringLiteral("\r\nPasswort=geheim\r\n"));
    home.writeFile("QUORIX.INI", codepage::toAnsi(ini));
    const QByteArray boardsBefore = home.readFile("Platten.DAT");
    const int remnantsBefore = codepage::splitLines(codepage::fromAnsi(home.readFile("Rest.DAT"))).size();
    writeScript("b.bat", "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\nSPEICHERN\r\n");
    ASSERT_EQ(run("b.bat"), 0) << logLines().join('\n').toStdString();
    const QString log = logLines().join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("übergangen"))) << log.toStdString();

    const QStringList lines = codepage::splitLines(codepage::fromAnsi(home.readFile("Kueche.WOP")));
    const int booked = lines.lastIndexOf(QStringLiteral("Verbucht"));
    ASSERT_GE(booked, 0);
    const QStringList resultLines = lines.mid(booked + 2);
    const resultline::ParsedResult result = resultline::parseResult(resultLines);
    ASSERT_FALSE(result.plans.isEmpty());
    // MDF 19 is stocked as 2800 x 2070 in slot 1 (column 15).
    const int used = boardsUsed(result, QStringLiteral("MDF 19"), 2800, 2070);
    ASSERT_GT(used, 0);
    const int before = tableRow(boardsBefore, QStringLiteral("MDF 19")).value(14).toInt();
    EXPECT_EQ(tableRow(home.readFile("Platten.DAT"), QStringLiteral("MDF 19")).value(14).toInt(), before - used);
    // Every offcut was booked in: its line names a remnant record of this order.
    const QByteArray rest = home.readFile("Rest.DAT");
    int offcuts = 0;
    for (const QString& line : resultLines) {
        if (!line.startsWith(QStringLiteral("R|")))
            continue;
        ++offcuts;
        const QString id = line.section(QLatin1Char('|'), 2, 2);
        EXPECT_NE(id, QStringLiteral("0")) << line.toStdString();
        EXPECT_EQ(tableRow(rest, id).value(5), QStringLiteral("Kueche")) << line.toStdString();
    }
    EXPECT_GT(offcuts, 0);
    EXPECT_GT(codepage::splitLines(codepage::fromAnsi(rest)).size(), remnantsBefore);
}

// "ENDE" in the middle of a script saves the master tables and leaves them
// in use: the lines after it still optimise and book.
TEST_F(BatchProgramTest, EndInTheMiddleKeepsTheMasterTablesInUse)
{
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    const QByteArray boardsBefore = home.readFile("Platten.DAT");
    writeScript("b.bat", "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nENDE\r\n"
                         "ÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\nSPEICHERN\r\n");
    ASSERT_EQ(run("b.bat"), 0) << logLines().join('\n').toStdString();
    EXPECT_EQ(logLines().join('\n').count(QStringLiteral("OPTIMIERUNG OK")), 2);
    const QStringList lines = codepage::splitLines(codepage::fromAnsi(home.readFile("Kueche.WOP")));
    const int booked = lines.lastIndexOf(QStringLiteral("Verbucht"));
    ASSERT_GE(booked, 0);
    const int used = boardsUsed(resultline::parseResult(lines.mid(booked + 2)), QStringLiteral("MDF 19"), 2800, 2070);
    const int before = tableRow(boardsBefore, QStringLiteral("MDF 19")).value(14).toInt();
    EXPECT_EQ(tableRow(home.readFile("Platten.DAT"), QStringLiteral("MDF 19")).value(14).toInt(), before - used);
}

// The demo order in a batch with per-board plans, DXF and JPEG files: one
// plan file per board numbered from PDF.LFD, each with its drawing and
// picture, the counter moved on, and the plan pages carry the plan's
// barcode; the bar rows get their bar cutting plan.
TEST_F(BatchProgramTest, DemoOrderWritesOnePlanFilePerBoardWithItsDrawingAndPicture)
{
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    QString ini = codepage::fromAnsi(home.readFile("QUORIX.INI"));
    ini.replace(QStringLiteral("[Grundwerte]\r\n"),
                QStringLiteral("[Grundwerte]\r\nSchnittplanEinzelneSeiten=1\r\nListendruck=1\r\nBarcodeDrucken=1\r\n"
                               "SchnittplanBarcode=<Dateiname>_<Schnittplan>\r\n"));
    home.writeFile("QUORIX.INI", codepage::toAnsi(ini));
    home.writeFile("PDF.LFD", "17");
    writeScript("p.bat", "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nEXPORT DXF=dxf\r\n"
                         "EXPORT JPG=jpg\r\nPDF SCHNITTPLAN\r\n");
    ASSERT_EQ(run("p.bat"), 0) << logLines().join('\n').toStdString();

    const QStringList plans = QDir(home.path()).entryList({QStringLiteral("Kueche-*_Schnittplan.PDF")}, QDir::Files);
    ASSERT_FALSE(plans.isEmpty()) << logLines().join('\n').toStdString();
    const int boards = int(plans.size());
    // The counter goes on after the boards and the bars, which the board list
    // numbers after the boards.
    EXPECT_GT(home.readFile("PDF.LFD").toInt(), 17 + boards);
    for (int n = 17; n < 17 + boards; ++n) {
        const QString name = QStringLiteral("Kueche-%1").arg(n);
        EXPECT_TRUE(QFile::exists(home.file(name + "_Schnittplan.PDF"))) << n;
        EXPECT_TRUE(QFile::exists(home.file("dxf/" + name + ".DXF"))) << n;
        EXPECT_TRUE(QFile::exists(home.file("jpg/" + name + ".JPG"))) << n;
    }
    const QString first = home.file("Kueche-17_Schnittplan.PDF");
    if (!QStandardPaths::findExecutable("qpdf").isEmpty()) {
        QProcess check;
        check.start("qpdf", {"--check", first});
        ASSERT_TRUE(check.waitForFinished(60000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
    }
    if (!QStandardPaths::findExecutable("zbarimg").isEmpty() && !QStandardPaths::findExecutable("pdftoppm").isEmpty()) {
        QProcess render;
        render.start("pdftoppm", {"-r", "150", "-png", "-singlefile", first, home.file("plan")});
        ASSERT_TRUE(render.waitForFinished(60000));
        QProcess scan;
        scan.start("zbarimg", {"-q", home.file("plan.png")});
        ASSERT_TRUE(scan.waitForFinished(60000));
        EXPECT_TRUE(QString::fromUtf8(scan.readAll()).contains("CODE-128:KUECHE_0001"));
    }
    // The bar rows of the order get their plans in a document of their own.
    const QString bars = home.file("Kueche_SchnittplanProfile.PDF");
    ASSERT_TRUE(QFile::exists(bars)) << logLines().join('\n').toStdString();
    // The line's "[OK]" names every file it wrote: the board plans, their
    // drawings and pictures, and the bar plans.
    const QStringList okLines = logLines().filter(QStringLiteral("  [OK] ") + home.file("Kueche"));
    ASSERT_EQ(okLines.size(), 1) << logLines().join('\n').toStdString();
    EXPECT_TRUE(okLines.first().contains(bars)) << okLines.first().toStdString();
    EXPECT_TRUE(okLines.first().contains(first)) << okLines.first().toStdString();
    EXPECT_TRUE(okLines.first().contains(QStringLiteral(".DXF"))) << okLines.first().toStdString();
    if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        QProcess text;
        text.start("pdftotext", {"-layout", bars, "-"});
        ASSERT_TRUE(text.waitForFinished(60000));
        const QString out = QString::fromUtf8(text.readAll());
        EXPECT_TRUE(out.contains("SOCKELLEISTE 60 BUCHE | A:0,0 | S:3,0")) << out.toStdString();
        EXPECT_TRUE(out.contains("KANTHOLZ 44X44 FICHTE"));
    }
}

} // namespace

// ---------------------------------------------------------------- a display

namespace {
// A seam with a person at the display: it answers from its queue and records
// what would have been shown.
class AttendedDialogs : public platform::ScriptedDialogs {
public:
    bool interactive() const override { return true; }
};

class BatchWithDisplayTest : public masterfixture::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        QDir::setCurrent(home.path());
        settings::set("StammdatenAutomatischAbfragen", true);
        OrderHooks().CheckNewEdges = [](int row) { CheckNewEdges(row); };
        InstallOrderFileMasterDataCalls();
        ResetBatchHooks();
        BatchHooks().CloseMainWindow = [] {};
    }
    void TearDown() override
    {
        ResetBatchHooks();
        Program().BatchRunning = false;
        MasterDataTest::TearDown();
    }
};
} // namespace

TEST_F(BatchWithDisplayTest, AQuestionOnTheWayIsNotShownAndCreatesNoMasterData)
{
    // An order whose edge is not in the edge table.
    OrderGrid& q = Order().SG_Quorix;
    q.SetRowCount(2);
    q.SetCell(ColMenge, 1, "1");
    q.SetCell(ColKanteVorne, 1, "Eiche 2");
    Order().CurrentOrderFile = home.file("Kante.WOP");
    ASSERT_TRUE(OrderFileWrite(false, false, false));
    Order().Reset();

    auto attended = std::make_unique<AttendedDialogs>();
    AttendedDialogs* person = attended.get();
    auto previous = platform::setDialogs(std::move(attended));
    person->queueButton(platform::Button::Ok);
    home.writeFile("a.bat", "LOGFILE=N\r\nÖFFNEN=Kante.WOP\r\nMELDUNG=Fertig\r\n");
    const bool ok = RunBatchScript(home.file("a.bat"));
    const QStringList shown = person->askedTexts();

    // The edge the table lacks is an error of the run: the script goes on
    // to its message, and the run ends failed, with its report.
    EXPECT_FALSE(ok);
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Kante \"Eiche 2\" nicht vorhanden!"))) << BatchErrors.toStdString();
    // Only what the script asks for reached the display (its message and
    // the run's report); the edge question was not asked and created
    // nothing.
    ASSERT_EQ(shown.size(), 2) << shown.join('\n').toStdString();
    EXPECT_EQ(shown.first(), QStringLiteral("Fertig"));
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("In der automatischen Optimierung ist ein Fehler aufgetreten.")));
    EXPECT_FALSE(LocateKey("Eiche 2", Kanten));

    // Outside a batch the person is asked and may say Yes.
    Program().BatchRunning = false;
    person->clearAsked();
    person->queueButton(platform::Button::Yes);
    OrderFileRead(home.file("Kante.WOP"));
    const QStringList asked = person->askedTexts();
    platform::setDialogs(std::move(previous));
    EXPECT_EQ(asked, QStringList{"Kante \"Eiche 2\" nicht vorhanden!\r\nSoll die Kante neu erfasst werden?"});
    EXPECT_TRUE(LocateKey("Eiche 2", Kanten));
}

TEST_F(ImportDefinitionTest, BatchImportOfAMissingBoardAndEdgeAsksNothingAndLogsBoth)
{
    ResetBatchHooks();
    BatchHooks().CloseMainWindow = [] {};
    BatchErrors.clear();
    home.writeFile("auftrag.csv", "T1;2;NEU99;500;300;ABS9\r\n");
    const QString def = definition(QStringLiteral("batch.IMP"), QStringLiteral("*.csv"),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("5"),
                                    QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("S_Preis")});
    home.writeFile("a.bat", ("LOGFILE=N\r\nCSV_DATEI=" + home.file("auftrag.csv").toUtf8() + "\r\nIMPORT IMP="
                             + def.toUtf8() + "\r\n"));
    RunBatchScript(home.file("a.bat"));
    Program().BatchRunning = false;
    for (const platform::DialogRequest& r : seam->asked())
        EXPECT_TRUE(r.kind == platform::DialogRequest::Kind::TimedNotice || r.kind == platform::DialogRequest::Kind::Message)
            << r.text.toStdString();
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Platte \"NEU99\" nicht vorhanden!"))) << BatchErrors.toStdString();
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Kante \"ABS9\""))) << BatchErrors.toStdString();
    EXPECT_FALSE(LocateKey(QStringLiteral("NEU99"), Platten));
    EXPECT_EQ(cell(1, 1), QStringLiteral("T1"));
    ResetBatchHooks();
}

TEST_F(DocumentFrameTest, BatchWritesQuietlyIntoItsPdfFolderAndLogsTheFile)
{
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(2);
    g.SetCell(2, 1, "1");
    g.SetCell(4, 1, "SPAN");
    g.SetCell(5, 1, "500");
    g.SetCell(6, 1, "300");
    writing = {{1, "Schnittplan"}};
    // Plans are printed from a result.
    Order().OptimisationResult = QStringList{QStringLiteral("P|SPAN|19|2800|2070|4|10|0|1|F|0")};
    ResetBatchHooks();
    BatchHooks().CloseMainWindow = [] {};
    Frame().reset();
    Batch() = BatchState();
    QDir(home.path()).mkdir("batch");
    home.writeFile("a.bat", "LOGFILE=QUORIX.LOG\r\nPDF DIR=" + home.file("batch").toUtf8() + "\r\nPDF SCHNITTPLAN\r\n");
    EXPECT_TRUE(RunBatchScript(home.file("a.bat")));
    Program().BatchRunning = false;
    ResetBatchHooks();
    const QString file = QDir(home.file("batch")).absoluteFilePath("Meier_Schnittplan.PDF");
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(codepage::fromAnsi(home.readFile("QUORIX.LOG")).contains("[OK] " + file));
    EXPECT_EQ(PrintOutputSettings().OutputMode, 2);
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_TRUE(opened(0).isEmpty());
}
