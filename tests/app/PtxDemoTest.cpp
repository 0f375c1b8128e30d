// The panel-saw exports on the optimised demo order: "EXPORT HOLZMA" of a
// batch, and the machine export's entries "HOLZMA" and "scm group" with their
// dialog. The files are read back with Python's csv and configparser as a
// saw's reader would split them.

#include "app/Batch.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "app/StartUp.h"
#include "app/ToolDialogs.h"
#include "app/MainWindow.h"
#include "export/ExportFiles.h"
#include "export/PtxExport.h"
#include "export/ScmPrograms.h"
#include "export/Services.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/LibText.h"
#include "foundation/Grid.h"
#include "platform/Settings.h"
#include "workspace/ResultLine.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/OutsideTools.h"

#include <algorithm>
#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include "workspace/OrderErrors.h"

#include <gtest/gtest.h>

namespace {

// Field counts of the fixed sections, checked on every record.
const char* const ptxCheck = R"(
import csv, sys
counts = {'HEADER': 6, 'JOBS': 12, 'PARTS_REQ': 12, 'PARTS_INF': 19, 'BOARDS': 14, 'MATERIALS': 22,
          'OFFCUTS': 9, 'PATTERNS': 11, 'CUTS': 11}
seen = {}
with open(sys.argv[1], newline='', encoding='cp1252') as f:
    for row in csv.reader(f, skipinitialspace=True):
        seen[row[0]] = seen.get(row[0], 0) + 1
        n = counts.get(row[0])
        if n is not None and len(row) != n:
            print('BAD', len(row), row)
print(' '.join('%s=%d' % (k, seen[k]) for k in sorted(seen)))
)";

const char* const scmCheck = R"(
import configparser, sys
for name in sys.argv[1:]:
    cp = configparser.RawConfigParser()
    cp.optionxform = str
    cp.read(name, encoding='cp1252')
    righe = cp['Righe']
    n = int(righe['NumeroRighe'])
    if len(righe) - 1 != n:
        print('BAD righe', name)
    if 'Dati' in cp:
        if len(cp['Dati']) - 1 != int(cp['Dati']['NumeroDati']):
            print('BAD dati', name)
        # Read by position: sixteen fields, each followed by a comma.
        for k, v in cp['Dati'].items():
            if k != 'NumeroDati' and len(v.split(',')) != 17:
                print('BAD fields', name, k, v)
        if len(cp['Riferimenti']) != n:
            print('BAD riferimenti', name)
        refs = [v for v in cp['Riferimenti'].values() if v]
        if not refs:
            print('BAD no part', name)
print('OK', len(sys.argv) - 1)
)";

class PtxDemoTest : public DemoWorkspaceTest {
protected:
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(startOptimisedDemoOrder());
        stackTheMdfPlan();
        settings::set("TE_Schnitthoehe", "80");
    }
    void TearDown() override
    {
        SetToolDialogRunner({});
        DemoWorkspaceTest::TearDown();
    }

    // A second board cut like the MDF plan: the two are cut in one stack.
    void stackTheMdfPlan()
    {
        QStringList& result = Order().OptimisationResult;
        QStringList mdf;
        for (int i = 0; i < result.size(); ++i) {
            if (!result[i].startsWith("P|MDF 19|"))
                continue;
            mdf << result[i];
            for (int j = i + 1; j < result.size() && !result[j].startsWith('P') && !result[j].startsWith('Z'); ++j)
                mdf << result[j];
            for (int k = 0; k < mdf.size(); ++k)
                result.insert(i + mdf.size() + k, mdf[k]);
            return;
        }
        FAIL() << "no MDF plan";
    }

    static QStringList lines(const QString& path, bool* crlf = nullptr)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = f.readAll();
        if (crlf)
            *crlf = bytes.endsWith("\r\n") && bytes.count('\n') == bytes.count("\r\n");
        QStringList out = codepage::fromAnsi(bytes).split("\r\n");
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
};

} // namespace

