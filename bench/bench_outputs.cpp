// The whole output chain on the seeded orders of bench/OrderGenerator.h (50,
// 300 and 1500 rows, each row in one of three board materials of the demo
// master data, stock tracking off): the program started on a copy of demo/,
// the order written as an order file, then each step as a batch run of the
// program does it (optimise and save; the plan PDF as one file; one PDF per
// board with a DXF and a JPEG per board; labels; saw files; lists), the run
// of the main window (a person there, the progress window shown), and an
// import of rows with unknown boards. Prints wall time, CPU time and bytes
// written per step, the peak memory of each step (resident, from the step's
// start) and of the order's process.
//
//   bench_outputs [rows ...]          default: 50 300 1500 (each in a process of its own)
//   bench_outputs --one ROWS          one order in this process
//   bench_outputs --import ROWS       the import alone (default 20000 rows)
//   bench_outputs --one ROWS NAME     the steps up to NAME only (open, optimise, window,
//                                     plans, boards, labels), for perf
//
// QUORIX_BENCH_SKIP=window,plans,boards leaves those steps out (the others
// still run), for measuring the later steps alone.
// QUORIX_BENCH_PICTURE_THREADS=N compresses each PDF picture on N threads;
// QUORIX_BENCH_PLAN_THREADS=N draws the plan pictures of a print ahead on N
// threads (1: each when its page is printed).

#include "bench/OrderGenerator.h"
#include "bench/ProcessMeasures.h"

#include "app/Batch.h"
#include "foundation/CommandLine.h"
#include "app/SettingsDialog.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "app/StartUp.h"
#include "app/StockBooking.h"
#include "app/ToolDialogs.h"
#include "app/MainWindow.h"
#include "platform/Codepage.h"
#include "foundation/DataModule.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/MasterDataCheck.h"
#include "masterdata/OrderImport.h"
#include "masterdata/Services.h"
#include "optimiser/OptimisationSetupDialog.h"
#include "workspace/ResultLine.h"
#include "optimiser/OptimisationRun.h"
#include "platform/Dialogs.h"
#include "platform/Memory.h"
#include "platform/PdfWriter.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/LabelFile.h"
#include "reports/LabelSheet.h"
#include "reports/PrintDispatch.h"
#include "reports/Services.h"

#include <QApplication>
#include <QLineEdit>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>

namespace {

const char* const Materials[] = {"SPANPLATTE 19 WEISS", "MDF 19", "SPANPLATTE 16 WEISS"};

// Someone is there: the window's run shows its progress window and plans.
class AttendedDialogs : public platform::ScriptedDialogs {
public:
    bool interactive() const override { return true; }
};

using benchmeasures::cpuSeconds;
// The peak since the last restartPeak().
const auto stepPeakMegabytes = benchmeasures::peakMegabytes;

// The highest peak of the steps before the last restart.
double& earlierPeak()
{
    static double peak = 0;
    return peak;
}

// Each step's peak is measured from the step's start.
void restartPeak()
{
    earlierPeak() = std::max(earlierPeak(), stepPeakMegabytes());
    benchmeasures::clearPeak();
}

// The peak of the whole process.
long peakMegabytes()
{
    return long(std::max(earlierPeak(), stepPeakMegabytes()));
}

struct FolderSize {
    qint64 bytes = 0;
    int files = 0;
};

FolderSize sizeOf(const QString& folder)
{
    FolderSize s;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        s.bytes += it.fileInfo().size();
        ++s.files;
    }
    return s;
}

