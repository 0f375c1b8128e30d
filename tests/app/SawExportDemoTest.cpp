// The saw, laser, job and edge exports of the machine export on the
// optimised demo order, and "EXPORT ALTENDORF" of a batch run.

#include "app/Batch.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "app/StartUp.h"
#include "app/MainWindow.h"
#include "export/GibenFiles.h"
#include "export/Services.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/LibText.h"
#include "platform/Settings.h"
#include "workspace/ResultLine.h"
#include "tests/app/DemoWorkspaceFixture.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

QStringList crlfLines(const QByteArray& bytes)
{
    QStringList l = codepage::fromAnsi(bytes).split(QStringLiteral("\r\n"));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

QStringList filesIn(const QString& folder, const QString& pattern)
{
    QStringList l = QDir(folder).entryList({pattern}, QDir::Files);
    l.sort();
    return l;
}

// Every number of a ";"-separated record from its third character on.
bool anyNegative(const QString& line) { return line.contains(QRegularExpression(QStringLiteral("[;(\"]-\\d"))); }

} // namespace

TEST_F(DemoWorkspaceTest, MachineExportsOfTheOptimisedDemoOrder)
{
    ASSERT_NO_FATAL_FAILURE(startOptimisedDemoOrder());
    const QStringList result = Order().OptimisationResult;
    const resultline::ParsedResult parsed = resultline::parseResult(result);
    settings::set("Restplatten_verbuchen", 0);
    const QString shop = home.file("werkstatt");
    ASSERT_TRUE(QDir().mkpath(shop));
    settings::set("Werkstattpfad", shop);

    // 1: Schelling, into the workshop folder.
    RunMachineExport(true, 1);
    const QStringList sch = crlfLines(QFile(shop + "/Kueche.SCH").exists() ? home.readFile("werkstatt/Kueche.SCH") : "");
    ASSERT_FALSE(sch.isEmpty());
    EXPECT_TRUE(sch[0].startsWith("I Kueche ")) << sch[0].toStdString();
    EXPECT_FALSE(sch.filter(QRegularExpression("^T ")).isEmpty());

    // 3: GIBEN. Every plan is written; plans that need more than the
    // format's four cut levels come with recut plans (played in
    // SawProgramsPlayTest). The files on disk are the writer's records.
    BatchErrors.clear();
    RunMachineExport(true, 3);
    EXPECT_TRUE(BatchErrors.isEmpty()) << BatchErrors.toStdString();
    GibenRefusal refusal;
    const QList<GibenFile> ac = GibenFiles(result, settings::checked("Anschnitt_links"),
                                           settings::checked("Anschnitt_oben"), &refusal);
    EXPECT_FALSE(refusal.any()) << refusal.notice().toStdString();
    ASSERT_FALSE(ac.isEmpty());
    EXPECT_EQ(filesIn(shop, "Kueche*.AC").size(), ac.size());
    // Fixed widths, and every part block yields a record of its material
    // carrying its row.
    int headers = 0;
    QStringList recordRows, blockRows;
    for (const GibenFile& f : ac) {
        EXPECT_EQ(crlfLines(home.readFile("werkstatt/Kueche" + f.suffix + ".AC")), f.lines);
        for (const QString& l : f.lines) {
            EXPECT_TRUE(l.size() == 36 || l.size() == 30) << l.toStdString();
            EXPECT_FALSE(l.mid(15).contains('-')) << l.toStdString();
            headers += l.size() == 36;
            if (l.size() == 30 && l.mid(21, 2) != "00")
                recordRows << l.left(18) + l.mid(21, 2);
        }
    }
    int boardPlans = 0;
    for (const resultline::PlanView& p : parsed.plans) {
        if (p.header.isBar())
            continue;
        ++boardPlans;
        for (const resultline::BlockRecord& t : p.parts)
            blockRows << GibenText(p.header.material, 15) + GibenNumber(p.header.thickness, 3)
                    + QString::number(t.row()).rightJustified(2, '0');
    }
    EXPECT_GT(headers, boardPlans);
    EXPECT_FALSE(blockRows.isEmpty());
    for (const QString& b : blockRows)
        EXPECT_TRUE(recordRows.contains(b)) << "no cut yields " << b.toStdString();

    // 6: laser files, one per physical board, with every piece.
    RunMachineExport(true, 6);
    const QStringList lcf = filesIn(shop, "*.LCF");
    int boards = 0;
    qint64 pieces = 0;
    for (const resultline::PlanView& p : parsed.plans) {
        boards += p.header.count;
        for (const QList<resultline::BlockRecord>* list : {&p.parts, &p.series, &p.offcuts})
            for (const resultline::BlockRecord& b : *list)
                pieces += b.width > 1 ? qint64(b.pieces()) * p.header.count : 0;
    }
    EXPECT_EQ(lcf.size(), boards);
    qint64 written = 0;
    for (const QString& f : lcf) {
        const QStringList l = crlfLines(home.readFile("werkstatt/" + f));
        ASSERT_GE(l.size(), 2);
        EXPECT_EQ(l.size() - 2, l[1].toInt()) << f.toStdString();
        written += l.size() - 2;
    }
    EXPECT_EQ(written, pieces);

    // 7: Altendorf, one file per plan with parts, every figure in the board.
    RunMachineExport(true, 7);
    const QStringList saw = filesIn(shop, "Kueche.*.SAW");
    ASSERT_FALSE(saw.isEmpty());
    EXPECT_EQ(saw.first(), "Kueche.0001.SAW");
    for (const QString& f : saw) {
        const QStringList l = crlfLines(home.readFile("werkstatt/" + f));
        ASSERT_GT(l.size(), 33);
        EXPECT_FALSE(l.filter("ACUT (").isEmpty()) << f.toStdString();
        for (const QString& x : l)
            EXPECT_FALSE(anyNegative(x)) << f.toStdString() << ": " << x.toStdString();
    }

    // 12: the AutoPanelSizer job, well-formed.
    RunMachineExport(true, 12);
    QFile job(shop + "/Kueche_run.XML");
    ASSERT_TRUE(job.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(job.readAll());
    int parts = 0;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("Part"))
            ++parts;
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_GT(parts, 0);

    // 13: edge data by a definition file of the home folder.
    ASSERT_TRUE(home.writeFile("kanten.def", "[SETUP]\r\nEinheit=1mm\r\nSeparator=;\r\nExtension=.KAN\r\n"
                                             "ExportPfad=" + shop.toUtf8() + "\r\n[Kopfzeile]\r\nDateiname:9\r\n"
                                             "[Kante1]\r\nLFD:6\r\nLänge:5\r\n[Kante2]\r\nKantenBezeichnung:20\r\n"
                                             "[Kante3]\r\nStück:3\r\n"));
    MainSettings().KantenExport = "kanten.def";
    Order().CurrentOrderFile = home.file("Kueche.WOP");
    RunMachineExport(true, 13);
    const QStringList kan = crlfLines(home.readFile("werkstatt/Kueche.KAN"));
    int edged = 0;
    const OrderGrid& g = Order().SG_Quorix;
    for (int r = 1; r < g.RowCount(); ++r) {
        bool any = false;
        for (int c = ColKanteVorne; c <= ColKanteRechts; ++c)
            any = any || !g.Cell(c, r).isEmpty();
        if (any && !g.Cell(ColMaterial, r).isEmpty())
            edged += int(RoundHalfAway(ParseFloat(g.Cell(ColMenge, r), 0)));
    }
    ASSERT_GT(edged, 0);
    // The header is the first line; the piece lines follow, then one empty line.
    EXPECT_EQ(kan.size(), 1 + edged + 1);
    EXPECT_EQ(kan.value(0), "Kueche   ;");
    EXPECT_EQ(kan.last(), "");
    // Fields the text tables lack read as empty, without a word per piece.
    EXPECT_TRUE(seam->askedTexts().filter("Spalte").isEmpty()) << seam->askedTexts().join('|').toStdString();
    MainSettings().KantenExport.clear();
}