TEST_F(PtxDemoTest, BatchExportHolzmaWritesTheWholePtxFile)
{
    start();
    const QStringList result = Order().OptimisationResult;
    home.writeFile("a.bat", "LOGFILE=N\r\nEXPORT HOLZMA=out.PTX\r\n");
    BatchHooks().CloseMainWindow = [] {};
    EXPECT_TRUE(RunBatchScript(home.file("a.bat")));
    Program().BatchRunning = false;
    bool crlf = false;
    const QStringList ptx = lines(home.file("out.PTX"), &crlf);
    ASSERT_FALSE(ptx.isEmpty());
    EXPECT_TRUE(crlf);
    EXPECT_EQ(ptx[0], "HEADER,1.08,out,0,0,1");
    EXPECT_EQ(ptx[1], "JOBS,1,out,out,,,,1,out,out,999,10");
    // Umlauts in the system code page.
    QFile raw(home.file("out.PTX"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains("HDF 8 R\xdc" "CKWAND WEISS"));

    // Every board plan but the stack member has its pattern; every R line of a
    // board plan is an offcut; every T line's part is cut somewhere.
    int boardPlans = 0, offcuts = 0;
    QSet<int> rows;
    for (const resultline::PlanView& p : resultline::parseResult(result).plans) {
        if (p.header.isBar())
            continue;
        ++boardPlans;
        offcuts += p.offcuts.size();
        for (const resultline::BlockRecord& t : p.parts)
            rows.insert(t.row());
    }
    EXPECT_EQ(ptx.filter(QRegularExpression("^PATTERNS,")).size(), boardPlans - 1);
    EXPECT_EQ(ptx.filter(QRegularExpression("^OFFCUTS,")).size(), offcuts);
    EXPECT_EQ(ptx.filter(QRegularExpression("^PARTS_REQ,")).size(), rows.size());
    EXPECT_EQ(ptx.filter(QRegularExpression("^MATERIALS,")).size(), 4);
    // The stack: runs 2 and a "(Stapel)" line after every part line of its pattern.
    const QStringList stacked = ptx.filter(QRegularExpression("^PATTERNS,1,\\d+,\\d+,0,2,1,2,,99,99$"));
    ASSERT_EQ(stacked.size(), 1) << ptx.filter("PATTERNS").join('\n').toStdString();
    const QString pattern = stacked[0].section(',', 2, 2).rightJustified(3, ' ');
    const QStringList cuts = ptx.filter(QRegularExpression("^CUTS, 1, " + pattern + ", "));
    int partLines = 0, stackLines = 0;
    for (const QString& l : cuts) {
        if (l.contains("(Stapel)"))
            ++stackLines;
        else if (l.contains(", PART "))
            ++partLines;
    }
    EXPECT_GT(partLines, 0);
    EXPECT_EQ(stackLines, partLines) << cuts.join('\n').toStdString();

    SKIP_WITHOUT_TOOL("python3");
    const testsupport::ToolResult check = testsupport::runTool("python3", {"-c", ptxCheck, home.file("out.PTX")});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_FALSE(check.output.contains("BAD")) << check.output.toStdString();
    EXPECT_TRUE(check.output.contains("HEADER=1 JOBS=1")) << check.output.toStdString();
}

TEST_F(PtxDemoTest, DialogEntriesWriteScmProgramsAndAPtxOfTheChosenMaterials)
{
    start();
    QDir(home.path()).mkpath("werk/saege");
    QDir(home.path()).mkpath("werk/prg");
    // "scm group": every plan with a board gets its program in ..\prg.
    seam->queue(platform::DialogAnswer{platform::Button::Ok, home.file("werk/saege/kueche.SCM"), 4, {}});
    int shown = 0;
    SetToolDialogRunner([&shown](QDialog& d) {
        ++shown;
        return d.objectName() == "PTX_EingabeForm" ? 1 : 0;
    });
    RunMachineExport(false, 5);
    EXPECT_EQ(shown, 1) << BatchErrors.toStdString();
    bool crlf = false;
    const QStringList list = lines(home.file("werk/saege/kueche.SCM"), &crlf);
    EXPECT_TRUE(crlf);
    ASSERT_GE(list.size(), 5);
    EXPECT_EQ(list[1], "Descrizione=QUORIX kueche.SCM");
    QStringList programs;
    for (int i = 5; i < list.size(); ++i) {
        const QString name = list[i].section('=', 1).section(',', 0, 0);
        EXPECT_EQ(name, QString("kueche.%1").arg(i - 4, 3, 10, QChar('0')));
        programs << home.file("werk/prg/" + name);
        EXPECT_TRUE(QFile::exists(programs.last())) << name.toStdString();
    }
    // Every board plan, the stack member too, each followed by the recut
    // programs of its pieces deeper than the saw's cut levels.
    ptx::PtxCollection c;
    const ptx::PtxInput in = CurrentPtxInput(home.file("werk/saege/kueche.SCM"));
    c.materials = ptx::CollectMaterials(in);
    ptx::CollectRecords(in, c);
    const QList<ptx::ScmListEntry> entries = ptx::ScmListEntries(c, "kueche");
    EXPECT_EQ(programs.size(), entries.size());
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const ptx::ScmListEntry& e) { return e.recut < 0; }), 6);
    EXPECT_TRUE(list.last().endsWith(",0")) << "a second program of one material";
    EXPECT_FALSE(QFile::exists(home.file("werk/saege/kueche.001")));

    // "HOLZMA" with the second material unticked: its records and plans are gone.
    seam->queue(platform::DialogAnswer{platform::Button::Ok, home.file("werk/saege/kueche.PTX"), 3, {}});
    QString unticked;
    SetToolDialogRunner([&unticked](QDialog& d) {
        auto& form = static_cast<TPTX_EingabeForm&>(d);
        EXPECT_EQ(form.Model->Rows(), 4);
        EXPECT_FALSE(form.NurSTI->isVisibleTo(&form));
        unticked = form.Model->CellText(1, 2);
        form.Model->SetCellBool(3, 2, false);
        return 1;
    });
    RunMachineExport(false, 4);
    const QStringList ptx = lines(home.file("werk/saege/kueche.PTX"));
    ASSERT_FALSE(ptx.isEmpty());
    EXPECT_EQ(ptx.filter(QRegularExpression("^MATERIALS,")).size(), 3);
    EXPECT_FALSE(ptx.join('\n').contains(unticked)) << unticked.toStdString();
    EXPECT_EQ(ptx.filter(QRegularExpression("^PATTERNS,")).size(), 4);

    SKIP_WITHOUT_TOOL("python3");
    testsupport::ToolResult check = testsupport::runTool("python3", {"-c", ptxCheck, home.file("werk/saege/kueche.PTX")});
    EXPECT_FALSE(check.output.contains("BAD")) << check.output.toStdString();
    check = testsupport::runTool("python3", QStringList{"-c", scmCheck, home.file("werk/saege/kueche.SCM")} + programs);
    EXPECT_EQ(check.output.trimmed(), QString("OK %1").arg(programs.size() + 1)) << check.output.toStdString();
}

