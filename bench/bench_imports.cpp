// Order imports on files of the sizes workshops meet: a separated text file
// read by an import definition (*.IMP) of 20,000 and 100,000 lines, and two
// spreadsheets read by the Excel definition whose cells lie far apart: one
// part and a single stray cell at AMJ1048576 (the last cell of a
// LibreOffice sheet) or at XFD1048576, and one part above 200,000 rows
// that each hold one value in column XFD; a workbook of 100,000 parts; and
// workbooks made to cost, refused by the reader's bounds: 28 million
// empty shared texts (about 1 MB packed), 10 million elements inside each
// other (about 70 KB packed), blanks, one long text, and one text of 480
// runs of 1,000,000 characters (shared or inline), each behind one part. Each case runs as a batch
// run does it (nothing asked), in a process of its own, and prints its wall
// time, CPU time and its peak memory (resident, from the start of the
// import; the file is written before).
//
//   bench_imports                  every case, each in a process of its own
//   bench_imports --imp LINES [MB] the definition import of LINES lines (in an
//                                  address space of MB megabytes)
//   bench_imports --unknown LINES  the same, every line a board no table holds
//   bench_imports --stray COLUMN   the stray-cell workbook (AMJ or XFD)
//   bench_imports --wide ROWS      the wide-row workbook of ROWS rows
//   bench_imports --parts ROWS     a workbook of ROWS parts (six cells a row)
//   bench_imports --order ROWS     an order list of ROWS parts (eleven columns, most filled)
//   bench_imports --strings N      a workbook made to cost: N empty shared texts
//   bench_imports --nested N       a workbook made to cost: N elements inside each other
//   bench_imports --blanks N       a workbook made to cost: N blanks between two rows
//   bench_imports --text N         a workbook made to cost: one text of N characters
//   bench_imports --runs N         a workbook made to cost: one shared text of N runs of
//                                  1,000,000 characters (each run under the bound on one text)
//   bench_imports --inlineruns N   the same as an inline text
//   bench_imports --oneline MB     a text file of MB megabytes without a line break
//
// On one core: taskset -c 2 build/bench/bench_imports

#include "bench/ProcessMeasures.h"
#include "foundation/DataModule.h"
#include "foundation/MasterTable.h"
#include "masterdata/ExcelImport.h"
#include "masterdata/ImportDefinition.h"
#include "masterdata/ImportProgress.h"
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
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <sys/resource.h>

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
// limitMb: the process's address space is limited to that many MB (as
// "ulimit -v" does); a file whose rows do not fit is refused, 0 rows.
int definitionImport(int lines, bool unknown = false, long long limitMb = 0)
{
    if (limitMb > 0) {
        const rlimit limit{rlim_t(limitMb) << 20, rlim_t(limitMb) << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    Home home;
    QString name = unknown ? QStringLiteral("%1 lines, definition (*.IMP), each board unknown").arg(lines)
                           : QStringLiteral("%1 lines, definition (*.IMP)").arg(lines);
    if (limitMb > 0)
        name += QStringLiteral(", address space limited to %1 MB").arg(limitMb);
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

int sheetImport(const char* name, const std::function<void(platform::XlsxWriter&)>& fill,
                const QString& definition = Definition)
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
        [&] { ImportExcelWithDefinition(file, definition); });
}

// A workbook no program writes, made to cost: one part, and behind it
// `count` empty shared texts ("strings") or elements inside each other
// ("nested"). Written by python3 as it is packed (hundreds of megabytes
// unpacked never lie on disk or in memory).
bool writeCostlyWorkbook(const QString& path, const QString& kind, qint64 count)
{
    static const char* const script = R"(
import sys, zipfile
path, kind, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)
z.writestr('xl/workbook.xml', '<workbook %s xmlns:r="%s"><sheets><sheet name="Tabelle1" sheetId="1" r:id="rId1"/>'
           '</sheets></workbook>' % (ns, rel[:-1]))
z.writestr('xl/_rels/workbook.xml.rels',
           '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
           '<Relationship Id="rId1" Type="%sworksheet" Target="worksheets/sheet1.xml"/>'
           '<Relationship Id="rId2" Type="%ssharedStrings" Target="sharedStrings.xml"/></Relationships>' % (rel, rel))
def pieces(piece, count):
    block = piece * 65536
    while count >= 65536:
        yield block
        count -= 65536
    yield piece * count
def text(ref, t):
    return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, t)
def number(ref, v):
    return '<c r="%s"><v>%s</v></c>' % (ref, v)
def runs(f, n):
    for i in range(n):
        f.write(b'<r><t>')
        for p in pieces(b'x', 1000000):
            f.write(p)
        f.write(b'</t></r>')
