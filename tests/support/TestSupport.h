#pragma once
// Helpers shared by the tests: fixture paths, throw-away home folders and a
// fresh program state around a test.

#include "platform/LibText.h"
#include "platform/Dialogs.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <utility>

namespace settings {
class Provider;
}

namespace testsupport {

// Folder of the test fixtures (tests/data) and of the demo data (demo/).
QString dataPath(const QString& relative = {});
QString demoPath(const QString& relative = {});
// Path of the built program.
QString programPath();
// The program's source tree (the folder of the top CMakeLists.txt).
QString sourcePath(const QString& relative = {});

// A line of a master table file (Windows-1252, CR LF) whose 1-based columns
// hold the given texts, every value followed by "|".
QByteArray MasterTableLine(const QMap<int, QString>& fields);
// Starts the built program headless (no display, its own user folders under
// userRoot) as a batch run of a script in a home folder.
// With `umask` (0 or more), the program runs with that umask, as a user
// whose files are private (077) or shared (022) by default.
void startBatchProgram(QProcess& process, const QString& home, const QString& script,
                       const QString& userRoot, int umask = -1);
// startBatchProgram with the run standing still at the file set's step
// `stop` (and, with `killAt`, killed at that step), then waits until it
// stands still there or has ended; false when it did neither within two
// minutes.
bool startBatchStoppedAt(QProcess& process, int stop, const QString& home, const QString& script,
                         const QString& userRoot, int killAt = 0, int umask = -1);

// A second Unix user of a shared data folder ("nobody"), for tests of what
// one user leaves behind for another. Starting a process as another user
// needs root; where the tests cannot (not root, no such user) available()
// is false and skipReason() says why: such tests then GTEST_SKIP. Where the
// build lies in a folder the user cannot reach, the user runs a copy of the
// program.
class OtherUser {
public:
    OtherUser();
    bool available() const { return available_; }
    QString skipReason() const { return skipReason_; }
    QString name() const { return name_; }
    unsigned uid() const { return uid_; }
    unsigned gid() const { return gid_; }
    // The program this user runs (the build's, or a copy it can reach).
    QString program() const { return program_; }
    // Opens a folder and everything in it to every user, as a folder shared
    // by a workshop is set up (files the program makes later are its own
    // business).
    static bool share(const QString& folder);
    // The same user as a user with a group of his own would be (a Debian
    // user made with his private group): his processes run with a group of
    // the system that no other user belongs to (no member listed, no one's
    // own group). Not available where the system has no such group.
    OtherUser inPrivateGroup() const;
    // In a child process (after fork): becomes the user; false when the
    // system refused.
    bool become() const;
    // Runs `work` as this user in a child process and returns what it
    // returned ("cannot become the other user" when the system refused).
    QString run(const std::function<QString()>& work) const;
    // Plants names in `folder` as this user: each a file with the content,
    // or, for a content "->target", a link to the target. "ok", or what
    // could not be planted.
    QString plant(const QString& folder, const QList<std::pair<QString, QByteArray>>& names) const;
    // As this user, renames the folder `folder` to `movedTo` and puts a link
    // to `linkTo` in its place, as another user of a shared folder may while
    // the program works in it. "ok", or what could not be done.
    QString swapFolder(const QString& folder, const QString& movedTo, const QString& linkTo) const;
    // startBatchProgram as this user; its user folders lie in a folder of
    // its own under userRoot.
    void startBatchProgram(QProcess& process, const QString& home, const QString& script,
                           const QString& userRoot, int umask = -1) const;
private:
    // Whether the user may access `path` with `mode` (access(2)).
    bool canReach(const QString& path, int mode) const;
    bool available_ = false;
    QString skipReason_;
    QString name_;
    QString program_; // the program the user runs
    unsigned uid_ = 0;
    unsigned gid_ = 0;
};

// The demo order as a batch run of the program optimised and saved it
// (made once); empty when the run failed.
QByteArray OptimisedDemoOrder();

// How often a message names the file `path`: the name standing whole, not
// as the start or end of a longer name ("/x/PDF" in "/x/PDF/a.PDF").
qsizetype namings(const QString& text, const QString& path);

// A temporary folder that is removed at the end of the test.
class TempHome {
public:
    TempHome();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const;
    // Copies every file of a folder (recursively) into this one.
    bool copyFrom(const QString& folder) const;
    bool writeFile(const QString& name, const QByteArray& content) const;
    QByteArray readFile(const QString& name) const;
private:
    QTemporaryDir dir_;
};

// A folder only the test's user may enter, with one file of that user's in
// it ("geheim.txt", mode 0600): what a name another user plants in a shared
// folder points to.
class PrivateFile {
public:
    PrivateFile();
    QString path() const { return dir.file(QStringLiteral("geheim.txt")); }
    // Still there with its content, rights and owner, nothing beside it.
    void expectUntouched() const;
    TempHome dir;
};

// A folder only the test's user may enter, holding files of that user's
// (mode 0600) under the given names: where a folder another user swaps in
// for a shared one leads, with the names the program removes or renames
// in the shared one.
class PrivateNames {
public:
    explicit PrivateNames(const QStringList& names);
    QString path() const { return dir.path(); }
    // Every file still there with its content, nothing beside them.
    void expectUntouched() const;
    TempHome dir;
private:
    QStringList names_;
};

// A tiny file system of its own (tmpfs, needs the right to mount) for the
// faults of a full or read-only disk. When it cannot be mounted, mounted()
// is false and skipReason() says why: tests then GTEST_SKIP.
class SmallDisk {
public:
    explicit SmallDisk(int kilobytes = 64);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    QString skipReason() const { return skipReason_; }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    // Fills the disk with a filler file until no byte is left.
    bool fill();
    // Frees the room the filler took.
    void unfill();
    bool setReadOnly(bool readOnly);
private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString skipReason_;
};

// Scripted dialogs for the life of the object: questions are answered from
// the queue and recorded; the previous dialogs come back afterwards.
class ScriptedSeam {
public:
    ScriptedSeam();
    ~ScriptedSeam();
    ScriptedSeam(const ScriptedSeam&) = delete;
    ScriptedSeam& operator=(const ScriptedSeam&) = delete;
    platform::ScriptedDialogs* seam = nullptr;
private:
    std::unique_ptr<platform::Dialogs> old_;
};

// Scripted dialogs that count as a person at the screen (Unattended() is
// false outside a batch): the questions a user would be asked are asked, and
// answered from the queue.
class AttendedDialogs : public platform::ScriptedDialogs {
public:
    using platform::ScriptedDialogs::ScriptedDialogs;
    bool interactive() const override { return true; }
};
class AttendedSeam {
public:
    AttendedSeam();
    ~AttendedSeam();
    AttendedSeam(const AttendedSeam&) = delete;
    AttendedSeam& operator=(const AttendedSeam&) = delete;
    AttendedDialogs* seam = nullptr;
private:
    std::unique_ptr<platform::Dialogs> old_;
};

// The system's temporary folder (TMPDIR) is a folder of the object's own
// for its life: files the program puts there go with it.
class ScopedTempFolder {
public:
    ScopedTempFolder()
        : had_(qEnvironmentVariableIsSet("TMPDIR")), old_(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", dir_.path().toLocal8Bit());
    }
    ~ScopedTempFolder()
    {
        if (had_)
            qputenv("TMPDIR", old_);
        else
            qunsetenv("TMPDIR");
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
    QString path() const { return dir_.path(); }
private:
    QTemporaryDir dir_;
    bool had_;
    QByteArray old_;
};

// A fresh program in a temporary home folder for the life of the object:
// scripted dialogs, settings in memory, Program() reset with the folder as
// its home, and the number format of the fixtures (",."). The previous
// dialogs and settings come back afterwards; Program() is reset again.
class ProgramHome : public TempHome {
public:
    ProgramHome();
    ~ProgramHome();
    ProgramHome(const ProgramHome&) = delete;
    ProgramHome& operator=(const ProgramHome&) = delete;

    ScriptedSeam dialogs;
private:
    std::unique_ptr<settings::Provider> oldSettings_;
    ScopedNumberFormat format_{QStringLiteral(",.")};
};

} // namespace testsupport
