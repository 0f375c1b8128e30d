#pragma once
// The registry of the current user (and of the machine), kept in QSettings.
//
// A key path is written with "\" between its components, for example
// "\Software\Tavmark" or "Software\Tavmark\QUORIX": a leading "\" and the
// first component "Software" are dropped, the next component is the
// organisation, the one after it the application, and any further components
// are groups inside the application's settings. Values live in QSettings'
// native format (a .conf file per organisation/application under the user's
// configuration folder; the machine's under the system folder).

#include <QString>
#include <QVariant>

namespace platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

// Where the stand-in keeps its files; tests point both roots into a temporary
// folder. An empty folder restores the defaults.
void setRegistryFolder(const QString& userFolder, const QString& machineFolder = {});
// The folders an empty setRegistryFolder restores: the user's configuration
// folder and /etc/xdg unless set here. A test program points them at its own
// empty folder once, at its start, and applies them at once.
void setRegistryDefaultFolders(const QString& userFolder, const QString& machineFolder);

// Reads a value; an invalid QVariant when the key or the value is missing.
QVariant registryRead(RegistryRoot root, const QString& keyPath, const QString& valueName);
// Writes a value; false (and the reason in error) when it cannot be stored.
bool registryWrite(RegistryRoot root, const QString& keyPath, const QString& valueName,
                   const QVariant& value, QString* error = nullptr);
// Removes a value; true when nothing of that name is left.
bool registryRemove(RegistryRoot root, const QString& keyPath, const QString& valueName);

} // namespace platform
