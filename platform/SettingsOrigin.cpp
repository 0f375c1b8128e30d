#include "platform/SettingsOrigin.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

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
    if (const auto it = o.controls.constFind(control.toLower()); it != o.controls.constEnd())
        return it.value();
    return o.file;
}

QString folderRefusal(const QString& control, const QString& folder)
{
    const std::optional<Origin> from = origin(control);
    if (!from || folder.isEmpty() || filehandle::onlyRunningUser(from->writers))
        return {};
    const QString wanted = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // A folder that is not there yet is made in the nearest one that is.
    QString judged = wanted;
    while (!QFileInfo::exists(judged) && QFileInfo(judged).path() != judged)
        judged = QFileInfo(judged).path();
    const QString who = filehandle::writerWhoMayNot(from->writers, judged, filehandle::Access::Write);
    if (who.isEmpty())
        return {};
    return QStringLiteral("In den Ordner %1 wird nicht geschrieben: Er ist als %2 in %3 eingetragen, die auch ein "
                          "anderer Benutzer schreiben darf (%4), der selbst nicht in diesen Ordner schreiben darf")
        .arg(QDir::toNativeSeparators(wanted), control, QDir::toNativeSeparators(from->file), who);
}

} // namespace settings
