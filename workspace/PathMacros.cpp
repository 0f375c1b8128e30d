/*
 * Resolves the macros of folder and file settings. ResolvePathMacros handles the whole-text macros
 * "$IMPORT" and "$OPENDIR" by taking, through FolderOfFile, the folder of the import dialog's file
 * or of the current order file. When that folder is empty, homeInstead reports it (as a batch log
 * line or a notice) and gives the home folder. Any other text goes to resolveUser, which handles
 * "$USER".
 */
#include "workspace/PathMacros.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "foundation/LibFiles.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"

#include <QDir>

namespace {

bool isSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

// A macro without a folder: the home folder, and the user is told why.
QString homeInstead(const QString& notice)
{
    const QString home = Program().HomeDirectory;
    const QString text = notice + QStringLiteral("\r\nEs wird das Datenverzeichnis ") + home
        + QStringLiteral(" verwendet.");
    if (Program().BatchRunning)
        WriteBatchLogLine(text);
    else
        platform::showNotice(text, platform::Icon::Information);
    return home;
}

QString resolveUser(const QString& path)
{
    const qsizetype at = path.indexOf(QLatin1String("$USER"));
    if (at < 0)
        return path;
    const QString user = Program().UserDirectory;
    QString result = path;
    result.replace(QLatin1String("$USER"), user);
    if (FolderExists(path.left(at) + user))
        return result;
    result = path;
    result.remove(QLatin1String("$USER"));
    if (at < result.size() && isSeparator(result.at(at)))
        result.remove(at, 1);
    else if (at > 0 && isSeparator(result.at(at - 1)))
        result.remove(at - 1, 1);
    return result;
}

} // namespace

QString FolderOfFile(const QString& fileName)
{
    // Scans back to the last separator or drive colon: "C:x.txt" gives "C:" and "a.txt" gives "".
    qsizetype i = fileName.size() - 1;
    while (i >= 0 && !isSeparator(fileName.at(i)) && fileName.at(i) != QLatin1Char(':'))
        --i;
    return fileName.left(i + 1);
}

QString ResolvePathMacros(const QString& path)
{
    if (path.isEmpty())
        return Program().HomeDirectory;
    if (path == QLatin1String("$IMPORT")) {
        const QString folder = FolderOfFile(import_dialog().FileName);
        if (folder.isEmpty())
            return homeInstead(QStringLiteral("Das IMPORT-Verzeichnis ist leer (Es wurde noch kein Auftrag importiert)"));
        return folder;
    }
    if (path == QLatin1String("$OPENDIR")) {
        const QString folder = FolderOfFile(Order().CurrentOrderFile);
        if (folder.isEmpty())
            return homeInstead(QStringLiteral("Das OPENDIR-Verzeichnis ist leer (Es wurde noch kein Auftrag geöffnet)"));
        return folder;
    }
    // The returned path stays relative and is taken against the home folder that has just been
    // made current.
    if (IsRelativePath(path) && !Program().HomeDirectory.isEmpty())
        QDir::setCurrent(ToDiskPath(Program().HomeDirectory));
    return resolveUser(path);
}
