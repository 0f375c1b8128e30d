#include "export/ExportFiles.h"

#include "workspace/OrderErrors.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

bool WriteExportFile(const QString& path, const QByteArray& bytes, QString* error)
{
    const atomicfile::WriteResult written = atomicfile::writeBytes(path, bytes);
    if (written)
        return true;
    if (error)
        *error = written.reason;
    // The system's error of the failure, for the report that follows
    // (LastErrorText), not that of cleaning up after it.
    errno = written.error;
    return false;
}

int& ReportedExportFailures()
{
    static int count = 0;
    return count;
}

void ReportExportError(const QString& text)
{
    ++ReportedExportFailures();
    if (Unattended()) {
        const qsizetype cut = text.indexOf(QLatin1String("\r\n"));
        if (cut < 0)
            ReportOrderError(text, QString());
        else
            ReportOrderError(text.left(cut), text.mid(cut + 2).replace(QLatin1String("\r\n"), QLatin1String(" ")));
        return;
    }
    platform::showNotice(text, platform::Icon::Error);
}

QByteArray ExportLineBytes(const QStringList& lines)
{
    QString text;
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    return codepage::toAnsi(text);
}

bool WriteExportLines(const QString& path, const QStringList& lines)
{
    QString error;
    if (WriteExportFile(ToDiskPath(path), ExportLineBytes(lines), &error))
        return true;
    ReportFileWriteError(path, error);
    return false;
}

QString ExportPathInHome(const QString& path)
{
    if (path.isEmpty() || !IsRelativePath(path))
        return path;
    return JoinPath(Program().HomeDirectory, path);
}

bool CommitExportFiles(atomicfile::FileSet& set)
{
    const atomicfile::WriteResult placed = set.commit();
    if (placed)
        return true;
    ReportFileWriteError(placed.path, placed.reason, LastErrorText(placed.error));
    return false;
}

void ReportFileWriteError(const QString& fileName, const QString& reason)
{
    ReportFileWriteError(fileName, reason, LastErrorText());
}

void ReportFileWriteError(const QString& fileName, const QString& reason, const QString& systemText)
{
    QString text = QStringLiteral("Fehler beim Speichern der Datei ") + fileName + QStringLiteral("\r\n") + reason;
    if (!systemText.isEmpty())
        text += QStringLiteral("\r\n") + systemText;
    ReportExportError(text);
}

std::optional<std::pair<QString, int>> ChooseExportFile(const QString& caption, const QString& filter,
                                                        const QString& folder, const QString& name, int entry,
                                                        const QString& defaultSuffix)
{
    const std::optional<platform::FileChoice> choice =
        platform::chooseSaveFile(caption, filter, folder, name, entry - 1, defaultSuffix);
    if (!choice)
        return std::nullopt;
    return std::make_pair(choice->path, choice->filterIndex + 1);
}
