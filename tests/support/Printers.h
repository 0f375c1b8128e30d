#pragma once
// Printers for the tests: a print system of the test's own, and a real CUPS
// scheduler on a private socket.

#include "platform/PrintSystem.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// The test's printers take the place of the print system for the life of
// the object. Jobs handed to them are recorded; a printer named in refusing
// does not take the job and answers with its message.
class FakePrinters {
public:
    explicit FakePrinters(const QStringList& printers = {}, const QString& defaultPrinter = {});
    ~FakePrinters();
    FakePrinters(const FakePrinters&) = delete;
    FakePrinters& operator=(const FakePrinters&) = delete;

    struct Job {
        QString path;
        platform::PrintJob job;
        QStringList arguments; // what lp would have been given (paper size included)
    };
    QStringList printers;
    QString defaultPrinter;
    QMap<QString, QString> refusing;
    // The resolution (dots per inch) a printer tells; none: 0, not known.
    QMap<QString, int> resolutions;
    QList<Job> jobs;

private:
    platform::PrintSystem old_;
};

// A CUPS scheduler of the test's own: cupsd started as root on a free port
// of 127.0.0.1 (its files in a temporary folder), with queues whose backend
// keeps every job (its file, copies and options) in a folder. While it runs the CUPS programs of this
// process (lpstat, lp) talk to it and the program's print system is the
// real one over them. When it cannot run (not root, CUPS not installed, the
// scheduler does not start), running() is false and skipReason() says why.
class CupsServer {
public:
    CupsServer();
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    bool running() const { return running_; }
    QString skipReason() const { return skipReason_; }
    // What the last CUPS program run by the fixture said.
    QString lastOutput() const { return lastOutput_; }

    bool addPrinter(const QString& name);
    // A queue with a driver description (PPD) of a label printer that prints
    // at `dpi` dots per inch (its "Resolution" option).
    bool addLabelPrinter(const QString& name, int dpi);
    bool setDefault(const QString& name);
    // The queue stops taking jobs ("cupsreject").
    bool reject(const QString& name);

    struct Job {
        int copies = 0;
        QString options; // the job's options as the backend got them
        QByteArray data;
    };
    // The jobs a queue has finished so far; waits up to timeoutMs for count.
    QList<Job> jobs(const QString& printer, int count = 0, int timeoutMs = 10000) const;

private:
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) const;
    QTemporaryDir dir_;
    QProcess cupsd_;
    bool running_ = false;
    QString skipReason_;
    mutable QString lastOutput_;
    QByteArray oldServer_;
    bool hadServer_ = false;
    platform::PrintSystem old_;
};

} // namespace testsupport
