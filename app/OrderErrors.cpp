/*
 * Keeps the order errors of a run as one text of CRLF-ended lines plus a flag, and sends batch log
 * lines through a replaceable writer that by default prints each line to standard error.
 * ReportOrderError is the usual path: it sets the flag, writes the line with the prefix "FEHLER: "
 * to the batch log while a batch runs, and appends the line to BatchErrors unless an equal line is
 * already there. ReportNotAvailable turns an unavailable function into such an error when no one
 * is there to answer, and otherwise shows a notice.
 */
#include "app/OrderErrors.h"

#include "foundation/ProgramState.h"
#include "platform/Dialogs.h"

#include <QStringList>
#include <cstdio>

// Set by every ReportOrderError; nothing here clears it.
bool OrderErrorFlag = false;
QString BatchErrors;

namespace {
BatchLogWriter& writer()
{
    static BatchLogWriter w = [](const QString& line) {
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    };
    return w;
}

bool containsLine(const QString& lines, const QString& line)
{
    // Whole lines are compared: a line that is only part of another one is
    // still a line of its own.
    const QStringList all = lines.split(QStringLiteral("\r\n"));
    for (const QString& l : all) {
        if (l.compare(line, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
} // namespace

void SetBatchLogWriter(BatchLogWriter w) { writer() = std::move(w); }

void WriteBatchLogLine(const QString& line)
{
    if (writer())
        writer()(line);
}

QString OrderErrorLine(const QString& text, const QString& detail) { return text + QLatin1Char(' ') + detail; }

void AddOrderErrorLine(QString& errors, const QString& line)
{
    if (!containsLine(errors, line))
        errors += line + QStringLiteral("\r\n");
}

void ReportOrderError(const QString& text, const QString& detail)
{
    OrderErrorFlag = true;
    const QString line = OrderErrorLine(text, detail);
    if (Program().BatchRunning)
        WriteBatchLogLine(QStringLiteral("FEHLER: ") + line);
    AddOrderErrorLine(BatchErrors, line);
}

QString NotAvailableText(const QString& function)
{
    return QStringLiteral("Die Funktion \"%1\" ist noch nicht verfügbar.").arg(function);
}

void ReportNotAvailable(const QString& function)
{
    if (Unattended()) {
        ReportOrderError(QStringLiteral("Funktion nicht verfügbar:"), function);
        return;
    }
    platform::showNotice(NotAvailableText(function), platform::Icon::Information);
}
