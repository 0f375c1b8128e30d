// Order imports on files of the sizes workshops meet: a separated text file
// read by an import definition (*.IMP) of 20,000 and 100,000 lines, and two
// spreadsheets read by the Excel definition whose cells lie far apart: one
// part and a single stray cell at AMJ1048576 (the last cell of a
// LibreOffice sheet) or at XFD1048576, and one part above 200,000 rows
// that each hold one value in column XFD. Each case runs as a batch
// run does it (nothing asked), in a process of its own, and prints its wall
// time, CPU time and its peak memory (resident, from the start of the
// import; the file is written before).
//
//   bench_imports                  every case, each in a process of its own
//   bench_imports --imp LINES      the definition import of LINES lines
//   bench_imports --unknown LINES  the same, every line a board no table holds
//   bench_imports --stray COLUMN   the stray-cell workbook (AMJ or XFD)
//   bench_imports --wide ROWS      the wide-row workbook of ROWS rows
//
// On one core: taskset -c 2 build/bench/bench_imports

#include "bench/ProcessMeasures.h"
#include "foundation/DataModule.h"
#include "foundation/MasterTable.h"
#include "masterdata/ExcelImport.h"
#include "masterdata/ImportDefinition.h"
#include "masterdata/OrderImport.h"
#include "platform/Codepage.h"
#include "platform/Dialogs.h"
#include "platform/LibText.h"
#include "platform/Memory.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Spreadsheet.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

using benchmeasures::cpuSeconds;
using benchmeasures::peakMegabytes;

int& loggedLines()
{
    static int n = 0;
    return n;
}

