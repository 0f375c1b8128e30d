#include "tests/support/Printers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace testsupport {

// ------------------------------------------------------------ FakePrinters

FakePrinters::FakePrinters(const QStringList& names, const QString& defaultName)
    : printers(names), defaultPrinter(defaultName)
{
    // Every lambda captures this, which is why copying is deleted; the fields are read at call
    // time, so a test may change printers, refusing or resolutions after construction.
    platform::PrintSystem s;
    s.Printers = [this] { return printers; };
    s.DefaultPrinter = [this] { return defaultPrinter; };
    // Driver and device answer only for listed printers, e.g. "A" gives device "test:/A"; an
    // unknown name gets an empty string.
    s.Driver = [this](const QString& p) { return printers.contains(p) ? QStringLiteral("Testtreiber") : QString(); };
    s.Device = [this](const QString& p) { return printers.contains(p) ? QStringLiteral("test:/") + p : QString(); };
    s.Resolution = [this](const QString& p) { return printers.contains(p) ? resolutions.value(p) : 0; };
    s.Print = [this](const QString& path, const platform::PrintJob& job, QString* error) {
        // A job naming no printer goes to defaultPrinter; if that is empty or unlisted, the job is
        // refused as an unknown printer.
        const QString printer = job.printer.isEmpty() ? defaultPrinter : job.printer;
        if (!printers.contains(printer)) {
            if (error)
                *error = QStringLiteral("lp: Fehler - kein solcher Drucker: ") + printer;
            return platform::PrintOutcome::Refused;
        }
        // This check comes after the listing check, so a refusing entry for an unlisted printer
        // never shows its own message.
        if (refusing.contains(printer)) {
            if (error)
                *error = refusing.value(printer);
            return platform::PrintOutcome::Refused;
        }
        // Only accepted jobs are recorded, with the lp arguments platform::printArguments builds
        // for them.
        jobs.append({path, job, platform::printArguments(path, job)});
        return platform::PrintOutcome::Printed;
    };
    old_ = platform::UsePrintSystem(s);
}

FakePrinters::~FakePrinters() { platform::UsePrintSystem(old_); }

// -------------------------------------------------------------- CupsServer

