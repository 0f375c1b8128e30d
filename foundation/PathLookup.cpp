/*
 * Finds disk paths through ToDiskPath, joins a folder and a name, and checks that a path names an
 * existing file.
 */
#include "foundation/PathLookup.h"

#include "foundation/LibFiles.h"

#include <QDir>
#include <QFileInfo>

QString DiskPath(const QString& path) { return ToDiskPath(path); }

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
    // A folder of that name gives false.
    return info.exists() && info.isFile();
}