// A data folder with three boards, run as a batch: nothing is asked.
class Home {
public:
    Home()
    {
        SetNumberFormat(NumberFormat::german());
        Program().reset();
        Program().HomeDirectory = dir_.path();
        Program().BatchRunning = true;
        // The batch log's lines (one for each board not found) are counted, not printed.
        SetBatchLogWriter([](const QString&) { ++loggedLines(); });
        settings::setProvider(std::make_unique<settings::MemoryProvider>());
        platform::setDialogs(std::make_unique<platform::ScriptedDialogs>());
        QByteArray boards;
        for (const char* b : {"SPANPLATTE 19 WEISS", "MDF 19", "SPANPLATTE 16 WEISS"})
            boards += QByteArray(b) + "|2800|2070|19|10|4|J|\r\n";
        write(QStringLiteral("Platten.DAT"), boards);
        for (const char* t : {"Artikel.DAT", "Service.DAT", "Stangen.DAT", "Kanten.DAT"})
            write(QString::fromLatin1(t), QByteArray());
        CreateTables();
        for (TDatenBank* t : {Artikel, Service, Platten, Stangen, Kanten})
            t->Open();
        QDir::setCurrent(dir_.path());
        Order().Reset();
        ImportState() = TImportState();
        ImportQuantityFactor() = 1;
    }
    QString file(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(file(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }

private:
    QTemporaryDir dir_;
};

const char* const Materials[] = {"SPANPLATTE 19 WEISS", "MDF 19", "SPANPLATTE 16 WEISS"};

// Runs one case and prints its row: wall, CPU, peak memory, rows imported.
int timed(const char* name, const std::function<void()>& prepare, const std::function<void()>& run)
{
    prepare();
    platform::GiveBackFreedMemory();
    benchmeasures::clearPeak();
    QElapsedTimer t;
    const double cpu0 = cpuSeconds();
    t.start();
    run();
    const double wall = double(t.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    std::printf("| %s | %.2f | %.2f | %.0f | %d |\n", name, wall, cpu, peakMegabytes(), Order().SG_Quorix.DataRowCount());
    std::fflush(stdout);
    return 0;
}

// unknown: every line names a board of its own that no table holds (each is
// named in the batch log), as a list of a program with other material names.
int definitionImport(int lines, bool unknown = false)
{
    Home home;
    const QString name = unknown ? QStringLiteral("%1 lines, definition (*.IMP), each board unknown").arg(lines)
                                 : QStringLiteral("%1 lines, definition (*.IMP)").arg(lines);
    return timed(name.toUtf8().constData(),
                 [&] {
                     QByteArray data;
                     data.reserve(lines * 48);
                     for (int i = 1; i <= lines; ++i)
                         data += QStringLiteral("T%1;%2;%3;%4;%5;Kante\r\n")
                                     .arg(i)
                                     .arg(1 + i % 4)
                                     .arg(unknown ? QStringLiteral("NEU %1").arg(i) : QString::fromLatin1(Materials[i % 3]))
                                     .arg(200 + i % 900)
                                     .arg(100 + i % 500)
                                     .toLatin1();
                     home.write(QStringLiteral("teile.csv"), data);
                     home.write(QStringLiteral("teile.IMP"),
                                "[System]\r\nDatei=teile.csv\r\nTrennzeichen=;\r\nStartzeile=1\r\n[Felder]\r\n"
                                "Feld1=1\r\nFeld2=2\r\nFeld3=4\r\nFeld4=5\r\nFeld5=6\r\nFeld6=3\r\n");
                 },
                 [&] { ImportByDefinition(home.file(QStringLiteral("teile.IMP")), QString()); });
}

// The one part the two workbooks hold, in row 2 under a heading row.
void partRows(platform::XlsxWriter& w)
{
    w.setText(0, 0, QStringLiteral("Teil"));
    w.setText(0, 1, QStringLiteral("Anzahl"));
    w.setText(1, 0, QStringLiteral("Seite"));
    w.setNumber(1, 1, 2);
    w.setText(1, 2, QStringLiteral("MDF 19"));
    w.setNumber(1, 3, 720);
    w.setNumber(1, 4, 560);
}

const QString Definition = QStringLiteral("2|J||0\n2-|\nA|\nB|\n|\nC|\nD|\nE|\n");

int sheetImport(const char* name, const std::function<void(platform::XlsxWriter&)>& fill)
{
    Home home;
    const QString file = home.file(QStringLiteral("teile.xlsx"));
    return timed(
        name,
        [&] {
            platform::XlsxWriter w;
            w.start(file);
            partRows(w);
            fill(w);
            QString error;
            if (!w.finish(&error))
                std::fprintf(stderr, "%s\n", qPrintable(error));
        },
        [&] { ImportExcelWithDefinition(file, Definition); });
}

} // namespace

int main(int argc, char** argv)
{
    platform::SetUpAllocator();
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--imp") == 0)
        return definitionImport(std::atoi(argv[2]));
    if (argc >= 3 && std::strcmp(argv[1], "--unknown") == 0)
        return definitionImport(std::atoi(argv[2]), true);
    if (argc >= 3 && std::strcmp(argv[1], "--stray") == 0) {
        const bool xfd = std::strcmp(argv[2], "XFD") == 0;
        const int column = xfd ? 16383 : 1023;
        const QString name = QStringLiteral("one part and a stray cell at %1 (.xlsx)")
                                 .arg(xfd ? QLatin1String("XFD1048576") : QLatin1String("AMJ1048576"));
        return sheetImport(name.toUtf8().constData(),
                           [column](platform::XlsxWriter& w) { w.setText(1048575, column, QStringLiteral("x")); });
    }
    if (argc >= 3 && std::strcmp(argv[1], "--wide") == 0) {
        const int rows = std::atoi(argv[2]);
        const QString name = QStringLiteral("one part, %1 rows of one value in column XFD (.xlsx)").arg(rows);
        return sheetImport(name.toUtf8().constData(), [rows](platform::XlsxWriter& w) {
            for (int r = 2; r < rows + 2; ++r)
                w.setNumber(r, 16383, r);
        });
    }
    std::printf("| case | wall s | CPU s | peak MB | rows |\n|---|---:|---:|---:|---:|\n");
    std::fflush(stdout);
    auto child = [&](const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QString::fromLocal8Bit(argv[0]), args);
        p.waitForFinished(-1);
    };
    child({QStringLiteral("--imp"), QStringLiteral("20000")});
    child({QStringLiteral("--imp"), QStringLiteral("100000")});
    child({QStringLiteral("--unknown"), QStringLiteral("20000")});
    child({QStringLiteral("--unknown"), QStringLiteral("100000")});
    child({QStringLiteral("--stray"), QStringLiteral("AMJ")});
    child({QStringLiteral("--stray"), QStringLiteral("XFD")});
    child({QStringLiteral("--wide"), QStringLiteral("200000")});
    return 0;
}
