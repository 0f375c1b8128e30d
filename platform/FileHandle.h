#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/stat.h>
#include <vector>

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
// The same for an open folder (a handle of openFolder).
int syncFolderAt(int folder);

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
// with exactly `rights` - by default (kSharers) those of a shared file in
// its folder (see rightsInFolder): read for every user and written by every
// user who shares the folder, whatever the umask of the one who happens to
// make it, so that whoever uses the folder next can read it and finish what
// it stands for. 0 and the open handle (read and write) in `handle`, or the
// error; without `handle` the file is closed again.
// The folder is reached by the rule for links (see LinkRefusal).
constexpr unsigned kEveryone = 0666;
constexpr unsigned kSharers = ~0u;
// The rights of a record that directs work (a booking record, the record
// of a set of files): every user may read it and finish what it stands
// for, only its maker may change it - what it says carries that user's
// rights and no one else's (see Writers).
constexpr unsigned kRecord = 0644;
int createForEveryone(const QString& path, int* handle = nullptr, unsigned rights = kSharers);

// Whom a whole file the program writes into a folder serves.
enum class Kind {
    // The work of the user who runs the program: an order, an export, a
    // document, a saw file, a settings file.
    Output,
    // What every user of the folder works with: a table, the record of a
    // list, a log.
    Shared,
    // What stands for the run that writes it (a batch run's marker and
    // error file): made for every user like a shared file, but always its
    // writer's, also where it replaces a file of another user - the run
    // that wrote it removes it again, and only a file of its own.
    Run,
};
// The one rule for the rights of a file the program writes at a name of a
// folder (`folder`: what fstat says of that folder). A file that replaces
// one keeps that one's rights. A new output gets the write the folder gives
// others, whatever the running user's umask: the folder's group may read
// and write it where the folder lets its group write (and the file gets the
// folder's group: a setgid folder, or the user's own group is the
// folder's), every user where every user may write the folder; whom the
// folder gives no write, the umask decides for (read by every user at 022,
// by none at 077). So the next user of a shared folder may replace what
// the last one's run wrote there. A new shared file (and a run's file) is
// read by every user and written by every user who shares the folder,
// whatever the umask: its group where the file gets the folder's group (a
// setgid group folder: 0664), every user where every user may write the
// folder (0666), only its maker in a folder no one else writes (0644); where
// the rights cannot give the folder's group or its owner the write but to
// every user, every user. In a folder whose sticky bit keeps the
// files of others from being removed or replaced (like /tmp), a new file,
// a file of the writer's own and a run's file stay his: neither the group
// nor other users may write it, as they could only rewrite it in place
// there; any other file of another user that is replaced there keeps its
// rights, as it keeps its owner when root replaces it (see atomicfile).
unsigned rightsInFolder(const struct stat& folder, const struct stat* replaced, Kind kind);
// The same for the folder open as `folder` (a handle, or AT_FDCWD for the
// current folder).
unsigned rightsInFolderAt(int folder, const struct stat* replaced, Kind kind);
// The umask of the process, read without setting it (setting it, even for
// a moment, would give its value to a file another thread makes then).
unsigned currentUmask();
// The same for a name of the open folder `folder` (see openFolder).
int createForEveryoneAt(int folder, const QString& name, int* handle = nullptr, unsigned rights = kSharers);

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
    Create,    // made by the folder's rule for outputs (see rightsInFolder)
    ForEveryone, // made for every user who shares the folder (see createForEveryone; as Shared)
    Shared,      // made by the folder's rule for shared files (see rightsInFolder)
};

// The one way the program opens a file of a folder other users may write
// into (lock files, logs, traces, files appended to or rewritten in place):
// the name itself is opened, never a link found there (ELOOP: a link, also
// one that points nowhere), and only a plain file is taken (EISDIR for a
// folder, ENXIO for anything else: a pipe, a device, a socket), so that a
// name planted there never makes the program write into a file elsewhere
// or wait for a pipe. The folder is reached by the rule for links (see
// LinkRefusal): kForeignLink for a link of another user on the way. 0 and
// the open handle in `handle`, or the error.
int openPlain(const QString& path, Open how, Missing missing, int* handle);
// The same for a name of the open folder `folder` (see openFolder).
int openPlainAt(int folder, const QString& name, Open how, Missing missing, int* handle);

// The error of openToRead, openFolder and the opens built on them for a
// link of another user that is not followed (beyond the system's error
// numbers).
constexpr int kForeignLink = 0x10000;
// The error of every open of this namespace for a file of a database a
// connection of this program holds open (see connectionfiles): it is never
// opened, its words are connectionfiles::Refusal.
constexpr int kConnectionFile = 0x20000;

