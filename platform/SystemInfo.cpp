/*
 * Thin wrappers over Qt and POSIX calls that report the host, the user and the working folder, and
 * change that folder.
 */
#include "platform/SystemInfo.h"

#include <QDir>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace platform {

QString computerName()
{
    return QSysInfo::machineHostName();
}

QString loginName()
{
    // The effective user's password entry comes first; USER, then LOGNAME, are used when it gives
    // no name.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QByteArray user = qgetenv("USER");
    return user.isEmpty() ? QString::fromLocal8Bit(qgetenv("LOGNAME")) : QString::fromLocal8Bit(user);
}

QString currentFolder()
{
    return QDir::currentPath();
}

bool setCurrentFolder(const QString& folder)
{
    return !folder.isEmpty() && QDir::setCurrent(folder);
}

} // namespace platform
