// What the lines after a booking will write, looked at before it books.

#include "app/Batch.h"

#include "export/ListFiles.h"
#include "foundation/LibFiles.h"
#include "foundation/PathLookup.h"
#include "platform/AtomicFile.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "reports/DocumentFrame.h"
#include "workspace/PathMacros.h"

#include <QDir>

namespace {

// The commands whose documents go into the PDF folder.
bool writesDocument(const QString& command)
{
    static const QStringList commands{QStringLiteral("PDF SCHNITTPLAN"), QStringLiteral("PDF MENGENLISTE"),
                                      QStringLiteral("PDF STATISTIK"), QStringLiteral("PDF PLATTENBEDARF")};
    return commands.contains(command);
}

// The commands whose list goes to the name they are given, in the folder
// of the lists.
bool writesList(const QString& command)
{
    static const QStringList commands{QStringLiteral("EXPORT TEILELISTE"), QStringLiteral("EXPORT PLATTENLISTE"),
                                      QStringLiteral("EXPORT CSV")};
    return commands.contains(command);
}

// The commands after which the lines are about another order (or about
// no order of this run any more).
bool endsTheOrder(const QString& command)
{
    static const QStringList commands{QStringLiteral("ÖFFNEN"), QStringLiteral("IMPORT IMP"),
                                      QStringLiteral("AUFTRAGSNUMMER"), QStringLiteral("CSV_DATEI"),
                                      QStringLiteral("ENDE")};
    return commands.contains(command);
}

QString homeOnDisk()
{
    const QString home = Program().HomeDirectory;
    return home.isEmpty() ? QDir::currentPath() : DiskPath(home);
}

// The folder a "PDF DIR" line sends the documents to, as the line itself
// resolves it (an empty one: the home folder).
QString documentFolderOf(const QString& argument)
{
    if (argument.trimmed().isEmpty())
        return homeOnDisk();
    const QString folder = argument == QLatin1String("$USER") ? Program().UserDirectory : argument;
    const QString resolved = ResolvePathMacros(folder);
    return ToDiskPath(IsRelativePath(resolved) ? JoinPath(homeOnDisk(), resolved) : resolved);
}

} // namespace

QStringList BatchOutputHindrances(const QString& orderFile, const QStringList& linesAfter, int firstLineNumber)
{
    QStringList hindrances;
    QStringList looked;
    // `byScript`: the script named the place (judged by its writers too).
    const auto look = [&](const QString& path, bool folder, const QString& forLine, bool byScript) {
        const QString key = (folder ? QStringLiteral("D:") : QStringLiteral("F:")) + QDir::cleanPath(path);
        if (looked.contains(key))
            return;
        looked << key;
        QString hindrance = folder ? atomicfile::folderWriteHindrance(path) : atomicfile::writeHindrance(path);
        if (hindrance.isEmpty() && byScript)
            hindrance = BatchScriptWriteRefusal(path, folder);
        if (!hindrance.isEmpty())
            hindrances << (forLine.isEmpty() ? hindrance : forLine + QStringLiteral(": ") + hindrance);
    };
    if (!orderFile.isEmpty())
        look(orderFile, false, QString(), true);
    // Where the documents go as the lines come to them: a "PDF DIR" line
    // on the way moves them.
    QString documentsRefused;
    QString documents = PdfDocumentFolder(&documentsRefused);
    bool documentsByScript = false;
    const QString documentSetting = settings::text(QStringLiteral("PDF_Pfad"));
    for (int i = 0; i < linesAfter.size(); ++i) {
        const QString& line = linesAfter.at(i);
        if (IsScriptComment(line))
            continue;
        const BatchScriptLine parsed = ParseScriptLine(line);
        if (endsTheOrder(parsed.command))
            break;
        const QString argument = parsed.argument.isEmpty() ? parsed.argument : ReplaceBatchPlaceholders(parsed.argument);
        const QString forLine = QStringLiteral("Zeile %1 (%2)").arg(firstLineNumber + i).arg(line.trimmed());
        if (parsed.command == QLatin1String("PDF DIR")) {
            // A folder the line refuses fails that line, before any document.
            documents = documentFolderOf(argument);
            documentsRefused.clear();
            documentsByScript = true;
        } else if (parsed.command == QLatin1String("SPEICHERN")) {
            if (!orderFile.isEmpty())
                look(orderFile, false, forLine, true);
        } else if (writesList(parsed.command) && !argument.trimmed().isEmpty()) {
            look(ListTargetPath(ListHomeFolder(), argument), false, forLine, true);
        } else if (writesDocument(parsed.command)) {
            if (!documents.isEmpty()) {
                look(documents, true, forLine, documentsByScript);
            } else if (!looked.contains(QStringLiteral("PDF_Pfad"))) {
                looked << QStringLiteral("PDF_Pfad");
                hindrances << forLine + (documentsRefused.isEmpty()
                                             ? QStringLiteral(": PDF-Pfad nicht gefunden: ") + documentSetting
                                             : QStringLiteral(": ") + documentsRefused);
            }
        }
    }
    return hindrances;
}