// What the program wants of a file or folder in a folder other users may
// write into.
enum class Access { Read, Write };

// The rule for links on the way to a file or folder of a folder other
// users may write into (every folder on the way, and the name itself where
// a read follows it): a link is followed when it belongs to the running
// user, or to the owner of the folder it stands in when that user could
// itself do what is wanted with what the link leads to (read the file,
// write into the folder; see userMay). Any other link is not followed, so
// a link another user planted - a subfolder replaced by a link to a folder
// only the running user may write, a table replaced by a link to a file
// only the running user may read - never makes the program write or read
// there. What a refused link was, for the words.
struct LinkRefusal {
    QString link;       // the link, as the way to it named it
    unsigned owner = 0; // its owner
    // The link is the folder owner's, but leads to what that user could
    // not read or write himself.
    bool beyondRights = false;
};

// Opens the folder `path` (made where missing with `make`, see makeFolder)
// by the rule for links, for `access` to what is in it. 0 and a handle of
// the folder (open for reading its names, or at least for looking names
// up from it) in `handle`, or the error: kForeignLink with `refused`
// filled, ENOTDIR where a part of the path is a file.
int openFolder(const QString& path, Access access, int* handle, LinkRefusal* refused = nullptr);

// The file a save of `path` replaces as a whole (written beside it and
// renamed over it). A link at the name that belongs to the running user, or
// to the owner of the folder it stands in, is the way the folder was set up
// (a table of a shared master data folder linked into a data folder): it is
// followed, by the rule for links, link after link, and the save replaces
// the file it leads to in that file's own folder - the link stays a link.
// Through the link of a folder's owner only a file that user could himself
// replace is reached (a folder he may write into, no sticky bit that keeps
// the file from him); beyond that kForeignLink with `refused` filled
// (beyondRights), and nothing is written. A link of any other user is not
// followed: `target` is `path` itself, and the save replaces the link. 0 and
// the file in `target` (an absolute path without links where a link was
// followed, else `path`), or the error of the way to it.
int writeTarget(const QString& path, QString* target, LinkRefusal* refused = nullptr);

// The folder the file `path` stands in, reached as writeTarget reaches the
// file a save replaces - the folders on the way by the rule for links, a
// link at the name followed where it is the way the folder was set up -
// and held open, so that what is judged and opened through it is what was
// reached, whatever is renamed on the way meanwhile. 0, the folder's
// handle in `folder` and the file's name in it in `name` (a link of
// another user at the name stays a link there); or the error (kForeignLink
// with `refused` filled, ENOENT where a folder is missing, EISDIR where
// the name is none).
int openFolderOf(const QString& path, int* folder, QString* name, LinkRefusal* refused = nullptr);

// The name of the user `uid`, as the system knows it (its number where it
// knows no name): for words that name whose a file or a link is.
QString userName(unsigned uid);

// The German reason for a refused link: "<link> ist eine Verknüpfung eines
// anderen Benutzers (<user>) und wird nicht gelesen" for a read; for a
// write "<link> ist eine Verknüpfung eines anderen Benutzers (<user>); in
// den Ordner, auf den sie zeigt, wird nicht geschrieben". A link of the
// folder's owner that leads beyond that user's own rights says so.
QString refusalReason(const LinkRefusal& refused, Access access);

// What a reason says of the file `path` by its first words: whether it
// begins with the file's own name ("<file> ist eine Verknüpfung …", a link
// at the name that is not followed), with the name of a folder on the
// file's way (a link at that folder), or with neither. Names are compared
// whole and absolute (a relative `path` taken from the working folder), as
// the words for a refused link name it.
enum class ReasonNames { Neither, File, Folder };
ReasonNames reasonNames(const QString& path, const QString& reason);

// A message about the file `path` by `format` ("%1 kann nicht gelesen
// werden: %2": %1 the file, %2 the reason), naming the file once: a reason
// that begins with the file's name says all of it and stands alone.
QString aboutFile(const QString& format, const QString& path, const QString& reason);

