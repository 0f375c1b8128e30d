/*
 * Maps registry-style key paths onto QSettings in its native format: splitKey turns a path into
 * organisation, application and group, scopeOf picks user or system scope from the root, and
 * valueKey builds the final key inside the group. Each read, write or remove opens a fresh
 * QSettings with fallbacks off, so it sees only that one file. Each of these also picks up the
 * folders last set through QSettings::setPath, which can fall back to defaults kept in two
 * function-local statics.
 */
#include "platform/Registry.h"

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace platform {

namespace {

struct KeyParts {
    QString organisation;
    QString application;
    QString group; // "a/b" below the application
};

// Example: "\Software\A\B\C/D" becomes organisation A, application B, group "C/D". "/" counts as a
// separator too, empty parts from a leading or doubled "\" vanish, and "Software" is dropped in
// any case. A path of only "Software" leaves the organisation empty, which every caller treats as
// an invalid key.
KeyParts splitKey(const QString& keyPath)
{
    QString p = keyPath;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QStringList parts = p.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    KeyParts k;
    if (!parts.isEmpty())
        k.organisation = parts.takeFirst();
    if (!parts.isEmpty())
        k.application = parts.takeFirst();
    k.group = parts.join(QLatin1Char('/'));
    return k;
}

QSettings::Scope scopeOf(RegistryRoot root)
{
    return root == RegistryRoot::LocalMachine ? QSettings::SystemScope : QSettings::UserScope;
}

// Value names may hold characters QSettings treats as group separators.
QString valueKey(const KeyParts& k, const QString& valueName)
{
    QString name = valueName;
    // A value named "x/y" is stored as "x_y" inside the group, so it stays one key rather than
    // opening a subgroup.
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return k.group.isEmpty() ? name : k.group + QLatin1Char('/') + name;
}

// The folders an empty setRegistryFolder goes back to; empty: the platform's.
QString& defaultUserFolder()
{
    static QString folder;
    return folder;
}
QString& defaultMachineFolder()
{
    static QString folder;
    return folder;
}
} // namespace

void setRegistryFolder(const QString& userFolder, const QString& machineFolder)
{
    QString user = userFolder;
    QString machine = machineFolder;
    // With both folders empty, the stored defaults are used, else the platform's configuration
    // folder and /etc/xdg. With only a machine folder, it is kept beside the default user folder.
    // With only a user folder, its "machine" subfolder holds the machine scope.
    if (user.isEmpty()) {
        user = !defaultUserFolder().isEmpty()
                   ? defaultUserFolder()
                   : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (machine.isEmpty())
            machine = !defaultMachineFolder().isEmpty() ? defaultMachineFolder() : QStringLiteral("/etc/xdg");
    } else if (machine.isEmpty()) {
        machine = userFolder + QStringLiteral("/machine");
    }
    // setPath only affects QSettings objects made later, which is enough because every access
    // below makes its own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, user);
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, machine);
}

void setRegistryDefaultFolders(const QString& userFolder, const QString& machineFolder)
{
    defaultUserFolder() = userFolder;
    defaultMachineFolder() = machineFolder;
    setRegistryFolder(QString());
}

QVariant registryRead(RegistryRoot root, const QString& keyPath, const QString& valueName)
{
    const KeyParts k = splitKey(keyPath);
    if (k.organisation.isEmpty())
        return {};
    QSettings s(QSettings::NativeFormat, scopeOf(root), k.organisation, k.application);
    // Without this, a value missing from this scope or application could be answered from the
    // system scope or the organisation-wide file.
    s.setFallbacksEnabled(false);
    return s.value(valueKey(k, valueName));
}

bool registryWrite(RegistryRoot root, const QString& keyPath, const QString& valueName,
                   const QVariant& value, QString* error)
{
    const KeyParts k = splitKey(keyPath);
    if (k.organisation.isEmpty()) {
        if (error)
            *error = QStringLiteral("Ungültiger Schlüssel: %1").arg(keyPath);
        return false;
    }
    QSettings s(QSettings::NativeFormat, scopeOf(root), k.organisation, k.application);
    s.setFallbacksEnabled(false);
    s.setValue(valueKey(k, valueName), value);
    // sync writes the file now so that status can tell whether the value was stored; an access
    // error and any other failure get different messages naming the file.
    s.sync();
    if (s.status() != QSettings::NoError) {
        if (error)
            *error = s.status() == QSettings::AccessError
                         ? QStringLiteral("Zugriff verweigert: %1").arg(s.fileName())
                         : QStringLiteral("Formatfehler: %1").arg(s.fileName());
        return false;
    }
    return true;
}

bool registryRemove(RegistryRoot root, const QString& keyPath, const QString& valueName)
{
    const KeyParts k = splitKey(keyPath);
    // An invalid key holds nothing, so nothing is left to remove.
    if (k.organisation.isEmpty())
        return true;
    QSettings s(QSettings::NativeFormat, scopeOf(root), k.organisation, k.application);
    s.setFallbacksEnabled(false);
    // QSettings removes any keys below this name as well.
    s.remove(valueKey(k, valueName));
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace platform