with z.open('xl/sharedStrings.xml', 'w', force_zip64=True) as f:
    f.write(('<sst %s>' % ns).encode())
    if kind == 'strings':
        for p in pieces(b'<si><t/></si>', n):
            f.write(p)
    if kind == 'runs':
        f.write(b'<si>')
        runs(f, n)
        f.write(b'</si>')
    f.write(b'</sst>')
with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as f:
    f.write(('<worksheet %s><sheetData><row r="1">%s%s</row><row r="2">%s%s%s%s%s</row>' % (
        ns, text('A1', 'Teil'), text('B1', 'Anzahl'), text('A2', 'Seite'), number('B2', 2), text('C2', 'MDF 19'),
        number('D2', 720), number('E2', 560))).encode())
    if kind == 'nested':
        f.write(b'<row r="3"><c r="A3"><v>1</v>')
        for p in pieces(b'<x>', n):
            f.write(p)
        for p in pieces(b'</x>', n):
            f.write(p)
        f.write(b'</c></row>')
    if kind == 'blanks':
        for p in pieces(b' ', n):
            f.write(p)
    if kind == 'text':
        f.write(b'<row r="3"><c r="A3" t="inlineStr"><is><t>')
        for p in pieces(b'x', n):
            f.write(p)
        f.write(b'</t></is></c></row>')
    if kind == 'runs':
        f.write(b'<row r="3"><c r="A3" t="s"><v>0</v></c></row>')
    if kind == 'inlineruns':
        f.write(b'<row r="3"><c r="A3" t="inlineStr"><is>')
        runs(f, n)
        f.write(b'</is></c></row>')
    f.write(b'</sheetData></worksheet>')
z.close()
)";
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"), QString::fromLatin1(script), path, kind, QString::number(count)});
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

int costlyWorkbook(const QString& kind, qint64 count)
{
    Home home;
    const QString file = home.file(QStringLiteral("teuer.xlsx"));
    if (!writeCostlyWorkbook(file, kind, count)) {
        std::fprintf(stderr, "python3 fehlt oder konnte die Arbeitsmappe nicht schreiben\n");
        return 1;
    }
    const QLocale english(QLocale::English);
    const QString what = kind == QLatin1String("nested")       ? QStringLiteral("elements inside each other")
                         : kind == QLatin1String("blanks")     ? QStringLiteral("blanks between its rows")
                         : kind == QLatin1String("text")       ? QStringLiteral("characters of one text")
                         : kind == QLatin1String("runs")       ? QStringLiteral("runs of 1,000,000 characters of one shared text")
                         : kind == QLatin1String("inlineruns") ? QStringLiteral("runs of 1,000,000 characters of one inline text")
                                                               : QStringLiteral("empty shared texts");
    const QString name = QStringLiteral("one part behind %1 %2, %3 KB packed (.xlsx), refused")
                             .arg(english.toString(count), what)
                             .arg(QFileInfo(file).size() / 1024);
    // Every step is told: the longest wait between two shows how soon a cancel acts.
    ImportProgress::IntervalMs() = 0;
    QElapsedTimer sinceLast;
    qint64 calls = 0, longestNs = 0;
    ImportHooksInForce().Progress = [&](const QString&, qint64 done, qint64) {
        if (done < 0)
            return true;
        if (calls > 0)
            longestNs = std::max(longestNs, sinceLast.nsecsElapsed());
        sinceLast.start();
        ++calls;
        return true;
    };
    const int result = timed(name.toUtf8().constData(), [] {}, [&] { ImportExcelWithDefinition(file, Definition); });
    std::printf("  (%lld progress calls, at most %.0f ms apart)\n", calls, double(longestNs) / 1e6);
    return result;
}

