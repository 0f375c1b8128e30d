#pragma once

#include <QByteArray>
#include <QString>

// Plain reads, writes, syncs and locks on an open file descriptor, for the
// writers that need more than QFile gives (locks held by one open, a sync of
// the folder after a rename).
namespace filehandle {

// Writes every byte at the handle's position: 0, or the error (ENOSPC when
// the disk takes no more).
int writeAll(int handle, const QByteArray& bytes);

// Reads the file from the start to its end (the handle's position is left
// alone): 0, or the error.
int readAll(int handle, QByteArray& bytes);

// Syncs a folder's entries (names renamed into it or out of it): 0, or the
// error. A file system that cannot sync a folder keeps its names as it
// keeps them, which counts as done.
int syncFolder(const QString& folder);

enum class Lock { Taken, Held, Unavailable };

// Locks the whole file for this open handle (not for the process: another
// open in this program is kept out as well); a file system without such
// locks falls back to flock.
Lock lockWhole(int handle, bool exclusive);

// Makes the file, empty, for every user of its folder (read and write for
// all, whatever the umask of the one who happens to make it), as the files
// that several users of a data folder append to are made. 0 when made or
// already there, else the error.
int createForEveryone(const QString& path);

} // namespace filehandle
