#pragma once
// The rights and writers of files the tests set up by hand.

#include "platform/FileHandle.h"

#include <QString>
#include <sys/types.h>

namespace testsupport {

// chmod(2) on a path; false when the system refused.
bool chmodPath(const QString& path, mode_t mode);

// The writers of the file `path` as the program finds them (every user
// where it cannot be opened).
filehandle::Writers writersOfFile(const QString& path);

} // namespace testsupport
