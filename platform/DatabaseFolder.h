#pragma once
// The folder of an SQLite database file, held open for the life of its
// connection. The folder is reached once, name by name, by the rule for
// links (filehandle::openFolderOf), judged through that handle, and SQLite
// opens the file - and the files it keeps beside it ("-wal", "-shm",
// "-journal") - through that very folder: by a name under
// /proc/self/fd/<n>/ that a file system layer of the program's own hands to
// the system as it stands (SQLite's own would resolve it into the folder's
// path again). A folder on the way that is renamed after it was reached,
// and a link put in its place, lead SQLite nowhere else; a link put at the
// file's own name is not followed (SQLite opens its files without
// following a link at their names).

#include "platform/FileHandle.h"

#include <QString>

namespace databasefolder {

struct Place {
    int folder = -1; // the folder, held open (closed by release)
    QString name;    // the file's name in it
    QString path;    // the file's path as reached, for words and for connectionfiles
};

// Reaches the folder of the database file `file` (see openFolderOf) and
// holds it open in `place`. 0, or the error with the German reason in
// `reason`: a link of another user on the way (kForeignLink), also one at
// the file's own name, which SQLite would not open.
int reach(const QString& file, Place& place, QString* reason);

// The name to give SQLite for the file of `place` (with the connection's
// option QSQLITE_OPEN_URI): it opens the file in the folder held open. For
// a place without a folder (not reached, or released), a name that never
// opens.
QString sqliteName(const Place& place);

// Closes the folder (after the connection that used it was closed).
void release(Place& place);

} // namespace databasefolder
