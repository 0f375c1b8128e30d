#pragma once
// Whole files written so that a failure never costs the old file.
//
// Everything goes to a temporary file beside the target; the writes are
// flushed and checked, the file is synced, and only then is it renamed over
// the target. A full disk, missing rights or a kill during the save leave the
// old file byte for byte as it was, and a failed write is never reported as
// done. Every whole-file save of the program goes through here.
//
// Appending to a file (logs, result lists that grow) is not done here: an
// appended line cannot replace anything.

#include "platform/FileHandle.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>

class QIODevice;

namespace atomicfile {

// What a file on the disk was when it was read: which file (its inode), its
// size, its time of change and the digest of its bytes. A program that
// saves a file without taking the program's locks (a text editor, by
// renaming its new file over the old or by writing into it) changes at
// least one of them.
struct FileIdentity {
    bool exists = false;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    QByteArray digest; // SHA-256 of the bytes
};

struct WriteResult {
    bool ok = false;
    // Empty when ok. `reason` is the system's reason in German ("Kein
    // Speicherplatz mehr auf dem Gerät"); `message` names the file too:
    // "Fehler beim Speichern von <file>: <reason>".
    QString reason;
    QString message;
    QString path; // the file that failed
    // The system's error number behind the failure (errno), 0 when the
    // reason is not a system error. Kept here because anything done after
    // the failure (removing a temporary) may change errno.
    int error = 0;
    // The file was no longer what the caller had read (see FileIdentity):
    // another program saved it meanwhile, and nothing was written over it.
    bool changed = false;
    // The new file stood at the target's name, for a moment at least (also
    // when it was taken out again): a program that read the file then may
    // have read the new one.
    bool shown = false;
    // With `changed` and `shown`: the file the switch put back at the name
    // when it stood there before the new file did (saved by the other
    // program before the switch, so it cannot hold the new file); none
    // (exists false) when what stands there now was saved after.
    FileIdentity putBack;
    // For the user, also when ok: what putting an interrupted set of the
    // folder in order left to tell (see FinishedSets::notes).
    QStringList notes;
    explicit operator bool() const { return ok; }
};

// What the name `path` stands for on the disk now, without the digest (a
// missing file: exists false).
FileIdentity identityOnDisk(const QString& path);

// A folder held open while the object lives: reached once by the rule for
// links (filehandle::openFolder) when it is taken, and from then on every
// name in it that the routines here write, look at, rename or remove is
// looked up from that one handle, so that a folder renamed away meanwhile
// and replaced - by a link, or by another folder - is never touched. Holds
// of one folder (by its cleaned absolute path) share the handle of the
// first: a run that holds the folders it works in for as long as it runs
// makes every later write and removal there act on the folders it met.
class FolderHold {
public:
    FolderHold() = default;
    ~FolderHold();
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;
    // 0, or the error with its reason in German (a link of another user on
    // the way named).
    int take(const QString& folder, QString* reason = nullptr);
    void release();
    bool held() const { return !folder_.isEmpty(); }
    // The held folder's handle (to read a name of it, see
    // filehandle::openToReadAt; it stays the hold's), -1 when none.
    int handle() const;

private:
    QString folder_;
};

// Removes the file at `path` only when it is a plain file of the running
// user's - and, with `expected`, still that very file (its inode) - looked
// up in its folder as held (see FolderHold; a folder not held is reached by
// the rule for links for the removal). 0 when removed, ENOENT when nothing
// stands there, EPERM when something else stands there - another user's
// file, a folder, a link, a pipe, another file of the running user's -
// which stays, with what it is in German in `standing` ("eine Datei des
// Benutzers <name>", "ein Ordner"); else the error.
int removeOwnFile(const QString& path, QString* standing = nullptr, const FileIdentity* expected = nullptr);

// What `st` (of a name, not followed) says stands there, in German words
// for a message: "eine Datei", "ein Ordner", "eine Verknüpfung", ..., with
// " des Benutzers <name>" where it is not the running user's.
QString standingWords(const struct stat& st);

// Removes the plain file at `path`, whichever user's it is (a run's file
// another user's run left where this run's would stand), looked up in its
// folder as held (see FolderHold; a folder not held is reached by the rule
// for links for the removal). Whether the running user may remove it is
// the system's say: EACCES or EPERM where he may not (a folder he may not
// write into, a sticky folder that keeps another user's file from him).
// What is not a plain file - a folder, a link, a pipe - stays: EPERM, with
// what it is in German in `standing` ("ein Ordner des Benutzers <name>").
// 0 when removed, ENOENT when nothing stands there, else the error. With
// `owner`, the owner of the file met there.
int removePlainFile(const QString& path, QString* standing = nullptr, unsigned* owner = nullptr);

// Removes the name `path` (a file, or a link itself, never what it leads
// to), looked up in its folder as held (see FolderHold; a folder not held
// is reached by the rule for links for the removal). With `sameAs` (an open
// handle) only while the name still stands for that very file: ENOENT when
// it does not (what stands there instead stays), as when nothing does.
// 0 when removed, else the error.
int removeInFolder(const QString& path, int sameAs = -1);

// Renames `from` to `to` (replacing what stands there), each looked up in
// its folder as held (see FolderHold; a folder not held is reached by the
// rule for links for the rename): 0, or the error.
int renameInFolder(const QString& from, const QString& to);

// Why the file `path` could not be written now by the writers here (a
// file made beside it and renamed over it), in German, naming the file or
// its folder: a folder missing or not to be written into, a folder at the
// name, a write-protected file (another user's named with its owner and
// what he may do: a file made read-only on purpose cannot be told from one
// an older version left without the write of others, so neither is
// replaced), another user's file in a sticky folder. Empty when it could
// be. For work that must not be done unless the files
// that follow it can be written (a booking and the outputs after it).
QString writeHindrance(const QString& path);
// The same for a new file in the folder `folder`: a folder missing, no
// folder, or one not to be written into.
QString folderWriteHindrance(const QString& folder);

// Reads the file whole and what it is. A missing file is read as empty and
// not there (true). False when it cannot be read, with the reason in German
// ("Zugriff verweigert"); it is opened by filehandle::openToRead, so a link
// another user planted at the name is not read through. A file written into while it is read is read
// again. With `wasFilled` (the caller knows it held something), a file
// found empty is looked at again a few times over a moment before it is
// taken for empty: a program that saves by writing into the file empties it
// first.
bool readIdentified(const QString& path, QByteArray& bytes, FileIdentity& identity, QString* reason = nullptr,
                    bool wasFilled = false);

// Replaces the file `path` with `bytes` as a set of one shared file (see
// FileSet): a new file is made for every user of its folder (but its writer
// alone may write it in a sticky folder, see filehandle::rightsInFolder), an
// old one keeps its rights. With `expected` (what the caller read) the file is replaced only
// while it is still that file: when another program saved it meanwhile, also
// in the moment of the switch itself, nothing is written over it and the
// result says `changed`.
// With `kind` Run, the file is the writer's own (see filehandle::Kind).
WriteResult replaceShared(const QString& path, const QByteArray& bytes, const FileIdentity* expected = nullptr,
                          filehandle::Kind kind = filehandle::Kind::Shared);

// Replaces one file that belongs to no set, made for every user of its
// folder like replaceShared (an old file keeps its rights), but without
// putting the folder's interrupted sets in order first: for the one file
// that must be written also where a set there cannot be put in order - the
// error file of a batch run that such a set stopped, which names the reason.
WriteResult replaceAlone(const QString& path, const QByteArray& bytes, filehandle::Kind kind = filehandle::Kind::Shared);

// How often a writer that merges into what another program saved meanwhile
// reads, merges and replaces again before it gives up and says so.
inline constexpr int kReplaceAttempts = 5;

enum class Encoding { Ansi, Utf8 };

// Replaces `path` (a path on disk) with `bytes`: an output, which gets its
// rights by the folder's rule for outputs (see filehandle::rightsInFolder).
// The bytes go to a temporary beside it (".<name>.<8 hex digits>.neu"),
// held locked from its making to its rename; the temporaries of earlier
// writes of the file a program cut off left (this user's, which no running
// write holds) are removed first.
WriteResult writeBytes(const QString& path, const QByteArray& bytes);
// The same for a new file: never over a file at the name, also not one made
// there in the moment of the switch (`error` EEXIST then, nothing written).
WriteResult writeNew(const QString& path, const QByteArray& bytes);
// The same for text: Windows-1252 (characters it cannot hold become "?") or
// UTF-8 without a byte order mark.
WriteResult writeText(const QString& path, const QString& text, Encoding encoding = Encoding::Ansi);

// Replaces `path` with what `write` puts into the device it is handed (a
// temporary beside the target), for a file too large to be held in memory
// first. `write` returns false when it could not make the whole content,
// with its reason in `reason` (empty: the device's error is the reason); the
// old file stays then, as it does when a write to the device fails.
WriteResult writeStreamed(const QString& path, const std::function<bool(QIODevice& out, QString& reason)>& write);

// Copies the file `from` over `to` the same way: the copy is complete
// before it replaces the target, so a failed copy keeps the old target.
// The source is opened by filehandle::openToRead (a link another user
// planted there is not copied from).
WriteResult copyFile(const QString& from, const QString& to);

// A set of files that belong together (the saw files of one run): the new
// set replaces the old one as a whole or not at all, also when the program
// is killed or the machine stops on the way.
//
// Each file is written completely to a temporary beside its target first
// (".<name>.<set>.neu", hidden; <set> is the set's random 16-digit number).
// Only when every one is written and synced is the set switched:
//  1. The set's record ".<set>.satz" (made beside the first target when the
//     first file is added, for every user of the folder, and held locked by
//     this program while the set lives; every other folder the set writes
//     into gets a record of the same name of its own) gets the whole switch
//     of its folder: every target with its temporary, the name its old file
//     is kept under (".<name>.<set>.alt") and what the target and the
//     temporary are on the disk (size, time, digest), and every file of the
//     old set the new one leaves out. A record names files of its own
//     folder only, by their plain names. The records are synced, and the
//     folders too, so that the temporaries' names last; then the first
//     folder's record gets the direction "forward" (the others after it).
//     From here on the set is switched, whatever happens.
//  2. Each old file gets its kept name as a second name (a hard link, or a
//     copy where the file system has no links) and the temporary is renamed
//     over the target in one step, so the target's name always holds the
//     old file or the new one; the files left out are renamed to kept
//     names. The folders are synced, so that the new names last.
//  3. The kept old files are removed, and last the record.
// A failure in step 2 (a rename refused) puts the old files back, the record
// saying so first; a failure before it leaves every target as it was. The
// reason is told either way, and no temporary stays.
//
// A set interrupted at any point is put in order by the next set written
// into its folder (finishInterruptedSets), by whichever user: a record
// without a complete switch means no target was touched, and the set's
// temporaries are removed; a complete switch is finished (temporaries
// renamed over their targets that still hold the set's old file, kept old
// files removed); a switch being undone is undone to the end. What stands at
// a target's name and in its temporary's place is told apart by its bytes:
// the set's old file, its new one, or a file of another program. A file is
// put at a name only over the set's own old or new file: another program's
// save there stays, one the switch had taken out of its place goes back
// over the set's own file, and where both are another program's, the one
// taken out is kept beside the file and a note names both and which is the
// newer. No file of another program is dropped. The record of another
// folder of the set follows the first folder's record while that is there,
// which stays until the others are gone. A record that cannot be read or
// finished is told, never passed over. A record found in a folder is data
// that any user of the folder may have put there: one that names anything
// but plain names of its own folder, a temporary or kept file not of this
// program's naming for its set, a temporary another user made than the
// record's, or a file its user could not have replaced itself (a folder
// whose sticky bit keeps the files of others) is not acted on at all; it is
// put aside (".<set>.satz.abgelehnt") and named in the notes. Nothing is
// ever renamed or removed outside the record's own folder. So
// the files of a set are, to everyone who reads them after that, either the
// whole old set or the whole new one. A record still locked belongs to a
// set being written by a running program and is left alone, as are files
// the record does not name. Leftovers of an older way of writing sets
// (".<name>.<8 hex digits>.alt") are removed when a set replaces or retires
// <name>; the temporaries of single writes a program cut off left
// (".<name>.<8 hex digits>.neu", this user's, which no running write holds
// locked) are removed by the first set written into their folder.
//
// The temporaries are synced together, not one by one: each is handed to
// the disk when written, and they are waited for side by side in groups
// (the last group at the commit), which costs a fraction of one wait per
// file. A set of more files than the program may have open is written too:
// when no handle is left, the files waiting are synced first.
//
// A set neither committed nor discarded is discarded when it goes.
class FileSet {
public:
    // `kind`: whom the files of the set serve, which gives a new file its
    // rights (see filehandle::rightsInFolder).
    explicit FileSet(filehandle::Kind kind = filehandle::Kind::Shared) : kind_(kind) {}
    ~FileSet();
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    // Writes the bytes for `path` (a path on disk) to a temporary; the target
    // is not touched yet. The file gets its rights by the folder's rule for
    // the set's kind; an old one's rights are kept. After a failure the set is failed: later
    // adds do nothing and commit fails with the first failure. A file that
    // cannot be synced fails the set too, here or at the commit. The first
    // file added in a folder puts interrupted sets of that folder in order
    // first; a set there that cannot be put in order fails this one with its
    // reason. With `expected`, the target is replaced only while it is still
    // the file the caller read: commit compares it before the switch and
    // compares the old file the switch takes out of its place once more
    // (where the file system can swap two names in one step); when another
    // program saved it meanwhile, the set is undone and commit says
    // `changed`.
    WriteResult add(const QString& path, const QByteArray& bytes, const FileIdentity* expected = nullptr);
    // A file of the old set the new one leaves out: removed by commit, kept
    // when the set fails. A file the set itself writes is not retired.
    void retire(const QString& path);
    // The same for a file retired as the caller found it: the commit takes
    // it away only while the name still stands for that very file (its
    // inode, size and time of change); another file put at the name since
    // stays.
    void retire(const QString& path, const FileIdentity& expected);
    // Puts the whole set in place. On failure every target is as before.
    WriteResult commit();
    // Drops the temporaries; nothing on disk changes.
    void discard();

