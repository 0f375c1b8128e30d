#pragma once
// Facts about the machine and the session the program runs in.

#include <QString>

namespace platform {

// The machine's host name (what Windows called the computer name).
QString computerName();
// The login name of the user running the program.
QString loginName();
// The process's current folder, with "/" separators and no trailing "/".
QString currentFolder();
// Changes the current folder; false when it does not exist.
bool setCurrentFolder(const QString& folder);

} // namespace platform
