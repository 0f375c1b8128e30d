/*
 * Keeps, under one mutex, the origin of the main settings file and per-control origins keyed by
 * lower-cased control name, and passes them to the name gate to judge the folders and programs a
 * setting names. Setting the file origin drops every per-control origin, so per-control ones must
 * be set after it. A lookup falls back to the file origin when a control has none.
 */
#include "platform/SettingsOrigin.h"

#include "platform/NameGate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <sys/stat.h>
#include <unistd.h>

namespace settings {

namespace {
struct Origins {
    QMutex lock;
    std::optional<Origin> file;      // the settings file
    QHash<QString, Origin> controls; // key: lower-case control name
};
Origins& origins()
{
    static Origins o;
    return o;
}
} // namespace

void setOrigin(const Origin& origin)
{
    Origins& o = origins();
    QMutexLocker locker(&o.lock);
    o.file = origin;
    // Per-control origins belong to the previous reading, so reading the file anew drops them.
    o.controls.clear();
}

void setOrigin(const QString& control, const Origin& origin)
{
    Origins& o = origins();
    QMutexLocker locker(&o.lock);
    o.controls.insert(control.toLower(), origin);
}

void clearOrigins()
{
    Origins& o = origins();
    QMutexLocker locker(&o.lock);
    o.file.reset();
    o.controls.clear();
}

std::optional<Origin> origin(const QString& control)
{
    Origins& o = origins();
    QMutexLocker locker(&o.lock);
    // The name is lower-cased as in setOrigin, so lookups ignore case; otherwise the file origin,
    // or none when neither was set.
    if (const auto it = o.controls.constFind(control.toLower()); it != o.controls.constEnd())
        return it.value();
    return o.file;
}

bool othersLinkOnTheWay(const QString& path)
{
    QString at;
    for (const QString& part : QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        struct stat st {};
        // A part that is not there ends the walk, since no link further on can be reached through
        // it.
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0)
            return false;
        if (!S_ISLNK(st.st_mode) || st.st_uid == ::getuid())
            continue;
        // The owner of the folder the link stands in set the folder up:
        // his link is followed where he could go himself, and whoever
        // named the path is judged along it as for any other path.
        struct stat folder {};
        // Refused when the folder holding the link cannot be stat'ed or has a different owner;
        // e.g. a link owned by uid 1001 in a folder owned by root returns true.
        if (::stat(QFile::encodeName(QFileInfo(at).path()).constData(), &folder) != 0 ||
            folder.st_uid != st.st_uid)
            return true;
    }
    return false;
}

QString folderRefusal(const QString& control, const QString& folder)
{
    const std::optional<Origin> from = origin(control);
    // With no origin the value is the running user's own, so there is nothing to refuse.
    if (!from || folder.isEmpty())
        return {};
    return namegate::refusal(namegate::Named::from(folder, control, *from), folder, namegate::Use::Folder);
}

QString programRefusal(const QString& control, const QString& program, const Origin& from)
{
    return namegate::refusal(namegate::Named::from(program, control, from), program, namegate::Use::Program);
}

QString programRefusal(const QString& control, const QString& program)
{
    const std::optional<Origin> from = origin(control);
    // Without a known origin, the program is judged as named by the running user.
    return namegate::refusal(from ? namegate::Named::from(program, control, *from) : namegate::Named::own(program, control),
                             program, namegate::Use::Program);
}

} // namespace settings