// "EXPORT ALTENDORF" of a batch run writes the saw files of the optimised
// order and starts nothing.
TEST(SawExportProgram, BatchAltendorfExport)
{
    testsupport::TempHome home;
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    ASSERT_TRUE(home.writeFile("a.0009.SAW", "old"));
    home.writeFile("a.bat", codepage::toAnsi(QStringLiteral(
                                "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nEXPORT ALTENDORF=a.SAW\r\n")));
    QProcess p;
    testsupport::startBatchProgram(p, home.path(), QStringLiteral("a.bat"), home.path());
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
    EXPECT_EQ(p.exitCode(), 0) << log.toStdString();
    const QStringList saw = filesIn(home.path(), "a.*.SAW");
    ASSERT_FALSE(saw.isEmpty()) << log.toStdString();
    EXPECT_EQ(saw.first(), "a.0001.SAW");
    EXPECT_FALSE(saw.contains("a.0009.SAW") && home.readFile("a.0009.SAW") == "old");
    EXPECT_TRUE(home.readFile("a.0001.SAW").startsWith("; ALTENDORF CATS template  templcut.txt\r\n"));
}

// A batch export line on an order not optimised writes nothing: the line
// fails with the reason in the log and the run ends with an exit code.
TEST(SawExportProgram, BatchExportLinesOfAnOrderNotOptimisedFail)
{
    for (const char* line : {"EXPORT HOLZMA=k.PTX", "EXPORT ALTENDORF=k.SAW"}) {
        testsupport::TempHome home;
        ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
        home.writeFile("a.bat", codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\n")
                                                 + QLatin1String(line) + QStringLiteral("\r\nSPEICHERN\r\n")));
        QProcess p;
        testsupport::startBatchProgram(p, home.path(), QStringLiteral("a.bat"), home.path());
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
        EXPECT_NE(p.exitCode(), 0) << line << "\n" << log.toStdString();
        const QString after = log.mid(log.indexOf(QLatin1String(line)));
        EXPECT_TRUE(after.contains("noch nicht optimiert")) << line << "\n" << log.toStdString();
        EXPECT_TRUE(after.contains("[FEHLER]")) << line << "\n" << log.toStdString();
        EXPECT_FALSE(after.contains("[OK]")) << line << "\n" << log.toStdString();
        EXPECT_FALSE(after.contains("SPEICHERN")) << line << "\n" << log.toStdString(); // the run stopped there
        EXPECT_TRUE(filesIn(home.path(), "k.*").isEmpty()) << line;
    }
}