// The scm programs read as the saw reads them: each [Dati] line split at
// every comma, the fields taken by position. A part named "W2049,9" and the
// demo's edge "FURNIER 0,6 BUCHE" keep every size and count after them in
// place; over the list's runs every part comes off as often as ordered; the
// notice names what was written in place of the commas.
TEST_F(PtxDemoTest, ScmPartLinesReadByPositionGiveEveryPartItsSizeAndCount)
{
    QByteArray order = home.readFile("Kueche.WOP");
    const QByteArray after = "FURNIER 0,6 BUCHE||||||N|N|N|||||||||||||||||\r\n";
    ASSERT_TRUE(order.contains(after));
    order.replace(after, after + "W2049,9|3|Korpus|MDF 19|700|2049,9|||||||N|N|N|||||||||||||||||\r\n");
    home.writeFile("Kueche.WOP", order);
    // The result as optimised: each piece as often as ordered.
    ASSERT_NO_FATAL_FAILURE(startOptimisedDemoOrder());
    QDir(home.path()).mkpath("werk/saege");
    seam->queue(platform::DialogAnswer{platform::Button::Ok, home.file("werk/saege/kueche.SCM"), 4, {}});
    SetToolDialogRunner([](QDialog& d) { return d.objectName() == "PTX_EingabeForm" ? 1 : 0; });
    seam->clearAsked();
    EXPECT_TRUE(RunMachineExport(false, 5)) << BatchErrors.toStdString();

    ptx::PtxCollection c;
    const ptx::PtxInput in = CurrentPtxInput(home.file("werk/saege/kueche.SCM"));
    c.materials = ptx::CollectMaterials(in);
    ptx::CollectRecords(in, c);
    const OrderGrid& grid = Order().SG_Quorix;
    int w2049 = 0, top = 0;
    for (int r = 1; r <= grid.DataRowCount(); ++r) {
        if (grid.Cell(1, r) == "W2049,9")
            w2049 = r;
        if (grid.Cell(7, r) == "FURNIER 0,6 BUCHE")
            top = r;
    }
    ASSERT_GT(w2049, 0);
    ASSERT_GT(top, 0);

    // The list and its programs, each [Dati] line split at every comma.
    const QStringList list = lines(home.file("werk/saege/kueche.SCM"));
    QMap<int, qint64> cut;           // pieces of each part number over all runs
    QMap<int, QStringList> read;     // the fields of each part number
    int dataLines = 0;
    for (const QString& entry : list.filter(QRegularExpression("^\\d+="))) {
        const QStringList e = entry.section('=', 1).split(',');
        ASSERT_EQ(e.size(), 3) << entry.toStdString();
        const qint64 runs = e[1].toLongLong();
        QString section;
        for (const QString& l : lines(home.file("werk/saege/" + e[0]))) {
            if (l.startsWith('[')) {
                section = l;
                continue;
            }
            if (section != "[Dati]" || l.isEmpty() || l.startsWith("NumeroDati="))
                continue;
            ++dataLines;
            const QStringList f = l.section('=', 1).split(',');
            ASSERT_EQ(f.size(), 17) << e[0].toStdString() << ": " << l.toStdString();
            EXPECT_EQ(f[16], "");
            EXPECT_EQ(f[2], f[9]) << l.toStdString();
            EXPECT_EQ(f[5], l.section('=', 0, 0)) << l.toStdString();
            bool ok = false;
            const int n = f[5].toInt(&ok);
            ASSERT_TRUE(ok && n >= 1 && n <= c.parts.size()) << l.toStdString();
            cut[n] += f[2].toLongLong() * runs;
            read[n] = f;
        }
    }
    EXPECT_GT(dataLines, 10);
    EXPECT_EQ(read.size(), c.parts.size()) << "every part of the order in a program";
    // Every part by its number: its row's sizes where the saw reads them,
    // its pieces as often as the row orders them.
    for (auto it = read.begin(); it != read.end(); ++it) {
        const ptx::PtxPart& p = c.parts[it.key() - 1];
        ASSERT_GT(p.row, 0);
        const QStringList& f = it.value();
        SCOPED_TRACE(f.join(',').toStdString());
        EXPECT_DOUBLE_EQ(f[7].toDouble(), TextToFloat(grid.Cell(5, p.row)));
        EXPECT_DOUBLE_EQ(f[8].toDouble(), TextToFloat(grid.Cell(6, p.row)));
        EXPECT_EQ(cut[it.key()], TextToInt(grid.Cell(2, p.row)));
    }
    const auto fieldsOf = [&](int row) {
        for (auto it = read.begin(); it != read.end(); ++it)
            if (c.parts[it.key() - 1].row == row)
                return it.value();
        return QStringList();
    };
    const QStringList w = fieldsOf(w2049);
    ASSERT_EQ(w.size(), 17) << "no [Dati] line for W2049,9";
    EXPECT_EQ(w.mid(6, 4), QStringList({"W2049.9", "700.0", "2049.9", w[2]}));
    const QStringList t = fieldsOf(top);
    ASSERT_EQ(t.size(), 17) << "no [Dati] line for the worktop";
    EXPECT_EQ(t.mid(6, 4), QStringList({"Arbeitsplatte", "3600.0", "600.0", "1"}));
    EXPECT_EQ(t[15], "FURNIER 0.6 BUCHE");

    // Said once, with the program files in place.
    QStringList told = seam->askedTexts();
    told.removeIf([](const QString& text) { return !text.startsWith("In den scm-Programmen"); });
    ASSERT_EQ(told.size(), 1) << seam->askedTexts().join('\n').toStdString();
    EXPECT_TRUE(told[0].contains(QString("Zeile %1, Kennung: \"W2049,9\" steht als \"W2049.9\"").arg(w2049)));
    EXPECT_TRUE(told[0].contains(
        QString("Zeile %1, Kante vorne: \"FURNIER 0,6 BUCHE\" steht als \"FURNIER 0.6 BUCHE\"").arg(top)));

    // A list named with a comma would split at it: nothing is written.
    seam->queue(platform::DialogAnswer{platform::Button::Ok, home.file("werk/saege/kueche,2.SCM"), 4, {}});
    EXPECT_FALSE(RunMachineExport(false, 5));
    EXPECT_FALSE(QFile::exists(home.file("werk/saege/kueche,2.SCM")));
    EXPECT_FALSE(QFile::exists(home.file("werk/saege/kueche,2.001")));
}