namespace {

// Searches PATH first, then /usr/sbin and /sbin, since those may be missing from PATH; empty when
// not found.
QString sbin(const QString& name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

bool writeText(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
}

// A backend that keeps each job: "<queue>-<job>.job" with copies and options,
// "<queue>-<job>.data" with the file.
const char* const captureBackend = R"(#!/bin/sh
[ $# -eq 0 ] && { echo 'direct capture "Unknown" "Test capture"'; exit 0; }
dir=${DEVICE_URI#capture:}
out="$dir/$PRINTER-$1"
if [ -n "$6" ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi
mv "$out.part" "$out.data"
printf 'copies=%s\noptions=%s\n' "$4" "$5" > "$out.job"
)";

// A port of 127.0.0.1 no one listens on now; 0 when none is found.
int freePort()
{
    // Binds port 0 on the loopback address so the kernel picks an unused port, then reads back
    // which one with getsockname.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

} // namespace

// The folder's path goes into device addresses: no blanks in it.
CupsServer::CupsServer() : dir_(QDir::tempPath() + QStringLiteral("/quorix-cups-XXXXXX"))
{
    // Each failed check records why and returns with running_ false; the destructor still runs and
    // stops whatever was started.
    if (geteuid() != 0) {
        skipReason_ = QStringLiteral("the CUPS scheduler of the test needs root");
        return;
    }
    const QString cupsd = sbin(QStringLiteral("cupsd"));
    for (const char* tool : {"lpadmin", "lpstat", "lp", "cupsreject"})
        if (sbin(QString::fromLatin1(tool)).isEmpty()) {
            skipReason_ = QStringLiteral("CUPS is not installed (%1 missing)").arg(QString::fromLatin1(tool));
            return;
        }
    if (cupsd.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/lib/cups/daemon"))) {
        skipReason_ = QStringLiteral("CUPS is not installed (cupsd missing)");
        return;
    }
    if (!dir_.isValid()) {
        skipReason_ = QStringLiteral("no temporary folder");
        return;
    }
    const QDir root(dir_.path());
    // The spool, cache, state, log and run folders serve cups-files.conf, out receives captured
    // jobs, and bin/backend holds the capture script.
    for (const char* sub : {"spool", "cache", "state", "log", "run", "out", "bin/backend"})
        root.mkpath(QString::fromLatin1(sub));
    // The backend runs as the print system's own user: it must reach its folder.
    QFile::setPermissions(root.path(), QFileDevice::Permissions(0x7755));
    // In Qt's permission flags 0x7755 means rwx for the owner and r-x for group and others, so the
    // scheduler's own user can enter the folder and run the backend.
    QFile::setPermissions(root.filePath("bin"), QFileDevice::Permissions(0x7755));
    // 0x7777 lets every user write here, because the backend writes its .part, .data and .job
    // files into out.
    QFile::setPermissions(root.filePath("out"), QFileDevice::Permissions(0x7777));
    // Links the installed helper programs into the private ServerBin, next to the capture backend.
    for (const char* link : {"daemon", "filter", "cgi-bin", "notifier", "monitor"})
        QFile::link(QStringLiteral("/usr/lib/cups/") + QString::fromLatin1(link), root.filePath("bin/") + QString::fromLatin1(link));
    const QString backend = root.filePath("bin/backend/capture");
    writeText(backend, QString::fromLatin1(captureBackend));
    QFile::setPermissions(backend, QFileDevice::Permissions(0x7755));
    // Only the Unix socket's existence is checked during startup; clients use the TCP port.
    const QString socket = root.filePath("run/cups.sock");
    // The clients talk to it over a free port of this machine: a client asks
    // a queue for its driver description (lpoptions -l) at the address the
    // scheduler names it by, which a socket of its own is not.
    const int port = freePort();
    if (port <= 0) {
        skipReason_ = QStringLiteral("no free port for the CUPS scheduler");
        return;
    }
    const QString server = QStringLiteral("127.0.0.1:%1").arg(port);
    // Listens on the socket and on the loopback port, with no authentication and everything
    // allowed, so test clients may add queues and print.
    writeText(root.filePath("cupsd.conf"),
              QStringLiteral("Listen %1\nListen %2\nLogLevel warn\nWebInterface No\nBrowsing Off\nDefaultAuthType None\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n"
                             "</Policy>\n")
                  .arg(socket, server));
    // Every writable path of the scheduler lies under the temporary folder; only DataDir points at
    // the installed CUPS data.
    writeText(root.filePath("cups-files.conf"),
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                             "TempDir %1/spool\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                             "PageLog %1/log/page_log\nServerBin %1/bin\nDataDir /usr/share/cups\n")
                  .arg(root.path()));
    cupsd_.setProcessChannelMode(QProcess::MergedChannels);
    // The scheduler ends with the test program, also when that one dies.
    cupsd_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // -f keeps cupsd in the foreground so QProcess owns it and can terminate it; -c and -s name
    // the two private configuration files.
    cupsd_.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), root.filePath("cupsd.conf"), QStringLiteral("-s"),
                         root.filePath("cups-files.conf")});
    if (!cupsd_.waitForStarted(5000)) {
        skipReason_ = QStringLiteral("cupsd does not start: ") + cupsd_.errorString();
        return;
    }
    // The caller's CUPS_SERVER is saved first so the destructor can restore it or unset it.
    hadServer_ = qEnvironmentVariableIsSet("CUPS_SERVER");
    oldServer_ = qgetenv("CUPS_SERVER");
    // From here every CUPS client this process starts, lpstat in run() included, talks to the
    // private scheduler.
    qputenv("CUPS_SERVER", server.toLocal8Bit());
    QElapsedTimer t;
    t.start();
    QString answer;
    // Polls every 50 ms for at most 10 s, stopping early when cupsd exits or lpstat -r succeeds.
    while (t.elapsed() < 10000) {
        if (cupsd_.state() != QProcess::Running)
            break;
        if (QFileInfo::exists(socket) && run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &answer))
            break;
        QThread::msleep(50);
    }
    // Even when the wait ran out, a running cupsd with an existing socket counts as up; otherwise
    // cupsd's own output becomes the skip reason.
    if (cupsd_.state() != QProcess::Running || !QFileInfo::exists(socket)) {
        skipReason_ = QStringLiteral("the CUPS scheduler did not come up: ") +
                      QString::fromLocal8Bit(cupsd_.readAll()).trimmed();
        return;
    }
    // Installed only once the scheduler is up; running_ tells the destructor to put old_ back.
    old_ = platform::UsePrintSystem(platform::LpPrintSystem());
    running_ = true;
}

CupsServer::~CupsServer()
{
    if (running_)
        platform::UsePrintSystem(old_);
    // Asks cupsd to end and waits 5 s, then kills it and waits 2 s more.
    if (cupsd_.state() != QProcess::NotRunning) {
        cupsd_.terminate();
        if (!cupsd_.waitForFinished(5000)) {
            cupsd_.kill();
            cupsd_.waitForFinished(2000);
        }
    }
    if (hadServer_)
        qputenv("CUPS_SERVER", oldServer_);
    else
        qunsetenv("CUPS_SERVER");
}