namespace {

using SawFiles = QMap<QString, QByteArray>; // name -> content

// The saw files of the export "a.SAW" in the folder, hidden ones (of a set
// being written) too, and the other files that look like them.
SawFiles sawFilesIn(const QString& folder)
{
    SawFiles files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name == "a.bat" || (!name.startsWith("a.") && !name.startsWith(".a.") && !name.endsWith(".satz")))
            continue;
        QFile f(QDir(folder).filePath(name));
        files[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?");
    }
    return files;
}

void laySawFiles(const QString& folder, const SawFiles& files)
{
    for (const QString& name : sawFilesIn(folder).keys())
        QFile::remove(QDir(folder).filePath(name));
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile f(QDir(folder).filePath(it.key()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(it.value());
    }
}

// The names, and the first bytes of each.
std::string names(const SawFiles& files)
{
    QStringList l;
    for (auto it = files.begin(); it != files.end(); ++it)
        l << it.key() + '=' + QString::fromLatin1(it.value().left(6)).simplified();
    return l.join(' ').toStdString();
}

struct BatchRun {
    bool killed = false;
    int exitCode = -1;
    QString log;
};

BatchRun runBatch(const testsupport::TempHome& home, const QByteArray& script, long killStep)
{
    home.writeFile("a.bat", codepage::toAnsi(QString::fromUtf8(script)));
    QFile::remove(home.file("QUORIX.LOG"));
    QProcess p;
    if (killStep > 0)
        qputenv("QUORIX_FILESET_KILL_STEP", QByteArray::number(killStep));
    testsupport::startBatchProgram(p, home.path(), QStringLiteral("a.bat"), home.path());
    qunsetenv("QUORIX_FILESET_KILL_STEP");
    BatchRun run;
    EXPECT_TRUE(p.waitForStarted());
    EXPECT_TRUE(p.waitForFinished(120000));
    run.killed = p.exitStatus() == QProcess::CrashExit;
    run.exitCode = p.exitCode();
    run.log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
    return run;
}

} // namespace