// The PTX/scm option dialog closed without OK is a cancel, as a cancelled
// file dialog is: nothing written, nothing marked, nothing said.
TEST_F(PtxDemoTest, AnOptionDialogClosedWithoutOkEndsQuietly)
{
    start();
    SetToolDialogRunner([](QDialog&) { return 0; });
    for (const int entry : {4, 5}) {
        SCOPED_TRACE(entry);
        Order().Header.set("ExportStatus", false);
        Order().Header.setHint("ExportStatus", "vorher");
        const QString file = home.file(entry == 4 ? "abbruch.PTX" : "abbruch.SCM");
        seam->queue(platform::DialogAnswer{platform::Button::Ok, file, entry - 1, {}});
        seam->clearAsked();
        BatchErrors.clear();
        const int failures = ReportedExportFailures();
        EXPECT_FALSE(RunMachineExport(false, entry));
        EXPECT_EQ(ReportedExportFailures(), failures);
        QStringList told = seam->askedTexts();
        told.removeIf([](const QString& t) { return t.isEmpty(); }); // the file dialog
        EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
        EXPECT_TRUE(BatchErrors.isEmpty()) << BatchErrors.toStdString();
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_FALSE(Order().Header.checked("ExportStatus"));
        EXPECT_EQ(Order().Header.hint("ExportStatus"), "vorher");
    }
}

