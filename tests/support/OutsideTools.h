#pragma once
// Runs the workshop's checking tools (qpdf, pdfinfo, pdffonts, pdftotext,
// pdfimages, ...) on files the program wrote.

#include <QString>
#include <QStringList>

namespace testsupport {

struct ToolResult {
    bool found = false;   // the tool is installed
    int exitCode = -1;
    QString output;       // standard output and error
};

// Runs program with the arguments and waits up to a minute.
ToolResult runTool(const QString& program, const QStringList& arguments);

// Whether the process `pid` has stopped (SIGSTOP), by its state in /proc.
bool processStopped(qint64 pid);

} // namespace testsupport

// Skips the test with a message when the tool is not installed.
#define SKIP_WITHOUT_TOOL(program)                                                                   \
    do {                                                                                             \
        if (QStandardPaths::findExecutable(program).isEmpty())                                       \
            GTEST_SKIP() << qPrintable(QString(program)) << " is not installed (scripts/install-deps)"; \
    } while (0)