    bool failed() const { return !firstFailure_.message.isEmpty(); }
    // What putting the folders' interrupted sets in order left to tell the
    // user (a file another program saved kept its version).
    QStringList notes() const { return notes_; }
    // The versions of another program's saves the last commit kept beside
    // their targets (see keptVersions), whatever its result.
    QStringList keptBeside() const { return keptBeside_; }
    // The targets added so far, in order.
    QStringList targets() const;
    // The files retired so far, as given.
    QStringList retired() const { return retired_; }
    // The set's number (in the names of its record and its files), once a
    // file was added.
    QString id() const { return id_; }

private:
    struct Entry {
        QString target;
        QString temporary;
        int handle = -1; // open until the temporary is synced
        FileIdentity fresh; // the temporary's: its inode, size and digest
        bool checked = false; // compared with `expected` at the switch
        FileIdentity expected;
    };
    struct Leftover {
        QString path;   // the leftover
        QString target; // the file it was written for
    };
    // Syncs the temporaries still open, side by side; false (and the set
    // failed) when one fails.
    bool syncOpen();
    void closeOpen();
    WriteResult fail(const QString& path, const QString& reason, int error);
    // The first time the set meets `folder`: the folder is reached by the
    // rule for links and held, interrupted sets there are put in order,
    // leftovers of older writes noted, and the folder entered in the
    // record. A folder met before under another name (the same folder on
    // the disk) gives `folder` that name. False (and the set failed) when
    // the folder cannot be reached or the record cannot be written.
    bool meetFolder(QString& folder, const QString& forPath);
    bool makeRecord(const QString& folder, const QString& forPath);
    bool appendToRecord(const QByteArray& lines, bool sync, const QString& forPath);
    void closeRecord(bool remove);