// Finds the program with sbin and waits 10 s. lastOutput_ is mutable so this const helper can
// record the trimmed merged output, or a no-answer note on timeout. True only for a normal exit
// with code 0.
bool CupsServer::run(const QString& program, const QStringList& arguments, QString* output) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(sbin(program), arguments);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        lastOutput_ = program + QStringLiteral(": keine Antwort");
        return false;
    }
    lastOutput_ = QString::fromLocal8Bit(p.readAll()).trimmed();
    if (output)
        *output = lastOutput_;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool CupsServer::addPrinter(const QString& name)
{
    // -v sends jobs to the capture backend with the out folder as device address, which the
    // backend turns back into a path by removing "capture:"; -E enables the queue.
    return run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-v"),
                                           QStringLiteral("capture:") + QDir(dir_.path()).filePath("out"),
                                           QStringLiteral("-E")});
}

bool CupsServer::addLabelPrinter(const QString& name, int dpi)
{
    const QString ppd = QDir(dir_.path()).filePath(name + QStringLiteral(".ppd"));
    // The PPD describes one 288 by 144 point page and a Resolution option offering 150 dpi and
    // `dpi`, with `dpi` as default; e.g. 300 gives "DefaultResolution: 300dpi". The cupsFilter
    // entry with '-' passes PDF to the backend unfiltered.
    const QString text = QStringLiteral(
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
        "*LanguageEncoding: ISOLatin1\n*PCFileName: \"LABEL.PPD\"\n*Manufacturer: \"Test\"\n*Product: \"(Label)\"\n"
        "*ModelName: \"Test Label\"\n*ShortNickName: \"Test Label\"\n*NickName: \"Test Label\"\n"
        "*PSVersion: \"(3010.000) 0\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n"
        "*LanguageLevel: \"3\"\n*Throughput: \"1\"\n*TTRasterizer: Type42\n*cupsFilter: \"application/pdf 0 -\"\n"
        "*OpenUI *PageSize/Media Size: PickOne\n*DefaultPageSize: w288h144\n"
        "*PageSize w288h144/100 x 50 mm: \"<</PageSize[288 144]>>setpagedevice\"\n*CloseUI: *PageSize\n"
        "*OpenUI *PageRegion: PickOne\n*DefaultPageRegion: w288h144\n"
        "*PageRegion w288h144/100 x 50 mm: \"<</PageSize[288 144]>>setpagedevice\"\n*CloseUI: *PageRegion\n"
        "*DefaultImageableArea: w288h144\n*ImageableArea w288h144: \"0 0 288 144\"\n"
        "*DefaultPaperDimension: w288h144\n*PaperDimension w288h144: \"288 144\"\n"
        "*OpenUI *Resolution/Resolution: PickOne\n*DefaultResolution: %1dpi\n"
        "*Resolution 150dpi/150 DPI: \"<</HWResolution[150 150]>>setpagedevice\"\n"
        "*Resolution %1dpi/%1 DPI: \"<</HWResolution[%1 %1]>>setpagedevice\"\n*CloseUI: *Resolution\n")
                             .arg(dpi);
    if (!writeText(ppd, text))
        return false;
    return run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-v"),
                                           QStringLiteral("capture:") + QDir(dir_.path()).filePath("out"),
                                           QStringLiteral("-P"), ppd, QStringLiteral("-E")});
}

bool CupsServer::setDefault(const QString& name) { return run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name}); }

// cupsreject keeps the queue but makes it refuse new jobs.
bool CupsServer::reject(const QString& name) { return run(QStringLiteral("cupsreject"), {name}); }

// A job is listed only when both its .job and .data files open; the backend moves .data into place
// before it writes .job.
QList<CupsServer::Job> CupsServer::jobs(const QString& printer, int count, int timeoutMs) const
{
    const QDir out(QDir(dir_.path()).filePath("out"));
    QElapsedTimer t;
    t.start();
    QList<Job> found;
    for (;;) {
        found.clear();
        // Names are sorted as text, so "Q-10.job" comes before "Q-9.job".
        const QStringList names =
            out.entryList({printer + QStringLiteral("-*.job")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            QFile f(out.filePath(name));
            // chopped(4) drops ".job", so "Q-3.job" pairs with "Q-3.data".
            QFile data(out.filePath(name.chopped(4) + QStringLiteral(".data")));
            if (!f.open(QIODevice::ReadOnly) || !data.open(QIODevice::ReadOnly))
                continue;
            Job job;
            for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("copies=")))
                    job.copies = line.mid(7).toInt();
                else if (line.startsWith(QLatin1String("options=")))
                    job.options = line.mid(8);
            }
            job.data = data.readAll();
            found << job;
        }
        // The list is rebuilt on every pass. With count 0 the first pass returns; otherwise it
        // polls every 50 ms until count jobs appear or timeoutMs passes, then returns what it
        // found.
        if (found.size() >= count || t.elapsed() > timeoutMs)
            return found;
        QThread::msleep(50);
    }
}

} // namespace testsupport