// "EXPORT ALTENDORF" of a batch run killed at each step of writing its set
// of saw files: once the folder is put in order (as the next write of the
// set does first), the set is the whole old one or the whole new one, and
// the batch run again writes the whole new set and leaves nothing behind.
TEST(SawExportProgram, AKillAtAnyStepOfTheExportLeavesTheWholeOldOrTheWholeNewSet)
{
    testsupport::TempHome home;
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    // The optimised order, saved; the export of it is the new set.
    const BatchRun first = runBatch(home, "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nSPEICHERN\r\n"
                                     "EXPORT ALTENDORF=a.SAW\r\n", 0);
    ASSERT_EQ(first.exitCode, 0) << first.log.toStdString();
    const SawFiles newSet = sawFilesIn(home.path());
    ASSERT_GE(newSet.size(), 2) << names(newSet);
    // The old set: two files more than the new one, the other files of the
    // folder beside it.
    SawFiles oldSet;
    for (int n = 1; n <= newSet.size() + 2; ++n)
        oldSet[QStringLiteral("a.%1.SAW").arg(n, 4, 10, QLatin1Char('0'))] = "alt " + QByteArray::number(n);
    const SawFiles foreign = {{"a.txt", "fremd"}, {".a.0001.SAW.fremd", "fremd"}};
    auto with = [&](SawFiles files) {
        for (auto it = foreign.begin(); it != foreign.end(); ++it)
            files[it.key()] = it.value();
        return files;
    };
    const QByteArray script = "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nEXPORT ALTENDORF=a.SAW\r\n";
    int oldSeen = 0, newSeen = 0;
    long step = 1;
    for (;; ++step) {
        laySawFiles(home.path(), with(oldSet));
        const BatchRun killed = runBatch(home, script, step);
        if (!killed.killed) {
            EXPECT_EQ(killed.exitCode, 0) << killed.log.toStdString();
            EXPECT_TRUE(sawFilesIn(home.path()) == with(newSet)) << names(sawFilesIn(home.path()));
            break;
        }
        // Put in order in a copy (a record names its files relative to
        // itself), as the next write of the set does first.
        const SawFiles left = sawFilesIn(home.path());
        {
            testsupport::TempHome copy;
            laySawFiles(copy.path(), left);
            atomicfile::finishInterruptedSets(copy.path());
            const SawFiles after = sawFilesIn(copy.path());
            const bool whollyOld = after == with(oldSet), whollyNew = after == with(newSet);
            EXPECT_TRUE(whollyOld || whollyNew) << "killed at " << step << ": " << names(after);
            oldSeen += whollyOld;
            newSeen += whollyNew;
        }
        // The batch run again (after every third kill: a run costs the
        // program's start; the states between are of the same kinds).
        if (step % 3 != 1)
            continue;
        const BatchRun again = runBatch(home, script, 0);
        EXPECT_EQ(again.exitCode, 0) << again.log.toStdString();
        EXPECT_TRUE(sawFilesIn(home.path()) == with(newSet))
            << "killed at " << step << ": " << names(left) << "\nafter: " << names(sawFilesIn(home.path()));
    }
    EXPECT_GT(step, 3 * newSet.size());
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
}

// A set of saw files cut off in its switch is finished or undone when the
// program next starts on its folder: the home folder, or a folder the
// settings name for saw files (here the export folder, set in QUORIX.INI).
// No reader meets half a set after the next start, whatever the run after
// it does.
TEST(SawExportProgram, ASetCutOffIsPutInOrderWhenTheProgramNextStarts)
{
    testsupport::TempHome home;
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    ASSERT_TRUE(QDir(home.path()).mkdir("saege"));
    const QString saw = home.file("saege");
    QByteArray ini = home.readFile("QUORIX.INI");
    ini.replace("[Grundwerte]\r\n", "[Grundwerte]\r\nExportpfad=" + codepage::toAnsi(saw) + "\r\n");
    ASSERT_TRUE(home.writeFile("QUORIX.INI", ini));
    for (const QString& folder : {saw, home.path()}) {
        SCOPED_TRACE(folder == saw ? "export folder" : "home folder");
        const QString target = QDir(folder).filePath("a.SAW");
        const BatchRun first = runBatch(home, "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nSPEICHERN\r\n"
                                              "EXPORT ALTENDORF=" + target.toUtf8() + "\r\n", 0);
        ASSERT_EQ(first.exitCode, 0) << first.log.toStdString();
        const SawFiles newSet = sawFilesIn(folder);
        ASSERT_GE(newSet.size(), 2) << names(newSet);
        SawFiles oldSet;
        for (int n = 1; n <= newSet.size() + 1; ++n)
            oldSet[QStringLiteral("a.%1.SAW").arg(n, 4, 10, QLatin1Char('0'))] = "alt " + QByteArray::number(n);
        const QByteArray script = "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nEXPORT ALTENDORF=" + target.toUtf8() + "\r\n";
        int cutOff = 0;
        for (long step = 1;; ++step) {
            laySawFiles(folder, oldSet);
            if (!runBatch(home, script, step).killed)
                break;
            const SawFiles left = sawFilesIn(folder);
            if (left == oldSet || left == newSet)
                continue;
            ++cutOff;
            // The next start, of a run that writes no saw file.
            const BatchRun next = runBatch(home, "LOGFILE=QUORIX.LOG\r\n", 0);
            EXPECT_EQ(next.exitCode, 0) << next.log.toStdString();
            const SawFiles after = sawFilesIn(folder);
            EXPECT_TRUE(after == oldSet || after == newSet) << "killed at " << step << ": " << names(left)
                                                             << "\nafter the next start: " << names(after);
        }
        EXPECT_GT(cutOff, 3);
    }
}
