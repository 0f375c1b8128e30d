/*
 * Test helpers for file rights: chmodPath runs chmod(2) on the encoded path, and writersOfFile
 * opens the file read-only and asks filehandle::writersOf who may write it.
 */
#include "tests/support/FileWriters.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

bool chmodPath(const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }

filehandle::Writers writersOfFile(const QString& path)
{
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    filehandle::Writers writers;
    // This is the answer when the open fails, so a file that cannot be opened counts as writable
    // by every user.
    writers.everyone = true;
    if (handle >= 0) {
        writers = filehandle::writersOf(handle);
        ::close(handle);
    }
    return writers;
}

} // namespace testsupport