// The one way the program opens a file it reads (a table, a settings file,
// an order, a file to import) from a folder other users may write into:
// the way to it is taken by the rule for links (see LinkRefusal), the
// folders on the way and the name itself, so a link another user planted
// in a shared folder, pointing to a file only the running user may read,
// is not read through (kForeignLink), while the user's own links and those
// of whoever set the folder up, to what that user may read himself, lead
// on as ever. Only a plain file is taken (EISDIR for a folder, ENXIO for a
// pipe, a device, a socket). 0 and the handle, open for reading, in
// `handle`; or the error (ENOENT: nothing there).
int openToRead(const QString& path, int* handle);
// The same for the name `name` (a plain name, or a path) looked up from the
// open folder `folder` (a handle of openFolder): a name of a folder that is
// held open while it is written into.
int openToReadAt(int folder, const QString& name, int* handle);
// The same for a QFile: on 0 `file` is open for reading (and owns the
// handle); on an error it is left closed.
int openToRead(QFile& file, const QString& path);
// Reads the file `path` whole, opened by openToRead: 0 and its bytes in
// `bytes`, or the error (in words by openReason).
int readFile(const QString& path, QByteArray& bytes);
// The links of other users openToRead refused since the last call, each
// once, in the words of openReason: for a run that tells them in its log
// (a read whose failure reads as an empty file, a settings file, says
// nothing by itself) or its window.
QStringList takeRefusedLinks();
// Whether a link refused by openToRead waits to be told (takeRefusedLinks).
bool refusedLinksWaiting();
// Called, on the thread that read, each time openToRead refuses a link that
// is not waiting to be told yet: a window tells it without waiting for the
// next thing it says. Empty: nobody is called.
void setRefusedLinkWatch(std::function<void()> watch);
// A text shown to the user (a message that says why a read failed): the
// refused links it names are told, and no longer wait.
void refusedLinksTold(const QString& text);

// Whether the user `uid` could itself do `access` to what `path` names,
// judged as the system judges that user with the rights as he could make
// them: every folder on the way (also those a link on the way stands in)
// must let it pass, links are followed as the system follows them, and the
// file - or the folder, for a folder - must give it the right to read, or
// to write (for a folder: to make and remove names in it). The owner of a
// file or folder may change its rights whenever he likes: it never stops
// him. For anyone else the rights are those of the mode bits and, where a
// file or folder has one, its access list; one whose list cannot be read
// or understood gives nothing. Root may do anything. A name that is not
// there: no.
bool userMay(unsigned uid, const QString& path, Access access);

// The users who could have written what a file holds: its owner whatever
// its mode (he may make it writable whenever he likes), the owner of the
// folder that holds it (he may make that folder writable and put another
// file at the name), and - where its rights let them write it - every
// member of its group, the further users and groups its access list lets
// write it, or every user at all (root could write anything, and may do
// anything anyway). A record found in a shared folder directs only what
// each of them could have done: its content may be any of theirs.
//
// Only those who can get to the file count: a user or a group whose way
// to it a folder closes (a file 0666 in a home 0700 of its user) writes
// nothing there - a folder of his own never closes it to its owner, who may
// open it whenever he likes - and a group counts only where a user beside
// the running one (and root) belongs to it - the private group of a user
// at umask 002 adds no one (see writersOf).
struct Writers {
    unsigned owner = 0;
    bool ownerWrites = true; // the owner can get to the file
    bool group = false;    // the members of the group `gid` may write it
    unsigned gid = 0;
    bool everyone = false; // every user may write it (also: cannot tell)
    std::vector<unsigned> users;  // further users its access list lets write it
    std::vector<unsigned> groups; // further groups its access list lets write it
};
// The writers of a name two files gave together (a file a definition
// names that a script named): each of the users who could have written
// either of them.
Writers joinedWriters(const Writers& first, const Writers& second);
// The writers of the open file `handle` (by its owner and rights now), as
// each of them could make the rights: the owner, whatever the file's mode,
// and the owner of the folder that holds it (root left out); each user of
// its group, of its access list, every user, where the file lets him
// write. Each of them counts only where the folders on the file's way from
// the root let that user pass - a folder of his own always does, he may
// open it - and a group only by a user other than the running one and
// root (by the group file, or as his own group). Where the file's way
// cannot be told (it has been removed, or has further names), the rights
// of the file alone decide.
Writers writersOf(int handle);
// Only the running user could have written it (its own file, no one
// else's rights let others write it).
bool onlyRunningUser(const Writers& writers);
// Whether every one of the writers could itself do `access` to `path`
// (see userMay).
bool writersMay(const Writers& writers, const QString& path, Access access);
// The first of them who could not, in words for a message: the user's
// name, "jedes Mitglied der Gruppe <Gruppe>" or "jeder Benutzer"; empty
// when every one of them could.
QString writerWhoMayNot(const Writers& writers, const QString& path, Access access);
// The same for `name` (a plain name; empty: the folder itself) of the
// folder open as `folder`, each of them judged by that very folder's way
// up from the root as it is now (see openFolderOf).
QString writerWhoMayNotAt(const Writers& writers, int folder, const QString& name, Access access);
// `path` where something stands there, else the nearest folder above it
// that is there (where a missing folder would be made).
QString nearestThere(const QString& path);
// The first of them who could not take away or replace what stands at
// `path` (see writersMayReplace), in the same words; empty when every one
// of them could.
QString writerWhoMayNotReplace(const Writers& writers, const QString& path);
// The first of them who is neither the running user nor root, in the same
// words (a group counts where a user beside them belongs to it); empty
// when no one else could have written the file.
QString writerBesidesRunningUser(const Writers& writers);
// The same, with the users `trusted` counted as the running user is (a
// group counts where a user beside all of them belongs to it).
QString writerBesides(const Writers& writers, const std::vector<unsigned>& trusted);
// The first of them who could not tell by himself what stands at `path`:
// who may not read what is there, or - where nothing is - may not read
// the names of the nearest folder above it that is there. Words said to
// them about `path` (there or not, a file or something else) tell them
// nothing more. Empty when every one of them could.
QString writerWhoMayNotSee(const Writers& writers, const QString& path);
// Who could put another file at the name `path` (remove or rename over
// what stands there): the users who may write into its folder, by its
// rights and access list; in a folder whose sticky bit keeps the files of
// others, only the folder's owner and the owner of what stands there.
// Where the folder cannot be judged: every user.
Writers replacersOf(const QString& path);
// Whether every one of them could itself take away or replace what stands
// at the name `path` (or make a file there, where nothing stands): remove
// the name or rename another file over it - a folder on the way to it they
// may pass, its folder one they may write into, and no sticky bit of that
// folder that keeps another user's file from them.
bool writersMayReplace(const Writers& writers, const QString& path);
// The users who may look names up in the open folder `folder` - and so read
// a file made there that every user may read: its owner, the members of
// its group, every user, as its rights (and access list) let them pass.
Writers passersOf(int folder);

