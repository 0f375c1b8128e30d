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

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace atomicfile {

struct WriteResult {
    bool ok = false;
    // Empty when ok. `reason` is the system's reason in German ("Kein
    // Speicherplatz mehr auf dem Gerät"); `message` names the file too:
    // "Fehler beim Speichern von <file>: <reason>".
    QString reason;
    QString message;
    QString path; // the file that failed
    explicit operator bool() const { return ok; }
};

enum class Encoding { Ansi, Utf8 };

// Replaces `path` (a path on disk) with `bytes`.
WriteResult writeBytes(const QString& path, const QByteArray& bytes);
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
WriteResult copyFile(const QString& from, const QString& to);

// A set of files that belong together (the saw files of one run): the new
// set replaces the old one as a whole or not at all. Each file is written
// completely to a temporary beside its target first; only when every one is
// written and synced are they renamed into place, and files of the old set
// the new one does not replace are removed at the same time; then the
// folders are synced, so that the new names last too. A failure at any
// point leaves every target and every retired file as it was, and no
// temporary behind. A set neither committed nor discarded is discarded when
// it goes.
//
// The temporaries are synced together, not one by one: each is handed to
// the disk when written, and they are waited for side by side in groups
// (the last group at the commit), which costs a fraction of one wait per
// file.
class FileSet {
public:
    FileSet() = default;
    ~FileSet();
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    // Writes the bytes for `path` (a path on disk) to a temporary; the target
    // is not touched yet. After a failure the set is failed: later adds do
    // nothing and commit fails with the first failure. A file that cannot be
    // synced fails the set too, here or at the commit.
    WriteResult add(const QString& path, const QByteArray& bytes);
    // A file of the old set the new one leaves out: removed by commit, kept
    // when the set fails. A file the set itself writes is not retired.
    void retire(const QString& path);
    // Puts the whole set in place. On failure every target is as before.
    WriteResult commit();
    // Drops the temporaries; nothing on disk changes.
    void discard();

    bool failed() const { return !firstFailure_.message.isEmpty(); }
    // The targets added so far, in order.
    QStringList targets() const;

private:
    struct Entry {
        QString target;
        QString temporary;
        int handle = -1; // open until the temporary is synced
    };
    // Syncs the temporaries still open, side by side; false (and the set
    // failed) when one fails.
    bool syncOpen();
    void closeOpen();

    QList<Entry> entries_;
    QStringList retired_;
    WriteResult firstFailure_;
};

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

} // namespace atomicfile