    filehandle::Kind kind_ = filehandle::Kind::Shared;
    QList<Entry> entries_;
    QStringList retired_;
    QHash<QString, FileIdentity> retiredAs_; // the files retired as the caller found them
    WriteResult firstFailure_;
    // The record of every other folder the set writes into: each names the
    // files of its own folder only, and the first folder's record (the one
    // above) decides for all of them whether the set goes forward or back.
    struct FolderRecord {
        QString folder;
        QString path;
        int handle = -1;
        off_t directionAt = -1; // where its direction line is written
    };
    bool makeFolderRecord(const QString& folder, const QString& forPath);

    QString id_;          // the set's number, in the names of its files
    QString record_;      // the record's path; empty until it is made
    int recordHandle_ = -1;
    QList<FolderRecord> folderRecords_;
    QStringList folders_; // folders met
    QList<Leftover> leftovers_;
    QStringList notes_;
    QStringList keptBeside_;
};

// What putting the interrupted sets of a folder in order left to say.
struct FinishedSets {
    // Records that could not be put in order (one that cannot be read, a
    // rename refused), each naming the record or the file and the reason.
    // Their sets are neither wholly old nor wholly new yet: nothing that
    // reads or writes those files may go on as if they were.
    QStringList errors;
    // For the user: a file that another program saved after the switch of
    // an interrupted set began keeps that program's version (the set's new
    // file for it was not put in its place), or another version of it by
    // that program is kept beside it.
    QStringList notes;
    // The versions of another program's saves kept beside their targets
    // meanwhile (see keptVersions), each with the number of the set
    // (FileSet::id) whose finishing kept it: what that set's writer wrote
    // may be in such a version, if the other program read the file while
    // the set's new file stood at the name.
    struct Kept {
        QString set;
        QString target;
        QString version;
    };
    QList<Kept> kept;
    bool ok() const { return errors.isEmpty(); }
};

// Puts every interrupted set of files whose record lies in `folder` in
// order (see FileSet): afterwards each is wholly old or wholly new and
// leaves nothing behind. A record carries what each target was when the
// switch began: a target another program saved since is never overwritten
// by the set's new file (it keeps its version, and a note says so). Sets
// being written by a running program are left alone. Every FileSet calls it
// for the folders it writes into; a reader that must see a whole set calls
// it before reading, and stops when it reports errors.
FinishedSets finishInterruptedSets(const QString& folder);
// Whether a set's record lies in `folder` (interrupted, or being written by
// a running program): a quick look, nothing is opened.
bool setRecordsIn(const QString& folder);
// Whether a set's record in `folder` belongs to no running program: a set
// interrupted there waits to be put in order.
bool interruptedSetsIn(const QString& folder);
// Whether the set `set` (its number, FileSet::id) lies interrupted in
// `folder` with none of its new files ever at a target's name: cut off
// before its switch was written whole, or after it but before the swap of
// any of its files began (a target the caller read has its swap written
// down in the record right before it; see FileSet::add's `expected`). A
// save another program made of such a target since was made from the file
// the set found. False when its record is not there (the set was finished,
// or put in order) or says a swap may have begun.
bool setNeverShown(const QString& folder, const QString& set);

// A version of a file another program saved that a switch kept beside the
// file (its name with the date and time it was kept, see FileSet): what was
// written into the file since - a booking among it - is in the file at the
// name only. The switch records each version it keeps in a hidden note
// beside it (".<kept name>.erhalten", with the version's digest): only
// those are kept versions, never a file of the same kind of name the user
// made.
struct KeptVersion {
    QString kept;
    QString target;
    QString note; // for the user: both files, and which holds what was written since
};
// The kept versions lying in `folder`, each beside the file it is a
// version of; named by every run until the user has removed them. The note
// of a version that is gone, or that now holds another file, goes.
QList<KeptVersion> keptVersions(const QString& folder);
// Whether `path` is a version a switch kept (its note beside it names it,
// or cannot be read).
bool keptBySwitch(const QString& path);
// Writes `bytes` into the kept version `kept` while it is still the file
// `expected` describes (as replaceShared does): it stays a kept version, and
// keeps the time it was last changed by the program that saved it.
WriteResult rewriteKept(const QString& kept, const QByteArray& bytes, const FileIdentity& expected);

// German reason for the error text of a Qt file device (QFile, QSaveFile,
// ...): the system's error texts the program meets are translated; anything
// else is returned as it stands.
QString germanReason(const QString& errorString);

// Tests: while set, every write whose target path the predicate accepts
// fails after its bytes went to the temporary file, the way a full disk
// fails in the final flush. Pass an empty function to clear it.
void setWriteFault(std::function<bool(const QString& path)> fails);
// Tests: while set, syncing the temporary of a set's file whose target the
// predicate accepts fails the way a disk error does. Empty to clear.
void setSyncFault(std::function<bool(const QString& path)> fails);
// Tests: while set, renaming a set's file (its temporary, its old file) to
// a name the predicate accepts fails the way a disk error does. Empty to
// clear.
void setRenameFault(std::function<bool(const QString& path)> fails);
// Tests: called with the target right before a file the caller read (see
// FileSet::add's `expected`) is put in its place - the moment in which
// another program's save is to be seen by the switch itself. Empty to
// clear.
void setSwitchHook(std::function<void(const QString& target)> hook);
// Tests: called with the target right after the switch of a file the
// caller read swapped two names (put the new file in the target's place, or
// a file back), before it looks at what it took out - the moment in which
// another program's save lands on the file just put there. Empty to clear.
void setSwappedHook(std::function<void(const QString& target)> hook);
// Tests: the program kills itself (SIGKILL, as kill -9 does) at the n-th
// step a set of files takes on the disk from now on (a file written, the
// record written, a rename, a removal, a folder synced; also the steps of
// putting an interrupted set in order), counted over all sets; 0 stops
// nothing. The variable QUORIX_FILESET_KILL_STEP sets it for a whole run;
// QUORIX_FILESET_STOP_STEP makes the program stop (SIGSTOP) at that step
// (or at each of several, "5,6") until it is continued, so that another
// program can act in that moment.
void setKillAtStep(long step);

} // namespace atomicfile