// The error of openNamedToRead for a file one of the users who could have
// written the naming file could not read himself.
constexpr int kBeyondWriters = 0x40000;
// The one way the program opens a file whose name another file of a shared
// folder gave it (a picture PDF.INI names, a picture or a table a
// definition names): by openToRead, and only where every user who could
// have written the naming file (`namedBy`, see writersOf) could read what
// was opened himself - a name written into a file of the folder leads no
// further than its writers could go (kBeyondWriters). A name that cannot
// be opened (not there, not a plain file) gives kBeyondWriters as well
// where one of them could not see what stands there (see
// writerWhoMayNotSee): the words are the same whether a file is there or
// not, and never say what stands there. 0 and the handle, or the error
// (words: openReason with the path).
int openNamedToRead(const Writers& namedBy, const QString& path, int* handle);
// The same for a QFile (see openToRead).
int openNamedToRead(const Writers& namedBy, QFile& file, const QString& path);
// Reads the file `path` whole as readFile does; with `writers`, also the
// users who could have written what was read (see writersOf).
int readFile(const QString& path, QByteArray& bytes, Writers* writers);

// The German reason for an error of openPlain, openToRead or
// createForEveryone as a user reads it: a link or a file that is none is
// said in its own words. With `path`, a link of another user is named with
// its owner (see refusalReason): the link this thread's last open of
// `path` refused, else the one a read of it meets.
QString openReason(int error, const QString& path = QString());

// What stands at `path` where a file to read is wanted and none is, in
// German words for a message: "ein Ordner", "eine benannte Pipe (FIFO)",
// "ein Gerät", "ein Socket", "eine Verknüpfung, die ins Leere zeigt"; a link
// is judged by what it leads to. Empty for a plain file and for nothing.
QString whatStandsAt(const QString& path);

// Removes the name `path` (a file, or a link itself, never what it leads
// to) from its folder, which is reached by the rule for links (see
// LinkRefusal): 0 when removed, else the error (ENOENT: nothing there,
// kForeignLink for a link of another user on the way).
int removeFile(const QString& path);
// Renames the file `from` to `to` (replacing what stands there), both
// folders reached by the rule for links: 0, or the error.
int renameFile(const QString& from, const QString& to);

// Makes a folder, and the folders above it that are missing, that every
// user may write into, whatever the umask: 0 when made or already there,
// else the error (with `reason`, in German).
int makeFolderForEveryone(const QString& path, QString* reason = nullptr);

// Makes a folder, and the folders above it that are missing, with the
// rights the umask leaves: 0 when made or already there, else the error of
// the first folder that cannot be made (ENOTDIR when a file has its name),
// with `reason` in German. The way is taken by the rule for links (see
// LinkRefusal): a link of another user on it is not followed
// (kForeignLink), and nothing is made beyond it.
int makeFolder(const QString& path, QString* reason = nullptr);

} // namespace filehandle
