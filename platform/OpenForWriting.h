#pragma once
// Whether another program is still writing a file: a list a CAD program
// drops into a folder may be read, booked or moved into the archive only
// once no process holds it open for writing.
//
// The system tells it by a lease: a read lease on a file is granted only
// while no process holds the file open for writing, and while it is held
// an open for writing by another process waits for it. A lease is granted
// to the file's owner and to root; for anyone else (and on a file system
// without leases) the open files of the processes the running user may
// look at are searched instead (/proc/<pid>/fd).

#include <QString>

namespace openwriters {

// What was found of the file open as `handle`.
struct Writing {
    // Another process holds it open for writing now.
    bool held = false;
    // The answer is the system's for every process (a lease could be asked,
    // or the running user may look at every process); false: only the
    // processes he may look at were searched.
    bool sure = false;
    // The process that holds it, in words for a message ("Prozess 4711
    // (cadschreiber)"), where one could be seen; empty otherwise.
    QString by;
};
// Whether a process other than this one holds the file open as `handle`
// (any open, read-only is enough) open for writing.
Writing writingNow(int handle);

// Keeps new writers out of the file open as `handle` while the object
// lives (a read lease): taken only while no other process holds the file
// open for writing; an open for writing by another program waits until the
// hold is released, so a step the caller takes meanwhile (a move into the
// archive) is never met by a write. Where no lease can be had (not the
// owner, not root, a file system without leases) nothing is held: held()
// is false, and found() tells whether a writer was seen.
class WritersKeptOut {
public:
    explicit WritersKeptOut(int handle);
    ~WritersKeptOut();
    WritersKeptOut(const WritersKeptOut&) = delete;
    WritersKeptOut& operator=(const WritersKeptOut&) = delete;
    // A lease is held: no writer holds the file, none can open it.
    bool held() const { return lease_ >= 0; }
    // What was found when the hold was asked for: a writer holds the file
    // (held is false then).
    const Writing& found() const { return found_; }
    // While held: another program has asked to open the file for writing
    // and waits for the hold to go (its open goes on with the file it
    // found at the name then, wherever that stands by the time it gets it).
    bool writerWaiting() const;
    void release();

private:
    int lease_ = -1;
    Writing found_;
};

} // namespace openwriters