// A text file of `mb` megabytes without a line break (a file of another
// kind, or one whose line ends the definition does not know), read by a
// definition: refused at its first line longer than any list holds. Prints
// the progress calls and the widest step between two of them in bytes.
int oneLine(int mb)
{
    Home home;
    qint64 calls = 0, widest = 0, last = 0;
    // Every step is told (the window asks at most every 50 ms), so that the
    // bytes between two steps show how soon a cancel acts.
    ImportProgress::IntervalMs() = 0;
    ImportHooksInForce().Progress = [&](const QString&, qint64 done, qint64) {
        if (done < 0)
            return true;
        widest = std::max(widest, done - last);
        last = done;
        ++calls;
        return true;
    };
    const QString name = QStringLiteral("one line of %1 MB, definition (*.IMP), refused").arg(mb);
    const int result = timed(name.toUtf8().constData(),
                             [&] {
                                 QByteArray data(qsizetype(mb) * 1024 * 1024, 'x');
                                 for (qsizetype i = 100; i < data.size(); i += 100)
                                     data[i] = ';';
                                 home.write(QStringLiteral("zeile.csv"), data);
                                 home.write(QStringLiteral("zeile.IMP"),
                                            "[System]\r\nDatei=zeile.csv\r\nTrennzeichen=;\r\nStartzeile=1\r\n"
                                            "[Felder]\r\nFeld1=1\r\nFeld2=2\r\n");
                             },
                             [&] { ImportByDefinition(home.file(QStringLiteral("zeile.IMP")), QString()); });
    std::printf("  (%lld progress calls, at most %lld KB apart)\n", calls, widest / 1024);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    platform::SetUpAllocator();
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--imp") == 0)
        return definitionImport(std::atoi(argv[2]), false, argc >= 4 ? std::atoll(argv[3]) : 0);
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
    if (argc >= 3 && std::strcmp(argv[1], "--parts") == 0) {
        const int rows = std::atoi(argv[2]);
        const QString name = QStringLiteral("%1 parts (.xlsx)").arg(rows);
        return sheetImport(name.toUtf8().constData(), [rows](platform::XlsxWriter& w) {
            for (int r = 2; r < rows + 1; ++r) {
                w.setText(r, 0, QStringLiteral("T%1").arg(r));
                w.setNumber(r, 1, 1 + r % 4);
                w.setText(r, 2, QString::fromLatin1(Materials[r % 3]));
                w.setNumber(r, 3, 200 + r % 900);
                w.setNumber(r, 4, 100 + r % 500);
                w.setText(r, 5, QStringLiteral("Kante"));
            }
        });
    }
    if (argc >= 3 && std::strcmp(argv[1], "--order") == 0) {
        // An order list as a workshop keeps it: a part name of its own on
        // every row, its quantity, a remark, the material, the sizes, four
        // edges (a text or empty) and a grain flag; texts shared.
        const int rows = std::atoi(argv[2]);
        const QString name = QStringLiteral("%1 parts of an order list, 11 columns (.xlsx)").arg(rows);
        return sheetImport(name.toUtf8().constData(), [rows](platform::XlsxWriter& w) {
            const QString edges[] = {QStringLiteral("ABS 2MM WEISS"), QString(), QStringLiteral("ABS 0,5MM WEISS")};
            const QString remarks[] = {QStringLiteral("Unterschrank"), QStringLiteral("Hängeschrank"), QStringLiteral("Front")};
            for (int r = 2; r < rows + 1; ++r) {
                w.setText(r, 0, QStringLiteral("Korpus %1 Seite links").arg(r));
                w.setNumber(r, 1, 1 + r % 4);
                w.setText(r, 2, remarks[r % 3]);
                w.setText(r, 3, QString::fromLatin1(Materials[r % 3]));
                w.setNumber(r, 4, 200 + r % 900);
                w.setNumber(r, 5, 100 + r % 500);
                for (int k = 0; k < 4; ++k)
                    if (!edges[(r + k) % 3].isEmpty())
                        w.setText(r, 6 + k, edges[(r + k) % 3]);
                w.setText(r, 10, (r % 2) ? QStringLiteral("J") : QStringLiteral("N"));
            }
        }, QStringLiteral("2|J||0\n2-|\nA|\nB|\nC|\nD|\nE|\nF|\nG|\nH|\nI|\nJ|\n"));
    }
    if (argc >= 3
        && (std::strcmp(argv[1], "--strings") == 0 || std::strcmp(argv[1], "--nested") == 0
            || std::strcmp(argv[1], "--blanks") == 0 || std::strcmp(argv[1], "--text") == 0
            || std::strcmp(argv[1], "--runs") == 0 || std::strcmp(argv[1], "--inlineruns") == 0))
        return costlyWorkbook(QString::fromLatin1(argv[1] + 2), std::atoll(argv[2]));
    if (argc >= 3 && std::strcmp(argv[1], "--oneline") == 0)
        return oneLine(std::atoi(argv[2]));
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
    child({QStringLiteral("--imp"), QStringLiteral("400000"), QStringLiteral("1024")});
    child({QStringLiteral("--unknown"), QStringLiteral("20000")});
    child({QStringLiteral("--unknown"), QStringLiteral("100000")});
    child({QStringLiteral("--stray"), QStringLiteral("AMJ")});
    child({QStringLiteral("--stray"), QStringLiteral("XFD")});
    child({QStringLiteral("--wide"), QStringLiteral("200000")});
    child({QStringLiteral("--parts"), QStringLiteral("100000")});
    child({QStringLiteral("--order"), QStringLiteral("100000")});
    child({QStringLiteral("--strings"), QStringLiteral("28000000")});
    child({QStringLiteral("--nested"), QStringLiteral("10000000")});
    child({QStringLiteral("--blanks"), QStringLiteral("500000000")});
    child({QStringLiteral("--text"), QStringLiteral("300000000")});
    child({QStringLiteral("--runs"), QStringLiteral("480")});
    child({QStringLiteral("--inlineruns"), QStringLiteral("480")});
    child({QStringLiteral("--oneline"), QStringLiteral("20")});
    child({QStringLiteral("--oneline"), QStringLiteral("100")});
    return 0;
}