class Workshop {
public:
    Workshop()
    {
        // QUORIX_BENCH_KEEP set: the folder stays, to look at what was written.
        if (qEnvironmentVariableIsSet("QUORIX_BENCH_KEEP")) {
            dir_.setAutoRemove(false);
            std::fprintf(stderr, "folder: %s\n", qPrintable(dir_.path()));
        }
        const QDir demo(QStringLiteral(QUORIX_DEMO_DIR));
        for (const QString& name : demo.entryList(QDir::Files))
            QFile::copy(demo.filePath(name), file(name));
        // Stock tracking off.
        QFile ini(file(QStringLiteral("QUORIX.INI")));
        ini.open(QIODevice::ReadOnly);
        QByteArray text = ini.readAll();
        ini.close();
        text.replace("Plattenbestand=1", "Plattenbestand=0");
        text.replace("Restbestand=1", "Restbestand=0");
        ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
        ini.write(text);
        ini.close();

        platform::setDialogs(std::make_unique<platform::ScriptedDialogs>());
        InstallDefaultHooks();
        InstallToolHooks();
        Hooks().AppDataSettingsFile = [this] { return file(QStringLiteral("appdata.ini")); };
        info_ = new TInfo;
        form_ = new TForm1(info_);
        InstallSettingsForms();
        CreateOptForm(form_);
        CreatePrintForms();
        const CommandLine line({QStringLiteral("/HOME=") + dir_.path()});
        form_->FormCreate(line);
        InstallStockBooking(form_);
        StartUp(line, *form_);
        BatchHooks().CloseMainWindow = [] {};
        QDir::setCurrent(dir_.path());
    }
    QString file(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    QString path() const { return dir_.path(); }
    TForm1& form() { return *form_; }

    // The generated order as the order file Bench.WOP.
    void writeOrder(int rows)
    {
        const benchorders::Order o = benchorders::generateRows(1, rows, 3);
        OrderModel& order = Order();
        order.Reset();
        OrderGrid& g = order.SG_Quorix;
        g.SetRowCount(int(o.rows.size()) + 1);
        for (const auto& r : o.rows) {
            g.SetCells(ColKennung, r.row, QStringLiteral("P%1").arg(r.row));
            g.SetCells(ColMenge, r.row, QString::number(r.quantity));
            g.SetCells(ColMaterial, r.row, QString::fromLatin1(Materials[r.material]));
            g.SetCells(ColLaenge, r.row, QString::number(r.lengthTenths / 10));
            g.SetCells(ColBreite, r.row, QString::number(r.widthTenths / 10));
        }
        order.CurrentOrderFile = file(QStringLiteral("Bench.WOP"));
        order.OrderModified = true;
        if (!OrderFileWrite(false, false, false))
            std::fprintf(stderr, "Bench.WOP not written\n");
        pieces_ = o.pieces;
    }
    int pieces() const { return pieces_; }

    // Runs the lines as a batch script of the program.
    bool batch(const QString& lines)
    {
        const QString script = file(QStringLiteral("Bench.BAT"));
        codepage::writeAnsiFile(script, QStringLiteral("LOGFILE=N\r\n") + lines);
        Batch() = BatchState();
        const bool ok = RunBatchScript(script);
        Program().BatchRunning = false;
        return ok;
    }

private:
    QTemporaryDir dir_;
    TInfo* info_ = nullptr;
    TForm1* form_ = nullptr;
    int pieces_ = 0;
};

struct Step {
    const char* name = "";
    double wall = 0, cpu = 0, peak = 0;
    FolderSize out;
    bool ok = true;
};

void printHeader()
{
    std::printf("| rows | step | wall s | CPU s | files | MB | peak MB | ok |\n|---:|---|---:|---:|---:|---:|---:|:---:|\n");
}

void printStep(int rows, const Step& s)
{
    std::printf("| %d | %s | %.2f | %.2f | %d | %.1f | %.0f | %s |\n", rows, s.name, s.wall, s.cpu, s.out.files,
                double(s.out.bytes) / 1e6, s.peak, s.ok ? "yes" : "NO");
    std::fflush(stdout);
}

Step timed(const char* name, const QString& outFolder, const std::function<bool()>& run)
{
    Step s;
    s.name = name;
    if (!outFolder.isEmpty()) {
        QDir(outFolder).removeRecursively();
        QDir().mkpath(outFolder);
    }
    QElapsedTimer t;
    restartPeak();
    const double cpu0 = cpuSeconds();
    t.start();
    s.ok = run();
    s.wall = double(t.nsecsElapsed()) / 1e9;
    s.cpu = cpuSeconds() - cpu0;
    s.peak = stepPeakMegabytes();
    if (!outFolder.isEmpty())
        s.out = sizeOf(outFolder);
    return s;
}

// An AO/TP file of `rows` rows whose boards are in no master table.
Step importUnknownBoards(Workshop& w, int rows)
{
    QStringList lines{QStringLiteral("Bem;Kennung;Anzahl;Mat;Zus;B;L;x")};
    for (int i = 1; i <= rows; ++i)
        lines << QStringLiteral("Teil;T%1;1;UNBEKANNT%2;;300;500;").arg(i).arg(i);
    const QString csv = w.file(QStringLiteral("IMPORT.CSV"));
    codepage::writeAnsiFile(csv, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    Order().Reset();
    ImportState() = TImportState();
    ImportState().ImportRowCursor = 1;
    ImportQuantityFactor() = 1;
    SkipAllMissingBoards() = false;
    BatchErrors.clear();
    int entry = -1;
    const QStringList& table = ImportTypeTable();
    for (int i = 0; i < table.size(); ++i)
        if (table.at(i).section(QLatin1Char('|'), 0, 0).mid(3) == QLatin1String("AO/TP-Files"))
            entry = i;
    Step s = timed("import, rows with unknown boards (AO/TP)", {}, [&] {
        RunImportEntry(entry, csv);
        return Order().SG_Quorix.DataRowCount() >= rows;
    });
    BatchErrors.clear();
    return s;
}

int runOne(int rows, const QString& lastStep)
{
    if (qEnvironmentVariableIsSet("QUORIX_BENCH_PLAN_THREADS"))
        PlanPictureThreads() = qEnvironmentVariableIntValue("QUORIX_BENCH_PLAN_THREADS");
    if (qEnvironmentVariableIsSet("QUORIX_BENCH_PICTURE_THREADS"))
        platform::SetPictureCompressionThreads(qEnvironmentVariableIntValue("QUORIX_BENCH_PICTURE_THREADS"));
    Workshop w;
    w.writeOrder(rows);
    const QString wop = QStringLiteral("\xd6" "FFNEN=Bench.WOP\r\n");
    auto stop = [&](const char* name) { return lastStep == QLatin1String(name); };
    const QStringList skipped = qEnvironmentVariable("QUORIX_BENCH_SKIP").split(QLatin1Char(','));
    auto skip = [&](const char* name) { return skipped.contains(QLatin1String(name)); };
    std::printf("<!-- %d rows, %d pieces -->\n", rows, w.pieces());

    // The whole chain of the goal: optimise, per-board files, labels, saw files, lists.
    double chainWall = 0, chainCpu = 0;
    auto chained = [&](const Step& s) {
        chainWall += s.wall;
        chainCpu += s.cpu;
        printStep(rows, s);
    };

    printStep(rows, timed("open the order", {}, [&] { return w.batch(wop); }));
    if (stop("open"))
        return 0;
    chained(timed("optimise + save, batch", {}, [&] {
        return w.batch(wop + QStringLiteral("OPTIMIEREN\r\nSPEICHERN\r\n"));
    }));
    int boards = 0;
    OrderFileRead(w.file(QStringLiteral("Bench.WOP")));
    for (const auto& plan : resultline::parseResult(Order().OptimisationResult).plans)
        boards += plan.header.count;
    std::printf("<!-- %d boards -->\n", boards);
    if (stop("optimise"))
        return 0;

    // The main window's run: someone there, the order open in the window.
    if (!skip("window")) {
        OrderFileRead(w.file(QStringLiteral("Bench.WOP")));
        Order().OptimisationResult.clear();
        auto previous = platform::setDialogs(std::make_unique<AttendedDialogs>());
        w.form().show();
        printStep(rows, timed("optimise + save, main window", {}, [&] {
            OptimiseMenuClick();
            return !Order().OptimisationResult.isEmpty() && OrderFileWrite(false, false, false);
        }));
        w.form().hide();
        platform::setDialogs(std::move(previous));
    }
    if (stop("window"))
        return 0;

    MainSettings().PDF = true;
    const QString pdf = w.file(QStringLiteral("pdf"));
    MainSettings().SchnittplanEinzelneSeiten = false;
    if (!skip("plans"))
        printStep(rows, timed("plan PDF, one file", pdf, [&] {
            return w.batch(wop + QStringLiteral("PDF DIR=") + pdf + QStringLiteral("\r\nPDF SCHNITTPLAN\r\n"));
        }));
    if (stop("plans"))
        return 0;
    MainSettings().SchnittplanEinzelneSeiten = true;
    const QString boardsFolder = w.file(QStringLiteral("boards"));
    if (!skip("boards"))
        chained(timed("plan PDF per board + DXF + JPEG", boardsFolder, [&] {
            QFile::copy(w.file(QStringLiteral("PDF.LFD")), boardsFolder + QStringLiteral("/PDF.LFD"));
            return w.batch(wop + QStringLiteral("EXPORT DXF=") + boardsFolder + QStringLiteral("/dxf\r\nEXPORT JPG=") +
                           boardsFolder + QStringLiteral("/jpg\r\nPDF DIR=") + boardsFolder +
                           QStringLiteral("\r\nPDF SCHNITTPLAN\r\n"));
        }));
    MainSettings().SchnittplanEinzelneSeiten = false;
    if (stop("boards"))
        return 0;

    const QString labels = w.file(QStringLiteral("labels"));
    chained(timed("labels", labels, [&] {
        if (!w.batch(wop + QStringLiteral("PDF DIR=") + labels + QStringLiteral("\r\n")))
            return false;
        // A sheet of 3 x 8 labels of 70 x 37 mm: part, size, material, order.
        const QByteArray etk = "3|8|70|37|0|10|1|0|0|||||0|0|0|\r\nArial|10|3\r\n"
                               "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n"
                               "\\viewkind4\\uc1\\pard\\lang1031\\f0\\fs20 <K:3> <5\\\\Z> x <6\\\\Z>\\par <4>\\par\r\n}\r\n";
        QFile f(w.file(QStringLiteral("BENCH.ETK")));
        f.open(QIODevice::WriteOnly);
        f.write(etk);
        f.close();
        FO_Drucken().etikett->setText(QStringLiteral("BENCH.ETK"));
        UsedLabelCount() = QStringLiteral("0");
        OrderFileRead(w.file(QStringLiteral("Bench.WOP")));
        PrintOutputSettings().OutputMode = 2;
        Program().BatchRunning = true;
        OrderErrorFlag = false;
        PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("ETIKETT"));
        Program().BatchRunning = false;
        return !OrderErrorFlag;
    }));
    if (stop("labels"))
        return 0;

    const QString saw = w.file(QStringLiteral("saw"));
    chained(timed("saw files", saw, [&] {
        return w.batch(wop + QStringLiteral("EXPORT ALTENDORF=") + saw + QStringLiteral("/Bench.SAW\r\nEXPORT HOLZMA=") +
                       saw + QStringLiteral("/Bench.PTX\r\n"));
    }));
    const QString lists = w.file(QStringLiteral("lists"));
    chained(timed("lists", lists, [&] {
        return w.batch(wop + QStringLiteral("PDF DIR=") + lists + QStringLiteral("\r\nPDF MENGENLISTE\r\nPDF STATISTIK\r\n") +
                       QStringLiteral("EXPORT TEILELISTE=") + lists + QStringLiteral("/Teile.CSV\r\nEXPORT PLATTENLISTE=") +
                       lists + QStringLiteral("/Platten.CSV\r\nEXPORT CSV=") + lists + QStringLiteral("/Einkauf.CSV\r\n"));
    }));
    std::printf("<!-- chain (optimise, per board, labels, saw files, lists): %.2f s wall, %.2f s CPU -->\n", chainWall,
                chainCpu);
    std::printf("<!-- peak memory %ld MB -->\n", peakMegabytes());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // As the program starts.
    platform::SetUpAllocator();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::strcmp(argv[1], "--one") == 0) {
        QApplication app(argc, argv);
        const QString last = argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QString();
        const int rc = runOne(std::atoi(argv[2]), last);
        if (!last.isEmpty())
            std::printf("<!-- peak memory %ld MB -->\n", peakMegabytes());
        return rc;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--import") == 0) {
        QApplication app(argc, argv);
        Workshop w;
        const int rows = argc >= 3 ? std::atoi(argv[2]) : 20000;
        printHeader();
        printStep(rows, importUnknownBoards(w, rows));
        std::printf("<!-- peak memory %ld MB -->\n", peakMegabytes());
        return 0;
    }
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.append(std::atoi(argv[i]));
    if (sizes.isEmpty())
        sizes = {50, 300, 1500};
    std::printf("cores: %u\n\n", std::thread::hardware_concurrency());
    printHeader();
    std::fflush(stdout);
    auto child = [&](const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        p.start(QString::fromLocal8Bit(argv[0]), args);
        p.waitForFinished(-1);
    };
    for (int rows : sizes)
        child({QStringLiteral("--one"), QString::number(rows)});
    child({QStringLiteral("--import"), QStringLiteral("20000")});
    return 0;
}
