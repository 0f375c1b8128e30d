#pragma once
// Files that several users (processes, workstations on one data folder) share:
// the PDF numbering file, read whole, rewritten and released, and lock files
// opened with a retry while another user holds them.
//
// The sharing modes a file is opened with (who may read or write while the
// file is open) are kept with open-file-description record locks (fcntl
// F_OFD_SETLK) on four bytes far beyond the data: "open for reading", "open
// for writing", "others may not read", "others may not write". An open that
// conflicts with a holder in another process - or through another open in this
// one - fails with code 32, the sharing-violation code the retry rules look for. The locks are
// advisory: they bind every program that opens the files through these
// routines, also across a network file system, and vanish when the holder
// ends, so a crashed user never leaves a file held.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <functional>

// Result codes, as the callers know them.
enum SharedFileCode : int {
    SharedOk = 0,
    SharedNotFound = 2,
    SharedPathNotFound = 3,
    SharedAccessDenied = 5,
    SharedNotOpen = 6,
    SharedHeld = 32,
    SharedOtherError = 31,
};

// The operating system's result of the last shared-file operation
// (0 success, 2 not found, 5 access denied, 32 held by another user).
extern int SharedFileError;

// Closes the shared file; opens FileName (ReadOnly: reading, others may do
// anything; else reading and writing, others may read but not write) and reads
// it whole into Text. When both succeed the file stays open and true is
// returned; on failure Text is left as it was. No retry.
bool ReadSharedFile(const QString& fileName, bool readOnly, QString& text);
// Replaces the file opened by ReadSharedFile with Text (Windows-1252),
// written whole beside it and renamed over it: a write that fails (a full
// disk) keeps the old content, and the reason is SharedFileReason(). The
// name then stands for the new file, which the next user opens at once (a
// reader that opened the old one meanwhile opens again); the old file stays
// open until CloseSharedFile.
bool WriteSharedFile(const QString& text);
// Removes the file opened by ReadSharedFile from its folder while it holds
// nothing and is still the file under its name (a counter made for a number
// that could not be written); it stays open until CloseSharedFile. True
// when removed.
bool RemoveSharedFileWhenEmpty();
// The absolute name of the file opened by ReadSharedFile; empty when none is open.
QString SharedFileName();
// Closes the shared file when it is open.
void CloseSharedFile();
bool SharedFileIsOpen();

// A file held open by its owner (the batch lock file, the flaw data file).
// Closing it (or destroying it) releases it.
class SharedFileHandle {
public:
    SharedFileHandle() = default;
    ~SharedFileHandle();
    SharedFileHandle(const SharedFileHandle&) = delete;
    SharedFileHandle& operator=(const SharedFileHandle&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int handle() const { return fd_; }
    QString fileName() const { return name_; }
    void close();
    QByteArray readAll() const;
    bool rewrite(const QByteArray& bytes);

private:
    friend int OpenSharedFile(const QString&, SharedFileHandle&, bool);
    friend int OpenSharedHandle(const QString&, int, int, bool, SharedFileHandle&);
    friend class LockFileTaking;
    int fd_ = -1;
    QString name_;
};

// Opens the caller's file for reading and writing, others may write but not
// read; a missing file is created. While it is held by another user (32) and
// Retry is set, waits 200 ms and tries again, without limit. Returns the final
// code; the file is open on 0.
int OpenSharedFile(const QString& fileName, SharedFileHandle& file, bool retry);

// The general open with sharing: Access and Share are sums of
// SharedRead (1) and SharedWrite (2); Share names what others may do. A file
// created here may be read and written by every user of the folder, whatever
// the creator's umask: the next user must be able to open it.
enum SharedAccess : int { SharedRead = 1, SharedWrite = 2 };
int OpenSharedHandle(const QString& fileName, int access, int share, bool create, SharedFileHandle& file);

// The system's reason for the last failed shared-file operation, in German
// ("Zugriff verweigert", "Kein Speicherplatz mehr auf dem Gerät"); for code
// 32 "von einem anderen Benutzer gesperrt".
QString SharedFileReason();

// A lock file that the programs on one data folder take to do one thing at
// a time (the batch lock "PDF.LOCK", the lock of a master table). It is held
// as OpenSharedFile holds it; a missing one is created for every user of the
// folder. The taker's user, computer and process are written into it, so
// that a program waiting for it can say who holds it. One this user may not
// write (left by another user with other rights) is held for reading, which
// locks it all the same, and is then replaced, while held, by one every user
// can write, holding this taker's name (where the folder allows it).
// wait: how long to wait while another holds it, in milliseconds; below 0
// without limit. waiting is called when the lock is found held and then at
// every try while it stays held, with the holder as the file names it now;
// when it returns false the wait ends at once (code 32, reason says that
// it was cancelled). Returns the final code (0: taken); reason says why
// not, in German (for 32 with the holder).
int TakeLockFile(const QString& fileName, SharedFileHandle& file, int waitMs, QString* reason = nullptr,
                 const std::function<bool(const QString& holder)>& waiting = {});
// A wait for a lock file another program holds, told to a log as it goes
// (a batch run's, where no one sees a window): who holds it when the wait
// begins and whenever another program takes it over meanwhile, and at the
// end how long the wait lasted and whether the lock was had.
//   "Warten auf PDF.LOCK: gesperrt von Benutzer ... (Prozess ..., seit ...)"
//   "PDF.LOCK nach 3,2 Sekunden frei"
class LockWaitLog {
public:
    // `what` names the lock in the log ("PDF.LOCK", "Platten.DAT").
    LockWaitLog(QString what, std::function<void(const QString& line)> write);
    // For TakeLockFile's `waiting`: notes the holder it was called with.
    void held(const QString& holder);
    // After TakeLockFile, with its code: a wait that was told is ended.
    void ended(int code);
    bool waited() const { return waiting_; }

private:
    QString what_;
    std::function<void(const QString&)> write_;
    QElapsedTimer since_;
    QString holder_;
    bool waiting_ = false;
};

// Who holds (or last held) a lock file: "Benutzer <user> an <computer>
// (Prozess <pid>, seit <time>)"; empty when it names no one.
QString LockFileHolder(const QString& fileName);
