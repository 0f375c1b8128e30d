#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QFile;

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
// Locks a record found in a folder (a booking record, the record of a set
// of files) to finish it: against the program that writes it, which holds
// it locked with lockWhole, and against every other program finishing it -
// whatever the open allows (a record of another user is open for reading
// only, and may still be finished by every user of the folder).
Lock lockToFinish(int handle);

// The one way the program makes a file that several users of a data folder
// share (the temporaries of tables and saw files, logs, lock files, trace
// files; with kRecord the booking record and the records of sets and table
// switches): makes `path`, which must not be there yet (EEXIST when it is),
// with exactly `rights` - by default read and write for every user,
// whatever the umask of the one who happens to make it, so that whoever
// uses the folder next can read it and finish what it stands for. 0 and the
// open handle (read and write) in `handle`, or the error; without `handle`
// the file is closed again.
constexpr unsigned kEveryone = 0666;
// The rights of a record that directs work (a booking record, the record
// of a set of files): every user may read it and finish what it stands
// for, only its maker may change it - what it says carries that user's
// rights and no one else's (see Writers).
constexpr unsigned kRecord = 0644;
int createForEveryone(const QString& path, int* handle = nullptr, unsigned rights = kEveryone);

// Makes the file, empty, for every user of its folder when it is missing
// (the logs that several users append to): 0 when made or already there,
// else the error.
int ensureForEveryone(const QString& path);

// How openPlain opens a file.
enum class Open {
    Read,      // read only
    Write,     // write (and read), the file as it is
    Append,    // every write at its end
    Truncate,  // emptied first
};
enum class Missing {
    Fail,      // ENOENT
    Create,    // made with the rights the umask leaves
    ForEveryone, // made for every user of the folder (see createForEveryone)
};

// The one way the program opens a file of a folder other users may write
// into (lock files, logs, traces, files appended to or rewritten in place):
// the name itself is opened, never a link found there (ELOOP: a link, also
// one that points nowhere), and only a plain file is taken (EISDIR for a
// folder, ENXIO for anything else: a pipe, a device, a socket), so that a
// name planted there never makes the program write into a file elsewhere
// or wait for a pipe. 0 and the open handle in `handle`, or the error.
int openPlain(const QString& path, Open how, Missing missing, int* handle);

// The error of openToRead for a link that belongs to another user than the
// running one and the owner of the folder it stands in (beyond the
// system's error numbers).
constexpr int kForeignLink = 0x10000;

// The one way the program opens a file it reads (a table, a settings file,
// an order, a file to import) from a folder other users may write into: a
// link found at the name is followed only when it belongs to the running
// user or to the owner of the folder it stands in - so a link another user
// planted in a shared folder, pointing to a file only the running user may
// read, is not read through (kForeignLink), while the user's own links and
// those of whoever set the folder up lead on as ever; a link it leads to is
// taken by the same rule in its own folder. The folders on the way are
// followed as the system follows them. Only a plain file is taken (EISDIR
// for a folder, ENXIO for a pipe, a device, a socket). 0 and the handle,
// open for reading, in `handle`; or the error (ENOENT: nothing there).
int openToRead(const QString& path, int* handle);
// The same for a QFile: on 0 `file` is open for reading (and owns the
// handle); on an error it is left closed.
int openToRead(QFile& file, const QString& path);
// Reads the file `path` whole, opened by openToRead: 0 and its bytes in
// `bytes`, or the error (in words by openReason).
int readFile(const QString& path, QByteArray& bytes);
// The links of other users openToRead refused since the last call, each
// once, in the words of openReason: for a run that tells them in its log
// (a read whose failure reads as an empty file, a settings file, says
// nothing by itself).
QStringList takeRefusedLinks();

// What the program wants of a file or folder in a folder other users may
// write into.
enum class Access { Read, Write };

// Whether the user `uid` could itself do `access` to what `path` names,
// judged as the system judges that user: every folder on the way (also
// those a link on the way stands in) must let it pass, links are followed
// as the system follows them, and the file - or the folder, for a folder -
// must give it the right to read, or to write (for a folder: to make and
// remove names in it). Root may do anything. A name that is not there: no.
bool userMay(unsigned uid, const QString& path, Access access);

// The users who could have written what a file holds: its owner, and -
// where its rights let them write it - every member of its group or every
// user at all (root could write anything, and may do anything anyway). A
// record found in a shared folder directs only what each of them could
// have done: its content may be any of theirs.
struct Writers {
    unsigned owner = 0;
    bool group = false;    // the members of the group `gid` may write it
    unsigned gid = 0;
    bool everyone = false; // every user may write it
};
// The writers of the open file `handle` (by its owner and rights now).
Writers writersOf(int handle);
// Only the running user could have written it (its own file, no one
// else's rights let others write it).
bool onlyRunningUser(const Writers& writers);
// Whether every one of the writers could itself do `access` to `path`
// (see userMay).
bool writersMay(const Writers& writers, const QString& path, Access access);
// Whether every one of them could itself take away or replace what stands
// at the name `path` (or make a file there, where nothing stands): remove
// the name or rename another file over it - a folder on the way to it they
// may pass, its folder one they may write into, and no sticky bit of that
// folder that keeps another user's file from them.
bool writersMayReplace(const Writers& writers, const QString& path);


// The German reason for an error of openPlain, openToRead or
// createForEveryone as a user reads it: a link or a file that is none is
// said in its own words. With `path`, a link of another user is named with
// its owner: "<path> ist eine Verknüpfung eines anderen Benutzers (<user>)
// und wird nicht gelesen".
QString openReason(int error, const QString& path = QString());

// Makes a folder, and the folders above it that are missing, that every
// user may write into, whatever the umask: 0 when made or already there,
// else the error.
int makeFolderForEveryone(const QString& path);

// Makes a folder, and the folders above it that are missing, with the
// rights the umask leaves: 0 when made or already there, else the error of
// the first folder that cannot be made (ENOTDIR when a file has its name).
int makeFolder(const QString& path);

} // namespace filehandle