// For Dorna: the second PTX file goes to BAZPfad and the stock-retrieval list
// beside it; "Nur STI" writes the list alone.
TEST_F(PtxDemoTest, DornaGetsTheStockRetrievalListAndTheMachineCopy)
{
    start();
    Frame().CustomerName = "Dorna";
    QDir(home.path()).mkpath("baz");
    settings::set("BAZPfad", home.file("baz"));
    home.writeFile("a.bat", "LOGFILE=N\r\nEXPORT HOLZMA=out.PTX\r\n");
    BatchHooks().CloseMainWindow = [] {};
    EXPECT_TRUE(RunBatchScript(home.file("a.bat")));
    Program().BatchRunning = false;
    const QStringList ptx = lines(home.file("out.PTX"));
    ASSERT_FALSE(ptx.isEmpty());
    EXPECT_EQ(lines(home.file("baz/out.PTX")), ptx);
    EXPECT_FALSE(QFile::exists(home.file("out.TXT")));
    ASSERT_TRUE(QFile::exists(home.file("baz/out.TXT")));
    bool crlf = true;
    const QStringList sti = lines(home.file("baz/out.TXT"), &crlf);
    EXPECT_GE(sti.size(), 4);
    for (const QString& l : sti) {
        const QStringList f = l.split('\t');
        EXPECT_EQ(f.size(), 10) << l.toStdString();
        EXPECT_EQ(f.value(2), "TAKE");
        EXPECT_TRUE(QRegularExpression("^-?\\d+\\.\\d\\d$").match(f.value(1)).hasMatch()) << l.toStdString();
    }
    EXPECT_TRUE(crlf);
    // Every part record carries the coatings and the customer's fields.
    for (const QString& l : ptx.filter(QRegularExpression("^PARTS_UDI,")))
        EXPECT_TRUE(l.endsWith(",Lindenweg 3,,88250 Weingarten,0751 98765")) << l.toStdString();

    // "Nur STI": the list, no saw file.
    settings::set("BAZPfad", QString());
    seam->queue(platform::DialogAnswer{platform::Button::Ok, home.file("nur.PTX"), 3, {}});
    QStringList shown;
    SetToolDialogRunner([&shown](QDialog& d) {
        shown << d.objectName();
        if (d.objectName() == "PTX_EingabeForm") {
            EXPECT_TRUE(static_cast<TPTX_EingabeForm&>(d).NurSTI->isVisibleTo(&d));
            return 2;
        }
        return int(QDialog::Accepted);
    });
    RunMachineExport(false, 4);
    EXPECT_EQ(shown, QStringList({"PTX_EingabeForm", "STIForm"}));
    EXPECT_FALSE(QFile::exists(home.file("nur.PTX")));
    EXPECT_TRUE(QFile::exists(home.file("nur.TXT")));
}

// A PTX file that cannot be written fails the batch line and leaves no file.
TEST_F(PtxDemoTest, AFileNotWrittenFailsTheBatchLine)
{
    start();
    atomicfile::setWriteFault([](const QString& path) { return path.endsWith(".PTX"); });
    home.writeFile("a.bat", "LOGFILE=N\r\nEXPORT HOLZMA=out.PTX\r\n");
    BatchHooks().CloseMainWindow = [] {};
    EXPECT_FALSE(RunBatchScript(home.file("a.bat")));
    atomicfile::setWriteFault({});
    Program().BatchRunning = false;
    EXPECT_FALSE(QFile::exists(home.file("out.PTX")));
}
