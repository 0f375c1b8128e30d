#pragma once
// The files of a database that a connection of this program has open: an
// SQLite database file and the files SQLite keeps beside it ("-wal",
// "-shm", "-journal"). SQLite's locks on them are locks of the whole
// process, and the system drops every one of them when ANY handle of the
// file is closed - a file dialog that looks into the file to tell its type,
// a copy, a digest. Then other programs find the database free while this
// one still writes into it. So nothing but the connection opens them: the
// program's ways of opening, copying and replacing files ask here first,
// by what stands at the name (a stat, never an open), and refuse such a
// file; a copy of the database is made through a connection (Copy).

#include <QByteArray>
#include <QString>

#include <functional>

struct stat;

namespace connectionfiles {

// The connection `connection` (its name) has the database file `database`
// open from now on; Release when it is closed.
void Hold(const QString& connection, const QString& database);
void Release(const QString& connection);

// Whether what `st` describes (a stat of a file, links followed) is a file
// of a database held open: the database file or one SQLite keeps beside it.
bool Owned(const struct stat& st);
// The same for the file at `path` (links followed); false when nothing
// stands there.
bool OwnedPath(const QString& path);
// The same for `name` in the open folder `folder` (or AT_FDCWD).
bool OwnedAt(int folder, const QByteArray& name);
// The database file `path` is, or belongs to; empty when none.
QString DatabaseOf(const QString& path);

// Why such a file is not opened, in German, naming it.
QString Refusal(const QString& path);

// Makes a copy of the database file `database` at `to` (which is then a
// database of its own, with everything committed so far) through a
// connection of its own. Installed by the database layer; false with the
// reason when there is none or the copy failed.
using Copier = std::function<bool(const QString& database, const QString& to, QString* reason)>;
void SetCopier(Copier copier);
bool Copy(const QString& database, const QString& to, QString* reason);

} // namespace connectionfiles
