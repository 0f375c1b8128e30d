/*
 * Maps paths written with either separator onto the file system. A component that is missing as
 * written is matched against its folder's entries without regard to case. JoinDiskPath adds a
 * separator only when one is needed, and DiskFileExists tests the mapped path for a regular file.
 */
#include "app/PathLookup.h"

#include <QDir>
#include <QFileInfo>

// Backslashes become slashes first. For example, "docs\Report.PDF" in a folder where docs holds
// report.pdf gives "docs/report.pdf".
QString DiskPath(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty())
        return p;
    const bool absolute = p.startsWith(QLatin1Char('/'));
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString done = absolute ? QStringLiteral("/") : QString();
    bool found = true;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        QString name = part;
        // "." and ".." are copied as written. Once a component cannot be found, later ones are
        // copied unchanged without a lookup.
        if (found && part != QLatin1String(".") && part != QLatin1String("..")) {
            // A relative path is looked up from the current folder.
            const QString folder = done.isEmpty() ? QStringLiteral(".") : done;
            if (!QFileInfo::exists(QDir(folder).filePath(part))) {
                found = false;
                const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
                for (const QString& e : entries) {
                    if (e.compare(part, Qt::CaseInsensitive) == 0) {
                        name = e;
                        found = true;
                        break;
                    }
                }
            }
        }
        // Avoids a double slash after the root "/".
        if (done.isEmpty() || done.endsWith(QLatin1Char('/')))
            done += name;
        else
            done += QLatin1Char('/') + name;
    }
    // A trailing slash dropped by the split is put back.
    if (p.endsWith(QLatin1Char('/')) && !done.endsWith(QLatin1Char('/')))
        done += QLatin1Char('/');
    return done;
}

// An empty folder gives the name alone. A folder that already ends in either separator gets no
// second one.
QString JoinDiskPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool DiskFileExists(const QString& path)
{
    const QFileInfo info(DiskPath(path));
    return info.exists() && info.isFile();
}
